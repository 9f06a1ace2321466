/*
 * Draws an image view into an off-screen 32-bit back bitmap that matches the parent widget's size,
 * and copies it onto that parent through an event filter installed on it. A parent paint event
 * goes to the parent first; PaintClipBox then works out the rectangles, Render draws the layers,
 * background, content and zoom band in a fixed order, and PaintToDC copies the result. Every
 * drawing call maps image coordinates to client pixels with the per-axis scale, offset and
 * whole-pixel shift, and rounds through RoundViewDouble. Mouse input goes first to the
 * TZShiftLayer zoom/pan helper, then to the handlers in view coordinates and to the active layer
 * in image coordinates. A lens partner shares this control's layers, and each side clears its
 * pointer to the other when the other is destroyed.
 */
#include "imageview/ZImage.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/Dialogs.h"
#include "resources/Cursors.h"
#include "resources/Messages.h"
#include "resources/Resources.h"

namespace imageview {

namespace {

// Bound used by both rounding helpers: any result beyond plus or minus 2^30 is clamped to that
// value, well inside the int32 range.
constexpr long double kCoordLimit = 1073741824.0L; // 2^30

} // namespace

// NaN gives 0 and out-of-range values are clamped; otherwise nearbyint rounds in the current mode,
// so under the default mode 2.5 gives 2, 3.5 gives 4 and 1e12 gives 1073741824.
int32_t RoundView(long double V)
{
    if (std::isnan(V))
        return 0;
    if (V >= kCoordLimit)
        return int32_t(kCoordLimit);
    if (V <= -kCoordLimit)
        return -int32_t(kCoordLimit);
    return int32_t(std::nearbyint(V));
}

// Same result as RoundView for doubles, but it gets there with the add-and-subtract trick below
// instead of a library call.
int32_t RoundViewDouble(double V)
{
    constexpr double limit = double(kCoordLimit);
    if (std::isnan(V))
        return 0;
    if (V >= limit)
        return int32_t(limit);
    if (V <= -limit)
        return -int32_t(limit);
    // Below 2^30 in magnitude, adding 1.5 * 2^52 leaves no fraction bits, so
    // the sum is rounded to an integer, ties to even, as the default
    // rounding mode does; taking it away again is exact.
    constexpr double shift = 6755399441055744.0;
    const double sum = V + shift;
    // Example: 2.5 + shift rounds to shift + 2, because ties go to even, so the result is 2; 2.7
    // gives 3.
    return int32_t(sum - shift);
}

// Looks Id up among the "ZImage" messages and converts the std::string with fromStdString, which
// reads it as UTF-8.
QString ViewText(const char* Id) { return QString::fromStdString(resources::MessageText("ZImage", Id)); }

void LoadViewCursors()
{
    // Our pictures, hot spot in the middle of each (the centre of the lens,
    // the middle of the hand).
    const std::pair<const char*, int> cursors[] = {{"C_Z_IN", crZoomIn},         {"C_Z_OUT", crZoomOut},
                                                   {"252", crHandOpen},          {"253", crHandClosed},
                                                   {"C_Z_IN", crDragZoomIn},     {"C_Z_OUT", crDragZoomOut}};
    // The two drag-zoom ids reuse the zoom-in and zoom-out pictures.
    for (const auto& [name, id] : cursors) {
        // Ids that already have a screen cursor are left alone, so a repeated call replaces
        // nothing.
        if (resources::HasScreenCursor(id))
            continue;
        std::string_view bytes;
        QImage picture;
        if (!resources::FindResource("CURSOR", name, bytes) ||
            !picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size())))
            continue; // a missing cursor leaves the default one
        // Example: a 32x32 picture gets its hot spot at (16,16).
        resources::SetScreenCursor(id, QCursor(QPixmap::fromImage(picture), picture.width() / 2,
                                               picture.height() / 2));
    }
}

// ---------------------------------------------------------------------------
// TZLayerList

void TZLayerList::AddViewLayer(IZViewLayer* Layer)
{
    // Null and already listed layers are ignored, so each layer appears at most once; insertion
    // order holds until PaintLayers sorts the list.
    if (Layer && std::find(FLayers.begin(), FLayers.end(), Layer) == FLayers.end())
        FLayers.push_back(Layer);
}

void TZLayerList::RemoveViewLayer(IZViewLayer* Layer)
{
    // Removes every copy of Layer; if it was the active layer, no layer is active afterwards.
    FLayers.erase(std::remove(FLayers.begin(), FLayers.end(), Layer), FLayers.end());
    if (FActive == Layer)
        FActive = nullptr;
}

IZViewLayer* TZLayerList::ViewLayer(int32_t Index)
{
    // Any index outside 0..count-1 gives nullptr instead of failing.
    return Index >= 0 && Index < int32_t(FLayers.size()) ? FLayers[size_t(Index)] : nullptr;
}

// Pass 0 paints the visible layers with negative z-order and pass 1 paints those with z-order 0 or
// more. The active layer is skipped in both loops and drawn last in pass 1 only, so it is always
// on top whatever its z-order. Nothing is painted without a canvas.
void TZLayerList::PaintLayers(IZCanvasSupport* Canvas, int Pass)
{
    if (!Canvas || !Canvas->GetCanvas())
        return;
    // A stable sort keeps insertion order among layers of equal z-order, and it reorders the
    // stored list itself, so ViewLayer indexes follow z-order after the first paint.
    std::stable_sort(FLayers.begin(), FLayers.end(),
                     [](IZViewLayer* a, IZViewLayer* b) { return a->LayerZOrder() < b->LayerZOrder(); });
    for (IZViewLayer* l : FLayers) {
        if (l == FActive || !l->LayerVisible())
            continue;
        const bool negative = l->LayerZOrder() < 0;
        // The list is sorted, so the first non-negative layer ends pass 0.
        if (Pass == 0 && !negative)
            break;
        // Negative layers are skipped in any pass other than 0. A pass number other than 0 or 1
        // paints the non-negative layers but not the active one.
        if ((Pass == 0) == negative)
            l->Paint(Canvas);
    }
    if (Pass == 1 && FActive)
        FActive->Paint(Canvas);
}

void TZLayerList::AttachLayersTo(IZLayerSupport* Other)
{
    // Only another TZLayerList can take the layers; any other IZLayerSupport is silently ignored.
    auto* list = dynamic_cast<TZLayerList*>(Other);
    if (!list)
        return;
    // The same layer objects are shared by both lists, not copied; AddViewLayer skips any the
    // other list already holds.
    for (IZViewLayer* l : FLayers)
        list->AddViewLayer(l);
    if (FActive)
        list->SetActiveViewLayer(FActive);
}

