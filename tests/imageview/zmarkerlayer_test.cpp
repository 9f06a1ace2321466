#include <gtest/gtest.h>

#include <cmath>

#include "MarkerTestSupport.h"
#include "resources/Cursors.h"

using namespace markertest;

namespace {

// A marker layer active on the window's view, with its events logged.
struct TLayerOnView {
    TWorkWindow w;
    TZMarkerLayer layer;
    TEventLog log;
    explicit TLayerOnView(TMLStateSet State = DefaultMLState)
    {
        layer.SetParent(&w);
        layer.SetActive(true);
        layer.SetMLState(State);
        log.Attach(layer);
        w.Paint();
    }
    TZMarkerObject* Obj(int32_t I) { return layer.Objects()->Items(I); }
};

TMLStateSet With(std::initializer_list<TMLState> States)
{
    TMLStateSet s = DefaultMLState;
    for (TMLState m : States)
        s |= MLBit(m);
    return s;
}

} // namespace

// A polygon is built click by click; a double click ends it without a
// duplicated node, and the host takes its popup back.
TEST(ZMarkerLayer, PolygonEndedByDoubleClick)
{
    TLayerOnView t;
    t.layer.SetCurObjectType(otPolygon);
    t.w.Click(20, 20);
    EXPECT_FALSE(t.layer.Finished());
    EXPECT_EQ(t.w.view->HostFlags() & 3, 2); // right clicks now go to the layer
    ASSERT_EQ(t.layer.Objects()->Count(), 1);
    EXPECT_EQ(t.Obj(0)->NodeCount(), 2); // the second node follows the mouse
    t.w.Move(80, 20);
    EXPECT_EQ(t.Obj(0)->GetNode(1).X, 80);
    t.w.Click(80, 20);
    t.w.Move(80, 70);
    t.w.DoubleClick(80, 70);
    EXPECT_TRUE(t.layer.Finished());
    ASSERT_EQ(t.Obj(0)->NodeCount(), 3);
    EXPECT_EQ(t.Obj(0)->GetNode(2).X, 80);
    EXPECT_EQ(t.Obj(0)->GetNode(2).Y, 70);
    EXPECT_EQ(t.w.view->HostFlags() & 3, 1);
    EXPECT_EQ(t.layer.CurObjectType(), otNone);
    EXPECT_EQ(t.log.Count("B:add:-1"), 1);
    EXPECT_EQ(t.log.Count("A:add:0"), 1);
    EXPECT_EQ(t.log.Count("b:delete:0:3"), 1); // the double click's node went
}

// A right click ends a line the same way and opens no popup for that click.
TEST(ZMarkerLayer, LineEndedByRightClickOpensNoPopup)
{
    TLayerOnView t;
    QMenu shared;
    LayerPopup() = &shared;
    t.layer.SetCurObjectType(otLine);
    t.w.Click(20, 20);
    t.w.Click(60, 30);
    EXPECT_FALSE(t.w.RightClick(60, 30));
    EXPECT_TRUE(t.layer.Finished());
    EXPECT_EQ(t.Obj(0)->NodeCount(), 2);
    EXPECT_EQ(t.w.view->HostFlags() & 7, 1); // the swallowing is spent
    EXPECT_TRUE(t.w.RightClick(60, 30));     // the next right click has its popup
    LayerPopup() = nullptr;
}

// Points need one click, the two-node kinds a click, a move and a click; with
// mlsOnly only the newest object stays.
TEST(ZMarkerLayer, TwoNodeKindsAndOnly)
{
    TLayerOnView t(With({mlsFixObjectButtons}));
    t.layer.SetCurObjectType(otPoint);
    t.w.Click(10, 10);
    ASSERT_EQ(t.layer.Objects()->Count(), 1);
    EXPECT_EQ(t.Obj(0)->NodeCount(), 1);
    t.layer.SetCurObjectType(otRect);
    t.w.Click(30, 30);
    t.w.Move(70, 50);
    t.w.Click(70, 50);
    ASSERT_EQ(t.layer.Objects()->Count(), 2);
    EXPECT_EQ(t.Obj(1)->GetNode(1).X, 70);
    EXPECT_EQ(t.Obj(1)->OutlineCount(), 5);
    EXPECT_EQ(t.layer.CurObjectType(), otRect); // fixed
    EXPECT_EQ(t.w.view->HostFlags() & 3, 1);

    t.layer.SetMLState(t.layer.MLState() | MLBit(mlsOnly)); // applied at once
    EXPECT_EQ(t.layer.Objects()->Count(), 1);
    EXPECT_EQ(t.Obj(0)->OType, otRect);
    t.layer.SetCurObjectType(otCircle);
    t.w.Click(100, 100);
    t.w.Click(110, 100);
    ASSERT_EQ(t.layer.Objects()->Count(), 1);
    EXPECT_EQ(t.Obj(0)->OType, otCircle);
}

