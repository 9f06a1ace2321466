/*
 * Implements the canvas on a 32-bit QImage by two routes into the same pixel buffer. Thin lines,
 * thin-pen rectangles, solid fills and single pixels are written straight through FBits and
 * FStride. Wide pens, curves, patterned fills, images and text go through a QPainter that is begun
 * lazily and set up from Pen and Brush by PreparePainter before each use. WalkLine is the one line
 * rasteriser, so LineDDA visits exactly the pixels that ThinLine sets. Colours pass through
 * ColorToRGB, which turns $00BBGGRR and system colours into opaque 0xAARRGGBB, and FloodFill ends
 * the painter before it reads pixels.
 */
#include "platform/Canvas.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

// The bounding box of an ellipse, rounded rectangle or arc, corners in any
// order: put in order; false when it leaves no inside to draw (under two
// pixels wide or high).
bool ShapeBox(int32_t& X1, int32_t& Y1, int32_t& X2, int32_t& Y2)
{
    // The widths are taken in 64 bits so that extreme coordinates cannot overflow; a box from 10
    // to 11 is one pixel wide and gives false.
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
    return int64_t(X2) - X1 >= 2 && int64_t(Y2) - Y1 >= 2;
}

using i128 = __int128;

// Index is the low byte of a system colour; the palette is used only when the running application
// is a QGuiApplication, and an index missing from the table gives a fixed default.
uint32_t SystemColour(int index)
{
    // Defaults of a light desktop, used when no application (or palette) is there.
    struct TEntry {
        int Index;
        QPalette::ColorRole Role;
        uint32_t Fallback;
    };
    static const TEntry table[] = {
        {1, QPalette::Window, 0xFF3A6EA5},        {5, QPalette::Base, 0xFFFFFFFF},
        {8, QPalette::WindowText, 0xFF000000},    {13, QPalette::Highlight, 0xFF0078D7},
        {14, QPalette::HighlightedText, 0xFFFFFFFF}, {15, QPalette::Button, 0xFFF0F0F0},
        {16, QPalette::Dark, 0xFFA0A0A0},         {18, QPalette::ButtonText, 0xFF000000},
        {20, QPalette::Light, 0xFFFFFFFF},        {4, QPalette::Window, 0xFFF0F0F0},
    };
    for (const TEntry& e : table)
        if (e.Index == index) {
            // qobject_cast fails both with no application and with a plain QCoreApplication, so
            // the fallback is used in either case; the alpha byte is forced to opaque.
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                return QGuiApplication::palette().color(e.Role).rgb() | 0xFF000000u;
            return e.Fallback;
        }
    return 0xFFF0F0F0u;
}

// Pattern of the styled thin pens: lengths of drawn and skipped runs.
const std::vector<int>& PenPattern(TPenStyle Style)
{
    // Entries at even positions are drawn and entries at odd positions are skipped; the empty
    // pattern means a solid line.
    static const std::vector<int> none, dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
    switch (Style) {
    case psDash: return dash;
    case psDot: return dot;
    case psDashDot: return dashDot;
    case psDashDotDot: return dashDotDot;
    default: return none;
    }
}

// Phase is reduced modulo the pattern total: for dashDot {9, 6, 3, 6}, total 24, phase 30 gives r
// = 6, which falls in entry 0 and is drawn, while phase 12 gives r = 3 in entry 1 and is skipped.
bool PatternOn(const std::vector<int>& P, uint64_t Phase)
{
    if (P.empty())
        return true;
    int total = 0;
    for (int v : P)
        total += v;
    int r = int(Phase % uint64_t(total));
    for (size_t i = 0; i < P.size(); ++i) {
        if (r < P[i])
            return i % 2 == 0;
        r -= P[i];
    }
    return true;
}

