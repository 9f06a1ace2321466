#pragma once
// The marker layer: the user draws vector objects (ZGraph.h) over a view's
// picture and edits them with the mouse. Its mode set MLState decides what a
// click and a drag do: create an object node by node, move a node, insert a
// node on an edge, rotate a group, or select a group and move or resize it
// through its selection frame. Objects are painted with a one-pixel shadow,
// the current (hovered) object last in ActiveColor. Every change is mirrored
// to the Other layer (the twin of a stereo pair) and announced before and
// after through the object and marker events.
//
// Host flags of the views it sets and clears: 1 popup menu allowed, 2 right
// button routed to the layer, 4 swallow the next popup request, 8 scroll at
// the view border while dragging.

#include <QMenu> // the layer keeps its popup menu in a QPointer
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imageview/ZBasLayer.h"
#include "imageview/ZGraph.h"

namespace imageview {

enum TMLState : uint8_t {
    mlsDragCustom,
    mlsDragFull,
    mlsDragInsertNode,
    mlsDragNode,
    mlsDragRotate,
    mlsOnly,
    mlsShowNumbers,
    mlsShowNodes,
    mlsFixObjectButtons,
    mlsMultiSelect,
    mlsFreeHandDraw,
};
using TMLStateSet = uint16_t;
constexpr TMLStateSet MLBit(TMLState S) { return TMLStateSet(1u << S); }
constexpr TMLStateSet DragModeBits = 31; // mlsDragCustom .. mlsDragRotate
constexpr TMLStateSet DefaultMLState = 704;
constexpr uint32_t DefaultStandardCommand = 630783;

using TMarkerEvent =
    std::function<void(QObject* Sender, TMarkerAction Action, int32_t ObjectIndex, int32_t MarkerIndex)>;
using TObjectEvent = std::function<void(QObject* Sender, TObjectAction Action, int32_t Num)>;
// Sender is the object; X, Y its node's client pixel.
using TDrawMarkerEvent = std::function<void(TZMarkerObject* Sender, int32_t X, int32_t Y, TCanvas* Canvas)>;
using TMeasureMarkerEvent = std::function<void(QObject* Sender, int32_t MarkerNum, int32_t& SX1, int32_t& SY1,
                                               int32_t& SX2, int32_t& SY2)>;
using TPaintObjectEvent = std::function<void(QObject* Sender, IZCanvasSupport* IZC, int32_t Index)>;
using TCommandEvent = std::function<void(QObject* Sender, int32_t Com, int32_t Sub, bool Before)>;

// The layer's standard commands (bit number = member order in StandardCommand).
enum TStandardCom : uint8_t {
    scObjectType,
    scSmooth,
    scDrag,
    scOnlyMoveNode,
    scEditNode,
    scRotate,
    scDeleteNode,
    scFixObjectButtons,
    scDelete,
    scShowNumbers,
    scShowNodes,
    scClear,
    scSelectAll,
    scBringTo,
    scFlip,
    scProperties,
    scFinishObject,
    scEdit,
    scGroup,
    scFreeHandDraw,
};
using TStandardCommand = uint32_t;
constexpr TStandardCommand StandardBit(TStandardCom C) { return TStandardCommand(1u) << C; }
// The tag of a command entry: Sub + Com * 256.
constexpr int32_t CommandTag(int32_t Com, int32_t Sub) { return Sub + Com * 256; }

// The clipboard format of marker objects.
inline constexpr char MarkerClipboardFormat[] = "CF_TZMARKERLAYER";

class TfrmGraphProperties;

// A closed polygon in image pixels.
using TPolygon2D = std::vector<TPoint>;

class TCustomMarkerLayer : public TZGraphLayer, public IZClipboard {
public:
    explicit TCustomMarkerLayer(QObject* Owner = nullptr);
    ~TCustomMarkerLayer() override;

    // ---- Objects
    TZMarkerObjectCollection* Objects() const { return FObjects.get(); }
    // The selection frames; nil without a selection.
    TZMarkerObjectCollection* Frames() const { return FFrames.get(); }
    int32_t CurrentObject() const { return FCurrentObject; }
    int32_t CurrentNode() const { return FCurrentNode; }
    bool Finished() const { return FFinished; }
    bool Editing() const { return FEditing; }