void TZLayerList::DetachLayersFrom(IZLayerSupport* Other)
{
    auto* list = dynamic_cast<TZLayerList*>(Other);
    if (!list)
        return;
    // Because RemoveViewLayer clears a matching active layer, the other list loses its active
    // layer if it was one of ours.
    for (IZViewLayer* l : FLayers)
        list->RemoveViewLayer(l);
}

// ---------------------------------------------------------------------------
// TZControl

TZControl::TZControl(QWidget* Parent)
    : QObject(Parent), ShiftLayer(std::make_unique<TZShiftLayer>(this)),
      FLayerSupport(std::make_unique<TZLayerList>())
{
    setObjectName("ZControl");
    // The back bitmap must exist before SetParent, because the Resize it calls does nothing
    // without FBack.
    FBack = std::make_unique<TZBitmap>();
    SetParent(Parent);
}

TZControl::~TZControl()
{
    // Detaches the lens: removes our layers from it, clears its back pointer and drops both
    // destroyed connections.
    SetLens(nullptr);
    UnqueueHostInvalidate(this);
    // If this control is a master's lens, clear the master's pointer so it does not keep pointing
    // at a destroyed object.
    if (FLensMaster && FLensMaster->FLens == this)
        FLensMaster->FLens = nullptr;
    if (FParent)
        FParent->removeEventFilter(this);
    // The canvas wraps the back bitmap's image, so it is dropped here in the body while that image
    // still exists.
    FCanvas.reset();
}

void TZControl::SetParent(QWidget* Parent)
{
    if (FParent == Parent)
        return;
    // The filter moves from the old parent to the new one. Mouse tracking and the opaque-paint
    // attribute stay set on the old parent.
    if (FParent)
        FParent->removeEventFilter(this);
    FParent = Parent;
    if (Parent) {
        Parent->installEventFilter(this);
        // Mouse tracking delivers moves with no button held, which the cursor updates and lens
        // tracking in MouseMove rely on.
        Parent->setMouseTracking(true);
        Parent->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // The back bitmap is resized to match the new parent.
    Resize();
}

void TZControl::SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height)
{
    // The size is compared before negative values are clamped, so changing Width from -5 to 0
    // counts as no change of size.
    const bool sized = Width != FWidth || Height != FHeight;
    if (Left == FLeft && Top == FTop && !sized)
        return;
    FLeft = Left;
    FTop = Top;
    FWidth = std::max(0, Width);
    FHeight = std::max(0, Height);
    // Only a change of size can change the back bitmap; a pure move just schedules a repaint of
    // the whole parent.
    if (sized)
        Resize();
    if (FParent)
        FParent->update();
}

void TZControl::RecreateBackBitmap(int32_t W, int32_t H)
{
    // The cached canvas points into the old image, so it must go before the image is freed;
    // GetCanvas builds a new one on demand.
    FCanvas.reset();
    FBack->FreeImage();
    // A zero or negative size leaves no image, so GetCanvas returns null and every drawing call
    // does nothing.
    if (W > 0 && H > 0)
        FBack->CreateImage(imaging::mmMemory, "", W, H, imaging::pf32bit, true);
}

void TZControl::Resize()
{
    if (!FBack || !FParent)
        return;
    int32_t w = 1, h = 1;
    // The work size is the parent's whole size, not FWidth x FHeight.
    GetWorkSize(w, h);
    // The bitmap is rebuilt only when it is missing or its size differs, so repeated resize and
    // paint calls cost nothing.
    if (!FBack->HasImage() || FBack->Width() != w || FBack->Height() != h)
        RecreateBackBitmap(w, h);
}

void TZControl::GetWorkSize(int32_t& W, int32_t& H)
{
    if (FParent) {
        W = FParent->width();
        H = FParent->height();
    } else {
        // Without a parent the work size is 1x1.
        W = H = 1;
    }
}

TCanvas* TZControl::GetCanvas()
{
    if (!FBack || !FBack->HasImage())
        return nullptr;
    // The canvas is created lazily and cached until RecreateBackBitmap or the destructor resets
    // it.
    if (!FCanvas) {
        QImage* img = FBack->GetHandle();
        if (!img || img->isNull())
            return nullptr;
        FCanvas = std::make_unique<TCanvas>(img);
    }
    return FCanvas.get();
}

// Each axis maps as view = Scale * image + Offset + Shift, and client = view + FLeft (or FTop);
// the whole-pixel shift is kept apart from the fractional offset.
void TZControl::SetTransform(int32_t ShiftX, int32_t ShiftY, double ScaleX, double OffsetX, double ScaleY,
                             double OffsetY)
{
    FShiftX = ShiftX;
    FShiftY = ShiftY;
    FScaleX = ScaleX;
    FOffsetX = OffsetX;
    FScaleY = ScaleY;
    FOffsetY = OffsetY;
}

void TZControl::GetTransform(double& ScaleX, double& OffsetX, double& ScaleY, double& OffsetY, int32_t& ShiftX,
                             int32_t& ShiftY)
{
    ScaleX = double(FScaleX);
    OffsetX = double(FOffsetX);
    ScaleY = double(FScaleY);
    OffsetY = double(FOffsetY);
    ShiftX = FShiftX;
    ShiftY = FShiftY;
}

// Worked example: with scale 2, offset 10 and shift -4, image x 3 gives view 2*3+10-4 = 12, and
// ViewToImageX(12) = (12-10+4)/2 = 3. The sums are computed at the fields' precision and only then
// narrowed to double.
double TZControl::ImageToViewX(double X) { return double(FScaleX * X + FOffsetX + FShiftX); }
double TZControl::ImageToViewY(double Y) { return double(FScaleY * Y + FOffsetY + FShiftY); }
double TZControl::ViewToImageX(double X) { return double((X - FOffsetX - FShiftX) / FScaleX); }
double TZControl::ViewToImageY(double Y) { return double((Y - FOffsetY - FShiftY) / FScaleY); }
// The client variants also add FLeft or FTop, so with FLeft 5 the example above gives client x 17.
double TZControl::ClientToImageX(double X) { return double(((long double)X - FLeft - FOffsetX - FShiftX) / FScaleX); }
double TZControl::ClientToImageY(double Y) { return double(((long double)Y - FTop - FOffsetY - FShiftY) / FScaleY); }
double TZControl::ImageToClientX(double X) { return double(FLeft + (FScaleX * X + FOffsetX + FShiftX)); }
double TZControl::ImageToClientY(double Y) { return double(FTop + (FScaleY * Y + FOffsetY + FShiftY)); }

