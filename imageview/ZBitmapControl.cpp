// TZBitmapControl: the zoomable view of one data bitmap.

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QMenu>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "imageview/ZImage.h"

namespace imageview {

namespace {

// What the scaled drawing accepts: its weight lists stay below 2^26 values
// (two lists, one entry per drawn destination pixel, each of MaxWeights
// weights). The lists of the whole scaled picture, plus ten pixels a side,
// bound those of any part the view draws.
bool ScaledDrawingFits(int32_t W, int32_t H, double SX, double SY, TResamplingFilter Filter)
{
    // At scale 1 in both directions there is no resampling and so no weight lists, so any size
    // fits.
    if (SX == 1.0 && SY == 1.0)
        return true;
    // When both directions shrink, the size check uses the box filter's radius instead of the
    // chosen filter's.
    if (SX < 1 && SY < 1)
        Filter = imaging::sfBox;
    // Filters past sfStretch use the sfStretch radius, matching the range that SetZoomFilter
    // accepts.
    const double r = imaging::FilterRadii[std::min<int>(Filter, imaging::sfStretch)];
    // mw bounds the weights for one destination pixel; shrinking widens the filter footprint by
    // 1/scale. Example with a radius of 1: SX = SY = 0.25 gives max(10, 10, 4) = 10.
    const double mw = std::max({std::trunc(2.0 * r / SY + 2), std::trunc(2.0 * r / SX + 2), std::trunc(2.0 * r + 2)});
    const double cx = std::nearbyint(W * SX + 10), cy = std::nearbyint(H * SY + 10);
    // Example: a 1000x800 picture at scale 2 gives cx = 2010 and cy = 1610, so with mw 10 the
    // check is 36200 <= 67108864, which fits.
    return (cx + cy) * mw <= double(int64_t(1) << 26);
}

} // namespace

TZBitmapControl::TZBitmapControl(QWidget* Parent)
    : TZControl(Parent), FTransparency(std::make_unique<imaging::TZTransparency>()),
      FResampleCache(std::make_unique<imaging::TResampleCache>(imaging::UseWorkBitmap)),
      FDirectCache(std::make_unique<imaging::TResampleCache>(false)),
      FTransition(std::make_unique<TZTransition>(this))
{
    FTransparency->OnChange = [this](imaging::TZTransparency*) {
        // A transparency change with no picture shown needs no repaint.
        if (HasPixels())
            RepaintParent();
    };
}

TZBitmapControl::~TZBitmapControl()
{
    // The transition is cancelled before anything is torn down, so no transition frame runs on a
    // half-destroyed view.
    FTransition->Cancel();
    // The picture is dropped before the lens is unlinked, so HasPixels is already false for
    // whatever the unlink runs.
    FBitmap = nullptr;
    SetLens(nullptr);
}

bool TZBitmapControl::HasPixels() const
{
    // A picture counts only when it has an image and both data dimensions are positive.
    return FBitmap && FBitmap->HasImage() && FBitmap->DataWidth() > 0 && FBitmap->DataHeight() > 0;
}

void TZBitmapControl::RepaintParent()
{
    if (FParent)
        FParent->update();
}

double TZBitmapControl::LevelScale(int32_t Level)
{
    // Levels are clamped to -MaxZoomLevel..MaxZoomLevel. Example: level -2 gives 0.25 and level 3
    // gives 8.
    Level = std::clamp(Level, -MaxZoomLevel, MaxZoomLevel);
    if (Level < 0)
        return 1.0 / double(int32_t(1) << -Level);
    if (Level > 0)
        return double(int32_t(1) << Level);
    return 1.0;
}

bool TZBitmapControl::ScaleUsable(double SX, double SY) const
{
    // Written as negated comparisons so that NaN scales also fail.
    if (!(SX > 0) || !(SY > 0) || !std::isfinite(SX) || !std::isfinite(SY))
        return false;
    // Without a picture, any positive finite scale is accepted.
    if (!HasPixels())
        return true;
    const double w = double(FBitmap->DataWidth()) * SX, h = double(FBitmap->DataHeight()) * SY;
    // Example: a 100-pixel-wide picture at scale 0.005 would be 0.5 view pixels wide and is
    // refused; the upper bound is MaxViewPixels.
    if (w < 1 || h < 1 || w > MaxViewPixels || h > MaxViewPixels)
        return false;
    return ScaledDrawingFits(FBitmap->DataWidth(), FBitmap->DataHeight(), SX, SY, FZoomFilter);
}

// ---- Scale

void TZBitmapControl::ApplyScale(bool SetTransform)
{
    if (SetTransform) {
        // The base control's transform takes the Y scale multiplied by the ratio, in long double,
        // so the ratio stretches the drawing without changing FScaleY.
        TZControl::FScaleX = FScaleX;
        TZControl::FScaleY = (long double)FScaleY * FScaleRatio;
    }
    if (FParent) {
        TZViewEvent e(WM_ZVIEWCHANGED);
        // Sent synchronously, so the parent has adjusted to the new scale before the repaint below
        // is queued and before OnSetZoom runs.
        QCoreApplication::sendEvent(FParent, &e);
        RepaintParent();
    }
    if (OnSetZoom)
        OnSetZoom(this);
    DrawLensFrame();
    NotifyLensMaster(1);
}

void TZBitmapControl::SetScale(bool CheckAlign, double NewScaleX, double NewScaleY)
{
    // In the stretch modes the scale comes from the window size: Resize and FitToWindow call
    // SetScale with CheckAlign false, and any other request is ignored.
    if (CheckAlign && StretchMode())
        return;
    bool canChange = true;
    // The handler can veto by clearing canChange.
    if (OnChangingScale)
        OnChangingScale(this, NewScaleX, NewScaleY, canChange);
    // Scales the picture cannot be shown at are refused like a veto.
    if (!canChange || !ScaleUsable(NewScaleX, NewScaleY * FScaleRatio))
        return;
    FScaleX = NewScaleX;
    FScaleY = NewScaleY;
    ApplyScale(true);
}

void TZBitmapControl::SetScaleX(double Value)
{
    // While zoom levels are in use, the scale belongs to the level, so direct settings are
    // ignored.
    if (Value == FScaleX || FUseZoom)
        return;
    SetScale(true, Value, FScaleY);
}

void TZBitmapControl::SetScaleY(double Value)
{
    if (Value == FScaleY || FUseZoom)
        return;
    SetScale(true, FScaleX, Value);
}

void TZBitmapControl::SetScaleRatio(double Value)
{
    if (Value == FScaleRatio)
        return;
    // Zero, negative, infinite or NaN ratios fall back to 1. The stretch modes refit to the
    // window; the others keep their scale and redraw with the new ratio.
    FScaleRatio = Value > 0 && std::isfinite(Value) ? Value : 1.0;
    if (StretchMode())
        Resize();
    else
        ApplyScale(true);
}

void TZBitmapControl::SetZoom(int32_t Value)
{
    // The stretch modes ignore zoom levels altogether; the level is not even stored.
    if (StretchMode())
        return;
    Value = std::clamp(Value, -MaxZoomLevel, MaxZoomLevel);
    const int32_t previous = FZoom;
    // Without FUseZoom the level is only stored, for SetUseZoom to apply later.
    FZoom = Value;
    if (FUseZoom) {
        const double s = LevelScale(Value);
        SetScale(true, s, s);
        // When SetScale refused the level's scale, the previous level comes back, so FZoom keeps
        // matching the scale shown. Example: level 3 asks for 8; if 8 is refused, the old level
        // stays.
        if (FScaleX != s || FScaleY != s)
            FZoom = previous;
    }
}

void TZBitmapControl::ZoomBy(int32_t Delta)
{
    int32_t level;
    if (FUseZoom) {
        // Summed in 64 bits, so even a huge Delta cannot overflow before the clamp.
        level = int32_t(std::clamp<int64_t>(int64_t(FZoom) + Delta, -MaxZoomLevel, MaxZoomLevel));
    } else {
        // From a free scale, only the sign of Delta counts: the result is the nearest power-of-two
        // level beyond FScaleX. Example: FScaleX 0.3 zooming out halves 1 to 0.5 and then 0.25,
        // giving level -2. FScaleX 3 zooming in doubles to 2 and then 4, giving level 2. A Delta
        // of 0 takes the zoom-in branch.
        level = 0;
        double a = 1.0;
        if (Delta < 0) {
            while (a >= FScaleX && level > -MaxZoomLevel) {
                a /= 2;
                --level;
            }
        } else {
            while (a <= FScaleX && level < MaxZoomLevel) {
                a *= 2;
                ++level;
            }
        }
    }
    // Any step switches to zoom levels before the level is applied.
    FUseZoom = true;
    SetZoom(level);
}

void TZBitmapControl::ActualView()
{
    FUseZoom = true;
    SetZoom(0);
}

void TZBitmapControl::SetUseZoom(bool Value)
{
    if (Value == FUseZoom)
        return;
    FUseZoom = Value;
    if (Value)
        SetZoom(FZoom);
}

void TZBitmapControl::ZoomCommand(int32_t Tag)
{
    // The tags are those set on the Zoom submenu actions in AppendPopup; any other tag does
    // nothing.
    switch (Tag) {
    case 0: ZoomBy(1); break;
    case 1: ZoomBy(-1); break;
    case 3: ActualView(); break;
    case 4: FitToWindow(); break;
    default: break;
    }
}

void TZBitmapControl::GetFitScales(int32_t ImgW, int32_t ImgH, int32_t& AvailW, int32_t& AvailH, double& FitX,
                                   double& FitY)
{
    // Without a parent, the control's own size is used. FFitWidth is kept free on every side.
    AvailW = (FParent ? FParent->width() : FWidth) - 2 * FFitWidth;
    AvailH = (FParent ? FParent->height() : FHeight) - 2 * FFitWidth;
    // A drawn border takes one pixel on each side.
    const int32_t b = FDrawBorder ? 2 : 0;
    FitX = ImgW > 0 ? double(AvailW - b) / ImgW : 0.0;
    // Dividing by the ratio makes FitY the FScaleY value whose drawn height fills the area.
    // Example: an 800x600 parent, FFitWidth 10, a border and a 1000x500 picture give aw 780, ah
    // 580, FitX 0.778 and FitY 1.156 at ratio 1.
    FitY = ImgH > 0 ? double(AvailH - b) / ImgH / FScaleRatio : 0.0;
}

void TZBitmapControl::FitToWindow()
{
    // alStretch uses separate X and Y scales, which Resize sets, so a single fit scale does not
    // apply there.
    if (FAlign == alStretch || !HasPixels())
        return;
    const int32_t w = FBitmap->DataWidth(), h = FBitmap->DataHeight();
    int32_t aw, ah;
    double fx, fy;
    GetFitScales(w, h, aw, ah, fx, fy);
    // The fitted scale is generally not a power of two, so zoom levels are left.
    FUseZoom = false;
    // FitX wins when the picture at that scale also fits the height; the 1e-5 absorbs rounding.
    // Example: 1000x500 at 0.778 is 778x389, which fits 780x580, so 0.778 is used.
    const double s = (w * fx - aw <= 1e-5 && fx * h * FScaleRatio - ah <= 1e-5) ? fx : fy;
    SetScale(false, s, s);
}

void TZBitmapControl::ZoomAtPoint(uint8_t Mode, int32_t X, int32_t Y)
{
    FLayerSupport->BeginHide();
    // The image point under (X, Y) is taken before zooming, so the same point can be centred
    // afterwards.
    const double ix = ViewToImageX(X), iy = ViewToImageY(Y);
    const double sx = FScaleX, sy = FScaleY;
    // Mode 1 zooms in and mode 2 zooms out. Any other mode only centres the point.
    const bool asked = Mode == 1 || Mode == 2;
    if (Mode == 1)
        ZoomBy(1);
    else if (Mode == 2)
        ZoomBy(-1);
    // When the zoom asked for changed nothing, for instance at the level limit, the view is not
    // moved.
    const bool unchanged = asked && sx == FScaleX && sy == FScaleY;
    if (!unchanged && !StretchMode())
        if (auto* scroll = dynamic_cast<IZScrollSupport*>(FParent.data()))
            scroll->CenterImagePoint(ControlIndex, ix, iy);
    FLayerSupport->EndHide();
}

void TZBitmapControl::ZoomToRect(uint8_t Mode, const TRect& R)
{
    const double x1 = ViewToImageX(R.Left), y1 = ViewToImageY(R.Top);
    const double x2 = ViewToImageX(R.Right), y2 = ViewToImageY(R.Bottom);
    // W and H count image pixels with both ends included; they are capped at 2e9 below so that
    // they fit int32_t.
    const double W = std::fabs(std::nearbyint(x1 - x2)) + 1, H = std::fabs(std::nearbyint(y1 - y2)) + 1;
    int32_t aw, ah;
    double fx, fy;
    GetFitScales(int32_t(std::min(W, 2e9)), int32_t(std::min(H, 2e9)), aw, ah, fx, fy);
    double s = 1.0;
    // Mode 1 fits the rectangle's image area into the window, choosing between FitX and FitY as
    // FitToWindow does.
    if (Mode == 1) {
        s = (aw >= W * fx && ah >= fx * H * FScaleRatio) ? fx : fy;
    } else if (Mode == 2) {
        if (aw <= 0 || ah <= 0)
            return; // no free area to shrink into
        const double w = std::fabs(double(R.Right) - R.Left) + 1, h = std::fabs(double(R.Bottom) - R.Top) + 1;
        // Mode 2 zooms out so that what fills the window now fits into the rectangle. Example: a
        // 200x100 rectangle, an 800x600 area and scale 2 give max(0.5, 0.33) = 0.5.
        s = std::max(w / aw * FScaleX, h / ah * FScaleY);
    }
    FLayerSupport->BeginHide();
    bool changed = false;
    // Mode 3 keeps the scale and only centres the rectangle. Modes other than 1, 2 and 3 keep s at
    // 1 and so reset the scale to 1.
    if (Mode != 3) {
        const double sx = FScaleX, sy = FScaleY;
        SetScale(true, s, s);
        changed = sx != FScaleX || sy != FScaleY;
        // A successful change leaves zoom levels, because s is generally not a power of two.
        if (changed)
            FUseZoom = false;
    }
    if ((changed || Mode == 3) && !StretchMode())
        if (auto* scroll = dynamic_cast<IZScrollSupport*>(FParent.data()))
            scroll->CenterImagePoint(ControlIndex, (x1 + x2) / 2, (y1 + y2) / 2);
    FLayerSupport->EndHide();
}

void TZBitmapControl::MouseWheel(TShiftState Shift, TPoint MousePos, bool Down)
{
    if (!FParent)
        return;
    // Ctrl or Alt zooms about the pointer: the image point under it is taken before the zoom and
    // then scrolled back under the same client position. Rolling down zooms in.
    if (Shift & (ssCtrl | ssAlt)) {
        // MousePos is where the pointer was, in screen coordinates.
        const QPoint cp = FParent->mapFromGlobal(QPoint(MousePos.X, MousePos.Y));
        const double ix = ClientToImageX(cp.x()), iy = ClientToImageY(cp.y());
        ZoomBy(Down ? 1 : -1);
        if (auto* scroll = dynamic_cast<IZScrollSupport*>(FParent.data()))
            scroll->ScrollImagePointTo(ControlIndex, TPoint{cp.x(), cp.y()}, ix, iy);
        return;
    }
    // Otherwise the wheel pages the scroll bars, and only when the parent sits in a scroll area.
    // Shift selects the horizontal bar.
    auto* area = qobject_cast<QAbstractScrollArea*>(FParent->parentWidget());
    if (!area)
        return;
    QScrollBar* bar = (Shift & ssShift) ? area->horizontalScrollBar() : area->verticalScrollBar();
    bar->triggerAction(Down ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderPageStepSub);
}

// ---- Properties

void TZBitmapControl::SetAlign(TBitmapAlign Value)
{
    if (Value == FAlign)
        return;
    FAlign = Value;
    // Switching into a stretch mode refits the scale to the window at once.
    if (StretchMode())
        Resize();
    RepaintParent();
}

void TZBitmapControl::SetAlwaysResample(bool Value)
{
    if (Value == FAlwaysResample)
        return;
    FAlwaysResample = Value;
    if (HasPixels())
        RepaintParent();
}

void TZBitmapControl::SetTransparency(const imaging::TZTransparency& Value)
{
    // Copied setting by setting, so FTransparency stays the same object and keeps the OnChange
    // handler set in the constructor.
    FTransparency->SetMode(Value.Mode());
    FTransparency->SetTranspColor(Value.TranspColor());
    FTransparency->SetTranspIndex(Value.TranspIndex());
    FTransparency->SetOpacity(Value.Opacity());
    FTransparency->SetInvertAlpha(Value.InvertAlpha());
    FTransparency->AlphaMask = Value.AlphaMask;
    RepaintParent();
}

void TZBitmapControl::SetZoomFilter(TResamplingFilter Value)
{
    // Filters past sfStretch are rejected, matching the range ScaledDrawingFits assumes.
    if (Value == FZoomFilter || Value > imaging::sfStretch)
        return;
    FZoomFilter = Value;
    if (HasPixels())
        RepaintParent();
}

void TZBitmapControl::SetFitWidth(int32_t Value)
{
    if (Value == FFitWidth)
        return;
    // Negative widths are stored as 0. With a picture and a parent, the picture is refitted at
    // once, whatever the current zoom.
    FFitWidth = std::max(0, Value);
    if (HasPixels() && FParent)
        FitToWindow();
}

void TZBitmapControl::SetDrawBorder(bool Value)
{
    if (Value == FDrawBorder)
        return;
    FDrawBorder = Value;
    if (HasPixels())
        RepaintParent();
}

void TZBitmapControl::SetBorderColor(TColor Value)
{
    if (Value == FBorderColor)
        return;
    FBorderColor = Value;
    if (HasPixels())
        RepaintParent();
}

void TZBitmapControl::SetGridScale(int32_t Value)
{
    if (Value == FGridScale)
        return;
    // FGridScale is the smallest scale at which Render draws the pixel grid.
    FGridScale = Value;
    if (HasPixels())
        RepaintParent();
}

// ---- Picture

void TZBitmapControl::SetBitmap(TZDataBitMap* B)
{
    QPointer<TZBitmapControl> alive(this);
    // A newer picture ends any transition under way.
    FTransition->Cancel();
    // Each call takes a new generation. A call made while the transition runs raises it, so the
    // older call sees the mismatch and leaves the newer picture in place.
    const uint64_t generation = ++FSetGeneration;
    // Only a picture with pixels gets a transition; null or empty pictures are switched at once.
    if (B && B->HasImage() && B->DataWidth() > 0 && B->DataHeight() > 0) {
        FTransition->Run(B);
        if (!alive || generation != FSetGeneration)
            return; // closed, or another picture came meanwhile
    }
    FBitmap = B;
    // Both caches hold renderings of the old picture and must not be reused for the new one.
    FResampleCache->Reset();
    FDirectCache->Reset();
    if (B) {
        // Outside the stretch modes the scale is kept and only announced again; the stretch modes
        // refit it to the new picture's size.
        if (!StretchMode())
            ApplyScale(false);
        else
            Resize();
    } else if (FParent) {
        // The work window fits the view to no picture.
        TZViewEvent e(WM_ZVIEWCHANGED);
        QCoreApplication::sendEvent(FParent, &e);
        RepaintParent();
    }
    // A lens that is a bitmap view follows the same picture.
    if (auto* lens = dynamic_cast<TZBitmapControl*>(FLens))
        lens->SetBitmap(B);
    NotifyLensMaster(0);
    DrawLensFrame();
}

void TZBitmapControl::InvalidateImageRect(bool MarkDirty, const TRect* Rect)
{
    // Rect is in image coordinates. The lens master and the lens show the same picture, so they
    // are invalidated too; a master that is not a bitmap view has no cache to mark.
    InvalidateZControlRect(MarkDirty, Rect, FResampleCache.get(), this);
    if (auto* master = dynamic_cast<TZBitmapControl*>(FLensMaster))
        InvalidateZControlRect(MarkDirty, Rect, master->ResampleCache(), master);
    else if (FLensMaster)
        InvalidateZControlRect(false, Rect, nullptr, FLensMaster);
    if (auto* lens = dynamic_cast<TZBitmapControl*>(FLens))
        InvalidateZControlRect(MarkDirty, Rect, lens->ResampleCache(), lens);
}

void InvalidateZControlRect(bool MarkDirty, const TRect* Rect, imaging::TResampleCache* Cache, TZControl* Control)
{
    if (!Control)
        return;
    // A dirty cache makes the kept rendering be redone instead of reused.
    if (MarkDirty && Cache)
        Cache->FDirty = true;
    QWidget* parent = Control->Parent();
    if (!parent)
        return;
    // A null Rect repaints the whole parent.
    if (!Rect) {
        parent->update();
        return;
    }
    int32_t l = RoundView(Control->ImageToViewX(Rect->Left)), r = RoundView(Control->ImageToViewX(Rect->Right));
    int32_t t = RoundView(Control->ImageToViewY(Rect->Top)), b = RoundView(Control->ImageToViewY(Rect->Bottom));
    // Swapped when the mapping reverses the order of the ends.
    if (r < l)
        std::swap(l, r);
    if (b < t)
        std::swap(t, b);
    // The view rectangle moves by the control's position in its parent and grows by one so the
    // last pixel's column and row are included. Example: view ends 20 and 40 update parent columns
    // 20 to 41, plus Left.
    const QRect client(QPoint(l + Control->Left(), t + Control->Top()),
                       QPoint(r + 1 + Control->Left(), b + 1 + Control->Top()));
    parent->update(client.intersected(parent->rect()));
}

bool TZBitmapControl::GetImageSize(int32_t& Width, int32_t& Height)
{
    if (!HasPixels())
        return false;
    // The outputs are the last pixel indexes, not the sizes. Example: 640x480 gives 639 and 479,
    // and a picture one pixel wide or high reports failure.
    Width = FBitmap->DataWidth() - 1;
    Height = FBitmap->DataHeight() - 1;
    return Width >= 1 && Height >= 1;
}

TZDataBitMap* TZBitmapControl::GetImageBitmap() { return HasPixels() ? FBitmap : nullptr; }

// ---- Rendering

void TZBitmapControl::GetWorkSize(int32_t& W, int32_t& H)
{
    if (!FParent) {
        W = H = 1;
        return;
    }
    const int32_t cw = FParent->width(), ch = FParent->height();
    W = cw;
    H = ch;
    // Magnified, the work area ends on a whole image pixel; it never grows
    // beyond twice the client size, whatever the scale.
    const long double sx = TZControl::FScaleX, sy = TZControl::FScaleY;
    // Example: client width 100 at scale 3 gives trunc(100 / 3) = 33, plus one is 34, times 3 is
    // 102. At scale 1000 the result, 1000, is capped at 200.
    if (sx > 1 && std::isfinite(double(sx)))
        W = int32_t(std::min<long double>(std::trunc((std::trunc(cw / sx) + 1) * sx), 2.0L * cw));
    if (sy > 1 && std::isfinite(double(sy)))
        H = int32_t(std::min<long double>(std::trunc((std::trunc(ch / sy) + 1) * sy), 2.0L * ch));
    W = std::max(W, 1);
    H = std::max(H, 1);
}

TZBitmapControl::TRenderResult TZBitmapControl::RenderImage(TZDataBitMap* Picture, TZBitmap* Dest, double SX,
                                                            double SY, int32_t ViewLeft, int32_t ViewTop,
                                                            const TRect& V0, imaging::TResampleCache* Cache)
{
    TRenderResult out;
    // Invalid input returns the default result and draws nothing. The destination must be 32-bit.
    if (!Picture || !Picture->HasImage() || Picture->DataWidth() <= 0 || Picture->DataHeight() <= 0 || !Dest ||
        !Dest->HasImage() || Dest->PixelFormat() != imaging::pf32bit || !(SX > 0) || !(SY > 0))
        return out;
    const int32_t imgW = Picture->DataWidth(), imgH = Picture->DataHeight();
    const int32_t bw = Dest->Width(), bh = Dest->Height();
    const double SW = imgW * SX, SH = imgH * SY;
    int64_t rightEdge = int64_t(std::nearbyint(SW)), bottomEdge = int64_t(std::nearbyint(SH));
    int32_t offX = 0, offY = 0;
    // Centring applies only where the scaled picture is smaller than the bitmap. Example: bw 800
    // and SW 500 give offX 150, and the right edge moves by the same amount.
    if (FAlign == alCenter || FAlign == alStretchAR) {
        if (bw > SW) {
            offX = int32_t(std::nearbyint(bw - SW)) / 2;
            rightEdge += offX;
        }
        if (bh > SH) {
            offY = int32_t(std::nearbyint(bh - SH)) / 2;
            bottomEdge += offY;
        }
    }
    // V0 is the visible part in view coordinates; without the centring offset and divided by the
    // scale it gives the source rectangle. Example: V0.Left 300 at scale 2 gives S.Left 150, and a
    // width of 800 gives S.Right 550.
    const int64_t vl = int64_t(V0.Left) - offX, vt = int64_t(V0.Top) - offY;
    const int64_t vw = int64_t(V0.Right) - V0.Left + 1, vh = int64_t(V0.Bottom) - V0.Top + 1;
    // Saturates to int32_t so extreme scales or offsets cannot overflow the rectangle fields.
    auto sat = [](double v) { return int32_t(std::clamp(v, -2147483647.0, 2147483647.0)); };
    TRect S{sat(std::trunc(vl / SX)), sat(std::trunc(vt / SY)), 0, 0};
    S.Right = sat(double(S.Left) + std::trunc(vw / SX));
    S.Bottom = sat(double(S.Top) + std::trunc(vh / SY));
    // One more source pixel right and down covers a partly visible last pixel. The result is then
    // clipped to the picture.
    TRect outS{S.Left, S.Top, sat(double(S.Right) + 1), sat(double(S.Bottom) + 1)};
    outS.Left = std::max(outS.Left, 0);
    outS.Top = std::max(outS.Top, 0);
    outS.Right = std::min(outS.Right, imgW - 1);
    outS.Bottom = std::min(outS.Bottom, imgH - 1);
    out.S = outS;
    out.OffX = offX;
    out.OffY = offY;
    // Where the picture lands in Dest, clipped to the bitmap. Render hands this to the per-pixel
    // handlers.
    out.ImageRect = TRect{std::max(offX, 0), std::max(offY, 0), int32_t(std::min<int64_t>(rightEdge - 1, bw - 1)),
                          int32_t(std::min<int64_t>(bottomEdge - 1, bh - 1))};
    const int64_t DX = -int64_t(ViewLeft) - offX, DY = -int64_t(ViewTop) - offY;
    // B is the visible area in Dest coordinates, clamped. It is empty when Right < Left or Bottom
    // < Top.
    TRect B{int32_t(std::clamp<int64_t>(int64_t(V0.Left) + ViewLeft, 0, bw)),
            int32_t(std::clamp<int64_t>(int64_t(V0.Top) + ViewTop, 0, bh)),
            int32_t(std::clamp<int64_t>(int64_t(V0.Right) + ViewLeft, -1, bw - 1)),
            int32_t(std::clamp<int64_t>(int64_t(V0.Bottom) + ViewTop, -1, bh - 1))};
    auto clampOff = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (FAlign == alTile) {
        // Opaque tiles cover the whole area, so the background is painted only when transparency
        // is on.
        if (FTransparency->Mode() != 0 && B.Right >= B.Left && B.Bottom >= B.Top)
            PaintBackground(Dest, &B);
        const TRect wide{S.Left, S.Top, sat(double(S.Right) + 1), sat(double(S.Bottom) + 1)};
        // Rounds toward minus infinity: floorDiv(-1, 100) is -1 where plain division gives 0.
        // Tiles with a negative index are then skipped by the max with 0.
        auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        const int64_t i0 = std::max<int64_t>(floorDiv(S.Left, imgW), 0), i1 = floorDiv(S.Right, imgW);
        const int64_t j0 = std::max<int64_t>(floorDiv(S.Top, imgH), 0), j1 = floorDiv(S.Bottom, imgH);
        for (int64_t j = j0; j <= j1; ++j)
            for (int64_t i = i0; i <= i1; ++i) {
                // Example: imgW 100, S.Left 250 and S.Right 430 give tiles 2 to 4; tile 2 spans
                // source 200 to 299 and draws its part 50 to 99.
                const int64_t tl = i * imgW, tt = j * imgH, tr = tl + imgW - 1, tb = tt + imgH - 1;
                TRect part{int32_t(std::max<int64_t>(wide.Left, tl) - tl), int32_t(std::max<int64_t>(wide.Top, tt) - tt),
                           int32_t(std::min<int64_t>(wide.Right, tr) - tl),
                           int32_t(std::min<int64_t>(wide.Bottom, tb) - tt)};
                if (part.Right < part.Left || part.Bottom < part.Top)
                    continue;
                Picture->DrawScaled(Dest, clampOff(DX - int64_t(std::trunc(double(i) * SW))),
                                    clampOff(DY - int64_t(std::trunc(double(j) * SH))), SX, SY, part, FZoomFilter,
                                    FTransparency.get(), FAlwaysResample, Cache);
            }
        return out;
    }
    if (B.Right >= B.Left && B.Bottom >= B.Top) {
        if (FTransparency->Mode() == 0 && dynamic_cast<IZScrollSupport*>(FParent.data())) {
            // An opaque picture covers its own area: only the free strips
            // around it get the background.
            const int64_t pl = int64_t(ViewLeft) + offX, pt = int64_t(ViewTop) + offY;
            const int64_t pr = pl + int64_t(std::trunc(SW)) - 1, pb = pt + int64_t(std::trunc(SH)) - 1;
            auto strip = [&](int64_t l, int64_t t, int64_t r, int64_t b) {
                l = std::max<int64_t>(l, B.Left);
                t = std::max<int64_t>(t, B.Top);
                r = std::min<int64_t>(r, B.Right);
                b = std::min<int64_t>(b, B.Bottom);
                if (l <= r && t <= b) {
                    const TRect part{int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
                    PaintBackground(Dest, &part);
                }
            };
            strip(B.Left, B.Top, B.Right, pt - 1);
            strip(B.Left, pb + 1, B.Right, B.Bottom);
            strip(B.Left, pt, pl - 1, pb);
            strip(pr + 1, pt, B.Right, pb);
        } else {
            PaintBackground(Dest, &B);
        }
    }
    if (outS.Right >= outS.Left && outS.Bottom >= outS.Top) {
        // The kept rendering covers the drawn source pixels and a margin of
        // two, scaled: when that is far larger than the window, render
        // straight into it instead.
        const double budget = 2.0 * bw * bh + 65536.0;
        auto keptArea = [&](const TRect& r) {
            const double kw = (double(std::min(r.Right + 2, imgW - 1)) - r.Left + 1) * SX;
            const double kh = (double(std::min(r.Bottom + 2, imgH - 1)) - r.Top + 1) * SY;
            return kw * kh;
        };
        TRect request = outS;
        // Only the control's own cache is checked against its last source rectangle and widened;
        // other caches are drawn into as given.
        if (Cache == FResampleCache.get()) {
            const imaging::TResampleCache& c = *Cache;
            // FLastSrc holds the left, top, width and height of the source the kept rendering
            // covers; a request inside it needs no new rendering.
            const bool kept = c.FWorkBitmap && c.FWorkBitmap->HasImage() && outS.Left >= c.FLastSrc[0] &&
                              outS.Top >= c.FLastSrc[1] &&
                              int64_t(outS.Right) <= int64_t(c.FLastSrc[0]) + c.FLastSrc[2] - 1 &&
                              int64_t(outS.Bottom) <= int64_t(c.FLastSrc[1]) + c.FLastSrc[3] - 1;
            if (!kept && (SX != 1.0 || SY != 1.0 || FAlwaysResample)) {
                // A new rendering covers a margin of 64 view pixels around
                // what is visible, or the whole picture when that is small,
                // so that scrolling a little only composes what is kept.
                const TRect whole{0, 0, imgW - 1, imgH - 1};
                // 64 view pixels in source pixels. Example: at scale 2 that is 32, at most the
                // picture's size.
                const int32_t mx = int32_t(std::min(std::ceil(64 / SX), double(imgW)));
                const int32_t my = int32_t(std::min(std::ceil(64 / SY), double(imgH)));
                const TRect wider{std::max(outS.Left - mx, 0), std::max(outS.Top - my, 0),
                                  std::min(outS.Right + mx, imgW - 1), std::min(outS.Bottom + my, imgH - 1)};
                if (keptArea(whole) <= budget)
                    request = whole;
                else if (keptArea(wider) <= budget)
                    request = wider;
            }
            // Even the visible part alone would need a kept rendering over the budget.
            if (keptArea(request) > budget) {
                // Rendered straight into the back bitmap: a kept rendering
                // of another scale would only hold memory.
                FResampleCache->Reset();
                Cache = FDirectCache.get();
            }
        }
        Picture->DrawScaled(Dest, clampOff(DX), clampOff(DY), SX, SY, request, FZoomFilter, FTransparency.get(),
                            FAlwaysResample, Cache);
    }
    // A border is drawn only around a centred picture smaller than the bitmap, which is the only
    // case with a positive offset.
    if (FDrawBorder && (offX > 0 || offY > 0)) {
        QImage* img = Dest->GetHandle();
        if (img && !img->isNull() && Dest->IsTopDown()) {
            std::unique_ptr<TCanvas> own;
            // The back bitmap is drawn through the control's own canvas; any other destination
            // gets a temporary canvas, freed on return.
            TCanvas* c = Dest == FBack.get() ? GetCanvas() : (own = std::make_unique<TCanvas>(img)).get();
            const platform::TPen pen = c->Pen;
            const platform::TBrush brush = c->Brush;
            c->Pen = platform::TPen{FBorderColor, 1, platform::psSolid, platform::pmCopy};
            c->Brush.Style = platform::bsClear;
            // The frame runs one pixel outside the picture on every side. The ends are clamped to
            // ±2^30 before being narrowed to int32_t.
            const int64_t l = int64_t(ViewLeft) + offX - 1, t = int64_t(ViewTop) + offY - 1;
            const int64_t r = int64_t(ViewLeft) + rightEdge + 1, b = int64_t(ViewTop) + bottomEdge + 1;
            auto cl = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -(int64_t(1) << 30), int64_t(1) << 30)); };
            c->Rectangle(cl(l), cl(t), cl(r), cl(b));
            c->Pen = pen;
            c->Brush = brush;
        }
    }
    return out;
}

