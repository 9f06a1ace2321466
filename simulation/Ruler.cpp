/*
 * Turns a unit, a scale and a screen resolution into tick positions, and draws them with two Qt
 * widgets. RulerPixelsPerUnit gives the pixels of one unit, RulerTicks lays numbered, half and
 * small ticks along a length from that value, and TRuler::paintEvent asks for them again from its
 * current width or height on every paint. Each TRuler setter stores its value and requests a
 * repaint. TRulerCorner only paints the unit symbol.
 */
#include "simulation/Ruler.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace simulation {

TRulerUnit RulerUnitForDensityFactor(long double Factor)
{
    // Compares within 1e-9 instead of exactly, so a factor that differs from 1 or 2.54 only by
    // rounding still picks its unit.
    auto is = [Factor](long double v) { return std::fabs(static_cast<double>(Factor - v)) < 1e-9; };
    if (is(1.0L))
        return TRulerUnit::Centimeters;
    if (is(2.54L))
        return TRulerUnit::Inches;
    return TRulerUnit::Millimeters; // 0.1 and any other factor
}

const char* RulerUnitSymbol(TRulerUnit Unit)
{
    switch (Unit) {
    case TRulerUnit::Centimeters: return "cm";
    case TRulerUnit::Inches: return "in";
    default: return "mm";
    }
}

double RulerPixelsPerUnit(TRulerUnit Unit, int Scale, double LogicalDpi)
{
    // Inches per unit. Example: at 96 dpi and scale 100, one millimetre is 96 / 25.4, about 3.78
    // pixels.
    const double inches = Unit == TRulerUnit::Inches ? 1.0 : Unit == TRulerUnit::Centimeters ? 1 / 2.54 : 1 / 25.4;
    return LogicalDpi * Scale / 100.0 * inches;
}

std::vector<TRulerTick> RulerTicks(int Length, double PixelsPerUnit, bool Reversed)
{
    std::vector<TRulerTick> ticks;
    // The negated comparison also catches a NaN, so a zero, negative or undefined scale gives no
    // ticks instead of an endless loop.
    if (Length <= 0 || !(PixelsPerUnit > 0) || !std::isfinite(PixelsPerUnit))
        return ticks;
    // The numbered step: 1, 2 or 5 times a power of ten units, at least 30 pixels.
    double step = 1;
    int lead = 1;
    // Tries 1, 2 and 5 per decade from one unit upwards. At 3.78 pixels per mm, 1, 2 and 5 mm give
    // 3.78, 7.56 and 18.9 pixels, so the step is 10 mm. Steps below one unit are never tried, and
    // if no step reaches 30 pixels the step stays 1.
    for (double decade = 1; decade < 1e9; decade *= 10) {
        bool found = false;
        for (int m : {1, 2, 5})
            if (m * decade * PixelsPerUnit >= 30) {
                step = m * decade, lead = m, found = true;
                break;
            }
        if (found)
            break;
    }
    // A step of 1 splits into 10 minor parts, 2 into 4, and 5 into 5. Continuing the example,
    // minor is 1 mm at 3.78 pixels. Halves are on because 18.9 is at least 4. Small ticks are off
    // because 3.78 is below 4.
    const int divisions = lead == 1 ? 10 : lead == 2 ? 4 : 5;
    const double minor = step / divisions;
    const double minorPx = minor * PixelsPerUnit;
    const bool halves = divisions % 2 == 0 && minorPx * divisions / 2 >= 4;
    const bool smalls = minorPx >= 4;
    // Positions run from pixel 0 to Length - 1. For a 200-pixel ruler, floor(199 / 3.78) = 52, so
    // i goes from 0 to 52.
    const long long count = static_cast<long long>(std::floor((Length - 1) / minorPx));
    for (long long i = 0; i <= count; ++i) {
        int level = i % divisions == 0 ? 0 : (halves && i % (divisions / 2) == 0) ? 1 : 2;
        if (level == 2 && !smalls)
            continue;
        const int along = static_cast<int>(std::lround(i * minorPx));
        TRulerTick t;
        // A reversed ruler measures from its last pixel, so counting starts at the far end.
        t.Position = Reversed ? Length - 1 - along : along;
        t.Level = level;
        if (level == 0)
            t.Label = std::to_string(std::llround(i * minor));
        ticks.push_back(std::move(t));
    }
    return ticks;
}

// ---- TRuler ----------------------------------------------------------------------

