#pragma once
// What the colour picker shows of its current colour, computed once per colour
// change, free of widgets: how the printer and the screen reproduce it, the
// four colour differences to those reproductions and the three slider ramps.

#include "colourtools/ColorChart.h"

#include <array>
#include <cstdint>
#include <string>

namespace colour {
class TCMProfile;
}

namespace colourtools {

// Screen colours are $00BBGGRR.
struct TColorReadouts {
    // The colour the printer really reproduces, and whether it reproduces the
    // current colour.
    float ReproducedL = 0, ReproducedA = 0, ReproducedB = 0;
    bool Printable = true;
    bool DisplayReproducible = true;
    // The current colour's Lab bytes (held to 0..255) and their screen colour.
    std::array<uint8_t, 3> Lab{};
    uint32_t CurrentRGB = 0;
    // The "Imprimable" panel: the current colour when printable, else the
    // reproduced one.
    uint32_t PrintableRGB = 0;
    float DeltaE2000Printer = 0, DeltaE94Printer = 0, DeltaE2000Display = 0, DeltaE94Display = 0;
    // Ramps, one screen colour per pixel column: L = round(i / 2.55) whole
    // units with the current a and b; a = j - 128 with the current L and b;
    // b = j - 128 with the current L and a.
    std::array<uint32_t, 256> RampL{}, RampA{}, RampB{};
};

// Lab bytes on the screen through Display.
uint32_t LabBytesToColor(const colour::TCMProfile& Display, uint8_t L8, uint8_t A8, uint8_t B8);
inline uint32_t LabBytesToColor(const colour::TCMProfile& Display, const std::array<uint8_t, 3>& Lab)
{
    return LabBytesToColor(Display, Lab[0], Lab[1], Lab[2]);
}

void ComputeColorReadouts(long double L, long double A, long double B, const colour::TCMProfile& Printer,
                          const colour::TCMProfile& Display, TColorReadouts& Out);

// A number in general format with 3 significant digits ("53.2", "-12", "0.5").
std::string FormatGeneral3(double Value);
// A number with at most four decimals ("27.0588", "100").
std::string FormatUpTo4Decimals(long double Value);

// The colour band of a colour difference: 0 default (up to 2), 1 purple
// (above 2 up to 5), 2 red (above 5); -1 for a text that is no number.
int DeltaEBand(const std::string& Caption);

} // namespace colourtools