// Hovering picks the object under the mouse with the mode's cursor; dragging
// a node moves it between the move notices.
TEST(ZMarkerLayer, HoverCursorsAndNodeDrag)
{
    resources::SetScreenCursor(crEditPoint, QCursor(Qt::CrossCursor));
    resources::SetScreenCursor(crRotate, QCursor(Qt::BusyCursor));
    TLayerOnView t(With({mlsDragNode}));
    t.layer.SetCurObjectType(otPolygon);
    t.w.Click(20, 20);
    t.w.Click(80, 20);
    t.w.DoubleClick(80, 80);
    t.log.lines.clear();
    t.w.Move(150, 150);
    EXPECT_EQ(t.layer.CurrentObject(), -1);
    EXPECT_EQ(t.w.view->Cursor(), crDefault);
    // With mlsDragNode an edge is ignored.
    t.w.Move(50, 50);
    EXPECT_EQ(t.layer.CurrentObject(), -1);
    t.w.Move(81, 21);
    EXPECT_EQ(t.layer.CurrentObject(), 0);
    EXPECT_EQ(t.layer.CurrentNode(), 1);
    EXPECT_EQ(t.w.view->Cursor(), crEditPoint);
    EXPECT_EQ(t.log.Count("B:high:0"), 0); // the default filter passes oaAdd .. oaPaste only
    t.layer.SetObjectActions(0xFFFF);
    t.w.Move(150, 150);
    t.w.Move(81, 21);
    EXPECT_EQ(t.log.Count("B:high:0"), 1);
    EXPECT_EQ(t.log.Count("A:remhigh:0"), 1);
    t.w.Drag(81, 21, 100, 30);
    EXPECT_EQ(t.Obj(0)->GetNode(1).X, 100);
    EXPECT_EQ(t.Obj(0)->GetNode(1).Y, 30);
    EXPECT_EQ(t.log.Count("b:move:0:1"), 4);
    EXPECT_EQ(t.log.Count("a:move:0:1"), 1);
    EXPECT_EQ(t.w.view->HostFlags() & 8, 0); // no border scrolling after the drag

    t.layer.SetMLState(With({mlsDragRotate}));
    t.w.Move(150, 150);
    t.w.Move(100, 30);
    EXPECT_EQ(t.w.view->Cursor(), crRotate);
    t.layer.SetMLState(With({mlsDragFull}));
    t.w.Move(150, 150);
    t.w.Move(60, 40); // inside
    EXPECT_EQ(t.w.view->Cursor(), crHandPoint);
    EXPECT_EQ(t.layer.DragObject(), 0);
}

// With mlsDragInsertNode, dragging an edge inserts a node after its start
// node, and dragging the closing edge of a polygon appends one.
TEST(ZMarkerLayer, InsertNodeOnEdge)
{
    TLayerOnView t(With({mlsDragInsertNode}));
    t.layer.SetCurObjectType(otPolygon);
    t.w.Click(20, 20);
    t.w.Click(80, 20);
    t.w.Click(80, 80);
    t.w.DoubleClick(20, 80);
    ASSERT_EQ(t.Obj(0)->NodeCount(), 4);
    t.w.Drag(50, 20, 50, 10);
    ASSERT_EQ(t.Obj(0)->NodeCount(), 5);
    EXPECT_EQ(t.Obj(0)->GetNode(1).X, 50);
    EXPECT_EQ(t.Obj(0)->GetNode(1).Y, 10);
    EXPECT_EQ(t.Obj(0)->GetNode(2).X, 80);
    t.w.Drag(20, 50, 12, 50); // the closing edge 4 -> 0
    ASSERT_EQ(t.Obj(0)->NodeCount(), 6);
    EXPECT_EQ(t.Obj(0)->GetNode(5).X, 12);
    EXPECT_EQ(t.log.Count("b:insert:0:1"), 1);
    EXPECT_EQ(t.log.Count("b:insert:0:5"), 1);
}

