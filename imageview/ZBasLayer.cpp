/*
 * Keeps a layer linked to the views of its work window and drives its active and visible state,
 * its repaints and its commands. SetParent and SetStereo go through LinkToWindow, which picks the
 * view at control index 0, or index 1 for the right image of a stereo window. SetHostLink records
 * each view in FHosts together with a connection that drops the view when it is destroyed. Outside
 * loading, activity and visibility changes must pass the LayerState permission checks, the
 * changing events may veto them, and they are forwarded to the twin layer while the FMirror guard
 * is closed. Repaints are queued per host and go out when FlushHostInvalidates runs. Commands live
 * in FCommands: hosts receive the toolbar ones, popups the menu ones, and KeyDown fires the one
 * whose shortcut matches.
 */
#include "imageview/ZBasLayer.h"

#include <QMenu>

#include <algorithm>
#include <typeinfo>

namespace imageview {

TCustomZGraphLayer::TCustomZGraphLayer(QObject* Owner) : QObject(Owner), Caption(LayerText("Layer")) {}

TCustomZGraphLayer::~TCustomZGraphLayer()
{
    // Unlinked from every view that still hosts it, then the queued repaints go out.
    FMirror = false;
    while (!FHosts.empty()) {
        const size_t before = FHosts.size();
        // SetHostLink erases the link only when the view still has a layer list; otherwise the
        // size stays the same and the branch below pops the link, so the loop always ends.
        SetHostLink(FHosts.back().View, false);
        if (FHosts.size() == before) { // a host that no longer lists layers
            QObject::disconnect(FHosts.back().Gone);
            FHosts.pop_back();
        }
    }
    // Dropped before the window is asked, so ParentGone can no longer run on this half-destroyed
    // layer.
    QObject::disconnect(FParentGone);
    // LinkToWindow also added the layer to the window itself when the window keeps a layer list.
    if (IZLayerList* list = dynamic_cast<IZLayerList*>(FParent))
        list->RemoveLayer(this);
    // Sends the repaints SetHostLink queued for the views of a visible layer.
    FlushHostInvalidates();
}

// ---------------------------------------------------------------------------
// Hosts

QObject* TCustomZGraphLayer::GetHost(int32_t Index) const
{
    // An index outside 0..HostCount()-1 gives nullptr instead of failing.
    return Index >= 0 && Index < HostCount() ? FHosts[size_t(Index)].View : nullptr;
}

void TCustomZGraphLayer::RunOnHosts(const std::function<void(IZLayerHost*)>& Step)
{
    // A step may change the host list: walk a copy, skipping hosts that left.
    std::vector<QObject*> views;
    for (const THostLink& h : FHosts)
        views.push_back(h.View);
    for (QObject* v : views) {
        const bool still = std::any_of(FHosts.begin(), FHosts.end(), [v](const THostLink& h) { return h.View == v; });
        if (!still)
            continue;
        // Views that give no layer host interface are skipped without calling Step.
        if (IZLayerHost* host = LayerHostOf(v))
            Step(host);
    }
}

void TCustomZGraphLayer::QueueHosts()
{
    for (const THostLink& h : FHosts)
        QueueHostInvalidate(h.View, nullptr);
}

void TCustomZGraphLayer::ForgetHost(QObject* View)
{
    // Only the first link to View is removed; SetHostLink never records a view twice.
    for (auto it = FHosts.begin(); it != FHosts.end(); ++it)
        if (it->View == View) {
            QObject::disconnect(it->Gone);
            FHosts.erase(it);
            break;
        }
    // Also drops a repaint still queued for the view, so a later flush never reaches the destroyed
    // object.
    UnqueueHostInvalidate(View);
}

void TCustomZGraphLayer::SetHostLink(QObject* View, bool Attach)
{
    IZLayerList* list = LayerListOf(View);
    // A view without a layer list is neither attached nor detached, and no repaint is queued for
    // it.
    if (!list)
        return;
    auto it = std::find_if(FHosts.begin(), FHosts.end(), [View](const THostLink& h) { return h.View == View; });
    if (Attach) {
        // The list is asked to add the layer on every attach. The link and its destroyed
        // connection are recorded only once per view.
        list->AddLayer(this);
        if (it == FHosts.end()) {
            auto gone = QObject::connect(View, &QObject::destroyed, this, [this, View] { ForgetHost(View); });
            FHosts.push_back(THostLink{View, gone});
        }
    } else {
        list->RemoveLayer(this);
        // Searched again because the RemoveLayer call can reach back into this layer and change
        // FHosts, which would leave the earlier iterator stale.
        it = std::find_if(FHosts.begin(), FHosts.end(), [View](const THostLink& h) { return h.View == View; });
        if (it != FHosts.end()) {
            QObject::disconnect(it->Gone);
            FHosts.erase(it);
        }
    }
    // Only a visible layer has anything drawn on the view, so only then does joining or leaving it
    // need a repaint.
    if (FVisible)
        QueueHostInvalidate(View, nullptr);
}

void TCustomZGraphLayer::LinkToWindow(QObject* Window, bool Attach)
{
    auto* work = dynamic_cast<IZWorkWindow*>(Window);
    // A null Window or one that is not a work window does nothing. SetParent relies on this when
    // the old parent is null.
    if (!work)
        return;
    // Example: in a stereo window with FStereo == spRight the index is 1. In every other case,
    // including a non-stereo window, it is 0.
    const int32_t index = work->IsStereo() && FStereo == spRight ? 1 : 0;
    if (auto* list = dynamic_cast<IZLayerList*>(Window))
        Attach ? list->AddLayer(this) : list->RemoveLayer(this);
    if (index < work->GetControlCount())
        SetHostLink(work->GetControl(index), Attach);
    // A lens window of the work window hosts the layer as well, at the same control index.
    if (auto* lens = dynamic_cast<IZWorkWindow*>(work->GetLens()))
        if (index < lens->GetControlCount())
            SetHostLink(lens->GetControl(index), Attach);
}

void TCustomZGraphLayer::SetParent(QObject* Value)
{
    if (Value == FParent)
        return;
    // Detaches from the old window before FParent changes, because LinkToWindow finds the views
    // through the window it is given.
    LinkToWindow(FParent, false);
    QObject::disconnect(FParentGone);
    FParent = Value;
    if (Value) {
        LinkToWindow(Value, true);
        // When the window is destroyed, ParentGone clears FParent and the host links without
        // calling back into the dying window.
        FParentGone = QObject::connect(Value, &QObject::destroyed, this, [this] { ParentGone(); });
    }
}

void TCustomZGraphLayer::ParentGone()
{
    // The window is past asking: the layer leaves the views it still has.
    FParent = nullptr;
    while (!FHosts.empty()) {
        // Copied and popped before any call, so nothing that RemoveLayer does can see the link
        // again.
        const THostLink h = FHosts.back();
        FHosts.pop_back();
        QObject::disconnect(h.Gone);
        if (IZLayerList* list = LayerListOf(h.View))
            list->RemoveLayer(this);
        UnqueueHostInvalidate(h.View);
    }
}

void TCustomZGraphLayer::SetStereo(TStereoImage Value)
{
    if (Value == FStereo)
        return;
    // Moves the layer from the view of the old image side to that of the new one, then sends the
    // repaints both moves queued.
    LinkToWindow(FParent, false);
    FStereo = Value;
    LinkToWindow(FParent, true);
    FlushHostInvalidates();
}

void TCustomZGraphLayer::SetOther(TCustomZGraphLayer* Value)
{
    if (Value == FOther)
        return;
    // A twin of another dynamic class is refused and FOther stays as it was. Only this side is
    // set; the twin's own FOther is not touched.
    if (Value && typeid(*Value) != typeid(*this))
        return; // twins are of one class
    FOther = Value;
}

void TCustomZGraphLayer::RunOnOther(const std::function<void(TCustomZGraphLayer*)>& Step)
{
    if (TCustomZGraphLayer* other = FOther) {
        FMirror = false;
        Step(other);
        // The guard is reopened after Step whatever its state was before.
        FMirror = true;
    }
}

void TCustomZGraphLayer::SetPopupMenu(QMenu* Value) { FPopupMenu = Value; }

void TCustomZGraphLayer::SetGlyph(const QImage* Value)
{
    FGlyph = Value ? *Value : QImage();
    // The glyph is copied, so Value need not outlive the call.
    RunOnHosts([this](IZLayerHost* h) { h->LayerChanged(this, -100); });
}

void TCustomZGraphLayer::SetZOrder(int32_t Value)
{
    if (Value == FZOrder)
        return;
    FZOrder = Value;
    // Hosts are told first so that they reorder their layers before the repaint is queued and
    // flushed.
    RunOnHosts([](IZLayerHost* h) { h->ZOrderChanged(); });
    InvalidateHosts();
}

void TCustomZGraphLayer::InvalidateHosts()
{
    QueueHosts();
    FlushHostInvalidates();
}

void TCustomZGraphLayer::SetHostFlagBits(uint8_t SetBits, uint8_t ClearBits)
{
    RunOnHosts([SetBits, ClearBits](IZLayerHost* h) {
        // ClearBits is applied after SetBits, so a bit named in both ends up cleared. Example:
        // flags 0x04, SetBits 0x03, ClearBits 0x02 gives 0x07 & ~0x02 = 0x05.
        uint8_t f = h->GetHostFlags() | SetBits;
        h->SetHostFlags(uint8_t(f & ~ClearBits));
    });
}

// ---------------------------------------------------------------------------
// Activity and visibility

void TCustomZGraphLayer::SetActive(bool Value)
{
    if (!FMirror)
        return; // the echo of our own change through the twin
    if (Value != FActive) {
        // Inside a loading bracket no permission is checked. Outside it, activating needs
        // lsActivate and deactivating needs lsDeActivate.
        bool refused = !Loading() && ((Value && !(LayerState & lsActivate)) || (!Value && !(LayerState & lsDeActivate)));
        // An inactive layer must be visible before it can be active. If showing it is vetoed, the
        // activation is refused too.
        if (!refused && Value && !FVisible && !DoSetVisible(true))
            refused = true;
        if (!refused)
            DoSetActive(Value);
    }
    // The twin receives the value even when this layer refused it or already had it. Because this
    // layer's guard is closed, the twin's own forward back here returns at the first check.
    if (TCustomZGraphLayer* other = FOther) {
        FMirror = false;
        other->SetActive(Value);
        FMirror = true;
    }
}

void TCustomZGraphLayer::SetVisible(bool Value)
{
    if (!FMirror)
        return;
    if (Value != FVisible) {
        // Showing needs lsShow and hiding needs lsHide, except while loading.
        bool refused = !Loading() && ((Value && !(LayerState & lsShow)) || (!Value && !(LayerState & lsHide)));
        // An active layer must give up activity before it is hidden. If that is vetoed, the layer
        // stays visible.
        if (!refused && !Value && FActive && !DoSetActive(false))
            refused = true;
        if (!refused)
            DoSetVisible(Value);
    }
    if (TCustomZGraphLayer* other = FOther) {
        FMirror = false;
        other->SetVisible(Value);
        FMirror = true;
    }
}

bool TCustomZGraphLayer::DoSetActive(bool Value)
{
    bool change = true;
    if (OnChangingActive)
        OnChangingActive(this, change);
    if (!change)
        return false;
    // Example: Value true while FActive is false gives code 3, false while FActive is true gives
    // 2, and an unchanged value gives 0.
    const int32_t code = Value == FActive ? 0 : Value ? 3 : 2;
    if (Value) {
        // A host keeps one active layer: the one it has gives way first, and
        // when it refuses, so is this activation.
        bool refused = false;
        RunOnHosts([this, &refused](IZLayerHost* h) {
            TCustomZGraphLayer* current = h->GetActiveLayer();
            if (refused || !current || current == this)
                return;
            // Goes through the other layer's permission checks, so a layer without lsDeActivate
            // keeps the host.
            current->SetActive(false);
            if (current->Active() && h->GetActiveLayer() == current)
                refused = true;
        });
        // Hosts visited before the refusal have already let their active layer go.
        if (refused)
            return false;
        // Set before the hosts are told, so LayerChanged and SetActiveLayer see the layer as
        // active.
        FActive = true;
        RunOnHosts([this, code](IZLayerHost* h) {
            h->LayerChanged(this, code);
            h->SetActiveLayer(this);
        });
        ChangedActive();
    } else {
        FActive = false;
        ChangedActive();
        RunOnHosts([this, code](IZLayerHost* h) {
            h->LayerChanged(this, code);
            // Only a host whose active layer is this one loses it; other hosts keep theirs.
            if (h->GetActiveLayer() == this)
                h->SetActiveLayer(nullptr);
        });
    }
    // Queued and not flushed; callers such as ToggleCommand send the repaints.
    QueueHosts();
    return true;
}

bool TCustomZGraphLayer::DoSetVisible(bool Value)
{
    bool change = true;
    if (OnChangingVisible)
        OnChangingVisible(this, change);
    if (!change)
        return false;
    // Example: showing a hidden layer gives code 2, hiding a visible one 1, and an unchanged value
    // 0.
    const int32_t code = Value == FVisible ? 0 : Value ? 2 : 1;
    FVisible = Value;
    // The commands are rebuilt after FVisible changes, so the built-in Visible command is
    // redefined with the new checked state.
    BuildCommands(nullptr);
    RunOnHosts([this, code](IZLayerHost* h) { h->LayerChanged(this, code); });
    ChangedVisible();
    QueueHosts();
    return true;
}

void TCustomZGraphLayer::EndLoading()
{
    // Only the end of the outermost bracket runs Loaded. An EndLoading without a matching
    // BeginLoading does nothing.
    if (FLoading > 0 && --FLoading == 0)
        Loaded();
}

void TCustomZGraphLayer::Loaded() { BuildCommands(nullptr); }

// ---------------------------------------------------------------------------
// Commands

void TCustomZGraphLayer::DefineCommand(const QString& Path, const QString& Text, const TNotifyEvent& OnClick,
                                       int32_t GroupIndex, bool AllowAllUp, bool Checked, bool Enabled, bool Visible,
                                       const QImage* Glyph, int32_t Tag, uint8_t Placement, TShiftState Shift,
                                       uint16_t Key)
{
    // The text splits at the first bar. Example: "Grid|Show grid" gives caption "Grid" and hint
    // "Show grid", and "Grid" alone gives "Grid" for both.
    const qsizetype bar = Text.indexOf(QLatin1Char('|'));
    const QString caption = bar < 0 ? Text : Text.left(bar);
    const QString hint = bar < 0 ? Text : Text.mid(bar + 1);
    TLayerCommand* cmd = nullptr;
    // A command is identified by caption and path and searched from the newest. A match keeps the
    // hint it was created with.
    for (auto it = FCommands.rbegin(); it != FCommands.rend(); ++it)
        if ((*it)->Caption == caption && (*it)->Path == Path) {
            cmd = it->get();
            break;
        }
    if (!cmd) {
        FCommands.push_back(std::make_unique<TLayerCommand>());
        cmd = FCommands.back().get();
        cmd->Path = Path;
        cmd->Caption = caption;
        cmd->Hint = hint;
    }
    // Every other field is overwritten on each call, so redefining a command refreshes its state.
    cmd->OnClick = OnClick;
    cmd->GroupIndex = GroupIndex;
    cmd->AllowAllUp = AllowAllUp;
    cmd->Checked = Checked;
    cmd->Enabled = Enabled;
    cmd->Visible = Visible;
    cmd->Glyph = Glyph;
    cmd->Tag = Tag;
    cmd->Placement = Placement;
    cmd->ShortcutShift = Shift;
    cmd->ShortcutKey = Key;
}

void TCustomZGraphLayer::BuildCommands(IZLayerHost* Host)
{
    const TNotifyEvent toggle = [this](QObject* Sender) { ToggleCommand(Sender); };
    // The built-in toggles exist only when both directions are allowed. Their Tags 0 and 1 are
    // what ToggleCommand reads, and Placement 1 keeps them out of the toolbar.
    if ((LayerState & lsDeActivate) && (LayerState & lsActivate))
        DefineCommand(QString(), LayerText("Active") + QStringLiteral("|Active"), toggle, ActiveCommandGroup, true,
                      FActive, true, true, nullptr, 0, 1, 0, 0);
    if ((LayerState & lsShow) && (LayerState & lsHide))
        DefineCommand(QString(), LayerText("Visible") + QStringLiteral("|Visible"), toggle, VisibleCommandGroup,
                      true, FVisible, true, true, nullptr, 1, 1, 0, 0);
    // An inactive layer keeps its commands but neither updates them nor offers them to hosts.
    if (!FActive)
        return;
    if (OnUpdateCommand)
        OnUpdateCommand(this);
    if (Host)
        PublishCommands(Host);
    else
        RunOnHosts([this](IZLayerHost* h) { PublishCommands(h); });
}

void TCustomZGraphLayer::PublishCommands(IZLayerHost* Host)
{
    if (!Host)
        return;
    for (size_t i = 0; i < FCommands.size(); ++i) {
        const TLayerCommand& c = *FCommands[i];
        // Only toolbar placements (2 and 3) reach the host; popup entries are added in
        // AppendLayerCommands.
        if (c.Placement == 2 || c.Placement == 3)
            Host->AddCommand(this, c.Caption, c.Hint, c.OnClick, c.GroupIndex, c.AllowAllUp, c.Checked, c.Enabled,
                             c.Visible, c.Glyph, c.Tag);
    }
    Host->LayerChanged(this, -200);
}

void TCustomZGraphLayer::ToggleCommand(QObject* Sender)
{
    const int32_t tag = platform::TagOf(Sender);
    if (tag == 0)
        SetActive(!FActive);
    else if (tag == 1)
        SetVisible(!FVisible);
    // Flushes even when the Tag matched neither toggle.
    FlushHostInvalidates();
}

void TCustomZGraphLayer::AppendLayerCommands(QMenu* Popup)
{
    if (!Popup)
        return;
    // With ShowMenu off or no commands, only the items of the layer's own popup menu are appended.
    if (ShowMenu && !FCommands.empty()) {
        const QPointer<TCustomZGraphLayer> self(this);
        for (const auto& cp : FCommands) {
            const TLayerCommand& c = *cp;
            // Only visible, enabled commands with popup placement (1 or 3) become menu items.
            if (!c.Visible || !c.Enabled || (c.Placement != 1 && c.Placement != 3))
                continue;
            const int32_t image = AddLayerGlyph(c.Glyph, c.Hint);
            // The popup may outlive the layer.
            const TNotifyEvent click = [self, f = c.OnClick](QObject* Sender) {
                if (self && f)
                    f(Sender);
            };
            const QKeySequence keys = platform::ShortCutSequence(c.ShortcutKey, c.ShortcutShift);
            if (c.Path.isEmpty()) {
                // Example: a layer captioned "Ruler" shows its command "Units" as "Ruler: Units".
                Popup->addAction(NewMenuItem(Caption + QStringLiteral(": ") + c.Caption, keys, c.Checked, c.Enabled,
                                             click, 0, QString(), c.Tag, image, Popup));
                continue;
            }
            const QString title = Caption + QStringLiteral(": ") + c.Path;
            QMenu* sub = nullptr;
            // A submenu is matched by its title, so commands with the same path share one submenu,
            // for example "Ruler: Options".
            for (QAction* a : Popup->actions())
                if (a->menu() && a->text() == title) {
                    sub = a->menu();
                    break;
                }
            if (!sub)
                sub = Popup->addMenu(title);
            sub->addAction(NewMenuItem(c.Caption, keys, c.Checked, c.Enabled, click, 0, QString(), c.Tag, image, sub));
        }
    }
    AppendMenuItems(FPopupMenu, Popup, Caption, true);
}

// ---------------------------------------------------------------------------
// Virtual operations

void TCustomZGraphLayer::ChangedActive()
{
    if (OnChangeActive)
        OnChangeActive(this);
}

void TCustomZGraphLayer::ChangedVisible()
{
    if (OnChangeVisible)
        OnChangeVisible(this);
}

void TCustomZGraphLayer::Paint(IZCanvasSupport* IZC)
{
    if (OnPaint)
        OnPaint(this, IZC);
}

void TCustomZGraphLayer::MouseUp(QObject*, TMouseButton Button, TShiftState Shift, double X, double Y)
{
    // The view that sent the mouse event is not passed on; the handler receives the layer as its
    // Sender.
    if (OnMouseUp)
        OnMouseUp(this, Button, Shift, X, Y);
}

void TCustomZGraphLayer::MouseDown(QObject*, TMouseButton Button, TShiftState Shift, double X, double Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
}

void TCustomZGraphLayer::MouseMove(QObject*, TShiftState Shift, double X, double Y)
{
    if (OnMouseMove)
        OnMouseMove(this, Shift, X, Y);
}

void TCustomZGraphLayer::DblClick(QObject*)
{
    if (OnDblClick)
        OnDblClick(this);
}

void TCustomZGraphLayer::MouseEnter(QObject*)
{
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TCustomZGraphLayer::MouseLeave(QObject*)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
}

void TCustomZGraphLayer::KeyDown(QObject*, uint16_t& Key, TShiftState Shift)
{
    // Only the first command whose key and shift state both match is fired. A key of 0 never
    // matches.
    for (const auto& cp : FCommands) {
        const TLayerCommand& c = *cp;
        if (!c.Visible || !c.Enabled || c.ShortcutKey == 0 || c.ShortcutKey != Key || c.ShortcutShift != Shift)
            continue;
        const TNotifyEvent click = c.OnClick; // the handler may redefine the commands
        // The sender exists only during the click; it carries the command's Tag for handlers such
        // as ToggleCommand that read it.
        QObject sender;
        platform::SetTag(&sender, c.Tag);
        if (click)
            click(&sender);
        break;
    }
    // The layer's own key event runs whether or not a command fired.
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
}

void TCustomZGraphLayer::KeyUp(QObject*, uint16_t& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
}

void TCustomZGraphLayer::KeyPress(QObject*, char32_t& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
}

} // namespace imageview
