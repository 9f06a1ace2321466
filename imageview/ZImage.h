#pragma once
// The zoomable view.
//
// TZControl is a windowless drawing surface: a QObject with a 32-bit
// rectangle in its parent's client coordinates, which paints from the parent's
// paint event and takes the mouse over its rectangle through an event filter
// (so a view magnified to millions of pixels needs no widget of that size).
// Every repaint renders into a back bitmap the size of the parent's client
// area, in which layers draw in image coordinates through IZCanvasSupport;
// the repainted part is then copied to the screen.
//
// TZBitmapControl shows one TZDataBitMap zoomed, fitted and aligned;
// TZBackground paints the free area of a work window and TZTransition
// animates a change of picture.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imageview/ZILayer.h"
#include "imaging/ZBitMap.h"
#include "imaging/ZDataBitmap.h"
#include "imaging/ZResample.h"

class QPainter;
class QAction;

namespace imageview {

using imaging::TResamplingFilter;
using imaging::TZBitmap;
using imaging::TZDataBitMap;

// Screen cursors of the view (numbers in the screen cursor table).
constexpr int crZoomIn = 4;       // "C_Z_IN"
constexpr int crZoomOut = 5;      // "C_Z_OUT"
constexpr int crHandOpen = 252;   // image moving, idle
constexpr int crHandClosed = 253; // image moving, grabbing
constexpr int crDragZoomIn = 315;
constexpr int crDragZoomOut = 316;
constexpr int crSizeNESW = -6;
constexpr int crSizeNS = -7;
constexpr int crSizeNWSE = -8;
constexpr int crSizeWE = -9;
constexpr int crHandPoint = -21;
constexpr int crSizeAll = -22;
constexpr int crDefault = 0;

// Installs the view's cursors in the screen cursor table (once per program).
void LoadViewCursors();
// The view library's caption of a message id, in the active language.
QString ViewText(const char* Id);

// Round to nearest with ties to even, saturated to +-2^30 (NaN gives 0).
int32_t RoundView(long double V);
// The same for a double, without going through extended precision: the
// painting of outlines rounds every point.
int32_t RoundViewDouble(double V);

enum TLensOption : uint8_t { loMoveLens = 1, loShowRect = 2 };
using TLensOptions = uint8_t;

class TZControl;

// Zoom and pan by mouse: the companion of one view.
class TZShiftLayer {
public:
    explicit TZShiftLayer(TZControl* View) : View(View) {}
    // Action 0 down, 1 up, 2 move; true when the event was taken.
    bool HandleMouse(uint8_t Action, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    // Draws the rubber band (dotted, XOR) while dragging.
    virtual void Paint();
    virtual ~TZShiftLayer() = default;

    TZControl* View;
    TZoomMode Mode = zmNone;
    int32_t StartX = 0, StartY = 0, CurX = 0, CurY = 0;
    TRect Band{}, LastBand{};
    bool Dragging = false;
    bool Enabled = true;
    bool DisableShiftZoom = false;

private:
    void EndDrag();
};

// The layer host a view has until a fuller one is set: a list of layers
// painted in two passes by ZOrder, an active layer, no toolbar.
class TZLayerList : public IZLayerSupport {
public:
    void AddViewLayer(IZViewLayer* Layer);
    void RemoveViewLayer(IZViewLayer* Layer);
    int32_t LayerCount() override { return int32_t(FLayers.size()); }
    IZViewLayer* ViewLayer(int32_t Index) override;
    IZViewLayer* ActiveViewLayer() override { return FActive; }
    void SetActiveViewLayer(IZViewLayer* Layer) override { FActive = Layer; }
    void PaintLayers(IZCanvasSupport* Canvas, int Pass) override;
    bool ToolbarVisible() override { return false; }
    bool AutoToolbar() override { return FAutoToolbar; }
    void SetAutoToolbar(bool Value) override { FAutoToolbar = Value; }
    void AppendActiveLayerCommands(QMenu*) override {}
    void BeginHide() override { ++HideCount; }
    void EndHide() override { --HideCount; }
    void AttachLayersTo(IZLayerSupport* Other) override;
    void DetachLayersFrom(IZLayerSupport* Other) override;
    int HideCount = 0;

private:
    std::vector<IZViewLayer*> FLayers;
    IZViewLayer* FActive = nullptr;
    bool FAutoToolbar = true;
};

class TZControl : public QObject, public IZCanvasSupport, public IZHostView {
    Q_OBJECT
public:
    explicit TZControl(QWidget* Parent = nullptr);
    ~TZControl() override;

