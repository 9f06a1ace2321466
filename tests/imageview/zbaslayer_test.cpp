/*
 * Tests how graph layers become visible and active. Activation shows a hidden layer first, and
 * hiding deactivates it first; a veto from an OnChanging handler stops the whole change.
 * LayerState permissions apply at run time but not between BeginLoading and EndLoading. A host
 * keeps a single active layer, and twin layers in two windows change together with each event
 * firing once. Further tests cover command records, popup menus, shortcuts, host flags, z-order,
 * stereo placement, and destroying layers, windows and views in any order.
 */
#include <QMenu>

#include <gtest/gtest.h>

#include <string>

#include "LayerTestSupport.h"

using namespace layertest;

namespace {

// Records the events of a layer as letters: V changing visible, v changed
// visible, A changing active, a changed active.
struct TLog {
    // Each event appends the layer's name and then its letter, so one string shows the order
    // across several layers.
    std::string text;
    // When set, the matching changing handler answers with change = false, which refuses the
    // change.
    bool vetoVisible = false, vetoActive = false;
    void Watch(TCustomZGraphLayer& l, const std::string& name)
    {
        l.OnChangingVisible = [this, name](QObject*, bool& change) {
            text += name + "V";
            change = !vetoVisible;
        };
        l.OnChangeVisible = [this, name](QObject*) { text += name + "v"; };
        l.OnChangingActive = [this, name](QObject*, bool& change) {
            text += name + "A";
            change = !vetoActive;
        };
        l.OnChangeActive = [this, name](QObject*) { text += name + "a"; };
    }
};

// Turns a menu into its captions, with "-" for each separator, so a whole menu layout compares in
// one expectation.
QStringList Captions(QMenu* m)
{
    QStringList out;
    for (QAction* a : m->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

TEST(ZBasLayer, ActivatingAHiddenLayerShowsItFirstAndAVetoStopsBoth)
{
    TWindow w;
    TView view(&w);
    TZGraphLayer layer;
    layer.SetParent(&w);
    TLog log;
    log.Watch(layer, "");
    // "VvAa": showing runs its changing and changed events before activation runs its own.
    layer.SetActive(true);
    EXPECT_EQ(log.text, "VvAa");
    EXPECT_TRUE(layer.Visible() && layer.Active());
    EXPECT_EQ(view.host()->GetActiveLayer(), &layer);

    TZGraphLayer second;
    second.SetParent(&w);
    TLog log2;
    log2.Watch(second, "");
    log2.vetoVisible = true;
    // The veto on showing ends the activation at "V": activation is never asked, and the host
    // keeps the first layer active.
    second.SetActive(true);
    EXPECT_EQ(log2.text, "V");
    EXPECT_FALSE(second.Visible() || second.Active());
    EXPECT_EQ(view.host()->GetActiveLayer(), &layer);

    // Hiding the active layer deactivates it first; a veto there keeps both.
    log.text.clear();
    // With deactivation vetoed, hiding stops after the active-changing event and does not ask
    // about visibility, so the layer stays both visible and active.
    log.vetoActive = true;
    layer.SetVisible(false);
    EXPECT_EQ(log.text, "A");
    EXPECT_TRUE(layer.Visible() && layer.Active());
    log.vetoActive = false;
    log.text.clear();
    layer.SetVisible(false);
    // Without the veto, deactivation runs in full before hiding, giving "AaVv", and the host is
    // left with no active layer.
    EXPECT_EQ(log.text, "AaVv");
    EXPECT_FALSE(layer.Visible() || layer.Active());
    EXPECT_EQ(view.host()->GetActiveLayer(), nullptr);
}

TEST(ZBasLayer, PermissionsHoldAtRunTimeButNotWhileLoading)
{
    TZGraphLayer layer;
    // Without lsActivate, SetActive has no effect at run time.
    layer.LayerState = DefaultLayerState & ~lsActivate;
    layer.SetActive(true);
    EXPECT_FALSE(layer.Active());
    // While loading, the permission is not checked, so the layer ends up active and therefore
    // visible.
    layer.BeginLoading();
    layer.SetActive(true);
    layer.EndLoading();
    EXPECT_TRUE(layer.Active() && layer.Visible());

    TZGraphLayer hidden;
    // This layer may only be activated and deactivated; it has no right to show or hide.
    hidden.LayerState = lsActivate | lsDeActivate;
    hidden.SetVisible(true);
    EXPECT_FALSE(hidden.Visible());
    // Activation shows a layer even without the right to show it.
    hidden.SetActive(true);
    EXPECT_TRUE(hidden.Visible() && hidden.Active());
    // Without the right to hide, deactivation is all that happens.
    hidden.SetVisible(false);
    EXPECT_TRUE(hidden.Visible());
}

TEST(ZBasLayer, AHostKeepsOneActiveLayer)
{
    TWindow w;
    TView view(&w);
    TZGraphLayer a, b;
    a.SetParent(&w);
    b.SetParent(&w);
    a.SetActive(true);
    // Activating b deactivates a but leaves a visible.
    b.SetActive(true);
    EXPECT_FALSE(a.Active());
    EXPECT_TRUE(a.Visible());
    EXPECT_EQ(view.host()->GetActiveLayer(), &b);

    // The active layer refuses to give way: the new activation is refused.
    b.OnChangingActive = [](QObject*, bool& change) { change = false; };
    a.SetActive(true);
    EXPECT_FALSE(a.Active());
    EXPECT_TRUE(b.Active());
    EXPECT_EQ(view.host()->GetActiveLayer(), &b);
    // So is it when the active layer may not be deactivated.
    b.OnChangingActive = nullptr;
    // Without lsDeActivate on b, a's activation is refused in the same way.
    b.LayerState &= ~lsDeActivate;
    a.SetActive(true);
    EXPECT_FALSE(a.Active());
    EXPECT_EQ(view.host()->GetActiveLayer(), &b);
}

TEST(ZBasLayer, TwinsChangeTogetherOnce)
{
    TWindow left, right;
    TView lv(&left), rv(&right);
    TZGraphLayer a, b;
    a.SetParent(&left);
    b.SetParent(&right);
    a.SetOther(&b);
    b.SetOther(&a);
    TLog log;
    log.Watch(a, "a");
    log.Watch(b, "b");
    a.SetActive(true);
    // Each twin runs its full visible then active sequence, a before b, and each event fires once
    // with no loop back between them.
    EXPECT_EQ(log.text, "aVavaAaabVbvbAba");
    EXPECT_TRUE(b.Active());
    EXPECT_EQ(rv.host()->GetActiveLayer(), &b);
    log.text.clear();
    b.SetVisible(false);
    // Hiding b deactivates b and hides it first, then does the same for a.
    EXPECT_EQ(log.text, "bAbabVbvaAaaaVav");
    EXPECT_FALSE(a.Visible() || a.Active());

    // Twins are of one class.
    TOtherLayer c;
    // A twin of another class is refused, so a stays linked to b. Clearing a's link leaves b's own
    // link to a in place.
    a.SetOther(&c);
    EXPECT_EQ(a.Other(), &b);
    a.SetOther(nullptr);
    EXPECT_EQ(a.Other(), nullptr);
    EXPECT_EQ(b.Other(), &a);
}

TEST(ZBasLayer, DefineCommandKeepsOneRecordPerCaptionAndPath)
{
    TZGraphLayer layer;
    layer.LayerState = 0;
    int clicks = 0;
    const TNotifyEvent click = [&clicks](QObject*) { ++clicks; };
    // A "|" splits caption and hint. The second call has the same caption and the same empty path,
    // so it updates the first record: it takes tag 6 and is disabled, but keeps the hint EDITCUT.
    layer.DefineCommand("", "Cut|EDITCUT", click, 0, false, false, true, true, nullptr, 5, 3, ssCtrl, 'X');
    layer.DefineCommand("", "Cut|OTHER", click, 0, false, true, false, true, nullptr, 6, 1, 0, 0);
    // A different path makes a second record, and without a "|" the hint is the caption itself.
    layer.DefineCommand("Edit", "Cut", click, 0, false, false, true, true, nullptr, 0, 3, 0, 0);
    ASSERT_EQ(layer.Commands().size(), 2u);
    const TLayerCommand& first = *layer.Commands()[0];
    EXPECT_EQ(first.Caption, "Cut");
    EXPECT_EQ(first.Hint, "EDITCUT"); // an existing record keeps its hint
    EXPECT_EQ(first.Tag, 6);
    EXPECT_FALSE(first.Enabled);
    EXPECT_EQ(layer.Commands()[1]->Hint, "Cut");
}

TEST(ZBasLayer, BuiltInCommandsFollowThePermissions)
{
    TZGraphLayer layer;
    // The default permissions yield two built-in commands, Active and Visible; Visible has tag 1
    // and placement 1.
    layer.BuildCommands(nullptr);
    ASSERT_EQ(layer.Commands().size(), 2u);
    EXPECT_EQ(layer.Commands()[0]->Hint, "Active");
    EXPECT_EQ(layer.Commands()[0]->GroupIndex, ActiveCommandGroup);
    EXPECT_EQ(layer.Commands()[1]->Hint, "Visible");
    EXPECT_EQ(layer.Commands()[1]->Tag, 1);
    EXPECT_EQ(layer.Commands()[1]->Placement, 1);

    TZGraphLayer noShow;
    // Without lsShow, the Visible command is not built.
    noShow.LayerState = DefaultLayerState & ~lsShow;
    noShow.BuildCommands(nullptr);
    ASSERT_EQ(noShow.Commands().size(), 1u);
    EXPECT_EQ(noShow.Commands()[0]->Hint, "Active");

    // The commands toggle through the property setters.
    QObject sender;
    // ToggleCommand picks the command by the sender's tag: 1 toggles visibility and 0 toggles
    // activity, each through its setter.
    platform::SetTag(&sender, 1);
    layer.ToggleCommand(&sender);
    EXPECT_TRUE(layer.Visible());
    platform::SetTag(&sender, 0);
    layer.ToggleCommand(&sender);
    EXPECT_TRUE(layer.Active());
}

TEST(ZBasLayer, PopupShowsMenuCommandsOnly)
{
    TZGraphLayer layer;
    layer.Caption = "Marks";
    layer.LayerState = 0;
    const TNotifyEvent none = [](QObject*) {};
    // As the expectation below shows, only Menu and the Shape entries reach the popup. Toolbar
    // (placement 2), Disabled (not enabled) and Hidden (not visible) do not.
    layer.DefineCommand("", "Menu", none, 0, false, true, true, true, nullptr, 0, 1, ssCtrl, 'M');
    layer.DefineCommand("", "Toolbar", none, 0, false, false, true, true, nullptr, 0, 2, 0, 0);
    layer.DefineCommand("", "Disabled", none, 0, false, false, false, true, nullptr, 0, 1, 0, 0);
    layer.DefineCommand("", "Hidden", none, 0, false, false, true, false, nullptr, 0, 3, 0, 0);
    layer.DefineCommand("Shape", "Circle", none, 0, false, false, true, true, nullptr, 0, 3, 0, 0);
    layer.DefineCommand("Shape", "Square", none, 0, false, false, true, true, nullptr, 0, 3, 0, 0);
    QMenu extra;
    extra.addAction("Extra");
    // Items of the layer's own popup menu come after a separator, each with the caption prefix.
    layer.SetPopupMenu(&extra);

    QMenu popup;
    popup.addAction("View item");
    layer.AppendLayerCommands(&popup);
    // Every entry is prefixed with "Marks: ", and the two commands with path "Shape" share one
    // submenu.
    EXPECT_EQ(Captions(&popup), QStringList({"View item", "Marks: Menu", "Marks: Shape", "-", "Marks: Extra"}));
    QMenu* shape = popup.actions()[2]->menu();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(Captions(shape), QStringList({"Circle", "Square"}));
    // The Menu action is checked and carries Ctrl+M, built from ssCtrl and 'M'.
    EXPECT_TRUE(popup.actions()[1]->isChecked());
    EXPECT_EQ(popup.actions()[1]->shortcut(), QKeySequence("Ctrl+M"));

    // With ShowMenu off, the commands are dropped but the separator and the extra menu's items
    // remain.
    layer.ShowMenu = false;
    QMenu bare;
    layer.AppendLayerCommands(&bare);
    EXPECT_EQ(Captions(&bare), QStringList({"-", "Marks: Extra"}));
}

TEST(ZBasLayer, ShortcutsRunVisibleEnabledCommandsWithTheirTag)
{
    TZGraphLayer layer;
    std::vector<int> tags;
    int keyDowns = 0;
    layer.OnKeyDown = [&keyDowns](QObject*, uint16_t&, TShiftState) { ++keyDowns; };
    const TNotifyEvent record = [&tags](QObject* s) { tags.push_back(platform::TagOf(s)); };
    // All four commands share Ctrl+D. Hidden is not visible and Off is not enabled, so Dup, the
    // first eligible one, runs alone and passes its tag 3 through the sender; Dup2 never runs.
    layer.DefineCommand("", "Hidden", record, 0, false, false, true, false, nullptr, 1, 3, ssCtrl, 'D');
    layer.DefineCommand("", "Off", record, 0, false, false, false, true, nullptr, 2, 3, ssCtrl, 'D');
    layer.DefineCommand("", "Dup", record, 0, false, false, true, true, nullptr, 3, 3, ssCtrl, 'D');
    layer.DefineCommand("", "Dup2", record, 0, false, false, true, true, nullptr, 4, 3, ssCtrl, 'D');
    uint16_t key = 'D';
    layer.KeyDown(nullptr, key, ssCtrl);
    // Ctrl+Shift+D matches no command.
    layer.KeyDown(nullptr, key, ssCtrl | ssShift); // the shift state must match exactly
    EXPECT_EQ(tags, std::vector<int>({3}));
    // OnKeyDown runs for both keys, whether or not a command matched.
    EXPECT_EQ(keyDowns, 2);
}

TEST(ZBasLayer, HostFlagsGlyphAndZOrderReachTheHosts)
{
    TWindow w;
    TView view(&w);
    TZGraphLayer layer;
    layer.SetParent(&w);
    ASSERT_EQ(layer.HostCount(), 1);
    EXPECT_EQ(layer.GetHost(0), &view);
    EXPECT_EQ(layer.GetHost(1), nullptr);
    // The bits 2|4 reach the view, whose flags become 6.
    layer.SetHostFlagBits(2 | 4, 1);
    EXPECT_EQ(view.flags, 6);

    TZGraphLayer low;
    low.SetParent(&w);
    view.host()->SortLayers();
    ASSERT_TRUE(view.host()->Sorted());
    // A z-order change marks the host unsorted, and the next sort puts the layer with -3 first.
    low.SetZOrder(-3);
    EXPECT_FALSE(view.host()->Sorted());
    view.host()->SortLayers();
    EXPECT_EQ(view.host()->GetLayer(0), &low);

    // Stereo moves a layer to the right picture of a stereo window.
    TView right(&w);
    // Once the window is stereo, spRight moves the layer to the second view, leaving a single
    // layer on the first one.
    w.stereo = true;
    layer.SetStereo(spRight);
    EXPECT_EQ(layer.GetHost(0), &right);
    EXPECT_EQ(view.host()->GetLayerCount(), 1);
    EXPECT_EQ(right.host()->GetLayer(0), &layer);
}

TEST(ZBasLayer, LayersWindowsAndViewsMayGoInAnyOrder)
{
    {
        // The window and its view go first: the layer loses its parent and hosts, and a later
        // SetVisible still runs without a host.
        auto w = std::make_unique<TWindow>();
        new TView(w.get());
        TZGraphLayer layer;
        layer.SetParent(w.get());
        layer.SetActive(true);
        w.reset(); // the window and its view first
        EXPECT_EQ(layer.Parent(), nullptr);
        EXPECT_EQ(layer.HostCount(), 0);
        layer.SetVisible(false);
    }
    {
        TWindow w;
        TView view(&w);
        auto layer = std::make_unique<TZGraphLayer>();
        layer->SetParent(&w);
        layer->SetActive(true);
        // An invalidate is queued for the view; after the layer is destroyed, none is pending and
        // the host has no layers and no active layer.
        QueueHostInvalidate(&view, nullptr);
        layer.reset(); // the layer first
        EXPECT_EQ(view.host()->GetLayerCount(), 0);
        EXPECT_EQ(view.host()->GetActiveLayer(), nullptr);
        EXPECT_EQ(HostInvalidateCount(), 0);
    }
    {
        TWindow w;
        auto view = std::make_unique<TView>(&w);
        TZGraphLayer layer;
        layer.SetParent(&w);
        // The view goes first: the layer has no host left, yet activation still works on its own.
        view.reset(); // the view first
        EXPECT_EQ(layer.HostCount(), 0);
        layer.SetActive(true);
        EXPECT_TRUE(layer.Active());
    }
}