void TZControl::PaintBackground(TZBitmap* Bitmap, const TRect* Rect)
{
    // A null Bitmap means the back bitmap.
    TZBitmap* target = Bitmap ? Bitmap : FBack.get();
    if (!target || !target->HasImage())
        return;
    if (FCanvas)
        FCanvas->Release(); // the background may paint with a painter of its own
    // A parent with scroll support paints the whole background itself, and the fill below is
    // skipped.
    if (auto* scroll = dynamic_cast<IZScrollSupport*>(FParent.data())) {
        scroll->PaintBackground(target, Rect);
        return;
    }
    QImage* img = target->GetHandle();
    // The fallback fills the whole image with Color whatever Rect says, and only for 32-bit
    // images; others are left untouched. The back bitmap is filled through the cached canvas with
    // its brush restored afterwards; any other bitmap gets a temporary canvas.
    if (img && !img->isNull() && img->depth() == 32 && target == FBack.get()) {
        TCanvas* c = GetCanvas();
        if (c) {
            const platform::TBrush saved = c->Brush;
            c->Brush = platform::TBrush{Color, platform::bsSolid};
            c->FillRect({0, 0, target->Width(), target->Height()});
            c->Brush = saved;
        }
    } else if (img && !img->isNull() && img->depth() == 32) {
        TCanvas c(img);
        c.Brush = platform::TBrush{Color, platform::bsSolid};
        c.FillRect({0, 0, target->Width(), target->Height()});
    }
}

// These map image coordinates to rounded client coordinates, which include FLeft/FTop, for the
// canvas calls below.
#define ICX(X) RoundViewDouble(ImageToClientX(X))
#define ICY(Y) RoundViewDouble(ImageToClientY(Y))

void TZControl::Pixel(double X, double Y)
{
    if (TCanvas* c = GetCanvas()) {
        const int32_t x = ICX(X), y = ICY(Y);
        // The pixel takes the pen colour.
        c->SetPixel(x, y, c->Pen.Color);
    }
}

void TZControl::MoveTo(double X, double Y)
{
    if (TCanvas* c = GetCanvas())
        c->MoveTo(ICX(X), ICY(Y));
}

void TZControl::Line(double X1, double Y1, double X2, double Y2)
{
    // The pen position is left at X2,Y2 afterwards.
    MoveTo(X1, Y1);
    LineTo(X2, Y2);
}

void TZControl::LineTo(double X, double Y)
{
    if (TCanvas* c = GetCanvas())
        c->LineTo(ICX(X), ICY(Y));
}

bool TZControl::LineDDA(const platform::TLineDDAProc& Proc, intptr_t Data, double X1, double Y1, double X2,
                        double Y2)
{
    // Only the part over the back bitmap is walked.
    const platform::TCanvasRect clip{0, 0, FBack && FBack->HasImage() ? FBack->Width() : 0,
                                     FBack && FBack->HasImage() ? FBack->Height() : 0};
    return platform::LineDDA(ICX(X1), ICY(Y1), ICX(X2), ICY(Y2), Proc, Data, &clip);
}

void TZControl::Rectangle(double X1, double Y1, double X2, double Y2)
{
    if (TCanvas* c = GetCanvas())
        c->Rectangle(ICX(X1), ICY(Y1), ICX(X2) + 1, ICY(Y2) + 1);
}

// The integer rect is taken in image coordinates, like the double version.
void TZControl::RectangleInt(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }

void TZControl::Polyline(const std::vector<TDoublePoint>& Points, bool Closed)
{
    TCanvas* c = GetCanvas();
    if (!c || Points.empty())
        return;
    std::vector<platform::TCanvasPoint> p;
    p.reserve(Points.size() + 1);
    for (const auto& d : Points)
        p.push_back({ICX(d.X), ICY(d.Y)});
    // Closing repeats the first point at the end; an empty list draws nothing.
    if (Closed)
        p.push_back(p.front());
    c->Polyline(p);
}

void TZControl::DrawDataBitmap(TZDataBitMap* Map, const TRect* SrcRect, double X, double Y, double ScaleX,
                               double ScaleY, uint8_t Filter, const imaging::TZTransparency* Transparency,
                               bool ForceResample, imaging::TResampleCache* Cache)
{
    if (!FBack || !FBack->HasImage() || !Map || !Map->HasImage())
        return;
    // Either scale below -10000 means "use the view's own scale" for both axes.
    if (ScaleX < -10000 || ScaleY < -10000) {
        ScaleX = double(FScaleX);
        ScaleY = double(FScaleY);
    }
    TRect r;
    if (!SrcRect) {
        // Without SrcRect the whole data area is used as an inclusive rect, so Right is width - 1.
        r = TRect{0, 0, Map->DataWidth() - 1, Map->DataHeight() - 1};
    } else {
        r = *SrcRect;
        // Whatever the clip reports, an inverted rect after clipping draws nothing.
        if (!imaging::ClipRectToDataBitmap(Map, r) && (r.Right < r.Left || r.Bottom < r.Top))
            return;
        if (r.Right < r.Left || r.Bottom < r.Top)
            return;
    }
    // DrawScaled receives the negated view position of X,Y less FLeft/FTop; for example, view 50
    // with FLeft 10 gives -60. It is computed in 64 bits and clamped to int32 so that neither the
    // negation nor the subtraction can overflow.
    const int64_t ox = -int64_t(RoundView((long double)ImageToViewX(X))) - FLeft;
    const int64_t oy = -int64_t(RoundView((long double)ImageToViewY(Y))) - FTop;
    Map->DrawScaled(FBack.get(), int32_t(std::clamp<int64_t>(ox, INT32_MIN, INT32_MAX)),
                    int32_t(std::clamp<int64_t>(oy, INT32_MIN, INT32_MAX)), ScaleX, ScaleY, r,
                    imaging::TResamplingFilter(std::min<uint8_t>(Filter, imaging::sfStretch)), Transparency,
                    ForceResample, Cache);
}

