// The marker layer: 2,000 smoothed polygons (50 nodes each, Smooth 10, so
// 500 outline points) spread over a 1920 x 1080 view.
//   - Paint/Layer/<shadow>: the layer's paint pass into the view's back
//     bitmap (outlines only, no node markers or numbers; shadow 1 adds the
//     one-pixel shadow pass the layer draws by default);
//   - Hover/Layer/<where>: one mouse move over the layer with node and edge
//     hits on (0: over empty space, so every object is tested; 1: on an
//     edge of the newest object; 2: on an edge of the oldest, the last one
//     tested);
// and beside them in the same run QGraphicsScene with the same paths as
// QGraphicsPathItems (1-pixel pen, no brush, no antialiasing):
//   - Paint/Scene/<index>: QGraphicsScene::render of the whole view into a
//     1920 x 1080 image (index 0 none, 1 BSP tree);
//   - Hover/Scene/<index>/<where>: QGraphicsScene::items at the same points.

#include <QApplication>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "imageview/ZImage.h"
#include "imageview/ZLayerSupport.h"
#include "imageview/ZMarkerLayer.h"

using namespace imageview;

namespace {

constexpr int ViewW = 1920, ViewH = 1080, Objects = 2000, Nodes = 50, Smooth = 10;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_marker_layer";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Wobbly rings of 50 nodes, radius 15 to 60, anywhere in the view.
std::vector<std::vector<TDoublePoint>> Rings()
{
    std::mt19937 rng(36);
    std::uniform_real_distribution<double> cx(40, ViewW - 40), cy(40, ViewH - 40), rad(15, 60), wob(0.8, 1.2);
    std::vector<std::vector<TDoublePoint>> rings(Objects);
    for (auto& ring : rings) {
        const double x = cx(rng), y = cy(rng), r = rad(rng);
        for (int k = 0; k < Nodes; ++k) {
            const double a = 2 * std::numbers::pi * k / Nodes, f = wob(rng);
            ring.push_back({x + r * f * std::cos(a), y + r * f * std::sin(a)});
        }
    }
    return rings;
}

class TWindow : public QWidget, public IZWorkWindow {
public:
    TWindow() : rings(Rings())
    {
        resize(ViewW, ViewH);
        setAttribute(Qt::WA_DontShowOnScreen);
        pic.CreateData(ViewW, ViewH, 1, 3, true);
        view = new TZBitmapControl(this);
        view->SetLayerSupport(std::make_unique<TZLayerSupport>(view));
        view->SetBounds(0, 0, ViewW, ViewH);
        view->SetAlign(alLeftTop);
        view->SetBitmap(&pic);
        layer = std::make_unique<TZMarkerLayer>();
        layer->SetParent(this);
        layer->SetActive(true);
        layer->SetMLState(MLBit(mlsDragInsertNode) | MLBit(mlsMultiSelect));
        for (const auto& ring : rings) {
            TZMarkerObject* o = layer->Objects()->Add();
            o->OType = otPolygon;
            o->SetSmooth(Smooth);
            for (const TDoublePoint& p : ring)
                o->AddNode(-1, p.X, p.Y);
        }
        QImage screen(size(), QImage::Format_RGB32);
        QPainter p(&screen);
        view->PaintClipBox(&p, TRect{0, 0, ViewW, ViewH});
    }
    ~TWindow() override
    {
        layer.reset();
        view->SetBitmap(nullptr);
        delete view;
    }
    int32_t GetControlCount() override { return 1; }
    QObject* GetControl(int32_t Index) override { return Index == 0 ? view : nullptr; }
    QObject* GetLens() override { return nullptr; }
    bool IsStereo() override { return false; }

    std::vector<std::vector<TDoublePoint>> rings;
    TZDataBitMap pic;
    TZBitmapControl* view;
    std::unique_ptr<TZMarkerLayer> layer;
};

TWindow& Window()
{
    App();
    static TWindow* w = new TWindow;
    return *w;
}

// The hover points: empty space, an edge of the newest ring, of the oldest.
TDoublePoint HoverPoint(int Where)
{
    TWindow& w = Window();
    if (Where == 0)
        return {2, 2};
    TZMarkerObject* o = w.layer->Objects()->Items(Where == 1 ? Objects - 1 : 0);
    const TDoublePoint a = o->OutlinePoint(Smooth * 3 + Smooth / 2);
    return a;
}

struct TScene {
    QGraphicsScene scene;
    explicit TScene(QGraphicsScene::ItemIndexMethod Index)
    {
        scene.setItemIndexMethod(Index);
        scene.setSceneRect(0, 0, ViewW, ViewH);
        TWindow& w = Window();
        for (int i = 0; i < Objects; ++i) {
            // The very points the layer draws.
            std::vector<TDoublePoint> outline;
            w.layer->Objects()->Items(i)->GetOutline(outline);
            QPainterPath path(QPointF(outline[0].X, outline[0].Y));
            for (size_t k = 1; k < outline.size(); ++k)
                path.lineTo(outline[k].X, outline[k].Y);
            path.closeSubpath();
            auto* item = scene.addPath(path, QPen(Qt::green, 0), Qt::NoBrush);
            item->setZValue(i);
        }
    }
};

TScene& Scene(int Index)
{
    static TScene* none = nullptr;
    static TScene* bsp = nullptr;
    TScene*& s = Index == 0 ? none : bsp;
    if (!s)
        s = new TScene(Index == 0 ? QGraphicsScene::NoIndex : QGraphicsScene::BspTreeIndex);
    return *s;
}

void PaintLayer(benchmark::State& State)
{
    TWindow& w = Window();
    const bool shadow = State.range(0) != 0;
    platform::TPen pen = w.layer->Pen();
    w.layer->SetShadowColor(shadow ? platform::clBlack : pen.Color);
    for (auto _ : State) {
        w.layer->Paint(w.view);
        benchmark::ClobberMemory();
    }
}

void PaintScene(benchmark::State& State)
{
    TScene& s = Scene(int(State.range(0)));
    QImage target(ViewW, ViewH, QImage::Format_RGB32);
    for (auto _ : State) {
        QPainter p(&target);
        s.scene.render(&p, QRectF(0, 0, ViewW, ViewH), QRectF(0, 0, ViewW, ViewH));
        p.end();
        benchmark::ClobberMemory();
    }
}

void HoverLayer(benchmark::State& State)
{
    TWindow& w = Window();
    const TDoublePoint p = HoverPoint(int(State.range(0)));
    int32_t hit = -2;
    for (auto _ : State) {
        w.layer->MouseMove(w.view, 0, p.X, p.Y);
        hit = w.layer->CurrentObject();
        benchmark::DoNotOptimize(hit);
    }
    State.counters["object"] = hit;
}

void HoverScene(benchmark::State& State)
{
    TScene& s = Scene(int(State.range(0)));
    const TDoublePoint p = HoverPoint(int(State.range(1)));
    qsizetype found = 0;
    for (auto _ : State) {
        found = s.scene.items(QPointF(p.X, p.Y)).size();
        benchmark::DoNotOptimize(found);
    }
    State.counters["items"] = double(found);
}

} // namespace

BENCHMARK(PaintLayer)->Name("Paint/Layer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PaintScene)->Name("Paint/Scene")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HoverLayer)->Name("Hover/Layer")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(HoverScene)
    ->Name("Hover/Scene")
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
