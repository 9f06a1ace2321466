#pragma once
// Interlacing of the yarn layers of one band, the float tests and float-end
// pieces that the float shaping uses, and the float relief.
//
// All of it works on the band buffers (simulation/SimulationBuffer.h) and the
// band weave (data/FabricModel.h): BandWeave[pick][end] != 0 means the weft
// covers the end at that crossing, 0 that the end covers the weft. Byte 3 of
// a layer pixel is its yarn slot: 0..15 warp, 16..31 weft, 32 and above none.

#include <cstdint>

#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"
#include "imaging/ZTypes.h"
#include "simulation/SimThreads.h"

namespace simulation {

// Fills Buffer from the two layers by the band weave, pixel by pixel: no end
// and no pick keeps the buffer pixel; no end, or a pick the weft of which
// covers the end, takes the weft pixel; otherwise the warp pixel. Inline with
// one thread, else row bands on ThreadCount workers (same bytes).
// Only the part that all five pictures share is touched.
void CrossYarns(imaging::TBitmap32& Buffer, const imaging::TDibImage& WarpLayer, const imaging::TDibImage& WeftLayer,
                const imaging::TDibImage& WarpMap, const imaging::TDibImage& WeftMap);

// One row band of CrossYarns: rows First .. Last of Buffer, read from the
// same rows of the layers and maps.
class TCrossYarnThread : public TSimWorker {
public:
    TCrossYarnThread(imaging::TBitmap32* Buffer, const imaging::TDibImage* WarpLayer,
                     const imaging::TDibImage* WeftLayer, const imaging::TDibImage* WarpMap,
                     const imaging::TDibImage* WeftMap, int32_t First, int32_t Last)
        : Buffer(Buffer), WarpLayer(WarpLayer), WeftLayer(WeftLayer), WarpMap(WarpMap), WeftMap(WeftMap),
          First(First), Last(Last)
    {
    }
    void Execute() override;
    imaging::TBitmap32* Buffer;
    const imaging::TDibImage* WarpLayer;
    const imaging::TDibImage* WeftLayer;
    const imaging::TDibImage* WarpMap;
    const imaging::TDibImage* WeftMap;
    int32_t First, Last;
};

// Clears (byte 3 := 0, map := 0xFFFF) every weft-over pixel that a covering
// end hides.
void HideCoveredWeftOver(const imaging::TDibImage& WarpLayer, imaging::TDibImage& WeftOverLayer,
                         const imaging::TDibImage& WarpMap, imaging::TDibImage& WeftOverMap);

// Copies every weft-over pixel that is still set into the weft layer, with
// its pick number into the weft map.
void MergeWeftOver(imaging::TDibImage& WeftLayer, const imaging::TDibImage& WeftOverLayer,
                   imaging::TDibImage& WeftMap, const imaging::TDibImage& WeftOverMap);

// Shades every float along its length (FloatReliefAmplitude), rows then
// columns, each pass in bands on ThreadCount workers (same bytes for any
// count). The caller checks FloatReliefOn.
void FloatRelief(imaging::TBitmap32& Buffer);
// The offsets FloatRelief adds to the L bytes of a run of Count pixels
// (Count >= 2) with amplitude Amplitude: A, A, then the ramp down.
void FloatReliefOffsets(int32_t Count, int32_t Amplitude, int32_t* Offsets);

// Float tests of the float shaping (PlainFloatTests reduces them to the
// weave value at the point).
bool WeftFloatsAt(int32_t Pick, int32_t End);
bool WarpFloatsAt(int32_t Pick, int32_t End);
// The neighbouring end on the right (left) runs over this pick and the one
// before or after it.
bool WarpRunRightOf(int32_t Pick, int32_t End);
bool WarpRunLeftOf(int32_t Pick, int32_t End);

// Rounds both ends of a vertical warp-float picture (32-bit Lab): the first
// rows in storage order (the bottom of a bottom-up picture) are lightened and
// the last ones darkened, both narrowed to a point.
void ShapeWarpFloatEnds(imaging::TDibImage& Picture);

// The shaped start and end pieces of a weft float: the rectangle Source of
// Picture is stretched nearest-pixel into a piece of Dest's size, shaped, and
// copied into Layer at Dest where it is opaque, byte 3 := Slot and Map :=
// Pick. Nothing when a side of Dest is 0. Clipped to the layer. The point
// of the start piece lies at its first column, that of the end piece at its
// last, both on row H div 3 of the piece counted from its top.
void DrawWeftFloatStart(const imaging::TDibImage& Picture, const imaging::TRect& Source, imaging::TDibImage& Layer,
                        imaging::TDibImage& Map, int32_t Pick, uint8_t Slot, const imaging::TRect& Dest);
void DrawWeftFloatEnd(const imaging::TDibImage& Picture, const imaging::TRect& Source, imaging::TDibImage& Layer,
                      imaging::TDibImage& Map, int32_t Pick, uint8_t Slot, const imaging::TRect& Dest);

} // namespace simulation