// Rotating by dragging turns the group in whole degrees within -180 .. 180.
TEST(ZMarkerLayer, RotationInWholeDegrees)
{
    TLayerOnView t(With({mlsDragRotate}));
    t.layer.SetCurObjectType(otRect);
    t.w.Click(40, 40);
    t.w.Click(100, 80);
    t.w.Move(100, 80);
    ASSERT_EQ(t.layer.CurrentObject(), 0);
    t.w.Move(100, 80);
    t.w.Press(100, 80);
    // Round the centre (70, 60) more than once, in uneven steps.
    for (int i = 1; i <= 40; ++i) {
        const double a = std::atan2(20.0, 30.0) + i * 0.37;
        t.w.Move(70 + 36 * std::cos(a), 60 + 36 * std::sin(a), Qt::LeftButton);
        const float angle = t.Obj(0)->Angle();
        EXPECT_EQ(angle, std::trunc(angle));
        EXPECT_GE(angle, -180);
        EXPECT_LE(angle, 180);
    }
    t.w.Release(70, 60);
    EXPECT_NE(t.Obj(0)->Angle(), 0);
    EXPECT_EQ(t.log.Count("A:rotate:0"), 1);
}

// Selection frames: a click selects the hovered group; a handle drag that
// would make the frame narrower than twice SelRectOffset is ignored; a frame
// drag moves the group.
TEST(ZMarkerLayer, SelectionFramesResizeAndMove)
{
    TLayerOnView t(With({mlsDragFull}));
    t.layer.SetCurObjectType(otRect);
    t.w.Click(40, 40);
    t.w.Click(80, 60);
    t.Obj(0)->SetShowNumber(false);
    t.w.Move(60, 50);
    t.w.Click(60, 50);
    ASSERT_NE(t.layer.Frames(), nullptr);
    EXPECT_EQ(t.Obj(0)->SelectionIndex, 0);
    EXPECT_EQ(t.log.Count("A:select:0"), 1);
    TZMarkerObject* frame = t.layer.Frames()->Items(0);
    // Group bounds with markers (3) and the offset (8).
    EXPECT_EQ(frame->GetNode(0).X, 40 - 3 - 8);
    EXPECT_EQ(frame->GetNode(4).X, 80 + 3 + 8);
    EXPECT_TRUE(MarchingAntsRegistered(frame));

    // Handle 3 (right middle): hover shows the cursor; dragging left.
    const TDoublePoint h3 = frame->GetNode(3);
    t.w.Move(h3.X, h3.Y);
    EXPECT_EQ(t.layer.HandleUnderMouse(), 3);
    EXPECT_EQ(t.w.view->Cursor(), crSizeWE);
    t.w.Press(h3.X, h3.Y);
    t.w.Move(h3.X - 10, h3.Y, Qt::LeftButton);
    // The inner boxes map with one pixel added to each width.
    EXPECT_NEAR(t.Obj(0)->GetNode(1).X, 37 + (80 - 37) * 37.0 / 47, 1e-9);
    const double before = t.Obj(0)->GetNode(1).X;
    t.w.Move(h3.X - 60, h3.Y, Qt::LeftButton); // narrower than 16: ignored
    EXPECT_EQ(t.Obj(0)->GetNode(1).X, before);
    t.w.Release(h3.X - 60, h3.Y);
    EXPECT_EQ(t.log.Count("A:resize:0"), 1);

    // Inside the frame: handle 8 moves the whole group.
    t.w.Move(50, 50);
    EXPECT_EQ(t.layer.HandleUnderMouse(), 8);
    EXPECT_EQ(t.w.view->Cursor(), crSizeAll);
    const TDoublePoint n0 = t.Obj(0)->GetNode(0);
    t.w.Drag(50, 50, 60, 45);
    EXPECT_NEAR(t.Obj(0)->GetNode(0).X, n0.X + 10, 1e-9);
    EXPECT_NEAR(t.Obj(0)->GetNode(0).Y, n0.Y - 5, 1e-9);
    EXPECT_EQ(t.log.Count("A:move:0"), 1);

    // A click outside every frame clears the selection.
    t.w.Move(180, 150);
    t.w.Click(180, 150);
    EXPECT_EQ(t.layer.Frames(), nullptr);
    EXPECT_EQ(t.Obj(0)->SelectionIndex, -1);
    EXPECT_EQ(t.log.Count("A:unselect:0"), 1);
    EXPECT_EQ(MarchingAntsTimer(), nullptr);
}

