#pragma once
// Small shared types of the mapped bitmaps: row tables, points, rectangles and
// the polygon arrays made by the mask tracer.

#include <cstdint>
#include <vector>

namespace imaging {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

inline TPoint Point(int32_t X, int32_t Y) { return TPoint{X, Y}; }

// Left, Top, Right, Bottom as four signed integers. Whether Right and Bottom
// are inclusive depends on the operation that takes the rectangle.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom)
{
    return TRect{Left, Top, Right, Bottom};
}

struct TDoublePoint {
    double X = 0.0;
    double Y = 0.0;
    friend bool operator==(const TDoublePoint&, const TDoublePoint&) = default;
};

inline TDoublePoint DoublePoint(double X, double Y) { return TDoublePoint{X, Y}; }

// Swaps Left and Right when Right < Left, and Top and Bottom when Bottom < Top.
inline void OrderRect(TRect& R)
{
    if (R.Right < R.Left) {
        int32_t t = R.Left;
        R.Left = R.Right;
        R.Right = t;
    }
    if (R.Bottom < R.Top) {
        int32_t t = R.Top;
        R.Top = R.Bottom;
        R.Bottom = t;
    }
}

using TArrayOfPointer = std::vector<uint8_t*>;
using TPointArray = std::vector<TPoint>;
using TPoint2DArray = std::vector<TPointArray>;

} // namespace imaging
