#pragma once
// Interfaces and shared types of the view library: the canvas that works in
// image coordinates, what a view asks of its work window, of its layers and of
// its layer host, and the private events between a view and its window.
//
// Interfaces are abstract classes; a caller asks a component for one with
// dynamic_cast and skips the step when the component lacks it. Implementers
// are owned by their forms, never by a caller.

#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/ZTypes.h"
#include "platform/Canvas.h"
#include "platform/ClassicTypes.h"

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace imaging {
class TZBitmap;
class TZDataBitMap;
class TZTransparency;
class TResampleCache;
} // namespace imaging

namespace imageview {

using imaging::TDoublePoint;
using imaging::TPoint;
using imaging::TRect;
using platform::TCanvas;
using platform::TColor;

enum TZoomMode : uint8_t { zmNone = 0, zmIn, zmOut, zmMove };
// Which picture of a stereo pair a layer belongs to.
enum TStereoImage : uint8_t { spLeft = 0, spRight };
enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };

using platform::MouseButtonOf;
using platform::ShiftStateOf;
using platform::TMouseButton;
using platform::TShiftState;
using enum platform::TMouseButton;
using enum platform::TShiftStateItem;

class TCustomBitmapLink;
using TBLArray = std::vector<TCustomBitmapLink*>;

// Search record of the glyph lookup: a name, and its index (-1 not found).
struct TLGParam {
    QString Name;
    int32_t Index = -1;
};

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseEvent = std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;
using TDoubleMouseEvent =
    std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, double X, double Y)>;
using TDoubleMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, double X, double Y)>;
using TKeyEvent = std::function<void(QObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(QObject* Sender, char32_t& Key)>;
using TDoubleDragDropEvent = std::function<void(QObject* Sender, QObject* Source, double X, double Y)>;
using TDoubleDragOverEvent =
    std::function<void(QObject* Sender, QObject* Source, double X, double Y, TDragState State, bool& Accept)>;
using TAppendPopupEvent = std::function<void(QObject* Sender, QMenu* CurrentPopup)>;

// The private messages between a view and its work window, as event types.
constexpr int WM_ZPOPUP = 46056;        // a view asks its window to build the shared popup
constexpr int WM_ZVIEWCHANGED = 46057;  // a view's scale or picture changed
constexpr int WM_ZLENSCHANGED = 46059;  // a lens view changed (WParam: code)

class TZViewEvent : public QEvent {
public:
    TZViewEvent(int Type, intptr_t WParam = 0, intptr_t LParam = 0)
        : QEvent(QEvent::Type(Type)), WParam(WParam), LParam(LParam)
    {
    }
    intptr_t WParam;
    intptr_t LParam;
};

// Drawing in image coordinates on a view's back bitmap.
class IZCanvasSupport {
public:
    virtual ~IZCanvasSupport() = default;
    virtual TCanvas* GetCanvas() = 0;
    virtual imaging::TZBitmap* GetBitmap() = 0;
    virtual void GetViewRect(TRect& R) = 0;
    virtual void SetTransform(int32_t ShiftX, int32_t ShiftY, double ScaleX, double OffsetX, double ScaleY,
                              double OffsetY) = 0;
    virtual void GetTransform(double& ScaleX, double& OffsetX, double& ScaleY, double& OffsetY, int32_t& ShiftX,
                              int32_t& ShiftY) = 0;
    virtual double ImageToViewX(double X) = 0;
    virtual double ImageToViewY(double Y) = 0;
    virtual double ViewToImageX(double X) = 0;
    virtual double ViewToImageY(double Y) = 0;
    virtual double SubLeft(double X) = 0;
    virtual double SubTop(double Y) = 0;
    virtual double AddLeft(double X) = 0;
    virtual double AddTop(double Y) = 0;
    virtual double ClientToImageX(double X) = 0;
    virtual double ClientToImageY(double Y) = 0;
    virtual double ImageToClientX(double X) = 0;
    virtual double ImageToClientY(double Y) = 0;
    virtual void PaintBackground(imaging::TZBitmap* Bitmap, const TRect* Rect) = 0;
    virtual void Pixel(double X, double Y) = 0;
    virtual void MoveTo(double X, double Y) = 0;
    virtual void Line(double X1, double Y1, double X2, double Y2) = 0;
    virtual void LineTo(double X, double Y) = 0;
    virtual bool LineDDA(const platform::TLineDDAProc& Proc, intptr_t Data, double X1, double Y1, double X2,
                         double Y2) = 0;
    virtual void Rectangle(double X1, double Y1, double X2, double Y2) = 0;
    virtual void Polyline(const std::vector<TDoublePoint>& Points, bool Closed) = 0;
    virtual void DrawDataBitmap(imaging::TZDataBitMap* Map, const TRect* SrcRect, double X, double Y,
                                double ScaleX, double ScaleY, uint8_t Filter,
                                const imaging::TZTransparency* Transparency, bool ForceResample,
                                imaging::TResampleCache* Cache) = 0;
    virtual void Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) = 0;
    virtual void Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) = 0;
    virtual void Draw(const QImage& Graphic, bool Stretch, double X, double Y) = 0;
    virtual void Ellipse(double X1, double Y1, double X2, double Y2) = 0;
    virtual void Circle(bool FromPen, double X, double Y, double R) = 0;
    virtual void FillRect(double X1, double Y1, double X2, double Y2) = 0;
    virtual void FloodFill(TColor Color, platform::TFillStyle FillStyle, double X, double Y) = 0;
    virtual void Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) = 0;
    virtual void PolyBezier(const std::vector<TDoublePoint>& Points) = 0;
    virtual void Polygon(const std::vector<TDoublePoint>& Points) = 0;
    virtual void RoundRect(double X1, double Y1, double X2, double Y2, double W, double H) = 0;
    virtual void StretchDraw(const QImage& Graphic, double X1, double Y1, double X2, double Y2) = 0;
};

