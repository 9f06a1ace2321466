// Pile strokes, tufts and fibres: see PileShape.h.

#include "simulation/PileShape.h"

#include "platform/PasRandom.h"
#include "simulation/SimThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace simulation {

namespace {

constexpr int32_t MaxSteps = 4096;

// Non-finite values give 0; the clamp to half the int32 range keeps the addition of a drawing
// offset inside int32.
int32_t RoundToInt(double V)
{
    if (!std::isfinite(V))
        return 0;
    const double r = std::nearbyint(V);
    return static_cast<int32_t>(std::clamp(r, double(std::numeric_limits<int32_t>::min() / 2),
                                           double(std::numeric_limits<int32_t>::max() / 2)));
}

// 16.16 fixed point, shifted through uint32_t so that negatives shift without undefined behaviour:
// Fixed(−3) is −196608, and Whole's arithmetic shift gives −3 back.
int32_t Fixed(int32_t V) { return static_cast<int32_t>(static_cast<uint32_t>(V) << 16); }
int32_t Whole(int32_t V) { return V >> 16; }

// Only the L byte Colour[0] moves, clamped to 0 .. 255; a and b are kept and the pixel is made
// opaque.
uint32_t Shaded(const std::array<uint8_t, 3>& Colour, int32_t Delta)
{
    const int32_t l = std::clamp(int32_t(Colour[0]) + Delta, 0, 255);
    return LabPixel(uint8_t(l), Colour[1], Colour[2], 255);
}

// Square of the distance from (Px, Py) to the segment A-B.
double SegmentDistance2(int64_t Px, int64_t Py, int64_t Ax, int64_t Ay, int64_t Bx, int64_t By)
{
    const int64_t vx = Bx - Ax, vy = By - Ay, wx = Px - Ax, wy = Py - Ay;
    const int64_t len2 = vx * vx + vy * vy;
    const int64_t dot = wx * vx + wy * vy;
    if (len2 == 0 || dot <= 0)
        return double(wx * wx + wy * wy);
    if (dot >= len2) {
        const int64_t ux = Px - Bx, uy = Py - By;
        return double(ux * ux + uy * uy);
    }
    const double cross = double(wx * vy - wy * vx);
    return cross * cross / double(len2);
}

} // namespace

