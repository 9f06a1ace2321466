#pragma once
// The size of a simulation's output for each target, from the scale the
// driver has chosen: OutputWidth and OutputHeight, and where the target uses
// them DisplayWidth, DisplayHeight, PrintWidth and PrintHeight.

#include <cstdint>

namespace simulation {

// Dents in Millimetres of finished fabric: round(x / (10 / F)).
int64_t DentsIn(long double Millimetres);
// Pixels of the picks from FirstPick that fill Millimetres of finished
// fabric: each pick adds 10 / G(zone) mm and its zone's PickPixelHeights.
int64_t PickRowsPx(long double Millimetres);

// The inputs of a size rule that are not globals.
struct TSizeInputs {
    int32_t Target = 0;
    long double AreaWidth = 0;  // print area, millimetres
    long double AreaHeight = 0;
    int32_t WinWidth = 0;       // the simulation window's picture control
    int32_t WinHeight = 0;
    bool YarnScale = false;     // "Method" not 0
    bool NeedleLoom = false;
};

// Applies the target's rule (targets above 15 keep the sizes as they are).
void ApplySizeRule(const TSizeInputs& In);

} // namespace simulation
