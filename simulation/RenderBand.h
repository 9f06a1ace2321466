#pragma once
// One horizontal band of the simulated fabric rendered into SimulationBuffer:
// clear, yarn layers, floats, interlacing, float relief, then the surface
// effects that are switched on, always in the same order. GUI thread; the
// steps that use workers join them before they return.

#include <cstdint>

namespace simulation {

// Picks First .. End - 1 of the band that starts at output row RowOffset.
// Progress 1 .. 14 only when the picture is one band.
void RenderBand(int32_t First, int32_t End, int64_t RowOffset);

} // namespace simulation
