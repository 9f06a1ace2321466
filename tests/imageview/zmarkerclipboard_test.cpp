// Marker objects through the clipboard: Cut, Copy and Paste, the text they
// travel as, and the paste reader's refusals.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <string>
#include <vector>

#include "MarkerTestSupport.h"
#include "imageview/ZMarkerClipboard.h"
#include "platform/ClassicTypes.h"
#include "platform/Dialogs.h"

using namespace markertest;

namespace {

// Two marker layers on one work window, each given the edit commands on top of the defaults; only
// a is made active, and the tests copy or cut from a and paste into b.
struct TClipLayers {
    TWorkWindow w;
    TZMarkerLayer a, b;
    TClipLayers()
    {
        for (TZMarkerLayer* l : {&a, &b}) {
            l->SetParent(&w);
            l->SetStandardCommand(DefaultStandardCommand | StandardBit(scEdit));
        }
        a.SetActive(true);
    }
    // Appends an object of the given kind to L's collection and then its nodes in the order given,
    // passing -1 as the position for each one.
    static TZMarkerObject* Add(TZMarkerLayer& L, TObjectType Kind, std::vector<TDoublePoint> Nodes)
    {
        TZMarkerObject* o = L.Objects()->Add();
        o->OType = Kind;
        for (const TDoublePoint& p : Nodes)
            o->AddNode(-1, p.X, p.Y);
        return o;
    }
    static void Select(TZMarkerLayer& L, int32_t I)
    {
        L.SetCurrentObject(I);
        L.SetSelection(true, false);
    }
    // Each call builds a throwaway sender tagged with the edit command and its sub-command; the
    // tests use 0 for Cut, 1 for Copy and 2 for Paste.
    static void Exec(TZMarkerLayer& L, int32_t Sub)
    {
        QObject sender;
        platform::SetTag(&sender, CommandTag(scEdit, Sub));
        L.ExecuteCommand(&sender);
    }
};

} // namespace

// A copy and paste gives back the same kinds, nodes (to the last bit),
// styles, angles and operations; a group copied once and pasted twice makes
// two new groups.
TEST(ZMarkerClipboard, CopyPasteKeepsEverything)
{
    TClipLayers t;
    // The values 1/3 and 1e-300 have no short decimal form, so the exact comparisons below check
    // that the text round trip keeps every bit of a double.
    TZMarkerObject* poly = t.Add(t.a, otPolygon, {{0.1, 1.0 / 3}, {50.25, 1e-300}, {40, 77.7}});
    poly->SetColor(0x123456);
    poly->SetPenWidth(3);
    poly->SetPenStyle(platform::psDashDot);
    poly->SetSmooth(4);
    poly->SetArrowStyle(aStartArrow | aEndSide);
    poly->SetAngle(12.5f);
    poly->SetAnchorX(20.125f);
    TZMarkerObject* point = t.Add(t.a, otPoint, {{0, 9}});
    // Joining the polygon's group makes the point part of the same selection, so one Copy carries
    // both objects.
    point->Group = poly->Group;
    point->Operation = opActive;
    t.Add(t.a, otCircle, {{100, 100}, {110, 100}}); // not selected, another group
    t.Select(t.a, 0);
    t.Exec(t.a, 1); // Copy
    // After a Copy, a's own Paste is enabled because the clipboard now holds the marker format.
    EXPECT_TRUE(t.a.IsCommandEnabled(scEdit, 2));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The block is JSON text in which enum values are written by name and the Operation set is
    // written as an array of names.
    ASSERT_TRUE(data->hasFormat(QLatin1String(MarkerClipboardFormat)));
    const QByteArray block = data->data(QLatin1String(MarkerClipboardFormat));
    EXPECT_TRUE(block.contains("\"OType\":\"otPolygon\""));
    EXPECT_TRUE(block.contains("\"PenStyle\":\"psDashDot\""));
    EXPECT_TRUE(block.contains("\"Operation\":[\"opActive\"]"));

    // b is told that the clipboard changed before pasting, the same step a takes later to refresh
    // its Paste state.
    t.b.ClipboardChanged();
    // The counter is read before pasting, because every pasted group number must be at or above
    // it.
    const uint32_t counter = t.b.GroupCounter();
    t.Exec(t.b, 2); // Paste
    t.Exec(t.b, 2);
    // Two pastes of a two-object group give four objects, and paste k places its polygon at 2k and
    // its point at 2k+1.
    ASSERT_EQ(t.b.Objects()->Count(), 4);
    for (int pass = 0; pass < 2; ++pass) {
        const TZMarkerObject* p = t.b.Objects()->Items(2 * pass);
        const TZMarkerObject* q = t.b.Objects()->Items(2 * pass + 1);
        EXPECT_EQ(p->OType, otPolygon);
        ASSERT_EQ(p->NodeCount(), 3);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p->Marker()[size_t(k)].X, poly->Marker()[size_t(k)].X);
            EXPECT_EQ(p->Marker()[size_t(k)].Y, poly->Marker()[size_t(k)].Y);
        }
        EXPECT_EQ(p->Color(), 0x123456u);
        EXPECT_EQ(p->PenWidth(), 3);
        EXPECT_EQ(p->PenStyle(), platform::psDashDot);
        EXPECT_EQ(p->Smooth(), 4);
        EXPECT_EQ(p->ArrowStyle(), aStartArrow | aEndSide);
        EXPECT_EQ(p->Angle(), 12.5f);
        EXPECT_EQ(p->AnchorX(), 20.125f);
        EXPECT_EQ(q->OType, otPoint);
        EXPECT_EQ(q->Operation, opActive);
        EXPECT_EQ(p->Group, q->Group);
        EXPECT_GE(p->Group, counter);
    }
    // Each paste takes fresh group numbers, so the two copies do not merge into one group.
    EXPECT_NE(t.b.Objects()->Items(0)->Group, t.b.Objects()->Items(2)->Group);
    EXPECT_TRUE(t.b.Objects()->HasSelection()); // the pasted groups come selected

    // Cut: the clipboard is filled, then the group goes.
    t.Exec(t.a, 0);
    // Cut took both grouped objects, so only the unselected circle remains.
    EXPECT_EQ(t.a.Objects()->Count(), 1);
    EXPECT_EQ(t.a.Objects()->Items(0)->OType, otCircle);

    // Another program's text disables Paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("not ours"));
    t.a.ClipboardChanged();
    EXPECT_FALSE(t.a.IsCommandEnabled(scEdit, 2));
}