    // ---- Style of the layer (and of objects without their own)
    const platform::TPen& Pen() const { return FPen; }
    void SetPen(const platform::TPen& Value);
    const platform::TBrush& Brush() const { return FBrush; }
    void SetBrush(const platform::TBrush& Value);
    int32_t Size() const { return FSize; }
    void SetSize(int32_t Value);
    TMarkerStyle MarkerStyle() const { return FMarkerStyle; }
    void SetMarkerStyle(TMarkerStyle Value);
    int32_t Smooth() const { return FSmooth; }
    void SetSmooth(int32_t Value);
    bool MarchingAnts() const { return FMarchingAnts; }
    void SetMarchingAnts(bool Value);
    TArrowStyle ArrowStyle() const { return FArrowStyle; }
    void SetArrowStyle(TArrowStyle Value);
    TColor ActiveColor() const { return FActiveColor; }
    void SetActiveColor(TColor Value) { FActiveColor = Value; }
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor Value);
    int32_t SelRectOffset() const { return FSelRectOffset; }
    void SetSelRectOffset(int32_t Value) { FSelRectOffset = Value; }
    bool ApplyToAll() const { return FApplyToAll; }
    void SetApplyToAll(bool Value) { FApplyToAll = Value; }
    uint32_t StandardCommand() const { return FStandardCommand; }
    void SetStandardCommand(uint32_t Value);
    TObjectActions ObjectActions() const { return FObjects->ObjectActions; }
    void SetObjectActions(TObjectActions Value);
    TMarkerActions MarkerActions() const { return FObjects->MarkerActions; }
    void SetMarkerActions(TMarkerActions Value);
    // True while the shadow copy of an object is painted.
    bool ShadowPass() const { return FShadowPass; }

    // ---- Modes and kinds
    TMLStateSet MLState() const { return FMLState; }
    virtual void SetMLState(TMLStateSet Value);
    bool HasMLState(TMLState S) const { return (FMLState & MLBit(S)) != 0; }
    TObjectType CurObjectType() const { return FCurObjectType; }
    void SetCurObjectType(TObjectType Value);
    TObjectTypeSet ObjectType() const { return FObjectType; }
    void SetObjectType(TObjectTypeSet Value);
    // The next group number (the counter moves on).
    uint32_t NextGroup() { return FGroupCounter++; }

    // ---- Events
    TMarkerEvent OnMarker, OnBeforeMarker;
    TObjectEvent OnObject, OnBeforeObject;
    TDrawMarkerEvent OnDrawMarker;
    TMeasureMarkerEvent OnMeasureMarker;
    TPaintObjectEvent OnPaintObject;
    TCommandEvent OnCommand;

    // ---- Operations
    // Removes every object; with a Sender the clear-all notices fire.
    void Clear(QObject* Sender);
    void SetCurrentObject(int32_t Index);
    void SetHover(const TObjectHit& Hit, bool NodeOnly);
    void SetSelection(bool Select, bool Mirror);
    void UpdateSelectionFrames();
    void ResizeSelection(int32_t Frame, TObjectAction Action, double dLeft, double dTop, double dRight,
                         double dBottom);
    void DeleteObject(int32_t Index);
    void DeleteSelected();
    // One otRect object per rectangle; the last added, nil when rectangles
    // are not allowed.
    TZMarkerObject* AddRectangles(const std::vector<TRect>& Rects, int32_t HighIndex);
    void ScrollToObject(int32_t Index);
    bool GetImageRect(TRect& R);
    void InvalidateObject(TZMarkerObject* Object);
    void RefreshObjects(TZMarkerObject* Object);
    virtual void ObjectAt(IZCanvasSupport* IZC, TObjectHit& Hit, double X, double Y);
    void FinishObject(bool RestoreHost);
    // With mlsOnly, deletes all but the newest object.
    void ApplyOnly();
    virtual void DragEdit(bool Freehand, double X, double Y);
    bool FreehandAccept(double X, double Y) const;
    virtual void Assign(const TCustomMarkerLayer& Source);

