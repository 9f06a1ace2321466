#pragma once
// Interfaces and shared types of the view library: the canvas that works in
// image coordinates, what a view asks of its work window, of its layers and of
// its layer host, and the private events between a view and its window.
//
// Interfaces are abstract classes; a caller asks a component for one with
// dynamic_cast and skips the step when the component lacks it. Implementers
// are owned by their forms, never by a caller.

#include <QEvent>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/ZTypes.h"
#include "platform/Canvas.h"

class QMenu;
class QObject;
class QImage;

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
enum TMouseButton : uint8_t { mbLeft = 0, mbRight, mbMiddle };

// The classic shift state as bits.
enum TShiftStateItem : uint16_t {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
using TShiftState = uint16_t;

// Keys and buttons as Qt reports them.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons, bool Double = false);
TMouseButton MouseButtonOf(Qt::MouseButton Button);

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseEvent = std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;
using TDoubleMouseEvent =
    std::function<void(QObject* Sender, TMouseButton Button, TShiftState Shift, double X, double Y)>;
using TDoubleMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, double X, double Y)>;
using TKeyEvent = std::function<void(QObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(QObject* Sender, char32_t& Key)>;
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

// Layer states that decide where a view's mouse goes.
enum TViewLayerStateItem : uint16_t {
    lsShift = 1 << 0,   // the layer takes Shift with the mouse
    lsCtrl = 1 << 1,    // ... Ctrl
    lsAlt = 1 << 2,     // ... Alt
    lsRButton = 1 << 3, // the layer takes the right button
};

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

// The shared layer popup: null until a work window prepares it.
QMenu*& LayerPopup();

} // namespace imageview