TRuler::TRuler(TRulerDirection Direction, QWidget* Parent) : QWidget(Parent), direction_(Direction)
{
    // Only the cross axis is fixed, so the ruler can stretch along the picture.
    if (Horizontal())
        setFixedHeight(Thickness);
    else
        setFixedWidth(Thickness);
    // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRuler::SetUnit(TRulerUnit Unit)
{
    unit_ = Unit;
    update();
}

void TRuler::SetScale(int Percent)
{
    // Scale is kept at least 1, so the pixels per unit stay positive and ticks are still produced.
    scale_ = Percent > 0 ? Percent : 1;
    update();
}

void TRuler::SetReversed(bool Reversed)
{
    reversed_ = Reversed;
    update();
}

void TRuler::SetHairLine(int Position)
{
    // The hair line follows the mouse, so an unchanged position skips the repaint.
    if (Position == hairLine_)
        return;
    hairLine_ = Position;
    update();
}

double TRuler::PixelsPerUnit() const
{
    // Horizontal and vertical rulers use their own axis's dpi, which can differ.
    return RulerPixelsPerUnit(unit_, scale_, Horizontal() ? logicalDpiX() : logicalDpiY());
}

std::vector<TRulerTick> TRuler::Ticks() const { return RulerTicks(Length(), PixelsPerUnit(), reversed_); }

void TRuler::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(250, 250, 246));
    p.setPen(QColor(150, 150, 150));
    const int w = width(), h = height();
    // The edge that meets the picture.
    switch (direction_) {
    case TRulerDirection::Top: p.drawLine(0, h - 1, w, h - 1); break;
    case TRulerDirection::Bottom: p.drawLine(0, 0, w, 0); break;
    case TRulerDirection::Left: p.drawLine(w - 1, 0, w - 1, h); break;
    case TRulerDirection::Right: p.drawLine(0, 0, 0, h); break;
    }
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    // Tick lengths by level are 16, 8 and 4 pixels at a thickness of 24.
    const int lengths[3] = {Thickness * 2 / 3, Thickness / 3, Thickness / 5};
    for (const TRulerTick& t : Ticks()) {
        const int len = lengths[t.Level];
        const int at = t.Position;
        switch (direction_) {
        case TRulerDirection::Top: p.drawLine(at, h - 1, at, h - 1 - len); break;
        case TRulerDirection::Bottom: p.drawLine(at, 0, at, len); break;
        case TRulerDirection::Left: p.drawLine(w - 1, at, w - 1 - len, at); break;
        case TRulerDirection::Right: p.drawLine(0, at, len, at); break;
        }
        if (t.Label.empty())
            continue;
        const QString label = QString::fromStdString(t.Label);
        if (Horizontal()) {
            // Labels sit in a 40 by 10 box at the outer edge. On a reversed ruler the text ends 2
            // pixels before the tick, so it lies on the side the numbers count from.
            const int y = direction_ == TRulerDirection::Top ? 1 : h - 11;
            const int x = reversed_ ? at - 2 - p.fontMetrics().horizontalAdvance(label) : at + 2;
            p.drawText(QRect(x, y, 40, 10), Qt::AlignLeft | Qt::AlignTop, label);
        } else {
            // The translate and rotate are undone by restore, so later ticks are drawn in plain
            // widget coordinates.
            p.save();
            const int x = direction_ == TRulerDirection::Left ? 1 : w - 11;
            p.translate(x, at);
            p.rotate(-90);
            // After turning by -90 degrees the text runs upwards. A plain ruler's label ends 2
            // pixels below its tick, and a reversed ruler's label starts 2 pixels above it.
            const int along = reversed_ ? 2 : -2 - p.fontMetrics().horizontalAdvance(label);
            p.drawText(QRect(along, 0, 40, 10), Qt::AlignLeft | Qt::AlignTop, label);
            p.restore();
        }
    }
    // The hair line is drawn last so it lies over the ticks, across the full thickness.
    if (hairLine_ >= 0) {
        p.setPen(QPen(QColor(200, 0, 0), 1, Qt::DashLine));
        if (Horizontal())
            p.drawLine(hairLine_, 0, hairLine_, h);
        else
            p.drawLine(0, hairLine_, w, hairLine_);
    }
}

// ---- TRulerCorner ----------------------------------------------------------------

TRulerCorner::TRulerCorner(QWidget* Parent) : QWidget(Parent)
{
    setFixedSize(TRuler::Thickness, TRuler::Thickness);
}

void TRulerCorner::SetUnit(TRulerUnit Unit)
{
    unit_ = Unit;
    update();
}

void TRulerCorner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(236, 236, 230));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    p.setPen(QColor(40, 40, 40));
    // The symbols are plain ASCII, so a Latin-1 conversion suffices.
    p.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(RulerUnitSymbol(unit_)));
}

} // namespace simulation