// A scrolling work window, as its hosted views see it.
class IZScrollSupport {
public:
    virtual ~IZScrollSupport() = default;
    virtual bool CenterImagePoint(int32_t ControlIndex, double X, double Y) = 0;
    virtual bool ScrollImagePointTo(int32_t ControlIndex, const TPoint& ClientPoint, double X, double Y) = 0;
    virtual void PaintBackground(imaging::TZBitmap* Bitmap, const TRect* Rect) = 0;
    virtual void Refresh() = 0;
};

// The Ctrl+Shift left-button gesture of a hosted view (Action 0 press, 1 release).
class IZMoveSupport {
public:
    virtual ~IZMoveSupport() = default;
    virtual void MoveImage(uint8_t Action, int32_t X, int32_t Y) = 0;
};

class IZImageSize {
public:
    virtual ~IZImageSize() = default;
    virtual bool GetImageSize(int32_t& Width, int32_t& Height) = 0;
    virtual imaging::TZDataBitMap* GetImageBitmap() = 0;
};

class IZZoomSupport {
public:
    virtual ~IZZoomSupport() = default;
    virtual void ZoomAtPoint(uint8_t Mode, int32_t X, int32_t Y) = 0;
    virtual void ZoomToRect(uint8_t Mode, const TRect& R) = 0;
};

class IZClipboard {
public:
    virtual ~IZClipboard() = default;
    virtual bool ClipboardEnabled() = 0;
    virtual void InitClipboard() = 0;
    virtual void DoneClipboard() = 0;
    virtual void ClipboardChanged() = 0;
};

// The layer state set (two bytes): permissions and options of a layer.
enum TLayerState : uint16_t {
    lsDeActivate = 1 << 0,      // may be deactivated through Active and the toolbar
    lsActivate = 1 << 1,        // may be activated
    lsHide = 1 << 2,            // may be hidden
    lsShow = 1 << 3,            // may be shown
    lsOwnerDrawButton = 1 << 4, // draws its toolbar button itself (no duplicate number)
    lsShift = 1 << 5,           // while active, takes Shift with the mouse instead of the zoom
    lsCtrl = 1 << 6,            // ... Ctrl
    lsAlt = 1 << 7,             // ... Alt
    lsRButton = 1 << 8,         // while active, takes the right button
    lsHideFromToolbar = 1 << 9, // gets no button on the layer toolbar
};
using TLayerStateSet = uint16_t;
constexpr TLayerStateSet DefaultLayerState =
    lsDeActivate | lsActivate | lsHide | lsShow | lsOwnerDrawButton; // 31