void TPileShape::Draw(imaging::TBitmap32& Bitmap, int32_t XOffset, int32_t YOffset)
{
    Curve.clear();
    if (Points.empty())
        return;
    const int32_t n = std::clamp(Steps, 1, MaxSteps);
    const double s = 1.0 / n;
    auto add = [&](double X, double Y) { Curve.push_back({Fixed(RoundToInt(X) + XOffset), Fixed(RoundToInt(Y) + YOffset)}); };
    add(Points[0].X, Points[0].Y);
    const size_t count = Points.size();
    for (size_t i = 0; i + 1 < count; ++i) {
        // The end points are repeated as their own outer neighbours, so the curve passes through
        // every point, first and last included.
        const TPilePoint& p0 = Points[i == 0 ? 0 : i - 1];
        const TPilePoint& p1 = Points[i];
        const TPilePoint& p2 = Points[i + 1];
        const TPilePoint& p3 = Points[i + 2 < count ? i + 2 : count - 1];
        double f[2], d1[2], d2[2], d3[2];
        const double c0[2] = {double(p0.X), double(p0.Y)}, c1[2] = {double(p1.X), double(p1.Y)},
                     c2[2] = {double(p2.X), double(p2.Y)}, c3[2] = {double(p3.X), double(p3.Y)};
        for (int k = 0; k < 2; ++k) {
            // These are cardinal-spline tangents scaled by Tension; a, b and c make the cubic on t
            // 0 .. 1 run from p1 to p2, since a + b + c + p1 equals p2.
            const double t1 = Tension * (c2[k] - c0[k]), t2 = Tension * (c3[k] - c1[k]);
            const double a = 2 * c1[k] + t1 - 2 * c2[k] + t2;
            const double b = -3 * c1[k] - 2 * t1 + 3 * c2[k] - t2;
            const double c = t1;
            f[k] = c1[k];
            // Forward differences with step s replace each cubic evaluation by three additions;
            // after n steps f reaches p2, up to rounding.
            d1[k] = a * s * s * s + b * s * s + c * s;
            d2[k] = 6 * a * s * s * s + 2 * b * s * s;
            d3[k] = 6 * a * s * s * s;
        }
        // Each span adds n points after the one already added, so 7 points at Steps 3 give 1 + 6 ×
        // 3 = 19 curve points.
        for (int32_t step = 0; step < n; ++step) {
            for (int k = 0; k < 2; ++k) {
                f[k] += d1[k];
                d1[k] += d2[k];
                d2[k] += d3[k];
            }
            add(f[0], f[1]);
        }
    }

    // The three outlines: one distance map over the curve's reach, then each
    // pixel takes the innermost outline it lies in.
    if (Bitmap.Empty())
        return;
    // A negative thickness counts as 0, so all radii are 0 and only pixels lying on the curve are
    // painted.
    const int32_t t = std::max(Thickness, 0);
    // The radii are a half, a third and an eighth of the thickness: thickness 24 gives 12, 8 and
    // 3.
    const double r[3] = {t * 12 / 24.0, t * 8 / 24.0, t * 3 / 24.0};
    const double r2[3] = {r[0] * r[0], r[1] * r[1], r[2] * r[2]};
    // A pixel farther than this from a segment's box cannot lie within the outer radius.
    const int64_t reach = int64_t(std::ceil(r[0])) + 1;
    int64_t minX = std::numeric_limits<int64_t>::max(), minY = minX, maxX = std::numeric_limits<int64_t>::min(),
            maxY = maxX;
    for (const TPilePoint& p : Curve) {
        minX = std::min<int64_t>(minX, Whole(p.X));
        maxX = std::max<int64_t>(maxX, Whole(p.X));
        minY = std::min<int64_t>(minY, Whole(p.Y));
        maxY = std::max<int64_t>(maxY, Whole(p.Y));
    }
    const int64_t left = std::max<int64_t>(minX - reach, 0), top = std::max<int64_t>(minY - reach, 0);
    const int64_t right = std::min<int64_t>(maxX + reach, Bitmap.Width() - 1);
    const int64_t bottom = std::min<int64_t>(maxY + reach, Bitmap.Height() - 1);
    if (left > right || top > bottom)
        return;
    const int64_t w = right - left + 1, h = bottom - top + 1;
    std::vector<double> dist(size_t(w * h), std::numeric_limits<double>::infinity());
    // Each segment updates only its own box, widened by reach and clipped to the map, so the cost
    // follows the curve's length.
    auto visit = [&](int64_t Ax, int64_t Ay, int64_t Bx, int64_t By) {
        const int64_t x0 = std::max(std::min(Ax, Bx) - reach, left), x1 = std::min(std::max(Ax, Bx) + reach, right);
        const int64_t y0 = std::max(std::min(Ay, By) - reach, top), y1 = std::min(std::max(Ay, By) + reach, bottom);
        for (int64_t y = y0; y <= y1; ++y) {
            double* row = dist.data() + (y - top) * w - left;
            for (int64_t x = x0; x <= x1; ++x)
                row[x] = std::min(row[x], SegmentDistance2(x, y, Ax, Ay, Bx, By));
        }
    };
    // A single control point leaves one curve point, which is visited as a zero-length segment to
    // give a round dot.
    if (Curve.size() == 1)
        visit(Whole(Curve[0].X), Whole(Curve[0].Y), Whole(Curve[0].X), Whole(Curve[0].Y));
    for (size_t i = 0; i + 1 < Curve.size(); ++i)
        visit(Whole(Curve[i].X), Whole(Curve[i].Y), Whole(Curve[i + 1].X), Whole(Curve[i + 1].Y));
    // The outer ring is shifted by −Shade, the middle one keeps the colour, and the core is
    // shifted by +Shade.
    const uint32_t colours[3] = {Shaded(Colour, -Shade), Shaded(Colour, 0), Shaded(Colour, Shade)};
    for (int64_t y = top; y <= bottom; ++y) {
        const double* row = dist.data() + (y - top) * w;
        uint32_t* out = Bitmap.ScanLine(int32_t(y));
        for (int64_t x = left; x <= right; ++x) {
            const double d = row[x - left];
            // Infinite or larger distances keep the bitmap pixel; all others are overwritten
            // opaque, without blending.
            if (d > r2[0])
                continue;
            // The smallest radius is tested first: with radii 12, 8 and 3, a distance of 5 (25
            // squared) takes the middle colour.
            out[x] = d <= r2[2] ? colours[2] : d <= r2[1] ? colours[1] : colours[0];
        }
    }
}