// All four points are mapped independently: the bounding box corners, then the start and end
// points.
void TZControl::Arc(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4)
{
    if (TCanvas* c = GetCanvas())
        c->Arc(ICX(X1), ICY(Y1), ICX(X2), ICY(Y2), ICX(X3), ICY(Y3), ICX(X4), ICY(Y4));
}

void TZControl::Chord(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4)
{
    if (TCanvas* c = GetCanvas())
        c->Chord(ICX(X1), ICY(Y1), ICX(X2), ICY(Y2), ICX(X3), ICY(Y3), ICX(X4), ICY(Y4));
}

void TZControl::Pie(double X1, double Y1, double X2, double Y2, double X3, double Y3, double X4, double Y4)
{
    if (TCanvas* c = GetCanvas())
        c->Pie(ICX(X1), ICY(Y1), ICX(X2), ICY(Y2), ICX(X3), ICY(Y3), ICX(X4), ICY(Y4));
}

void TZControl::Draw(const QImage& Graphic, bool Stretch, double X, double Y)
{
    TCanvas* c = GetCanvas();
    if (!c || Graphic.isNull())
        return;
    // Stretching treats the graphic's pixel size as image units, so it scales with the zoom;
    // otherwise it is drawn at its own size at the mapped point.
    if (Stretch)
        StretchDraw(Graphic, X, Y, X + Graphic.width(), Y + Graphic.height());
    else
        c->Draw(ICX(X), ICY(Y), Graphic);
}

void TZControl::Ellipse(double X1, double Y1, double X2, double Y2)
{
    if (TCanvas* c = GetCanvas())
        c->Ellipse(ICX(X1), ICY(Y1), ICX(X2) + 1, ICY(Y2) + 1);
}

void TZControl::Circle(bool FromPen, double X, double Y, double R)
{
    TCanvas* c = GetCanvas();
    if (!c)
        return;
    // With FromPen, R is an unscaled radius in canvas pixels around the mapped centre, and the pen
    // stays at the centre. Otherwise the box is built in image units and passes through Ellipse,
    // which adds its own extra pixel.
    if (FromPen) {
        MoveTo(X, Y);
        const int32_t r = RoundView(R);
        const auto p = c->PenPos;
        c->Ellipse(p.X - r, p.Y - r, p.X + r + 1, p.Y + r + 1);
    } else {
        Ellipse(X - R, Y - R, X + R + 1, Y + R + 1);
    }
}

void TZControl::FillRect(double X1, double Y1, double X2, double Y2)
{
    if (TCanvas* c = GetCanvas()) {
        platform::TCanvasRect r{ICX(X1), ICY(Y1), ICX(X2), ICY(Y2)};
        // Unlike Rectangle, the corners are swapped into order and no pixel is added, so the
        // canvas gets ICX(X1)..ICX(X2) as given.
        if (r.Right < r.Left)
            std::swap(r.Left, r.Right);
        if (r.Bottom < r.Top)
            std::swap(r.Top, r.Bottom);
        c->FillRect(r);
    }
}

void TZControl::FloodFill(TColor Color, platform::TFillStyle FillStyle, double X, double Y)
{
    if (TCanvas* c = GetCanvas())
        c->FloodFill(ICX(X), ICY(Y), Color, FillStyle);
}

void TZControl::PolyBezier(const std::vector<TDoublePoint>& Points)
{
    TCanvas* c = GetCanvas();
    if (!c)
        return;
    std::vector<platform::TCanvasPoint> p;
    // Unlike Polyline, an empty point list is still handed to the canvas.
    for (const auto& d : Points)
        p.push_back({ICX(d.X), ICY(d.Y)});
    c->PolyBezier(p);
}

void TZControl::Polygon(const std::vector<TDoublePoint>& Points)
{
    TCanvas* c = GetCanvas();
    if (!c)
        return;
    std::vector<platform::TCanvasPoint> p;
    for (const auto& d : Points)
        p.push_back({ICX(d.X), ICY(d.Y)});
    c->Polygon(p);
}

void TZControl::RoundRect(double X1, double Y1, double X2, double Y2, double W, double H)
{
    if (TCanvas* c = GetCanvas())
        c->RoundRect(ICX(X1), ICY(Y1), ICX(X2), ICY(Y2), RoundView((long double)W * FScaleX),
                     RoundView((long double)H * FScaleY));
}

void TZControl::StretchDraw(const QImage& Graphic, double X1, double Y1, double X2, double Y2)
{
    // The target rectangle runs from the mapped first corner to the mapped second corner, with no
    // extra pixel.
    if (TCanvas* c = GetCanvas())
        c->StretchDraw({ICX(X1), ICY(Y1), ICX(X2), ICY(Y2)}, Graphic);
}

#undef ICX
#undef ICY

// ---- Repaint

void TZControl::PaintClipBox(QPainter* DC, const TRect& ClipBox)
{
    TZControl::Resize(); // the back bitmap follows the parent's size and the work size
    // Bitmaps smaller than 3x3 and empty clip boxes are not painted at all.
    if (!FBack || !FBack->HasImage() || !DC || FBack->Width() < 3 || FBack->Height() < 3)
        return;
    if (ClipBox.Right <= ClipBox.Left || ClipBox.Bottom <= ClipBox.Top)
        return;
    // The paint rect is widened by 2 on the right and bottom. Example: a clip box 10,10,50,40
    // becomes 10,10,52,42.
    PaintRect = ClipBox;
    PaintRect.Right += 2;
    PaintRect.Bottom += 2;
    PaintSourceRect = TRect{int32_t(std::trunc(AddLeft(PaintRect.Left))), int32_t(std::trunc(AddTop(PaintRect.Top))),
                            int32_t(std::trunc(AddLeft(PaintRect.Right) + 0.5)),
                            int32_t(std::trunc(AddTop(PaintRect.Bottom) + 0.5))};
    // The matching image-space rectangle truncates the start edge and rounds the end edge to
    // nearest, so a partly covered pixel at either end is included.
    PaintImageRect = TRect{RoundView(std::trunc(ViewToImageX(PaintRect.Left))),
                           RoundView(std::trunc(ViewToImageY(PaintRect.Top))),
                           RoundView(std::trunc(ViewToImageX(PaintRect.Right) + 0.5)),
                           RoundView(std::trunc(ViewToImageY(PaintRect.Bottom) + 0.5))};
    // The source rect is clamped to the bitmap; if nothing is left, nothing is rendered.
    PaintSourceRect.Left = std::max(PaintSourceRect.Left, 0);
    PaintSourceRect.Top = std::max(PaintSourceRect.Top, 0);
    PaintSourceRect.Right = std::min(PaintSourceRect.Right, FBack->Width() - 1);
    PaintSourceRect.Bottom = std::min(PaintSourceRect.Bottom, FBack->Height() - 1);
    if (PaintSourceRect.Left > PaintSourceRect.Right || PaintSourceRect.Top > PaintSourceRect.Bottom)
        return;
    // A full render runs for every paint, and only the clipped part is copied out.
    Render();
    PaintToDC(*DC);
}

