// The marker layer's standard commands: which entries are built, their rules,
// and the handlers that exist only as commands.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "MarkerTestSupport.h"
#include "platform/ClassicTypes.h"

using namespace markertest;

namespace {

struct TLayerOnView {
    TWorkWindow w;
    TZMarkerLayer layer;
    // Setup runs before the layer first builds its entries.
    explicit TLayerOnView(const std::function<void(TZMarkerLayer&)>& Setup = {})
    {
        if (Setup)
            Setup(layer);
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
    void Select(int32_t I)
    {
        layer.SetCurrentObject(I);
        layer.SetSelection(true, false);
    }
    void Exec(int32_t Com, int32_t Sub)
    {
        QObject sender;
        platform::SetTag(&sender, CommandTag(Com, Sub));
        layer.ExecuteCommand(&sender);
        EXPECT_EQ(platform::TagOf(&sender), CommandTag(Com, Sub)); // the tag comes back
    }
    // The layer's own entries (the built-in Active and Visible ones are popup-only).
    std::vector<std::pair<int32_t, int32_t>> Entries()
    {
        std::vector<std::pair<int32_t, int32_t>> tags;
        for (const auto& c : layer.Commands())
            if (c->Placement == 3)
                tags.emplace_back(c->Tag / 256, c->Tag % 256);
        return tags;
    }
    const TLayerCommand* Entry(int32_t Com, int32_t Sub)
    {
        for (const auto& c : layer.Commands())
            if (c->Placement == 3 && c->Tag == CommandTag(Com, Sub))
                return c.get();
        return nullptr;
    }
    // The object order as the x of each object's first node.
    std::vector<double> Order()
    {
        std::vector<double> xs;
        for (int32_t i = 0; i < layer.Objects()->Count(); ++i)
            xs.push_back(layer.Objects()->Items(i)->GetNode(0).X);
        return xs;
    }
};

} // namespace

// The default set builds the entries 1 to 20, 32, 33 and 34 in order; without
// lines and polygons the smoothness entries go; the full set adds the Flip,
// Order, Group and Edit entries in their places.
TEST(ZGraphCommands, EntriesOfTheDefaultAndFullSets)
{
    TLayerOnView t;
    const std::vector<std::pair<int32_t, int32_t>> defaults = {
        {7, 10}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5},  {0, 6},  {0, 7},  {1, 0},  {1, 1}, {19, 99},
        {2, 0},  {4, 1}, {3, 3}, {5, 2}, {6, 0}, {8, 0}, {9, 0}, {10, 1}, {11, 0}, {12, 0}, {15, 0}};
    EXPECT_EQ(t.Entries(), defaults);
    const TLayerCommand* drag = t.Entry(2, 0);
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(drag->Caption, LayerText("DragResizeObject"));
    EXPECT_EQ(drag->Hint, QStringLiteral("Drag object"));
    EXPECT_EQ(drag->Path, LayerText("DragMode"));
    EXPECT_EQ(drag->GroupIndex, 1001);
    EXPECT_EQ(drag->ShortcutKey, 'O');
    EXPECT_EQ(drag->ShortcutShift, ssCtrl);
    EXPECT_EQ(t.Entry(8, 0)->ShortcutKey, platform::VK_DELETE);
    // The two ellipse kinds are two entries.
    EXPECT_NE(t.Entry(0, 6)->Caption, t.Entry(0, 7)->Caption);
    EXPECT_EQ(t.Entry(0, 7)->Hint, QStringLiteral("Ratioellipse"));
    EXPECT_TRUE(t.Entry(12, 0)->Visible); // the image size is known
    EXPECT_FALSE(t.Entry(0, 0)->AllowAllUp);
    EXPECT_TRUE(t.Entry(0, 0)->Checked); // otPoint is the chosen kind

    TLayerOnView full([](TZMarkerLayer& L) {
        L.SetObjectType(ObjectTypeBit(otRect) | ObjectTypeBit(otCircle));
        L.SetStandardCommand((1u << 20) - 1);
    });
    std::vector<std::pair<int32_t, int32_t>> expected = {{7, 10}};
    for (int k = 0; k < 8; ++k)
        expected.emplace_back(0, k);
    for (auto e : std::vector<std::pair<int32_t, int32_t>>{
             {19, 99}, {2, 0},  {4, 1},  {3, 3},  {5, 2},  {6, 0},  {8, 0},  {9, 0},  {10, 1}, {14, 0},
             {14, 1},  {13, 0}, {13, 1}, {13, 2}, {13, 3}, {18, 0}, {18, 1}, {17, 0}, {17, 1}, {17, 2},
             {11, 0},  {12, 0}, {15, 0}})
        expected.push_back(e);
    EXPECT_EQ(full.Entries(), expected);
    EXPECT_FALSE(full.Entry(0, 0)->Visible); // points are not allowed
    EXPECT_TRUE(full.Entry(0, 3)->Visible);