void TZBitmapControl::Render()
{
    // While a transition runs, it draws the frame instead of the picture.
    if (FTransition->Running()) {
        FTransition->DrawFrame();
        TZControl::Render();
        return;
    }
    // Reset to an empty rectangle, so the per-pixel handlers skip when there is no picture.
    ImageRect = TRect{0, 0, -1, -1};
    if (HasPixels() && FBack && FBack->HasImage()) {
        const TRenderResult r = RenderImage(FBitmap, FBack.get(), FScaleX, FScaleY * FScaleRatio, FLeft, FTop,
                                            PaintRect, FResampleCache.get());
        ImageRect = r.ImageRect;
        // A changed centring offset moves the picture in the view, so the lens frame shown in the
        // master has to follow.
        const bool shifted = r.OffX != FShiftX || r.OffY != FShiftY;
        FShiftX = r.OffX;
        FShiftY = r.OffY;
        if (shifted)
            DrawLensFrame();
        const TRect& S = r.S;
        // The grid is drawn only when a source pixel spans at least FGridScale view pixels in both
        // directions. Example: FGridScale 8 draws at scale 10 but not at scale 4.
        if (FGridScale > 0 && FGridScale <= FScaleX && FGridScale <= FScaleY * FScaleRatio && S.Right >= S.Left &&
            S.Bottom >= S.Top) {
            if (TCanvas* c = GetCanvas()) {
                const platform::TPen saved = c->Pen;
                c->Pen = platform::TPen{FBorderColor, 1, platform::psSolid, platform::pmCopy};
                // One line per source pixel boundary, from S.Top to S.Bottom + 1, given in
                // source-pixel coordinates.
                for (int64_t y = S.Top; y <= int64_t(S.Bottom) + 1; ++y)
                    Line(S.Left, double(y), double(S.Right) + 1, double(y));
                for (int64_t x = S.Left; x <= int64_t(S.Right) + 1; ++x)
                    Line(double(x), S.Top, double(x), double(S.Bottom) + 1);
                c->Pen = saved;
            }
        }
        const TRect& I = ImageRect;
        // Each handler gets every pixel of ImageRect in the back bitmap, row by row.
        if ((OnDrawPixel || OnSpecialDrawPixel) && I.Right >= I.Left && I.Bottom >= I.Top) {
            if (OnDrawPixel)
                for (int32_t y = I.Top; y <= I.Bottom; ++y) {
                    auto* row = reinterpret_cast<TCB4*>(FBack->Rows()[size_t(y)]);
                    for (int32_t x = I.Left; x <= I.Right; ++x)
                        OnDrawPixel(this, row[x]);
                }
            if (OnSpecialDrawPixel) {
                const int32_t w = I.Right - I.Left + 1, h = I.Bottom - I.Top + 1;
                for (int32_t y = I.Top; y <= I.Bottom; ++y) {
                    auto* row = reinterpret_cast<TCB4*>(FBack->Rows()[size_t(y)]);
                    for (int32_t x = I.Left; x <= I.Right; ++x)
                        OnSpecialDrawPixel(this, w - (x - I.Left), h - (y - I.Top), row[x]);
                }
            }
        }
    } else if (FBack && FBack->HasImage()) {
        // Without a picture, the visible area, moved into the back bitmap by FLeft and FTop, gets
        // only the background.
        const TRect r{PaintRect.Left + FLeft, PaintRect.Top + FTop, PaintRect.Right + FLeft, PaintRect.Bottom + FTop};
        PaintBackground(FBack.get(), &r);
    }
    TZControl::Render();
}