    // The parent window: the view's rectangle is in its client coordinates.
    QWidget* Parent() const { return FParent; }
    void SetParent(QWidget* Parent);
    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height);
    // Moves the view by (DX, DY) without repainting: the caller moves the
    // parent's pixels or repaints it (a work window that scrolls).
    void ScrollBy(int32_t DX, int32_t DY)
    {
        FLeft += DX;
        FTop += DY;
    }
    int32_t ClientWidth() const { return FWidth; }
    int32_t ClientHeight() const { return FHeight; }
    TColor Color = platform::clBtnFace;
    int32_t Tag = 0;

    // ---- IZCanvasSupport
    TCanvas* GetCanvas() override;
    TZBitmap* GetBitmap() override { return FBack.get(); }
    void GetViewRect(TRect& R) override { R = PaintRect; }
    void SetTransform(int32_t ShiftX, int32_t ShiftY, double ScaleX, double OffsetX, double ScaleY,
                      double OffsetY) override;
    void GetTransform(double& ScaleX, double& OffsetX, double& ScaleY, double& OffsetY, int32_t& ShiftX,
                      int32_t& ShiftY) override;
    double ImageToViewX(double X) override;
    double ImageToViewY(double Y) override;
    double ViewToImageX(double X) override;
    double ViewToImageY(double Y) override;
    double SubLeft(double X) override { return double((long double)X - FLeft); }
    double SubTop(double Y) override { return double((long double)Y - FTop); }
    double AddLeft(double X) override { return double((long double)X + FLeft); }
    double AddTop(double Y) override { return double((long double)Y + FTop); }
    double ClientToImageX(double X) override;
    double ClientToImageY(double Y) override;
    double ImageToClientX(double X) override;
    double ImageToClientY(double Y) override;
    void PaintBackground(TZBitmap* Bitmap, const TRect* Rect) override;
    void Pixel(double X, double Y) override;
    void MoveTo(double X, double Y) override;
    void Line(double X1, double Y1, double X2, double Y2) override;
    void LineTo(double X, double Y) override;
    bool LineDDA(const platform::TLineDDAProc& Proc, intptr_t Data, double X1, double Y1, double X2,
                 double Y2) override;
    void Rectangle(double X1, double Y1, double X2, double Y2) override;
    void Polyline(const std::vector<TDoublePoint>& Points, bool Closed) override;
    void DrawDataBitmap(TZDataBitMap* Map, const TRect* SrcRect, double X, double Y, double ScaleX, double ScaleY,
                        uint8_t Filter, const imaging::TZTransparency* Transparency, bool ForceResample,
                        imaging::TResampleCache* Cache) override;
    void Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
    void Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
    void Draw(const QImage& Graphic, bool Stretch, double X, double Y) override;
    void Ellipse(double X1, double Y1, double X2, double Y2) override;
    void Circle(bool FromPen, double X, double Y, double R) override;
    void FillRect(double X1, double Y1, double X2, double Y2) override;
    void FloodFill(TColor Color, platform::TFillStyle FillStyle, double X, double Y) override;
    void Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4) override;
    void PolyBezier(const std::vector<TDoublePoint>& Points) override;
    void Polygon(const std::vector<TDoublePoint>& Points) override;
    void RoundRect(double X1, double Y1, double X2, double Y2, double W, double H) override;
    void StretchDraw(const QImage& Graphic, double X1, double Y1, double X2, double Y2) override;

    // ---- Virtual operations
    virtual void Render();
    virtual void DrawContent() {}
    virtual void PaintToDC(QPainter& DC);
    virtual void SetLens(TZControl* NewLens);
    virtual void GetWorkSize(int32_t& W, int32_t& H);
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void KeyDown(uint16_t& Key, TShiftState Shift);
    virtual void KeyUp(uint16_t& Key, TShiftState Shift);
    virtual void KeyPress(char32_t& Key);
    virtual void MouseWheel(TShiftState Shift, TPoint MousePos, bool Down) {}
    virtual void ClipboardChanged();
    virtual void DrawLensFrame() {}
    virtual void AppendPopup(QMenu* Popup);

    // ---- The framework's handlers (view pixels)
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
    virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
    virtual void DblClick();
    virtual void Resize();
    // The popup for a context click: the shared popup built by the work
    // window, or null.
    QMenu* GetPopupMenu();

    // One repaint of ClipBox (view coordinates, right and bottom exclusive)
    // onto DC, which paints the parent's client area. Used by the paint event.
    void PaintClipBox(QPainter* DC, const TRect& ClipBox);
    // Repaints the view's part of the parent, later or at once.
    void Invalidate();
    void Update();

