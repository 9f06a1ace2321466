// The image-rectangle and region layers: presets, the rectangle under Clip,
// the region and its cache, the mask, the pixel outline and a wizard's use.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <memory>

#include "MarkerTestSupport.h"
#include "imageview/ZImageBox.h"
#include "imageview/ZRegionLayer.h"

using namespace markertest;

namespace {

struct TRegionOnView {
    TWorkWindow w;
    TZRegionLayer layer;
    TRegionOnView(int W = 200, int H = 160) : w(W, H)
    {
        layer.SetParent(&w);
        layer.SetActive(true);
    }
    TZMarkerObject* Add(TObjectType Kind, std::vector<TDoublePoint> Nodes)
    {
        TZMarkerObject* o = layer.Objects()->Add();
        o->OType = Kind;
        for (const TDoublePoint& p : Nodes)
            o->AddNode(-1, p.X, p.Y);
        return o;
    }
};

// Every pixel of the mask agrees with the region.
void ExpectMaskMatchesRegion(TZRegionLayer& L)
{
    const QRegion* region = L.GetRegion();
    ASSERT_NE(region, nullptr);
    TZDataBitMap* mask = L.BuildMask();
    ASSERT_NE(mask, nullptr);
    const TPoint o = L.MaskOrigin();
    int64_t inside = 0;
    for (int32_t y = 0; y < mask->DataHeight(); ++y)
        for (int32_t x = 0; x < mask->DataWidth(); ++x) {
            const bool m = mask->Rows()[size_t(y)][x] != 0;
            inside += m;
            ASSERT_EQ(m, region->contains(QPoint(x + o.X, y + o.Y))) << x + o.X << "," << y + o.Y;
        }
    EXPECT_GT(inside, 0);
}

} // namespace

TEST(ZRegionLayer, Presets)
{
    TZImageRectLayer rect;
    EXPECT_EQ(rect.ObjectType(), ObjectTypeBit(otRect));
    EXPECT_EQ(rect.MLState(), 290);
    EXPECT_EQ(rect.StandardCommand(), 630060u);
    EXPECT_TRUE(rect.MarchingAnts());
    EXPECT_EQ(rect.SelRectOffset(), 0);
    EXPECT_TRUE(rect.Clip());
    EXPECT_EQ(rect.Caption, LayerText("Rectangle"));
    TZRegionLayer region;
    EXPECT_EQ(region.ObjectType(), 236);
    EXPECT_EQ(region.MLState(), 704);
    EXPECT_EQ(region.StandardCommand(), 630207u);
    EXPECT_EQ(region.CurObjectType(), otRect);
    EXPECT_EQ(region.Caption, LayerText("Region"));
    EXPECT_FALSE(region.PixelOutline());
    EXPECT_EQ(region.GetRegion(), nullptr);
}

// The region: the alternate rule leaves overlaps out; the cached region is
// returned until a node moves; no closed first shape gives none.
TEST(ZRegionLayer, RegionRuleAndCache)
{
    TRegionOnView t;
    t.Add(otRect, {{0, 0}, {10, 10}});
    t.Add(otRect, {{5, 5}, {15, 15}});
    const QRegion* r = t.layer.GetRegion();
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->contains(QPoint(2, 2)));
    EXPECT_FALSE(r->contains(QPoint(7, 7))); // the overlap is a hole
    EXPECT_TRUE(r->contains(QPoint(12, 12)));
    EXPECT_FALSE(r->contains(QPoint(10, 2))); // right and bottom edges are outside
    TRect box;
    ASSERT_TRUE(GetRgnBox(r, box));
    EXPECT_EQ(box, (TRect{0, 0, 15, 15}));
    EXPECT_EQ(t.layer.GetRegion(), r);
    t.layer.Objects()->Items(1)->SetNode(1, TDoublePoint{20, 20});
    const QRegion* moved = t.layer.GetRegion();
    EXPECT_NE(moved, r);
    ASSERT_TRUE(GetRgnBox(moved, box));
    EXPECT_EQ(box, (TRect{0, 0, 20, 20}));

    // Only the first object decides whether there is a closed region.
    t.layer.Clear(nullptr);
    t.Add(otPolygon, {{0, 0}, {10, 0}});
    EXPECT_EQ(t.layer.GetRegion(), nullptr);
    t.layer.Objects()->Items(0)->AddNode(-1, 10, 10);
    EXPECT_NE(t.layer.GetRegion(), nullptr);
    ExpectMaskMatchesRegion(t.layer);
}