void TZBitmapControl::DrawContent()
{
    if (FLens && (LensOptions & loShowRect) && HasPixels()) {
        TCanvas* c = GetCanvas();
        if (!c)
            return;
        const platform::TPen pen = c->Pen;
        const platform::TBrush brush = c->Brush;
        c->Pen = platform::TPen{LensRectColor, 2, platform::psSolid, platform::pmCopy};
        c->Brush.Style = platform::bsClear;
        // LensRect holds inclusive pixel ends; the drawn rectangle reaches one past them so the
        // last pixel is enclosed.
        RectangleInt(TRect{LensRect.Left, LensRect.Top, LensRect.Right + 1, LensRect.Bottom + 1});
        c->Pen = pen;
        c->Brush = brush;
    }
}

void TZBitmapControl::Resize()
{
    TZControl::Resize();
    // alStretchAR refits with one scale for both directions; alStretch fills the area with
    // separate X and Y scales.
    if (FAlign == alStretchAR && HasPixels() && FParent) {
        FitToWindow();
    } else if (FAlign == alStretch && HasPixels() && FParent) {
        int32_t aw, ah;
        double fx, fy;
        GetFitScales(FBitmap->DataWidth(), FBitmap->DataHeight(), aw, ah, fx, fy);
        SetScale(false, fx, fy);
    } else {
        // In the other modes the visible area can change with the size, so the lens frame is
        // redrawn.
        DrawLensFrame();
    }
}