// Kinds the layer does not allow are dropped, the others keep their groups;
// hostile group numbers are renumbered densely from the counter.
TEST(ZMarkerClipboard, PasteDropsKindsAndRenumbersGroups)
{
    TClipLayers t;
    // Only lines and rectangles are allowed, so the circle in the block is dropped.
    t.b.SetObjectType(ObjectTypeBit(otLine) | ObjectTypeBit(otRect));
    // Group numbers are traced as follows: 4294967295 maps to counter, the circle is dropped, the
    // rectangle's 0 maps to counter+1, and the second 4294967295 maps to counter again. A node
    // that leaves out X or Y keeps the coordinate it does not name.
    const QByteArray block = R"({"Class":"TCustomMarkerLayer","Objects":[
        {"OType":"otLine","Marker":[{"X":1},{"Y":2}],"Group":4294967295},
        {"OType":"otCircle","Marker":[{},{"X":5}],"Group":0},
        {"OType":"otRect","Marker":[{},{"X":5,"Y":5}],"Group":0},
        {"OType":"otLine","Marker":[{},{"X":3}],"Group":4294967295}]})";
    const uint32_t counter = t.b.GroupCounter();
    std::string error;
    ASSERT_TRUE(t.b.PasteBlock(block, error)) << error;
    ASSERT_EQ(t.b.Objects()->Count(), 3);
    const TZMarkerObject* first = t.b.Objects()->Items(0);
    EXPECT_EQ(first->Group, counter);
    EXPECT_EQ(first->GetNode(0).X, 1);
    EXPECT_EQ(first->GetNode(1).Y, 2);
    EXPECT_EQ(t.b.Objects()->Items(1)->OType, otRect);
    EXPECT_EQ(t.b.Objects()->Items(1)->Group, counter + 1);
    EXPECT_EQ(t.b.Objects()->Items(2)->Group, counter);
    // Densely renumbered, the counter moves past both new numbers, but it does not jump toward the
    // huge source number.
    EXPECT_GE(t.b.GroupCounter(), counter + 2);
    EXPECT_LT(t.b.GroupCounter(), counter + 100);
}