void TZControl::PaintToDC(QPainter& DC)
{
    QImage* img = FBack->GetHandle();
    if (!img || img->isNull())
        return;
    // The size comes from the unclamped PaintRect and the origin from the clamped source rect.
    const int w = PaintRect.Right - PaintRect.Left + 1, h = PaintRect.Bottom - PaintRect.Top + 1;
    // Source mode replaces the parent's pixels, alpha included, instead of blending over them.
    DC.setCompositionMode(QPainter::CompositionMode_Source);
    DC.drawImage(QPoint(FLeft + PaintRect.Left, FTop + PaintRect.Top), *img,
                 QRect(PaintSourceRect.Left, PaintSourceRect.Top, w, h));
}

void TZControl::Render()
{
    // Counts completed render requests.
    ++RenderCount;
    // The order sets the stacking: negative-z layers, then OnPaintBackground (which lands over
    // them), the content, the remaining layers and active layer, the zoom band, and finally
    // OnPaint on top of everything.
    FLayerSupport->PaintLayers(this, 0);
    if (OnPaintBackground)
        OnPaintBackground(this);
    DrawContent();
    FLayerSupport->PaintLayers(this, 1);
    ShiftLayer->Paint();
    if (OnPaint)
        OnPaint(this);
}

// Invalidate only schedules a repaint of the control's area; Update repaints it at once. Both are
// clipped to the parent.
void TZControl::Invalidate()
{
    if (FParent)
        FParent->update(QRect(FLeft, FTop, FWidth, FHeight).intersected(FParent->rect()));
}

void TZControl::Update()
{
    if (FParent)
        FParent->repaint(QRect(FLeft, FTop, FWidth, FHeight).intersected(FParent->rect()));
}

bool TZControl::eventFilter(QObject* Watched, QEvent* Event)
{
    // Only the parent's events are handled; anything else passes through.
    if (Watched != FParent)
        return false;
    QWidget* parent = FParent;
    switch (Event->type()) {
    case QEvent::Paint: {
        // The guard lets the event resent to the parent below pass straight through this filter,
        // so the parent paints itself once and this handler does not recurse.
        if (FPaintGuard)
            return false;
        auto* pe = static_cast<QPaintEvent*>(Event);
        const QRegion region = pe->region().intersected(QRect(FLeft, FTop, FWidth, FHeight));
        // The parent paints first, the view over it.
        FPaintGuard = true;
        QCoreApplication::sendEvent(parent, Event);
        FPaintGuard = false;
        if (region.isEmpty())
            return true;
        // The box is shifted into control coordinates, and one is added to right and bottom
        // because QRect's right and bottom are inclusive.
        const QRect box = region.boundingRect().translated(-FLeft, -FTop);
        QPainter dc(parent);
        dc.setClipRegion(region);
        PaintClipBox(&dc, TRect{box.left(), box.top(), box.right() + 1, box.bottom() + 1});
        // Returning true keeps the parent from handling the original event a second time.
        return true;
    }
    // Returning false lets the parent also handle the resize.
    case QEvent::Resize: Resize(); return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(Event);
        const QPoint p = me->position().toPoint();
        const int32_t x = p.x() - FLeft, y = p.y() - FTop;
        // Coordinates are relative to the control. Events outside it are left to the parent unless
        // a button is held, so a drag keeps reporting after leaving the control.
        const bool inside = x >= 0 && y >= 0 && x < FWidth && y < FHeight;
        if (!inside && !FPressed)
            return false;
        const TMouseButton b = MouseButtonOf(me->button());
        if (Event->type() == QEvent::MouseButtonPress) {
            FPressed = true;
            MouseDown(b, ShiftStateOf(me->modifiers(), me->buttons()), x, y);
        } else if (Event->type() == QEvent::MouseButtonDblClick) {
            // MouseDown ignores states that carry ssDouble, so a double click reaches the handlers
            // through DblClick.
            MouseDown(b, ShiftStateOf(me->modifiers(), me->buttons(), true), x, y);
            DblClick();
        } else if (Event->type() == QEvent::MouseButtonRelease) {
            // The press state stays set while any other button is still down.
            FPressed = me->buttons() != Qt::NoButton;
            // The released button is added back so the handlers still see it in the shift state.
            MouseUp(b, ShiftStateOf(me->modifiers(), me->buttons() | me->button()), x, y);
            if (b == mbLeft && inside && OnClick)
                OnClick(this);
        } else {
            MouseMove(ShiftStateOf(me->modifiers(), me->buttons()), x, y);
        }
        return true;
    }
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(Event);
        const QPoint p = ce->pos();
        if (!QRect(FLeft, FTop, FWidth, FHeight).contains(p))
            return false;
        QMenu* popup = GetPopupMenu();
        if (popup && !popup->isEmpty())
            popup->popup(ce->globalPos());
        // The event is consumed even when no menu appears, so the parent shows none of its own
        // inside the control.
        return true;
    }
    default: return false;
    }
}

// ---- Mouse

bool TZControl::LayerTakesModifiers(TShiftState Shift)
{
    // True when an active layer accepts every modifier held, in which case the zoom/pan helper is
    // bypassed. Example: Shift+Ctrl against a layer with only lsShift gives true and then false.
    // No modifiers gives false, and a state holding only bits other than Shift/Ctrl/Alt gives
    // true.
    IZViewLayer* layer = ActiveLayer();
    if (!layer)
        return false;
    const uint16_t state = layer->LayerStateBits();
    bool result = Shift != 0;
    if (Shift & ssShift)
        result = (state & lsShift) != 0;
    if (Shift & ssCtrl)
        result = result && (state & lsCtrl) != 0;
    if (Shift & ssAlt)
        result = result && (state & lsAlt) != 0;
    return result;
}