void DrawPileTuft(int32_t Width, int32_t Height, int32_t Shade, imaging::TBitmap32& Bitmap,
                  const std::array<uint8_t, 3>& Colour, int32_t Thickness, int32_t HeightVariation,
                  int32_t WidthVariation)
{
    // These clamps keep the size arithmetic below inside int32.
    constexpr int32_t Limit = 1 << 24;
    const int32_t width = std::clamp(Width, 0, Limit), height = std::clamp(Height, 0, Limit);
    const int32_t thickness = std::clamp(Thickness, 0, 1 << 12);
    // Width 40 with 50 percent variation gives a span vw of 20, so w lies around 40 ± 10.
    const int32_t vw = int32_t(int64_t(width) * std::clamp(WidthVariation, 0, 100) / 100);
    const int32_t vh = int32_t(int64_t(height) * std::clamp(HeightVariation, 0, 100) / 100);
    const int32_t w = width + platform::Random(vw) - vw / 2;
    const int32_t h = height + platform::Random(vh) - vh / 2;
    const int32_t half = w / 2;
    const int32_t lean = platform::Random(half) - half / 2;
    TPileShape shape;
    shape.Steps = 3;
    shape.Shade = Shade;
    shape.Colour = Colour;
    shape.Thickness = thickness;
    // Seven points go from the bottom left up to the tip at (lean, 0) and back down; for w 40, h
    // 60 and lean 0 they are (−10, 60), (−20, 36), (−20, 12), (0, 0), (20, 12), (20, 36) and (10,
    // 60).
    shape.AddPoint(-w / 4, h);
    shape.AddPoint(-w / 2, h - h * 40 / 100);
    shape.AddPoint(-w / 2 + lean, h - h * 80 / 100);
    shape.AddPoint(lean, 0);
    shape.AddPoint(half + lean, h - h * 80 / 100);
    shape.AddPoint(half, h - h * 40 / 100);
    shape.AddPoint(w / 4, h);
    // The width leaves room for the lean on both sides and for the outline; negative sizes become
    // 0.
    const int32_t bw = std::max(2 * std::abs(lean) + w + 2 * thickness + 8, 0);
    const int32_t bh = std::max(h + 2 * thickness, 0);
    if (!Bitmap.SetSize(bw, bh) || Bitmap.Empty()) {
        Bitmap.SetSize(0, 0);
        return;
    }
    // The x offset places the leftmost point, −w/2 shifted by at most |lean|, at column thickness
    // + 4 or more; the y offset gives the tip a top margin of thickness/2 + 2.
    shape.Draw(Bitmap, std::abs(lean) + thickness + w / 2 + 4, thickness / 2 + 2);
}

void MakePileTuft(int32_t Width, int32_t Height, int32_t Shade, imaging::TBitmap32& Bitmap,
                  const std::array<uint8_t, 3>& Colour, int32_t Thickness, int32_t HeightVariation,
                  int32_t WidthVariation)
{
    DrawPileTuft(Width, Height, Shade, Bitmap, Colour, Thickness, HeightVariation, WidthVariation);
    CropEmptyTopRows(Bitmap);
}

void CropEmptyTopRows(imaging::TBitmap32& Bitmap)
{
    // A row counts as painted when any of its pixels has a non-zero byte 3.
    const int32_t w = Bitmap.Width(), h = Bitmap.Height();
    int32_t first = 0;
    for (; first < h; ++first) {
        const uint32_t* row = Bitmap.ScanLine(first);
        if (std::any_of(row, row + w, [](uint32_t P) { return (P >> 24) != 0; }))
            break;
    }
    if (first == 0)
        return;
    // A bitmap with no painted row becomes 0 × 0.
    if (first >= h) {
        Bitmap.SetSize(0, 0);
        return;
    }
    imaging::TBitmap32 kept;
    // If the smaller bitmap cannot be made, the result is 0 × 0 rather than the uncropped picture.
    if (!kept.SetSize(w, h - first)) {
        Bitmap.SetSize(0, 0);
        return;
    }
    // One block copy, relying on contiguous rows: with height 50 and 3 empty rows, 47 rows are
    // kept.
    std::copy(Bitmap.ScanLine(first), Bitmap.ScanLine(first) + size_t(w) * size_t(h - first), kept.Bits());
    Bitmap = std::move(kept);
}

TFibreDirection::TFibreDirection(int32_t Angle)
{
    // The angle passes through float before cos and sin, so −90 gives a cosine very near 0.
    const float a = static_cast<float>(double(Angle) * std::numbers::pi / 180.0);
    Cos = std::cos(double(a));
    Sin = std::sin(double(a));
}

// Length 10 at −90 degrees gives Dx 0 and Dy −10.
int32_t TFibreDirection::Dx(int32_t Length) const { return RoundToInt(Length * Cos); }
int32_t TFibreDirection::Dy(int32_t Length) const { return RoundToInt(Length * Sin); }

