// Scaled drawing of a 4000 x 3000 data picture (32-bit) into a 1920 x 1080
// view, beside QImage::scaled(Qt::SmoothTransformation) to the same size in
// the same run:
//   zoom 4: the visible 480 x 270 source part drawn as 1920 x 1080 (the box,
//           and the triangle, which is bilinear like Qt's smooth scaling);
//           Qt scales a view over the same 480 x 270 rows.
//   zoom 0.25: the whole picture as 1000 x 750 (reductions use the box);
//           Qt scales the whole picture.
// Every DrawScaled iteration renders afresh (the cache is marked dirty), and
// ends with the composition into the view. "Scroll" draws with the cache
// valid, as a view does while scrolling inside what is rendered.

#include "imaging/ZDataBitmap.h"
#include "imaging/ZResample.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

using namespace imaging;

namespace {

constexpr int SrcW = 4000, SrcH = 3000, ViewW = 1920, ViewH = 1080;

uint32_t PixelAt(std::mt19937& rng, int x, int y)
{
    uint32_t b = uint32_t((x * 255) / SrcW) ^ (rng() & 15);
    uint32_t g = uint32_t((y * 255) / SrcH) ^ (rng() & 15);
    uint32_t r = uint32_t(((x + y) * 127) / (SrcW + SrcH)) ^ (rng() & 31);
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// A smooth picture with some noise, bottom-up as the data pictures are.
TZDataBitMap& Picture()
{
    static TZDataBitMap* d = [] {
        auto* p = new TZDataBitMap;
        p->CreateData(SrcW, SrcH, 4, 3, false);
        std::mt19937 rng(1);
        for (int y = 0; y < SrcH; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(p->Rows()[y]);
            for (int x = 0; x < SrcW; ++x)
                row[x] = PixelAt(rng, x, y);
        }
        return p;
    }();
    return *d;
}

// The same picture as an opaque QImage (Qt's fastest smooth-scaling format).
QImage& PictureQ()
{
    static QImage img = [] {
        QImage q(SrcW, SrcH, QImage::Format_RGB32);
        TZDataBitMap& d = Picture();
        for (int y = 0; y < SrcH; ++y)
            std::memcpy(q.scanLine(y), d.Rows()[y], size_t(SrcW) * 4);
        return q;
    }();
    return img;
}

TZBitmap& View()
{
    static TZBitmap* v = [] {
        auto* b = new TZBitmap;
        b->CreateMemoryImage(ViewW, ViewH, pf32bit, true);
        return b;
    }();
    return *v;
}

void Draw(benchmark::State& state, double zoom, TResamplingFilter filter, bool render)
{
    TZDataBitMap& pic = Picture();
    TZBitmap& view = View();
    const TRect src = zoom > 1 ? TRect{0, 0, int(ViewW / zoom) - 1, int(ViewH / zoom) - 1}
                               : TRect{0, 0, SrcW - 1, SrcH - 1};
    TResampleCache cache(UseWorkBitmap);
    pic.DrawScaled(&view, 0, 0, zoom, zoom, src, filter, nullptr, false, &cache);
    const int before = cache.RenderCount;
    for (auto _ : state) {
        cache.FDirty = render;
        pic.DrawScaled(&view, 0, 0, zoom, zoom, src, filter, nullptr, false, &cache);
        benchmark::DoNotOptimize(view.Rows()[0][0]);
    }
    state.counters["renders"] = double(cache.RenderCount - before);
}

void BM_DrawScaled_Zoom4_Box(benchmark::State& s) { Draw(s, 4.0, sfBox, true); }
void BM_DrawScaled_Zoom4_Triangle(benchmark::State& s) { Draw(s, 4.0, sfTriangle, true); }
void BM_DrawScaled_Zoom4_Scroll(benchmark::State& s) { Draw(s, 4.0, sfTriangle, false); }
void BM_DrawScaled_Zoom025(benchmark::State& s) { Draw(s, 0.25, sfSpline, true); }
void BM_DrawScaled_Zoom025_Scroll(benchmark::State& s) { Draw(s, 0.25, sfSpline, false); }

void BM_QImageSmooth_Zoom4(benchmark::State& state)
{
    QImage& q = PictureQ();
    // A view over the visible rows, no copy.
    const QImage part(q.constBits(), ViewW / 4, ViewH / 4, q.bytesPerLine(), QImage::Format_RGB32);
    for (auto _ : state) {
        QImage r = part.scaled(ViewW, ViewH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(r.constBits());
    }
}

void BM_QImageSmooth_Zoom025(benchmark::State& state)
{
    QImage& q = PictureQ();
    for (auto _ : state) {
        QImage r = q.scaled(SrcW / 4, SrcH / 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(r.constBits());
    }
}

} // namespace

BENCHMARK(BM_DrawScaled_Zoom4_Box)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawScaled_Zoom4_Triangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImageSmooth_Zoom4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawScaled_Zoom4_Scroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawScaled_Zoom025)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QImageSmooth_Zoom025)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawScaled_Zoom025_Scroll)->Unit(benchmark::kMillisecond);