bool TZControl::RouteButtonToLayer(TMouseButton Button)
{
    IZViewLayer* layer = ActiveLayer();
    // The left and middle buttons always reach an active layer; the right one only if the layer
    // sets lsRButton or host flag value 2 is set.
    return layer && (Button != mbRight || (layer->LayerStateBits() & lsRButton) || (FHostFlags & 2));
}

void TZControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    // Double-click downs come through DblClick instead.
    if (Shift & ssDouble)
        return;
    // In move-image mode a press only records the image point under the mouse for MouseMove to
    // keep under the cursor; no handler or layer hears it.
    if (FMoveImage) {
        Moving = true;
        GrabPoint = TDoublePoint{ViewToImageX(X), ViewToImageY(Y)};
        SetCursor(crHandClosed);
        return;
    }
    // If the zoom/pan helper takes the press, nothing else sees it. Otherwise the handlers get
    // view coordinates, and the active layer and OnDMouseDown get image coordinates.
    if (LayerTakesModifiers(Shift) || !ShiftLayer->HandleMouse(0, Button, Shift, X, Y)) {
        if (OnMouseDown)
            OnMouseDown(this, Button, Shift, X, Y);
        const double ix = ViewToImageX(X), iy = ViewToImageY(Y);
        if (RouteButtonToLayer(Button))
            ActiveLayer()->MouseDown(this, Button, Shift, ix, iy);
        if (OnDMouseDown)
            OnDMouseDown(this, Button, Shift, ix, iy);
    }
}

void TZControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    // Any image drag ends on a release. In move-image mode the release still continues to the
    // handlers and layer below, since SetMoveImage disables the zoom/pan helper.
    Moving = false;
    if (FMoveImage)
        SetCursor(crHandOpen);
    if (Shift & ssDouble)
        return;
    if (LayerTakesModifiers(Shift) || !ShiftLayer->HandleMouse(1, Button, Shift, X, Y)) {
        if (OnMouseUp)
            OnMouseUp(this, Button, Shift, X, Y);
        const double ix = ViewToImageX(X), iy = ViewToImageY(Y);
        if (RouteButtonToLayer(Button))
            ActiveLayer()->MouseUp(this, Button, Shift, ix, iy);
        if (OnDMouseUp)
            OnDMouseUp(this, Button, Shift, ix, iy);
    }
}

void TZControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y)
{
    if (FMoveImage) {
        if (Moving) {
            const double ix = ViewToImageX(X), iy = ViewToImageY(Y);
            // The current mouse position goes view to image to client, so the scroll parent moves
            // the view until GrabPoint sits under the pointer.
            const TPoint p{RoundView((long double)ImageToClientX(ix)), RoundView((long double)ImageToClientY(iy))};
            if (auto* scroll = dynamic_cast<IZScrollSupport*>(FParent.data()))
                scroll->ScrollImagePointTo(0, p, GrabPoint.X, GrabPoint.Y);
            SetCursor(crHandClosed);
            // Repaints immediately so the image follows the drag without waiting for the event
            // loop.
            Update();
        } else {
            SetCursor(crHandOpen);
        }
        return;
    }
    // Moves are always passed to the zoom/pan helper as left-button moves.
    if (LayerTakesModifiers(Shift) || !ShiftLayer->HandleMouse(2, mbLeft, Shift, X, Y)) {
        if (OnMouseMove)
            OnMouseMove(this, Shift, X, Y);
        const double ix = ViewToImageX(X), iy = ViewToImageY(Y);
        AutoScrollAtBorder(X, Y);
        // Unless Shift is held, a lens with loMoveLens set is recentred on the image point under
        // the mouse.
        if (FLens && !(Shift & ssShift) && (LensOptions & loMoveLens))
            if (auto* scroll = dynamic_cast<IZScrollSupport*>(FLens->Parent()))
                scroll->CenterImagePoint(ControlIndex, ix, iy);
        if (IZViewLayer* layer = ActiveLayer())
            layer->MouseMove(this, Shift, ix, iy);
        if (OnDMouseMove)
            OnDMouseMove(this, Shift, ix, iy);
    }
}

void TZControl::DblClick()
{
    if (OnDblClick)
        OnDblClick(this);
    if (IZViewLayer* layer = ActiveLayer())
        layer->DblClick(this);
}

void TZControl::MouseEnter()
{
    if (OnMouseEnter)
        OnMouseEnter(this);
    if (IZViewLayer* layer = ActiveLayer())
        layer->MouseEnter(this);
}

void TZControl::MouseLeave()
{
    if (OnMouseLeave)
        OnMouseLeave(this);
    if (IZViewLayer* layer = ActiveLayer())
        layer->MouseLeave(this);
}

void TZControl::KeyDown(uint16_t& Key, TShiftState Shift)
{
    if (OnKeyDown)
        OnKeyDown(this, Key, Shift);
    if (IZViewLayer* layer = ActiveLayer())
        layer->KeyDown(this, Key, Shift);
}

void TZControl::KeyUp(uint16_t& Key, TShiftState Shift)
{
    if (OnKeyUp)
        OnKeyUp(this, Key, Shift);
    if (IZViewLayer* layer = ActiveLayer())
        layer->KeyUp(this, Key, Shift);
}

void TZControl::KeyPress(char32_t& Key)
{
    if (OnKeyPress)
        OnKeyPress(this, Key);
    if (IZViewLayer* layer = ActiveLayer())
        layer->KeyPress(this, Key);
}

void TZControl::ClipboardChanged()
{
    if (auto* clip = dynamic_cast<IZClipboard*>(ActiveLayer()))
        if (clip->ClipboardEnabled())
            clip->ClipboardChanged();
}

void TZControl::AutoScrollAtBorder(int32_t X, int32_t Y)
{
    // Runs only with host flag value 8 and a parent.
    if (!(FHostFlags & 8) || !FParent)
        return;
    // Only points at least 16 pixels inside the control on every side continue. Their
    // parent-relative position from AddLeft/AddTop is then tested against a 16-pixel margin of the
    // parent, and each side hit steps the enclosing scroll area's bar by one single step.
    if (!(X >= 16 && X <= FWidth - 16 && Y >= 16 && Y <= FHeight - 16))
        return;
    const int32_t cx = int32_t(std::trunc(AddLeft(X))), cy = int32_t(std::trunc(AddTop(Y)));
    auto* area = qobject_cast<QAbstractScrollArea*>(FParent->parentWidget());
    auto step = [&](QScrollBar* bar, QAbstractSlider::SliderAction action) {
        if (bar)
            bar->triggerAction(action);
        // The parent is repainted for every side hit, even when there is no scroll area.
        FParent->repaint();
    };
    if (cx < 16)
        step(area ? area->horizontalScrollBar() : nullptr, QAbstractSlider::SliderSingleStepSub);
    if (cy < 16)
        step(area ? area->verticalScrollBar() : nullptr, QAbstractSlider::SliderSingleStepSub);
    if (cx > FParent->width() - 16)
        step(area ? area->horizontalScrollBar() : nullptr, QAbstractSlider::SliderSingleStepAdd);
    if (cy > FParent->height() - 16)
        step(area ? area->verticalScrollBar() : nullptr, QAbstractSlider::SliderSingleStepAdd);
}

