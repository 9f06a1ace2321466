// The zoomable view: one whole repaint of a 1920 x 1080 window after a pan of
// (37, 23) pixels, over a 10000 x 10000 picture, at zoom levels -3, -1, 0, 2
// and 5 and at the fit scale. Beside it in the same run, the same frame by
//   - QGraphicsView with a pixmap item drawn with a smooth transform;
//   - QPainter::drawImage of the same source part, smooth.
// The view filters every source pixel when reducing (box) and magnifies with
// its bell filter; the peers sample bilinearly.
//
// A second case zooms a 20 x 1000 picture level by level to the largest
// scale the view accepts and reports the view's memory beside the size of its
// back bitmap.
//
// Frame benchmarks are named Frame/<who>/<level> (level 99 is the fit scale).

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "imageview/ZImage.h"

using namespace imageview;

namespace {

constexpr int PicW = 10000, PicH = 10000, ViewW = 1920, ViewH = 1080, PanX = 37, PanY = 23;
constexpr int FitLevel = 99;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_image_view";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A smooth picture with some noise.
TZDataBitMap& Picture()
{
    static TZDataBitMap* d = [] {
        auto* p = new TZDataBitMap;
        p->CreateData(PicW, PicH, 1, 3, true);
        std::mt19937 rng(1);
        for (int y = 0; y < PicH; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(p->Rows()[size_t(y)]);
            for (int x = 0; x < PicW; ++x) {
                const uint32_t b = uint32_t((x * 255) / PicW) ^ (rng() & 15);
                const uint32_t g = uint32_t((y * 255) / PicH) ^ (rng() & 15);
                const uint32_t r = uint32_t(((x ^ y) & 255)) ^ (rng() & 31);
                row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
        return p;
    }();
    return *d;
}

QImage& PictureQ()
{
    static QImage img = [] {
        QImage q(PicW, PicH, QImage::Format_RGB32);
        TZDataBitMap& d = Picture();
        for (int y = 0; y < PicH; ++y)
            std::memcpy(q.scanLine(y), d.Rows()[size_t(y)], size_t(PicW) * 4);
        return q;
    }();
    return img;
}

double FitScale() { return std::min(double(ViewW - 2) / PicW, double(ViewH - 2) / PicH); }

double ScaleOf(int level) { return level == FitLevel ? FitScale() : std::ldexp(1.0, level); }

// The work window's part: the background of the free area.
struct THost : QWidget, IZScrollSupport {
    TZBackground background{this};
    bool CenterImagePoint(int32_t, double, double) override { return false; }
    bool ScrollImagePointTo(int32_t, const TPoint&, double, double) override { return false; }
    void PaintBackground(imaging::TZBitmap* Bitmap, const TRect* Rect) override
    {
        const TRect r = Rect ? TRect{Rect->Left, Rect->Top, Rect->Right + 1, Rect->Bottom + 1}
                             : TRect{0, 0, width(), height()};
        background.Paint(Bitmap, r, 0x404040);
    }
    void Refresh() override {}
};

// The view placed as its work window places it: at least the client size,
// scrolled to the middle of the picture.
struct TViewRig {
    THost host;
    TZBitmapControl view;
    QImage screen{ViewW, ViewH, QImage::Format_RGB32};
    int32_t left0 = 0, top0 = 0;
    explicit TViewRig(int level) : view(&host)
    {
        host.resize(ViewW, ViewH);
        host.setAttribute(Qt::WA_DontShowOnScreen);
        view.SetBitmap(&Picture());
        if (level == FitLevel)
            view.FitToWindow();
        else
            view.SetZoom(level);
        const double s = view.ScaleX();
        const int32_t w = std::max(int32_t(std::trunc(PicW * s)), ViewW);
        const int32_t h = std::max(int32_t(std::trunc(PicH * s)), ViewH);
        left0 = -std::max(0, (w - ViewW) / 2);
        top0 = -std::max(0, (h - ViewH) / 2);
        view.SetBounds(left0, top0, w, h);
        Frame();
    }
    void Frame()
    {
        QPainter p(&screen);
        view.PaintClipBox(&p, TRect{-view.Left(), -view.Top(), ViewW - view.Left(), ViewH - view.Top()});
    }
    // Pans by (37, 23) and back, alternately (as far as the view reaches).
    void Pan(bool forth)
    {
        const int32_t dx = forth ? PanX : 0, dy = forth ? PanY : 0;
        const int32_t l = std::max(left0 - dx, ViewW - view.Width());
        const int32_t t = std::max(top0 - dy, ViewH - view.Height());
        view.SetBounds(std::min(l, 0), std::min(t, 0), view.Width(), view.Height());
    }
};

void FrameView(benchmark::State& state)
{
    App();
    const int level = int(state.range(0));
    TViewRig rig(level);
    bool forth = true;
    for (auto _ : state) {
        rig.Pan(forth);
        forth = !forth;
        rig.Frame();
        benchmark::DoNotOptimize(rig.view.GetBitmap()->Rows()[0][0]);
    }
    state.counters["scale"] = rig.view.ScaleX();
    state.counters["view_MB"] = double(rig.view.MemoryUsage()) / (1 << 20);
}

void FrameGraphicsView(benchmark::State& state)
{
    App();
    const double s = ScaleOf(int(state.range(0)));
    QGraphicsScene scene;
    auto* item = scene.addPixmap(QPixmap::fromImage(PictureQ()));
    item->setTransformationMode(Qt::SmoothTransformation);
    QGraphicsView gv(&scene);
    gv.setAttribute(Qt::WA_DontShowOnScreen);
    gv.setFrameShape(QFrame::NoFrame);
    gv.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gv.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gv.resize(ViewW, ViewH);
    gv.setTransform(QTransform::fromScale(s, s));
    gv.centerOn(PicW / 2.0, PicH / 2.0);
    QImage screen(ViewW, ViewH, QImage::Format_RGB32);
    const int h0 = gv.horizontalScrollBar()->value(), v0 = gv.verticalScrollBar()->value();
    bool forth = true;
    for (auto _ : state) {
        gv.horizontalScrollBar()->setValue(forth ? h0 + PanX : h0);
        gv.verticalScrollBar()->setValue(forth ? v0 + PanY : v0);
        forth = !forth;
        QPainter p(&screen);
        gv.render(&p, QRectF(0, 0, ViewW, ViewH), QRect(0, 0, ViewW, ViewH));
        benchmark::DoNotOptimize(screen.constBits()[0]);
    }
    state.counters["scale"] = s;
}

void FrameDrawImage(benchmark::State& state)
{
    App();
    const double s = ScaleOf(int(state.range(0)));
    QImage& src = PictureQ();
    QImage screen(ViewW, ViewH, QImage::Format_RGB32);
    const double w = ViewW / s, h = ViewH / s;
    const double x0 = std::max(0.0, (PicW - w) / 2), y0 = std::max(0.0, (PicH - h) / 2);
    bool forth = true;
    for (auto _ : state) {
        const double x = x0 + (forth ? PanX / s : 0), y = y0 + (forth ? PanY / s : 0);
        forth = !forth;
        QPainter p(&screen);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF source(x, y, std::min(w, PicW - x), std::min(h, PicH - y));
        p.drawImage(QRectF(0, 0, source.width() * s, source.height() * s), src, source);
        benchmark::DoNotOptimize(screen.constBits()[0]);
    }
    state.counters["scale"] = s;
}

void Levels(benchmark::internal::Benchmark* b)
{
    for (int level : {-3, -1, 0, 2, 5, FitLevel})
        b->Arg(level);
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(FrameView)->Name("Frame/view")->Apply(Levels);
BENCHMARK(FrameGraphicsView)->Name("Frame/QGraphicsView")->Apply(Levels);
BENCHMARK(FrameDrawImage)->Name("Frame/drawImage")->Apply(Levels);

// A 20 x 1000 picture zoomed up to the largest level the view takes; the
// view's memory (back bitmap, kept rendering, weight lists) beside the back
// bitmap's.
void ZoomToLimit(benchmark::State& state)
{
    App();
    static TZDataBitMap* narrow = [] {
        auto* p = new TZDataBitMap;
        p->CreateData(20, 1000, 1, 3, true);
        for (int y = 0; y < 1000; ++y)
            for (int x = 0; x < 20; ++x)
                reinterpret_cast<uint32_t*>(p->Rows()[size_t(y)])[x] = 0xFF000000u | uint32_t(x * 12 + y);
        return p;
    }();
    THost host;
    host.resize(ViewW, ViewH);
    TZBitmapControl view(&host);
    view.SetBitmap(narrow);
    QImage screen(ViewW, ViewH, QImage::Format_RGB32);
    int reached = 0;
    double worst = 0;
    for (auto _ : state) {
        for (int level = 0; level <= 30; ++level) {
            view.SetZoom(level);
            if (view.Zoom() != level)
                break;
            reached = level;
            const double s = view.ScaleX();
            const int32_t w = std::max(int32_t(std::trunc(20 * s)), ViewW);
            const int32_t h = std::max(int32_t(std::trunc(1000 * s)), ViewH);
            view.SetBounds(-(w - ViewW) / 2, -(h - ViewH) / 2, w, h);
            QPainter p(&screen);
            view.PaintClipBox(&p, TRect{-view.Left(), -view.Top(), ViewW - view.Left(), ViewH - view.Top()});
            const double back = double(view.GetBitmap()->PixelBlockSize());
            worst = std::max(worst, double(view.MemoryUsage()) / back);
        }
        view.SetZoom(0);
    }
    state.counters["last_level"] = reached;
    state.counters["worst_memory_ratio"] = worst;
    state.counters["back_MB"] = double(view.GetBitmap()->PixelBlockSize()) / (1 << 20);
}

BENCHMARK(ZoomToLimit)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