// The mask follows the region pixel for pixel, also for curves, rotated and
// overlapping shapes and shapes cut at the picture's edge (filled whole, not
// bent); above 2^28 pixels no mask is made and the shapes show.
TEST(ZRegionLayer, MaskAgreesWithRegion)
{
    TRegionOnView t;
    TZMarkerObject* e = t.Add(otEllipse, {{20.3, 30.7}, {120.6, 90.2}});
    e->SetAngle(17);
    t.Add(otPolygon, {{50, -400}, {190, 120}, {-300, 150}});
    t.Add(otCircle, {{150, 40}, {175.5, 40}});
    ExpectMaskMatchesRegion(t.layer);
    const TPoint o = t.layer.MaskOrigin();
    EXPECT_EQ(o.X, 0); // cut at the picture
    EXPECT_EQ(o.Y, 0);

    t.layer.SetPixelOutline(true);
    EXPECT_TRUE(t.layer.OutlineShown());
    // The outline is the mask's own, traced pixel for pixel.
    imaging::TPoint2DArray traced;
    imaging::TraceMaskOutlines(t.layer.BuildMask(), o, traced);
    EXPECT_FALSE(traced.empty());
    EXPECT_EQ(t.layer.PixelOutlinePolygons(), traced);

    t.layer.SetClip(false);
    t.layer.Clear(t.w.view);
    t.Add(otPolygon, {{0, 0}, {20000, 0}, {20000, 20000}, {0, 20000}, {5, 5}});
    EXPECT_EQ(t.layer.BuildMask(), nullptr);
    EXPECT_TRUE(t.layer.PixelOutlinePolygons().empty());
    EXPECT_FALSE(t.layer.OutlineShown());
    EXPECT_NE(t.layer.GetRegion(), nullptr);
}

// An unrotated rectangle with whole-number corners keeps its frame; with a
// fractional corner its outline is traced on pixel edges; edits retrace it.
TEST(ZRegionLayer, PixelOutlineOfRectangles)
{
    TRegionOnView t;
    t.Add(otRect, {{10, 20}, {50, 60}});
    t.layer.SetPixelOutline(true);
    EXPECT_TRUE(t.layer.PixelOutlinePolygons().empty());
    EXPECT_FALSE(t.layer.OutlineShown());
    t.layer.SetPixelOutline(false);
    t.layer.Objects()->Items(0)->SetNode(1, TDoublePoint{50.5, 60});
    t.layer.SetPixelOutline(true);
    ASSERT_EQ(t.layer.PixelOutlinePolygons().size(), 1u);
    EXPECT_EQ(t.layer.PixelOutlinePolygons()[0], (std::vector<TPoint>{{10, 20}, {50, 20}, {50, 60}, {10, 60}}));
    EXPECT_TRUE(t.layer.OutlineShown());

    // Edits retrace it; once the corners are whole again the frame shows.
    t.layer.Objects()->NotifyObject(false, oaMove, 0);
    EXPECT_TRUE(t.layer.OutlineShown());
    t.layer.Objects()->Items(0)->SetNode(1, TDoublePoint{50, 60});
    t.layer.Objects()->NotifyObject(false, oaMove, 0);
    EXPECT_FALSE(t.layer.OutlineShown());
    EXPECT_TRUE(t.layer.PixelOutlinePolygons().empty());

    // A polygon's outline hides while a node moves and is traced again after.
    t.layer.Clear(nullptr);
    TZMarkerObject* tri = t.Add(otPolygon, {{10, 10}, {60.5, 10}, {10, 70}});
    t.layer.Objects()->NotifyObject(false, oaAdd, 0);
    EXPECT_TRUE(t.layer.OutlineShown());
    t.layer.Objects()->NotifyMarker(true, maMove, 1, 0);
    EXPECT_FALSE(t.layer.OutlineShown());
    tri->Marker()[1] = TZMarker{90.5, 10};
    t.layer.Objects()->NotifyMarker(false, maMove, 1, 0);
    EXPECT_TRUE(t.layer.OutlineShown());
    int32_t right = 0;
    for (const TPoint& q : t.layer.PixelOutlinePolygons()[0])
        right = std::max(right, q.X);
    EXPECT_EQ(right, 89); // the first row's centre line ends at 89.33
}

