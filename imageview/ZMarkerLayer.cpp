/*
 * Implements a layer of marker objects drawn over an image in one or more hosts, and lets the
 * mouse create, edit, rotate, select and resize them. The objects live in FObjects. Each selected
 * group gets an eight-node frame object in FFrames, linked by the member's SelectionIndex. Many
 * setters return at once when MirrorOpen is false, and otherwise replay themselves on a twin
 * marker layer through MirrorTo. Repaints are queued per host by InvalidateObject and sent by one
 * FlushHostInvalidates once a change is done. Changes are bracketed by Before and After
 * NotifyObject events, and objects are looked up again after a Before event because a handler may
 * change the collection.
 */
#include "imageview/ZMarkerLayer.h"

#include <QMenu>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "imageview/ZImage.h"

namespace imageview {

namespace {

// Holding any of these keys passes the mouse event straight to the base layer and skips all marker
// editing.
constexpr TShiftState kModifiers = ssShift | ssAlt | ssCtrl;

// True for the kinds from otRect through otRatioEllipse, which are complete once they have two
// nodes; this relies on those enumerators being contiguous.
bool TwoNodeKind(TObjectType T) { return T >= otRect && T <= otRatioEllipse; }

} // namespace

// Starts with a lime pen and a clear brush, so new objects are drawn as outlines only; FObjects is
// owned by this layer.
TCustomMarkerLayer::TCustomMarkerLayer(QObject* Owner) : TZGraphLayer(Owner)
{
    FPen.Color = platform::clLime;
    FBrush.Style = platform::bsClear;
    FObjects = std::make_unique<TZMarkerObjectCollection>(this);
    Caption = LayerText("Marker");
    UseGlyph("MARKER");
}

TCustomMarkerLayer::~TCustomMarkerLayer()
{
    // FDestroying is set first, so Clear skips the selection reset, the repaint and the replay on
    // the twin; the frames go before Clear, and the collection goes last because Clear still uses
    // it.
    FDestroying = true;
    FPixelOutline.clear();
    CloseProperties();
    FFrames.reset();
    Clear(nullptr);
    FObjects.reset();
}

void TCustomMarkerLayer::MirrorTo(const std::function<void(TCustomMarkerLayer*)>& Step)
{
    // Step runs only when the layer RunOnOther passes in is a TCustomMarkerLayer; callers use this
    // to replay a setter on the twin.
    RunOnOther([&Step](TCustomZGraphLayer* Other) {
        if (auto* twin = dynamic_cast<TCustomMarkerLayer*>(Other))
            Step(twin);
    });
}

void TCustomMarkerLayer::SetEditing(bool Value)
{
    // Records the flag and sets or clears host flag bit 8 to match it.
    FEditing = Value;
    if (Value)
        SetHostFlagBits(8, 0);
    else
        SetHostFlagBits(0, 8);
}

void TCustomMarkerLayer::SetCursorOf(QObject* Sender, int32_t Cursor)
{
    // Only a TZControl sender gets the cursor; any other sender is ignored.
    if (auto* view = qobject_cast<TZControl*>(Sender))
        view->SetCursor(Cursor);
}

// ---------------------------------------------------------------------------
// Style of the layer

void TCustomMarkerLayer::SetPen(const platform::TPen& Value)
{
    // Pens are compared field by field, so an equal pen causes no restyling and no repaint.
    if (Value.Color == FPen.Color && Value.Width == FPen.Width && Value.Style == FPen.Style && Value.Mode == FPen.Mode)
        return;
    FPen = Value;
    // Pushes the layer style to every object (style code 8) before the repaint.
    FObjects->ApplyLayerStyle(8);
    // With nullptr, RefreshObjects queues each host whole, and it does nothing when there are no
    // objects.
    RefreshObjects(nullptr);
}

void TCustomMarkerLayer::SetBrush(const platform::TBrush& Value)
{
    if (Value.Color == FBrush.Color && Value.Style == FBrush.Style)
        return;
    FBrush = Value;
    FObjects->ApplyLayerStyle(7);
    RefreshObjects(nullptr);
}

void TCustomMarkerLayer::SetSize(int32_t Value)
{
    if (Value == FSize)
        return;
    FSize = Value;
    FObjects->ApplyLayerStyle(2);
    RefreshObjects(nullptr);
}

void TCustomMarkerLayer::SetMarkerStyle(TMarkerStyle Value)
{
    if (Value == FMarkerStyle)
        return;
    FMarkerStyle = Value;
    FObjects->ApplyLayerStyle(4);
    RefreshObjects(nullptr);
}

void TCustomMarkerLayer::SetSmooth(int32_t Value)
{
    // Zero is taken as 1 and values are capped at MaxSmooth before the equality check, so setting
    // 0 while the value is 1 changes nothing.
    if (Value == 0)
        Value = 1;
    Value = std::min(Value, MaxSmooth);
    if (Value == FSmooth)
        return;
    FSmooth = Value;
    FObjects->ApplyLayerStyle(3);
    RefreshObjects(nullptr);
}

void TCustomMarkerLayer::SetArrowStyle(TArrowStyle Value)
{
    if (Value == FArrowStyle)
        return;
    FArrowStyle = Value;
    FObjects->ApplyLayerStyle(5);
    RefreshObjects(nullptr);
}

void TCustomMarkerLayer::SetMarchingAnts(bool Value)
{
    if (Value == FMarchingAnts)
        return;
    FMarchingAnts = Value;
    FObjects->ApplyLayerStyle(6);
    // Only the ants flag changes here, so the hosts are repainted only when there is something to
    // draw.
    if (FObjects->Count() > 0)
        InvalidateHosts();
}

void TCustomMarkerLayer::SetShadowColor(TColor Value)
{
    if (Value == FShadowColor)
        return;
    FShadowColor = Value;
    // The shadow colour is read only while painting, so no object style is pushed; only the hosts
    // are repainted.
    InvalidateHosts();
}

void TCustomMarkerLayer::SetStandardCommand(uint32_t Value)
{
    if (Value == FStandardCommand)
        return;
    FStandardCommand = Value;
    // The command set is rebuilt from the new standard commands.
    BuildCommands(nullptr);
}

void TCustomMarkerLayer::SetObjectActions(TObjectActions Value)
{
    // When MirrorOpen is false nothing happens, and the value is not replayed on the twin either.
    if (!MirrorOpen())
        return;
    FObjects->ObjectActions = Value;
    MirrorTo([Value](TCustomMarkerLayer* L) { L->SetObjectActions(Value); });
}

void TCustomMarkerLayer::SetMarkerActions(TMarkerActions Value)
{
    if (!MirrorOpen())
        return;
    FObjects->MarkerActions = Value;
    MirrorTo([Value](TCustomMarkerLayer* L) { L->SetMarkerActions(Value); });
}

// ---------------------------------------------------------------------------
// Modes and kinds

void TCustomMarkerLayer::SetMLState(TMLStateSet Value)
{
    if (!MirrorOpen())
        return;
    if (Value != FMLState) {
        const TMLStateSet old = FMLState;
        FMLState = Value;
        // While loading, only the stored state changes and none of its side effects run.
        if (!Loading()) {
            // set holds the bits just turned on and cleared holds the bits just turned off; for
            // example, going from {mlsShowNodes} to {mlsShowNodes, mlsDragNode} gives set =
            // {mlsDragNode} and an empty cleared, which drops the selection.
            const TMLStateSet set = Value & ~old, cleared = old & ~Value;
            const TMLStateSet dragModes =
                MLBit(mlsDragCustom) | MLBit(mlsDragInsertNode) | MLBit(mlsDragNode) | MLBit(mlsDragRotate);
            // Entering any drag mode, or leaving full-object dragging, drops the selection on this
            // layer and on its twin.
            if ((set & dragModes) || (cleared & MLBit(mlsDragFull)))
                SetSelection(false, true);
            // Turning mlsFixObjectButtons off remembers the kind being drawn and stops drawing;
            // turning it back on restores that kind.
            if (cleared & MLBit(mlsFixObjectButtons)) {
                FRememberedType = FCurObjectType;
                FCurObjectType = otNone;
            } else if (set & MLBit(mlsFixObjectButtons))
                FCurObjectType = FRememberedType;
            BuildCommands(nullptr);
            // When mlsOnly is newly set, all objects but the last are deleted at once.
            if (set & MLBit(mlsOnly))
                ApplyOnly();
            const TMLStateSet changed = set | cleared;
            // Showing numbers and showing nodes are object styles, so the changed one is pushed to
            // every object, and a single repaint covers both.
            if (changed & MLBit(mlsShowNumbers))
                FObjects->ApplyLayerStyle(0);
            if (changed & MLBit(mlsShowNodes))
                FObjects->ApplyLayerStyle(1);
            if (changed & (MLBit(mlsShowNumbers) | MLBit(mlsShowNodes)))
                RefreshObjects(nullptr);
        }
    }
    // The twin gets the value even when this layer already had it or is loading.
    MirrorTo([Value](TCustomMarkerLayer* L) { L->SetMLState(Value); });
}

void TCustomMarkerLayer::SetCurObjectType(TObjectType Value)
{
    if (!MirrorOpen())
        return;
    // Only otNone, or a kind below otNone that FObjectType allows, is taken; any other value
    // leaves this layer unchanged but is still passed to the twin. Taking a kind marks drawing as
    // finished, so the next click starts a new object.
    if (Value == otNone || (Value < otNone && (FObjectType & ObjectTypeBit(Value)))) {
        FCurObjectType = Value;
        FRememberedType = Value;
        FFinished = true;
    }
    MirrorTo([Value](TCustomMarkerLayer* L) { L->SetCurObjectType(Value); });
}

void TCustomMarkerLayer::SetObjectType(TObjectTypeSet Value)
{
    // Bits outside AllObjectTypes are dropped, and an empty set becomes points only.
    Value &= AllObjectTypes;
    if (Value == FObjectType)
        return;
    if (Value == 0)
        Value = ObjectTypeBit(otPoint);
    FObjectType = Value;
    // If the current kind is none or no longer allowed, the first allowed kind in enumeration
    // order from otPoint to otRatioEllipse becomes both current and remembered.
    if (FCurObjectType >= otNone || !(Value & ObjectTypeBit(FCurObjectType)))
        for (int t = otPoint; t <= otRatioEllipse; ++t)
            if (Value & ObjectTypeBit(TObjectType(t))) {
                FCurObjectType = FRememberedType = TObjectType(t);
                break;
            }
}

// ---------------------------------------------------------------------------
// Objects

void TCustomMarkerLayer::Clear(QObject* Sender)
{
    if (!MirrorOpen())
        return;
    if (FObjects->Count() > 0) {
        // Clearing marks drawing as finished, so no half-drawn object is resumed.
        FFinished = true;
        if (!FDestroying)
            SetSelection(false, false);
        FCurrentObject = -1;
        // Events are sent only when a Sender is given; a nullptr Sender clears silently, as the
        // destructor does.
        if (Sender)
            FObjects->NotifyObject(true, oaClearAll, -1);
        FObjects->Clear();
        // What was drawn goes: the whole layer is repainted.
        if (!FDestroying)
            InvalidateHosts();
        if (Sender)
            FObjects->NotifyObject(false, oaClearAll, -1);
    }
    // A layer that goes away leaves its twin's objects alone.
    if (!FDestroying)
        MirrorTo([Sender](TCustomMarkerLayer* L) { L->Clear(Sender); });
}

void TCustomMarkerLayer::SetCurrentObject(int32_t Index)
{
    if (!MirrorOpen())
        return;
    // Any negative index means there is no current object.
    if (Index < 0)
        Index = -1;
    // Indexes at or past the end are ignored here but are still passed to the twin.
    if (Index != FCurrentObject && Index < FObjects->Count()) {
        // Invalidation and highlight events happen only when the layer is visible in some host;
        // otherwise only the index changes.
        const bool shown = HostCount() > 0 && Visible();
        // Each half runs only when Items returns an object for its index; the old object loses its
        // highlight before the new one gains it.
        if (TZMarkerObject* old = FObjects->Items(FCurrentObject); old && shown) {
            FObjects->NotifyObject(false, oaRemHighLight, FCurrentObject);
            InvalidateObject(old);
        }
        FCurrentObject = Index;
        if (TZMarkerObject* o = FObjects->Items(Index); o && shown) {
            InvalidateObject(o);
            FObjects->NotifyObject(true, oaHighlight, Index);
        }
        // One flush covers the areas of both the old and the new object.
        FlushHostInvalidates();
        BuildCommands(nullptr);
    }
    MirrorTo([Index](TCustomMarkerLayer* L) { L->SetCurrentObject(Index); });
}

void TCustomMarkerLayer::SetHover(const TObjectHit& Hit, bool NodeOnly)
{
    if (!MirrorOpen())
        return;
    // With NodeOnly set, only hits whose Position is 0 are taken; an edge hit leaves the hover and
    // the current object as they were.
    if (!(NodeOnly && Hit.Position != 0)) {
        // Node, segment and position are taken only from a hit on an object; a miss keeps them and
        // just clears the current object.
        if (Hit.ObjectIndex >= 0) {
            FCurrentNode = Hit.NodeIndex;
            FHoverSegment = Hit.SegmentIndex;
            FHoverPosition = Hit.Position;
        }
        SetCurrentObject(Hit.ObjectIndex);
    }
    MirrorTo([Hit, NodeOnly](TCustomMarkerLayer* L) { L->SetHover(Hit, NodeOnly); });
}

void TCustomMarkerLayer::InvalidateGroup(TZMarkerObject* Object)
{
    // Queues a repaint of every object that shares Object's group, Object included.
    for (int32_t i = 0; i < FObjects->Count(); ++i)
        if (FObjects->Items(i)->Group == Object->Group)
            InvalidateObject(FObjects->Items(i));
}

void TCustomMarkerLayer::DeleteObject(int32_t Index)
{
    if (!MirrorOpen())
        return;
    // An index with no object does nothing here but is still replayed on the twin.
    if (TZMarkerObject* first = FObjects->Items(Index)) {
        // Each host is queued whole, because the whole group is removed.
        for (int32_t i = 0; i < HostCount(); ++i)
            QueueHostInvalidate(GetHost(i), nullptr);
        // The members go from the lowest index up; each is looked up again
        // after every removal, as events may move the others.
        const uint32_t group = first->Group;
        std::vector<TZMarkerObject*> members;
        for (int32_t i = 0; i < FObjects->Count(); ++i)
            if (FObjects->Items(i)->Group == group)
                members.push_back(FObjects->Items(i));
        for (TZMarkerObject* m : members) {
            int32_t at = -1;
            for (int32_t i = 0; i < FObjects->Count(); ++i)
                if (FObjects->Items(i) == m) {
                    at = i;
                    break;
                }
            if (at < 0)
                continue;
            // Keeps FCurrentObject on the same object: it moves down one when an earlier object
            // goes and becomes -1 when the current object goes. For example, deleting index 2
            // while index 5 is current makes 4 current.
            if (at < FCurrentObject)
                --FCurrentObject;
            else if (at == FCurrentObject)
                FCurrentObject = -1;
            // A selected member's frame is deleted and every higher SelectionIndex moves down one,
            // so the indexes still match FFrames; when the last frame goes, the frame collection
            // is freed.
            if (const int32_t sel = m->SelectionIndex; sel >= 0 && FFrames) {
                for (int32_t i = 0; i < FObjects->Count(); ++i)
                    if (FObjects->Items(i)->SelectionIndex > sel)
                        --FObjects->Items(i)->SelectionIndex;
                if (TZMarkerObject* frame = FFrames->Items(sel)) {
                    InvalidateObject(frame);
                    FFrames->Delete(sel);
                }
                if (FFrames->Count() == 0)
                    FFrames.reset();
                m->SelectionIndex = -1;
                // Frame indexes have shifted, so the frame and handle under the mouse, and any
                // dragged handle, are forgotten.
                FFrameUnderMouse = FHandleUnderMouse = FHandleDragged = -1;
            }
            FObjects->NotifyObject(true, oaDelete, at);
            // The Before event may have moved it.
            if (FObjects->Items(at) != m)
                for (int32_t i = 0; i < FObjects->Count(); ++i)
                    if (FObjects->Items(i) == m)
                        at = i;
            // The object is deleted only if it is still in the collection; if a Before handler
            // removed it, no After event is sent.
            if (FObjects->Items(at) == m) {
                FObjects->Delete(at);
                FObjects->NotifyObject(false, oaDelete, at);
            }
        }
        FlushHostInvalidates();
        FFinished = true;
    }
    MirrorTo([Index](TCustomMarkerLayer* L) { L->DeleteObject(Index); });
}

void TCustomMarkerLayer::DeleteSelected()
{
    // Host invalidation is held off during the loop, so all deletions are painted by the one flush
    // at the end.
    HostInvalidateEnabled() = false;
    // Each round deletes the group of the first selected object, so a selection that spans several
    // groups takes several rounds.
    for (;;) {
        int32_t selected = -1;
        for (int32_t i = 0; i < FObjects->Count() && selected < 0; ++i)
            if (FObjects->Items(i)->SelectionIndex >= 0)
                selected = i;
        if (selected < 0)
            break;
        const int32_t before = FObjects->Count();
        DeleteObject(selected);
        if (FObjects->Count() == before)
            break; // refused: nothing more will go
    }
    HostInvalidateEnabled() = true;
    FlushHostInvalidates();
}

TZMarkerObject* TCustomMarkerLayer::AddRectangles(const std::vector<TRect>& Rects, int32_t)
{
    // Adds one two-node rectangle per entry, from its top-left to its bottom-right, but only when
    // rectangles are allowed; the unnamed second parameter is not used. Returns the last object
    // added, or nullptr for an empty list.
    if (!(FObjectType & ObjectTypeBit(otRect)))
        return nullptr;
    TZMarkerObject* last = nullptr;
    for (const TRect& r : Rects) {
        last = FObjects->Add();
        last->OType = otRect;
        last->SetMarchingAnts(FMarchingAnts);
        last->AddNode(-1, r.Left, r.Top);
        last->AddNode(-1, r.Right, r.Bottom);
        FFinished = true;
        // Under mlsOnly this deletes the earlier objects, so the last object is looked up again
        // rather than reused.
        ApplyOnly();
        last = FObjects->Items(FObjects->Count() - 1);
    }
    return last;
}

void TCustomMarkerLayer::ApplyOnly()
{
    // In mlsOnly mode only the last object is kept. Deleting from the back leaves the lower
    // indexes valid, but DeleteObject removes whole groups, so a member of the last object's group
    // takes the last object with it.
    if (!HasMLState(mlsOnly))
        return;
    for (int32_t i = FObjects->Count() - 2; i >= 0; --i)
        DeleteObject(i);
}

void TCustomMarkerLayer::ScrollToObject(int32_t Index)
{
    // A bad index clears the current object. Otherwise Index becomes current without events or
    // highlighting, and each host that can scroll is centred on the object's first node.
    TZMarkerObject* o = FObjects->Items(Index);
    if (!o) {
        SetCurrentObject(-1);
        return;
    }
    FCurrentObject = Index;
    if (o->NodeCount() == 0)
        return;
    const TDoublePoint p = o->GetNode(0);
    for (int32_t i = 0; i < HostCount(); ++i)
        if (auto* scroll = dynamic_cast<IZScrollSupport*>(HostWindowOf(GetHost(i))))
            scroll->CenterImagePoint(int32_t(Stereo()), p.X, p.Y);
}

bool TCustomMarkerLayer::GetImageRect(TRect& R)
{
    // The size comes from the first host that reports one; when none does, R is left unchanged and
    // false is returned.
    for (int32_t i = 0; i < HostCount(); ++i)
        if (auto* size = dynamic_cast<IZImageSize*>(GetHost(i))) {
            int32_t w = 0, h = 0;
            if (size->GetImageSize(w, h)) {
                R = TRect{0, 0, w, h};
                return true;
            }
        }
    return false;
}

void TCustomMarkerLayer::InvalidateObject(TZMarkerObject* Object)
{
    // For each host, queues the object's bounds in parent coordinates when the host has a canvas,
    // and otherwise the whole host; a nullptr Object always queues whole hosts.
    for (int32_t i = 0; i < HostCount(); ++i) {
        QObject* host = GetHost(i);
        auto* izc = dynamic_cast<IZCanvasSupport*>(host);
        if (Object && izc && izc->GetCanvas()) {
            TRect r;
            Object->GetBoundsRect(izc, r);
            ImageRectToParentRect(r, izc, host);
            QueueHostInvalidate(host, &r);
        } else
            QueueHostInvalidate(host, nullptr);
    }
}

void TCustomMarkerLayer::RefreshObjects(TZMarkerObject* Object)
{
    if (FObjects->Count() == 0)
        return;
    InvalidateObject(Object);
    FlushHostInvalidates();
}

void TCustomMarkerLayer::ObjectAt(IZCanvasSupport* IZC, TObjectHit& Hit, double X, double Y)
{
    Hit.ObjectIndex = -1;
    // With no drag mode set, nothing is hit.
    if (!(FMLState & DragModeBits))
        return;
    const bool inside = HasMLState(mlsDragFull);
    // Searches from the last object, which is drawn on top, down to the first, and stops at the
    // first active object hit on a node, on an edge or, under mlsDragFull, inside.
    for (int32_t i = FObjects->Count() - 1; i >= 0; --i) {
        TZMarkerObject* o = FObjects->Items(i);
        if (!(o->Operation & opActive))
            continue;
        o->HitTest(IZC, inside, X, Y, Hit);
        if (Hit.NodeIndex >= 0 || Hit.SegmentIndex >= 0 || Hit.Inside) {
            Hit.ObjectIndex = i;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Selection

bool TCustomMarkerLayer::FrameNodes(TZMarkerObject* Object, TZMarkerObject* Frame)
{
    double x1, y1, x2, y2;
    // The first call (false) only checks that the group has outline points, with x1 > x2 meaning
    // none; the frame uses the bounds from the second call (true).
    Object->GetGroupBounds(x1, y1, x2, y2, false);
    if (x1 > x2 || y1 > y2)
        return false; // a group without outline points gets no frame
    Object->GetGroupBounds(x1, y1, x2, y2, true);
    const double s = FSelRectOffset;
    // The box grows by FSelRectOffset on each side; for example, bounds 10..20 with an offset of 4
    // give 6..24, with the middle handles at 15.
    x1 -= s, y1 -= s, x2 += s, y2 += s;
    const double cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // The eight handles run clockwise from the top-left: corners at 0, 2, 4 and 6 and edge middles
    // at 1, 3, 5 and 7. Nodes 0 and 4 are therefore opposite corners, which the rest of the layer
    // reads as the frame box.
    const TDoublePoint nodes[8] = {{x1, y1}, {cx, y1}, {x2, y1}, {x2, cy}, {x2, y2}, {cx, y2}, {x1, y2}, {x1, cy}};
    // A frame without exactly eight nodes is rebuilt; a frame with eight has its nodes moved in
    // place.
    if (Frame->NodeCount() != 8) {
        Frame->Marker().clear();
        for (const TDoublePoint& p : nodes)
            Frame->AddNode(-1, p.X, p.Y);
    } else
        for (int32_t i = 0; i < 8; ++i)
            Frame->SetNode(i, nodes[i]);
    return true;
}

void TCustomMarkerLayer::SelectCurrent()
{
    TZMarkerObject* c = FObjects->Items(FCurrentObject);
    if (!c)
        return;
    // A group that already has a selected member is not framed a second time.
    for (int32_t i = 0; i < FObjects->Count(); ++i)
        if (FObjects->Items(i)->Group == c->Group && FObjects->Items(i)->SelectionIndex >= 0)
            return;
    double x1, y1, x2, y2;
    c->GetGroupBounds(x1, y1, x2, y2, false);
    if (x1 > x2 || y1 > y2)
        return;
    const int32_t index = FCurrentObject;
    // The index is kept because the Before handler may change the collection; if the object is no
    // longer at that index, nothing is selected.
    FObjects->NotifyObject(true, oaSelect, index);
    if (FObjects->Items(index) != c)
        return; // gone in the event
    if (!FFrames) {
        FFrames = std::make_unique<TZMarkerObjectCollection>(this);
        FFrames->ObjectActions = 0;
        FFrames->MarkerActions = 0;
    }
    TZMarkerObject* frame = FFrames->Add();
    // The frame gets its own style: white-filled rectangular handles of size 7 on a one-pixel
    // outline in FActiveColor.
    frame->EnsureOwnStyle();
    frame->OType = otPolygon;
    frame->SetMarkerStyle(msRect);
    frame->SetShowNodes(true);
    frame->SetShowNumber(false);
    frame->SetColor(FActiveColor);
    frame->SetPenWidth(1);
    frame->SetBrushStyle(platform::bsSolid);
    frame->SetBrushColor(platform::clWhite);
    frame->SetSmooth(1);
    frame->SetMarkerSize(7);
    FrameNodes(c, frame);
    const TDoublePoint a = frame->GetNode(0), b = frame->GetNode(4);
    // FStartFrame keeps the frame's two opposite corners, which are the base that ResizeSelection
    // adds drag offsets to.
    FStartFrame[0] = a.X, FStartFrame[1] = a.Y, FStartFrame[2] = b.X, FStartFrame[3] = b.Y;
    frame->SetMarchingAnts(true);
    // The frame's index in FFrames links the object to its frame.
    c->SelectionIndex = frame->Index();
    FObjects->NotifyObject(false, oaSelect, index);
    // The current object is dropped once it is selected, so later mouse moves go to the frame
    // handles.
    FCurrentObject = -1;
    InvalidateObject(frame);
    FlushHostInvalidates();
    BuildCommands(nullptr);
}

void TCustomMarkerLayer::ClearSelection()
{
    if (FFrames) {
        // Selected objects are noted before the frames go, so every object that got a Before event
        // also gets an After event.
        std::vector<TZMarkerObject*> selected;
        for (int32_t i = 0; i < FObjects->Count(); ++i)
            if (FObjects->Items(i)->SelectionIndex >= 0) {
                selected.push_back(FObjects->Items(i));
                FObjects->NotifyObject(true, oaUnSelect, i);
            }
        // FFrames is checked again because the Before handlers ran in between.
        if (FFrames)
            for (int32_t i = 0; i < FFrames->Count(); ++i)
                InvalidateObject(FFrames->Items(i));
        FFrames.reset();
        FlushHostInvalidates();
        for (int32_t i = 0; i < FObjects->Count(); ++i) {
            TZMarkerObject* o = FObjects->Items(i);
            // An object that is still marked, or that was noted earlier, is unmarked and gets its
            // After event.
            if (o->SelectionIndex >= 0 || std::find(selected.begin(), selected.end(), o) != selected.end()) {
                o->SelectionIndex = -1;
                FObjects->NotifyObject(false, oaUnSelect, i);
            }
        }
    }
    FFrameUnderMouse = FHandleUnderMouse = FHandleDragged = -1;
    BuildCommands(nullptr);
}

void TCustomMarkerLayer::SetSelection(bool Select, bool Mirror)
{
    if (!MirrorOpen())
        return;
    // With Mirror false the change stays on this layer; with true it is replayed on the twin with
    // the same arguments.
    if (Select)
        SelectCurrent();
    else
        ClearSelection();
    if (Mirror)
        MirrorTo([Select, Mirror](TCustomMarkerLayer* L) { L->SetSelection(Select, Mirror); });
}

void TCustomMarkerLayer::UpdateSelectionFrames()
{
    // Refits each selected object's frame to its group's current bounds, queuing the frame's area
    // both before and after the change.
    if (!FFrames)
        return;
    for (int32_t i = 0; i < FObjects->Count(); ++i) {
        TZMarkerObject* o = FObjects->Items(i);
        TZMarkerObject* frame = FFrames->Items(o->SelectionIndex);
        if (!frame)
            continue;
        InvalidateObject(frame);
        FrameNodes(o, frame);
        InvalidateObject(frame);
    }
    FlushHostInvalidates();
}

void TCustomMarkerLayer::ResizeSelection(int32_t Frame, TObjectAction Action, double dLeft, double dTop,
                                         double dRight, double dBottom)
{
    // A frame needs at least five nodes, because nodes 0 and 4 give its box.
    TZMarkerObject* frame = FFrames ? FFrames->Items(Frame) : nullptr;
    if (!frame || frame->NodeCount() < 5)
        return;
    const double s = FSelRectOffset;
    // The new frame box is the start box plus the offset of each edge; for example, a start box of
    // (0,0)-(100,50) with dRight 20 gives (0,0)-(120,50).
    const double l = FStartFrame[0] + dLeft, t = FStartFrame[1] + dTop, r = FStartFrame[2] + dRight,
                 b = FStartFrame[3] + dBottom;
    // A box narrower or shorter than twice the offset is refused, and so is one whose size is NaN.
    if (!(r - l >= 2 * s) || !(b - t >= 2 * s))
        return;
    // The old box comes from the frame as it is now and the new box from the start box, so each
    // move applies only the change since the previous one.
    const TDoublePoint p1 = frame->GetNode(0), p2 = frame->GetNode(4);
    // Both boxes are taken inside the offset, which places them at the group's own bounds.
    const double ox1 = p1.X + s, oy1 = p1.Y + s, ox2 = p2.X - s, oy2 = p2.Y - s;
    const double nx1 = l + s, nx2 = r - s, ny1 = t + s, ny2 = b - s;
    const double ow = ox2 - ox1 + 1, oh = oy2 - oy1 + 1;
    if (ow == 0 || oh == 0)
        return; // an empty box scales nothing
    // Each node is mapped as x' = kx*x + tx, with sizes counted inclusively (+1). For example, an
    // old inner x range of 0..9 (ow = 10) going to a new range of 0..19 gives kx = 2 and tx = 0,
    // so a node at 9 moves to 18.
    const double kx = (nx2 - nx1 + 1) / ow, ky = (ny2 - ny1 + 1) / oh;
    const double tx = nx1 - ox1 * kx, ty = ny1 - oy1 * ky;
    // An infinite or NaN factor or shift leaves the nodes unchanged.
    if (!std::isfinite(kx) || !std::isfinite(ky) || !std::isfinite(tx) || !std::isfinite(ty))
        return;
    // The group is found through the object whose SelectionIndex is this frame.
    TZMarkerObject* owner = nullptr;
    for (int32_t i = 0; i < FObjects->Count() && !owner; ++i)
        if (FObjects->Items(i)->SelectionIndex == Frame)
            owner = FObjects->Items(i);
    if (!owner)
        return;
    const uint32_t group = owner->Group;
    for (int32_t i = 0; i < FObjects->Count(); ++i) {
        TZMarkerObject* o = FObjects->Items(i);
        if (o->Group != group)
            continue;
        for (int32_t k = 0; k < o->NodeCount(); ++k) {
            const TDoublePoint p = o->GetNode(k);
            o->SetNode(k, TDoublePoint{kx * p.X + tx, ky * p.Y + ty});
        }
        // Only Before events are sent here, one per member; MouseUp sends the After event. oaNone
        // sends nothing.
        if (Action != oaNone)
            FObjects->NotifyObject(true, Action, i);
    }
    UpdateSelectionFrames();
}

// ---------------------------------------------------------------------------
// Assignment and the layer's own changes

void TCustomMarkerLayer::Assign(const TCustomMarkerLayer& Source)
{
    if (&Source == this)
        return;
    // The allowed kinds are set before the current kind, so SetCurObjectType can accept it.
    SetObjectType(Source.FObjectType);
    SetSize(Source.FSize);
    SetMarkerStyle(Source.FMarkerStyle);
    SetArrowStyle(Source.FArrowStyle);
    SetCurObjectType(Source.FCurObjectType);
    FFinished = Source.FFinished;
    // Smooth and ants are copied directly, so no object is restyled and nothing is repainted.
    FSmooth = Source.FSmooth;
    FMarchingAnts = Source.FMarchingAnts;
    FObjects->Assign(*Source.FObjects);
    // Groups are copied by position, pairing each object with the source object at the same index.
    for (int32_t i = 0; i < FObjects->Count() && i < Source.FObjects->Count(); ++i)
        FObjects->Items(i)->Group = Source.FObjects->Items(i)->Group;
}

void TCustomMarkerLayer::SetOther(TCustomZGraphLayer* Value)
{
    TZGraphLayer::SetOther(Value);
    // A marker twin that is newly linked gets this layer's mode set, and the selection is dropped
    // on both layers.
    if (auto* twin = dynamic_cast<TCustomMarkerLayer*>(Other())) {
        twin->SetMLState(FMLState);
        SetSelection(false, true);
    }
}

void TCustomMarkerLayer::ChangedVisible()
{
    TZGraphLayer::ChangedVisible();
    // Only objects that use marching ants are touched: they are registered while the layer is
    // visible and unregistered while it is hidden.
    for (int32_t i = 0; i < FObjects->Count(); ++i) {
        TZMarkerObject* o = FObjects->Items(i);
        if (!o->MarchingAnts())
            continue;
        if (Visible())
            RegisterMarchingAnts(o);
        else
            UnregisterMarchingAnts(o);
    }
}

// ---------------------------------------------------------------------------
// Painting

void TCustomMarkerLayer::Paint(IZCanvasSupport* IZC)
{
    TZGraphLayer::Paint(IZC);
    if (!IZC || FObjects->Count() == 0 || !Visible())
        return;
    TCanvas* canvas = IZC->GetCanvas();
    if (!canvas)
        return;
    // The pixel outline replaces object painting only when it is shown and one image pixel spans
    // more than 2 view units in both directions; at a scale of exactly 2, the objects are painted
    // instead.
    if (FOutlineShown && !FPixelOutline.empty() && IZC->ImageToViewX(1) - IZC->ImageToViewX(0) > 2 &&
        IZC->ImageToViewY(1) - IZC->ImageToViewY(0) > 2) {
        canvas->Pen = FPen;
        // With ants, every pixel along each edge is drawn by MarchingAntsPixel in the pen's RGB
        // colour; without them, plain lines are drawn.
        if (FMarchingAnts) {
            const uint32_t rgb = platform::ColorToRGB(FPen.Color);
            AntsBit() = AntsPhase();
            const platform::TLineDDAProc walk = [IZC, rgb](int32_t x, int32_t y, intptr_t) {
                MarchingAntsPixel(x, y, IZC, rgb);
            };
            for (const TPolygon2D& poly : FPixelOutline)
                for (size_t i = 0; i < poly.size(); ++i) {
                    const TPoint& a = poly[i];
                    // The last edge wraps back to point 0, closing the polygon.
                    const TPoint& b = poly[i + 1 == poly.size() ? 0 : i + 1];
                    IZC->LineDDA(walk, 0, a.X, a.Y, b.X, b.Y);
                }
        } else
            for (const TPolygon2D& poly : FPixelOutline) {
                if (poly.empty())
                    continue;
                IZC->MoveTo(poly[0].X, poly[0].Y);
                for (size_t i = 1; i < poly.size(); ++i)
                    IZC->LineTo(poly[i].X, poly[i].Y);
                IZC->LineTo(poly[0].X, poly[0].Y);
            }
    } else {
        const int32_t count = FObjects->Count();
        // The loop runs one step past the end: the current object is skipped in order and painted
        // on that last step, on top of the others. When there is no current object, the extra step
        // finds nothing.
        for (int32_t m = 0; m <= count; ++m) {
            if (m < count && m == FCurrentObject)
                continue;
            const int32_t index = m < count ? m : FCurrentObject;
            TZMarkerObject* o = FObjects->Items(index);
            if (!o)
                continue;
            // Hidden objects are skipped unless they are current.
            if ((o->Operation & opVisible) || index == FCurrentObject) {
                // Unless the pen matches the shadow colour or the object uses ants, the object is
                // first painted with FShadowPass set and the view origin moved one unit right (and
                // one down for rectangles); the transform is then put back.
                if (FPen.Color != FShadowColor && !o->MarchingAnts()) {
                    double sx, ox, sy, oy;
                    int32_t hx, hy;
                    IZC->GetTransform(sx, ox, sy, oy, hx, hy);
                    IZC->SetTransform(hx, hy, sx, ox + 1, sy, o->OType == otRect ? oy + 1 : oy);
                    FShadowPass = true;
                    o->PaintObject(IZC);
                    IZC->SetTransform(hx, hy, sx, ox, sy, oy);
                }
                FShadowPass = false;
                o->PaintObject(IZC);
            }
            // The event gets the loop step m, so on the extra last step it receives count rather
            // than the current object's index.
            if (OnPaintObject)
                OnPaintObject(this, IZC, m);
            // If a handler added or removed objects, painting stops rather than using indexes that
            // have moved.
            if (FObjects->Count() != count)
                break; // the event changed the objects
        }
    }
    // Frames are painted over everything in both branches.
    PaintFrames(IZC);
}

void TCustomMarkerLayer::PaintFrames(IZCanvasSupport* IZC)
{
    if (!FFrames)
        return;
    for (int32_t i = 0; i < FFrames->Count(); ++i)
        FFrames->Items(i)->PaintObject(IZC);
}

// ---------------------------------------------------------------------------
// Mouse

void TCustomMarkerLayer::MouseMove(QObject* Sender, TShiftState Shift, double X, double Y)
{
    if (Shift & kModifiers) {
        TZGraphLayer::MouseMove(Sender, Shift, X, Y);
        return;
    }
    auto* izc = dynamic_cast<IZCanvasSupport*>(Sender);
    // A host without a canvas is treated as no canvas host, which turns off hit testing below.
    if (izc && !izc->GetCanvas())
        izc = nullptr;
    // FDragObject is worked out again on every move; MouseDown reads it to select the hovered
    // object.
    FDragObject = -1;
    if (FHandleDragged >= 0) {
        const double dx = X - FDragStart.X, dy = Y - FDragStart.Y;
        double l = 0, t = 0, r = 0, b = 0;
        // Handle numbers follow FrameNodes: a corner moves two edges, a middle handle moves one,
        // and handle 8 (inside the frame) moves all four, which shifts the box. For example,
        // handle 2 at the top-right adds dy to the top and dx to the right.
        switch (FHandleDragged) {
        case 0: l = dx, t = dy; break;
        case 1: t = dy; break;
        case 2: t = dy, r = dx; break;
        case 3: r = dx; break;
        case 4: r = dx, b = dy; break;
        case 5: b = dy; break;
        case 6: l = dx, b = dy; break;
        case 7: l = dx; break;
        default: l = r = dx, t = b = dy; break;
        }
        ResizeSelection(FFrameUnderMouse, FHandleDragged == 8 ? oaMove : oaResize, l, t, r, b);
    } else if (FObjects->HasSelection() && FFrames) {
        // With no handle dragged, the handle under the mouse is looked up again; an edge hit notes
        // the frame but leaves the handle at the hit's NodeIndex.
        FFrameUnderMouse = FHandleUnderMouse = -1;
        if (izc)
            for (int32_t i = 0; i < FFrames->Count(); ++i) {
                TObjectHit hit;
                FFrames->Items(i)->HitTest(izc, false, X, Y, hit);
                if (hit.NodeIndex >= 0 || hit.SegmentIndex >= 0) {
                    FFrameUnderMouse = i;
                    FHandleUnderMouse = hit.NodeIndex;
                    break;
                }
            }
        if (FHandleUnderMouse < 0)
            for (int32_t i = 0; i < FFrames->Count(); ++i) {
                TZMarkerObject* f = FFrames->Items(i);
                if (f->NodeCount() < 5)
                    continue;
                const TDoublePoint a = f->GetNode(0), c = f->GetNode(4);
                // A point strictly inside the box between corners 0 and 4 counts as handle 8,
                // which moves the whole selection.
                if (X > a.X && X < c.X && Y > a.Y && Y < c.Y) {
                    FFrameUnderMouse = i;
                    FHandleUnderMouse = 8;
                    break;
                }
            }
        // Cursors indexed by handle number: diagonal for corners, straight for middles, and all
        // directions for the move handle.
        static const int32_t cursors[] = {crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE,
                                          crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE, crSizeAll};
        SetCursorOf(Sender, FHandleUnderMouse >= 0 && FHandleUnderMouse <= 8 ? cursors[FHandleUnderMouse] : crDefault);
    }
    // Objects are hovered or edited only when no frame handle is under the mouse, and when either
    // no handle is dragged and nothing is selected, or mlsMultiSelect is on.
    if (((FHandleDragged < 0 && !FObjects->HasSelection()) || HasMLState(mlsMultiSelect)) && FObjects->Count() > 0 &&
        FHandleUnderMouse < 0) {
        if (FCurrentObject >= 0 && FEditing) {
            // Freehand adds nodes instead of dragging one; it needs the left button held,
            // free-hand drawing on, and neither node dragging nor custom dragging set.
            const bool freehand = (Shift & ssLeft) && !HasMLState(mlsDragNode) && !HasMLState(mlsDragCustom) &&
                                  HasMLState(mlsFreeHandDraw);
            DragEdit(freehand, X, Y);
        } else if (izc) {
            TObjectHit hit;
            ObjectAt(izc, hit, X, Y);
            // Under mlsDragNode, only node hits change the hover.
            SetHover(hit, HasMLState(mlsDragNode));
            FDragObject = -1;
            int32_t cursor = crDefault;
            // The cursor shows the mode the current object would be dragged in, and only full
            // dragging marks it as FDragObject.
            if (FCurrentObject >= 0) {
                if (HasMLState(mlsDragInsertNode) || HasMLState(mlsDragNode))
                    cursor = crEditPoint;
                else if (HasMLState(mlsDragRotate))
                    cursor = crRotate;
                else if (HasMLState(mlsDragFull)) {
                    cursor = crHandPoint;
                    FDragObject = FCurrentObject;
                }
            }
            SetCursorOf(Sender, cursor);
        }
    }
    TZGraphLayer::MouseMove(Sender, Shift, X, Y);
}

void TCustomMarkerLayer::MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, double X, double Y)
{
    if (Shift & kModifiers) {
        TZGraphLayer::MouseDown(Sender, Button, Shift, X, Y);
        return;
    }
    if (Button == mbRight) {
        // A right click ends the object being drawn without FinishObject's host flag step, then
        // sets host flag bit 4.
        FinishObject(false);
        SetHostFlagBits(4, 0);
        return;
    }
    // Cases in order: a hovered object under full dragging is selected; with a selection, a press
    // on a handle starts a frame drag and a press elsewhere drops the selection; a finished
    // current object starts editing; otherwise the press adds to the object being drawn.
    if (FDragObject >= 0)
        SetSelection(true, true);
    else if (FObjects->HasSelection()) {
        TZMarkerObject* frame = FFrames ? FFrames->Items(FFrameUnderMouse) : nullptr;
        if (FHandleUnderMouse < 0 || !frame || frame->NodeCount() < 5) {
            SetSelection(false, true);
            SetHostFlagBits(0, 8);
        } else {
            // The press point and the frame's corners are kept, so ResizeSelection measures the
            // drag from this press.
            FDragStart = TDoublePoint{X, Y};
            const TDoublePoint a = frame->GetNode(0), c = frame->GetNode(4);
            FStartFrame[0] = a.X, FStartFrame[1] = a.Y, FStartFrame[2] = c.X, FStartFrame[3] = c.Y;
            FHandleDragged = FHandleUnderMouse;
            SetHostFlagBits(8, 0);
        }
    } else if (FCurrentObject >= 0 && FFinished)
        SetEditing(true);
    else if (FCurObjectType != otNone) {
        const TObjectType kind = FCurObjectType;
        // When the previous object is finished, a new one is started with this click as its first
        // node.
        if (FFinished) {
            FObjects->NotifyObject(true, oaAdd, FObjects->Count() - 1);
            TZMarkerObject* o = FObjects->Add();
            o->OType = kind;
            o->SetSmooth(FSmooth);
            o->SetMarchingAnts(FMarchingAnts);
            o->AddNode(-1, X, Y);
            // Kinds other than points change host flags while they are drawn, and the completion
            // step below changes them back.
            if (kind != otPoint)
                SetHostFlagBits(2, 1);
        }
        const int32_t newest = FObjects->Count() - 1;
        TZMarkerObject* o = FObjects->Items(newest);
        if (o) {
            // A point is complete after its first node and the two-node kinds after their second;
            // all other kinds stay open until FinishObject.
            const bool complete =
                (kind == otPoint && o->NodeCount() == 1) || (TwoNodeKind(kind) && o->NodeCount() == 2);
            FFinished = complete;
            if (complete) {
                SetEditing(false);
                // FCurrentObject is set to -1 before SetCurrentObject, so the new object is
                // highlighted even if it was already current, and it is left non-current
                // afterwards.
                FCurrentObject = -1;
                SetCurrentObject(newest);
                FCurrentObject = -1;
                ApplyOnly();
                FObjects->NotifyObject(false, oaAdd, FObjects->Count() - 1);
                if (kind != otPoint)
                    SetHostFlagBits(1, 2);
                // Unless object buttons are fixed, each completed object ends drawing.
                if (!HasMLState(mlsFixObjectButtons))
                    FCurObjectType = otNone;
                BuildCommands(nullptr);
            } else {
                // An unfinished object gets a new node at the click, first passed through the
                // object's RotatePoint with -1. It becomes current with that node as the one being
                // dragged, so the following moves drag it.
                const TDoublePoint p = o->RotatePoint(TDoublePoint{X, Y}, -1);
                o->AddNode(-1, p.X, p.Y);
                FCurrentNode = o->NodeCount() - 1;
                SetCurrentObject(newest);
                FHoverPosition = 0;
                FHoverSegment = -1;
                SetEditing(true);
            }
        }
    }
    TZGraphLayer::MouseDown(Sender, Button, Shift, X, Y);
}

bool TCustomMarkerLayer::FreehandAccept(double X, double Y) const
{
    const TZMarkerObject* o = FObjects->Items(FCurrentObject);
    const int32_t k = FCurrentNode;
    // There must be a current object and a dragged node within range.
    if (!o || k < 0 || k >= o->NodeCount())
        return false;
    if (k > 0) {
        const TDoublePoint a = o->GetNode(k - 1), b = o->GetNode(k);
        // A new node is refused while the last two nodes are less than 0.1 apart (a squared
        // distance below 0.01).
        if ((a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y) < 0.01)
            return false;
    }
    // With fewer than two earlier nodes, any point is taken.
    if (k < 2)
        return true;
    const TDoublePoint a = o->GetNode(k - 2), b = o->GetNode(k - 1);
    const double ex = b.X - a.X, ey = b.Y - a.Y, l = std::hypot(ex, ey);
    if (l < 1e-7)
        return false;
    // Otherwise the point must lie more than 3 units from the line through the two nodes before
    // the dragged one; with nodes (0,0) and (10,0), a point at y 4 is taken and a point at y 2 is
    // not.
    return std::abs((X - a.X) * ey - (Y - a.Y) * ex) / l > 3;
}

void TCustomMarkerLayer::DragEdit(bool Freehand, double X, double Y)
{
    TZMarkerObject* o = FObjects->Items(FCurrentObject);
    if (!o)
        return;
    // Rotating a finished object turns its whole group about the mean of all the group's nodes, by
    // the angle the mouse sweeps from the dragged node as seen from that centre.
    if (HasMLState(mlsDragRotate) && FFinished) {
        std::vector<TZMarkerObject*> members;
        double sx = 0, sy = 0;
        int64_t n = 0;
        for (int32_t i = 0; i < FObjects->Count(); ++i) {
            TZMarkerObject* m = FObjects->Items(i);
            if (m->Group != o->Group)
                continue;
            members.push_back(m);
            for (int32_t k = 0; k < m->NodeCount(); ++k) {
                const TDoublePoint p = m->GetNode(k);
                sx += p.X, sy += p.Y, ++n;
            }
        }
        if (n == 0 || FCurrentNode < 0 || FCurrentNode >= o->NodeCount())
            return;
        const double cx = sx / double(n), cy = sy / double(n);
        for (TZMarkerObject* m : members)
            InvalidateObject(m);
        const TDoublePoint node = o->GetNode(FCurrentNode);
        const double turn = (std::atan2(Y - cy, X - cx) - std::atan2(node.Y - cy, node.X - cx)) * 180 / std::numbers::pi;
        // The sweep is cut to whole degrees (0 if not finite), subtracted from each angle, and
        // wrapped into -180..180; for example, an angle of 170 with a sweep of -20 gives 190,
        // which is stored as -170.
        const int32_t delta = std::isfinite(turn) ? int32_t(std::trunc(turn)) : 0;
        for (TZMarkerObject* m : members) {
            float a = m->Angle() - float(delta);
            if (a > 180)
                a -= 360;
            if (a < -180)
                a += 360;
            m->SetAngle(a);
            // Each member gets a Before rotate event here; MouseUp sends the After events.
            FObjects->NotifyObject(true, oaRotate, m->Index());
            InvalidateObject(m);
        }
    } else if (FHoverPosition != 0) {
        // An edge was grabbed: a node goes in after the edge's start node.
        if (FCurrentNode >= 0 && FCurrentNode < o->NodeCount()) {
            InvalidateObject(o);
            // On the last node, only closed paths get a new node, appended after the last one on
            // their closing edge; open paths get none.
            if (FCurrentNode + 1 == o->NodeCount()) {
                if (ObjectKind(o->OType).PathClosed) {
                    FCurrentNode = o->NodeCount();
                    o->AddNode(FCurrentNode, X, Y);
                }
            } else {
                o->AddNode(FCurrentNode + 1, X, Y);
                FCurrentNode += 1;
            }
            InvalidateObject(o);
        }
        // The edge grab is used once, so later moves drag the new node.
        FHoverPosition = 0;
        FHoverSegment = -1;
    } else {
        InvalidateObject(o);
        // Freehand adds a node for lines and polygons when FreehandAccept allows it; otherwise the
        // current node follows the mouse.
        if (Freehand && (o->OType == otLine || o->OType == otPolygon) && FreehandAccept(X, Y)) {
            FCurrentNode += 1;
            o->AddNode(FCurrentNode, X, Y);
        } else
            o->SetNode(FCurrentNode, TDoublePoint{X, Y});
        // Move events are sent for finished objects and for any object but the last, so the object
        // still being drawn gets none.
        if (FFinished || FCurrentObject != FObjects->Count() - 1) {
            FObjects->NotifyMarker(true, maMove, FCurrentNode, FCurrentObject);
            if (o->OType == otPoint)
                FObjects->NotifyObject(true, oaMove, FCurrentObject);
        }
        // The object is repainted at its new place only if the handlers left it current.
        if (FObjects->Items(FCurrentObject) == o)
            InvalidateObject(o);
    }
    FlushHostInvalidates();
}

void TCustomMarkerLayer::MouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, double X, double Y)
{
    // Only a left release with no modifier and nothing unfinished ends an edit; every other case
    // just goes to the base layer.
    if ((Shift & kModifiers) || !FFinished || Button != mbLeft) {
        TZGraphLayer::MouseUp(Sender, Button, Shift, X, Y);
        return;
    }
    if (TZMarkerObject* o = FObjects->Items(FCurrentObject); o && FEditing) {
        // A rotation ends with an After rotate event for each group member, and a node drag ends
        // with After maMove (and oaMove for points), following the Before events sent by DragEdit.
        if (HasMLState(mlsDragRotate)) {
            const uint32_t group = o->Group;
            for (int32_t i = 0; i < FObjects->Count(); ++i)
                if (FObjects->Items(i)->Group == group)
                    FObjects->NotifyObject(false, oaRotate, i);
        } else if (FHoverPosition == 0 && (FFinished || FCurrentObject != FObjects->Count() - 1)) {
            const int32_t index = FCurrentObject;
            FObjects->NotifyMarker(false, maMove, FCurrentNode, index);
            if (o->OType == otPoint)
                FObjects->NotifyObject(false, oaMove, index);
        }
    }
    SetEditing(false);
    // The frame's corners become the start box for the next drag.
    TZMarkerObject* frame = FFrames ? FFrames->Items(FFrameUnderMouse) : nullptr;
    if (frame && frame->NodeCount() >= 5) {
        const TDoublePoint a = frame->GetNode(0), c = frame->GetNode(4);
        FStartFrame[0] = a.X, FStartFrame[1] = a.Y, FStartFrame[2] = c.X, FStartFrame[3] = c.Y;
    }
    // After a frame drag, the After move or resize event goes to the object that owns the frame.
    if (FHandleDragged >= 0)
        for (int32_t i = 0; i < FObjects->Count(); ++i)
            if (FObjects->Items(i)->SelectionIndex == FFrameUnderMouse && FFrameUnderMouse >= 0) {
                FObjects->NotifyObject(false, FHandleDragged == 8 ? oaMove : oaResize, i);
                break;
            }
    FHandleDragged = FFrameUnderMouse = FHandleUnderMouse = -1;
    RefreshProperties();
    TZGraphLayer::MouseUp(Sender, Button, Shift, X, Y);
}

void TCustomMarkerLayer::DblClick(QObject* Sender)
{
    // A double click ends the object being drawn and also restores the host flags.
    FinishObject(true);
    TZGraphLayer::DblClick(Sender);
}

void TCustomMarkerLayer::FinishObject(bool RestoreHost)
{
    // Once drawing is finished, a second call does nothing.
    if (FFinished)
        return;
    SetEditing(false);
    // A last node that lies exactly on the one before it is dropped; for example, nodes (1,1),
    // (5,5), (5,5) end as (1,1), (5,5).
    if (TZMarkerObject* o = FObjects->Items(FObjects->Count() - 1); o && o->NodeCount() > 1) {
        const TZMarker &a = o->Marker()[size_t(o->NodeCount() - 2)], &b = o->Marker().back();
        if (a.X == b.X && a.Y == b.Y)
            o->DeleteNode(o->NodeCount() - 1);
    }
    ApplyOnly();
    FObjects->NotifyObject(false, oaAdd, FObjects->Count() - 1);
    FFinished = true;
    if (RestoreHost)
        SetHostFlagBits(1, 2);
    // Unless object buttons are fixed, drawing stops, and the kind is remembered for when they are
    // fixed again.
    if (!HasMLState(mlsFixObjectButtons)) {
        FRememberedType = FCurObjectType;
        FCurObjectType = otNone;
    }
}

} // namespace imageview