// Blocks the reader refuses leave the layer as it was and say why.
TEST(ZMarkerClipboard, RefusedBlocks)
{
    // The scripted dialogs record message boxes instead of showing them, and the last part of the
    // test counts them.
    platform::TScopedScriptedDialogs dialogs;
    TClipLayers t;
    // The single point in b lets each refused case check that the object count stays at 1.
    t.Add(t.b, otPoint, {{1, 1}});
    auto wrap = [](const std::string& Objects) {
        return QByteArray::fromStdString(R"({"Class":"TCustomMarkerLayer","Objects":[)" + Objects + "]}");
    };
    // The loop writes MarkerClipboardMaxObjects+1 entries, which is one more than the limit.
    std::string many;
    for (int i = 0; i <= MarkerClipboardMaxObjects; ++i)
        many += std::string(i ? "," : "") + R"({"Group":0})";
    // The 5000 nodes combined with Smooth 1000 make the outline too long, while the object's other
    // members are all valid.
    std::string nodes;
    for (int i = 0; i < 5000; ++i)
        nodes += std::string(i ? "," : "") + R"({"X":)" + std::to_string(i) + "}";
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"not JSON", "{\"Class\":"},
        {"not an object", "[1,2]"},
        {"another class", R"({"Class":"TOther","Objects":[]})"},
        {"no objects", R"({"Class":"TCustomMarkerLayer"})"},
        {"unknown kind", wrap(R"({"OType":"otSpiral","Group":0})")},
        {"kind none", wrap(R"({"OType":"otNone","Group":0})")},
        {"no group", wrap(R"({"Marker":[{"X":1}]})")},
        {"negative group", wrap(R"({"Group":-1})")},
        {"fractional group", wrap(R"({"Group":1.5})")},
        {"text coordinate", wrap(R"({"Marker":[{"X":"1"}],"Group":0})")},
        {"infinite coordinate", wrap(R"({"Marker":[{"X":1e400}],"Group":0})")},
        {"unknown member", wrap(R"({"Group":0,"Colour":1})")},
        {"smooth too large", wrap(R"({"Color":0,"PenWidth":1,"PenStyle":"psSolid","BrushColor":0,"BrushStyle":"bsClear","Smooth":1001,"MarkerStyle":"msCross","MarkerSize":7,"MarchingAnts":false,"ArrowStyle":[],"Angle":0,"AnchorX":0,"AnchorY":0,"ShowNodes":true,"ShowNumber":true,"Group":0})")},
        {"style without colour", wrap(R"({"PenWidth":1,"Group":0})")},
        {"unknown operation", wrap(R"({"Operation":["opHidden"],"Group":0})")},
        {"too many objects", wrap(many)},
        {"outline too long", wrap(R"({"OType":"otLine","Color":0,"PenWidth":1,"PenStyle":"psSolid","BrushColor":0,"BrushStyle":"bsClear","Smooth":1000,"MarkerStyle":"msCross","MarkerSize":7,"MarchingAnts":false,"ArrowStyle":[],"Angle":0,"AnchorX":0,"AnchorY":0,"ShowNodes":true,"ShowNumber":true,"Group":0,"Marker":[)" + nodes + "]}")},
        {"larger than 16 MB", QByteArray(int(MarkerClipboardMaxBlock) + 1, ' ')},
    };
    // Every refused block must return false, give a non-empty reason, add no objects and leave the
    // group counter where it was.
    for (const auto& [name, block] : cases) {
        std::string error;
        const uint32_t counter = t.b.GroupCounter();
        EXPECT_FALSE(t.b.PasteBlock(block, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(t.b.Objects()->Count(), 1) << name;
        EXPECT_EQ(t.b.GroupCounter(), counter) << name;
    }

    // Through the clipboard the refusal is shown.
    auto* data = new QMimeData;
    // The marker format is present but Class is a number, so Paste is still enabled and the
    // refusal only comes when the block is read.
    data->setData(QLatin1String(MarkerClipboardFormat), "{\"Class\":1}");
    QGuiApplication::clipboard()->setMimeData(data);
    t.b.ClipboardChanged();
    ASSERT_TRUE(t.b.IsCommandEnabled(scEdit, 2));
    t.Exec(t.b, 2);
    // A refused paste through the command shows exactly one message and adds nothing to the layer.
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(t.b.Objects()->Count(), 1);
}
