// Building the yarn picture of each kind drawn from colour slots, at the
// default settings and at zoom 800 %, with the finishing passes.

#include "imaging/Dib.h"
#include "platform/PasRandom.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Resets the yarn model, then sets kind, zoom and colour count; the slots get L rising by 15 (60,
// 75, 90 for three colours), and every component image gets a 400 x 20 Lab picture with L = 80 +
// 10 × slot + index mod 7, so slot 1's ninth pixel has L 92.
void Prepare(int kind, int zoom, int colours)
{
    using namespace yarn;
    SetYarnModelDefaults();
    YarnType = kind;
    YarnZoomPercent = zoom;
    YarnEditors.fil_nbcolor = colours;
    fil_nbcolorValueChanged();
    for (int j = 0; j < colours; ++j)
        YarnColors[j] = MakeYarnColorSlot(LabPixel(static_cast<uint8_t>(60 + 15 * j), 140, 110), YarnContrast);
    for (int j = 0; j < MainWindowSlotCount; ++j) {
        ComponentYarnImages[j] = std::make_unique<imaging::TDibImage>();
        imaging::NewDib32(ComponentYarnImages[j].get(), 400, 20);
        auto* px = reinterpret_cast<uint32_t*>(ComponentYarnImages[j]->Bits);
        for (int i = 0; i < 400 * 20; ++i)
            px[i] = LabPixel(static_cast<uint8_t>(80 + 10 * j + i % 7), 128, 128);
    }
}

void BM_BuildYarnImage(benchmark::State& state)
{
    const int kind = static_cast<int>(state.range(0));
    const int zoom = static_cast<int>(state.range(1));
    // One colour is the default; the kinds that mix colours get three.
    const int colours = kind == 0 ? 1 : 3;
    Prepare(kind, zoom, colours);
    int64_t pixels = 0;
    for (auto _ : state) {
        // Reset on every pass so each build draws the same random sequence and passes stay
        // comparable.
        platform::RandSeed = 42;
        if (!yarn::BuildYarnImage())
            state.SkipWithError("refused");
        // Overwritten each pass; the items processed are the iterations times the last build's
        // pixel count.
        pixels = static_cast<int64_t>(yarn::CurrentYarnPicture->GetWidth()) * yarn::CurrentYarnPicture->GetHeight();
        benchmark::DoNotOptimize(yarn::CurrentYarnPicture->Bits);
    }
    state.counters["width"] = static_cast<double>(yarn::CurrentYarnPicture->GetWidth());
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetLabel(yarn::YarnTypeName(kind));
}

} // namespace

// Five kinds times two zooms gives ten runs.
BENCHMARK(BM_BuildYarnImage)
    ->ArgNames({"kind", "zoom"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {100, 800}})
    ->Unit(benchmark::kMillisecond);
