#pragma once
// The fabric simulation driver, TDM::SimulateFabric (declared in data/DM.h):
// checks the fabric, chooses the pixel scale, sizes the output, cuts it into
// bands that fit the memory budget, creates the band buffers, lays out every
// end and pick, and hands over to the output of SimulationTarget. Whatever
// happens it frees its buffers and tables before it returns.
//
// The simulation window and the outputs live in other units; they plug into
// the driver through the hooks below.

#include <array>
#include <cstdint>
#include <functional>

namespace simulation {

// The Mirror argument of the last call (outputs that print or report mirror
// their picture left to right).
extern bool SimulationMirror;

// Size of the simulation window's picture control that target 0 renders for
// when no window hook is installed.
extern int32_t SimulationWindowWidth;
extern int32_t SimulationWindowHeight;

struct TSimulationDriverHooks {
    // Step 9 (target 0): shows the simulation window (created on first use)
    // and gives the size of its picture control.
    std::function<void(int32_t& WinWidth, int32_t& WinHeight)> ShowSimulationWindow;
    // The outputs of targets 0 to 13 (3 delivers nothing). An empty entry
    // delivers nothing; the call still succeeds.
    std::array<std::function<void()>, 14> Outputs;
    // Tuft stamps of an earlier call (freed at the start and the end of a call
    // with the tufts on).
    std::function<void()> FreeTuftStamps;
};
TSimulationDriverHooks& SimulationDriverHooks();

// Largest side of an output, in pixels (about 44 m of fabric at 600 dpi);
// the yarn strips are as long as the output, so it also bounds their memory.
// And the largest dent or pick.
constexpr int64_t MaxOutputSide = int64_t(1) << 20;
constexpr int64_t MaxThreadPixels = 40000;

// Bands of the final BandRows: BandCount, PartialLastBand, LastBandRows and
// the band tables (BandCount + 1 entries).
void SetBands(int64_t Rows);

// Some warp or weft yarn in use of the current colourways has hairs
// (HairDensity above 0).
bool AnyYarnHasPile();

} // namespace simulation