void TZControl::SetCursor(int32_t Cursor)
{
    // The id is stored so code such as TZShiftLayer::EndDrag can tell whether a reset is needed.
    FCursor = Cursor;
    SetCursorOnParent(Cursor);
}

void TZControl::SetCursorOnParent(int32_t Cursor)
{
    if (!FParent)
        return;
    static const std::pair<int32_t, Qt::CursorShape> shapes[] = {
        {crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor},       {crSizeNWSE, Qt::SizeFDiagCursor},
        {crSizeWE, Qt::SizeHorCursor},     {crHandPoint, Qt::PointingHandCursor}, {crSizeAll, Qt::SizeAllCursor}};
    const auto shape = std::find_if(std::begin(shapes), std::end(shapes), [Cursor](const auto& s) { return s.first == Cursor; });
    // crDefault restores the parent's inherited cursor, the sizing and hand ids map to Qt's
    // built-in shapes, and any other id comes from the screen cursors registered by
    // LoadViewCursors.
    if (Cursor == crDefault)
        FParent->unsetCursor();
    else if (shape != std::end(shapes))
        FParent->setCursor(shape->second);
    else
        FParent->setCursor(resources::ScreenCursor(Cursor));
}

void TZControl::SetZoomActive(bool Value)
{
    ShiftLayer->Enabled = Value;
    // Enabling zoom switches move-image mode off directly, without resetting the cursor; disabling
    // zoom leaves move-image mode as it is.
    if (Value)
        FMoveImage = false;
}

void TZControl::SetMoveImage(bool Value)
{
    FMoveImage = Value;
    if (Value) {
        // Move-image mode disables the zoom/pan helper, and turning it off does not enable the
        // helper again.
        ShiftLayer->Enabled = false;
        SetCursor(crHandOpen);
    } else {
        SetCursor(crDefault);
    }
}

void TZControl::SetLayerSupport(std::unique_ptr<IZLayerSupport> Support)
{
    // A null argument is ignored, so FLayerSupport is never null.
    if (Support)
        FLayerSupport = std::move(Support);
}

// ---- Popup and commands

QMenu* TZControl::GetPopupMenu()
{
    QMenu* result = nullptr;
    // A menu is built only when the right button is not routed to a layer, host flag value 1 is
    // set and there is a parent; the parent gets WM_ZPOPUP synchronously before the layer menu is
    // taken.
    if (!RouteButtonToLayer(mbRight) && (FHostFlags & 1) && FParent) {
        TZViewEvent e(WM_ZPOPUP);
        QCoreApplication::sendEvent(FParent, &e);
        result = LayerPopup();
    }
    // Value 4 makes right-button routing one-shot: after any popup request, the values 2 and 4 are
    // cleared and 1 is set. For example, flags 6 become 1.
    if (FHostFlags & 4) {
        FHostFlags &= uint8_t(~(2 | 4));
        FHostFlags |= 1;
    }
    return result;
}

void TZControl::AppendPopup(QMenu* Popup)
{
    if (!Popup)
        return;
    // Active-layer commands come first, with a separator after them only if there were any.
    FLayerSupport->AppendActiveLayerCommands(Popup);
    if (!Popup->isEmpty())
        Popup->addSeparator();
    // The Canvas submenu appears whenever the back bitmap object exists, which the constructor
    // ensures.
    if (FBack) {
        QMenu* canvas = Popup->addMenu(ViewText("Canvas"));
        QAction* copy = canvas->addAction(ViewText("CopyToClipboard"));
        connect(copy, &QAction::triggered, this, [this] { CopyToClipboard(); });
        QAction* save = canvas->addAction(ViewText("SaveToFile"));
        connect(save, &QAction::triggered, this, [this] { SaveToFile(); });
    }
    if (FLayerSupport->LayerCount() > 0) {
        QAction* toolbar = Popup->addAction(ViewText("LayerToolbar"));
        toolbar->setCheckable(true);
        // The check mark shows on only when the toolbar is both visible and automatic.
        toolbar->setChecked(FLayerSupport->ToolbarVisible() && FLayerSupport->AutoToolbar());
        connect(toolbar, &QAction::triggered, this, [this] { ToggleLayerToolbar(); });
    }
}

void TZControl::ToggleLayerToolbar()
{
    const bool on = FLayerSupport->ToolbarVisible() && FLayerSupport->AutoToolbar();
    // Auto mode is set to the opposite of the check mark shown in the menu.
    FLayerSupport->SetAutoToolbar(!on);
}

void TZControl::CopyToClipboard()
{
    if (!FBack || !FBack->HasImage())
        return;
    QImage* img = FBack->GetHandle();
    // A deep copy of the whole parent-sized back bitmap goes to the clipboard.
    if (img && !img->isNull())
        QGuiApplication::clipboard()->setImage(img->copy());
}

