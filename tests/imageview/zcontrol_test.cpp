#include <QMenu>

#include <gtest/gtest.h>

#include <cmath>

#include "ViewTestSupport.h"

using namespace viewtest;

namespace {

// A layer that records what reaches it.
struct TRecLayer : IZViewLayer {
    uint16_t state = 0;
    int32_t zorder = 0;
    int downs = 0, ups = 0, moves = 0, paints = 0;
    std::vector<int>* order = nullptr;
    int id = 0;
    bool LayerVisible() override { return true; }
    int32_t LayerZOrder() override { return zorder; }
    uint16_t LayerStateBits() override { return state; }
    void Paint(IZCanvasSupport*) override
    {
        ++paints;
        if (order)
            order->push_back(id);
    }
    void MouseDown(QObject*, TMouseButton, TShiftState, double, double) override { ++downs; }
    void MouseUp(QObject*, TMouseButton, TShiftState, double, double) override { ++ups; }
    void MouseMove(QObject*, TShiftState, double, double) override { ++moves; }
};

// A view that records the zoom requests of its shift layer.
struct TZoomView : TZControl, IZZoomSupport {
    using TZControl::TZControl;
    std::vector<std::pair<int, TRect>> rects;
    std::vector<std::tuple<int, int, int>> points;
    void ZoomAtPoint(uint8_t Mode, int32_t X, int32_t Y) override { points.emplace_back(Mode, X, Y); }
    void ZoomToRect(uint8_t Mode, const TRect& R) override { rects.emplace_back(Mode, R); }
};

struct TMoveHost : THost, IZMoveSupport {
    using THost::THost;
    std::vector<int> actions;
    void MoveImage(uint8_t Action, int32_t, int32_t) override { actions.push_back(Action); }
};

// A layer host with a toolbar shown while AutoToolbar is on.
struct TToolbarHost : TZLayerList {
    bool ToolbarVisible() override { return AutoToolbar(); }
};

} // namespace

TEST(ZControl, TransformAndConversions)
{
    THost host(100, 100);
    TZControl v(&host);
    v.SetBounds(7, 4, 100, 100);
    v.SetTransform(3, -2, 2.0, 0.5, 0.25, 1.0);
    EXPECT_DOUBLE_EQ(v.ImageToViewX(10), 23.5);
    EXPECT_DOUBLE_EQ(v.ImageToClientX(10), 30.5);
    EXPECT_DOUBLE_EQ(v.ImageToClientY(8), 4 + 2 + 1.0 - 2);
    for (double x : {-1e6, -3.3, 0.0, 0.1, 77.77, 1e7}) {
        EXPECT_NEAR(v.ViewToImageX(v.ImageToViewX(x)), x, 1e-9 * std::max(1.0, std::fabs(x)));
        EXPECT_NEAR(v.ClientToImageY(v.ImageToClientY(x)), x, 1e-9 * std::max(1.0, std::fabs(x)));
    }
    double sx, ox, sy, oy;
    int32_t hx, hy;
    v.GetTransform(sx, ox, sy, oy, hx, hy);
    EXPECT_EQ(std::make_tuple(sx, ox, sy, oy, hx, hy), std::make_tuple(2.0, 0.5, 0.25, 1.0, 3, -2));
    EXPECT_EQ(RoundView(2.5), 2);
    EXPECT_EQ(RoundView(3.5), 4);
    EXPECT_EQ(RoundView(1e300), 1 << 30);
    EXPECT_EQ(RoundView(-1e300), -(1 << 30));
    EXPECT_EQ(RoundView(NAN), 0);
    // The double rounding the outlines use gives the same pixels.
    for (double v : {-2.5, -1.5, -0.5, 0.5, 1.5, 2.5, 3.4999999999999996, 1073741823.5, -1073741823.5, 0.49999999999999994,
                     -7.25, 1e300, -1e300, double(NAN), 1073741824.0, -0.0, 12345.678})
        EXPECT_EQ(RoundViewDouble(v), RoundView((long double)v)) << v;
}