    bool LayerTakesModifiers(TShiftState Shift);
    bool RouteButtonToLayer(TMouseButton Button);
    void AutoScrollAtBorder(int32_t X, int32_t Y);
    void NotifyLensMaster(int32_t Code);
    bool HasBitmap() const { return FBack != nullptr; }
    void RectangleInt(const TRect& R);

    // Menu commands.
    void CopyToClipboard();
    void SaveToFile();
    void ToggleLayerToolbar();

    // Properties.
    bool AutoToolbar() { return FLayerSupport->AutoToolbar(); }
    void SetAutoToolbar(bool Value) { FLayerSupport->SetAutoToolbar(Value); }
    bool ZoomActive() const { return ShiftLayer->Enabled; }
    void SetZoomActive(bool Value);
    TZoomMode ZoomMode() const { return ShiftLayer->Mode; }
    void SetZoomMode(TZoomMode Value) { ShiftLayer->Mode = Value; }
    bool MoveImage() const { return FMoveImage; }
    void SetMoveImage(bool Value);
    bool DisableShiftZoom() const { return ShiftLayer->DisableShiftZoom; }
    void SetDisableShiftZoom(bool Value) { ShiftLayer->DisableShiftZoom = Value; }
    int32_t Cursor() const { return FCursor; }
    void SetCursor(int32_t Cursor);

    IZLayerSupport* LayerSupport() { return FLayerSupport.get(); }
    // Replaces the layer host (the view owns it).
    void SetLayerSupport(std::unique_ptr<IZLayerSupport> Support);
    IZViewLayer* ActiveLayer() { return FLayerSupport->ActiveViewLayer(); }

    uint8_t HostFlags() const { return FHostFlags; }
    void SetHostFlags(uint8_t Flags) { FHostFlags = Flags; }
    // ---- IZHostView
    IZLayerHost* LayerHost() override { return dynamic_cast<IZLayerHost*>(FLayerSupport.get()); }
    QWidget* HostWindow() override { return FParent; }
    uint8_t ViewHostFlags() override { return FHostFlags; }
    void SetViewHostFlags(uint8_t Flags) override { FHostFlags = Flags; }

    TZControl* Lens() const { return FLens; }
    TZControl* LensMaster() const { return FLensMaster; }
    TLensOptions LensOptions = 0;
    int32_t ControlIndex = 0;

    TRect PaintRect{};
    TRect PaintSourceRect{};
    TRect PaintImageRect{};
    std::unique_ptr<TZShiftLayer> ShiftLayer;
    bool Moving = false;
    TDoublePoint GrabPoint{};

    TNotifyEvent OnPaintBackground, OnPaint, OnClick, OnDblClick, OnMouseEnter, OnMouseLeave;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TDoubleMouseEvent OnDMouseDown, OnDMouseUp;
    TDoubleMouseMoveEvent OnDMouseMove;
    TKeyEvent OnKeyDown, OnKeyUp;
    TKeyPressEvent OnKeyPress;

    // Renders done (for tests and statistics).
    int32_t RenderCount = 0;
    // Bytes the view holds for drawing: the back bitmap and what subclasses add.
    virtual int64_t MemoryUsage() const;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void RecreateBackBitmap(int32_t W, int32_t H);
    void SetCursorOnParent(int32_t Cursor);
    // Forgets a lens or master that goes away.
    void ForgetPartner(QObject* Gone);

    QPointer<QWidget> FParent;
    int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    long double FScaleX = 1, FOffsetX = 0, FScaleY = 1, FOffsetY = 0;
    int32_t FShiftX = 0, FShiftY = 0;
    std::unique_ptr<TZBitmap> FBack;
    std::unique_ptr<TCanvas> FCanvas;
    std::unique_ptr<IZLayerSupport> FLayerSupport;
    uint8_t FHostFlags = 1;
    bool FMoveImage = false;
    int32_t FCursor = crDefault;
    TZControl* FLens = nullptr;
    TZControl* FLensMaster = nullptr;
    bool FMouseInside = false;
    bool FPaintGuard = false;
    bool FPressed = false;
};

class TZBitmapControl;

// ---------------------------------------------------------------------------
// Backgrounds and transitions

enum TGradientStyle : uint8_t {
    gsNone,
    gsHorizontal,
    gsVertical,
    gsVerticalCenter,
    gsHorizontalCenter,
    gsRectangle,
    gsFileBitmap,
    gsResourceBitmap,
};

