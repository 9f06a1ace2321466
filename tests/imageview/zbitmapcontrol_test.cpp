/*
 * Tests for TZBitmapControl. Each test builds a TView that bundles a host, the control and a
 * generated picture. The test then drives zoom levels, free scales, fitting, alignment, painting
 * callbacks, the mouse wheel, the popup menu or a lens. It reads back the scales, the transform,
 * ImageRect or single client pixels through PaintAll and Px. No state is shared between tests,
 * apart from the controls and hosts that some tests create for a second case.
 */
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cmath>

#include "ViewTestSupport.h"

using namespace viewtest;

namespace {

// Members are initialised in declaration order, so host exists before view takes its address. The
// bounds are set before the picture is attached.
struct TView {
    THost host;
    TZBitmapControl view;
    std::unique_ptr<TZDataBitMap> pic;
    TView(int w, int h, int pw, int ph) : host(w, h), view(&host), pic(Picture(pw, ph))
    {
        view.SetBounds(0, 0, w, h);
        view.SetBitmap(pic.get());
    }
};

} // namespace

TEST(ZBitmapControl, ZoomLevelsAndFreeScales)
{
    TView t(200, 100, 50, 40);
    TZBitmapControl& v = t.view;
    // Level n gives scale 2^n (see the ldexp check below), so -3 gives 0.125 on both axes.
    v.SetZoom(-3);
    EXPECT_EQ(v.ScaleX(), 0.125);
    EXPECT_EQ(v.ScaleY(), 0.125);
    v.SetZoom(2);
    EXPECT_EQ(v.ScaleX(), 4.0);
    double tx, ox, ty, oy;
    int32_t sx, sy;
    v.GetTransform(tx, ox, ty, oy, sx, sy);
    EXPECT_EQ(tx, 4.0);

    // Setting ScaleX while the scale follows the level changes nothing.
    v.SetScaleX(3.0);
    EXPECT_EQ(v.ScaleX(), 4.0);

    // Each row gives a free scale, a ZoomBy step and the expected level. The expected levels match
    // truncating log2 of the free scale toward zero and then stepping. log2 0.3 ≈ -1.74 truncates
    // to -1, giving -2 out and 0 in. log2 3 ≈ 1.58 truncates to 1, giving 0 and 2. Exact levels
    // such as 0.5 and 2.0 simply step by one.
    struct {
        double free;
        int delta;
        int level;
    } table[] = {{0.3, -1, -2}, {0.3, 1, 0}, {3.0, -1, 0}, {3.0, 1, 2}, {0.5, -1, -2}, {2.0, 1, 2}};
    for (const auto& c : table) {
        // Every row restarts in free mode, because ZoomBy switches level mode back on (checked
        // below) and the next SetScale would otherwise be ignored.
        v.SetUseZoom(false);
        v.SetScale(true, c.free, c.free);
        ASSERT_EQ(v.ScaleX(), c.free);
        v.ZoomBy(c.delta);
        EXPECT_EQ(v.Zoom(), c.level) << c.free << " " << c.delta;
        EXPECT_EQ(v.ScaleX(), std::ldexp(1.0, c.level));
        EXPECT_TRUE(v.UseZoom());
    }
    v.ActualView();
    EXPECT_EQ(v.ScaleX(), 1.0);
}

// Scales the view cannot show are refused like a veto: scale and level stay.
TEST(ZBitmapControl, UnusableScalesAreRefused)
{
    TView t(200, 100, 50, 40);
    TZBitmapControl& v = t.view;
    v.SetZoom(1);
    v.SetUseZoom(false);
    // Zero, negative, NaN and infinity are refused, and so are the two extremes. The checks after
    // SetZoom(±1000) show the limits: scale times picture width stays within MaxViewPixels, and
    // scale times height stays at least 1.
    for (double bad : {0.0, -1.0, double(NAN), double(INFINITY), 1e-9, 1e12})
        v.SetScale(true, bad, bad);
    EXPECT_EQ(v.ScaleX(), 2.0);
    // What OnChangingScale hands back is checked too; a refused level reverts.
    v.SetUseZoom(true);
    // The handler zeroes both proposed scales. Level 3 is therefore refused, and level 1 with
    // scale 2 stays in force.
    v.OnChangingScale = [](QObject*, double& x, double& y, bool&) { x = y = 0; };
    v.SetZoom(3);
    EXPECT_EQ(v.Zoom(), 1);
    EXPECT_EQ(v.ScaleX(), 2.0);
    v.OnChangingScale = nullptr;
    // Levels stay within +-30, and the picture's limit holds.
    v.SetZoom(1000);
    EXPECT_LE(v.Zoom(), 30);
    EXPECT_LE(v.ScaleX() * 50, TZBitmapControl::MaxViewPixels);
    v.SetZoom(-1000);
    EXPECT_GE(v.Zoom(), -30);
    EXPECT_GE(v.ScaleX() * 40, 1.0);
    // Zooming out of the window shrinks into nothing: no change.
    THost none(0, 0);
    // A control in a 0 x 0 host has no room to zoom into, so scale stays 1.
    TZBitmapControl w(&none);
    auto pic = Picture(10, 10);
    w.SetBitmap(pic.get());
    w.ZoomToRect(2, TRect{0, 0, 5, 5});
    EXPECT_EQ(w.ScaleX(), 1.0);
}

