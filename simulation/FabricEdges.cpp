/*
 * Scales the four fabric-edge pictures of the data module to the output and paints them into bands
 * of 32-bit pixels. ScaleEdgesForScreen or ScaleEdgesForPrint turn the output geometry into scales
 * Sx and Sy. ScaleEdges tints each source with BackgroundColour when it can, sizes it through
 * ScaledEdgeSize and stretches it into slots ScaledEdges to ScaledEdges + 3. The DrawEdges
 * overloads read only those scaled slots, so a scaling call must come before drawing, and
 * FreeScaledEdges empties them afterwards. Left and right edges repeat down the fabric rows, while
 * the up and down pictures are laid once against the first and last fabric rows.
 */
#include "simulation/FabricEdges.h"

#include "data/DataModule.h"
#include "data/EffectSettings.h"
#include "data/Settings.h"
#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"
#include "platform/PasMath.h"
#include "simulation/TintLabImage.h"

#include <array>
#include <cmath>
#include <cstdlib>

namespace simulation {

namespace {

// Largest side and area of a scaled edge: beyond them the output's scale is
// absurd and the edge is left out rather than allocated.
constexpr int64_t MaxEdgeSide = 1 << 20;
// MaxEdgeSide bounds each side before rounding, so the int64 product and the int32 casts stay in
// range; MaxEdgePixels caps the area a × b at 67,108,864 pixels.
constexpr int64_t MaxEdgePixels = int64_t(1) << 26;

// Plain stretch of the whole picture: nearest source pixel.
void Stretch(const imaging::TDibImage& Source, imaging::TDibImage& Target, int32_t Width, int32_t Height)
{
    // The target is emptied first, so any rejected size or source leaves the slot empty, and
    // Drawable then makes DrawEdges skip it.
    Target.FreeImage();
    if (Width <= 0 || Height <= 0 || !Source.HasImage() || Source.GetBitCount() != 32 ||
        !imaging::NewDib32(&Target, Width, Height))
        return;
    // A bottom-up DIB has a negative height, so its magnitude is taken as the row count.
    const int32_t sw = Source.GetWidth(), sh = std::abs(Source.GetHeight());
    for (int32_t y = 0; y < Height; ++y) {
        // The source row is y × sh / Height in 64 bits, truncated: stretching sh 40 to Height 100
        // maps y 99 to row 39, never past the last row.
        const auto* src = reinterpret_cast<const uint32_t*>(Source.ScanLine(int32_t(int64_t(y) * sh / Height)));
        auto* dst = reinterpret_cast<uint32_t*>(Target.ScanLine(y));
        // Each target column x takes source column x × sw / Width, the same nearest-pixel mapping
        // used for rows.
        for (int32_t x = 0; x < Width; ++x)
            dst[x] = src[int64_t(x) * sw / Width];
    }
}

// Fills the scaled slots from slots 0 to 3. The sources are never changed; tinting works on local
// copies that are dropped on return.
void ScaleEdges(float Sx, float Sy)
{
    auto& pictures = data::FabricEdgePictures;
    // Tinted copies when the background is not plain white.
    std::array<imaging::TDibImage, 4> tinted;
    // sources[i] is the picture actually stretched: the original, unless both copying and tinting
    // succeeded.
    std::array<const imaging::TDibImage*, 4> sources{};
    for (size_t i = 0; i < 4; ++i) {
        sources[i] = &pictures[i];
        // If Assign or TintLabImage fails, the untinted original is used rather than a half-made
        // copy.
        if (BackgroundColour != 0xFFFFFF && pictures[i].HasImage() && tinted[i].Assign(&pictures[i]) &&
            TintLabImage(tinted[i], BackgroundColour))
            sources[i] = &tinted[i];
    }
    for (size_t i = 0; i < 4; ++i) {
        // w and h stay 0 for an empty source or a rejected size, and Stretch then only empties the
        // slot.
        int32_t w = 0, h = 0;
        const imaging::TDibImage& s = *sources[i];
        if (s.HasImage())
            ScaledEdgeSize(s.GetWidth(), std::abs(s.GetHeight()), i == EdgeLeft || i == EdgeRight, Sx, Sy, w, h);
        Stretch(s, pictures[ScaledEdges + i], w, h);
    }
}

// Copies one source row into a band row from column X (clipped to the band),
// taking only pixels whose byte 3 is 255.
void CopyOpaque(const uint32_t* Source, int32_t Count, uint32_t* Row, int32_t X, int32_t Width)
{
    // Columns before 0 or at Width and beyond are skipped, so a right edge wider than the band is
    // cut on its left.
    for (int32_t i = 0; i < Count; ++i) {
        const int32_t x = X + i;
        if (x >= 0 && x < Width && (Source[i] >> 24) == 255)
            Row[x] = Source[i];
    }
}

// A source row repeated across the whole band row.
void CopyRepeated(const uint32_t* Source, int32_t Count, uint32_t* Row, int32_t Width)
{
    // k cycles through the source row: a 30-pixel row over a 100-pixel band starts again at x 0,
    // 30, 60 and 90. Count must be positive.
    for (int32_t x = 0, k = 0; x < Width; ++x) {
        if ((Source[k] >> 24) == 255)
            Row[x] = Source[k];
        if (++k == Count)
            k = 0;
    }
}

const uint32_t* RowOf(const imaging::TDibImage& p, int32_t y) { return reinterpret_cast<const uint32_t*>(p.ScanLine(y)); }

// Because the width must be positive, every Count passed to CopyOpaque and CopyRepeated is at
// least 1.
bool Drawable(const imaging::TDibImage& p)
{
    return p.HasImage() && p.GetBitCount() == 32 && p.GetWidth() > 0 && p.GetHeight() != 0;
}

} // namespace

bool ScaledEdgeSize(int32_t Width, int32_t Height, bool Side, float Sx, float Sy, int32_t& NewWidth,
                    int32_t& NewHeight)
{
    // Both outputs are zeroed first, so every false return reports 0 × 0.
    NewWidth = NewHeight = 0;
    if (Width <= 0 || Height <= 0)
        return false;
    // A top or bottom picture is a side picture turned: the same formula on its
    // exchanged sides, the results exchanged.
    const double across = Side ? double(Width) * 3.9 / Height * Sx : double(Height) * 3.9 / Width * Sx;
    const double along = double(Sy) * 3.9;
    // NaN or infinity, which a zero or odd scale produces, and any value beyond MaxEdgeSide are
    // rejected before rounding, so the int64 conversion cannot overflow.
    if (!std::isfinite(across) || !std::isfinite(along) || across < 0 || along < 0 ||
        across > double(MaxEdgeSide) || along > double(MaxEdgeSide))
        return false;
    const int64_t a = platform::Round(across), b = platform::Round(along);
    // A side that rounds to 0 is rejected too.
    if (a <= 0 || b <= 0 || a * b > MaxEdgePixels)
        return false;
    // For a side picture a is the width; for up and down it becomes the height.
    NewWidth = int32_t(Side ? a : b);
    NewHeight = int32_t(Side ? b : a);
    return true;
}

void ScaleEdgesForScreen(const imaging::TRect& PrintRect, int32_t BandWidth, int32_t FabricHeight)
{
    // A print rectangle with zero width or height gives an infinite or NaN scale, which
    // ScaledEdgeSize rejects, so the edges stay empty.
    const float d = float(3810.0 / data::ScreenCalibrationWidth);
    const float sx = d * float(BandWidth) / float(PrintRect.Right - PrintRect.Left);
    const float sy = d * float(FabricHeight) / float(PrintRect.Bottom - PrintRect.Top);
    ScaleEdges(sx, sy);
}

void ScaleEdgesForPrint(int32_t BandWidth, int32_t FabricHeight, double VerticalSize, double HorizontalSize)
{
    // Example: BandWidth 1000 and HorizontalSize 20 give Sx = 1000 / 8 = 125.
    const float sx = float(BandWidth / (HorizontalSize / 2.5));
    const float sy = float(FabricHeight / (VerticalSize / 2.5));
    ScaleEdges(sx, sy);
}

void FreeScaledEdges()
{
    // Slots 0 to 3 hold the sources and are kept; every slot from ScaledEdges onward is freed.
    for (size_t i = ScaledEdges; i < data::FabricEdgePictures.size(); ++i)
        data::FabricEdgePictures[i].FreeImage();
}

void DrawEdges(uint32_t* Band, int32_t Width, int32_t Rows, int64_t Stride, int32_t FirstRow,
               int32_t LastFabricRow, bool EconomicView)
{
    if (!Band || Width <= 0 || Rows <= 0)
        return;
    const auto& pictures = data::FabricEdgePictures;
    const imaging::TDibImage& up = pictures[ScaledEdges + EdgeUp];
    const imaging::TDibImage& down = pictures[ScaledEdges + EdgeDown];
    const imaging::TDibImage& left = pictures[ScaledEdges + EdgeLeft];
    const imaging::TDibImage& right = pictures[ScaledEdges + EdgeRight];
    // Stride counts uint32 pixels, not bytes; the DIB overload therefore divides its byte RowStep
    // by 4.
    auto bandRow = [&](int64_t i) { return Band + i * Stride; };
    // wrap keeps negative rows in range: row −1 with height 10 gives ((−1 % 10) + 10) % 10 = 9,
    // where a plain % would give −1.
    auto wrap = [](int64_t row, int32_t height) { return int32_t(((row % height) + height) % height); };

    // The drawing order settles overlaps: the up and down pictures are drawn last, so they lie
    // over the selvedges where they meet.
    if (Drawable(left)) {
        const int32_t h = std::abs(left.GetHeight());
        for (int32_t i = 0; i < Rows; ++i)
            CopyOpaque(RowOf(left, wrap(int64_t(FirstRow) + i, h)), left.GetWidth(), bandRow(i), 0, Width);
    }
    if (!EconomicView && Drawable(right)) {
        const int32_t h = std::abs(right.GetHeight());
        for (int32_t i = 0; i < Rows; ++i)
            CopyOpaque(RowOf(right, wrap(int64_t(FirstRow) + i, h)), right.GetWidth(), bandRow(i),
                       Width - right.GetWidth(), Width);
    }
    if (Drawable(up)) {
        const int32_t h = std::abs(up.GetHeight());
        for (int32_t j = 0; j < h; ++j) {
            // Picture row j belongs on fabric row j; only the rows that fall inside this band are
            // drawn.
            const int64_t row = int64_t(j) - FirstRow;
            if (row >= 0 && row < Rows)
                CopyRepeated(RowOf(up, j), up.GetWidth(), bandRow(row), Width);
        }
    }
    if (Drawable(down)) {
        const int32_t h = std::abs(down.GetHeight());
        for (int32_t j = 0; j < h; ++j) {
            // Counting upward, picture row h − 1 − j lands on fabric row LastFabricRow − j, so the
            // picture's last row sits on LastFabricRow.
            const int64_t row = int64_t(LastFabricRow) - j - FirstRow;
            if (row >= 0 && row < Rows)
                CopyRepeated(RowOf(down, h - 1 - j), down.GetWidth(), bandRow(row), Width);
        }
    }
}

void DrawEdges(imaging::TBitmap32& Band, int32_t FirstRow, int32_t LastFabricRow, bool EconomicView)
{
    // The width is passed as the stride, so the bitmap's rows are taken as packed one after
    // another.
    DrawEdges(Band.Bits(), Band.Width(), Band.Height(), Band.Width(), FirstRow, LastFabricRow, EconomicView);
}

void DrawEdges(imaging::TDibImage& Band, int32_t FirstRow, int32_t LastFabricRow, bool EconomicView)
{
    // TopRow and RowStep / 4 give the first row and the pixel step between rows; the height's sign
    // is dropped.
    if (!Band.HasImage() || Band.GetBitCount() != 32)
        return;
    DrawEdges(reinterpret_cast<uint32_t*>(Band.TopRow), Band.GetWidth(), std::abs(Band.GetHeight()),
              Band.RowStep / 4, FirstRow, LastFabricRow, EconomicView);
}

} // namespace simulation
