/*
 * Keeps the band buffers as globals in the namespace, and sizes, creates and frees them through a
 * hook table that can be replaced. SimulationMemoryHooks returns one shared static table, built
 * from DefaultHooks on first use; ResetSimulationMemoryHooks overwrites that table with fresh
 * defaults. SizeSimulationBitmap and CreateSimulationLayers reject sizes outside 1..INT32_MAX
 * before any hook runs, and they turn std::bad_alloc into false. BandBudgetBytes and BandRowsFor
 * turn memory figures into the height of one band.
 */
#include "simulation/SimulationBuffer.h"

#include <algorithm>
#include <limits>

namespace simulation {

imaging::TBitmap32 SimulationBuffer;
imaging::TBitmap32 EffectBuffer;
imaging::TDibImage WeftLayer;
imaging::TDibImage WarpLayer;
imaging::TDibImage WarpIndexMap;
imaging::TDibImage WeftIndexMap;
imaging::TDibImage WeftOverLayer;
imaging::TDibImage WeftOverIndexMap;

namespace {

// Each default treats a picture left empty after sizing as a failure, so a call that reports
// success but makes no pixels still returns false.
TSimulationMemoryHooks DefaultHooks()
{
    TSimulationMemoryHooks h;
    h.RefreshMemory = [](imaging::TWindowsMemoryInfo& Info) { Info.Refresh(); };
    h.SizeBitmap = [](imaging::TBitmap32& Bitmap, int32_t Width, int32_t Height) {
        return Bitmap.SetSize(Width, Height) && !Bitmap.Empty();
    };
    h.NewLayer = [](imaging::TDibImage& Dib, int32_t Width, int32_t Height, int32_t BitCount) {
        return (BitCount == 16 ? imaging::NewDib16(&Dib, Width, Height) : imaging::NewDib32(&Dib, Width, Height)) &&
               Dib.HasImage();
    };
    return h;
}

// Zero and negative values are rejected along with values above INT32_MAX, so a request 0 wide or
// 0 high fails before any hook is called.
bool FitsInt32(int64_t v) { return v > 0 && v <= std::numeric_limits<int32_t>::max(); }

} // namespace

TSimulationMemoryHooks& SimulationMemoryHooks()
{
    // The table is a function-local static, so every caller shares and may overwrite the same
    // hooks.
    static TSimulationMemoryHooks hooks = DefaultHooks();
    return hooks;
}

void ResetSimulationMemoryHooks() { SimulationMemoryHooks() = DefaultHooks(); }

bool SizeSimulationBitmap(imaging::TBitmap32& Bitmap, int64_t Width, int64_t Height)
{
    if (!FitsInt32(Width) || !FitsInt32(Height)) {
        Bitmap.SetSize(0, 0);
        return false;
    }
    auto& hooks = SimulationMemoryHooks();
    bool ok = false;
    try {
        // When the SizeBitmap hook is cleared, the code falls back to a plain SetSize and takes
        // only its result.
        ok = hooks.SizeBitmap ? hooks.SizeBitmap(Bitmap, static_cast<int32_t>(Width), static_cast<int32_t>(Height))
                              : Bitmap.SetSize(static_cast<int32_t>(Width), static_cast<int32_t>(Height));
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // On every failure, including a thrown bad_alloc, the bitmap is left at 0 × 0.
    if (!ok) {
        Bitmap.SetSize(0, 0);
        return false;
    }
    return true;
}

bool CreateSimulationLayers(int64_t Width, int64_t Height, bool WithWeftOver)
{
    if (!FitsInt32(Width) || !FitsInt32(Height))
        return false;
    const int32_t w = static_cast<int32_t>(Width), h = static_cast<int32_t>(Height);
    auto& hooks = SimulationMemoryHooks();
    auto make = [&](imaging::TDibImage& Dib, int32_t BitCount) {
        try {
            if (hooks.NewLayer)
                return hooks.NewLayer(Dib, w, h, BitCount);
            return (BitCount == 16 ? imaging::NewDib16(&Dib, w, h) : imaging::NewDib32(&Dib, w, h)) && Dib.HasImage();
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    // The && chain stops at the first false, and layers already made stay allocated until
    // FreeSimulationBuffers runs. The weft-over pair is tried only when WithWeftOver is true.
    return make(WeftLayer, 32) && make(WarpLayer, 32) && make(WarpIndexMap, 16) && make(WeftIndexMap, 16) &&
           (!WithWeftOver || (make(WeftOverLayer, 32) && make(WeftOverIndexMap, 16)));
}

void FreeSimulationBuffers()
{
    WeftOverLayer.FreeImage();
    WeftOverIndexMap.FreeImage();
    SimulationBuffer.SetSize(0, 0);
    EffectBuffer.SetSize(0, 0);
    WeftLayer.FreeImage();
    WarpLayer.FreeImage();
    WarpIndexMap.FreeImage();
    WeftIndexMap.FreeImage();
}

int64_t BandBudgetBytes(const TMemoryFigures& Memory, bool SecureStack, int32_t MemoryLimitMB)
{
    const int64_t available = Memory.AvailablePhys;
    // Example: a TotalPhys of 1,600 keeps 800 back, and a TotalPhys of 8,192 keeps 1,024 back.
    const int64_t reserve = Memory.TotalPhys < 2048 ? Memory.TotalPhys / 2 : 1024;
    // The floor of 300 holds even when the reserve exceeds what is available: 500 − 1,024 gives
    // 300.
    int64_t budget = std::max<int64_t>(available - reserve, 300);
    budget = std::min(budget, std::max<int64_t>(Memory.AvailableVirtual, 0));
    if (SecureStack)
        budget = std::min<int64_t>(budget, MemoryLimitMB);
    return std::max<int64_t>(budget, 0) * 1000000;
}

int64_t BandRowsFor(int64_t Budget, int64_t Width, int64_t Height)
{
    if (Width <= 0 || Height <= 0)
        return 0;
    // Need: Width × Height × 20 bytes, computed without overflow.
    const long double need = static_cast<long double>(Width) * Height * BandBytesPerPixel;
    // Example: with a Budget of 200,000,000, a Width of 10,000 and a Height of 50,000, need is
    // 10^10, so rows is 200,000,000 / 200,000, which is 1,000.
    int64_t rows = Budget > need ? Height : Budget / (Width * BandBytesPerPixel);
    rows = std::clamp<int64_t>(rows, 1, Height);
    // A band must fit one picture of our bitmap classes: at most 2^31 pixels
    // and a 32-bit layer file below 4 GB.
    const int64_t maxPixels = std::min<int64_t>(int64_t(1) << 31, (int64_t(imaging::MaxDibFileSize) - 4096) / 4);
    // Width × rows must stay within maxPixels; a width above maxPixels still gives 1 row.
    return std::max<int64_t>(1, std::min(rows, maxPixels / Width));
}

} // namespace simulation
