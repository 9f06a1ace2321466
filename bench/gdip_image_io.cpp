// Picture output: the high-quality scaled drawing of a 2000 x 1500 picture
// (down to the 123 x 123 yarn preview size and to 500 x 375, up to 4000 x 3000),
// beside QImage::scaled(Qt::SmoothTransformation) on the same picture, and
// saving a 1000 x 750 32-bit bitmap in each format to a temporary file.

#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"
#include "imaging/GdipImageIO.h"
#include "platform/TempFiles.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

using namespace imaging;

namespace {

constexpr int SrcW = 2000, SrcH = 1500;

// Packs an opaque 0xAARRGGBB pixel: red and green ramp with x and y (x = 1999 gives 1999*255/2000
// = 254), and blue is a diagonal pattern whose low four bits are flipped by rng, so output depends
// on call order.
uint32_t SmoothPixel(int x, int y, std::mt19937& rng)
{
    const uint32_t r = uint32_t(x * 255 / SrcW), g = uint32_t(y * 255 / SrcH);
    const uint32_t b = uint32_t((x / 7 + y / 5) % 256) ^ (rng() & 15);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

TDibImage& Picture()
{
    // Built on the first call and kept for the process, so every benchmark scales the same pixels
    // without re-filling 3 million of them.
    static TDibImage* dib = [] {
        auto* d = new TDibImage;
        NewDib32(d, SrcW, SrcH);
        std::mt19937 rng(1);
        for (int y = 0; y < SrcH; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(d->ScanLine(y));
            for (int x = 0; x < SrcW; ++x)
                row[x] = SmoothPixel(x, y, rng);
        }
        return d;
    }();
    return *dib;
}

void BM_DrawDib(benchmark::State& state)
{
    // range(0) and range(1) are the destination size; range(2) selects bilinear when nonzero,
    // otherwise bicubic.
    const bool bilinear = state.range(2) != 0;
    TDibImage dest;
    // The destination is allocated once outside the loop, so only the drawing is timed.
    NewDib32(&dest, int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        DrawDibWithGdiPlus(&Picture(), &dest, bilinear);
        benchmark::DoNotOptimize(dest.Bits);
    }
    state.SetLabel(bilinear ? "bilinear" : "bicubic");
}
BENCHMARK(BM_DrawDib)
    ->Args({123, 123, 1})
    ->Args({500, 375, 1})
    ->Args({500, 375, 0})
    ->Args({4000, 3000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_QImageSmooth(benchmark::State& state)
{
    QImage source;
    Picture().CopyToBitmap(source);
    // Converted before the loop so the timed scaling starts from a fixed 32-bit format.
    source = source.convertToFormat(QImage::Format_RGB32);
    for (auto _ : state) {
        // IgnoreAspectRatio forces exactly the requested size, matching the DrawDib destinations
        // such as the square 123 x 123.
        QImage out = source.scaled(int(state.range(0)), int(state.range(1)), Qt::IgnoreAspectRatio,
                                   Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_QImageSmooth)->Args({123, 123})->Args({500, 375})->Args({4000, 3000})->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state)
{
    // DenseRange(0, 4) indexes exactly these five entries.
    static const char* const exts[] = {".png", ".jpg", ".tif", ".bmp", ".gif"};
    const char* ext = exts[state.range(0)];
    TBitmap32 bitmap(1000, 750);
    std::mt19937 rng(2);
    for (int y = 0; y < 750; ++y)
        for (int x = 0; x < 1000; ++x)
            bitmap.SetPixel(x, y, SmoothPixel(x * 2, y * 2, rng));
    // Every iteration overwrites this one file, which is deleted after the loop.
    const std::string name = platform::PathJoin(platform::TempFolder(), "vexo_bench_save" + std::string(ext));
    for (auto _ : state) {
        if (SaveBitmap32WithGdiPlus(name, &bitmap, 300, 300) != 0)
            state.SkipWithError("save failed");
    }
    std::remove(name.c_str());
    state.SetLabel(ext);
}
BENCHMARK(BM_Save)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace
