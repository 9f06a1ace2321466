#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MarkerTestSupport.h"

using namespace markertest;

namespace {

TZMarkerObject* Make(TZMarkerObjectCollection& C, TObjectType T, std::initializer_list<TDoublePoint> Nodes,
                     int32_t Smooth = 1)
{
    TZMarkerObject* o = C.Add();
    o->OType = T;
    o->SetSmooth(Smooth);
    for (const TDoublePoint& p : Nodes)
        o->AddNode(-1, p.X, p.Y);
    return o;
}

void ExpectNear(const TDoublePoint& A, const TDoublePoint& B, double Tol = 1e-9)
{
    EXPECT_NEAR(A.X, B.X, Tol);
    EXPECT_NEAR(A.Y, B.Y, Tol);
}

} // namespace

// Outline counts by kind and node count, and where the outlines start.
TEST(ZGraph, OutlineCountsAndStartPoints)
{
    TZMarkerObjectCollection c(nullptr);
    const struct {
        TObjectType type;
        std::vector<TDoublePoint> nodes;
        int32_t smooth;
        int32_t count;
    } table[] = {
        {otPolygon, {}, 4, 0},
        {otRect, {{0, 0}, {10, 5}}, 1, 5},
        {otCircle, {{10, 10}, {13, 14}}, 1, 10},       // r = 5: twice Round(r)
        {otCircle, {{10, 10}, {10.3, 10.3}}, 1, 0},    // a radius that rounds to 0
        {otEllipse, {{0, 0}, {30, 40}}, 1, 50},        // Round(distance)
        {otRatioEllipse, {{0, 0}, {0.3, 0.3}}, 1, 0},  // less than half a unit apart
        {otPolygon, {{0, 0}, {10, 0}, {10, 10}}, 4, 12},
        {otLine, {{0, 0}, {10, 0}, {10, 10}}, 4, 9},
        {otLine, {{0, 0}, {10, 0}}, 4, 2},             // fewer than three nodes: the nodes
        {otPolygon, {{0, 0}, {10, 0}, {10, 10}}, 1, 3},
        {otRect, {{0, 0}, {10, 0}, {10, 10}}, 1, 3},   // not two nodes: the polygon of its nodes
        {otPoint, {{4, 4}}, 1, 1},
    };
    for (const auto& t : table) {
        TZMarkerObject* o = c.Add();
        o->OType = t.type;
        o->SetSmooth(t.smooth);
        for (const auto& p : t.nodes)
            o->AddNode(-1, p.X, p.Y);
        EXPECT_EQ(o->OutlineCount(), t.count) << int(t.type) << " with " << t.nodes.size() << " nodes";
        std::vector<TDoublePoint> all;
        o->GetOutline(all);
        ASSERT_EQ(int32_t(all.size()), t.count);
        for (int32_t i = 0; i < t.count; ++i)
            ExpectNear(all[size_t(i)], o->OutlinePoint(i));
    }
    // Without outline: (-1, -1); a rectangle with three nodes has no corners.
    ExpectNear(c[0]->OutlinePoint(0), {-1, -1});
    ExpectNear(c[10]->GetRectCorner(1), {-1, -1});
    // Corners run 0 .. 3 and back to the first.
    ExpectNear(c[1]->OutlinePoint(1), {10, 0});
    ExpectNear(c[1]->OutlinePoint(2), {10, 5});
    ExpectNear(c[1]->OutlinePoint(4), {0, 0});
    // The smoothed closed polygon starts on node 1, the open line on node 0
    // and ends on its last node.
    ExpectNear(c[6]->OutlinePoint(0), {10, 0});
    ExpectNear(c[6]->OutlinePoint(4), {10, 10});
    ExpectNear(c[6]->OutlinePoint(8), {0, 0});
    ExpectNear(c[7]->OutlinePoint(0), {0, 0});
    ExpectNear(c[7]->OutlinePoint(8), {10, 10});
    // A circle starts at angle 0 and goes round; an ellipse spans its box.
    ExpectNear(c[2]->OutlinePoint(0), {15, 10});
    ExpectNear(c[2]->OutlinePoint(5), {5, 10}, 1e-9);
    ExpectNear(c[4]->OutlinePoint(0), {30, 20});
    ExpectNear(c[4]->OutlinePoint(25), {0, 20}, 1e-9);
}

// The spline is the uniform Catmull-Rom curve: half way between two nodes
// the weights are -1/16, 9/16, 9/16, -1/16.
TEST(ZGraph, SmoothingIsUniformCatmullRom)
{
    TZMarkerObjectCollection c(nullptr);
    TZMarkerObject* o = Make(c, otLine, {{0, 0}, {10, 0}, {20, 10}, {40, 10}}, 2);
    // Outline point 3 lies half way on the curve from node 1 to node 2.
    const TDoublePoint p = o->OutlinePoint(3);
    EXPECT_NEAR(p.X, (-0.0 + 9 * 10 + 9 * 20 - 40) / 16.0, 1e-12);
    EXPECT_NEAR(p.Y, (-0.0 + 9 * 0 + 9 * 10 - 10) / 16.0, 1e-12);
    // Every node is on the curve.
    for (int32_t k = 0; k < 4; ++k)
        ExpectNear(o->OutlinePoint(2 * k), o->GetNode(k));
}

// Sizes stay within what can be painted and tested: Smooth at most 1000, at
// most 65,536 points around a circle or ellipse, nodes finite, indices in range.
TEST(ZGraph, LimitsAndRefusedInput)
{
    TZMarkerObjectCollection c(nullptr);
    TZMarkerObject* poly = Make(c, otPolygon, {{0, 0}, {10, 0}, {10, 10}}, 5000);
    EXPECT_EQ(poly->Smooth(), MaxSmooth);
    EXPECT_EQ(poly->OutlineCount(), 3 * MaxSmooth);

    TZMarkerObject* circle = Make(c, otCircle, {{0, 0}, {1e300, 0}});
    EXPECT_EQ(circle->OutlineCount(), MaxCurvePoints);
    TZMarkerObject* ellipse = Make(c, otEllipse, {{-1e308, -1e308}, {1e308, 1e308}});
    EXPECT_EQ(ellipse->OutlineCount(), MaxCurvePoints);

    const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity()};
    for (double v : bad) {
        poly->AddNode(-1, v, 1);
        poly->AddNode(0, 1, v);
        poly->SetNode(1, TDoublePoint{v, 0});
    }
    EXPECT_EQ(poly->NodeCount(), 3);
    ExpectNear(poly->GetNode(1), {10, 0});
    poly->AddNode(7, 1, 1); // beyond the end
    EXPECT_EQ(poly->NodeCount(), 3);
    ExpectNear(poly->GetNode(3), {-1, -1});
    ExpectNear(poly->GetNode(-1), {-1, -1});
    poly->SetNode(3, TDoublePoint{5, 5});
    EXPECT_EQ(poly->NodeCount(), 3);
    ExpectNear(poly->OutlinePoint(3 * MaxSmooth), {-1, -1});
}

// The style record comes with the first change; the angle turns nodes about
// the group's anchor, counter-clockwise on screen for a positive angle.
TEST(ZGraph, StyleRecordAndRotation)
{
    TZMarkerLayer layer;
    TZMarkerObject* o = Make(*layer.Objects(), otRect, {{0, 0}, {10, 20}});
    EXPECT_FALSE(o->HasOwnStyle());
    o->SetAngle(0);
    o->SetAnchorX(5);
    o->SetColor(layer.Pen().Color);
    EXPECT_FALSE(o->HasOwnStyle());
    EXPECT_EQ(o->AnchorX(), 0);
    // The object follows the layer until it has a style of its own.
    layer.SetSize(11);
    EXPECT_EQ(o->MarkerSize(), 11);

    o->SetAngle(90);
    ASSERT_TRUE(o->HasOwnStyle());
    EXPECT_EQ(o->AnchorX(), 5);
    EXPECT_EQ(o->AnchorY(), 10);
    // Stored (10, 0) lies up and right of the anchor (5, 10): a quarter turn
    // counter-clockwise on screen takes it up and left.
    const float c = std::cos(float(90 * 3.1415926 / 180)), s = std::sin(float(90 * 3.1415926 / 180));
    const TDoublePoint corner = o->GetRectCorner(1); // stored (10, 0)
    EXPECT_DOUBLE_EQ(corner.X, 5 + 5 * double(c) + (-10) * double(s));
    EXPECT_DOUBLE_EQ(corner.Y, 10 - 5 * double(s) + (-10) * double(c));
    EXPECT_NEAR(corner.X, -5, 1e-5);
    EXPECT_NEAR(corner.Y, 5, 1e-5);
    // SetNode stores the point turned back: GetNode gives it again.
    o->SetNode(0, TDoublePoint{3, 4});
    ExpectNear(o->GetNode(0), {3, 4}, 1e-5);
    // NaN is no angle.
    o->SetAngle(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(o->Angle(), 90);

    // The anchor is the mean of the stored nodes of the whole group.
    TZMarkerObject* mate = Make(*layer.Objects(), otPoint, {{100, 100}});
    mate->EnsureOwnStyle();
    mate->Group = o->Group;
    o->SetAngle(45);
    EXPECT_FLOAT_EQ(mate->AnchorX(), o->AnchorX());
    EXPECT_FLOAT_EQ(o->AnchorX(), float((float(o->Marker()[0].X) + 10.0f + 100.0f) / 3.0f));
}

// Inside test by winding angles, and hit tests of nodes, edges and insides
// through a view.
TEST(ZGraph, InsideAndHitTests)
{
    TWorkWindow w;
    TZMarkerObjectCollection c(nullptr);
    TZMarkerObject* square = Make(c, otPolygon, {{20, 20}, {80, 20}, {80, 80}, {20, 80}});
    square->SetShowNumber(false);
    EXPECT_TRUE(square->ContainsPoint(50, 50));
    EXPECT_TRUE(square->ContainsPoint(20, 20)); // on a vertex
    EXPECT_FALSE(square->ContainsPoint(90, 50));
    EXPECT_FALSE(square->ContainsPoint(50, 10));
    TZMarkerObject* circle = Make(c, otCircle, {{50, 50}, {60, 50}});
    EXPECT_TRUE(circle->ContainsPoint(53, 52));
    EXPECT_FALSE(circle->ContainsPoint(61, 50));

    TObjectHit hit;
    EXPECT_TRUE(square->HitTest(w.view, false, 81, 19, hit)); // the box of node 1
    EXPECT_EQ(hit.NodeIndex, 1);
    EXPECT_EQ(hit.SegmentIndex, -1);
    EXPECT_TRUE(square->HitTest(w.view, false, 50, 81, hit)); // the edge 2 -> 3
    EXPECT_EQ(hit.NodeIndex, 2);
    EXPECT_NEAR(hit.Position, 0.5, 1e-6);
    EXPECT_TRUE(square->HitTest(w.view, false, 19, 35, hit)); // the closing edge
    EXPECT_EQ(hit.NodeIndex, 3);
    EXPECT_FALSE(square->HitTest(w.view, false, 50, 50, hit));
    EXPECT_TRUE(square->HitTest(w.view, true, 50, 50, hit));
    EXPECT_TRUE(hit.Inside);
    // Smoothed: the outline segment is named, and the node at which the edge
    // starts (outline point 0 lies on node 1).
    square->SetSmooth(4);
    const TDoublePoint mid = square->OutlinePoint(2);
    EXPECT_TRUE(square->HitTest(w.view, false, mid.X, mid.Y + 1, hit));
    EXPECT_EQ(hit.SegmentIndex, 2);
    EXPECT_EQ(hit.NodeIndex, 1);
    // Circles take no edge hits, only nodes (or the inside).
    circle->SetShowNumber(false);
    EXPECT_FALSE(circle->HitTest(w.view, false, 50, 40, hit));
    EXPECT_TRUE(circle->HitTest(w.view, false, 60, 50, hit));
    EXPECT_EQ(hit.NodeIndex, 1);
}

// Bounds: the repaint rectangle covers markers and the number; group bounds
// take every member; a group without outline points stays empty.
TEST(ZGraph, Bounds)
{
    TWorkWindow w;
    TZMarkerObjectCollection c(nullptr);
    TZMarkerObject* rect = Make(c, otRect, {{20, 30}, {60, 50}});
    rect->SetShowNumber(false);
    TRect r;
    rect->GetBoundsRect(w.view, r);
    EXPECT_EQ(r.Left, 20 - 3 - 1 - 2);
    EXPECT_EQ(r.Top, 30 - 3 - 1 - 2);
    EXPECT_EQ(r.Right, 60 + 3 + 2 + 2);
    EXPECT_EQ(r.Bottom, 50 + 3 + 2 + 2);
    rect->SetShowNumber(true);
    TRect withNumber;
    rect->GetBoundsRect(w.view, withNumber);
    EXPECT_GT(withNumber.Right, r.Right);
    EXPECT_GT(withNumber.Bottom, r.Bottom);

    TZMarkerObject* mate = Make(c, otPoint, {{100, 5}});
    mate->Group = rect->Group;
    double x1, y1, x2, y2;
    rect->GetGroupBounds(x1, y1, x2, y2, false);
    EXPECT_EQ(x1, 20);
    EXPECT_EQ(y1, 5);
    EXPECT_EQ(x2, 100);
    EXPECT_EQ(y2, 50);
    rect->GetGroupBounds(x1, y1, x2, y2, true);
    EXPECT_EQ(x1, 17);
    EXPECT_EQ(x2, 103);
    TZMarkerObject* dot = Make(c, otCircle, {{5, 5}, {5.2, 5}});
    TRect ir;
    dot->GetIntBounds(ir);
    EXPECT_GT(ir.Left, ir.Right); // +1e10 .. -1e10, cut to the integer range
}

// Painting: the outline in the pen colour, markers, arrows of every size,
// the number only with a node.
TEST(ZGraph, PaintingOutlinesMarkersAndArrows)
{
    TWorkWindow w;
    TZMarkerObjectCollection c(nullptr);
    TZMarkerObject* rect = Make(c, otRect, {{20, 20}, {60, 40}});
    rect->SetColor(platform::clRed);
    rect->SetShowNodes(false);
    rect->SetShowNumber(false);
    rect->PaintObject(w.view);
    EXPECT_EQ(w.Px(40, 20), 0xFF0000u);
    EXPECT_EQ(w.Px(60, 30), 0xFF0000u);
    EXPECT_EQ(w.Px(40, 30), 0x808080u); // hollow

    TZMarkerObject* point = Make(c, otPoint, {{100, 100}});
    point->SetColor(platform::clBlue);
    point->SetShowNumber(false);
    point->SetMarkerStyle(msRect);
    point->PaintObject(w.view);
    EXPECT_EQ(w.Px(97, 97), 0x0000FFu);
    EXPECT_EQ(w.Px(100, 100), 0x0000FFu);
    EXPECT_EQ(w.Px(98, 99), 0x808080u);

    // Arrows: a zero-length pair is skipped whatever the marker size.
    for (int32_t size : {7, 0, -7, -100000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        TZMarkerObject* v = Make(c, otVector, {{150, 50}, {150, 50}});
        v->SetArrowStyle(aStartArrow | aEndArrow | aStartSide | aEndSide);
        v->SetMarkerSize(size);
        v->PaintObject(w.view);
        TZMarkerObject* line = Make(c, otLine, {{150, 100}, {190, 100}, {190, 100}});
        line->SetArrowStyle(aStartArrow | aEndArrow);
        line->SetMarkerSize(size);
        line->PaintObject(w.view);
    }
    // An arrow head on a proper vector, filled with the brush.
    TZMarkerObject* v = Make(c, otVector, {{10, 120}, {60, 120}});
    v->SetArrowStyle(aEndArrow);
    v->SetMarkerSize(11);
    v->SetColor(platform::clLime);
    v->SetBrushStyle(platform::bsSolid);
    v->SetBrushColor(platform::clLime);
    v->SetShowNumber(false);
    v->PaintObject(w.view);
    EXPECT_EQ(w.Px(57, 120), 0x00FF00u);
    EXPECT_EQ(w.Px(57, 122), 0x00FF00u); // inside the head, off the line

    // Nothing for an object without nodes.
    TZMarkerObject* empty = c.Add();
    empty->OType = otPolygon;
    w.Paint();
    const uint32_t before = w.Px(0, 0);
    empty->PaintObject(w.view);
    EXPECT_EQ(w.Px(0, 0), before);
}

// The ants: three coloured and five black pixels in every eight, the phase
// moving 128, 16, 2; the timer lives exactly while an object is registered.
TEST(ZGraph, MarchingAnts)
{
    TWorkWindow w;
    TZMarkerObjectCollection c(nullptr);
    TZMarkerObject* line = Make(c, otLine, {{10, 50}, {90, 50}});
    line->SetColor(platform::clRed);
    line->SetShowNodes(false);
    line->SetShowNumber(false);
    EXPECT_EQ(MarchingAntsTimer(), nullptr);
    line->SetMarchingAnts(true);
    ASSERT_NE(MarchingAntsTimer(), nullptr);
    EXPECT_EQ(static_cast<QTimer*>(MarchingAntsTimer())->interval(), 500);
    AntsPhase() = 0;
    MarchingAntsTick();
    EXPECT_EQ(AntsPhase(), 128);
    line->PaintObject(w.view);
    std::string pattern;
    for (int x = 10; x < 26; ++x)
        pattern += w.Px(x, 50) == 0xFF0000u ? 'R' : w.Px(x, 50) == 0 ? 'k' : '?';
    EXPECT_EQ(pattern, "kkkkkRRRkkkkkRRR");
    MarchingAntsTick();
    EXPECT_EQ(AntsPhase(), 16);
    line->PaintObject(w.view);
    pattern.clear();
    for (int x = 10; x < 18; ++x)
        pattern += w.Px(x, 50) == 0xFF0000u ? 'R' : 'k';
    EXPECT_EQ(pattern, "RRRkkkkk");
    MarchingAntsTick();
    EXPECT_EQ(AntsPhase(), 2);
    MarchingAntsTick();
    EXPECT_EQ(AntsPhase(), 128);

    TZMarkerObject* other = Make(c, otLine, {{0, 0}, {5, 5}});
    other->SetMarchingAnts(true);
    line->SetMarchingAnts(false);
    EXPECT_NE(MarchingAntsTimer(), nullptr);
    c.Delete(other->Index()); // the end of an object unregisters it
    EXPECT_EQ(MarchingAntsTimer(), nullptr);
}

// Node comparison for the region cache: counts, outline counts and nodes
// within 1e-5; kinds only through their outline counts.
TEST(ZGraph, SameObjectNodes)
{
    TZMarkerObjectCollection a(nullptr), b(nullptr);
    TZMarkerObject* p = Make(a, otPolygon, {{0, 0}, {10, 0}, {10, 10}});
    TZMarkerObject* q = Make(b, otLine, {{0, 0}, {10, 0}, {10, 10.000001}});
    EXPECT_TRUE(SameObjectNodes(p, q));
    EXPECT_TRUE(SameObjects(&a, &b));
    p->SetSmooth(3);
    q->SetSmooth(3);
    EXPECT_FALSE(SameObjectNodes(p, q)); // 9 and 7 outline points
    q->OType = otPolygon;
    EXPECT_TRUE(SameObjectNodes(p, q));
    q->SetNode(2, TDoublePoint{10, 10.0001});
    EXPECT_FALSE(SameObjectNodes(p, q));
    EXPECT_TRUE(SameObjectNodes(nullptr, nullptr));
    EXPECT_FALSE(SameObjectNodes(p, nullptr));
    Make(b, otPoint, {{1, 1}});
    EXPECT_FALSE(SameObjects(&a, &b));
    EXPECT_TRUE(SameObjects(nullptr, nullptr));
}