class TZBackground {
public:
    explicit TZBackground(QWidget* Owner = nullptr) : Owner(Owner) {}
    ~TZBackground();
    void Assign(const TZBackground& Source);

    TColor EndColor() const { return FEndColor; }
    void SetEndColor(TColor Value);
    const std::string& BitmapName() const { return FBitmapName; }
    void SetBitmapName(const std::string& Value);
    TGradientStyle Style() const { return FStyle; }
    void SetStyle(TGradientStyle Value);
    float Scale() const { return FScale; }
    void SetScale(float Value);
    // The loaded picture (32 bits, null when none).
    const QImage* Picture() const { return FPicture.get(); }

    // Reloads the picture (file and resource styles) and repaints the owner.
    void Load();
    // Paints Rect (right and bottom exclusive) of Target with the background,
    // Color being the start colour of gradients and the plain colour.
    void Paint(TZBitmap* Target, const TRect& Rect, TColor Color);

    QPointer<QWidget> Owner;

private:
    void Changed();
    bool LoadFromDataBitmap(TZDataBitMap& Map);

    TColor FEndColor = 0;
    std::string FBitmapName;
    std::unique_ptr<QImage> FPicture;
    TGradientStyle FStyle = gsNone;
    float FScale = 1.0f;
};

enum TTransEffect : uint8_t {
    trNone,
    trUserDefined,
    trLStretch,
    trTStretch,
    trRStretch,
    trBStretch,
    trLSlide,
    trTSlide,
    trRSlide,
    trBSlide,
};
enum TTransSpeed : uint8_t { tsNormal, tsSlow, tsFast };

using TEffectProgressEvent =
    std::function<void(QObject* Sender, int32_t ProgressPos, TRect ViewRect, TZBitmap* NextView, TZBitmap* CanvBM)>;

class TZTransition {
public:
    explicit TZTransition(TZBitmapControl* View) : View(View) {}
    void Assign(const TZTransition& Source)
    {
        Effect = Source.Effect;
        Speed = Source.Speed;
    }
    // Animates the view to NewPicture; returns when the last frame was shown,
    // or at once when the run is cancelled (a new picture, the window closing).
    void Run(TZDataBitMap* NewPicture);
    void DrawFrame();
    // Ends a run under way: no further frame is drawn.
    void Cancel();
    bool Running() const { return Progress >= 0; }
    // Frame progress values of a speed.
    static std::vector<int32_t> FrameSequence(TTransSpeed Speed);

    TZBitmapControl* View;
    TTransEffect Effect = trNone;
    TTransSpeed Speed = tsNormal;
    std::unique_ptr<TZDataBitMap> NextView;
    TRect ViewRect{};
    int32_t Progress = -1;
    // Called after every frame was shown (tests count frames here).
    std::function<void(int32_t Progress)> OnFrame;

private:
    uint64_t FRun = 0;
};

// ---------------------------------------------------------------------------
// The bitmap view

enum TBitmapAlign : uint8_t { alLeftTop, alCenter, alTile, alStretch, alStretchAR };

using TOnChangingScale = std::function<void(QObject* Sender, double& NewScaleX, double& NewScaleY, bool& CanChange)>;
using TCB4 = uint32_t; // one back-bitmap pixel, B G R A in memory
using TDrawPixelEvent = std::function<void(QObject* Sender, TCB4& Pix)>;
using TSpecialDrawPixelEvent = std::function<void(QObject* Sender, int32_t X, int32_t Y, TCB4& Pix)>;

class TZBitmapControl : public TZControl, public IZImageSize, public IZZoomSupport {
    Q_OBJECT
public:
    explicit TZBitmapControl(QWidget* Parent = nullptr);
    ~TZBitmapControl() override;

    // The picture shown (not owned; the caller detaches it before freeing it).
    void SetBitmap(TZDataBitMap* B);
    TZDataBitMap* Bitmap() const { return FBitmap; }
    void InvalidateImageRect(bool MarkDirty, const TRect* Rect);

    // Scale.
    void ApplyScale(bool SetTransform);
    void SetScale(bool CheckAlign, double NewScaleX, double NewScaleY);
    double ScaleX() const { return FScaleX; }
    double ScaleY() const { return FScaleY; }
    void SetScaleX(double Value);
    void SetScaleY(double Value);
    double ScaleRatio() const { return FScaleRatio; }
    void SetScaleRatio(double Value);
    int32_t Zoom() const { return FZoom; }
    void SetZoom(int32_t Value);
    void ZoomBy(int32_t Delta);
    void ActualView();
    void FitToWindow();
    void GetFitScales(int32_t ImgW, int32_t ImgH, int32_t& AvailW, int32_t& AvailH, double& FitX, double& FitY);
    void ZoomCommand(int32_t Tag);
    bool UseZoom() const { return FUseZoom; }
    void SetUseZoom(bool Value);
    // Whether the view can show its picture at these scales.
    bool ScaleUsable(double SX, double SY) const;