    // Every entry has a glyph under its hint, and so have the layers.
    for (const auto& c : full.layer.Commands()) {
        if (c->Placement == 3) {
            EXPECT_GE(AddLayerGlyph(nullptr, c->Hint), 0) << c->Hint.toStdString();
        }
    }
    for (const char* name : {"Increase smoothness", "Decrease smoothness", "Marker", "Rectangle", "Region"})
        EXPECT_GE(AddLayerGlyph(nullptr, QString::fromLatin1(name)), 0) << name;
    EXPECT_FALSE(full.layer.Glyph().isNull());
}

// OnCommand comes before and after; a drag mode chosen again clears every
// drag mode; a kind chosen again chooses none unless the buttons are fixed.
TEST(ZGraphCommands, ModesKindsAndOnCommand)
{
    TLayerOnView t;
    std::vector<std::tuple<int32_t, int32_t, bool>> calls;
    t.layer.OnCommand = [&](QObject* Sender, int32_t Com, int32_t Sub, bool Before) {
        EXPECT_EQ(Sender, &t.layer);
        calls.emplace_back(Com, Sub, Before);
    };
    t.Exec(4, 1); // Drag or insert nodes
    EXPECT_EQ(calls, (std::vector<std::tuple<int32_t, int32_t, bool>>{{4, 1, true}, {4, 1, false}}));
    EXPECT_TRUE(t.layer.HasMLState(mlsDragInsertNode));
    EXPECT_TRUE(t.Entry(4, 1)->Checked);
    t.Exec(2, 0); // Drag and resize replaces it
    EXPECT_EQ(t.layer.MLState() & DragModeBits, MLBit(mlsDragFull));
    t.Exec(2, 0); // chosen again: no drag mode at all
    EXPECT_EQ(t.layer.MLState() & DragModeBits, 0);
    t.Exec(9, 0);
    EXPECT_FALSE(t.layer.HasMLState(mlsShowNumbers));
    t.Exec(19, 99);
    EXPECT_TRUE(t.layer.HasMLState(mlsFreeHandDraw));

    t.Exec(0, 2);
    EXPECT_EQ(t.layer.CurObjectType(), otPolygon);
    t.Exec(0, 2);
    EXPECT_EQ(t.layer.CurObjectType(), otNone);
    t.Exec(7, 10); // fix the object buttons
    t.Exec(0, 3);
    t.Exec(0, 3);
    EXPECT_EQ(t.layer.CurObjectType(), otRect);
}

// Smoothing: 0 goes to 2, decreasing stops at 1, every member of the group
// changes; the enabled rules follow the selection.
TEST(ZGraphCommands, SmoothAndEnabledRules)
{
    TLayerOnView t;
    TZMarkerObject* line = t.Add(otLine, {{10, 10}, {50, 10}, {50, 50}});
    TZMarkerObject* poly = t.Add(otPolygon, {{60, 60}, {90, 60}, {90, 90}});
    poly->Group = line->Group;
    line->SetSmooth(0);
    EXPECT_FALSE(t.layer.IsCommandEnabled(1, 0));
    EXPECT_FALSE(t.layer.IsCommandEnabled(8, 0));
    t.Select(0);
    EXPECT_TRUE(t.layer.IsCommandEnabled(1, 0));
    EXPECT_FALSE(t.layer.IsCommandEnabled(1, 1)); // Smooth 0 is not above 1
    EXPECT_TRUE(t.layer.IsCommandEnabled(8, 0));
    EXPECT_TRUE(t.layer.IsCommandEnabled(18, 1)); // a group of two
    EXPECT_FALSE(t.layer.IsCommandEnabled(18, 0)); // one frame only
    EXPECT_FALSE(t.layer.IsCommandEnabled(16, 0));
    EXPECT_FALSE(t.layer.IsCommandEnabled(20, 0));
    t.Exec(1, 0);
    EXPECT_EQ(line->Smooth(), 2);
    EXPECT_EQ(poly->Smooth(), 2);
    t.Exec(1, 1);
    t.Exec(1, 1);
    EXPECT_EQ(line->Smooth(), 1);
    EXPECT_FALSE(t.layer.IsCommandEnabled(1, 1));
}

