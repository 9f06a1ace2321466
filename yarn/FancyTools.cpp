/*
 * Implements the wizard's pixel tools over 32-bit TZBitmap pictures whose pixels are B, G, R, A
 * bytes, with alpha 0 marking background. Every public entry first checks its pictures with
 * IsToolPicture, so a wrong format or a short row table makes it do nothing and return false or 0.
 * Brush tools walk a clipped disc through ForDisc, fills walk the whole picture through
 * ForSimilar, and the shaded variants map a second picture's grey through ShadedLightness to a
 * colour of a TLightnessRamp filled beforehand by Build. Colours passed in are Windows $00BBGGRR
 * values, split into pixel bytes by StoreWindowsColor.
 */
#include "yarn/FancyTools.h"

#include "colour/CMProfile.h"
#include "colour/LabSRGB.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace yarn {

namespace {

// Indexes the row table directly, so callers keep Y within 0 to Height - 1.
inline uint8_t* RowOf(const imaging::TZBitmap& Picture, int32_t Y) { return Picture.Rows()[size_t(Y)]; }

// memcpy reads the four bytes without needing a 4-byte aligned pointer; on a little-endian machine
// B lands in the low byte and A in the high byte.
inline uint32_t Load(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// $00BBGGRR to the B, G, R bytes of a pixel.
inline void StoreWindowsColor(uint8_t* p, int32_t Color)
{
    p[0] = uint8_t(Color >> 16);
    p[1] = uint8_t(Color >> 8);
    p[2] = uint8_t(Color);
}

// A pixel's B, G, R as a pixel value with alpha 0, for the tolerance test.
inline uint32_t WindowsColorPixel(int32_t Color)
{
    // Example: $00112233 (R 0x33, G 0x22, B 0x11) gives 0x00332211, the same low 24 bits that Load
    // returns for the bytes 11, 22, 33, so the two can be compared directly.
    return uint32_t(uint8_t(Color >> 16)) | (uint32_t(uint8_t(Color >> 8)) << 8) | (uint32_t(uint8_t(Color)) << 16);
}

// The ramp stores R, G, B for each lightness, so entry L starts at L x 3 and is written in reverse
// into the pixel's B, G, R; alpha is left as it was.
inline void StoreRamp(uint8_t* p, const TLightnessRamp& Ramp, uint8_t L)
{
    const uint8_t* c = Ramp.RGB.data() + size_t(L) * 3;
    p[0] = c[2];
    p[1] = c[1];
    p[2] = c[0];
}

// The weights 61 + 174 + 21 add up to 256, so the shift keeps the result within 0..255, e.g. white
// gives 255 x 256 >> 8 = 255.
inline int32_t GreyAt(const uint8_t* p) { return FancyGrey(p[2], p[1], p[0]); }

} // namespace

bool IsToolPicture(const imaging::TZBitmap* Picture)
{
    // The row count must equal the height so that RowOf can never index past the row table.
    return Picture && Picture->HasImage() && Picture->PixelFormat() == imaging::pf32bit &&
           Picture->BytesPerPixel() == 4 && Picture->Width() > 0 && Picture->Height() > 0 &&
           Picture->Rows().size() == size_t(Picture->Height());
}

bool InsidePicture(const imaging::TZBitmap* Picture, int32_t X, int32_t Y)
{
    return IsToolPicture(Picture) && X >= 0 && Y >= 0 && X < Picture->Width() && Y < Picture->Height();
}

uint32_t ToolPixel(const imaging::TZBitmap& Picture, int32_t X, int32_t Y)
{
    if (!InsidePicture(&Picture, X, Y))
        return 0;
    // Each pixel is 4 bytes, so pixel X starts 4 x X bytes into its row.
    return Load(RowOf(Picture, Y) + 4 * size_t(X));
}

int32_t PixelWindowsColor(const imaging::TZBitmap& Picture, int32_t X, int32_t Y)
{
    const uint32_t p = ToolPixel(Picture, X, Y);
    // Load puts R in bits 16-23 and B in bits 0-7; the two are swapped into $00BBGGRR and alpha is
    // dropped.
    return int32_t((p & 0xFF) << 16 | (p & 0xFF00) | ((p >> 16) & 0xFF));
}

int32_t MakeGreySkeleton(imaging::TZBitmap& Picture)
{
    if (!IsToolPicture(&Picture))
        return 0;
    // 64-bit totals keep the sum from overflowing on large pictures.
    int64_t sum = 0, count = 0;
    const int32_t w = Picture.Width();
    for (int32_t y = 0; y < Picture.Height(); ++y) {
        uint8_t* p = RowOf(Picture, y);
        for (int32_t x = 0; x < w; ++x, p += 4) {
            uint8_t g = 255;
            // Only yarn pixels count toward the mean; background turns white. Example: yarn greys
            // 100 and 201 give 301 / 2 = 150 by integer division.
            if (p[3] != 0) {
                g = uint8_t(GreyAt(p));
                sum += g;
                ++count;
            }
            p[0] = p[1] = p[2] = g;
        }
    }
    return count ? int32_t(sum / count) : 0;
}

int32_t LabToWindowsColor(const TLabBytes& Lab, const colour::TCMProfile* Profile)
{
    uint8_t r = 0, g = 0, b = 0;
    if (Profile)
        Profile->LabBytesToRGB(Lab[0], Lab[1], Lab[2], r, g, b);
    else
        colour::LabBytesToSRGB(Lab[0], Lab[1], Lab[2], r, g, b);
    // Red goes in the low byte, giving the $00BBGGRR layout that StoreWindowsColor expects.
    return int32_t(r) | (int32_t(g) << 8) | (int32_t(b) << 16);
}

void TLightnessRamp::Build(uint8_t a8, uint8_t b8, const colour::TCMProfile* Profile)
{
    // All 256 triples share a8 and b8 and differ only in L, so a profile can convert the whole
    // ramp in one batch call.
    std::array<uint8_t, 256 * 3> lab;
    for (int L = 0; L < 256; ++L) {
        lab[size_t(L) * 3] = uint8_t(L);
        lab[size_t(L) * 3 + 1] = a8;
        lab[size_t(L) * 3 + 2] = b8;
    }
    if (Profile) {
        Profile->LabBytesToRGBMany(lab.data(), RGB.data(), 256);
        return;
    }
    // Without a profile each entry goes through sRGB on its own.
    for (size_t L = 0; L < 256; ++L)
        colour::LabBytesToSRGB(lab[L * 3], a8, b8, RGB[L * 3], RGB[L * 3 + 1], RGB[L * 3 + 2]);
}

// ---- brush -----------------------------------------------------------------------------

int32_t BrushRadius(double Size)
{
    // NaN, infinities and negative sizes give radius 0; the 1e6 cap keeps the int32 conversion in
    // range. Example: 7.9 truncates to 7, giving radius 3.
    if (!std::isfinite(Size) || Size < 0)
        return 0;
    return int32_t(std::min(Size, 1e6)) / 2;
}

imaging::TRect BrushRect(int32_t X, int32_t Y, int32_t Radius)
{
    // Not clipped; the square spans 2r + 1 pixels each way.
    return imaging::Rect(X - Radius, Y - Radius, X + Radius, Y + Radius);
}

namespace {

// The disc's rectangle clipped to the picture; false when empty.
bool ClipDisc(const imaging::TZBitmap& Picture, int32_t X, int32_t Y, int32_t Radius, imaging::TRect& R)
{
    if (!IsToolPicture(&Picture) || Radius < 0)
        return false;
    // 64-bit arithmetic keeps X ± Radius from overflowing near the int32 limits.
    const int64_t l = std::max<int64_t>(int64_t(X) - Radius, 0);
    const int64_t t = std::max<int64_t>(int64_t(Y) - Radius, 0);
    const int64_t r = std::min<int64_t>(int64_t(X) + Radius, Picture.Width() - 1);
    const int64_t b = std::min<int64_t>(int64_t(Y) + Radius, Picture.Height() - 1);
    // A disc lying wholly outside the picture leaves left past right or top past bottom.
    if (l > r || t > b)
        return false;
    // The clamped bounds lie inside the picture, so they fit back into int32.
    R = imaging::Rect(int32_t(l), int32_t(t), int32_t(r), int32_t(b));
    return true;
}

// Calls Paint(pixel, x, y) for every pixel of the clipped disc.
template <class F>
bool ForDisc(imaging::TZBitmap& Picture, int32_t X, int32_t Y, int32_t Radius, imaging::TRect* Changed, F Paint)
{
    imaging::TRect R;
    if (!ClipDisc(Picture, X, Y, Radius, R))
        return false;
    for (int32_t y = R.Top; y <= R.Bottom; ++y) {
        const int64_t dy = int64_t(y) - Y;
        // The row's half width: the largest dx with dx² + dy² <= r².
        const int64_t rest = int64_t(Radius) * Radius - dy * dy;
        // The double square root may be off by one for large values; the two loops then step h to
        // the exact integer root. Example: Radius 5, dy 3 gives rest 16 and h 4. Rows come from
        // the clipped rectangle, so |dy| <= Radius and rest is never negative.
        const int64_t half = int64_t(std::sqrt(double(rest)));
        int64_t h = half;
        while (h * h > rest)
            --h;
        while ((h + 1) * (h + 1) <= rest)
            ++h;
        // The row's span is clipped again to the picture's columns.
        const int64_t l = std::max<int64_t>(int64_t(X) - h, R.Left);
        const int64_t r = std::min<int64_t>(int64_t(X) + h, R.Right);
        uint8_t* row = RowOf(Picture, y);
        for (int64_t x = l; x <= r; ++x)
            Paint(row + 4 * x, int32_t(x), y);
    }
    // Changed receives the clipped bounding square, which also covers corner pixels that the disc
    // did not touch.
    if (Changed)
        *Changed = R;
    return true;
}

} // namespace

bool PaintBrushDisc(imaging::TZBitmap& Picture, int32_t X, int32_t Y, int32_t Radius, int32_t Color, uint8_t Alpha,
                    imaging::TRect* Changed)
{
    // Both colour and alpha are overwritten, so the same call draws yarn (255) or background (0).
    return ForDisc(Picture, X, Y, Radius, Changed, [&](uint8_t* p, int32_t, int32_t) {
        StoreWindowsColor(p, Color);
        p[3] = Alpha;
    });
}

bool PaintShadedDisc(imaging::TZBitmap& Picture, const imaging::TZBitmap& Shade, int32_t X, int32_t Y,
                     int32_t Radius, uint8_t L8, const TLightnessRamp& Ramp, int32_t BaseGrey, int32_t Offset,
                     imaging::TRect* Changed)
{
    if (!IsToolPicture(&Shade))
        return false;
    const int32_t sw = Shade.Width(), sh = Shade.Height();
    return ForDisc(Picture, X, Y, Radius, Changed, [&](uint8_t* p, int32_t x, int32_t y) {
        // Shade may be smaller than Picture; pixels beyond its width or height stay as they were.
        if (x >= sw || y >= sh)
            return;
        const uint8_t* s = RowOf(Shade, y) + 4 * size_t(x);
        if (s[3] == 0)
            return;
        // The lightness comes from the grey of Shade's pixel, not Picture's, so repeated strokes
        // give the same colour.
        StoreRamp(p, Ramp, ShadedLightness(GreyAt(s), L8, BaseGrey, Offset));
    });
}

// ---- cleaning above and below the core --------------------------------------------

bool CleanCoreColumns(imaging::TZBitmap& Picture, int32_t FromColumn, int32_t ToColumn, int32_t Y, bool Above,
                      int32_t Background, imaging::TRect* Changed)
{
    if (!IsToolPicture(&Picture) || Y < 0 || Y >= Picture.Height())
        return false;
    // The column order does not matter. Example: From 30, To 10 on a picture 20 wide gives l = 10
    // and r = 19.
    const int32_t l = std::max(std::min(FromColumn, ToColumn), 0);
    const int32_t r = std::min(std::max(FromColumn, ToColumn), Picture.Width() - 1);
    if (l > r)
        return false;
    // Row Y itself is cleaned in both directions.
    const int32_t top = Above ? 0 : Y;
    const int32_t bottom = Above ? Y : Picture.Height() - 1;
    for (int32_t y = top; y <= bottom; ++y) {
        uint8_t* p = RowOf(Picture, y) + 4 * size_t(l);
        for (int32_t x = l; x <= r; ++x, p += 4) {
            StoreWindowsColor(p, Background);
            p[3] = 0;
        }
    }
    if (Changed)
        *Changed = imaging::Rect(l, top, r, bottom);
    return true;
}

// ---- fills -----------------------------------------------------------------------------

namespace {

// Calls Paint(pixel, x, y) for every pixel within Tolerance of the clicked one,
// yarn pixels only when YarnOnly.
template <class F>
int64_t ForSimilar(imaging::TZBitmap& Picture, int32_t X, int32_t Y, int32_t Tolerance, bool YarnOnly, F Paint)
{
    // WithinTolerance needs every difference below Tolerance, so 0 or less could match nothing;
    // Tolerance 1 matches only identical R, G, B.
    if (!InsidePicture(&Picture, X, Y) || Tolerance <= 0)
        return 0;
    // The reference is read once; each pixel is tested before it is painted, so painting never
    // changes a later test.
    const uint32_t ref = ToolPixel(Picture, X, Y);
    const int32_t w = Picture.Width();
    int64_t n = 0;
    for (int32_t y = 0; y < Picture.Height(); ++y) {
        uint8_t* p = RowOf(Picture, y);
        for (int32_t x = 0; x < w; ++x, p += 4) {
            if (YarnOnly && p[3] == 0)
                continue;
            // Only the three colour bytes are compared; alpha plays no part.
            if (!WithinTolerance(Load(p), ref, Tolerance))
                continue;
            Paint(p, x, y);
            ++n;
        }
    }
    return n;
}

} // namespace

int64_t BackgroundFill(imaging::TZBitmap& Picture, int32_t X, int32_t Y, int32_t Tolerance, int32_t Background)
{
    if (!InsidePicture(&Picture, X, Y))
        return 0;
    // Compares only the clicked pixel's B, G, R with Background; when they are equal no pixel is
    // changed and 0 is returned.
    if ((ToolPixel(Picture, X, Y) & 0xFFFFFF) == WindowsColorPixel(Background))
        return 0;
    // Every matching pixel, yarn or background, becomes background.
    return ForSimilar(Picture, X, Y, Tolerance, false, [&](uint8_t* p, int32_t, int32_t) {
        StoreWindowsColor(p, Background);
        p[3] = 0;
    });
}

int64_t FlatFill(imaging::TZBitmap& Picture, int32_t X, int32_t Y, int32_t Tolerance, int32_t Color)
{
    // Only the colour changes; yarn keeps alpha 255.
    return ForSimilar(Picture, X, Y, Tolerance, true,
                      [&](uint8_t* p, int32_t, int32_t) { StoreWindowsColor(p, Color); });
}

int64_t ShadedFill(imaging::TZBitmap& Picture, const imaging::TZBitmap& Reference, int32_t X, int32_t Y,
                   int32_t Tolerance, uint8_t L8, const TLightnessRamp& Ramp, int32_t BaseGrey, int32_t Offset)
{
    if (!IsToolPicture(&Reference))
        return 0;
    const int32_t rw = Reference.Width(), rh = Reference.Height();
    // The pixels are chosen against the clicked pixel as it was, before any of
    // them changed: the clicked pixel is itself one of them.
    return ForSimilar(Picture, X, Y, Tolerance, true, [&](uint8_t* p, int32_t x, int32_t y) {
        // Pixels beyond Reference's size keep their colour.
        if (x >= rw || y >= rh)
            return;
        StoreRamp(p, Ramp, ShadedLightness(GreyAt(RowOf(Reference, y) + 4 * size_t(x)), L8, BaseGrey, Offset));
    });
}

// ---- colouring -------------------------------------------------------------------------

void RecolourFromSkeleton(imaging::TZBitmap& Picture, const imaging::TZBitmap& Shade, uint8_t L8,
                          const TLightnessRamp& Ramp, int32_t BaseGrey, int32_t Offset)
{
    if (!IsToolPicture(&Picture) || !IsToolPicture(&Shade))
        return;
    // One lightness per grey value: the loop only looks them up.
    std::array<uint8_t, 256> lightness;
    // The lightness depends only on the grey, so 256 entries cover every pixel and the loop below
    // only indexes.
    for (int32_t g = 0; g < 256; ++g)
        lightness[size_t(g)] = ShadedLightness(g, L8, BaseGrey, Offset);
    // Only the area that both pictures cover is recoloured.
    const int32_t w = std::min(Picture.Width(), Shade.Width());
    const int32_t h = std::min(Picture.Height(), Shade.Height());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = RowOf(Picture, y);
        const uint8_t* s = RowOf(Shade, y);
        for (int32_t x = 0; x < w; ++x, p += 4, s += 4)
            if (s[3] != 0)
                StoreRamp(p, Ramp, lightness[size_t(GreyAt(s))]);
    }
}

void SetBackgroundColor(imaging::TZBitmap& Picture, int32_t Background)
{
    if (!IsToolPicture(&Picture))
        return;
    const int32_t w = Picture.Width();
    for (int32_t y = 0; y < Picture.Height(); ++y) {
        uint8_t* p = RowOf(Picture, y);
        for (int32_t x = 0; x < w; ++x, p += 4)
            if (p[3] == 0)
                StoreWindowsColor(p, Background);
    }
}

} // namespace yarn