void TZControl::SaveToFile()
{
    if (!FBack || !FBack->HasImage())
        return;
    const std::string name = platform::Dialogs().SaveFileName(ViewText("SaveToFile").toStdString(), "",
                                                              {{ViewText("BmpFilter").toStdString(), "*.BMP"}});
    // An empty name means the dialog was cancelled.
    if (name.empty())
        return;
    std::string file = name;
    // ".BMP" is added only when there is no dot after the last slash: "/tmp/shot" becomes
    // "/tmp/shot.BMP", while "/tmp/shot.png" is kept as it is.
    if (file.find('.', file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/')) ==
        std::string::npos)
        file += ".BMP";
    FBack->SaveToFile(file);
}

void TZControl::NotifyLensMaster(int32_t Code)
{
    if (FLensMaster && FLensMaster->Parent()) {
        // The event is delivered synchronously to the master's parent and carries Code.
        TZViewEvent e(WM_ZLENSCHANGED, Code, 0);
        QCoreApplication::sendEvent(FLensMaster->Parent(), &e);
    }
}

void TZControl::ForgetPartner(QObject* Gone)
{
    // Called when a partner is destroyed; whichever pointer matches is cleared.
    if (Gone == FLens)
        FLens = nullptr;
    if (Gone == FLensMaster)
        FLensMaster = nullptr;
}

void TZControl::SetLens(TZControl* NewLens)
{
    if (NewLens == FLens)
        return;
    if (FLens) {
        // The old lens loses our layers and its back pointer, and both destroyed connections are
        // dropped so neither side calls ForgetPartner later.
        FLayerSupport->DetachLayersFrom(FLens->LayerSupport());
        FLens->FLensMaster = nullptr;
        disconnect(FLens, &QObject::destroyed, this, nullptr);
        disconnect(this, &QObject::destroyed, FLens, nullptr);
    }
    FLens = NewLens;
    if (NewLens) {
        FLayerSupport->AttachLayersTo(NewLens->LayerSupport());
        NewLens->FLensMaster = this;
        // Connections in both directions make whichever control dies first clear the other's
        // pointer to it.
        connect(NewLens, &QObject::destroyed, this, [this](QObject* o) { ForgetPartner(o); });
        connect(this, &QObject::destroyed, NewLens, [NewLens](QObject* o) { NewLens->ForgetPartner(o); });
    }
}

int64_t TZControl::MemoryUsage() const
{
    // Only the back bitmap's pixel block is counted; without an image the result is 0.
    return FBack && FBack->HasImage() ? FBack->PixelBlockSize() : 0;
}

// ---------------------------------------------------------------------------
// TZShiftLayer

void TZShiftLayer::EndDrag()
{
    if (Dragging) {
        Dragging = false;
        if (QWidget* p = View->Parent())
            p->repaint(QRect(QPoint(Band.Left, Band.Top), QPoint(Band.Right, Band.Bottom)).adjusted(-1, -1, 1, 1));
    }
    // The cursor is reset only when it differs from the default.
    if (View->Cursor() != crDefault)
        View->SetCursor(crDefault);
}

bool TZShiftLayer::HandleMouse(uint8_t Action, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    if (!Enabled)
        return false;
    // The mode or the held modifiers pick the action: Ctrl zooms in, Alt zooms out, and Shift pans
    // unless DisableShiftZoom is set.
    const bool zin = Mode == zmIn || (Shift & ssCtrl);
    const bool zout = Mode == zmOut || (Shift & ssAlt);
    const bool pan = !DisableShiftZoom && (Mode == zmMove || (Shift & ssShift));
    // Worked cases: Ctrl alone gives single, which is a zoom-in click or band. Ctrl+Shift gives
    // grab on press and release, passed to the parent's MoveImage, but single is false on moves,
    // so those moves are not taken. Ctrl+Alt makes zin and zout cancel, so nothing is taken. Only
    // the left button is ever taken.
    const bool grab = zin && pan && Action != 2;
    const bool single = (zin != zout) != pan;
    const bool taken = Button == mbLeft && (grab || single);
    if (!taken) {
        // Any input not taken ends a running band.
        EndDrag();
        return false;
    }
    if (grab) {
        if (auto* move = dynamic_cast<IZMoveSupport*>(View->Parent()))
            move->MoveImage(Action, X, Y);
        return true;
    }
    switch (Action) {
    case 0:
        StartX = CurX = X;
        StartY = CurY = Y;
        Dragging = true;
        break;
    case 1: {
        const bool wasDragging = Dragging;
        EndDrag();
        uint8_t code = 0;
        // Later assignments win, so zoom-out beats zoom-in, which beats pan.
        if (pan)
            code = 3;
        if (zin)
            code = 1;
        if (zout)
            code = 2;
        // w and h are inclusive sizes; for example, dragging from 10 to 12 gives 3.
        const int64_t w = std::llabs(int64_t(StartX) - CurX) + 1, h = std::llabs(int64_t(StartY) - CurY) + 1;
        if (auto* zoom = dynamic_cast<IZZoomSupport*>(View)) {
            // A dragged band of at least 3x3 zooms to that rect, given unnormalised as start and
            // current corner; anything smaller acts as a click at the release point.
            if (wasDragging && w > 2 && h > 2)
                zoom->ZoomToRect(code, TRect{StartX, StartY, CurX, CurY});
            else
                zoom->ZoomAtPoint(code, X, Y);
        }
        break;
    }
    default: {
        View->SetCursor(pan ? crSizeAll : zin ? crDragZoomIn : crDragZoomOut);
        if (Dragging) {
            CurX = X;
            CurY = Y;
            // The band is normalised and moved into parent coordinates, which the parent-sized
            // back bitmap and Paint also use; a band without area is not recorded.
            TRect b{std::min(StartX, CurX), std::min(StartY, CurY), std::max(StartX, CurX), std::max(StartY, CurY)};
            if (b.Right > b.Left && b.Bottom > b.Top) {
                b.Left += View->Left();
                b.Right += View->Left();
                b.Top += View->Top();
                b.Bottom += View->Top();
                Band = b;
                if (QWidget* p = View->Parent()) {
                    const QRect nb(QPoint(Band.Left, Band.Top), QPoint(Band.Right, Band.Bottom));
                    const QRect lb(QPoint(LastBand.Left, LastBand.Top), QPoint(LastBand.Right, LastBand.Bottom));
                    // Repainting the union of the new and previous band, grown by a pixel, erases
                    // the old outline and draws the new one in one pass.
                    p->repaint(nb.united(lb).adjusted(-1, -1, 1, 1));
                }
                LastBand = Band;
            }
        }
        break;
    }
    }
    return true;
}

void TZShiftLayer::Paint()
{
    // The band is drawn only while dragging with the helper enabled, as a dotted white XOR outline
    // with no fill; the canvas pen and brush are restored afterwards.
    if (!Enabled || !Dragging)
        return;
    TCanvas* c = View->GetCanvas();
    if (!c)
        return;
    const platform::TPen pen = c->Pen;
    const platform::TBrush brush = c->Brush;
    c->Pen = platform::TPen{platform::clWhite, 1, platform::psDot, platform::pmXor};
    c->Brush.Style = platform::bsClear;
    c->Rectangle(Band.Left, Band.Top, Band.Right, Band.Bottom);
    c->Pen = pen;
    c->Brush = brush;
}

} // namespace imageview