// A 100 x 50 picture in a 301-wide window: OffX 100, frame at x 99 and 200.
TEST(ZBitmapControl, CentredPictureWithBorder)
{
    // OffX = (301 - 100) / 2 = 100 and OffY = (100 - 50) / 2 = 25. ImageRect is inclusive: 100 +
    // 99 = 199 and 25 + 49 = 74. The yellow frame lies one pixel outside on each side, at x 99 and
    // 200 and y 24 and 75.
    TView t(301, 100, 100, 50);
    TZBitmapControl& v = t.view;
    PaintAll(v);
    int32_t sx, sy;
    double a, b, c, d;
    v.GetTransform(a, b, c, d, sx, sy);
    EXPECT_EQ(sx, 100);
    EXPECT_EQ(sy, 25);
    EXPECT_EQ(v.ImageRect, (TRect{100, 25, 199, 74}));
    EXPECT_EQ(Px(v, 99, 40), 0xFFFF00u);
    EXPECT_EQ(Px(v, 200, 40), 0xFFFF00u);
    EXPECT_EQ(Px(v, 150, 24), 0xFFFF00u);
    EXPECT_EQ(Px(v, 150, 75), 0xFFFF00u);
    EXPECT_EQ(Px(v, 100, 40), 0x2080C0u);
    EXPECT_EQ(Px(v, 199, 40), 0x2080C0u);
    EXPECT_EQ(Px(v, 98, 40), 0x404040u); // background
    EXPECT_EQ(Px(v, 201, 40), 0x404040u);

    // A picture at least as large as the window has no frame.
    TView big(100, 50, 100, 50);
    PaintAll(big.view);
    EXPECT_EQ(Px(big.view, 0, 0), 0x2080C0u);
    EXPECT_EQ(Px(big.view, 99, 49), 0x2080C0u);
}

TEST(ZBitmapControl, FitToWindowAndStretch)
{
    TView t(300, 200, 100, 50);
    TZBitmapControl& v = t.view;
    // With the border on, the fit width is 300 - 2 = 298. The height becomes 50 × 2.98 = 149,
    // which is within 200, so the horizontal fit is chosen.
    v.FitToWindow();
    EXPECT_FALSE(v.UseZoom());
    EXPECT_DOUBLE_EQ(v.ScaleX(), 298.0 / 100); // horizontal fit: 149 high fits in 200
    v.SetFitWidth(10);
    // A fit width of 10 removes 10 pixels on each side: 298 - 20 = 278.
    EXPECT_DOUBLE_EQ(v.ScaleX(), 278.0 / 100);
    v.SetFitWidth(0);
    v.SetDrawBorder(false);
    // With no border, a 50 x 100 picture would get 300 / 50 = 6 across but only 200 / 100 = 2
    // down. The smaller value, 2, is the fit.
    TView tall(300, 200, 50, 100);
    tall.view.SetDrawBorder(false);
    tall.view.FitToWindow();
    EXPECT_DOUBLE_EQ(tall.view.ScaleX(), 2.0); // vertical fit
    // Stretch: independent scales filling the window; zoom requests ignored.
    v.SetAlign(alStretch);
    // Border off and fit width 0, so stretch gives 300 / 100 = 3 across and 200 / 50 = 4 down.
    EXPECT_DOUBLE_EQ(v.ScaleX(), 3.0);
    EXPECT_DOUBLE_EQ(v.ScaleY(), 4.0);
    v.SetZoom(2);
    EXPECT_DOUBLE_EQ(v.ScaleX(), 3.0);
}