// The canvas works in image coordinates with the rounding and the extra pixel
// of each method.
TEST(ZControl, CanvasMethodsRoundToClientPixels)
{
    THost host(60, 60);
    TZControl v(&host);
    v.SetBounds(5, 7, 60, 60);
    TCanvas* c = v.GetCanvas();
    ASSERT_NE(c, nullptr);
    auto clear = [&] {
        c->Brush = platform::TBrush{platform::clWhite, platform::bsSolid};
        c->FillRect({0, 0, 60, 60});
        c->Pen.Color = platform::clBlack;
        c->Brush.Style = platform::bsClear;
    };
    clear();
    v.Rectangle(0, 0, 9, 9);
    EXPECT_EQ(Px(v, 5, 7), 0u);
    EXPECT_EQ(Px(v, 14, 16), 0u);
    EXPECT_EQ(Px(v, 15, 16), 0xFFFFFFu);

    clear();
    c->Brush = platform::TBrush{platform::clBlack, platform::bsSolid};
    v.FillRect(0, 0, 9, 9);
    EXPECT_EQ(Px(v, 13, 15), 0u);
    EXPECT_EQ(Px(v, 14, 15), 0xFFFFFFu);

    // Ties to even: image x -2.5 is client 2.5 (lands on 2), -1.5 is 3.5 (on 4).
    clear();
    v.Pixel(-2.5, 0);
    v.Pixel(-1.5, 0);
    EXPECT_EQ(Px(v, 2, 7), 0u);
    EXPECT_EQ(Px(v, 3, 7), 0xFFFFFFu);
    EXPECT_EQ(Px(v, 4, 7), 0u);

    // A closed polyline draws its closing edge.
    clear();
    v.Polyline({{0, 0}, {10, 0}, {10, 10}}, true);
    EXPECT_EQ(Px(v, 10, 12), 0u); // on the edge back from (10, 10) to (0, 0)
    clear();
    v.Polyline({{0, 0}, {10, 0}, {10, 10}}, false);
    EXPECT_EQ(Px(v, 10, 12), 0xFFFFFFu);

    // A circle from the pen keeps its radius in view pixels whatever the scale.
    clear();
    v.SetTransform(0, 0, 4, 0, 4, 0);
    v.Circle(true, 5, 5, 3);
    EXPECT_EQ(Px(v, 5 + 20 - 3, 7 + 20), 0u);
    EXPECT_EQ(Px(v, 5 + 20 - 5, 7 + 20), 0xFFFFFFu);

    // Coordinates far outside saturate; nothing breaks.
    v.Rectangle(-1e300, -1e300, 1e300, 1e300);
    v.LineTo(1e18, 3);
    v.Ellipse(NAN, 0, 5, 5);
}

TEST(ZControl, LineDDAWalksTheVisiblePartOnly)
{
    THost host(50, 40);
    TZControl v(&host);
    v.SetBounds(0, 0, 50, 40);
    ASSERT_NE(v.GetCanvas(), nullptr);
    v.SetTransform(0, 0, 1e6, 0, 1e6, 0);
    int count = 0;
    v.LineDDA([&](int x, int y, intptr_t) {
        EXPECT_TRUE(x >= 0 && x < 50 && y >= 0 && y < 40);
        ++count;
    }, 0, -1000.0, 0.00001, 1000.0, 0.00001);
    EXPECT_EQ(count, 50);
}

// DrawDataBitmap draws through the scaled drawing at the view's transform;
// a scale below -10000 takes the view's own scales for both axes.
TEST(ZControl, DrawDataBitmapUsesTheViewScaleOnRequest)
{
    THost host(40, 40);
    TZControl v(&host);
    v.SetBounds(0, 0, 40, 40);
    auto pic = Picture(4, 4, 0xFF0000FF);
    TCanvas* c = v.GetCanvas();
    c->Brush = platform::TBrush{platform::clWhite, platform::bsSolid};
    c->FillRect({0, 0, 40, 40});
    v.SetTransform(0, 0, 3, 0, 3, 0);
    v.DrawDataBitmap(pic.get(), nullptr, 2, 2, -20000, 1.0, imaging::sfStretch, nullptr, false, nullptr);
    // Image (2, 2) is view (6, 6); 4 pixels at scale 3 cover 12 view pixels.
    EXPECT_EQ(Px(v, 6, 6), 0x0000FFu);
    EXPECT_EQ(Px(v, 17, 17), 0x0000FFu);
    EXPECT_EQ(Px(v, 18, 17), 0xFFFFFFu);
    EXPECT_EQ(Px(v, 5, 6), 0xFFFFFFu);
    // A source rectangle clipped to nothing draws nothing.
    const TRect outside{10, 10, 20, 20};
    c->FillRect({0, 0, 40, 40});
    v.DrawDataBitmap(pic.get(), &outside, 0, 0, 1, 1, 0, nullptr, false, nullptr);
    EXPECT_EQ(Px(v, 0, 0), 0xFFFFFFu);
}

