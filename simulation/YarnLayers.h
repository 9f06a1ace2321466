#pragma once
// The first work of every band: each end drawn as a vertical strip of its
// warp yarn picture into WarpLayer, each pick as a horizontal strip of its
// weft yarn picture into WeftLayer (index maps marking the thread of every
// pixel), then the floats redrawn at the yarn's full thickness.
//
// Every routine takes the band's first pick, the pick after its last one, the
// band's row offset (its first output row) and the call's FirstEnd and
// FirstPick. They read the layout tables (simulation/ThreadLayout.h), the
// scaled pictures (simulation/YarnGeometry.h) and BandWeave, and write only
// the band buffers of their own side: the warp routines WarpLayer and
// WarpIndexMap, the weft routines WeftLayer, WeftIndexMap and the weft-over
// pair, so the two sides may run at once. Every draw is clipped to its layer.

#include <cstdint>

namespace simulation {

// Weft strips of the picks First .. End - 1 (below PicksLaid + FirstPick);
// with ReportProgress (one-band picture, GUI thread) progress step 3.
void DrawWeftLayer(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick,
                   bool ReportProgress);
// Warp strips of every laid end, then the margins of split warp yarns; with
// ReportProgress progress step 4.
void DrawWarpLayer(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick,
                   bool ReportProgress);
// Warp floats at full width (nothing with the tufts on).
void ShapeWarpFloats(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick);
// Weft floats at full thickness (nothing with FloatMode 0).
void ShapeWeftFloats(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick);

// Two workers, weft then warp, each drawing its layer and, WithFloats, its
// floats; returns when both are done (first exception raised again). No
// progress is reported from the workers.
void DrawYarnLayersThreaded(int32_t First, int32_t End, int64_t RowOffset, bool WithFloats, int32_t FirstEnd,
                            int32_t FirstPick);
// Two workers shaping the warp and the weft floats.
void ShapeFloatsThreaded(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick);

} // namespace simulation