TEST(ZBitmapControl, PixelGridFromItsScaleOn)
{
    TView t(64, 64, 8, 8);
    TZBitmapControl& v = t.view;
    v.SetDrawBorder(false);
    v.SetZoomFilter(imaging::sfStretch);
    v.SetBorderColor(0x00FF00);
    v.SetAlign(alLeftTop);
    // The grid appears once the scale reaches 4. Level 1 is scale 2 and shows no grid. Levels 2
    // and 3 are scales 4 and 8 and show it. The grid is drawn in the border colour on image pixel
    // edges: x 0 and x 4 at scale 4, with x 1 lying inside a pixel.
    v.SetGridScale(4);
    auto gridAt = [&](int level) {
        v.SetZoom(level);
        PaintAll(v);
        return Px(v, 0, 1) == 0x00FF00u;
    };
    EXPECT_FALSE(gridAt(1));
    EXPECT_TRUE(gridAt(2));
    EXPECT_EQ(Px(v, 1, 1), 0x2080C0u); // inside a pixel
    EXPECT_EQ(Px(v, 4, 1), 0x00FF00u); // on the next pixel edge
    EXPECT_TRUE(gridAt(3));
    v.SetGridScale(0);
    EXPECT_FALSE(gridAt(3));
}

// Magnified, the back bitmap ends on a whole image pixel, but never grows
// past twice the client size.
TEST(ZBitmapControl, WorkSizeIsBounded)
{
    TView t(301, 200, 10, 10);
    TZBitmapControl& v = t.view;
    v.SetZoom(2);
    int32_t w, h;
    v.GetWorkSize(w, h);
    // The width and height match one more whole image pixel than fit in the client. At scale 4,
    // 301 / 4 = 75 gives 76 pixels, or 304. 200 / 4 = 50 gives 51 pixels, or 204.
    EXPECT_EQ(w, 304);
    EXPECT_EQ(h, 204);
    v.SetUseZoom(false);
    v.SetScale(true, 32768, 32768);
    ASSERT_EQ(v.ScaleX(), 32768);
    v.GetWorkSize(w, h);
    // At scale 32768 a single image pixel already exceeds the client, so the size is capped at
    // twice the client: 602 x 400.
    EXPECT_EQ(w, 602);
    EXPECT_EQ(h, 400);
    PaintAll(v);
    EXPECT_LE(v.GetBitmap()->Width(), 602);
    EXPECT_LT(v.MemoryUsage(), int64_t(32) << 20); // no rendering of the picture's whole magnified size
}

TEST(ZBitmapControl, PixelWalks)
{
    TView t(50, 40, 10, 5);
    TZBitmapControl& v = t.view;
    int plain = 0;
    std::vector<std::pair<int, int>> special;
    v.OnDrawPixel = [&](QObject*, TCB4& p) {
        ++plain;
        p = 0xFF000000;
    };
    v.OnSpecialDrawPixel = [&](QObject*, int32_t x, int32_t y, TCB4&) { special.emplace_back(x, y); };
    PaintAll(v);
    // A 10 x 5 picture centred in 50 x 40: (50 - 10) / 2 = 20 and (40 - 5) / 2 = 17, giving right
    // 29 and bottom 21.
    EXPECT_EQ(v.ImageRect, (TRect{20, 17, 29, 21}));
    // OnDrawPixel runs once per image pixel, 10 × 5 = 50 times. OnSpecialDrawPixel also runs 50
    // times. Its reported coordinates start at (10, 5) and end at (1, 1).
    EXPECT_EQ(plain, 50);
    ASSERT_EQ(special.size(), 50u);
    EXPECT_EQ(special.front(), std::make_pair(10, 5));
    EXPECT_EQ(special.back(), std::make_pair(1, 1));
    // The handler's 0xFF000000 shows as black at the image's first client pixel.
    EXPECT_EQ(Px(v, 20, 17), 0u);
}

