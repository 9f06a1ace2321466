// The marker properties window: opened by the layer's command, its lists,
// the ten values and their checks, the colours and Cancel.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

#include "MarkerTestSupport.h"
#include "imageview/ZGraphProperties.h"
#include "platform/ClassicTypes.h"
#include "platform/Dialogs.h"

using namespace markertest;

namespace {

struct TPropertiesOnView {
    TWorkWindow w;
    TZMarkerLayer layer;
    QPointer<TfrmGraphProperties> form;
    TPropertiesOnView()
    {
        layer.SetParent(&w);
        layer.SetActive(true);
        for (int i = 0; i < 3; ++i) {
            TZMarkerObject* o = layer.Objects()->Add();
            o->OType = i == 1 ? otPolygon : otRect;
            o->AddNode(-1, 10 + 30 * i, 10);
            o->AddNode(-1, 30 + 30 * i, 40.125);
            if (i == 1)
                o->AddNode(-1, 20, 60);
        }
        QObject sender;
        platform::SetTag(&sender, CommandTag(scProperties, 0));
        layer.ExecuteCommand(&sender);
        form = layer.PropertiesWindow();
    }
    ~TPropertiesOnView()
    {
        delete form.data();
    }
};

} // namespace

// The command opens a tool window on top that deletes itself on close; the
// entry is checked while it is open.
TEST(ZGraphProperties, OpensAndCloses)
{
    TPropertiesOnView t;
    ASSERT_TRUE(t.form);
    EXPECT_TRUE(t.form->windowFlags() & Qt::Tool);
    EXPECT_TRUE(t.form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(t.form->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(t.form->ValueList()->rowCount(), 10);
    EXPECT_EQ(t.form->ObjectGrid()->columnCount(), 5);
    EXPECT_EQ(t.form->NodeGrid()->columnCount(), 3);
    bool checked = false;
    for (const auto& c : t.layer.Commands())
        if (c->Tag == CommandTag(scProperties, 0))
            checked = c->Checked;
    EXPECT_TRUE(checked);
    t.form->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(t.form);
    EXPECT_EQ(t.layer.PropertiesWindow(), nullptr);
}

// Three objects make three rows; selecting the second makes it current and
// lists its nodes; the values come from the layer.
TEST(ZGraphProperties, ListsAndValues)
{
    TPropertiesOnView t;
    TfrmGraphProperties& f = *t.form;
    f.FormActivate();
    EXPECT_EQ(f.windowTitle(), LayerText("PropCaption") + t.layer.Caption);
    ASSERT_EQ(f.ObjectGrid()->rowCount(), 3);
    EXPECT_EQ(f.ObjectGrid()->item(1, 1)->text(), LayerText("Polygon"));
    EXPECT_EQ(f.ObjectGrid()->item(1, 2)->text(), QStringLiteral("3"));
    EXPECT_EQ(f.ObjectGrid()->item(1, 4)->text(), QStringLiteral("0.00"));
    f.SelectRow(2);
    EXPECT_EQ(t.layer.CurrentObject(), 1);
    ASSERT_EQ(f.NodeGrid()->rowCount(), 3);
    EXPECT_EQ(f.NodeGrid()->item(1, 1)->text(), QStringLiteral("60.00"));
    EXPECT_EQ(f.NodeGrid()->item(1, 2)->text(), QStringLiteral("40.13"));
    EXPECT_TRUE(f.ColorButton()->isEnabled());
    f.SelectRow(9);
    EXPECT_EQ(f.NodeGrid()->rowCount(), 0);

    EXPECT_EQ(f.Value(2), TfrmGraphProperties::ColorText(t.layer.Pen().Color));
    EXPECT_EQ(f.Value(6), QStringLiteral("True"));
    EXPECT_EQ(f.Value(8), QStringLiteral("7"));
    EXPECT_EQ(TfrmGraphProperties::ColorText(255), QStringLiteral("$000000FF"));

    // Colours through the colour dialog.
    platform::TScopedScriptedDialogs dialogs;
    dialogs.colors = {0x00ABCDEF, 0x00123456};
    f.SelectRow(1);
    f.ColorClick();
    EXPECT_EQ(t.layer.Objects()->Items(0)->Color(), 0x00ABCDEFu);
    f.EditButtonClick(4);
    EXPECT_EQ(t.layer.ActiveColor(), 0x00123456u);
    EXPECT_EQ(f.Value(4), QStringLiteral("$00123456"));
}

// "Show nodes" takes True and False and ignores other text; the whole-number
// rows refuse other text and values out of range with a message.
TEST(ZGraphProperties, ValueChecks)
{
    TPropertiesOnView t;
    TfrmGraphProperties& f = *t.form;
    f.FormActivate();
    platform::TScopedScriptedDialogs dialogs;
    f.SetValue(6, QStringLiteral("False"));
    EXPECT_FALSE(t.layer.HasMLState(mlsShowNodes));
    f.SetValue(6, QStringLiteral("True"));
    EXPECT_TRUE(t.layer.HasMLState(mlsShowNodes));
    f.SetValue(6, QStringLiteral("Yes"));
    EXPECT_TRUE(t.layer.HasMLState(mlsShowNodes));
    f.SetValue(3, QStringLiteral("DashDot"));
    EXPECT_EQ(t.layer.Pen().Style, platform::psDashDot);
    f.SetValue(7, f.Value(7)); // unchanged text changes nothing
    EXPECT_EQ(t.layer.MarkerStyle(), msCross);
    f.SetValue(1, QStringLiteral("3"));
    EXPECT_EQ(t.layer.Pen().Width, 3);
    f.SetValue(9, QStringLiteral("4"));
    EXPECT_EQ(t.layer.Smooth(), 4);
    EXPECT_TRUE(dialogs.messages.empty());

    for (const auto& [row, text] : std::vector<std::pair<int, QString>>{
             {1, "wide"}, {8, "7.5"}, {9, "1001"}, {10, "99999999999"}, {1, "-1"}}) {
        const size_t shown = dialogs.messages.size();
        f.SetValue(row, text);
        EXPECT_EQ(dialogs.messages.size(), shown + 1) << text.toStdString();
    }
    EXPECT_EQ(t.layer.Pen().Width, 3);
    EXPECT_EQ(t.layer.Size(), 7);
    EXPECT_EQ(t.layer.Smooth(), 4);
    EXPECT_EQ(t.layer.ZOrder(), 0);
    EXPECT_EQ(f.Value(1), QStringLiteral("3")); // the row shows the kept value
}

// Cancel restores the state of the last activation, not of the opening.
TEST(ZGraphProperties, CancelRestoresLastActivation)
{
    TPropertiesOnView t;
    TfrmGraphProperties& f = *t.form;
    f.FormActivate();
    f.SetValue(8, QStringLiteral("9"));
    t.layer.Objects()->Items(0)->SetNode(0, TDoublePoint{5, 5});
    f.FormActivate(); // back from another window
    f.SetValue(8, QStringLiteral("11"));
    f.SetValue(1, QStringLiteral("4"));
    f.SetValue(5, QStringLiteral("False"));
    t.layer.Objects()->Items(0)->SetNode(0, TDoublePoint{1, 1});
    t.layer.Objects()->Delete(2);
    f.CancelClick();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(t.layer.Size(), 9);
    EXPECT_EQ(t.layer.Pen().Width, 1);
    EXPECT_TRUE(t.layer.HasMLState(mlsShowNumbers));
    ASSERT_EQ(t.layer.Objects()->Count(), 3);
    EXPECT_EQ(t.layer.Objects()->Items(0)->GetNode(0).X, 5);
    EXPECT_EQ(t.layer.PropertiesWindow(), nullptr);
}