// A layer, as a view sees it: painted in the view's passes, fed with its
// input while active.
class IZViewLayer {
public:
    virtual ~IZViewLayer() = default;
    virtual bool LayerVisible() = 0;
    virtual int32_t LayerZOrder() = 0;
    virtual uint16_t LayerStateBits() = 0;
    virtual void Paint(IZCanvasSupport* Canvas) = 0;
    virtual void MouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, double X, double Y) {}
    virtual void MouseUp(QObject* Sender, TMouseButton Button, TShiftState Shift, double X, double Y) {}
    virtual void MouseMove(QObject* Sender, TShiftState Shift, double X, double Y) {}
    virtual void DblClick(QObject* Sender) {}
    virtual void MouseEnter(QObject* Sender) {}
    virtual void MouseLeave(QObject* Sender) {}
    virtual void KeyDown(QObject* Sender, uint16_t& Key, TShiftState Shift) {}
    virtual void KeyUp(QObject* Sender, uint16_t& Key, TShiftState Shift) {}
    virtual void KeyPress(QObject* Sender, char32_t& Key) {}
};

// A view's layer host: the layers, the active one and the layer toolbar.
class IZLayerSupport {
public:
    virtual ~IZLayerSupport() = default;
    virtual int32_t LayerCount() = 0;
    virtual IZViewLayer* ViewLayer(int32_t Index) = 0;
    virtual IZViewLayer* ActiveViewLayer() = 0;
    virtual void SetActiveViewLayer(IZViewLayer* Layer) = 0;
    // Pass 0: the visible inactive layers of negative ZOrder; pass 1 the other
    // visible inactive ones, then the active layer.
    virtual void PaintLayers(IZCanvasSupport* Canvas, int Pass) = 0;
    virtual bool ToolbarVisible() = 0;
    virtual bool AutoToolbar() = 0;
    virtual void SetAutoToolbar(bool Value) = 0;
    virtual void AppendActiveLayerCommands(QMenu* Popup) = 0;
    // Nested hiding of the toolbar while a view changes.
    virtual void BeginHide() = 0;
    virtual void EndHide() = 0;
    // Lens views show the layers of their master.
    virtual void AttachLayersTo(IZLayerSupport* Other) = 0;
    virtual void DetachLayersFrom(IZLayerSupport* Other) = 0;
};

class TCustomZGraphLayer;

// The layers of a view (a view hands requests for it to its layer host).
class IZLayerList {
public:
    virtual ~IZLayerList() = default;
    virtual int32_t GetLayerCount() = 0;
    // Nil when Index is out of range.
    virtual TCustomZGraphLayer* GetLayer(int32_t Index) = 0;
    virtual void AddLayer(QObject* Layer) = 0;
    virtual void RemoveLayer(QObject* Layer) = 0;
};

// A view's layer host: the active layer, change notices, the command toolbar.
class IZLayerHost : public IZLayerList {
public:
    virtual void SetActiveLayer(TCustomZGraphLayer* Layer) = 0;
    virtual TCustomZGraphLayer* GetActiveLayer() = 0;
    // Code 1 hidden, 2 visible or inactive, 3 active, 0 no state change,
    // -100 glyph changed, -200 commands changed (relayout; Layer nil).
    virtual void LayerChanged(TCustomZGraphLayer* Layer, int32_t Code) = 0;
    virtual void ZOrderChanged() = 0;
    virtual void RepaintLayerButton(TCustomZGraphLayer* Layer) = 0;
    virtual void AddCommand(TCustomZGraphLayer* Layer, const QString& Caption, const QString& Hint,
                            const TNotifyEvent& OnClick, int32_t GroupIndex, bool AllowAllUp, bool Checked,
                            bool Enabled, bool Visible, const QImage* Glyph, int32_t Tag) = 0;
    virtual void SetHostFlags(uint8_t Flags) = 0;
    virtual uint8_t GetHostFlags() = 0;
};

// What a layer host needs of the view that owns it, besides its canvas: the
// window that contains the view, the view's host flags, and where the view
// hands requests for IZLayerList and IZLayerHost.
class IZHostView {
public:
    virtual ~IZHostView() = default;
    virtual IZLayerHost* LayerHost() = 0;
    virtual QWidget* HostWindow() = 0;
    virtual uint8_t ViewHostFlags() = 0;
    virtual void SetViewHostFlags(uint8_t Flags) = 0;
};

