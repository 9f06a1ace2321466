#pragma once
// Thread layout: before any pixel is drawn, every end is placed across the
// picture and every pick down it, once per simulation: where each thread
// starts, how wide or thick it is drawn, where along its yarn strip its drawing
// starts and which yarn it carries. Ends share the room of their dent, picks
// the room of their insertion; each thread varies in size by its yarn's
// irregularity. The same pass cuts the picks into the driver's bands and
// prepares the band weave.
//
// The tables are indexed by the absolute end and pick numbers; the layout
// never goes past their capacity (MaxTableEntries − 1). GUI thread only; the
// renderer's workers read the results.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "data/FabricModel.h"
#include "data/DM.h"
#include "data/YarnTables.h"

namespace simulation {

// ---- inputs made by the driver ---------------------------------------------------------
// Per end: its warp yarn slot, its dent marker and the empty dents after it.
extern std::array<uint8_t, MaxTableEntries> EndYarn;
extern std::array<uint8_t, MaxTableEntries> EndDent;
extern std::array<int32_t, MaxTableEntries> EndEmpty;
// Length of each yarn's strip before tiling (width of its scaled picture).
extern std::array<int32_t, data::UsedYarnSlots> WarpPictureLength;
extern std::array<int32_t, data::UsedYarnSlots> WeftPictureLength;

// ---- results -----------------------------------------------------------------------------
struct TPickPlacement {
    int32_t Offset = 0; // where the drawing starts along the weft strip
    int32_t Row = 0;    // the pick's top row in the picture
    int32_t Size = 0;   // thickness in pixels
    int32_t Yarn = 0;   // weft slot (a pick without weft is laid out as slot 0)
};
static_assert(sizeof(TPickPlacement) == 16);

struct TEndPlacement {
    int32_t Offset = 0;  // where the drawing starts along the warp strip
    int32_t Column = 0;  // the end's left column
    int32_t Column2 = 0; // left column measured without the reed wire
    int32_t Size = 0;
    int32_t Size2 = 0;
    int32_t Yarn = 0;    // warp slot
};
static_assert(sizeof(TEndPlacement) == 24);

extern std::vector<TPickPlacement> PickPlacement; // MaxTableEntries entries during a call
extern std::vector<TEndPlacement> EndPlacement;
extern std::vector<int32_t> PickIrregularity;     // percent, 100 = nominal
extern std::vector<int32_t> EndIrregularity;
extern int32_t PicksLaid;
extern int32_t EndsLaid;
extern std::vector<uint8_t> EndYarns;  // EndsLaid + FirstEnd + 1 entries
extern std::vector<uint8_t> PickYarns; // PicksLaid + WeftSequenceLength + FirstPick + 1 entries, 255 kept
extern std::vector<uint8_t> TuftVariants; // 100 × 100 with the tufts on

// Tuft stamps and map of the pile (built with the tufts; empty until then).
extern std::function<void()> BuildTuftData;

// Ends and picks an output of Width × Height pixels can need at most, from
// FirstEnd and FirstPick: every end of each dent that starts inside the width
// (at most one per column), every pick of each insertion that starts inside
// the height (at most one per row). Reads the per-end tables and the scale.
void CountThreadsNeeded(int64_t Width, int64_t Height, int64_t& Ends, int64_t& Picks);
// Ends (or picks) the tables hold from First on.
int32_t LayoutCapacity(int32_t First);

// Lays out ends and picks for the current call (steps of the layout in order);
// Dm builds the band weave.
void LayOutThreads(TDM& Dm);
// Empties the layout's tables (the driver's clean-up).
void ClearLayout();

} // namespace simulation