// Integer division truncates towards zero, so a negative quotient with a remainder is lowered by
// one: -7 / 2 gives -3, which becomes -4. The result is clamped to half the int64 range so callers
// can add or subtract one and compare without overflow.
int64_t FloorDiv(i128 a, i128 b)
{
    // b > 0
    i128 q = a / b;
    if ((a % b != 0) && (a < 0))
        --q;
    return int64_t(std::clamp<i128>(q, INT64_MIN / 2, INT64_MAX / 2));
}

// ceil(a / b) = -floor(-a / b); for 7 / 2 this gives -(-4) = 4.
int64_t CeilDiv(i128 a, i128 b) { return -FloorDiv(-a, b); }

// The walk: point k (0 <= k < n) of the line is major = a1 + sa * k and
// minor = b1 + sb * floor((2 k |db| + |da|) / (2 |da|)). Visits the k whose
// point lies inside the clip, in order.
template <typename F>
void WalkLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, const TCanvasRect* Clip, F&& Visit)
{
    // The points are k = 0 .. n - 1 along the longer axis, so the end point is never visited; for
    // (0,0)-(4,2) the points are (0,0), (1,1), (2,1) and (3,2).
    const int64_t dx = int64_t(X2) - X1, dy = int64_t(Y2) - Y1;
    const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    const bool xMajor = adx >= ady;
    const int64_t n = xMajor ? adx : ady;
    if (n == 0)
        return;
    const int64_t a1 = xMajor ? X1 : Y1, b1 = xMajor ? Y1 : X1;
    const int sa = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int sb = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t da = n, db = xMajor ? ady : adx;
    int64_t k0 = 0, k1 = n - 1;
    auto inside = [Clip](int32_t X, int32_t Y) {
        return X >= Clip->Left && X < Clip->Right && Y >= Clip->Top && Y < Clip->Bottom;
    };
    // A segment with both ends in the clip lies in it whole (the clip is
    // convex): no point needs cutting off.
    if (Clip && !(inside(X1, Y1) && inside(X2, Y2))) {
        // These are the clip bounds as inclusive ranges on the major and minor axes; an empty clip
        // visits nothing.
        const int64_t aLo = xMajor ? Clip->Left : Clip->Top, aHi = (xMajor ? Clip->Right : Clip->Bottom) - int64_t(1);
        const int64_t bLo = xMajor ? Clip->Top : Clip->Left, bHi = (xMajor ? Clip->Bottom : Clip->Right) - int64_t(1);
        if (aHi < aLo || bHi < bLo)
            return;
        // The k range is narrowed so that a1 + sa * k stays within [aLo, aHi], solved for each
        // sign of the step.
        if (sa > 0) {
            k0 = std::max(k0, aLo - a1);
            k1 = std::min(k1, aHi - a1);
        } else {
            k0 = std::max(k0, a1 - aHi);
            k1 = std::min(k1, a1 - aLo);
        }
        // Minor steps m within [mLo, mHi].
        const int64_t mLo = sb > 0 ? bLo - b1 : b1 - bHi;
        const int64_t mHi = sb > 0 ? bHi - b1 : b1 - bLo;
        // A line parallel to the major axis has m = 0 at every k, so it lies either wholly inside
        // or wholly outside the minor range.
        if (db == 0) {
            if (mLo > 0 || mHi < 0)
                return;
        } else {
            // m(k) >= mLo  <=>  k >= (2 da mLo - da) / (2 db)
            k0 = std::max(k0, CeilDiv(i128(2) * da * mLo - da, i128(2) * db));
            // m(k) <= mHi  <=>  2 k db + da < 2 da (mHi + 1)
            k1 = std::min(k1, CeilDiv(i128(2) * da * (mHi + 1) - da, i128(2) * db) - 1);
        }
        // No k survives both the major and minor limits.
        if (k1 < k0)
            return;
    }
    // rem holds the numerator of m modulo 2 da, which is da at k = 0; for a clipped start, m and
    // rem are computed directly in 128 bits instead of being walked from k = 0.
    int64_t m = 0, rem = da;
    if (k0 > 0) {
        const i128 num0 = i128(2) * k0 * db + da;
        m = int64_t(num0 / (i128(2) * da));
        rem = int64_t(num0 % (i128(2) * da));
    }
    // Each step adds 2 db to the numerator and carries into m whenever it reaches 2 da, so no
    // division happens inside the loop.
    const int64_t step = 2 * db, den = 2 * da;
    for (int64_t k = k0; k <= k1; ++k) {
        // k is passed on unchanged, so a dash pattern keeps its phase from the true start of the
        // line even when the clip cuts the start off.
        const int64_t a = a1 + sa * k, b = b1 + sb * m;
        if (xMajor)
            Visit(k, int32_t(a), int32_t(b));
        else
            Visit(k, int32_t(b), int32_t(a));
        rem += step;
        while (rem >= den) {
            rem -= den;
            ++m;
        }
    }
}

