#pragma once
// The painting and colouring tools of the fancy-yarn wizard, as functions
// over its 32-bit pictures: the grey skeleton, the brush discs, the cleaning
// of the background above and below the yarn's core, the background fill with
// a tolerance, the flat and shaded fills and the recolouring of the whole yarn
// from its grey skeleton.
//
// Pixels are B, G, R, A of screen RGB; alpha 255 is yarn, 0 background. Rows
// are counted from the top of the picture whatever its storage order.
// Colours chosen as Lab bytes (L8, a8, b8) reach the screen through the
// display profile, or through sRGB while no profile is loaded.

#include "imaging/ZBitMap.h"
#include "imaging/ZTypes.h"

#include <array>
#include <cstdint>

namespace colour {
class TCMProfile;
}

namespace yarn {

using TLabBytes = std::array<uint8_t, 3>;

// Grey value of a pixel: (R x 61 + G x 174 + B x 21) shr 8.
inline int32_t FancyGrey(uint8_t R, uint8_t G, uint8_t B)
{
    return (int32_t(R) * 61 + int32_t(G) * 174 + int32_t(B) * 21) >> 8;
}

// True when Picture holds a 32-bit image the tools can work on.
bool IsToolPicture(const imaging::TZBitmap* Picture);
// Whether (X, Y) is a pixel of Picture.
bool InsidePicture(const imaging::TZBitmap* Picture, int32_t X, int32_t Y);
// The four bytes (B, G, R, A) of a pixel; 0 outside the picture.
uint32_t ToolPixel(const imaging::TZBitmap& Picture, int32_t X, int32_t Y);
// A pixel's colour as a Windows colour ($00BBGGRR), for the pipette; 0
// outside the picture.
int32_t PixelWindowsColor(const imaging::TZBitmap& Picture, int32_t X, int32_t Y);

// Turns Picture grey: yarn pixels get B = G = R = their grey value, background
// pixels B = G = R = 255, alpha unchanged. Returns the integer mean grey of
// the yarn pixels, 0 when there is none (or no image).
int32_t MakeGreySkeleton(imaging::TZBitmap& Picture);

// Lab bytes on the screen as a Windows colour ($00BBGGRR).
int32_t LabToWindowsColor(const TLabBytes& Lab, const colour::TCMProfile* Profile);

// The screen colours of (L, a8, b8) for L = 0..255: the lightness ramp that the
// shaded tools read, R, G, B for each L.
struct TLightnessRamp {
    std::array<uint8_t, 256 * 3> RGB{};
    void Build(uint8_t a8, uint8_t b8, const colour::TCMProfile* Profile);
};

// The lightness that a shaded tool gives a skeleton pixel of grey Grey:
// clamp(Grey + L8 - (BaseGrey - Offset), 0, 255).
inline uint8_t ShadedLightness(int32_t Grey, uint8_t L8, int32_t BaseGrey, int32_t Offset)
{
    const int64_t L = int64_t(Grey) + L8 - (int64_t(BaseGrey) - Offset);
    return uint8_t(L < 0 ? 0 : (L > 255 ? 255 : L));
}

// ---- brush -----------------------------------------------------------------------------
// Brush radius from the size editor: trunc(Size) div 2 (0 for sizes below 2
// and for what is not a finite number).
int32_t BrushRadius(double Size);
// The brush rectangle (X - r, Y - r, X + r, Y + r), right and bottom inclusive.
imaging::TRect BrushRect(int32_t X, int32_t Y, int32_t Radius);
// Whether (dx, dy) from the centre lies in the disc of radius r (diameter
// 2r + 1; a single pixel for r = 0).
inline bool InBrushDisc(int32_t dx, int32_t dy, int32_t r)
{
    return int64_t(dx) * dx + int64_t(dy) * dy <= int64_t(r) * r;
}
// Plain brush: every pixel of the disc at (X, Y) clipped to the picture takes
// Color's R, G, B and Alpha (255 drawing, 0 cleaning). Changed receives the
// clipped rectangle (inclusive); false when nothing of the disc is inside.
bool PaintBrushDisc(imaging::TZBitmap& Picture, int32_t X, int32_t Y, int32_t Radius, int32_t Color,
                    uint8_t Alpha, imaging::TRect* Changed = nullptr);
// Shaded brush: every pixel of the disc whose pixel in Shade is yarn takes
// the ramp's colour at ShadedLightness(grey of Shade, L8, BaseGrey, Offset);
// alpha unchanged. Pixels outside Shade are left alone.
bool PaintShadedDisc(imaging::TZBitmap& Picture, const imaging::TZBitmap& Shade, int32_t X, int32_t Y,
                     int32_t Radius, uint8_t L8, const TLightnessRamp& Ramp, int32_t BaseGrey, int32_t Offset,
                     imaging::TRect* Changed = nullptr);

// ---- cleaning above and below the core --------------------------------------------
// Every column from min(FromColumn, ToColumn) to max(...) (clipped to the
// picture) becomes Background with alpha 0: rows 0 to Y when Above, rows Y to
// the last otherwise. False when Y is not a row or no column is inside.
bool CleanCoreColumns(imaging::TZBitmap& Picture, int32_t FromColumn, int32_t ToColumn, int32_t Y, bool Above,
                      int32_t Background, imaging::TRect* Changed = nullptr);

// ---- fills -----------------------------------------------------------------------------
// Whether every channel of two pixels differs by less than Tolerance.
inline bool WithinTolerance(uint32_t A, uint32_t B, int32_t Tolerance)
{
    for (int s = 0; s < 24; s += 8) {
        const int32_t d = int32_t((A >> s) & 0xFF) - int32_t((B >> s) & 0xFF);
        if ((d < 0 ? -d : d) >= Tolerance)
            return false;
    }
    return true;
}
// Background fill: when the pixel at (X, Y) already has Background's R, G, B
// nothing happens; otherwise every pixel of the picture (connected or not)
// within Tolerance of it becomes Background with alpha 0. Returns the number
// of pixels changed.
int64_t BackgroundFill(imaging::TZBitmap& Picture, int32_t X, int32_t Y, int32_t Tolerance, int32_t Background);
// Flat fill: every yarn pixel within Tolerance of the pixel at (X, Y) takes
// Color's R, G, B (alpha unchanged). Returns the number of pixels changed.
int64_t FlatFill(imaging::TZBitmap& Picture, int32_t X, int32_t Y, int32_t Tolerance, int32_t Color);
// Shaded fill: the same pixels take the ramp's colour at
// ShadedLightness(grey of the pixel in Reference, L8, BaseGrey, Offset).
// Pixels outside Reference are left alone.
int64_t ShadedFill(imaging::TZBitmap& Picture, const imaging::TZBitmap& Reference, int32_t X, int32_t Y,
                   int32_t Tolerance, uint8_t L8, const TLightnessRamp& Ramp, int32_t BaseGrey, int32_t Offset);

// ---- colouring -------------------------------------------------------------------------
// Every pixel whose pixel in Shade is yarn takes the ramp's colour at
// ShadedLightness(grey of Shade, L8, BaseGrey, Offset), alpha unchanged.
// Pixels outside Shade are left alone.
void RecolourFromSkeleton(imaging::TZBitmap& Picture, const imaging::TZBitmap& Shade, uint8_t L8,
                          const TLightnessRamp& Ramp, int32_t BaseGrey, int32_t Offset);
// Every background pixel (alpha 0) takes Background's R, G, B.
void SetBackgroundColor(imaging::TZBitmap& Picture, int32_t Background);

} // namespace yarn
