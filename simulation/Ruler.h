#pragma once
// A ruler beside a picture: ticks and numbers in millimetres, centimetres or
// inches along one side, a hair line that follows the mouse, and a corner
// piece that names the unit.
//
// A ruler's scale is in percent of the screen's logical resolution: at 100 one
// inch takes logicalDpi pixels, at 200 twice as many. Position 0 of the ruler
// is the first pixel of the picture beside it; the scale counts from there, or
// from the far end when the ruler is reversed.

#include <QWidget>

#include <string>
#include <vector>

namespace simulation {

enum class TRulerDirection { Top, Bottom, Left, Right };
enum class TRulerUnit { Millimeters, Centimeters, Inches };

// The unit that a density unit factor of section "Units" stands for: 1.0
// centimetres, 0.1 millimetres, 2.54 inches, anything else millimetres.
TRulerUnit RulerUnitForDensityFactor(long double Factor);
// "mm", "cm", "in".
const char* RulerUnitSymbol(TRulerUnit Unit);
// Pixels of one unit at a scale (percent) and a logical resolution (dpi).
double RulerPixelsPerUnit(TRulerUnit Unit, int Scale, double LogicalDpi);

struct TRulerTick {
    int Position = 0;   // pixels from the ruler's start
    int Level = 0;      // 0 numbered, 1 half, 2 small
    std::string Label;  // the number, for level 0
};
// The ticks of a ruler Length pixels long. Numbers are at least about 40 pixels
// apart (1, 2 or 5 times a power of ten of the unit); the small ticks are left
// out where they would come closer than 4 pixels. Reversed counts from the end.
std::vector<TRulerTick> RulerTicks(int Length, double PixelsPerUnit, bool Reversed);

class TRuler : public QWidget {
    Q_OBJECT
public:
    explicit TRuler(TRulerDirection Direction, QWidget* Parent = nullptr);

    TRulerDirection Direction() const { return direction_; }
    TRulerUnit Unit() const { return unit_; }
    void SetUnit(TRulerUnit Unit);
    int Scale() const { return scale_; }
    void SetScale(int Percent);
    bool Reversed() const { return reversed_; }
    void SetReversed(bool Reversed);
    // The hair line at a position along the ruler; -1 hides it.
    int HairLine() const { return hairLine_; }
    void SetHairLine(int Position);

    // Pixels of one unit on this ruler's screen.
    double PixelsPerUnit() const;
    bool Horizontal() const { return direction_ == TRulerDirection::Top || direction_ == TRulerDirection::Bottom; }
    int Length() const { return Horizontal() ? width() : height(); }
    std::vector<TRulerTick> Ticks() const;

    // Thickness of every ruler.
    static constexpr int Thickness = 24;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TRulerDirection direction_;
    TRulerUnit unit_ = TRulerUnit::Millimeters;
    int scale_ = 100;
    bool reversed_ = false;
    int hairLine_ = -1;
};

// The square at a ruler's end; it shows the unit symbol.
class TRulerCorner : public QWidget {
    Q_OBJECT
public:
    explicit TRulerCorner(QWidget* Parent = nullptr);
    TRulerUnit Unit() const { return unit_; }
    void SetUnit(TRulerUnit Unit);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TRulerUnit unit_ = TRulerUnit::Millimeters;
};

} // namespace simulation