    // ---- Layer overrides
    void SetOther(TCustomZGraphLayer* Value) override;
    void ChangedVisible() override;
    void Paint(IZCanvasSupport* IZC) override;
    void MouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, double X, double Y) override;
    void MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, double X, double Y) override;
    void MouseMove(QObject* Sender, TShiftState Shift, double X, double Y) override;
    void DblClick(QObject* Sender) override;
    void BuildCommands(IZLayerHost* Host) override;

    // ---- Commands (ZGraphCommands.cpp)
    bool IsCommandEnabled(int32_t Com, int32_t Sub);
    // The handler of every entry: the Sender's Tag is the entry's CommandTag.
    void ExecuteCommand(QObject* Sender);
    bool CommandExecuting() const { return FExecuting; }
    // The handlers read the sub-command from the Sender's Tag.
    void ObjectTypeCommand(QObject* Sender);
    void DragModeCommand(QObject* Sender);
    void ToggleShowCommand(QObject* Sender);
    void SmoothCommand(QObject* Sender);
    void DeleteCurrentNode(QObject* Sender);
    void SelectAllCommand(QObject* Sender);
    void FlipSelected(QObject* Sender);
    void ReorderSelected(QObject* Sender);
    void GroupCommand(QObject* Sender);
    void ShowProperties(QObject* Sender);
    void PropertiesClosed(QObject* Sender);
    // The open properties window; nil when none.
    TfrmGraphProperties* PropertiesWindow() const;
    uint32_t GroupCounter() const { return FGroupCounter; }

    // ---- Clipboard (ZMarkerClipboard.cpp)
    bool ClipboardEnabled() override;
    void InitClipboard() override;
    void DoneClipboard() override;
    void ClipboardChanged() override;
    // Sub 0 cuts, 1 copies the selected objects with their groups.
    void CopyToClipboard(QObject* Sender);
    // Adds the clipboard's objects, here and on the twin; false, with a
    // message and the layer unchanged, when the clipboard's block is refused.
    bool PasteFromClipboard(QObject* Sender);
    // The block Copy puts on the clipboard for the selected objects (empty
    // without a selection), and the paste of such a block; Error says why a
    // block is refused.
    QByteArray SelectionBlock();
    bool PasteBlock(const QByteArray& Block, std::string& Error);
    bool ClipboardHasData() const { return FClipboardHasData; }

    // ---- Hover and drag state (read by commands and tests)
    int32_t HoverSegment() const { return FHoverSegment; }
    float HoverPosition() const { return FHoverPosition; }
    int32_t DragObject() const { return FDragObject; }
    int32_t FrameUnderMouse() const { return FFrameUnderMouse; }
    int32_t HandleUnderMouse() const { return FHandleUnderMouse; }
    int32_t HandleDragged() const { return FHandleDragged; }

    // The exact pixel outline shown instead of the objects (region layers).
    const std::vector<TPolygon2D>& PixelOutlinePolygons() const { return FPixelOutline; }

protected:
    // Called first by the object and marker notices: what a region layer
    // does when its objects change.
    virtual void ObjectsChanging(bool Before, TObjectAction Action, int32_t Num) {}
    virtual void MarkersChanging(bool Before, TMarkerAction Action, int32_t MarkerIndex, int32_t ObjectIndex) {}
    // An open properties window takes the new values.
    virtual void RefreshProperties();
    void CloseProperties();
    // The layer's toolbar glyph from the bitmap resource Name.
    void UseGlyph(const char* Name);
    void SetEditing(bool Value);
    bool Destroying() const { return FDestroying; }
    // Runs Step on the twin layer (when it is a marker layer) with the guard closed.
    void MirrorTo(const std::function<void(TCustomMarkerLayer*)>& Step);

    std::vector<TPolygon2D> FPixelOutline;
    bool FOutlineShown = false;
    int32_t FCurrentNode = -1;
    int32_t FHoverSegment = -1;
    float FHoverPosition = -1.0f;
    int32_t FCurrentObject = -1;
    bool FFinished = true;
    TObjectType FRememberedType = otPoint;

private:
    friend class TZMarkerObjectCollection;
    void SetCursorOf(QObject* Sender, int32_t Cursor);
    bool FrameNodes(TZMarkerObject* Object, TZMarkerObject* Frame);
    void SelectCurrent();
    void ClearSelection();
    void InvalidateGroup(TZMarkerObject* Object);
    void PaintFrames(IZCanvasSupport* IZC);

    std::unique_ptr<TZMarkerObjectCollection> FObjects;
    std::unique_ptr<TZMarkerObjectCollection> FFrames;
    int32_t FSize = 7;
    TMarkerStyle FMarkerStyle = msCross;
    TObjectType FCurObjectType = otPoint;
    TObjectTypeSet FObjectType = AllObjectTypes;
    int32_t FSmooth = 1;
    bool FMarchingAnts = false;
    TColor FActiveColor = 255;
    platform::TPen FPen;
    platform::TBrush FBrush;
    bool FApplyToAll = true;
    TArrowStyle FArrowStyle = 0;
    int32_t FSelRectOffset = 8;
    int32_t FDragObject = -1;
    int32_t FFrameUnderMouse = -1;
    int32_t FHandleUnderMouse = -1;
    int32_t FHandleDragged = -1;
    TDoublePoint FDragStart{};
    double FStartFrame[4] = {0, 0, 0, 0};
    bool FEditing = false;
    uint32_t FGroupCounter = 0;
    bool FShadowPass = false;
    TColor FShadowColor = 0;
    uint32_t FStandardCommand = DefaultStandardCommand;
    TMLStateSet FMLState = DefaultMLState;
    bool FDestroying = false;
    bool FExecuting = false;
    bool FClipboardHasData = false;
    QPointer<QWidget> FProperties;
};

// The marker layer as forms use it.
class TZMarkerLayer : public TCustomMarkerLayer {
public:
    using TCustomMarkerLayer::TCustomMarkerLayer;
};

} // namespace imageview