    // Other properties.
    TBitmapAlign Align() const { return FAlign; }
    void SetAlign(TBitmapAlign Value);
    bool AlwaysResample() const { return FAlwaysResample; }
    void SetAlwaysResample(bool Value);
    imaging::TZTransparency* Transparency() { return FTransparency.get(); }
    void SetTransparency(const imaging::TZTransparency& Value);
    TResamplingFilter ZoomFilter() const { return FZoomFilter; }
    void SetZoomFilter(TResamplingFilter Value);
    int32_t FitWidth() const { return FFitWidth; }
    void SetFitWidth(int32_t Value);
    bool DrawBorder() const { return FDrawBorder; }
    void SetDrawBorder(bool Value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value);
    int32_t GridScale() const { return FGridScale; }
    void SetGridScale(int32_t Value);
    TZTransition* Transition() { return FTransition.get(); }
    imaging::TResampleCache* ResampleCache() { return FResampleCache.get(); }

    TRect ImageRect{0, 0, -1, -1};
    TRect LensRect{};
    TColor LensRectColor = platform::clRed;
    const bool ClearLensOnUnlink = true;
    TNotifyEvent OnSetZoom;
    TOnChangingScale OnChangingScale;
    TEffectProgressEvent OnEffectProgress;
    TDrawPixelEvent OnDrawPixel;
    TSpecialDrawPixelEvent OnSpecialDrawPixel;

    // Outputs of RenderImage.
    struct TRenderResult {
        TRect ImageRect{};
        TRect S{};
        int32_t OffX = 0;
        int32_t OffY = 0;
    };
    TRenderResult RenderImage(TZDataBitMap* Picture, TZBitmap* Dest, double SX, double SY, int32_t ViewLeft,
                              int32_t ViewTop, const TRect& V0, imaging::TResampleCache* Cache);

    // ---- Overrides
    void Render() override;
    void DrawContent() override;
    void SetLens(TZControl* NewLens) override;
    void GetWorkSize(int32_t& W, int32_t& H) override;
    void MouseWheel(TShiftState Shift, TPoint MousePos, bool Down) override;
    void DrawLensFrame() override;
    void AppendPopup(QMenu* Popup) override;
    void Resize() override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    int64_t MemoryUsage() const override;
    // ---- IZImageSize
    bool GetImageSize(int32_t& Width, int32_t& Height) override;
    TZDataBitMap* GetImageBitmap() override;
    // ---- IZZoomSupport
    void ZoomAtPoint(uint8_t Mode, int32_t X, int32_t Y) override;
    void ZoomToRect(uint8_t Mode, const TRect& R) override;

    // The largest zoom level either way.
    static constexpr int32_t MaxZoomLevel = 30;
    // The largest view, in pixels.
    static constexpr double MaxViewPixels = double(1 << 30);

private:
    bool HasPixels() const;
    void RepaintParent();
    bool StretchMode() const { return FAlign == alStretch || FAlign == alStretchAR; }
    static double LevelScale(int32_t Level);

    TZDataBitMap* FBitmap = nullptr;
    double FScaleX = 1.0, FScaleY = 1.0, FScaleRatio = 1.0;
    int32_t FZoom = 0;
    bool FUseZoom = true;
    std::unique_ptr<imaging::TZTransparency> FTransparency;
    std::unique_ptr<imaging::TResampleCache> FResampleCache;
    // Weights only, for renderings whose kept copy would be far larger than
    // the window (high magnification): they go straight into the back bitmap.
    std::unique_ptr<imaging::TResampleCache> FDirectCache;
    TResamplingFilter FZoomFilter = imaging::sfBell;
    TBitmapAlign FAlign = alCenter;
    bool FAlwaysResample = false;
    bool FDrawBorder = true;
    int32_t FFitWidth = 0;
    TColor FBorderColor = platform::clYellow;
    std::unique_ptr<TZTransition> FTransition;
    int32_t FGridScale = 0;
    uint64_t FSetGeneration = 0;
};

// Invalidates Rect (image pixels, or the whole parent when null) of one view,
// marking Cache dirty first when asked.
void InvalidateZControlRect(bool MarkDirty, const TRect* Rect, imaging::TResampleCache* Cache, TZControl* Control);

} // namespace imageview
