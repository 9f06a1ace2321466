// The fancy-yarn wizard's tools: "Coloriser" of a 4000 x 1000 yarn (the grey
// skeleton made once, then the recolouring that every release of the
// lightness slider repeats) and one brush stroke of 200 moves with radius 50,
// beside a plain per-pixel pass over a QImage of the same size (each pixel
// read, its grey computed and written back).

#include "yarn/FancyToolEngine.h"

#include "data/YarnTables.h"
#include "imaging/ZDataBitmap.h"
#include "tests/IdentityGrid.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

using namespace yarn;

constexpr int32_t W = 4000, H = 1000;

// A yarn band over the middle half of the rows, shaded across, on a
// transparent background.
std::unique_ptr<imaging::TZDataBitMap> YarnPicture()
{
    auto p = std::make_unique<imaging::TZDataBitMap>();
    p->CreateMemoryImage(W, H, imaging::pf32bit, false);
    for (int32_t y = 0; y < H; ++y) {
        uint8_t* row = p->Rows()[size_t(y)];
        const bool yarn = y >= H / 4 && y < 3 * H / 4;
        for (int32_t x = 0; x < W; ++x) {
            row[4 * x] = uint8_t(x * 7 + y);
            row[4 * x + 1] = uint8_t(x + y * 3);
            row[4 * x + 2] = uint8_t(x * 13);
            row[4 * x + 3] = yarn ? 255 : 0;
        }
    }
    return p;
}

void BM_ColoriserSkeleton(benchmark::State& state)
{
    auto source = YarnPicture();
    imaging::TZDataBitMap work, shade;
    for (auto _ : state) {
        state.PauseTiming();
        data::CopyZBitmap(*source, work);
        int32_t baseGrey = 0;
        state.ResumeTiming();
        BeginColouring(&work, shade, baseGrey);
        benchmark::DoNotOptimize(baseGrey);
    }
}
BENCHMARK(BM_ColoriserSkeleton)->Unit(benchmark::kMillisecond);

void BM_ColoriserRecolour(benchmark::State& state)
{
    auto profile = testsupport::IdentityDisplayProfile();
    auto work = YarnPicture();
    imaging::TZDataBitMap shade;
    int32_t baseGrey = 0;
    BeginColouring(work.get(), shade, baseGrey);
    int32_t offset = 0;
    for (auto _ : state) {
        RecolourYarn(*work, shade, {120, 150, 100}, baseGrey, offset, profile.get());
        offset = (offset + 7) % 100;
        benchmark::DoNotOptimize(work->Bits());
    }
}
BENCHMARK(BM_ColoriserRecolour)->Unit(benchmark::kMillisecond);

void BM_BrushStroke200Moves(benchmark::State& state)
{
    auto work = YarnPicture();
    TFancyToolEngine e;
    e.Tool = TFancyTool::Crayon;
    e.BrushSize = 101; // radius 50
    e.PinceauColor = 0x00336699;
    TFancyToolPictures pics;
    pics.WorkPicture = work.get();
    for (auto _ : state) {
        e.MouseDown(pics, platform::mbLeft, platform::ssLeft, 100, 500);
        for (int i = 0; i < 200; ++i)
            e.MouseMove(pics, platform::ssLeft, 100 + 19 * i, 500 + (i % 40) * 5 - 100);
        e.MouseUp(pics, platform::mbLeft, 0, 0, 0);
        benchmark::DoNotOptimize(work->Bits());
    }
}
BENCHMARK(BM_BrushStroke200Moves)->Unit(benchmark::kMillisecond);

// The peer: one plain pass over every pixel of a QImage of the same size.
void BM_QImagePerPixelPass(benchmark::State& state)
{
    QImage img(W, H, QImage::Format_ARGB32);
    img.fill(0xFF336699);
    for (auto _ : state) {
        for (int y = 0; y < H; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < W; ++x) {
                const QRgb p = row[x];
                const int g = (qRed(p) * 61 + qGreen(p) * 174 + qBlue(p) * 21) >> 8;
                row[x] = qRgba(g, g, g, qAlpha(p));
            }
        }
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_QImagePerPixelPass)->Unit(benchmark::kMillisecond);

} // namespace
