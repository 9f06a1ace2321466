#pragma once
// Drawing of pile: the shaded stroke of a tuft (TPileShape), a whole random
// tuft (MakePileTuft) and a straight fibre (DrawFibre). Pixels are Lab pixels
// (L8 in the low byte, then a8, b8 and byte 3, the opacity here). Everything
// drawn is clipped to its bitmap, and the same input always gives the same
// pixels.

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/Bitmap32.h"

namespace simulation {

struct TPilePoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPilePoint&) const = default;
};

// A curve through control points, drawn as a stroke of three outlines: the
// curve grown by Thickness × 12/24 in the dark shade (L8 − Shade), by
// Thickness × 8/24 in the base colour and by Thickness × 3/24 in the light
// shade (L8 + Shade), each filled opaque over the last: a stroke with dark
// edges and a light core. A pixel belongs to an outline when its centre lies
// within the grown distance of the curve.
class TPileShape {
public:
    // 20 steps per segment, tension 0.5.
    TPileShape() = default;

    void AddPoint(int32_t X, int32_t Y) { Points.push_back({X, Y}); }
    // Builds Curve from the control points moved by the offsets, then fills
    // the three outlines into Bitmap.
    void Draw(imaging::TBitmap32& Bitmap, int32_t XOffset, int32_t YOffset);

    // Points of the curve in 16.16 fixed point, built by Draw: the first
    // control point, then Steps points per segment of a cardinal spline of
    // Tension (the first segment with its start point repeated before it, the
    // last with its end point repeated after it), each evaluated by forward
    // differences and rounded to whole pixels.
    std::vector<TPilePoint> Curve;
    double Tension = 0.5;
    std::vector<TPilePoint> Points;
    std::array<uint8_t, 3> Colour{}; // L8, a8, b8
    int32_t Steps = 20;
    int32_t Thickness = 1;
    int32_t Shade = 0;
};

// Draws one random tuft (a pile loop of seven control points) of about Width
// × Height pixels, each varied at random by up to half its variation percent,
// into Bitmap, which is sized to fit and cleared to transparent black first;
// then its empty top rows are cropped. Draws from the system generator.
void MakePileTuft(int32_t Width, int32_t Height, int32_t Shade, imaging::TBitmap32& Bitmap,
                  const std::array<uint8_t, 3>& Colour, int32_t Thickness, int32_t HeightVariation,
                  int32_t WidthVariation);
// MakePileTuft without the cropping: the bitmap is (2 × |lean| + width' + 2 ×
// Thickness + 8) × (height' + 2 × Thickness).
void DrawPileTuft(int32_t Width, int32_t Height, int32_t Shade, imaging::TBitmap32& Bitmap,
                  const std::array<uint8_t, 3>& Colour, int32_t Thickness, int32_t HeightVariation,
                  int32_t WidthVariation);

// Removes the leading rows whose pixels are all transparent (byte 3 = 0); a
// bitmap without an opaque pixel becomes empty.
void CropEmptyTopRows(imaging::TBitmap32& Bitmap);

// The direction of a fibre of Angle degrees (the angle in radians held as a
// single), and the offset of its end for Length pixels.
struct TFibreDirection {
    double Cos = 1;
    double Sin = 0;
    TFibreDirection() = default;
    explicit TFibreDirection(int32_t Angle);
    int32_t Dx(int32_t Length) const;
    int32_t Dy(int32_t Length) const;
};

// A straight line from (X0, Y0) towards (X1, Y1), the end point itself not
// drawn, in Colour; only the pixels inside the bitmap and on rows ClipTop ..
// ClipBottom are written. Which pixels the line takes does not depend on the
// clipping.
void DrawFibreLine(imaging::TBitmap32& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint32_t Colour,
                   int32_t ClipTop, int32_t ClipBottom);

// One fibre from (X, Y) of Length pixels at Angle degrees (0 to the right, −90
// straight up) in Colour with byte 3 = 255, its end point not drawn.
void DrawFibre(imaging::TBitmap32& Bitmap, int32_t X, int32_t Y, uint32_t Colour, int32_t Angle, int32_t Length);

} // namespace simulation