void DrawFibreLine(imaging::TBitmap32& Bitmap, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, uint32_t Colour,
                   int32_t ClipTop, int32_t ClipBottom)
{
    // n is the step count along the major axis; pixels 0 .. n − 1 are drawn, so the end point is
    // left out and a zero-length line draws nothing.
    const int64_t dx = int64_t(X1) - X0, dy = int64_t(Y1) - Y0;
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    // Rows are clipped to ClipTop .. ClipBottom within the bitmap; columns are clipped to the
    // whole width.
    ClipTop = std::max(ClipTop, 0);
    ClipBottom = std::min(ClipBottom, Bitmap.Height() - 1);
    // (No fibre is anywhere near 2^30 pixels long; the bound keeps q exact.)
    if (n == 0 || n > (int64_t(1) << 30) || Bitmap.Empty() || ClipTop > ClipBottom)
        return;
    // Pixel i (0 .. n − 1): i steps along the major axis, q(i) = round(i ×
    // minor / major) (halves up) along the minor one.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    // Recasting both axes as major and minor, with their signs, lets one clipping walk serve every
    // direction.
    const int64_t dMaj = xMajor ? std::llabs(dx) : std::llabs(dy);
    const int64_t dMin = xMajor ? std::llabs(dy) : std::llabs(dx);
    const int64_t sMaj = (xMajor ? dx : dy) < 0 ? -1 : 1, sMin = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t maj0 = xMajor ? X0 : Y0, min0 = xMajor ? Y0 : X0;
    const int64_t majLo = xMajor ? 0 : ClipTop, majHi = xMajor ? Bitmap.Width() - 1 : ClipBottom;
    const int64_t minLo = xMajor ? ClipTop : 0, minHi = xMajor ? ClipBottom : Bitmap.Width() - 1;
    // Rounds half up: with dMaj 4 and dMin 1, q(1) = 6 / 8 = 0 and q(2) = 8 / 8 = 1. Since dMin ≤
    // dMaj, q rises by at most 1 per step.
    auto q = [&](int64_t I) { return (2 * I * dMin + dMaj) / (2 * dMaj); };

    int64_t lo = 0, hi = n - 1;
    // The major axis inside the clip.
    if (sMaj > 0) {
        // Going backwards the bounds are mirrored, so maj0 10 with majHi 5 starts at step 5.
        lo = std::max(lo, majLo - maj0);
        hi = std::min(hi, majHi - maj0);
    } else {
        lo = std::max(lo, maj0 - majHi);
        hi = std::min(hi, maj0 - majLo);
    }
    // The minor axis: q(i) within [qa, qb]; q never decreases.
    const int64_t qa = sMin > 0 ? minLo - min0 : min0 - minHi;
    const int64_t qb = sMin > 0 ? minHi - min0 : min0 - minLo;
    if (lo > hi || q(lo) > qb || q(hi) < qa)
        return;
    // This finds the first step with q ≥ qa; as q rises by at most 1, q there equals qa, which
    // keeps q(lo) ≤ qb for the next search.
    if (q(lo) < qa) {
        int64_t a = lo, b = hi; // q(a) < qa <= q(b)
        while (b - a > 1) {
            const int64_t m = a + (b - a) / 2;
            (q(m) < qa ? a : b) = m;
        }
        lo = b;
    }
    // This finds the last step with q ≤ qb, searching from the new lo.
    if (q(hi) > qb) {
        int64_t a = lo, b = hi; // q(a) <= qb < q(b)
        while (b - a > 1) {
            const int64_t m = a + (b - a) / 2;
            (q(m) <= qb ? a : b) = m;
        }
        hi = a;
    }
    for (int64_t i = lo; i <= hi; ++i) {
        const int64_t major = maj0 + sMaj * i, minor = min0 + sMin * q(i);
        const int64_t x = xMajor ? major : minor, y = xMajor ? minor : major;
        Bitmap.ScanLine(int32_t(y))[x] = Colour;
    }
}

void DrawFibre(imaging::TBitmap32& Bitmap, int32_t X, int32_t Y, uint32_t Colour, int32_t Angle, int32_t Length)
{
    const TFibreDirection d(Angle);
    DrawFibreLine(Bitmap, X, Y, X + d.Dx(Length), Y + d.Dy(Length), (Colour & 0x00FFFFFFu) | 0xFF000000u, 0,
                  Bitmap.Height() - 1);
}

} // namespace simulation