Qt::BrushStyle QtBrushStyle(TBrushStyle S)
{
    switch (S) {
    case bsSolid: return Qt::SolidPattern;
    case bsClear: return Qt::NoBrush;
    case bsHorizontal: return Qt::HorPattern;
    case bsVertical: return Qt::VerPattern;
    case bsFDiagonal: return Qt::FDiagPattern;
    case bsBDiagonal: return Qt::BDiagPattern;
    case bsCross: return Qt::CrossPattern;
    case bsDiagCross: return Qt::DiagCrossPattern;
    }
    // A style outside the switch is drawn solid.
    return Qt::SolidPattern;
}

Qt::PenStyle QtPenStyle(TPenStyle S)
{
    switch (S) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

} // namespace

// A high byte of 0xFF marks a system colour. Otherwise the top byte is dropped and red and blue
// swap places: clRed 0x0000FF becomes 0xFFFF0000.
uint32_t ColorToRGB(TColor Color)
{
    const uint32_t c = uint32_t(Color);
    if ((c >> 24) == 0xFF)
        return SystemColour(int(c & 0xFF));
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// The alpha byte is dropped.
TColor RGBToColor(uint32_t Rgb)
{
    return TColor(((Rgb & 0xFF) << 16) | (Rgb & 0xFF00) | ((Rgb >> 16) & 0xFF));
}

bool LineDDA(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, const TLineDDAProc& Proc, intptr_t Data,
             const TCanvasRect* Clip)
{
    // With an empty Proc nothing is walked, but the result is still true.
    if (!Proc)
        return true;
    WalkLine(X1, Y1, X2, Y2, Clip, [&](int64_t, int32_t x, int32_t y) { Proc(x, y, Data); });
    return true;
}

TCanvas::TCanvas(QImage* Image) : FImage(Image)
{
    // Only a non-null 32-bit image gets FBits; otherwise Width and Height are 0 and every drawing
    // method returns without drawing.
    if (FImage && !FImage->isNull() && FImage->depth() == 32) {
        // constBits does not detach: the canvas writes into the very pixels.
        FBits = const_cast<uint8_t*>(FImage->constBits());
        FStride = FImage->bytesPerLine();
    }
}

TCanvas::~TCanvas() = default;

int32_t TCanvas::Width() const { return FBits ? FImage->width() : 0; }
int32_t TCanvas::Height() const { return FBits ? FImage->height() : 0; }

void TCanvas::Release() { FPainter.reset(); }

// The painter is created on first use and begins on the image only when there are pixels; it stays
// active until Release or FloodFill ends it.
QPainter& TCanvas::Painter()
{
    if (!FPainter) {
        FPainter = std::make_unique<QPainter>();
        if (FBits)
            FPainter->begin(FImage);
    }
    return *FPainter;
}

// Antialiasing is switched off on every call and the width is raised to at least 1. Round caps are
// used only for pens wider than one pixel. The pen mode sets the composition for the brush as
// well.
void TCanvas::PreparePainter(bool WithPen, bool WithBrush)
{
    QPainter& p = Painter();
    p.setRenderHint(QPainter::Antialiasing, false);
    if (WithPen && Pen.Style != psClear) {
        QPen pen(QColor::fromRgb(ColorToRGB(Pen.Color)));
        pen.setWidth(std::max(1, Pen.Width));
        pen.setStyle(QtPenStyle(Pen.Style));
        pen.setCapStyle(Pen.Width > 1 ? Qt::RoundCap : Qt::FlatCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
    } else {
        p.setPen(Qt::NoPen);
    }
    if (WithBrush && Brush.Style != bsClear)
        p.setBrush(QBrush(QColor::fromRgb(ColorToRGB(Brush.Color)), QtBrushStyle(Brush.Style)));
    else
        p.setBrush(Qt::NoBrush);
    switch (Pen.Mode) {
    case pmXor: p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case pmNot: p.setCompositionMode(QPainter::RasterOp_NotDestination); break;
    default: p.setCompositionMode(QPainter::CompositionMode_SourceOver); break;
    }
}

void TCanvas::PlotPixel(int32_t X, int32_t Y, uint32_t Rgb)
{
    // There is no bounds check here: every caller passes points that WalkLine has already clipped
    // to the image.
    uint32_t* p = reinterpret_cast<uint32_t*>(FBits + Y * FStride) + X;
    switch (Pen.Mode) {
    // XOR and NOT change only the colour bits and leave the alpha byte as it is.
    case pmXor: *p ^= (Rgb & 0x00FFFFFFu); break;
    case pmNot: *p ^= 0x00FFFFFFu; break;
    default: *p = Rgb; break;
    }
}

void TCanvas::ThinLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, uint32_t Rgb, uint32_t& Phase)
{
    if (!FBits)
        return;
    // Clipping to the image keeps the walk cheap for far-off coordinates, since only the visible
    // part is stepped through.
    const TCanvasRect clip{0, 0, Width(), Height()};
    const std::vector<int>& pattern = PenPattern(Pen.Style);
    const uint32_t phase0 = Phase;
    WalkLine(X1, Y1, X2, Y2, &clip, [&](int64_t k, int32_t x, int32_t y) {
        if (PatternOn(pattern, uint64_t(phase0) + uint64_t(k)))
            PlotPixel(x, y, Rgb);
    });
    // Phase advances by the full number of points of the segment, clipped or not, so a pattern
    // continues across the vertices of a polyline or polygon.
    const int64_t n = std::max(std::llabs(int64_t(X2) - X1), std::llabs(int64_t(Y2) - Y1));
    Phase = uint32_t(uint64_t(phase0) + uint64_t(n));
}

void TCanvas::FillSpan(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, uint32_t Rgb)
{
    if (!FBits)
        return;
    // Right and Bottom are exclusive and are clamped to the image, so an empty or off-image span
    // writes nothing.
    Left = std::max(Left, 0);
    Top = std::max(Top, 0);
    Right = std::min(Right, Width());
    Bottom = std::min(Bottom, Height());
    if (Right <= Left || Bottom <= Top)
        return;
    for (int32_t y = Top; y < Bottom; ++y) {
        uint32_t* p = reinterpret_cast<uint32_t*>(FBits + y * FStride) + Left;
        std::fill(p, p + (Right - Left), Rgb);
    }
}

void TCanvas::MoveTo(int32_t X, int32_t Y) { PenPos = {X, Y}; }

void TCanvas::LineTo(int32_t X, int32_t Y)
{
    if (Pen.Style != psClear && FBits) {
        if (ThinPen()) {
            // The phase starts at zero on every LineTo, so a dash pattern restarts at each call.
            uint32_t phase = 0;
            ThinLine(PenPos.X, PenPos.Y, X, Y, ColorToRGB(Pen.Color), phase);
        } else {
            PreparePainter(true, false);
            Painter().drawLine(QPointF(PenPos.X, PenPos.Y), QPointF(X, Y));
        }
    }
    // PenPos moves even when nothing is drawn.
    PenPos = {X, Y};
}

void TCanvas::Polyline(const std::vector<TCanvasPoint>& Points)
{
    if (Points.empty())
        return;
    if (Pen.Style != psClear && FBits) {
        if (ThinPen()) {
            uint32_t phase = 0;
            const uint32_t rgb = ColorToRGB(Pen.Color);
            // A single point draws nothing, and PenPos is left unchanged.
            for (size_t i = 1; i < Points.size(); ++i)
                ThinLine(Points[i - 1].X, Points[i - 1].Y, Points[i].X, Points[i].Y, rgb, phase);
        } else {
            PreparePainter(true, false);
            QPolygon poly;
            for (const auto& p : Points)
                poly << QPoint(p.X, p.Y);
            Painter().drawPolyline(poly);
        }
    }
}

void TCanvas::PolyBezier(const std::vector<TCanvasPoint>& Points)
{
    if (Points.size() < 4 || !FBits)
        return;
    QPainterPath path(QPointF(Points[0].X, Points[0].Y));
    // After the first point each curve takes three more points; a tail of fewer than three is
    // ignored.
    for (size_t i = 1; i + 2 < Points.size(); i += 3)
        path.cubicTo(Points[i].X, Points[i].Y, Points[i + 1].X, Points[i + 1].Y, Points[i + 2].X, Points[i + 2].Y);
    PreparePainter(true, false);
    Painter().drawPath(path);
}

void TCanvas::Polygon(const std::vector<TCanvasPoint>& Points)
{
    if (Points.size() < 2 || !FBits)
        return;
    QPolygon poly;
    // Outlines in a thin pen are walked here; Qt needs the polygon only
    // for a fill or a wide pen.
    if (Brush.Style != bsClear || (Pen.Style != psClear && !ThinPen())) {
        poly.reserve(qsizetype(Points.size()));
        for (const auto& p : Points)
            poly << QPoint(p.X, p.Y);
    }
    if (Brush.Style != bsClear) {
        PreparePainter(false, true);
        Painter().drawPolygon(poly, Qt::OddEvenFill);
    }
    if (Pen.Style != psClear) {
        if (ThinPen()) {
            uint32_t phase = 0;
            const uint32_t rgb = ColorToRGB(Pen.Color);
            // The modulo closes the polygon with an edge from the last point back to the first,
            // and the phase runs on round the whole outline.
            for (size_t i = 0; i < Points.size(); ++i) {
                const auto& a = Points[i];
                const auto& b = Points[(i + 1) % Points.size()];
                ThinLine(a.X, a.Y, b.X, b.Y, rgb, phase);
            }
        } else {
            PreparePainter(true, false);
            Painter().drawPolygon(poly, Qt::OddEvenFill);
        }
    }
}

void TCanvas::Rectangle(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    if (!FBits)
        return;
    if (X2 < X1)
        std::swap(X1, X2);
    if (Y2 < Y1)
        std::swap(Y1, Y2);
    // Example: (0,0)-(4,4) with no pen fills columns and rows 0 to 2, while a pen frame covers 0
    // to 3.
    if (Pen.Style == psClear) {
        // Without a pen the filled area is one pixel smaller on the right and bottom.
        if (Brush.Style == bsSolid && Pen.Mode == pmCopy)
            FillSpan(X1, Y1, X2 - 1, Y2 - 1, ColorToRGB(Brush.Color));
        else if (Brush.Style != bsClear && int64_t(X2) - X1 > 1 && int64_t(Y2) - Y1 > 1) {
            PreparePainter(false, true);
            Painter().drawRect(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
        }
        return;
    }
    if (!ThinPen()) {
        PreparePainter(true, true);
        // ThinPen is false for psInsideFrame at any width, so this style always comes here; the
        // rectangle is inset by half the width so the stroke stays inside the box, and miter joins
        // keep the corners square.
        if (Pen.Style == psInsideFrame) {
            const int w = std::max(1, Pen.Width);
            QPen pen = Painter().pen();
            pen.setStyle(Qt::SolidLine);
            pen.setJoinStyle(Qt::MiterJoin);
            Painter().setPen(pen);
            Painter().drawRect(QRectF(X1 + w / 2.0, Y1 + w / 2.0, double(X2) - X1 - w, double(Y2) - Y1 - w));
        } else {
            // The half-pixel offset centres a stroke of odd width on the pixel edges.
            Painter().drawRect(QRectF(X1 + 0.5, Y1 + 0.5, double(X2) - X1 - 1, double(Y2) - Y1 - 1));
        }
        return;
    }
    if (int64_t(X2) - X1 < 1 || int64_t(Y2) - Y1 < 1)
        return;
    // The fill covers only the inside of the one-pixel frame, and only when that inside is at
    // least one pixel across.
    if (Brush.Style != bsClear && int64_t(X2) - X1 > 2 && int64_t(Y2) - Y1 > 2) {
        if (Brush.Style == bsSolid && Pen.Mode == pmCopy)
            FillSpan(X1 + 1, Y1 + 1, X2 - 1, Y2 - 1, ColorToRGB(Brush.Color));
        else {
            PreparePainter(false, true);
            Painter().fillRect(QRect(X1 + 1, Y1 + 1, X2 - X1 - 2, Y2 - Y1 - 2), Painter().brush());
        }
    }
    // The outline, each pixel once (XOR draws the corners once too), the
    // pattern running round clockwise.
    const uint32_t rgb = ColorToRGB(Pen.Color);
    uint32_t phase = 0;
    // r and b are the last column and row. The edges are top X1..r, right Y1+1..b-1, bottom r..X1
    // and left b-1..Y1+1; for (0,0)-(3,3) that is 8 pixels, each set once. Height 1 draws only the
    // top edge, and width 1 skips the left edge, which would repeat the right one.
    const int32_t r = X2 - 1, b = Y2 - 1;
    ThinLine(X1, Y1, r + 1, Y1, rgb, phase);
    if (b > Y1) {
        ThinLine(r, Y1 + 1, r, b, rgb, phase);
        ThinLine(r, b, X1 - 1, b, rgb, phase);
        if (r > X1)
            ThinLine(X1, b - 1, X1, Y1, rgb, phase);
    }
}

void TCanvas::FillRect(const TCanvasRect& R)
{
    if (!FBits || Brush.Style == bsClear)
        return;
    // A solid fill is written straight into the pixels and ignores Pen.Mode.
    if (Brush.Style == bsSolid) {
        FillSpan(R.Left, R.Top, R.Right, R.Bottom, ColorToRGB(Brush.Color));
        return;
    }
    if (R.Right <= R.Left || R.Bottom <= R.Top)
        return;
    QPainter& p = Painter();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A QRect built from two points includes both corners, hence the minus one on the exclusive
    // Right and Bottom.
    p.fillRect(QRect(QPoint(R.Left, R.Top), QPoint(R.Right - 1, R.Bottom - 1)),
               QBrush(QColor::fromRgb(ColorToRGB(Brush.Color)), QtBrushStyle(Brush.Style)));
}

void TCanvas::FrameRect(const TCanvasRect& R)
{
    const TPen saved = Pen;
    // A temporary one-pixel solid pen in copy mode and the brush colour, with the brush cleared,
    // turns Rectangle into a frame; both are restored afterwards.
    Pen = TPen{Brush.Color, 1, psSolid, pmCopy};
    const TBrush savedBrush = Brush;
    Brush.Style = bsClear;
    Rectangle(R.Left, R.Top, R.Right, R.Bottom);
    Brush = savedBrush;
    Pen = saved;
}

void TCanvas::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2)
{
    if (!FBits || !ShapeBox(X1, Y1, X2, Y2))
        return;
    PreparePainter(true, true);
    // The QRect is one pixel smaller than the box on the right and bottom.
    Painter().drawEllipse(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1));
}