TEST(ZControl, RepaintAreas)
{
    {
        THost low(100, 2);
        TZControl v(&low);
        v.SetBounds(0, 0, 100, 2);
        PaintAll(v);
        EXPECT_EQ(v.RenderCount, 0);
    }
    THost host(100, 80);
    TZControl v(&host);
    v.SetBounds(-50, 0, 200, 80);
    QImage screen(100, 80, QImage::Format_RGB32);
    QPainter p(&screen);
    v.PaintClipBox(&p, TRect{0, 0, 10, 10});
    EXPECT_EQ(v.RenderCount, 0);
    EXPECT_EQ(v.PaintSourceRect.Right, -37);

    // A clip box past the client area is cut to the back bitmap; the paint
    // rectangle keeps its size.
    v.SetBounds(0, 0, 200, 80);
    v.PaintClipBox(&p, TRect{90, 70, 130, 95});
    EXPECT_EQ(v.RenderCount, 1);
    EXPECT_EQ(v.PaintRect, (TRect{90, 70, 132, 97}));
    EXPECT_EQ(v.PaintSourceRect, (TRect{90, 70, 99, 79}));
}

TEST(ZControl, ShiftLayerZoomsPansAndGivesWayToLayers)
{
    TMoveHost host(100, 100);
    TZoomView v(&host);
    v.SetBounds(0, 0, 100, 100);
    // Ctrl-drag: a rectangle wider and higher than 2 zooms to it ...
    v.MouseDown(mbLeft, ssCtrl | ssLeft, 10, 10);
    v.MouseMove(ssCtrl | ssLeft, 12, 40);
    v.MouseUp(mbLeft, ssCtrl | ssLeft, 12, 40);
    ASSERT_EQ(v.rects.size(), 1u);
    EXPECT_EQ(v.rects[0].first, 1);
    EXPECT_EQ(v.rects[0].second, (TRect{10, 10, 12, 40}));
    // ... one 2 wide zooms about the release point.
    v.MouseDown(mbLeft, ssCtrl | ssLeft, 10, 10);
    v.MouseMove(ssCtrl | ssLeft, 11, 40);
    v.MouseUp(mbLeft, ssCtrl | ssLeft, 11, 40);
    ASSERT_EQ(v.points.size(), 1u);
    EXPECT_EQ(v.points[0], std::make_tuple(1, 11, 40));

    // Ctrl+Shift pans through the window on press and release; the moves in
    // between reach the active layer.
    TRecLayer layer;
    auto* list = static_cast<TZLayerList*>(v.LayerSupport());
    list->AddViewLayer(&layer);
    list->SetActiveViewLayer(&layer);
    v.MouseDown(mbLeft, ssCtrl | ssShift | ssLeft, 5, 5);
    v.MouseMove(ssCtrl | ssShift | ssLeft, 6, 6);
    v.MouseUp(mbLeft, ssCtrl | ssShift | ssLeft, 6, 6);
    EXPECT_EQ(host.actions, (std::vector<int>{0, 1}));
    EXPECT_EQ(layer.downs, 0);
    EXPECT_EQ(layer.moves, 1);

    // A layer that takes Ctrl gets the Ctrl-click instead of the zoom.
    layer.state = lsCtrl;
    v.MouseDown(mbLeft, ssCtrl | ssLeft, 20, 20);
    v.MouseUp(mbLeft, ssCtrl | ssLeft, 20, 20);
    EXPECT_EQ(layer.downs, 1);
    EXPECT_EQ(layer.ups, 1);
    EXPECT_EQ(v.points.size(), 1u);

    // Image moving: the press is the view's, the release still reaches the layer.
    layer.state = 0;
    v.SetMoveImage(true);
    EXPECT_EQ(v.Cursor(), crHandOpen);
    v.MouseDown(mbLeft, ssLeft, 30, 30);
    EXPECT_EQ(v.Cursor(), crHandClosed);
    EXPECT_TRUE(v.Moving);
    v.MouseUp(mbLeft, ssLeft, 30, 30);
    EXPECT_EQ(layer.downs, 1);
    EXPECT_EQ(layer.ups, 2);
    EXPECT_EQ(v.Cursor(), crHandOpen);
}

