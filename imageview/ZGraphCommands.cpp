// The marker layer's standard commands: the entries it offers on the command
// toolbar, in the popup menu and as shortcuts, and the handlers that exist
// only as commands (object kind, drag modes, show toggles, smoothing, node
// deletion, select-all, flipping, reordering, grouping, properties window).

#include <QImage>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <set>
#include <string_view>
#include <vector>

#include "imageview/ZGraphProperties.h"
#include "imageview/ZMarkerLayer.h"
#include "platform/ClassicTypes.h"
#include "resources/Resources.h"

namespace imageview {

namespace {

// True when the bit that StandardBit gives for command C is present in the FStandardCommand-style
// mask Set.
bool Has(uint32_t Set, TStandardCom C) { return (Set & StandardBit(C)) != 0; }

// Smoothing, node deletion and free-hand drawing apply only to these two kinds.
bool LineOrPolygon(TObjectType T) { return T == otLine || T == otPolygon; }

// Relies on the enum order: every kind from otRect through otRatioEllipse counts.
// DeleteCurrentNode removes such an object whole instead of taking out one node.
bool TwoNodeKinds(TObjectType T) { return T >= otRect && T <= otRatioEllipse; }

// Restores a command flag (and the Sender's tag) whatever a handler does.
class TCommandScope {
public:
    // Holds a reference to Flag, so the flag must outlive the scope. The tag is the value to write
    // back on exit.
    TCommandScope(bool& Flag, QObject* Sender, int32_t Tag) : FFlag(Flag), FSender(Sender), FTag(Tag) {}
    ~TCommandScope()
    {
        // Cleared on every way out of the handler block, including early returns and exceptions.
        FFlag = false;
        // The QPointer turns null if the handler destroyed the Sender, so no tag is written to a
        // deleted object.
        if (FSender)
            platform::SetTag(FSender, FTag);
    }
    TCommandScope(const TCommandScope&) = delete;
    TCommandScope& operator=(const TCommandScope&) = delete;

private:
    bool& FFlag;
    QPointer<QObject> FSender;
    int32_t FTag;
};

// Handlers run while ExecuteCommand has set the Sender's tag to just the sub-command. Reading the
// tag here therefore gives the sub part, or 0 without a Sender.
int32_t SubOf(QObject* Sender) { return Sender ? platform::TagOf(Sender) : 0; }

} // namespace

// ---------------------------------------------------------------------------
// The entries

void TCustomMarkerLayer::BuildCommands(IZLayerHost* Host)
{
    // During a command this returns at once, because ExecuteCommand rebuilds afterwards. The same
    // happens while the layer is loading.
    if (FExecuting || Loading())
        return;
    // Every entry shares this one handler. ExecuteCommand tells the entries apart by the tag that
    // CommandTag encodes.
    const TNotifyEvent run = [this](QObject* Sender) { ExecuteCommand(Sender); };
    // FStandardCommand is a bitmask that decides which command groups appear at all.
    const uint32_t sc = FStandardCommand;
    // A null Group gives an entry with no group text. Caption and hint are joined with '|'. The
    // enabled state always comes from IsCommandEnabled for the same Com and Sub.
    auto entry = [&](TStandardCom Com, int32_t Sub, const char* Group, const char* Caption, const char* Hint,
                     int32_t CheckGroup, bool Checked, bool Visible, TShiftState Shift, uint16_t Key,
                     bool AllowAllUp = true) {
        DefineCommand(Group ? LayerText(Group) : QString(), LayerText(Caption) + QLatin1Char('|') + QLatin1String(Hint),
                      run, CheckGroup, AllowAllUp, Checked, IsCommandEnabled(Com, Sub), Visible, nullptr,
                      CommandTag(Com, Sub), 3, Shift, Key);
    };
    const bool always = true;
    // Sub 10 is the value that DragModeCommand reads to toggle mlsFixObjectButtons.
    if (Has(sc, scFixObjectButtons))
        entry(scFixObjectButtons, 10, nullptr, "FixObjectButtons", "Lock add", -1, HasMLState(mlsFixObjectButtons),
              always, 0, 0);
    // One entry per object kind, with Sub equal to the kind's enum value so ObjectTypeCommand can
    // cast it back. Kinds missing from FObjectType are still built, but hidden. AllowAllUp follows
    // the lock state.
    if (Has(sc, scObjectType)) {
        // Both arrays are indexed by kind value starting at otPoint, so they must follow the enum
        // order.
        static const char* const captions[] = {"Point",  "Line",   "Polygon", "Rectangle",
                                               "Vector", "Circle", "Ellipse", "RatioEllipse"};
        static const char* const hints[] = {"Point",  "Line",   "Polygon", "Rectangle",
                                            "Vector", "Circle", "Ellipse", "Ratioellipse"};
        for (int32_t k = otPoint; k <= otRatioEllipse; ++k)
            entry(scObjectType, k, "New", captions[k], hints[k], 1000, k == FCurObjectType,
                  (FObjectType & ObjectTypeBit(TObjectType(k))) != 0, 0, 0, HasMLState(mlsFixObjectButtons));
    }
    // Smoothing entries exist only when lines or polygons may be drawn.
    if (Has(sc, scSmooth) && (FObjectType & (ObjectTypeBit(otLine) | ObjectTypeBit(otPolygon)))) {
        entry(scSmooth, 0, "CurrentObject", "IncreaseSmoothness", "Increase smoothness", 0, false, always, 0, 0);
        entry(scSmooth, 1, "CurrentObject", "DecreaseSmoothness", "Decrease smoothness", 0, false, always, 0, 0);
    }
    // Sub 99 is the value DragModeCommand reads to toggle free-hand drawing.
    if (Has(sc, scFreeHandDraw))
        entry(scFreeHandDraw, 99, "DragMode", "FreeHandDrawing", "Free hand draw", -1, HasMLState(mlsFreeHandDraw),
              always, 0, 0);
    // The four drag-mode entries share check group 1001. Their subs 0, 1, 3 and 2 match
    // DragModeCommand's switch, which keeps at most one drag bit set.
    if (Has(sc, scDrag))
        entry(scDrag, 0, "DragMode", "DragResizeObject", "Drag object", 1001, HasMLState(mlsDragFull), always, ssCtrl,
              'O');
    if (Has(sc, scEditNode))
        entry(scEditNode, 1, "DragMode", "DragInsertNodes", "One node", 1001, HasMLState(mlsDragInsertNode), always,
              ssCtrl, 'E');
    if (Has(sc, scOnlyMoveNode))
        entry(scOnlyMoveNode, 3, "DragMode", "DragNodes", "Move node", 1001, HasMLState(mlsDragNode), always, ssCtrl,
              'W');
    if (Has(sc, scRotate))
        entry(scRotate, 2, "DragMode", "RotateObject", "Rotate object", 1001, HasMLState(mlsDragRotate), always,
              ssCtrl, 'R');
    if (Has(sc, scDeleteNode))
        entry(scDeleteNode, 0, "CurrentObject", "DeleteNode", "Delete node", 0, false, always, 0, 0);
    // Bound to the Delete key without modifiers.
    if (Has(sc, scDelete))
        entry(scDelete, 0, "CurrentObject", "DeleteObject", "Delete object", 0, false, always, 0, platform::VK_DELETE);
    if (Has(sc, scShowNumbers))
        entry(scShowNumbers, 0, nullptr, "ShowNumbers", "Show numbers", -1, HasMLState(mlsShowNumbers), always, 0, 0);
    if (Has(sc, scShowNodes))
        entry(scShowNodes, 1, nullptr, "ShowNodes", "Show nodes", -1, HasMLState(mlsShowNodes), always, 0, 0);
    if (Has(sc, scFlip)) {
        entry(scFlip, 0, "Flip", "FlipHorizontal", "Flip horizontal", 0, false, always, 0, 0);
        entry(scFlip, 1, "Flip", "FlipVertical", "Flip vertical", 0, false, always, 0, 0);
    }
    if (Has(sc, scBringTo)) {
        entry(scBringTo, 0, "Order", "BringToFront", "Bring To Front", 0, false, always, 0, 0);
        entry(scBringTo, 1, "Order", "SendToBack", "Send To Back", 0, false, always, 0, 0);
        entry(scBringTo, 2, "Order", "BringForward", "Bring Forward", 0, false, always, 0, 0);
        entry(scBringTo, 3, "Order", "SendBackward", "Send Backward", 0, false, always, 0, 0);
    }
    if (Has(sc, scGroup)) {
        entry(scGroup, 0, "Group", "GroupObjects", "Group", 1003, false, always, 0, 0);
        entry(scGroup, 1, "Group", "UngroupObjects", "UnGroup", 1003, false, always, 0, 0);
    }
    if (Has(sc, scEdit)) {
        entry(scEdit, 0, "Edit", "Cut", "Cut", 0, false, always, ssCtrl, 'X');
        entry(scEdit, 1, "Edit", "Copy", "Copy", 0, false, always, ssCtrl, 'C');
        entry(scEdit, 2, "Edit", "Paste", "Paste", 0, false, always, ssCtrl, 'V');
    }
    if (Has(sc, scClear))
        entry(scClear, 0, nullptr, "Clear", "Clear", 0, false, always, 0, 0);
    // Shown only when GetImageRect succeeds. The rectangle itself is not used here.
    if (Has(sc, scSelectAll)) {
        TRect r;
        entry(scSelectAll, 0, nullptr, "SelectAll", "Select all", 0, false, GetImageRect(r), ssCtrl, 'A');
    }
    // Shown checked while a properties window is open for this layer.
    if (Has(sc, scProperties))
        entry(scProperties, 0, nullptr, "Properties", "Properties", 1002, FProperties != nullptr, always, 0, 0);
    // The base layer adds its own entries after these.
    TZGraphLayer::BuildCommands(Host);
}

bool TCustomMarkerLayer::IsCommandEnabled(int32_t Com, int32_t Sub)
{
    const TZMarkerObjectCollection& objects = *FObjects;
    // True when any selected object (SelectionIndex >= 0) passes Test. An empty collection gives
    // false.
    auto someSelected = [&](auto&& Test) {
        for (int32_t i = 0; i < objects.Count(); ++i)
            if (objects[i]->SelectionIndex >= 0 && Test(objects[i]))
                return true;
        return false;
    };
    switch (Com) {
    case scObjectType: return Sub >= otPoint && Sub <= otRatioEllipse && (FObjectType & ObjectTypeBit(TObjectType(Sub)));
    // Increase (sub 0) needs any selected line or polygon. Decrease (sub 1) needs one whose
    // smoothness is above 1, the same floor SmoothCommand keeps.
    case scSmooth:
        return someSelected([Sub](const TZMarkerObject* o) {
            return LineOrPolygon(o->OType) && (Sub == 0 || (Sub == 1 && o->Smooth() > 1));
        });
    // Needs a current object and node, nothing hovered (FHoverPosition 0), and one of the two node
    // drag modes. The object must be a line, a polygon or otNone.
    case scDeleteNode: {
        const TZMarkerObject* o = objects.Items(FCurrentObject);
        return objects.Count() > 0 && o && FCurrentNode >= 0 && FHoverPosition == 0 &&
               (HasMLState(mlsDragNode) || HasMLState(mlsDragInsertNode)) &&
               (LineOrPolygon(o->OType) || o->OType == otNone);
    }
    case scDelete:
    case scFlip: return objects.HasSelection();
    case scClear: return objects.Count() > 0;
    case scSelectAll: {
        TRect r;
        return GetImageRect(r);
    }
    // n is the first selected index and a the last. Example: five objects with 1 and 3 selected;
    // forward is enabled since 3 < 4, and backward since 1 > 0. A selected last object disables
    // both forward subs.
    case scBringTo: {
        int32_t n = -1, a = -1;
        for (int32_t i = 0; i < objects.Count(); ++i)
            if (objects[i]->SelectionIndex >= 0) {
                if (n < 0)
                    n = i;
                a = i;
            }
        if (n < 0)
            return false;
        return (Sub == 0 || Sub == 2) ? a < objects.Count() - 1 : n > 0;
    }
    // Cut and copy need a selection. Paste needs FClipboardHasData. Any other sub is disabled.
    case scEdit:
        if (Sub == 0 || Sub == 1)
            return objects.HasSelection();
        return Sub == 2 && FClipboardHasData;
    // Grouping (sub 0) needs more than one entry in FFrames. Ungrouping needs a selected object
    // whose group has at least two members; the count includes the object itself.
    case scGroup:
        if (Sub == 0)
            return FFrames && FFrames->Count() > 1;
        return someSelected([&objects](const TZMarkerObject* o) {
            int32_t members = 0;
            for (int32_t i = 0; i < objects.Count(); ++i)
                members += objects[i]->Group == o->Group;
            return members >= 2;
        });
    case scFreeHandDraw: return LineOrPolygon(FCurObjectType);
    // scFinishObject is never enabled. The default enables every other command below it in the
    // enum.
    case scFinishObject: return false;
    default: return Com >= 0 && Com < scFinishObject;
    }
}

void TCustomMarkerLayer::ExecuteCommand(QObject* Sender)
{
    if (!Sender)
        return;
    // The tag packs the command as Com*256 + Sub. Example: tag 770 gives com 3 and sub 2.
    const int32_t tag = platform::TagOf(Sender);
    const int32_t com = tag / 256, sub = tag % 256;
    // OnCommand is called with true before the handler and with false after it.
    if (OnCommand)
        OnCommand(this, com, sub, true);
    {
        // Watches whether the handler or OnCommand destroys the layer. If it does, the command
        // entries are not rebuilt.
        const QPointer<TCustomMarkerLayer> self(this);
        // Handlers see the Sender's tag as the sub-command alone. The scope writes the full tag
        // back when the block ends.
        TCommandScope scope(FExecuting, Sender, tag);
        platform::SetTag(Sender, sub);
        // While this is set, BuildCommands returns early, so state changes inside the handler do
        // not rebuild entries halfway through.
        FExecuting = true;
        switch (com) {
        case scObjectType: ObjectTypeCommand(Sender); break;
        case scSmooth: SmoothCommand(Sender); break;
        case scDrag:
        case scOnlyMoveNode:
        case scEditNode:
        case scRotate:
        case scFixObjectButtons:
        case scFreeHandDraw: DragModeCommand(Sender); break;
        case scDeleteNode: DeleteCurrentNode(Sender); break;
        case scDelete: DeleteSelected(); break;
        case scShowNumbers:
        case scShowNodes: ToggleShowCommand(Sender); break;
        case scClear: Clear(Sender); break;
        case scSelectAll: SelectAllCommand(Sender); break;
        case scBringTo: ReorderSelected(Sender); break;
        case scFlip: FlipSelected(Sender); break;
        case scProperties: ShowProperties(Sender); break;
        case scEdit:
            if (sub == 0 || sub == 1)
                CopyToClipboard(Sender);
            else if (sub == 2)
                PasteFromClipboard(Sender);
            break;
        case scGroup: GroupCommand(Sender); break;
        default: break;
        }
        if (OnCommand)
            OnCommand(this, com, sub, false);
        if (!self)
            return;
    }
    // Rebuilt afterwards so checked and enabled states match the new state. The same is done for
    // the Other() layer when it is also a marker layer.
    BuildCommands(nullptr);
    if (auto* twin = dynamic_cast<TCustomMarkerLayer*>(Other()))
        twin->BuildCommands(nullptr);
}

// ---------------------------------------------------------------------------
// Handlers

void TCustomMarkerLayer::ObjectTypeCommand(QObject* Sender)
{
    const int32_t sub = SubOf(Sender);
    // Values up to otNone are accepted, although the entries only use the drawable kinds.
    if (sub < otPoint || sub > otNone)
        return;
    TObjectType v = TObjectType(sub);
    // Without the lock, picking the current kind again switches drawing off (otNone). With the
    // lock on, the kind stays chosen.
    if (!HasMLState(mlsFixObjectButtons) && v == FCurObjectType)
        v = otNone;
    SetCurObjectType(v);
}

void TCustomMarkerLayer::DragModeCommand(QObject* Sender)
{
    TMLStateSet s = FMLState;
    TMLState bit;
    switch (SubOf(Sender)) {
    case 0: bit = mlsDragFull; break;
    case 1: bit = mlsDragInsertNode; break;
    case 2: bit = mlsDragRotate; break;
    case 3: bit = mlsDragNode; break;
    case 10: SetMLState(s ^ MLBit(mlsFixObjectButtons)); return;
    case 99: SetMLState(s ^ MLBit(mlsFreeHandDraw)); return;
    default: return;
    }
    // Picking the active drag mode clears all drag-mode bits. Otherwise the chosen bit replaces
    // whichever was set. Example: with mlsDragFull set, sub 3 clears it and sets mlsDragNode.
    if (s & MLBit(bit))
        s &= TMLStateSet(~DragModeBits);
    else
        s = TMLStateSet((s & ~DragModeBits) | MLBit(bit));
    SetMLState(s);
}

void TCustomMarkerLayer::ToggleShowCommand(QObject* Sender)
{
    const int32_t sub = SubOf(Sender);
    // Sub 0 flips the numbers display and sub 1 the nodes display; other subs do nothing.
    if (sub == 0)
        SetMLState(FMLState ^ MLBit(mlsShowNumbers));
    else if (sub == 1)
        SetMLState(FMLState ^ MLBit(mlsShowNodes));
}

void TCustomMarkerLayer::SmoothCommand(QObject* Sender)
{
    // When MirrorOpen() is false nothing is done, and the command is not passed on to the mirrored
    // layer either.
    if (!MirrorOpen())
        return;
    const int32_t sub = SubOf(Sender);
    // A selected object changes every member of its group, selected or not.
    for (int32_t i = 0; i < FObjects->Count(); ++i) {
        TZMarkerObject* sel = FObjects->Items(i);
        if (sel->SelectionIndex < 0)
            continue;
        const uint32_t group = sel->Group;
        for (int32_t j = 0; j < FObjects->Count(); ++j) {
            TZMarkerObject* o = FObjects->Items(j);
            if (o->Group != group)
                continue;
            // The change is bracketed by before and after notifications. A handler of the first
            // may remove the object, which the identity check below catches.
            FObjects->NotifyObject(true, oaSmooth, j);
            if (FObjects->Items(j) != o)
                continue; // gone in the event
            // Invalidated before and after so that both the old and the new outline are repainted.
            InvalidateObject(o);
            if (sub == 0) {
                // Increasing skips 1: smoothness 0 becomes 2, and 2 becomes 3. Decreasing stops at
                // 1.
                const int32_t s = o->Smooth() + 1;
                o->SetSmooth(s == 1 ? 2 : s);
            } else if (sub == 1 && o->Smooth() > 1)
                o->SetSmooth(o->Smooth() - 1);
            InvalidateObject(o);
            FObjects->NotifyObject(false, oaSmooth, j);
        }
    }
    UpdateSelectionFrames();
    FlushHostInvalidates();
    // The same Sender is passed on, so the mirrored layer reads the same sub-command.
    MirrorTo([Sender](TCustomMarkerLayer* L) { L->SmoothCommand(Sender); });
}

void TCustomMarkerLayer::DeleteCurrentNode(QObject* Sender)
{
    if (!MirrorOpen())
        return;
    TZMarkerObject* o = FObjects->Items(FCurrentObject);
    // Acts only when nothing is hovered (FHoverPosition 0 and no segment) and the object has
    // nodes.
    if (o && FHoverPosition == 0 && FHoverSegment < 0 && o->NodeCount() > 0) {
        SetEditing(false);
        // Single-node objects and two-node shapes cannot lose one node, so the whole object is
        // deleted.
        if (o->NodeCount() == 1 || TwoNodeKinds(o->OType))
            DeleteObject(FCurrentObject);
        else {
            // An out-of-range current node falls back to the last one. Example: a five-node
            // polygon with FCurrentNode -1 loses node 4.
            const int32_t k = FCurrentNode >= 0 && FCurrentNode < o->NodeCount() ? FCurrentNode : o->NodeCount() - 1;
            InvalidateObject(o);
            o->DeleteNode(k);
            // Repainted again only if the object is still at that index after DeleteNode.
            if (FObjects->Items(FCurrentObject) == o)
                InvalidateObject(o);
            FlushHostInvalidates();
            FCurrentNode = -1;
            FCurrentObject = -1;
        }
    }
    MirrorTo([Sender](TCustomMarkerLayer* L) { L->DeleteCurrentNode(Sender); });
}

void TCustomMarkerLayer::SelectAllCommand(QObject*)
{
    // Select-all adds a rectangle, so when rectangles are allowed both the current and the
    // remembered kind become otRect.
    if (FObjectType & ObjectTypeBit(otRect))
        FCurObjectType = FRememberedType = otRect;
    FFinished = true;
    TRect r;
    if (!GetImageRect(r))
        return;
    // Before the add the index is the last existing object; after it, the new one. Example: with 3
    // objects, 2 is notified before and 3 after.
    FObjects->NotifyObject(true, oaAdd, FObjects->Count() - 1);
    TZMarkerObject* added = AddRectangles({r}, 0);
    ApplyOnly();
    FObjects->NotifyObject(false, oaAdd, FObjects->Count() - 1);
    // Refreshed only if the rectangle is still in the collection after the notifications.
    if (added && added->Index() >= 0)
        RefreshObjects(added);
}

void TCustomMarkerLayer::FlipSelected(QObject* Sender)
{
    const int32_t sub = SubOf(Sender);
    if (sub != 0 && sub != 1)
        return;
    for (int32_t i = 0; i < FObjects->Count(); ++i) {
        TZMarkerObject* sel = FObjects->Items(i);
        if (sel->SelectionIndex < 0)
            continue;
        double minX, minY, maxX, maxY;
        // The box covers the selected object's whole group. An empty box (min above max) skips the
        // object.
        sel->GetGroupBounds(minX, minY, maxX, maxY, false);
        if (minX > maxX || minY > maxY)
            continue;
        const uint32_t group = sel->Group;
        for (int32_t j = 0; j < FObjects->Count(); ++j) {
            TZMarkerObject* o = FObjects->Items(j);
            if (o->Group != group)
                continue;
            InvalidateObject(o);
            for (int32_t k = 0; k < o->NodeCount(); ++k) {
                const TDoublePoint p = o->GetNode(k);
                // Mirrors each node across the box centre, x' = minX + maxX - x. Example: with a
                // box from 10 to 30, x 12 becomes 28. Sub 0 flips horizontally and sub 1
                // vertically.
                o->SetNode(k, sub == 0 ? TDoublePoint{minX + maxX - p.X, p.Y} : TDoublePoint{p.X, minY + maxY - p.Y});
            }
            InvalidateObject(o);
        }
    }
    FlushHostInvalidates();
}

void TCustomMarkerLayer::ReorderSelected(QObject* Sender)
{
    if (!MirrorOpen())
        return;
    int32_t sub = SubOf(Sender);
    const int32_t count = FObjects->Count();
    // n is the first selected index and a the last, as in IsCommandEnabled.
    int32_t n = -1, a = -1;
    for (int32_t i = 0; i < count; ++i)
        if (FObjects->Items(i)->SelectionIndex >= 0) {
            if (n < 0)
                n = i;
            a = i;
        }
    if (n >= 0 && sub >= 0 && sub <= 3) {
        // Moving one step forward when the last selected object is already last or next to last is
        // the same as bringing to front. Likewise, one step back from index 0 or 1 becomes sending
        // to back.
        if (sub == 2 && a + 2 >= count)
            sub = 0;
        if (sub == 3 && n <= 1)
            sub = 1;
        const bool forward = sub == 0 || sub == 2;
        // The same condition that enables the entries, checked again here.
        if (forward ? a < count - 1 : n > 0) {
            // The range that will change is repainted before anything moves.
            if (forward)
                for (int32_t i = n; i < count; ++i)
                    InvalidateObject(FObjects->Items(i));
            else
                for (int32_t i = a; i >= 0; --i)
                    InvalidateObject(FObjects->Items(i));
            // The selected objects in scan order; an entry whose object moves
            // is pointed at its copy, so no entry is ever left dangling.
            std::vector<TZMarkerObject*> pending;
            std::vector<bool> moved;
            // Forward moves scan from n up to a, backward moves from a down to n. With front
            // (appended at the end) and back (inserted at 0), this keeps the relative order.
            // Example: sending back with 2 and 4 selected inserts 4 and then 2 at index 0, giving
            // 2, 4.
            for (int32_t i = forward ? n : a; forward ? i <= a : i >= n; i += forward ? 1 : -1)
                if (FObjects->Items(i)->SelectionIndex >= 0)
                    pending.push_back(FObjects->Items(i));
            moved.assign(pending.size(), false);
            // The insertion point for one-step moves: just past the object that follows the last
            // selected one, or just before the first selected one. Front and back ignore it.
            int32_t pos = sub == 2 ? a + 2 : sub == 3 ? n - 1 : 0;
            for (size_t p = 0; p < pending.size(); ++p) {
                if (moved[p])
                    continue;
                TZMarkerObject* first = pending[p];
                // A group moves as a whole, unselected members included.
                std::vector<TZMarkerObject*> members{first};
                for (int32_t i = 0; i < FObjects->Count(); ++i)
                    if (FObjects->Items(i) != first && FObjects->Items(i)->Group == first->Group)
                        members.push_back(FObjects->Items(i));
                uint32_t group = 0;
                for (size_t m = 0; m < members.size(); ++m) {
                    TZMarkerObject* src = members[m];
                    const int32_t target = sub == 0 ? FObjects->Count() : sub == 1 ? 0 : std::max(pos, 0);
                    TZMarkerObject* copy = FObjects->Insert(target);
                    // The copy takes over the source's Operation and SelectionIndex as well, so
                    // the selection survives the move.
                    copy->Assign(*src);
                    copy->Operation = src->Operation;
                    copy->SelectionIndex = src->SelectionIndex;
                    // All copies of one group end with the group value of its first copy.
                    if (m == 0)
                        group = copy->Group;
                    else
                        copy->Group = group;
                    // Pending entries for a moved object point at its copy and are marked moved,
                    // so a selected member of a group already handled is skipped later.
                    for (size_t q = 0; q < pending.size(); ++q)
                        if (pending[q] == src) {
                            pending[q] = copy;
                            moved[q] = true;
                        }
                    // The source's index is looked up only now, because the insert may have
                    // shifted it.
                    FObjects->Delete(src->Index());
                    // The next member goes after the copy (forward) or in
                    // front of it (backward).
                    pos = sub == 2 ? copy->Index() + 1 : copy->Index();
                }
            }
            // Indices have changed, so the current object is cleared and every object is
            // repainted.
            FCurrentObject = -1;
            for (int32_t i = 0; i < FObjects->Count(); ++i)
                InvalidateObject(FObjects->Items(i));
            FlushHostInvalidates();
        }
    }
    MirrorTo([Sender](TCustomMarkerLayer* L) { L->ReorderSelected(Sender); });
}

void TCustomMarkerLayer::GroupCommand(QObject* Sender)
{
    if (!MirrorOpen())
        return;
    const int32_t sub = SubOf(Sender);
    // Collects the groups that contain a selected object; each group is counted once.
    std::set<uint32_t> groups;
    for (int32_t i = 0; i < FObjects->Count(); ++i)
        if (FObjects->Items(i)->SelectionIndex >= 0)
            groups.insert(FObjects->Items(i)->Group);
    if (!groups.empty() && (sub == 0 || sub == 1)) {
        if (sub == 0) {
            // Group: every object in those groups takes the value FGroupCounter. The selection is
            // then rebuilt from the first member found, and the counter moves on.
            const uint32_t g = FGroupCounter;
            for (int32_t i = 0; i < FObjects->Count(); ++i)
                if (groups.count(FObjects->Items(i)->Group))
                    FObjects->Items(i)->Group = g;
            SetSelection(false, false);
            for (int32_t i = 0; i < FObjects->Count(); ++i)
                if (FObjects->Items(i)->Group == g) {
                    FCurrentObject = i;
                    SetSelection(true, false);
                    break;
                }
            ++FGroupCounter;
        } else {
            // Ungroup: every object in those groups gets a fresh number of its own. b marks where
            // this call's numbers start.
            const uint32_t b = FGroupCounter;
            for (int32_t i = 0; i < FObjects->Count(); ++i)
                if (groups.count(FObjects->Items(i)->Group))
                    FObjects->Items(i)->Group = FGroupCounter++;
            SetSelection(false, false);
            for (int32_t i = 0; i < FObjects->Count(); ++i) {
                const uint32_t g = FObjects->Items(i)->Group;
                // Unsigned range test, true only for numbers handed out in this call, even across
                // wraparound. Example: with b 7 and the counter now 10, group 8 gives 1 < 3, which
                // is true; group 5 gives a huge value, which is false.
                if (g - b < FGroupCounter - b) {
                    FCurrentObject = i;
                    SetSelection(true, false);
                }
            }
        }
        FCurrentObject = -1;
    }
    MirrorTo([Sender](TCustomMarkerLayer* L) { L->GroupCommand(Sender); });
}

// ---------------------------------------------------------------------------
// Properties window

TfrmGraphProperties* TCustomMarkerLayer::PropertiesWindow() const
{
    // Null when no properties window is open for this layer.
    return static_cast<TfrmGraphProperties*>(FProperties.data());
}

void TCustomMarkerLayer::ShowProperties(QObject*)
{
    // Only one window per layer: asking again brings the open one to the front.
    if (TfrmGraphProperties* open = PropertiesWindow()) {
        open->raise();
        open->activateWindow();
        return;
    }
    // The window has no parent. It deletes itself on close, and its destroyed signal leads to
    // PropertiesClosed.
    auto* form = new TfrmGraphProperties(nullptr);
    FProperties = form;
    QObject::connect(form, &QObject::destroyed, this, [this](QObject* Gone) { PropertiesClosed(Gone); });
    // The layer is set before the window is shown, so the first activation already has a layer to
    // read.
    form->SetLayer(this);
    // Shown active, like the window it stands for: activation fills the lists.
    form->show();
    form->activateWindow();
}

void TCustomMarkerLayer::PropertiesClosed(QObject*)
{
    // Rebuilds the entries so Properties no longer shows checked, except while the layer itself is
    // being destroyed.
    FProperties = nullptr;
    if (!FDestroying)
        BuildCommands(nullptr);
}

void TCustomMarkerLayer::RefreshProperties()
{
    if (TfrmGraphProperties* form = PropertiesWindow())
        form->RefreshObjects();
}

void TCustomMarkerLayer::UseGlyph(const char* Name)
{
    std::string_view bytes;
    QImage picture;
    // The glyph stays as it is when the BITMAP resource is missing or cannot be decoded as an
    // image.
    if (resources::FindResource("BITMAP", Name, bytes) &&
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size())))
        SetGlyph(&picture);
}

void TCustomMarkerLayer::CloseProperties()
{
    if (QWidget* form = FProperties.data()) {
        // Cleared and disconnected before the delete, so PropertiesClosed does not run. The window
        // is detached from the layer so its teardown does not reach back into it.
        FProperties = nullptr;
        QObject::disconnect(form, &QObject::destroyed, this, nullptr);
        static_cast<TfrmGraphProperties*>(form)->SetLayer(nullptr);
        delete form;
    }
}

} // namespace imageview
