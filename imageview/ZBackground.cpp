// Backgrounds of work windows and transitions between pictures.

#include <QCoreApplication>
#include <QFileInfo>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imageview/ZImage.h"
#include "platform/MulDiv.h"
#include "platform/Stream.h"
#include "resources/Resources.h"

namespace imageview {

using platform::MulDiv;

namespace {

// Component k of n between two colours ($00BBGGRR), as 0xFFRRGGBB.
uint32_t ColourStep(TColor Start, TColor End, int32_t K, int32_t N)
{
    // With K = 0 the start colour comes out, with K = N the end colour. Example: channels 0 to 255
    // with N = 255 and K = 128 give 128; the clamp keeps each channel within one byte.
    const uint32_t s = platform::ColorToRGB(Start), e = platform::ColorToRGB(End);
    uint32_t out = 0xFF000000u;
    for (int shift : {16, 8, 0}) {
        const int32_t a = int32_t((s >> shift) & 0xFF), b = int32_t((e >> shift) & 0xFF);
        const int32_t v = a + MulDiv(K, b - a, N);
        out |= uint32_t(std::clamp(v, 0, 255)) << shift;
    }
    return out;
}

// Fills [L, R) x [T, B) of a 32-bit top-down or bottom-up bitmap, within Clip.
void Fill(TZBitmap* Target, int64_t L, int64_t T, int64_t R, int64_t B, const TRect& Clip, uint32_t Rgb)
{
    // Clips the span to the caller's bounds, to Clip and to the bitmap, so bands computed over the
    // whole bitmap fill only the part being painted.
    L = std::max<int64_t>({L, Clip.Left, 0});
    T = std::max<int64_t>({T, Clip.Top, 0});
    R = std::min<int64_t>({R, Clip.Right, Target->Width()});
    B = std::min<int64_t>({B, Clip.Bottom, Target->Height()});
    for (int64_t y = T; y < B; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(Target->Rows()[size_t(y)]);
        // A span with R below L fills nothing instead of running backwards.
        std::fill(row + L, row + std::max(L, R), Rgb);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// TZBackground

TZBackground::~TZBackground() = default;

void TZBackground::Changed()
{
    // The owner is only asked to repaint; drawing happens later in Paint.
    if (Owner)
        Owner->update();
}

void TZBackground::Assign(const TZBackground& Source)
{
    FEndColor = Source.FEndColor;
    FBitmapName = Source.FBitmapName;
    FStyle = Source.FStyle;
    // The picture goes into a new QImage owned by this background, and Load is not run, so the
    // file is not read again.
    FPicture = Source.FPicture ? std::make_unique<QImage>(*Source.FPicture) : nullptr;
    Changed();
}

void TZBackground::SetEndColor(TColor Value)
{
    if (Value == FEndColor)
        return;
    FEndColor = Value;
    // A change repaints only for the styles from gsHorizontal to gsRectangle.
    if (FStyle >= gsHorizontal && FStyle <= gsRectangle)
        Changed();
}

void TZBackground::SetBitmapName(const std::string& Value)
{
    if (Value == FBitmapName)
        return;
    FBitmapName = Value;
    // A new name reloads at once, whatever the style.
    Load();
}

void TZBackground::SetStyle(TGradientStyle Value)
{
    // Values above gsResourceBitmap are ignored.
    if (Value == FStyle || Value > gsResourceBitmap)
        return;
    FStyle = Value;
    Load();
}

void TZBackground::SetScale(float Value)
{
    if (Value == FScale)
        return;
    // A zero scale is stored as 1. A negative scale is accepted, and Paint then draws the plain
    // colour, because the tiles come out under 2 pixels.
    FScale = Value == 0.0f ? 1.0f : Value;
    if (FStyle == gsFileBitmap || FStyle == gsResourceBitmap)
        Changed();
}

// Draws the picture at scale 1 into a 32-bit bitmap (any data format becomes
// colour) and keeps it as the background's picture.
bool TZBackground::LoadFromDataBitmap(TZDataBitMap& Map)
{
    // An empty map is refused and FPicture keeps whatever it held.
    if (!Map.HasImage() || Map.DataWidth() <= 0 || Map.DataHeight() <= 0)
        return false;
    TZBitmap work;
    // The 32-bit work bitmap is exactly the data size and cleared to 0, so any part DrawScaled
    // leaves untouched stays black.
    work.CreateImage(imaging::mmMemory, "", Map.DataWidth(), Map.DataHeight(), imaging::pf32bit, true);
    work.Fill(0);
    Map.DrawScaled(&work, 0, 0, 1.0, 1.0, TRect{0, 0, Map.DataWidth() - 1, Map.DataHeight() - 1}, imaging::sfBell,
                   nullptr, false, nullptr);
    QImage* h = work.GetHandle();
    if (!h || h->isNull())
        return false;
    // The copy outlives the work bitmap, which is destroyed on return.
    FPicture = std::make_unique<QImage>(h->copy());
    return true;
}

void TZBackground::Load()
{
    // Only the picture styles read anything; every other style just repaints.
    if (FStyle == gsFileBitmap || FStyle == gsResourceBitmap) {
        // Cleared first, so a missing or failing read leaves no old picture behind.
        FPicture.reset();
        try {
            if (FStyle == gsFileBitmap) {
                if (!FBitmapName.empty() && QFileInfo(QString::fromStdString(FBitmapName)).isFile()) {
                    TZDataBitMap map;
                    map.MapExisting(imaging::mmDisk, FBitmapName, true);
                    LoadFromDataBitmap(map);
                }
            } else {
                std::string_view bytes;
                // A BITMAP resource is decoded by Qt and converted to RGB32; only when there is
                // none is RCDATA tried.
                if (resources::FindResource("BITMAP", FBitmapName, bytes)) {
                    auto picture = std::make_unique<QImage>();
                    if (picture->loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size())))
                        FPicture = std::make_unique<QImage>(picture->convertToFormat(QImage::Format_RGB32));
                } else if (resources::FindResource("RCDATA", FBitmapName, bytes)) {
                    // Raw picture data, read as a bitmap file from memory.
                    platform::TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
                    TZDataBitMap map;
                    map.LoadFromStream(s, imaging::mmMemory);
                    LoadFromDataBitmap(map);
                }
            }
        } catch (const std::exception&) {
            // A picture that cannot be read leaves a plain background.
            FPicture.reset();
        }
        // A null image counts as no picture.
        if (FPicture && FPicture->isNull())
            FPicture.reset();
    }
    Changed();
}

void TZBackground::Paint(TZBitmap* Target, const TRect& Rect, TColor Color)
{
    // Draws only into a 32-bit bitmap whose row table covers every row; Fill and the tile copy
    // write 4 bytes per pixel through it.
    if (!Target || !Target->HasImage() || Target->PixelFormat() != imaging::pf32bit ||
        int64_t(Target->Rows().size()) < Target->Height())
        return;
    const int32_t W = Target->Width(), H = Target->Height();
    const uint32_t plain = platform::ColorToRGB(Color);
    if ((FStyle == gsFileBitmap || FStyle == gsResourceBitmap) && FPicture && !FPicture->isNull()) {
        // The scaled size is clamped before the int32 cast. Example: a 100-pixel-wide picture at
        // scale 0.5 gives tiles 50 wide.
        const int32_t tw = int32_t(std::clamp<double>(std::nearbyint(double(FPicture->width()) * FScale), -1, 1e6));
        const int32_t th = int32_t(std::clamp<double>(std::nearbyint(double(FPicture->height()) * FScale), -1, 1e6));
        // Tiles smaller than 2 by 2 fall back to the plain colour.
        if (tw >= 2 && th >= 2) {
            // Each tile is the whole picture stretched (nearest pixel) to tw x th;
            // only the tiles over Rect are drawn.
            const QImage tile = (tw == FPicture->width() && th == FPicture->height())
                                    ? FPicture->convertToFormat(QImage::Format_RGB32)
                                    : FPicture->scaled(tw, th, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                          .convertToFormat(QImage::Format_RGB32);
            // The tiles are anchored at the bitmap's origin through y % th and x % tw, so
            // repainting any Rect continues the same pattern.
            const int32_t l = std::max(Rect.Left, 0), t = std::max(Rect.Top, 0);
            const int32_t r = std::min(Rect.Right, W), b = std::min(Rect.Bottom, H);
            for (int32_t y = t; y < b; ++y) {
                const auto* src = reinterpret_cast<const uint32_t*>(tile.constScanLine(y % th));
                auto* row = reinterpret_cast<uint32_t*>(Target->Rows()[size_t(y)]);
                for (int32_t x = l; x < r;) {
                    const int32_t tx = x % tw;
                    // Copies up to the tile's right edge at once. Example: tw = 50 and x = 120
                    // give tx = 20 and n = min(30, r - x).
                    const int32_t n = std::min(tw - tx, r - x);
                    std::memcpy(row + x, src + tx, size_t(n) * 4);
                    x += n;
                }
            }
            return;
        }
        Fill(Target, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, Rect, plain);
        return;
    }
    // Picture styles without a usable picture draw as gsNone.
    const TGradientStyle style = FStyle >= gsFileBitmap ? gsNone : FStyle;
    // A gradient needs at least 2 by 2 pixels.
    if (style == gsNone || W < 2 || H < 2) {
        Fill(Target, Rect.Left, Rect.Top, Rect.Right, Rect.Bottom, Rect, plain);
        return;
    }
    switch (style) {
    case gsHorizontal:
        // 256 bands span the whole width, not Rect, and Fill clips each band. With W = 512 each
        // band is 2 columns wide; with W under 256 some bands are empty.
        for (int32_t k = 0; k < 256; ++k)
            Fill(Target, MulDiv(k, W, 256), Rect.Top, MulDiv(k + 1, W, 256), Rect.Bottom, Rect,
                 ColourStep(Color, FEndColor, k, 255));
        break;
    case gsVertical:
        for (int32_t k = 0; k < 256; ++k)
            Fill(Target, Rect.Left, MulDiv(k, H, 256), Rect.Right, MulDiv(k + 1, H, 256), Rect,
                 ColourStep(Color, FEndColor, k, 255));
        break;
    case gsVerticalCenter: {
        // Row k and its mirror row H - k - 1 share a colour: the start colour at the edges, the
        // end colour at the middle. Example: H = 10 gives M = 5, and rows 4 and 5 end in the end
        // colour.
        const int32_t M = H / 2;
        for (int32_t k = 0; k <= M; ++k) {
            const uint32_t c = ColourStep(Color, FEndColor, k, M);
            Fill(Target, Rect.Left, k, Rect.Right, k + 1, Rect, c);
            Fill(Target, Rect.Left, H - k - 1, Rect.Right, H - k, Rect, c);
        }
        break;
    }
    case gsHorizontalCenter: {
        const int32_t M = W / 2;
        for (int32_t k = 0; k <= M; ++k) {
            const uint32_t c = ColourStep(Color, FEndColor, k, M);
            Fill(Target, k, Rect.Top, k + 1, Rect.Bottom, Rect, c);
            Fill(Target, W - k - 1, Rect.Top, W - k, Rect.Bottom, Rect, c);
        }
        break;
    }
    case gsRectangle: {
        // Draws 256 nested rectangles, each inset by W/510 and H/510 more than the last, from the
        // outside in, so each inner one covers the outer.
        const float dx = float(W) / 2.0f / 255.0f, dy = float(H) / 2.0f / 255.0f;
        float sx = 0, sy = 0;
        for (int32_t k = 0; k < 256; ++k) {
            sx += dx;
            sy += dy;
            Fill(Target, int64_t(std::trunc(sx)), int64_t(std::trunc(sy)), int64_t(std::trunc(float(W) - sx)),
                 int64_t(std::trunc(float(H) - sy)), Rect, ColourStep(Color, FEndColor, k, 255));
        }
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------------------
// TZTransition

std::vector<int32_t> TZTransition::FrameSequence(TTransSpeed Speed)
{
    // Slow gives 500 frames of i / 5 (0, 0, 0, 0, 1, ... 100); fast gives 20 frames, 5 to 100; any
    // other speed gives 100 frames, 1 to 100. Each sequence ends at 100.
    std::vector<int32_t> frames;
    switch (Speed) {
    case tsSlow:
        for (int32_t i = 1; i <= 500; ++i)
            frames.push_back(i / 5);
        break;
    case tsFast:
        for (int32_t p = 5; p <= 100; p += 5)
            frames.push_back(p);
        break;
    default:
        for (int32_t p = 1; p <= 100; ++p)
            frames.push_back(p);
        break;
    }
    return frames;
}

void TZTransition::Run(TZDataBitMap* NewPicture)
{
    // Progress -1 means no transition, and DrawFrame then draws nothing.
    Progress = -1;
    TZBitmapControl* view = View;
    if (Effect == trNone || !view || !view->Parent())
        return;
    auto* scroll = dynamic_cast<IZScrollSupport*>(view->Parent());
    TZBitmap* back = view->GetBitmap();
    if (!scroll || !back || !back->HasImage())
        return;
    // Each run takes a new number; a later Run or a Cancel raises FRun and stops this loop.
    const uint64_t run = ++FRun;
    // Becomes null if the view is destroyed while Refresh handles events.
    QPointer<TZBitmapControl> alive(view);

    auto next = std::make_unique<TZDataBitMap>();
    try {
        // The new image matches the current view bitmap's size; if it cannot be made, there is no
        // transition and Progress stays -1.
        next->CreateImage(imaging::mmMemory, "", back->Width(), back->Height(), imaging::pf32bit, true);
    } catch (const std::exception&) {
        return;
    }
    double sx = view->ScaleX(), sy = view->ScaleY();
    int32_t offX = 0, offY = 0;
    const bool pixels = NewPicture && NewPicture->HasImage() && NewPicture->DataWidth() > 0 &&
                        NewPicture->DataHeight() > 0;
    if (pixels) {
        int32_t aw, ah;
        double fx, fy;
        const int32_t w = NewPicture->DataWidth(), h = NewPicture->DataHeight();
        view->GetFitScales(w, h, aw, ah, fx, fy);
        switch (view->Align()) {
        case alStretchAR:
            // Takes fx when the picture scaled by fx fits both ways (its height also times
            // ScaleRatio), otherwise fy.
            sx = sy = (aw >= w * fx && ah >= fx * h * view->ScaleRatio()) ? fx : fy;
            break;
        case alStretch:
            sx = fx;
            sy = fy;
            break;
        default: {
            // Keeps the current scales and scroll offset, but an offset never goes past the new
            // picture's extent less the visible area; each product is capped at 4e9 before
            // truncation.
            const int64_t nw = std::max<int64_t>(int64_t(std::trunc(std::min(w * sx, 4e9))), aw);
            const int64_t nh = std::max<int64_t>(int64_t(std::trunc(std::min(h * sy * view->ScaleRatio(), 4e9))), ah);
            offX = int32_t(std::min<int64_t>(view->Left(), nw - aw));
            offY = int32_t(std::min<int64_t>(view->Top(), nh - ah));
            break;
        }
        }
    }
    // The new view image, rendered aside.
    const TZBitmapControl::TRenderResult r =
        view->RenderImage(NewPicture, next.get(), sx, sy * view->ScaleRatio(), offX, offY,
                          TRect{0, 0, view->Width(), view->Height()}, nullptr);
    // The rendered image rect, widened by one pixel at the right and bottom; with tiling the whole
    // bitmap is used.
    ViewRect = r.ImageRect;
    ViewRect.Right += 1;
    ViewRect.Bottom += 1;
    if (view->Align() == alTile)
        ViewRect = TRect{0, 0, next->Width(), next->Height()};
    // DrawFrame draws from this while the frames run.
    NextView = std::move(next);

    for (int32_t p : FrameSequence(Speed)) {
        Progress = p;
        scroll->Refresh(); // paints the frame and lets the window handle its events
        if (!alive)
            return; // the window closed: nothing here is touched any more
        if (run != FRun)
            return; // a newer picture ended this run
        if (OnFrame)
            OnFrame(p);
    }
    // After the last frame, at 100, the aside image is dropped and the view shows only its own
    // bitmap.
    NextView.reset();
    Progress = -1;
}

void TZTransition::Cancel()
{
    // Acts only during a run; raising FRun makes the running loop return after its current
    // Refresh.
    if (Progress >= 0) {
        ++FRun;
        NextView.reset();
        Progress = -1;
    }
}

void TZTransition::DrawFrame()
{
    if (Progress < 0 || !NextView || !View)
        return;
    TZBitmap* back = View->GetBitmap();
    // A user-defined effect leaves all drawing to OnEffectProgress.
    if (Effect == trUserDefined) {
        if (View->OnEffectProgress)
            View->OnEffectProgress(View, Progress, ViewRect, NextView.get(), back);
        return;
    }
    if (Effect < trLStretch || Effect > trBSlide)
        return;
    const int32_t W = ViewRect.Right - ViewRect.Left, H = ViewRect.Bottom - ViewRect.Top;
    if (W <= 0 || H <= 0)
        return;
    int32_t w, h;
    // The longer side grows by Progress percent and the other follows in proportion. Example: W =
    // 400, H = 200 and Progress 25 give w = 100, h = 50, DW = 300 and DH = 150.
    if (W < H) {
        h = MulDiv(H, Progress, 100);
        w = MulDiv(h, W, H);
    } else {
        w = MulDiv(W, Progress, 100);
        h = MulDiv(w, H, W);
    }
    const int32_t DW = W - w, DH = H - h;
    TRect dst = ViewRect, src = ViewRect;
    switch (Effect) {
    // Stretch effects draw the whole new rect into a smaller dst; slide effects cut the same part
    // from src and dst, so the new picture is uncovered in place at its own size.
    case trLStretch: dst.Right -= DW; break;
    case trTStretch: dst.Bottom -= DH; break;
    case trRStretch: dst.Left += DW; break;
    case trBStretch: dst.Top += DH; break;
    case trLSlide: dst.Right -= DW; src.Right -= DW; break;
    case trTSlide: dst.Bottom -= DH; src.Bottom -= DH; break;
    case trRSlide: dst.Left += DW; src.Left += DW; break;
    case trBSlide: dst.Top += DH; src.Top += DH; break;
    default: break;
    }
    TCanvas* c = View->GetCanvas();
    QImage* img = NextView->GetHandle();
    if (!c || !img || img->isNull())
        return;
    // Copies from the new view image onto the view's canvas over the old one.
    c->CopyRect({dst.Left, dst.Top, dst.Right, dst.Bottom}, *img, {src.Left, src.Top, src.Right, src.Bottom});
}

} // namespace imageview