void TCanvas::RoundRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3)
{
    if (!FBits || !ShapeBox(X1, Y1, X2, Y2))
        return;
    PreparePainter(true, true);
    // X3 and Y3 give the size of the corner ellipse; halved, they become its radii.
    Painter().drawRoundedRect(QRect(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1), std::abs(X3) / 2.0, std::abs(Y3) / 2.0,
                              Qt::AbsoluteSize);
}

void TCanvas::ArcShape(int Kind, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3,
                       int32_t X4, int32_t Y4)
{
    if (!FBits || !ShapeBox(X1, Y1, X2, Y2))
        return;
    const double cx = (double(X1) + X2) / 2, cy = (double(Y1) + Y2) / 2;
    // Angles are taken from the box centre in degrees, with y negated because image rows grow
    // downwards. Example: centre (50,50), ray to (100,50) gives 0 and ray to (50,0) gives 90, so
    // the sweep is 90 degrees.
    const double a3 = std::atan2(-(Y3 - cy), X3 - cx) * 180 / std::numbers::pi;
    const double a4 = std::atan2(-(Y4 - cy), X4 - cx) * 180 / std::numbers::pi;
    double span = a4 - a3;
    // The span is kept in (0, 360], so equal rays give a full turn.
    while (span <= 0)
        span += 360;
    const QRect box(X1, Y1, X2 - X1 - 1, Y2 - Y1 - 1);
    // Qt takes angles in sixteenths of a degree: 90 degrees becomes 1440.
    const int start = int(std::lrint(a3 * 16)), sweep = int(std::lrint(span * 16));
    // Only the chord and the pie are filled.
    PreparePainter(true, Kind != 0);
    if (Kind == 0)
        Painter().drawArc(box, start, sweep);
    else if (Kind == 1)
        Painter().drawChord(box, start, sweep);
    else
        Painter().drawPie(box, start, sweep);
}