// A work window: its hosted views (0 the main one, 1 the right picture of a
// stereo pair) and its lens.
class IZWorkWindow {
public:
    virtual ~IZWorkWindow() = default;
    virtual int32_t GetControlCount() = 0;
    virtual QObject* GetControl(int32_t Index) = 0;
    virtual QObject* GetLens() = 0;
    virtual bool IsStereo() = 0;
};

class IZBitmapLink {
public:
    virtual ~IZBitmapLink() = default;
    virtual void LinkStateChanged(bool Active) = 0;
    virtual bool SetLinkBitmap(int32_t Index, imaging::TZDataBitMap* Bitmap) = 0;
    virtual void GetBitmapLinks(TBLArray& Links) = 0;
};

class IZBitmapLinkSequence {
public:
    virtual ~IZBitmapLinkSequence() = default;
    virtual void SequenceCommand(uint8_t Command) = 0;
    virtual void SequenceStart() = 0;
    virtual void SequenceStop() = 0;
};

// The layer list and host of a component: itself, or what a view hands the
// request to; nil when it has none.
IZLayerList* LayerListOf(QObject* Component);
IZLayerHost* LayerHostOf(QObject* Component);
// The window that contains a host: what a view names, a widget's parent, or
// the object's parent when that is a widget.
QWidget* HostWindowOf(QObject* Host);

// ---- Unit services

// The view library's caption of a message id, in the active language.
QString LayerText(const char* Id);

// Installs the cursor resource Name under Index; nothing when there is none.
void LoadCursorResource(int32_t Index, const QString& Name);
// Installs the numbered layer cursors that the program's resources hold.
void LoadLayerCursors();
// The numbers LoadLayerCursors looks for.
const std::vector<int32_t>& LayerCursorNumbers();

// The shared layer popup: null until first prepared.
QMenu*& LayerPopup();
// Creates the shared popup, or empties it when it exists.
void PrepareLayerPopup();
// Frees every item of the shared popup with its sub-items, last first; with
// FreeIt also the popup itself.
void ClearLayerPopup(bool FreeIt);

// The shared glyph list of layer buttons and menus (16 x 16 images).
class TImageList {
public:
    int32_t Count() const { return int32_t(FImages.size()); }
    // Appends Image masked by the colour of its bottom-left pixel.
    int32_t AddMasked(const QImage& Image);
    QImage Image(int32_t Index) const;
    QIcon Icon(int32_t Index) const;
    int32_t Width = 16, Height = 16;

private:
    std::vector<QImage> FImages;
};
TImageList* LayerImageList();
// The image index of a glyph: a given bitmap is always appended; without one,
// the name (upper case, no spaces) finds an earlier entry or the bitmap
// resource of that name; -1 when neither exists.
int32_t AddLayerGlyph(const QImage* Bitmap, const QString& Name);

// A menu item (owned by Parent, which may be null).
QAction* NewMenuItem(const QString& Caption, const QKeySequence& ShortCut, bool Checked, bool Enabled,
                     const TNotifyEvent& OnClick, int32_t HelpContext, const QString& Name, int32_t Tag,
                     int32_t ImageIndex, QObject* Parent = nullptr);
// Copies the top-level items of Source to the end of Dest (prefixed with
// "Prefix: " when Prefix is set), after a separator when Dest has items or
// Separator is set; nothing when Source is nil or empty.
void AppendMenuItems(QMenu* Source, QMenu* Dest, const QString& Prefix, bool Separator);

// The deferred invalidation of host windows: one entry per host, a rectangle
// (client coordinates of the host's window) or the whole window.
void QueueHostInvalidate(QObject* Host, const TRect* Rect);
void UnqueueHostInvalidate(QObject* Host);
void FlushHostInvalidates();
void ClearHostInvalidates();
// While false, FlushHostInvalidates does nothing and the queue grows.
bool& HostInvalidateEnabled();
// Hosts queued now (for tests).
int32_t HostInvalidateCount();

// An image rectangle as a rectangle of View's parent (right and bottom
// exclusive).
void ImageRectToParentRect(TRect& R, IZCanvasSupport* Canvas, QObject* View);

// The view library's start-up: runs once, right after the busy cursors.
void StartViewLibrary();

} // namespace imageview