// Reordering: Bring Forward one before the end acts as Bring To Front, Send
// Backward from index 1 as Send To Back; a moved object keeps its selection
// and takes its group along under a new number.
TEST(ZGraphCommands, Reorder)
{
    TLayerOnView t;
    for (int i = 0; i < 5; ++i)
        t.Add(otRect, {{10.0 * i, 0}, {10.0 * i + 5, 5}});
    t.Select(3);
    EXPECT_TRUE(t.layer.IsCommandEnabled(13, 2));
    t.Exec(13, 2); // 3 of 5: forward is the front
    EXPECT_EQ(t.Order(), (std::vector<double>{0, 10, 20, 40, 30}));
    EXPECT_GE(t.layer.Objects()->Items(4)->SelectionIndex, 0);
    EXPECT_FALSE(t.layer.IsCommandEnabled(13, 0));

    t.layer.SetSelection(false, false);
    t.Select(1);
    t.Exec(13, 2); // forward by one
    EXPECT_EQ(t.Order(), (std::vector<double>{0, 20, 10, 40, 30}));
    t.Exec(13, 3); // backward from 2
    EXPECT_EQ(t.Order(), (std::vector<double>{0, 10, 20, 40, 30}));
    t.Exec(13, 3); // backward from 1: to the back
    EXPECT_EQ(t.Order(), (std::vector<double>{10, 0, 20, 40, 30}));
    EXPECT_FALSE(t.layer.IsCommandEnabled(13, 1));

    // A group moves whole to the front, its members keeping one new group.
    t.layer.SetSelection(false, false);
    t.layer.Objects()->Items(2)->Group = t.layer.Objects()->Items(0)->Group;
    const uint32_t before = t.layer.Objects()->Items(0)->Group;
    t.Select(0);
    t.Exec(13, 0);
    EXPECT_EQ(t.Order(), (std::vector<double>{0, 40, 30, 10, 20}));
    EXPECT_EQ(t.layer.Objects()->Items(3)->Group, t.layer.Objects()->Items(4)->Group);
    EXPECT_NE(t.layer.Objects()->Items(3)->Group, before);
    t.Exec(13, 1); // and back
    EXPECT_EQ(t.Order(), (std::vector<double>{20, 10, 0, 40, 30}));
}

// Grouping two selections makes one group with one frame; ungrouping gives
// every member its own group and frame.
TEST(ZGraphCommands, GroupUngroupFlipDeleteNode)
{
    TLayerOnView t;
    t.layer.SetMLState(t.layer.MLState() | MLBit(mlsDragNode));
    t.Add(otRect, {{10, 10}, {30, 20}});
    t.Add(otPolygon, {{50, 10}, {90, 10}, {90, 40}, {60, 40}});
    t.Select(0);
    t.Select(1);
    ASSERT_TRUE(t.layer.IsCommandEnabled(18, 0));
    t.Exec(18, 0);
    EXPECT_EQ(t.layer.Objects()->Items(0)->Group, t.layer.Objects()->Items(1)->Group);
    EXPECT_EQ(t.layer.Frames()->Count(), 1);
    EXPECT_EQ(t.layer.CurrentObject(), -1);

    // Flipping mirrors the group within its bounds (10 .. 90).
    t.Exec(14, 0);
    EXPECT_EQ(t.layer.Objects()->Items(0)->GetNode(0).X, 90);
    EXPECT_EQ(t.layer.Objects()->Items(1)->GetNode(1).X, 10);
    t.Exec(14, 0);

    t.Exec(18, 1);
    EXPECT_NE(t.layer.Objects()->Items(0)->Group, t.layer.Objects()->Items(1)->Group);
    EXPECT_EQ(t.layer.Frames()->Count(), 2);

    // Deleting the hovered node of the polygon; a rectangle goes whole.
    t.layer.SetSelection(false, false);
    TObjectHit hit;
    hit.ObjectIndex = 1;
    hit.NodeIndex = 2;
    hit.Position = 0;
    t.layer.SetHover(hit, false);
    EXPECT_TRUE(t.layer.IsCommandEnabled(6, 0));
    t.Exec(6, 0);
    ASSERT_EQ(t.layer.Objects()->Items(1)->NodeCount(), 3);
    EXPECT_EQ(t.layer.Objects()->Items(1)->GetNode(2).X, 60);
    hit.ObjectIndex = 0;
    hit.NodeIndex = 0;
    t.layer.SetHover(hit, false);
    t.Exec(6, 0);
    EXPECT_EQ(t.layer.Objects()->Count(), 1);
}

// Select all adds the image's rectangle (to the last pixel's corner, as the
// view gives the image size) and makes rectangles the kind.
TEST(ZGraphCommands, SelectAllAndClear)
{
    TLayerOnView t;
    t.Exec(12, 0);
    ASSERT_EQ(t.layer.Objects()->Count(), 1);
    const TZMarkerObject* r = t.layer.Objects()->Items(0);
    EXPECT_EQ(r->OType, otRect);
    EXPECT_EQ(r->GetNode(1).X, 199);
    EXPECT_EQ(r->GetNode(1).Y, 159);
    EXPECT_EQ(t.layer.CurObjectType(), otRect);
    EXPECT_TRUE(t.Entry(11, 0)->Enabled);
    t.Exec(11, 0);
    EXPECT_EQ(t.layer.Objects()->Count(), 0);
    EXPECT_FALSE(t.Entry(11, 0)->Enabled);
}
