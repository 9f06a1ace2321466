#pragma once
// Small integer clamps used all over the pixel code, a named table of
// resampling filters, and ResampleDib: a two-pass filtered resampling of the
// 32-bit pixels of one TDibImage into another.

#include <cstdint>
#include <stdexcept>

namespace imaging {

class TDibImage;

int32_t IntMin(int32_t A, int32_t B);
int32_t IntMax(int32_t A, int32_t B);
// 0 below 0, 255 above 255.
uint8_t ClampByte(int32_t X);
// 255 above 254, else X (no lower bound).
int32_t ClampMax255(int32_t X);
// 0 below 1, else X (no upper bound).
int32_t ClampMin0(int32_t X);
// Color with its low byte lowered by Amount, floored at 0.
uint32_t SubClampedLowByte(uint32_t Color, int32_t Amount);
// Color with its low byte raised by Amount, capped at 255.
uint32_t AddClampedLowByte(uint32_t Color, int32_t Amount);
// B := ClampByte(B + Delta).
void IncByteClamped(uint8_t& B, int32_t Delta);

// A resampling kernel: weight of a source pixel at distance X (in source
// pixels at scale 1).
using TDibFilterProc = float (*)(float X);

struct TDibFilterRecord {
    const char* Name;
    TDibFilterProc Filter;
    float Radius; // support in source pixels
};

float Sinc(float X);
float BoxFilter(float X);
float TriangleFilter(float X);
float HermiteFilter(float X);
float BellFilter(float X);
float BSplineFilter(float X);
float Lanczos3Filter(float X);
float MitchellFilter(float X);
float NearestFilter(float X);
float LinearFilter(float X);

constexpr int DibFilterCount = 9;
// "Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell",
// "Nearest", "Linear", in this order.
extern const TDibFilterRecord DibFilterTable[DibFilterCount];

// Raised for a source without pixels: "Source bitmap too small".
class EDibResampleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Worker threads ResampleDib may use; starts at the processor count.
extern int32_t ResampleThreadCount;

struct TResampleOptions {
    // Bands of rows on this many threads exactly (at most one per row); 0: up
    // to ResampleThreadCount, each with enough rows to pay for starting it.
    int32_t Threads = 0;
    // The plain C++ sums even where SIMD ones are built (they give the same bytes).
    bool PlainPath = false;
};

// Scales the whole of Source onto the whole of Dest (both 32-bit; Dest keeps
// the size the caller gave it). End pixels are aligned (the first and last
// destination pixels sit on the first and last source pixels); on reduction
// the kernel is widened by the reduction factor; source pixels beyond the edges
// are mirrored back in. The weights of each destination pixel are divided by
// their sum (in double, then rounded to single), and the largest takes what
// the rounding left over, so that they add up to exactly 1 in single precision:
// a flat picture stays flat. Bytes 0 to 2 are filtered in single precision and
// rounded to the nearest byte, halves to even; byte 3 comes from the last
// source pixel taken. A destination of one pixel across sits on the middle of
// the source. Nothing happens when Dest has no pixels or either picture is not
// 32-bit. Both passes run in bands of rows on worker threads; the bytes are the
// same for any number of threads.
void ResampleDib(TDibImage* Source, TDibImage* Dest, TDibFilterProc Kernel, float Radius);
void ResampleDib(TDibImage* Source, TDibImage* Dest, TDibFilterProc Kernel, float Radius,
                 const TResampleOptions& Options);
// True where the build has SIMD sums beside the plain ones.
bool ResampleHasSimdPath();

} // namespace imaging
