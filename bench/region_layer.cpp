// The region layer's pixel outline of a selection on an 8000 x 8000 picture:
// one polygon of 400 nodes (a wobbly ring, radius about 3,500, Smooth 10, so
// 4,000 outline points).
//   - PixelOutline/Layer: SetPixelOutline from scratch (the objects
//     rasterised into runs, then the outline traced), the layer's caches
//     freed each time;
//   - PixelOutline/Trace: the outline of the mask alone, the mask made once;
// and beside them in the same run Qt's mask-to-region on the same mask:
//   - MaskToRegion/Qt: QRegion from a QBitmap of the mask (the bitmap made
//     once, outside the timing).

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "imageview/ZRegionLayer.h"
#include "imaging/ZDataBitmap.h"
#include "imaging/ZGems.h"

using namespace imageview;

namespace {

constexpr int Size = 8000, Nodes = 400, Smooth = 10;

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_region_layer";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

// The selection: a clipped region layer would need a view of the picture;
// the ring lies inside it, so the layer runs without Clip.
struct TSelection {
    TZRegionLayer layer;
    TSelection()
    {
        App();
        layer.SetClip(false);
        std::mt19937 rng(37);
        std::uniform_real_distribution<double> wob(0.9, 1.1);
        TZMarkerObject* o = layer.Objects()->Add();
        o->OType = otPolygon;
        for (int i = 0; i < Nodes; ++i) {
            const double a = 2 * std::numbers::pi * i / Nodes, r = 3500 * wob(rng);
            o->AddNode(-1, 4000 + r * std::cos(a) + 0.25, 4000 + r * std::sin(a) + 0.25);
        }
        o->SetSmooth(Smooth);
    }
};

TSelection& Selection()
{
    static TSelection s;
    return s;
}

void BM_PixelOutlineLayer(benchmark::State& state)
{
    TZRegionLayer& l = Selection().layer;
    size_t points = 0;
    for (auto _ : state) {
        l.SetPixelOutline(false);
        l.FreeRegionCache();
        l.SetPixelOutline(true);
        points = 0;
        for (const auto& p : l.PixelOutlinePolygons())
            points += p.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["outline_points"] = double(points);
}
BENCHMARK(BM_PixelOutlineLayer)->Name("PixelOutline/Layer")->Unit(benchmark::kMillisecond);

void BM_Trace(benchmark::State& state)
{
    TZRegionLayer& l = Selection().layer;
    l.FreeRegionCache();
    imaging::TZDataBitMap* mask = l.BuildMask();
    imaging::TPoint2DArray out;
    for (auto _ : state) {
        imaging::TraceMaskOutlines(mask, l.MaskOrigin(), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Trace)->Name("PixelOutline/Trace")->Unit(benchmark::kMillisecond);

void BM_QtMaskToRegion(benchmark::State& state)
{
    TZRegionLayer& l = Selection().layer;
    l.FreeRegionCache();
    imaging::TZDataBitMap* mask = l.BuildMask();
    const int w = mask->DataWidth(), h = mask->DataHeight();
    QImage mono(w, h, QImage::Format_MonoLSB);
    mono.setColorTable({0xFFFFFFFFu, 0xFF000000u}); // bit 1 (set) is in the region
    mono.fill(0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = mask->Rows()[size_t(y)];
        uchar* dst = mono.scanLine(y);
        for (int x = 0; x < w; ++x)
            if (src[x])
                dst[x >> 3] |= uchar(1u << (x & 7));
    }
    const QBitmap bitmap = QBitmap::fromImage(mono);
    int rects = 0;
    for (auto _ : state) {
        QRegion r(bitmap);
        rects = r.rectCount();
        benchmark::DoNotOptimize(rects);
    }
    state.counters["rects"] = rects;
}
BENCHMARK(BM_QtMaskToRegion)->Name("MaskToRegion/Qt")->Unit(benchmark::kMillisecond);

} // namespace