// ---- Lens

void TZBitmapControl::SetLens(TZControl* NewLens)
{
    // With ClearLensOnUnlink, a lens that is being unlinked loses its picture and announces its
    // now-empty view.
    if (!NewLens && ClearLensOnUnlink)
        if (auto* old = dynamic_cast<TZBitmapControl*>(FLens)) {
            old->SetBitmap(nullptr);
            old->ApplyScale(false);
        }
    TZControl::SetLens(NewLens);
    // A new lens that shows another picture is given this one.
    if (auto* lens = dynamic_cast<TZBitmapControl*>(FLens))
        if (lens->Bitmap() != FBitmap)
            lens->SetBitmap(FBitmap);
}

void TZBitmapControl::DrawLensFrame()
{
    auto* master = dynamic_cast<TZBitmapControl*>(FLensMaster);
    // Only a view acting as the lens of a bitmap view that shows its rectangle updates that
    // rectangle.
    if (!master || !HasPixels() || !(master->LensOptions & loShowRect) || !FBack || !FBack->HasImage())
        return;
    const TRect old = master->LensRect;
    // The frame is the part of the picture this lens shows: the back bitmap's corners mapped to
    // image pixels, clipped to the picture.
    const TRect now{std::max(0, RoundView(std::trunc(ClientToImageX(0)))),
                    std::max(0, RoundView(std::trunc(ClientToImageY(0)))),
                    std::min(FBitmap->DataWidth() - 1, RoundView(std::trunc(ClientToImageX(FBack->Width() - 1)))),
                    std::min(FBitmap->DataHeight() - 1, RoundView(std::trunc(ClientToImageY(FBack->Height() - 1))))};
    master->LensRect = now;
    if (!master->Parent())
        return;
    // The old and the new frame are repainted together, so no trace of the old frame is left.
    const TRect u{std::min(old.Left, now.Left), std::min(old.Top, now.Top), std::max(old.Right, now.Right),
                  std::max(old.Bottom, now.Bottom)};
    // One pixel of margin before and two after cover the frame's pen width of 2.
    const int32_t l = RoundView(std::trunc(master->ImageToClientX(u.Left))) - 1;
    const int32_t t = RoundView(std::trunc(master->ImageToClientY(u.Top))) - 1;
    const int32_t r = RoundView(std::trunc(master->ImageToClientX(u.Right))) + 2;
    const int32_t b = RoundView(std::trunc(master->ImageToClientY(u.Bottom))) + 2;
    // Queued: this may run while a view paints.
    master->Parent()->update(QRect(QPoint(l, t), QPoint(r, b)).intersected(master->Parent()->rect()));
}

void TZBitmapControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y)
{
    const int32_t left = FLeft, top = FTop;
    TZControl::MouseMove(Shift, X, Y);
    // When the move scrolled this view, the lens redraws the frame it shows here.
    if (left != FLeft || top != FTop)
        if (auto* lens = dynamic_cast<TZBitmapControl*>(FLens))
            lens->DrawLensFrame();
}

// ---- Popup

void TZBitmapControl::AppendPopup(QMenu* Popup)
{
    TZControl::AppendPopup(Popup);
    if (!Popup)
        return;
    QMenu* zoom = Popup->addMenu(ViewText("Zoom"));
    const std::pair<const char*, int> entries[] = {
        {"ZoomIn", 0}, {"ZoomOut", 1}, {"ActualView", 3}, {"FitToWindow", 4}};
    for (const auto& [id, tag] : entries) {
        QAction* a = zoom->addAction(ViewText(id));
        // The action's Tag matches the one ZoomCommand receives from the connection below.
        a->setProperty("Tag", tag);
        connect(a, &QAction::triggered, this, [this, tag = tag] { ZoomCommand(tag); });
    }
}

int64_t TZBitmapControl::MemoryUsage() const
{
    int64_t bytes = TZControl::MemoryUsage();
    // Both caches count their work bitmap and the capacity, not the size, of the value and weight
    // lists, since the reserved memory is held either way.
    for (const imaging::TResampleCache* c : {FResampleCache.get(), FDirectCache.get()}) {
        if (c->FWorkBitmap && c->FWorkBitmap->HasImage())
            bytes += c->FWorkBitmap->PixelBlockSize();
        bytes += int64_t(c->FXValues.capacity() + c->FYValues.capacity()) * int64_t(sizeof(int32_t));
        bytes += int64_t(c->FXWeights.capacity() + c->FYWeights.capacity()) * int64_t(sizeof(imaging::TWeightEntry));
    }
    return bytes;
}

} // namespace imageview