void TCanvas::Arc(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4)
{
    ArcShape(0, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Chord(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4)
{
    ArcShape(1, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::Pie(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3, int32_t Y3, int32_t X4, int32_t Y4)
{
    ArcShape(2, X1, Y1, X2, Y2, X3, Y3, X4, Y4);
}

void TCanvas::FloodFill(int32_t X, int32_t Y, TColor Color, TFillStyle FillStyle)
{
    const int32_t w = Width(), h = Height();
    if (!FBits || X < 0 || Y < 0 || X >= w || Y >= h || Brush.Style == bsClear)
        return;
    // Ending the painter first means all earlier painter drawing has reached the pixels before any
    // of them are read.
    FPainter.reset(); // pixels are read: nothing may be pending
    // Only the low 24 colour bits are compared.
    const uint32_t key = ColorToRGB(Color) & 0xFFFFFFu;
    const uint32_t fill = ColorToRGB(Brush.Color);
    auto at = [&](int32_t x, int32_t y) -> uint32_t& {
        return reinterpret_cast<uint32_t*>(FBits + y * FStride)[x];
    };
    // One flag per pixel marks filled pixels, so the fill ends even when the fill colour matches
    // the key.
    std::vector<uint8_t> done(size_t(w) * size_t(h), 0);
    auto inside = [&](int32_t x, int32_t y) {
        if (done[size_t(y) * size_t(w) + size_t(x)])
            return false;
        const bool same = (at(x, y) & 0xFFFFFFu) == key;
        return FillStyle == fsSurface ? same : !same;
    };
    if (!inside(X, Y))
        return;
    std::vector<std::pair<int32_t, int32_t>> stack{{X, Y}};
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        // A seed may already have been filled by another run since it was pushed.
        if (!inside(x, y))
            continue;
        // The fill goes scanline by scanline: the run is extended left and right, filled, and then
        // one seed is pushed for each run of inside pixels on the rows above and below.
        int32_t l = x, r = x;
        while (l > 0 && inside(l - 1, y))
            --l;
        while (r + 1 < w && inside(r + 1, y))
            ++r;
        for (int32_t i = l; i <= r; ++i) {
            at(i, y) = fill;
            done[size_t(y) * size_t(w) + size_t(i)] = 1;
        }
        for (int32_t ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            bool run = false;
            for (int32_t i = l; i <= r; ++i) {
                const bool in = inside(i, ny);
                if (in && !run)
                    stack.emplace_back(i, ny);
                run = in;
            }
        }
    }
}

namespace {
QFont MakeFont(const TFont& F)
{
    // The application font is the base only in a GUI application, and the size is kept to at least
    // one point.
    QFont f = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::font() : QFont();
    if (!F.Name.empty())
        f.setFamily(QString::fromStdString(F.Name));
    f.setPointSize(std::max(1, F.Size));
    f.setBold(F.Bold);
    f.setItalic(F.Italic);
    f.setUnderline(F.Underline);
    return f;
}
} // namespace

void TCanvas::TextOut(int32_t X, int32_t Y, const std::string& Text)
{
    const TCanvasPoint ext = TextExtent(Text);
    if (FBits) {
        QPainter& p = Painter();
        // Text is always composed normally, whatever the pen mode.
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setFont(MakeFont(Font));
        if (Brush.Style != bsClear)
            p.fillRect(QRect(X, Y, ext.X, ext.Y), QColor::fromRgb(ColorToRGB(Brush.Color)));
        p.setPen(QColor::fromRgb(ColorToRGB(Font.Color)));
        // drawText takes the baseline, so adding the ascent puts the top of the text at Y.
        const QFontMetrics fm(p.font(), FImage);
        p.drawText(QPoint(X, Y + fm.ascent()), QString::fromStdString(Text));
    }
    // PenPos moves right by the text width even when there is no image to draw on.
    PenPos = {X + ext.X, Y};
}

TCanvasPoint TCanvas::TextExtent(const std::string& Text)
{
    // The image is used as the paint device, so the metrics follow its resolution; the height
    // comes from the font alone, not from the text.
    const QFontMetrics fm(MakeFont(Font), FImage);
    return {fm.horizontalAdvance(QString::fromStdString(Text)), fm.height()};
}

TColor TCanvas::GetPixel(int32_t X, int32_t Y) const
{
    if (!FBits || X < 0 || Y < 0 || X >= Width() || Y >= Height())
        return -1;
    // The alpha byte is lost in the conversion.
    return RGBToColor(reinterpret_cast<const uint32_t*>(FBits + Y * FStride)[X]);
}

void TCanvas::SetPixel(int32_t X, int32_t Y, TColor Color)
{
    if (!FBits || X < 0 || Y < 0 || X >= Width() || Y >= Height())
        return;
    // The colour is written as it is, without the pen mode.
    reinterpret_cast<uint32_t*>(FBits + Y * FStride)[X] = ColorToRGB(Color);
}

void TCanvas::Draw(int32_t X, int32_t Y, const QImage& Graphic)
{
    if (!FBits || Graphic.isNull())
        return;
    QPainter& p = Painter();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(QPoint(X, Y), Graphic);
}

void TCanvas::StretchDraw(const TCanvasRect& R, const QImage& Graphic)
{
    // The whole graphic is scaled into R.
    CopyRect(R, Graphic, TCanvasRect{0, 0, Graphic.width(), Graphic.height()});
}

void TCanvas::CopyRect(const TCanvasRect& Dest, const QImage& Graphic, const TCanvasRect& Source)
{
    // Zero-sized rectangles are skipped; rectangles with negative sizes are passed on to Qt.
    if (!FBits || Graphic.isNull() || Dest.Right == Dest.Left || Dest.Bottom == Dest.Top ||
        Source.Right == Source.Left || Source.Bottom == Source.Top)
        return;
    QPainter& p = Painter();
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // With smoothing off, stretched pixels are repeated rather than blended.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(Dest.Left, Dest.Top, double(Dest.Right) - Dest.Left, double(Dest.Bottom) - Dest.Top), Graphic,
                QRectF(Source.Left, Source.Top, double(Source.Right) - Source.Left,
                       double(Source.Bottom) - Source.Top));
}

} // namespace platform