TEST(ZBitmapControl, TilesFillTheView)
{
    TView t(25, 12, 10, 5);
    TZBitmapControl& v = t.view;
    auto* p = t.pic.get();
    // Marks image pixel (0, 0) opaque red. SetModified makes the next paint pick up the change.
    reinterpret_cast<uint32_t*>(p->Rows()[0])[0] = 0xFFFF0000;
    p->SetModified(true);
    v.SetAlign(alTile);
    PaintAll(v);
    // The 10 x 5 picture repeats from client (0, 0), so each listed point is the first pixel of a
    // tile. (11, 6) lies inside a tile without being its first pixel.
    for (auto [x, y] : {std::pair{0, 0}, {10, 0}, {20, 0}, {0, 5}, {20, 10}})
        EXPECT_EQ(Px(v, x, y), 0xFF0000u) << x << "," << y;
    EXPECT_EQ(Px(v, 11, 6), 0x2080C0u);
}

TEST(ZBitmapControl, ZoomAtPointAndWheel)
{
    TView t(200, 100, 50, 40);
    TZBitmapControl& v = t.view;
    v.ZoomAtPoint(1, 100, 50);
    EXPECT_EQ(v.Zoom(), 1);
    ASSERT_EQ(t.host.centred.size(), 1u);
    // Ctrl + wheel down zooms in one step about the pointer.
    const QPoint global = t.host.mapToGlobal(QPoint(30, 20));
    const double ix = v.ClientToImageX(30), iy = v.ClientToImageY(20);
    // Wheel down with Ctrl zooms in one level. The host receives the client point together with
    // the image point that lay under it before the zoom, so that point can be kept under the
    // pointer.
    v.MouseWheel(ssCtrl, TPoint{global.x(), global.y()}, true);
    EXPECT_EQ(v.Zoom(), 2);
    ASSERT_EQ(t.host.scrolledTo.size(), 1u);
    EXPECT_EQ(t.host.scrolledTo[0].first, (TPoint{30, 20}));
    EXPECT_DOUBLE_EQ(t.host.scrolledTo[0].second.X, ix);
    EXPECT_DOUBLE_EQ(t.host.scrolledTo[0].second.Y, iy);

    // Without modifiers the wheel pages the work window down; with Shift right.
    QScrollArea area;
    area.resize(100, 100);
    auto* inner = new QWidget;
    inner->resize(1000, 1000);
    area.setWidget(inner);
    TZBitmapControl w(area.viewport());
    w.MouseWheel(0, TPoint{}, true);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
    EXPECT_EQ(area.horizontalScrollBar()->value(), 0);
    w.MouseWheel(ssShift, TPoint{}, true);
    EXPECT_GT(area.horizontalScrollBar()->value(), 0);
}

TEST(ZBitmapControl, ImageSizeAndZoomMenu)
{
    TView t(100, 100, 30, 20);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(t.view.GetImageSize(w, h));
    // For a 30 x 20 picture the reported size is 29 x 19, one less on each axis.
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(29, 19));
    EXPECT_EQ(t.view.GetImageBitmap(), t.pic.get());
    QMenu menu;
    t.view.AppendPopup(&menu);
    // The zoom submenu is the last entry appended. It has four items, the last tagged 4, and the
    // first sets level 1.
    QMenu* zoom = menu.actions().back()->menu();
    ASSERT_NE(zoom, nullptr);
    ASSERT_EQ(zoom->actions().size(), 4);
    EXPECT_EQ(zoom->actions()[3]->property("Tag").toInt(), 4);
    zoom->actions()[0]->trigger();
    EXPECT_EQ(t.view.Zoom(), 1);
    t.view.SetBitmap(nullptr);
    EXPECT_FALSE(t.view.GetImageSize(w, h));
    EXPECT_EQ(t.view.GetImageBitmap(), nullptr);
}

// A lens view shows its master's picture and tells it what it shows.
TEST(ZBitmapControl, LensFollowsItsMaster)
{
    TView master(200, 100, 80, 60);
    THost lensHost(40, 30);
    TZBitmapControl lens(&lensHost);
    lens.SetBounds(0, 0, 80, 60);
    master.view.LensOptions = loShowRect;
    master.view.SetLens(&lens);
    EXPECT_EQ(lens.Bitmap(), master.pic.get());
    EXPECT_EQ(lens.LensMaster(), &master.view);
    lens.DrawLensFrame();
    // LensRect equals the lens host's 40 x 30 client, written inclusively as 0..39 by 0..29.
    EXPECT_EQ(master.view.LensRect, (TRect{0, 0, 39, 29}));
    master.view.SetLens(nullptr);
    EXPECT_EQ(lens.Bitmap(), nullptr);
    EXPECT_EQ(lens.LensMaster(), nullptr);
}
