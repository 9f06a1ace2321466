#pragma once
// The band buffers of a simulation: the working bitmap the band is rendered
// into, the copy buffer of the felting and pile effects, the weft and warp
// layers with their 16-bit index maps, and the second weft layer of split weft
// yarns. All are OutputWidth × BandRows pixels of TLabPixel (the index maps:
// 16-bit end or pick numbers, 0xFFFF for none). The driver creates them after
// choosing the band height and frees them when the call ends.

#include <cstdint>
#include <functional>

#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"
#include "imaging/UWinMemory.h"

namespace simulation {

// The working bitmap; with "Use File Mapping" its pixels live in a mapped
// temporary file.
extern imaging::TBitmap32 SimulationBuffer;
// Same kind and size; only with felting, all-over pile or a yarn with hairs.
extern imaging::TBitmap32 EffectBuffer;
extern imaging::TDibImage WeftLayer;
extern imaging::TDibImage WarpLayer;
extern imaging::TDibImage WarpIndexMap;
extern imaging::TDibImage WeftIndexMap;
// Only when the tufts are off and some weft yarn in use is split.
extern imaging::TDibImage WeftOverLayer;
extern imaging::TDibImage WeftOverIndexMap;

// What the driver asks of the machine; tests replace them.
struct TSimulationMemoryHooks {
    // A fresh snapshot of the memory figures (default: TWindowsMemoryInfo::Refresh).
    std::function<void(imaging::TWindowsMemoryInfo& Info)> RefreshMemory;
    // Sizes a working bitmap; false is a failure (default: Bitmap.SetSize,
    // failing when the bitmap is left empty). A test hook may record the size
    // without making the pixels.
    std::function<bool(imaging::TBitmap32& Bitmap, int32_t Width, int32_t Height)> SizeBitmap;
    // Creates a layer (BitCount 32) or an index map (16); false is a failure
    // (default: NewDib32 / NewDib16, failing when the picture is left empty).
    std::function<bool(imaging::TDibImage& Dib, int32_t Width, int32_t Height, int32_t BitCount)> NewLayer;
};
TSimulationMemoryHooks& SimulationMemoryHooks();
// Puts the defaults back.
void ResetSimulationMemoryHooks();

// Sizes Bitmap through the hook; false when it is left empty.
bool SizeSimulationBitmap(imaging::TBitmap32& Bitmap, int64_t Width, int64_t Height);
// Creates the four layers (and the weft-over pair when WithWeftOver) at
// Width × Height, stopping at the first failure; false on failure.
bool CreateSimulationLayers(int64_t Width, int64_t Height, bool WithWeftOver);
// Frees every buffer and layer above (the working bitmap sized 0 × 0 first).
void FreeSimulationBuffers();

// Bytes per pixel the band budget reserves: the working bitmap, two layers and
// two index maps at 4 bytes each.
constexpr int64_t BandBytesPerPixel = 20;

// Memory figures in megabytes of 1,048,576 bytes.
struct TMemoryFigures {
    int64_t AvailablePhys = 0;
    int64_t TotalPhys = 0;
    int64_t AvailableVirtual = 0;
};
// The band budget in bytes: (available − reserve, at least 300 MB, at most the
// free address space, with "Secure memory Stack" at most "Memory Limit") ×
// 1,000,000. LargestFreeMB is used only with SecureStack on an old system (never here).
int64_t BandBudgetBytes(const TMemoryFigures& Memory, bool SecureStack, int32_t MemoryLimitMB);
// Rows of one band for an output of Width × Height: all of them when the
// budget holds the whole picture, else Budget div (Width × 20), at least 1.
int64_t BandRowsFor(int64_t Budget, int64_t Width, int64_t Height);

} // namespace simulation