TEST(ZControl, HostFlagsAndPopup)
{
    THost host(100, 100);
    TZControl v(&host);
    v.SetBounds(0, 0, 100, 100);
    QMenu shared;
    LayerPopup() = &shared;
    TRecLayer layer;
    auto* list = static_cast<TZLayerList*>(v.LayerSupport());
    list->AddViewLayer(&layer);
    list->SetActiveViewLayer(&layer);

    v.SetHostFlags(2 | 4);
    v.MouseDown(mbRight, ssRight, 10, 10);
    EXPECT_EQ(layer.downs, 1);
    EXPECT_EQ(v.GetPopupMenu(), nullptr); // the right button went to the layer
    EXPECT_EQ(v.HostFlags(), 1);
    v.MouseDown(mbRight, ssRight, 10, 10);
    EXPECT_EQ(layer.downs, 1);
    EXPECT_EQ(v.GetPopupMenu(), &shared);

    // The view's entries: the canvas submenu and the layer toolbar switch.
    v.AppendPopup(&shared);
    const QList<QAction*> actions = shared.actions();
    ASSERT_GE(actions.size(), 2);
    EXPECT_NE(actions[0]->menu(), nullptr);
    EXPECT_EQ(actions[0]->menu()->actions().size(), 2);
    LayerPopup() = nullptr;

    // The toolbar switch turns AutoToolbar off while the toolbar shows, and on again.
    auto bar = std::make_unique<TToolbarHost>();
    TToolbarHost* barHost = bar.get();
    v.SetLayerSupport(std::move(bar));
    barHost->AddViewLayer(&layer);
    v.ToggleLayerToolbar();
    EXPECT_FALSE(v.AutoToolbar());
    v.ToggleLayerToolbar();
    EXPECT_TRUE(v.AutoToolbar());
}

// Pass 0 paints the inactive layers below zero, pass 1 the others and then
// the active one.
TEST(ZControl, LayersPaintInTwoPassesByZOrder)
{
    THost host(20, 20);
    TZControl v(&host);
    v.SetBounds(0, 0, 20, 20);
    std::vector<int> order;
    TRecLayer a, b, c, d;
    const std::pair<TRecLayer*, int> set[] = {{&a, 2}, {&b, 0}, {&c, -1}, {&d, 0}};
    int id = 0;
    auto* list = static_cast<TZLayerList*>(v.LayerSupport());
    for (auto [l, z] : set) {
        l->zorder = z;
        l->order = &order;
        l->id = ++id;
        list->AddViewLayer(l);
    }
    list->SetActiveViewLayer(&c);
    int background = 0;
    v.OnPaintBackground = [&](QObject*) { background = int(order.size()) + 100; };
    PaintAll(v);
    EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3}));
    EXPECT_EQ(background, 100);
    list->SetActiveViewLayer(&a);
    order.clear();
    PaintAll(v);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 4, 1}));
    EXPECT_EQ(background, 101);
}

// The rubber band of a zoom drag is drawn dotted in XOR over the render.
TEST(ZControl, RubberBandIsDrawnWhileDragging)
{
    THost host(60, 60);
    TZoomView v(&host);
    v.SetBounds(0, 0, 60, 60);
    host.colour = platform::clBlack;
    v.MouseDown(mbLeft, ssCtrl | ssLeft, 10, 10);
    v.MouseMove(ssCtrl | ssLeft, 40, 30);
    EXPECT_EQ(v.Cursor(), crDragZoomIn);
    v.OnPaintBackground = [&](QObject*) { v.PaintBackground(nullptr, nullptr); };
    PaintAll(v);
    EXPECT_EQ(Px(v, 10, 10), 0xFFFFFFu);
    EXPECT_EQ(Px(v, 20, 20), 0u);
    v.MouseUp(mbLeft, ssCtrl | ssLeft, 40, 30);
    PaintAll(v);
    EXPECT_EQ(Px(v, 10, 10), 0u);
}
