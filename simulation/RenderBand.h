#pragma once
// One horizontal band of the simulated fabric rendered into SimulationBuffer:
// clear, yarn layers, floats, interlacing, float relief, then the surface
// effects that are switched on, always in the same order. GUI thread; the
// steps that use workers join them before they return.

#include <cstdint>
#include <functional>

namespace simulation {

// Picks First .. End - 1 of the band that starts at output row RowOffset.
// Progress 1 .. 14 only when the picture is one band.
void RenderBand(int32_t First, int32_t End, int64_t RowOffset);

// The drawing steps of a band as RenderBand calls them: the routines of the
// clear, the layers, the floats and the interlacing (simulation/SimThreads.h,
// YarnLayers.h, Interlacing.h) on the driver's band buffers. Tests wrap them
// to watch the order; ResetRenderBandSteps puts the routines back.
struct TRenderBandSteps {
    // Clears the band buffers, the weft-over pair too WithWeftOver.
    std::function<void(bool WithWeftOver)> Clear;
    std::function<void(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick,
                       bool ReportProgress)>
        DrawWeftLayer, DrawWarpLayer;
    std::function<void(int32_t First, int32_t End, int64_t RowOffset, bool WithFloats, int32_t FirstEnd,
                       int32_t FirstPick)>
        DrawYarnLayersThreaded;
    std::function<void(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick)>
        ShapeWarpFloats, ShapeWeftFloats;
    std::function<void()> HideCoveredWeftOver, MergeWeftOver, CrossYarns, FloatRelief;
};
TRenderBandSteps& RenderBandSteps();
void ResetRenderBandSteps();

} // namespace simulation