// Clip off and back on shrinks a rectangle reaching past the image to it.
TEST(ZRegionLayer, ClipOffAndOn)
{
    TRegionOnView t;
    t.layer.AddRectangles({TRect{-20, 30, 300, 90}}, 0);
    TRect r;
    t.layer.GetRect(r);
    EXPECT_EQ(r, (TRect{0, 30, 199, 90}));
    t.layer.SetClip(false);
    t.layer.GetRect(r);
    EXPECT_EQ(r, (TRect{-20, 30, 300, 90}));
    t.layer.SetClip(true);
    ASSERT_EQ(t.layer.Objects()->Count(), 1);
    EXPECT_EQ(t.layer.Objects()->Items(0)->GetNode(0).X, 0);
    EXPECT_EQ(t.layer.Objects()->Items(0)->GetNode(1).X, 199);
    EXPECT_TRUE(t.layer.IsRectangleRegion());
}

// As the fancy-yarn wizard uses it: select activates the layer, chooses
// rectangles and switches the pixel outline on; a rectangle dragged at zoom
// 2 gives the crop box through GetRgnBox, and its outline lies on pixel
// edges around exactly the box; unselect clears it.
TEST(ZRegionLayer, WizardSelectionAndCrop)
{
    QWidget form;
    form.resize(700, 500);
    auto* Z = new TZImageBox(&form);
    Z->setGeometry(0, 0, 640, 480);
    form.show();
    QApplication::processEvents();
    auto picture = viewtest::Picture(400, 300, 0xFF406080);
    TZBitmapControl* image = Z->GetImage();
    image->SetBitmap(picture.get());
    image->SetZoom(1); // 2:1
    Z->ScrollTo(0, 0);
    TZRegionLayer RegionLayer(&form);
    RegionLayer.SetParent(Z);
    RegionLayer.SetActive(true);
    RegionLayer.SetCurObjectType(otRect);
    RegionLayer.SetPixelOutline(true);

    QWidget* port = Z->viewport();
    auto mouse = [&](QEvent::Type Type, QPoint P, Qt::MouseButtons Held) {
        QMouseEvent e(Type, QPointF(P), port->mapToGlobal(QPointF(P)),
                      Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Held, Qt::NoModifier);
        QApplication::sendEvent(port, &e);
    };
    const double scale = image->ScaleX();
    ASSERT_GT(scale, 1.0);
    // Client pixels that fall between image pixels.
    const QPoint a(int(std::lrint(image->ImageToClientX(20.5))), int(std::lrint(image->ImageToClientY(10.5))));
    const QPoint b(int(std::lrint(image->ImageToClientX(60.5))), int(std::lrint(image->ImageToClientY(40.5))));
    mouse(QEvent::MouseMove, a, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, a, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, a, Qt::NoButton);
    mouse(QEvent::MouseMove, b, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, b, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, b, Qt::NoButton);
    ASSERT_EQ(RegionLayer.Objects()->Count(), 1);
    ASSERT_TRUE(RegionLayer.IsRectangleRegion());
    const TDoublePoint p0 = RegionLayer.Objects()->Items(0)->GetNode(0);
    const TDoublePoint p1 = RegionLayer.Objects()->Items(0)->GetNode(1);
    TRect box;
    ASSERT_TRUE(GetRgnBox(RegionLayer.GetRegion(), box));
    // Pixels whose centres lie inside the dragged rectangle.
    const TRect expected{int32_t(std::ceil(p0.X - 0.5)), int32_t(std::ceil(p0.Y - 0.5)),
                         int32_t(std::ceil(p1.X - 0.5)), int32_t(std::ceil(p1.Y - 0.5))};
    EXPECT_EQ(box, expected);
    EXPECT_GT(box.Right - box.Left, 30);

    const auto& outline = RegionLayer.PixelOutlinePolygons();
    const bool whole = p0.X == std::trunc(p0.X) && p0.Y == std::trunc(p0.Y) && p1.X == std::trunc(p1.X) &&
                       p1.Y == std::trunc(p1.Y);
    if (whole)
        EXPECT_TRUE(outline.empty());
    else {
        ASSERT_EQ(outline.size(), 1u);
        EXPECT_TRUE(RegionLayer.OutlineShown());
        // Pixel corners around exactly the crop box.
        for (const TPoint& q : outline[0]) {
            EXPECT_TRUE(q.X == box.Left || q.X == box.Right) << q.X;
            EXPECT_TRUE(q.Y == box.Top || q.Y == box.Bottom) << q.Y;
        }
    }
    port->repaint();

    RegionLayer.Clear(&RegionLayer);
    RegionLayer.SetActive(false);
    EXPECT_EQ(RegionLayer.GetRegion(), nullptr);
    EXPECT_FALSE(RegionLayer.OutlineShown());
    RegionLayer.SetParent(nullptr);
    image->SetBitmap(nullptr);
}
