// The space-dye wizard's "Créer le fil" on a 3 m yarn (four sections of 750 mm:
// sections, transitions, stripes, scatter and the screen copy) beside the
// yarn picture builder on a printed yarn of about the same length.

#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imaging/Dib.h"
#include "platform/PasRandom.h"
#include "yarn/SpaceDF.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace yarn;

std::vector<TSpaceDyeRow> ThreeMetres()
{
    return {{"750", LabPixel(200, 128, 128)},
            {"750", LabPixel(60, 180, 90)},
            {"750", LabPixel(120, 40, 200)},
            {"750", LabPixel(30, 128, 250)}};
}

void BM_SpaceDyeCreateYarn(benchmark::State& state)
{
    SetYarnModelDefaults();
    const TSpaceDyeParams params; // 24 Nm, material 14, twist 400, 3 mm transitions
    const auto rows = ThreeMetres();
    int64_t pixels = 0;
    for (auto _ : state) {
        platform::RandSeed = 1;
        std::unique_ptr<imaging::TZDataBitMap> pic;
        if (!BuildSpaceDyePicture(params, rows, pic).IsOk()) {
            state.SkipWithError("refused");
            return;
        }
        ScatterSpaceDyePicture(*pic);
        imaging::TZDataBitMap display;
        LabPictureToScreen(*pic, display);
        pixels = int64_t(pic->Width()) * pic->Height();
        benchmark::DoNotOptimize(display.Bits());
    }
    state.counters["length_px"] = double(pixels / 20);
}
BENCHMARK(BM_SpaceDyeCreateYarn)->Unit(benchmark::kMillisecond);

void BM_PrintedBuildYarnImage(benchmark::State& state)
{
    SetYarnModelDefaults();
    YarnType = ykImprime;
    YarnEditors.fil_nbcolor = 4;
    fil_nbcolorValueChanged();
    for (int j = 0; j < 4; ++j)
        YarnColors[j] = MakeYarnColorSlot(LabPixel(uint8_t(60 + 40 * j), 140, 110), YarnContrast);
    // The printed yarn's length grows with the repeats: the smallest repeat
    // that reaches the space-dyed yarn's length.
    const double d = std::sqrt(1000 / 24.0) / 14;
    const int64_t target = int64_t(std::nearbyint(3000 * 20 / d));
    for (int r = 1; r <= 20; ++r) {
        YarnEditors.space_rapport = r;
        for (int j = 0; j < 4; ++j)
            ColorGridCells[j + 1][2] = "15";
        BuildYarnImage();
        if (CurrentYarnPicture && CurrentYarnPicture->GetWidth() >= target)
            break;
    }
    int64_t width = 0;
    for (auto _ : state) {
        platform::RandSeed = 1;
        BuildYarnImage();
        width = CurrentYarnPicture ? CurrentYarnPicture->GetWidth() : 0;
    }
    state.counters["length_px"] = double(width);
    CurrentYarnPicture.reset();
}
BENCHMARK(BM_PrintedBuildYarnImage)->Unit(benchmark::kMillisecond);

} // namespace