// A group is deleted whole, each member once; a group without outline
// points gets no frame, and resizing never divides by an empty box.
TEST(ZMarkerLayer, GroupsDeleteWholeAndEmptyGroupsHaveNoFrame)
{
    TLayerOnView t;
    TZMarkerObjectCollection& c = *t.layer.Objects();
    for (int i = 0; i < 4; ++i) {
        TZMarkerObject* o = c.Add();
        o->OType = otPoint;
        o->AddNode(-1, 10 + 10 * i, 10);
    }
    c[3]->Group = c[0]->Group;
    c[1]->Group = c[0]->Group;
    t.log.lines.clear();
    t.layer.DeleteObject(1);
    ASSERT_EQ(c.Count(), 1);
    EXPECT_EQ(c[0]->GetNode(0).X, 30);
    EXPECT_EQ(t.log.lines, (std::vector<std::string>{"B:delete:0", "A:delete:0", "B:delete:0", "A:delete:0",
                                                     "B:delete:1", "A:delete:1"}));

    TZMarkerObject* dot = c.Add();
    dot->OType = otCircle;
    dot->AddNode(-1, 50, 50);
    dot->AddNode(-1, 50.2, 50);
    t.layer.SetCurrentObject(1);
    t.layer.SetSelection(true, true);
    EXPECT_EQ(t.layer.Frames(), nullptr);
    t.layer.ResizeSelection(0, oaResize, 1, 1, 1, 1); // no frame: nothing
    EXPECT_EQ(dot->GetNode(0).X, 50);
}

// Clear(nil) fires nothing; Clear(Sender) fires the clear-all notices with -1.
TEST(ZMarkerLayer, ClearNotices)
{
    TLayerOnView t;
    t.layer.AddRectangles({TRect{10, 10, 40, 40}, TRect{50, 50, 90, 90}}, 1);
    ASSERT_EQ(t.layer.Objects()->Count(), 2);
    t.log.lines.clear();
    t.layer.Clear(nullptr);
    EXPECT_EQ(t.layer.Objects()->Count(), 0);
    EXPECT_TRUE(t.log.lines.empty());
    t.layer.AddRectangles({TRect{10, 10, 40, 40}}, 0);
    t.log.lines.clear();
    t.layer.Clear(&t.w);
    EXPECT_EQ(t.log.lines, (std::vector<std::string>{"B:clear:-1", "A:clear:-1"}));
}

// Twins of a stereo pair: changes pass to the Other layer once, without
// echoing back.
TEST(ZMarkerLayer, MirroredOperations)
{
    TZMarkerLayer a, b;
    a.SetOther(&b);
    b.SetOther(&a);
    EXPECT_EQ(b.MLState(), a.MLState());
    a.SetMLState(With({mlsDragNode}));
    EXPECT_EQ(b.MLState(), a.MLState());
    a.SetCurObjectType(otLine);
    EXPECT_EQ(b.CurObjectType(), otLine);
    for (TZMarkerLayer* l : {&a, &b})
        l->AddRectangles({TRect{0, 0, 5, 5}, TRect{10, 10, 20, 20}}, 1);
    a.DeleteObject(0);
    EXPECT_EQ(a.Objects()->Count(), 1);
    EXPECT_EQ(b.Objects()->Count(), 1);
    a.Clear(nullptr);
    EXPECT_EQ(b.Objects()->Count(), 0);
}

// Painting: a one-pixel shadow, the current object last in ActiveColor, the
// pixel outline only above scale 2.
TEST(ZMarkerLayer, PaintShadowAndCurrentObject)
{
    TLayerOnView t;
    t.layer.SetMLState(0);
    t.layer.SetShadowColor(platform::clBlack);
    t.layer.AddRectangles({TRect{20, 20, 60, 50}}, 0);
    t.w.Paint();
    EXPECT_EQ(t.w.Px(40, 20), 0x00FF00u); // the pen, clLime
    EXPECT_EQ(t.w.Px(40, 21), 0x000000u); // the shadow, one pixel right and down for rectangles
    EXPECT_EQ(t.w.Px(61, 30), 0x000000u);
    t.layer.SetCurrentObject(0);
    t.w.Paint();
    EXPECT_EQ(t.w.Px(40, 20), 0xFF0000u); // ActiveColor 255 is red
    int paints = 0;
    t.layer.OnPaintObject = [&paints](QObject*, IZCanvasSupport*, int32_t) { ++paints; };
    t.w.Paint();
    EXPECT_EQ(paints, 1);
}
