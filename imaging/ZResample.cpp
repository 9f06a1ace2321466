/*
 * Scales a data bitmap into a 32-bit bitmap with separable filters, through a cache that keeps
 * weight lists and, optionally, a rendered work bitmap between calls. DrawScaled checks its input
 * and, for scaled drawing, hands a clipped source rectangle and the destination rectangle it
 * covers to ResampleDataRect. That function prepares the cache (Prepare, then TakeRects when what
 * was kept no longer fits) and builds the per-axis weight lists on demand (PrepareWeights,
 * BuildWeights). Render splits the target rows into bands run on the shared TBandPool; each row
 * gets a vertical weighted sum over source rows and then a horizontal sum per target pixel,
 * blended by the transparency mode through the 256 x 256 opacity tables. When the cache owns a
 * work bitmap, the result lands there premultiplied and ComposeWork copies or blends it onto the
 * destination.
 */
#include "imaging/ZResample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/ZDataDraw.h"
#include "platform/MulDiv.h"
#include "platform/PasMath.h"
#include "platform/Tick.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <span>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// Set only for GCC-compatible x86-64 builds; it compiles VerticalRowAvx2 and the run-time kHasAvx2
// check, and VerticalRow goes on with its other loops for the bytes the AVX2 loop leaves.
#define VEXO_HAVE_AVX2_PATH 1
#endif

namespace imaging {

// ---- Opacity tables ------------------------------------------------------

namespace {

// Wraps the table in a struct so that MakeTables can build and return the whole 64 KiB array by
// value in a constant expression.
struct TTableBlock {
    uint8_t T[256][256];
};

// Entry [a][v] is a x v / 255 rounded down, so row 255 gives v back and row 0 gives 0; for example
// [128][200] is 25600 / 255 = 100.
constexpr TTableBlock MakeTables()
{
    TTableBlock b{};
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v)
            b.T[a][v] = uint8_t((a * v) / 255);
    return b;
}

// Computed at compile time, so the tables exist before any code runs, whatever AlphaTables has
// recorded.
constexpr TTableBlock kTables = MakeTables();

bool gTablesInit = true; // T[0] and T[255], made when the program starts
// Set by AlphaTables(true, ...) and read through AlphaTablesBuilt; neither flag changes what
// OpacityTables returns.
bool gTablesBuilt = false;

// Switching a transparency on asks for the tables.
const bool kHookInstalled = [] {
    // Runs during static initialisation of this unit; the hook it installs records the tables as
    // built whenever it is called.
    EnsureOpacityTables = [] { AlphaTables(true, false); };
    return true;
}();

} // namespace

// Every caller shares the one compile-time table; a row pointer T[a] scales a byte by a / 255.
const TOpacityTables& OpacityTables() { return kTables.T; }

// Only moves the two flags: Build sets both; otherwise a call with Build false first clears the
// built flag alone, and a further such call with Init false also clears the init flag. Init true
// keeps the init flag set in every branch.
void AlphaTables(bool Build, bool Init)
{
    if (Init)
        gTablesInit = true;
    if (Build) {
        gTablesBuilt = true;
        gTablesInit = true;
    } else if (gTablesBuilt) {
        gTablesBuilt = false;
    } else if (!Init) {
        gTablesInit = false;
    }
}

bool AlphaTablesBuilt() { return gTablesBuilt; }

// ---- Filters -------------------------------------------------------------

float BoxKernel(float x)
{
    // Non-zero only for 0 <= x < 1, because the shift by a half moves the unit box to start at
    // zero: x = -0.2 gives 0 and x = 0.9 gives 1.
    const float t = x - 0.5f;
    return (t >= -0.5f && t < 0.5f) ? 1.0f : 0.0f;
}

// 1 - |x| inside the radius of 1; x = 0.25 gives 0.75.
float TriangleKernel(float x)
{
    const float a = std::fabs(x);
    return a < 1.0f ? 1.0f - a : 0.0f;
}

// 2|x|^3 - 3|x|^2 + 1 inside the radius of 1: 1 at 0, 0.5 at 0.5 and 0 at 1, with a flat slope at
// both ends.
float HermiteKernel(float x)
{
    const float a = std::fabs(x);
    if (a < 1.0f) {
        const float a2 = a * a;
        return a2 * (2.0f * a - 3.0f) + 1.0f;
    }
    return 0.0f;
}

// A piecewise quadratic with radius 1.5 and a peak of 0.75; both pieces give 0.5 at |x| = 0.5, and
// the outer piece reaches 0 at 1.5, so the curve is continuous.
float BellKernel(float x)
{
    const float a = std::fabs(x);
    if (a < 0.5f) {
        const float a2 = a * a;
        return 0.75f - a2;
    }
    if (a < 1.5f) {
        const float t = a - 1.5f;
        const float t2 = t * t;
        return 0.5f * t2;
    }
    return 0.0f;
}

// A piecewise cubic with radius 2: 2/3 at 0, 1/6 at |x| = 1 from both pieces, and 0 at 2.
float SplineKernel(float x)
{
    const float a = std::fabs(x);
    if (a < 1.0f) {
        const float a2 = a * a;
        return 0.5f * a2 * a - a2 + 2.0f / 3.0f;
    }
    if (a < 2.0f) {
        const float t = 2.0f - a;
        return t * t * t / 6.0f;
    }
    return 0.0f;
}

// Indexed by the filter number together with FilterFunctions; the last entry has no kernel, which
// makes BuildWeights pick one nearest source pixel instead of a window.
const float FilterRadii[6] = {0.5f, 1.0f, 1.0f, 1.5f, 2.0f, 0.0f};
const TFilterFunction FilterFunctions[6] = {BoxKernel, TriangleKernel, HermiteKernel, BellKernel, SplineKernel,
                                            nullptr};

// ---- Weight lists --------------------------------------------------------

void BuildWeights(TWeightList& List, std::vector<int32_t>& Values, int32_t MaxWeights, TFilterFunction FilterFunc,
                  float Support, int32_t SrcCount, float WeightScale, float ArgScale, double Scale, int32_t DestCount,
                  int32_t DestFirst)
{
    // A negative count makes no entries; at least one weight slot per entry keeps the row
    // arithmetic below meaningful.
    DestCount = std::max(DestCount, 0);
    MaxWeights = std::max(MaxWeights, 1);
    // Fresh vectors, so that lists of a smaller part give their memory back.
    TWeightList(size_t(DestCount), TWeightEntry{}).swap(List);
    // Holds one row of MaxWeights integers per entry; each entry's Weights points into this
    // buffer, so the lists stay valid only until Values is replaced.
    std::vector<int32_t>(size_t(DestCount) * size_t(MaxWeights), 0).swap(Values);
    std::vector<float> kv;
    std::vector<int32_t> w;
    std::vector<size_t> order;
    // Entry k is for destination pixel DestFirst + k, so a list may cover just part of the
    // destination axis.
    for (int32_t k = 0; k < DestCount; ++k) {
        const int64_t i = int64_t(DestFirst) + k;
        int32_t* out = Values.data() + size_t(k) * size_t(MaxWeights);
        TWeightEntry& e = List[size_t(k)];
        e.Weights = out;
        e.WeightsEnd = out;
        // LastIndex -1 marks an entry with no weights; every early continue below leaves it that
        // way, and the renderers then treat the pixel as having no source.
        e.LastIndex = -1;
        if (SrcCount <= 0 || !(Scale > 0))
            continue;
        // Nearest pixel: i / Scale is rounded half up and kept inside the source. With Scale 2,
        // pixel 3 takes source 2 (1.5 + 0.5 truncated) with the full weight 1024.
        if (!FilterFunc) {
            double f = std::trunc(double(i) / Scale + 0.5);
            e.First = int32_t(std::clamp(f, 0.0, double(SrcCount - 1)));
            out[0] = 1024;
            e.WeightsEnd = out + 1;
            e.LastIndex = 0;
            continue;
        }
        // The window spans center - Support .. center + Support, widened to whole pixels and
        // clipped to 0 .. SrcCount - 1; an empty window leaves the entry empty.
        const float center = float(double(i) / Scale);
        const double first = std::max(std::floor(double(center - Support)), 0.0);
        const double last = std::min(std::ceil(double(center + Support)), double(SrcCount - 1));
        if (last < first)
            continue;
        kv.clear();
        w.clear();
        bool anyWeight = false;
        for (int64_t j = int64_t(first); j <= int64_t(last); ++j) {
            // The kernel sees the distance times ArgScale, so on reductions it stretches across 1
            // / Scale source pixels. Weights are truncated towards zero and kept within one
            // million, and a non-finite product counts as 0.
            const float k = FilterFunc((center - float(j)) * ArgScale);
            const float p = k * WeightScale;
            const int32_t t = std::isfinite(p) ? int32_t(std::clamp(std::trunc(p), -1.0e6f, 1.0e6f)) : 0;
            kv.push_back(k);
            w.push_back(t);
            anyWeight = anyWeight || t != 0;
        }
        // Far reductions: every weight truncates to 0, and the pixels under
        // the kernel share the pixel equally instead of leaving it black.
        if (!anyWeight)
            for (size_t t = 0; t < w.size(); ++t)
                w[t] = kv[t] > 0 ? 1 : 0;
        // Leading weights that are zero or negative are dropped, and the window's First moves past
        // them.
        size_t s = 0;
        while (s < w.size() && w[s] <= 0)
            ++s;
        if (s == w.size())
            continue;
        int64_t sum = 0;
        for (size_t t = s; t < w.size(); ++t)
            sum += w[t];
        // Entries whose remaining weights add up to nothing usable, or to more than 32 bits hold,
        // stay empty.
        if (sum <= 0 || sum > INT32_MAX)
            continue;
        // Normalised to 1024; what the rounding leaves over or short is
        // taken from or given to the largest weights, one each, so that the
        // sum is exactly 1024: a plain field keeps its value and no channel
        // sum passes 255.
        int64_t nsum = 0;
        // Example with the triangle kernel at Scale 2: pixel 3 has center 1.5, window 0..3 and raw
        // weights 0, 128, 128, 0. Then s is 1 and sum is 256, so each 128 becomes 512; the
        // trailing zero is cut, giving First 1 with weights 512, 512.
        for (size_t t = s; t < w.size(); ++t) {
            w[t] = platform::MulDiv(w[t], 1024, int32_t(sum));
            nsum += w[t];
        }
        // MulDiv can leave the sum off by a few units; for three equal weights a third of 1024 is
        // not whole, so their sum cannot be exactly 1024.
        if (nsum != 1024) {
            order.clear();
            for (size_t t = s; t < w.size(); ++t)
                order.push_back(t);
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return w[a] > w[b]; });
            int64_t diff = 1024 - nsum;
            // Passes repeat over the weights largest first, one unit each, until the gap closes; a
            // pass that can change nothing (all weights zero while units must be removed) ends the
            // loop.
            while (diff != 0) {
                bool changed = false;
                for (size_t t : order) {
                    if (diff == 0)
                        break;
                    if (diff > 0) {
                        ++w[t];
                        --diff;
                        changed = true;
                    } else if (w[t] > 0) {
                        --w[t];
                        ++diff;
                        changed = true;
                    }
                }
                if (!changed)
                    break;
            }
        }
        // Trailing zero weights are trimmed so the renderers read no useless taps.
        size_t end = w.size();
        while (end > s && w[end - 1] == 0)
            --end;
        // At most MaxWeights weights fit the entry's row of Values; any further ones are left out.
        const size_t count = std::min(end - s, size_t(MaxWeights));
        std::copy(w.begin() + ptrdiff_t(s), w.begin() + ptrdiff_t(s + count), out);
        // First is in source pixels counted from 0: the column of the first kept weight.
        e.First = int32_t(first) + int32_t(s);
        e.WeightsEnd = out + count;
        e.LastIndex = int32_t(count) - 1;
    }
}

// ---- The cache -----------------------------------------------------------

TResampleCache::TResampleCache(bool WithWorkBitmap)
    : FTransparency(std::make_unique<TZTransparency>())
{
    // Marks the kept rectangles empty so the first Prepare cannot count as a reuse; without a work
    // bitmap the cache never keeps a rendering.
    EmptyLastRects();
    if (WithWorkBitmap)
        FWorkBitmap = std::make_unique<TZDataBitMap>();
}

// Reset frees the lists and the work bitmap's image before the members go.
TResampleCache::~TResampleCache() { Reset(); }

// An origin of INT32_MAX and extents of -1 make the containment test in Prepare fail for every
// source rectangle with Right >= Left.
void TResampleCache::EmptyLastRects()
{
    FLastSrc[0] = FLastSrc[1] = INT32_MAX;
    FLastSrc[2] = FLastSrc[3] = -1;
    FLastDest[0] = FLastDest[1] = INT32_MAX;
    FLastDest[2] = FLastDest[3] = -1;
}

// Swapping with empty vectors gives their memory back. Scales of -1 and counts of 0 make the next
// Prepare rebuild, since ResampleDataRect passes only positive scales.
void TResampleCache::Reset()
{
    TWeightList().swap(FXWeights);
    TWeightList().swap(FYWeights);
    std::vector<int32_t>().swap(FXValues);
    std::vector<int32_t>().swap(FYValues);
    FXFirst = FYFirst = 0;
    FSrcRect = TRect{};
    FScaleX = FScaleY = -1.0;
    FListScaleX = FListScaleY = -1.0;
    FCountX = FCountY = 0;
    FMaxWeights = 0;
    FSupport = 0;
    FFilterFunc = nullptr;
    FFilter = 0;
    FXBufferSize = FYBufferSize = 0;
    FValid = false;
    if (FWorkBitmap && FWorkBitmap->HasImage())
        FWorkBitmap->FreeImage();
    EmptyLastRects();
}

namespace {

// Largest weight buffer a cache builds (entries x weights per entry).
constexpr int64_t kMaxWeightValues = int64_t(1) << 26;

// Per-axis parameters of BuildWeights for a scale.
void AxisParams(double Scale, float Radius, float& Support, float& WeightScale, float& ArgScale)
{
    // Enlarging keeps the kernel at its own width, with weights on a 256 scale. Reducing by Scale
    // widens the support to Radius / Scale source pixels, squeezes the kernel argument by Scale
    // and lowers the weight scale to 256 x Scale. Triangle at Scale 0.5: support 2, argument scale
    // 0.5, weight scale 128.
    if (Scale >= 1.0) {
        Support = Radius;
        WeightScale = 256.0f;
        ArgScale = 1.0f;
    } else {
        Support = float(Radius / Scale);
        WeightScale = float(256.0 * Scale);
        ArgScale = float(Scale);
    }
}

} // namespace

// Decides whether the kept rendering can be shown again: FValid ends true only when the list
// parameters match, the source rectangle lies inside the kept one and the transparency matches;
// otherwise the new rectangles and transparency are taken. Returns false only when the entry
// counts or MaxWeights are out of range.
bool TResampleCache::Prepare(const TRect& DataRect, int32_t MaxWeights, const TZTransparency* Transparency,
                             const TRect& DestRect, const TRect& SrcRect, TResamplingFilter Filter,
                             TFilterFunction FilterFunc, float Support, double ScaleY, double ScaleX)
{
    // Stays true unless the list parameters changed, in which case everything kept is dropped.
    FValid = true;
    if (DataRect != FSrcRect || ScaleX != FScaleX || ScaleY != FScaleY || Support != FSupport || Filter != FFilter ||
        FCountX <= 0 || FCountY <= 0) {
        Reset();
        FValid = false;
        double sx = ScaleX, sy = ScaleY;
        // For the filters from sfTriangle to sfSpline, the lists use the ratio of the rectangles'
        // spans, so the first and last source pixels land on the first and last destination
        // pixels: source 0..10 onto destination 0..21 gives 21 / 10 = 2.1 instead of a passed 2.
        if (AlignEndPixels && Filter >= sfTriangle && Filter <= sfSpline) {
            if (SrcRect.Right > SrcRect.Left)
                sx = double(DestRect.Right - DestRect.Left) / double(SrcRect.Right - SrcRect.Left);
            if (SrcRect.Bottom > SrcRect.Top)
                sy = double(DestRect.Bottom - DestRect.Top) / double(SrcRect.Bottom - SrcRect.Top);
        }
        const double dw = double(DataRect.Right) - DataRect.Left + 1;
        const double dh = double(DataRect.Bottom) - DataRect.Top + 1;
        // Entries cover the whole data extent scaled, plus 10 to spare: 100 data columns at scale
        // 2 give 210 entries.
        const double cx = std::nearbyint(dw * sx + 10), cy = std::nearbyint(dh * sy + 10);
        // NaN or out-of-range counts are refused here, before the new parameters are stored,
        // though the Reset above has already run.
        if (!(cx >= 1 && cy >= 1) || cx > double(INT32_MAX) || cy > double(INT32_MAX) || MaxWeights < 1 ||
            MaxWeights > kMaxWeightValues)
            return false;
        FSrcRect = DataRect;
        FMaxWeights = MaxWeights;
        FSupport = Support;
        FFilterFunc = FilterFunc;
        FFilter = Filter;
        FCountX = int32_t(cx);
        FCountY = int32_t(cy);
        FListScaleX = sx;
        FListScaleY = sy;
        FScaleX = ScaleX;
        FScaleY = ScaleY;
    }
    // Reuse needs a work bitmap holding the last rendering and a source rectangle inside the last
    // one, whose right and bottom are its origin plus extent minus 1.
    FValid = FValid && FWorkBitmap && SrcRect.Left >= FLastSrc[0] && SrcRect.Top >= FLastSrc[1] &&
             int64_t(SrcRect.Right) <= int64_t(FLastSrc[0]) + FLastSrc[2] - 1 &&
             int64_t(SrcRect.Bottom) <= int64_t(FLastSrc[1]) + FLastSrc[3] - 1;
    // No transparency counts as an empty one, so that switching it off
    // renders afresh.
    static const TZTransparency kNone;
    const TZTransparency& t = Transparency ? *Transparency : kNone;
    // A modified alpha mask forces a rendering even when it is the same object; TakeRects clears
    // its flag.
    FValid = FValid && t.Mode() == FTransparency->Mode() && t.Opacity() == FTransparency->Opacity() &&
             t.TranspColor() == FTransparency->TranspColor() && t.AlphaMask == FTransparency->AlphaMask &&
             !(t.AlphaMask && t.AlphaMask->Modified());
    if (FValid)
        return true;
    // After TakeRects, FValid is false, so the caller renders afresh; true here means only that
    // the cache is usable.
    TakeRects(Transparency, DestRect, SrcRect);
    return true;
}

// Builds only the part of each list that the drawn destination pixels need, keeping lists that
// already cover them; false means even the bare drawn ranges would exceed kMaxWeightValues.
bool TResampleCache::PrepareWeights(const TRect& Drawn)
{
    if (FCountX <= 0 || FCountY <= 0 || FMaxWeights < 1)
        return false;
    // The drawn pixels that have entries at all.
    const int64_t x0 = std::max<int64_t>(Drawn.Left, 0), x1 = std::min<int64_t>(Drawn.Right, FCountX - 1);
    const int64_t y0 = std::max<int64_t>(Drawn.Top, 0), y1 = std::min<int64_t>(Drawn.Bottom, FCountY - 1);
    // An empty range counts as covered; otherwise a..b must lie inside first .. first + size - 1.
    auto covered = [](int64_t a, int64_t b, int32_t first, size_t size) {
        return a > b || (a >= first && b < int64_t(first) + int64_t(size));
    };
    bool needX = !covered(x0, x1, FXFirst, FXWeights.size());
    bool needY = !covered(y0, y1, FYFirst, FYWeights.size());
    if (!needX && !needY)
        return true;
    // The part to build: the drawn pixels and, when the lists stay small
    // enough, half their extent plus 64 on either side.
    struct TRange {
        int64_t First = 0, Count = 0;
    };
    // Drawn pixels 100..299 with margin get 200 / 2 + 64 = 164 on each side, so entries run from 0
    // to 463, clipped to the list's count.
    auto range = [](int64_t a, int64_t b, int32_t count, bool margin) {
        TRange r;
        if (a > b)
            return r;
        const int64_t m = margin ? (b - a + 1) / 2 + 64 : 0;
        r.First = std::max<int64_t>(a - m, 0);
        r.Count = std::min<int64_t>(b + m, int64_t(count) - 1) - r.First + 1;
        return r;
    };
    TRange rx{FXFirst, int64_t(FXWeights.size())}, ry{FYFirst, int64_t(FYWeights.size())};
    // Margins are tried first. If both lists together would be too big, both are rebuilt for the
    // drawn pixels alone, and if that is still too big nothing is built.
    for (bool margin : {true, false}) {
        if (needX)
            rx = range(x0, x1, FCountX, margin);
        if (needY)
            ry = range(y0, y1, FCountY, margin);
        // The budget counts both lists, including one kept unchanged.
        if ((rx.Count + ry.Count) * int64_t(FMaxWeights) <= kMaxWeightValues)
            break;
        if (!margin)
            return false;
        needX = needY = true; // then both lists for the drawn pixels alone
    }
    // Source counts are the data rectangle's extents; the lists index source columns and rows from
    // 0 to extent - 1.
    const double dw = double(FSrcRect.Right) - FSrcRect.Left + 1;
    const double dh = double(FSrcRect.Bottom) - FSrcRect.Top + 1;
    float support, weightScale, argScale;
    if (needY) {
        AxisParams(FListScaleY, FSupport, support, weightScale, argScale);
        BuildWeights(FYWeights, FYValues, FMaxWeights, FFilterFunc, support, int32_t(dh), weightScale, argScale,
                     FListScaleY, int32_t(ry.Count), int32_t(ry.First));
        FYFirst = int32_t(ry.First);
        // Recorded in bytes: entries times weights per entry times 4.
        FYBufferSize = int32_t(ry.Count * FMaxWeights * 4);
    }
    if (needX) {
        AxisParams(FListScaleX, FSupport, support, weightScale, argScale);
        BuildWeights(FXWeights, FXValues, FMaxWeights, FFilterFunc, support, int32_t(dw), weightScale, argScale,
                     FListScaleX, int32_t(rx.Count), int32_t(rx.First));
        FXFirst = int32_t(rx.First);
        FXBufferSize = int32_t(rx.Count * FMaxWeights * 4);
    }
    return true;
}

// Records the new rectangles as origin plus width and height from their inclusive corners, copies
// the transparency for later comparison, and sizes the work bitmap to the destination rectangle.
void TResampleCache::TakeRects(const TZTransparency* Transparency, const TRect& DestRect, const TRect& SrcRect)
{
    static const TZTransparency kNone;
    const TZTransparency& t = Transparency ? *Transparency : kNone;
    FValid = false;
    // Clearing the mask's modified flag lets the next Prepare tell a later edit of the mask from
    // this one.
    if (t.AlphaMask)
        t.AlphaMask->SetModified(false);
    FTransparency->Assign(t);
    FLastSrc[0] = SrcRect.Left;
    FLastSrc[1] = SrcRect.Top;
    FLastSrc[2] = SrcRect.Right - SrcRect.Left + 1;
    FLastSrc[3] = SrcRect.Bottom - SrcRect.Top + 1;
    FLastDest[0] = DestRect.Left;
    FLastDest[1] = DestRect.Top;
    FLastDest[2] = DestRect.Right - DestRect.Left + 1;
    FLastDest[3] = DestRect.Bottom - DestRect.Top + 1;
    // A new image is made only when the size differs, with 4 channels of type 3, the type that
    // TRowSource reads directly as 4-byte pixels.
    if (FWorkBitmap && (!FWorkBitmap->HasImage() || FWorkBitmap->DataWidth() != FLastDest[2] ||
                        FWorkBitmap->DataHeight() != FLastDest[3]))
        FWorkBitmap->CreateDataImage(mmMemory, "", FLastDest[2], FLastDest[3], 4, 3, true);
}

// ---- Rendering -----------------------------------------------------------

namespace {

// How a rendering treats transparency, from the drawing mode number.
struct TRenderMode {
    bool Transparent = false; // anything but a plain copy
    bool PerPixel = false;    // per-pixel alpha from mask, key or fourth byte
    // Alpha comes from the transparency's alpha mask bitmap.
    bool Mask = false;
    // Alpha comes from the source's own fourth byte.
    bool Alpha32 = false;
    // Pixels of KeyColour get alpha 0.
    bool Key = false;
    // Mask or fourth-byte alpha a is taken as 255 - a.
    bool Invert = false;
    // Taken from the transparency when bit 1 of the mode number is set; otherwise fully opaque.
    uint8_t Opacity = 255;
    uint32_t KeyColour = 0;
    const TZDataBitMap* MaskBitmap = nullptr;
};

TRenderMode RenderModeOf(const TZDataBitMap* Source, const TZTransparency* T)
{
    TRenderMode r;
    const int m = TransparencyModeNumber(Source, T);
    if (m == 0)
        return r;
    r.Transparent = true;
    r.Key = m & 1;
    r.Mask = m >= 4 && m < 8;
    r.Alpha32 = m >= 8;
    r.PerPixel = r.Key || r.Mask || r.Alpha32;
    r.Opacity = (m & 2) ? T->Opacity() : 255;
    r.Invert = T->InvertAlpha();
    r.KeyColour = TransparencyKey(Source, *T);
    r.MaskBitmap = T->AlphaMask;
    return r;
}

// Source rows seen as 4-byte display pixels from column S on, the fourth
// byte being the pixel's alpha when per-pixel alpha is in use. Rows are
// converted once and kept in a small ring while the vertical windows pass.
class TRowSource {
public:
    // Rows are read from column S for Count pixels; Slots sets the ring size for converted rows.
    TRowSource(const TZDataBitMap* Source, const TRenderMode& M, int32_t S, int32_t Count, int32_t Slots)
        : FSource(Source), FMode(M), FS(S), FCount(Count), FConv(Source)
    {
        // Type-3 rows are used in place when no per-pixel alpha is needed, or when the fourth byte
        // is the alpha unchanged; every other case converts rows into the ring, which is allocated
        // only then.
        FDirect = Source->DataType() == 3 && !(M.PerPixel && (M.Key || M.Mask || M.Invert || !M.Alpha32));
        if (!FDirect) {
            FSlots = std::max(Slots, 1);
            FRows.assign(size_t(FSlots), -1);
            FBuf.resize(size_t(FSlots) * size_t(Count) * 4);
        }
    }

    bool Direct() const { return FDirect; }
    int32_t Slots() const { return FSlots; }

    // The pointer stays valid until another row with the same slot is converted; direct rows point
    // into the source itself.
    const uint8_t* Row(int32_t y)
    {
        const uint8_t* src = FSource->Rows()[size_t(y)];
        if (FDirect)
            return src + int64_t(FS) * 4;
        // Row y lives in slot y mod Slots, so any Slots consecutive rows are all held at once.
        const size_t slot = size_t(y % FSlots);
        uint8_t* out = FBuf.data() + slot * size_t(FCount) * 4;
        // A row already converted is returned without work.
        if (FRows[slot] == y)
            return out;
        FRows[slot] = y;
        FConv.Convert(src, FS, FCount, out);
        // The fourth byte is rewritten as the alpha: taken from the mask, else from the converted
        // fourth byte, else 255; it is inverted when asked, and set to 0 for key-coloured pixels.
        if (FMode.PerPixel) {
            const uint8_t* mask = FMode.Mask ? FMode.MaskBitmap->Rows()[size_t(y)] + FS : nullptr;
            for (int32_t i = 0; i < FCount; ++i) {
                uint8_t* p = out + size_t(i) * 4;
                uint8_t a = 255;
                if (FMode.Mask)
                    a = mask[i];
                else if (FMode.Alpha32)
                    a = p[3];
                if ((FMode.Mask || FMode.Alpha32) && FMode.Invert)
                    a = uint8_t(255 - a);
                // A key-coloured pixel adds its colour but no alpha.
                if (FMode.Key && (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16)) == FMode.KeyColour)
                    a = 0;
                p[3] = a;
            }
        }
        return out;
    }

private:
    const TZDataBitMap* FSource;
    TRenderMode FMode;
    int32_t FS;
    int32_t FCount;
    // Fills a ring slot's 4-byte pixels from a source row of the source's data type.
    TDataRowConverter FConv;
    bool FDirect = false;
    int32_t FSlots = 1;
    // The row held in each slot, or -1 when none.
    std::vector<int32_t> FRows;
    std::vector<uint8_t> FBuf;
};

#ifdef VEXO_HAVE_AVX2_PATH
// The weighted sums of VerticalRow 32 bytes at a time, on processors that have
// AVX2 (the same steps in each 16-byte half); returns the bytes done.
__attribute__((target("avx2"))) size_t VerticalRowAvx2(const uint8_t* const* Rows, const int32_t* W, int32_t Taps,
                                                        uint8_t* Out, size_t Bytes, int32_t Bias)
{
    // Each of the four accumulators holds eight 32-bit sums starting at Bias; the taps go in
    // pairs, as in VerticalRow's SSE2 loop.
    size_t i = 0;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bias = _mm256_set1_epi32(Bias);
    for (; i + 32 <= Bytes; i += 32) {
        __m256i a0 = bias, a1 = bias, a2 = bias, a3 = bias;
        for (int32_t t = 0; t < Taps; t += 2) {
            const bool pair = t + 1 < Taps;
            // Packs the weight pair into one 32-bit lane: W[t] in the low 16 bits, and W[t + 1]
            // (or 0 for an odd last tap) in the high; each weight must fit 16 bits signed, which
            // holds for weights normalised to 1024.
            const __m256i wv =
                _mm256_set1_epi32(int32_t((uint32_t(W[t]) & 0xFFFF) | (pair ? uint32_t(W[t + 1]) << 16 : 0)));
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Rows[t] + i));
            const __m256i y = pair ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Rows[t + 1] + i)) : zero;
            const __m256i xl = _mm256_unpacklo_epi8(x, zero), xh = _mm256_unpackhi_epi8(x, zero);
            const __m256i yl = _mm256_unpacklo_epi8(y, zero), yh = _mm256_unpackhi_epi8(y, zero);
            // Samples of the two rows are interleaved as 16-bit pairs, so madd gives W[t] x row t
            // + W[t + 1] x row t + 1 for each byte position, in 32 bits.
            a0 = _mm256_add_epi32(a0, _mm256_madd_epi16(_mm256_unpacklo_epi16(xl, yl), wv));
            a1 = _mm256_add_epi32(a1, _mm256_madd_epi16(_mm256_unpackhi_epi16(xl, yl), wv));
            a2 = _mm256_add_epi32(a2, _mm256_madd_epi16(_mm256_unpacklo_epi16(xh, yh), wv));
            a3 = _mm256_add_epi32(a3, _mm256_madd_epi16(_mm256_unpackhi_epi16(xh, yh), wv));
        }
        // The arithmetic shift by 10 divides by 1024, the weight total. The saturating packs then
        // limit each value first to 16 bits and then to 0..255, keeping byte order because unpack
        // and pack both work within each 16-byte half.
        a0 = _mm256_srai_epi32(a0, 10);
        a1 = _mm256_srai_epi32(a1, 10);
        a2 = _mm256_srai_epi32(a2, 10);
        a3 = _mm256_srai_epi32(a3, 10);
        const __m256i lo = _mm256_packs_epi32(a0, a1), hi = _mm256_packs_epi32(a2, a3);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

// Asked of the processor once during static initialisation, so builds that include the AVX2 path
// still run on processors without it.
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// out[i] := (Bias + sum over t of W[t] x Rows[t][i]) >> 10, limited to 0..255,
// for the Bytes bytes of a row.
void VerticalRow(const uint8_t* const* Rows, const int32_t* W, int32_t Taps, uint8_t* Out, size_t Bytes,
                 int32_t Bias = 0)
{
    size_t i = 0;
#ifdef VEXO_HAVE_AVX2_PATH
    // i counts the bytes done so far; each later loop carries on from it.
    if (kHasAvx2)
        i = VerticalRowAvx2(Rows, W, Taps, Out, Bytes, Bias);
#endif
#ifdef __SSE2__
    // Two taps at a time: the samples of both rows interleaved as 16-bit
    // pairs, multiplied by the weight pair and added in one step.
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi32(Bias);
    // With 40 bytes, AVX2 does 32 and this loop none, since 48 would overrun; without AVX2 this
    // loop does 32 and the scalar loop the last 8.
    for (; i + 16 <= Bytes; i += 16) {
        __m128i a0 = bias, a1 = bias, a2 = bias, a3 = bias;
        for (int32_t t = 0; t < Taps; t += 2) {
            const bool pair = t + 1 < Taps;
            const __m128i wv =
                _mm_set1_epi32(int32_t((uint32_t(W[t]) & 0xFFFF) | (pair ? uint32_t(W[t + 1]) << 16 : 0)));
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[t] + i));
            const __m128i y = pair ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(Rows[t + 1] + i)) : zero;
            const __m128i xl = _mm_unpacklo_epi8(x, zero), xh = _mm_unpackhi_epi8(x, zero);
            const __m128i yl = _mm_unpacklo_epi8(y, zero), yh = _mm_unpackhi_epi8(y, zero);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(xl, yl), wv));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(xl, yl), wv));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(xh, yh), wv));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(xh, yh), wv));
        }
        a0 = _mm_srai_epi32(a0, 10);
        a1 = _mm_srai_epi32(a1, 10);
        a2 = _mm_srai_epi32(a2, 10);
        a3 = _mm_srai_epi32(a3, 10);
        const __m128i lo = _mm_packs_epi32(a0, a1), hi = _mm_packs_epi32(a2, a3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    // Scalar tail, and the whole row without SIMD. Two weights of 512 on samples 100 and 201 give
    // 154112 >> 10 = 150, or 151 with a Bias of 512.
    for (; i < Bytes; ++i) {
        int32_t sum = Bias;
        for (int32_t t = 0; t < Taps; ++t)
            sum += W[t] * Rows[t][i];
        sum >>= 10;
        Out[i] = uint8_t(sum < 0 ? 0 : (sum > 255 ? 255 : sum));
    }
}

// One horizontal window, clipped to the columns of the vertical pass.
struct THorzTap {
    int32_t TargetX = 0;
    int32_t Offset = 0; // byte offset in the vertical row
    int32_t Count = 0;  // 0: no source
    const int32_t* Weights = nullptr;
    int32_t Pairs = 0;  // index of the first weight pair (two 16-bit weights, the odd last with 0)
};

// The four channel sums of a horizontal window, shifted and limited to 0..255.
// Pairs holds the weights two by two; the pixel after an odd window's last
// one is read and weighted 0 (the vertical row has room behind its end).
inline void HorizontalPixel(const uint8_t* P, const int32_t* W, const int32_t* Pairs, int32_t Count, uint8_t* Out,
                            int32_t Bias = 0)
{
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = _mm_set1_epi32(Bias);
    // Each step reads two pixels (8 bytes); for an odd Count, the last step's second pixel is read
    // beyond the window and weighted 0 by the pair's high half.
    for (int32_t t = 0; t < Count; t += 2, P += 8, ++Pairs) {
        // [b0 g0 r0 a0 b1 g1 r1 a1] -> [b0 b1 g0 g1 r0 r1 a0 a1] times the weight pair.
        const __m128i p = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(P)), zero);
        const __m128i x = _mm_unpacklo_epi16(p, _mm_srli_si128(p, 8));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(x, _mm_set1_epi32(*Pairs)));
    }
    // Divides by 1024 and packs the four channel sums, saturating, to bytes in one 32-bit store.
    acc = _mm_srai_epi32(acc, 10);
    const int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(acc, zero), zero));
    std::memcpy(Out, &packed, 4);
#else
    (void)Pairs;
    // Without SSE2, the plain weights are used one by one and Pairs is ignored.
    int32_t s[4] = {Bias, Bias, Bias, Bias};
    for (int32_t t = 0; t < Count; ++t, P += 4)
        for (int c = 0; c < 4; ++c)
            s[c] += W[t] * P[c];
    for (int c = 0; c < 4; ++c)
        Out[c] = uint8_t(std::clamp(s[c] >> 10, 0, 255));
#endif
}

// Worker threads kept for the renderings: starting threads for every
// rendering would cost as much as a small rendering itself. Run hands out
// the parts 0 .. Count - 1 to the workers and the calling thread and returns
// when all are done; one Run at a time.
class TBandPool {
public:
    // One pool for the process, made on first use, so its threads start only when the first banded
    // rendering asks for it.
    static TBandPool& Instance()
    {
        static TBandPool pool;
        return pool;
    }

    int32_t Threads() const { return int32_t(FThreads.size()) + 1; }

    // Fn must accept parts from several threads at once; the first exception any part throws is
    // rethrown here after every part has ended.
    void Run(int32_t Count, const std::function<void(int32_t)>& Fn)
    {
        // A single part, or a pool with no workers, runs inline without locking.
        if (Count <= 1 || FThreads.empty()) {
            for (int32_t b = 0; b < Count; ++b)
                Fn(b);
            return;
        }
        // FRunMutex keeps a second Run from replacing the job while the first one's parts are
        // still being handed out.
        std::lock_guard<std::mutex> one(FRunMutex);
        std::unique_lock<std::mutex> lk(FMutex);
        FJob = &Fn;
        FNext = 0;
        FTotal = Count;
        FRemaining = Count;
        FError = nullptr;
        FWake.notify_all();
        // The calling thread takes parts too, taking the next number under the lock like the
        // workers do.
        while (FNext < FTotal) {
            const int32_t b = FNext++;
            lk.unlock();
            Do(Fn, b);
            lk.lock();
            --FRemaining;
        }
        // Waits for parts still running on workers; FJob is cleared only after them, and by then
        // FNext has reached FTotal, so no worker picks up a stale job.
        FDone.wait(lk, [this] { return FRemaining == 0; });
        FJob = nullptr;
        if (FError)
            std::rethrow_exception(std::exchange(FError, nullptr));
    }

    // Stops and joins the workers when the pool is destroyed; FStop is set under FMutex, so a
    // worker cannot miss the wake-up between its check and its wait.
    ~TBandPool()
    {
        {
            std::lock_guard<std::mutex> lk(FMutex);
            FStop = true;
        }
        FWake.notify_all();
        for (std::thread& t : FThreads)
            t.join();
    }

private:
    TBandPool()
    {
        // Up to seven workers: the processor count limited to 1..8, minus the calling thread.
        const int32_t n = std::clamp(platform::ProcessorCount(), 1, 8) - 1;
        for (int32_t i = 0; i < n; ++i)
            FThreads.emplace_back([this] { Work(); });
    }

    // Runs one part and keeps only the first exception, so the other parts still finish and the
    // pool's counts stay right.
    void Do(const std::function<void(int32_t)>& Fn, int32_t B)
    {
        try {
            Fn(B);
        } catch (...) {
            std::lock_guard<std::mutex> lk(FErrorMutex);
            if (!FError)
                FError = std::current_exception();
        }
    }

    void Work()
    {
        std::unique_lock<std::mutex> lk(FMutex);
        for (;;) {
            // Wakes for a stop, or for a job with parts not yet taken.
            FWake.wait(lk, [this] { return FStop || (FJob && FNext < FTotal); });
            if (FStop)
                return;
            const int32_t b = FNext++;
            const std::function<void(int32_t)>* job = FJob;
            lk.unlock();
            Do(*job, b);
            lk.lock();
            // The last part to finish wakes the caller waiting in Run.
            if (--FRemaining == 0)
                FDone.notify_all();
        }
    }

    std::vector<std::thread> FThreads;
    std::mutex FRunMutex;
    std::mutex FMutex;
    std::mutex FErrorMutex;
    std::condition_variable FWake;
    std::condition_variable FDone;
    // The job of the current Run; it points at the caller's function, which lives until Run
    // returns.
    const std::function<void(int32_t)>* FJob = nullptr;
    // The next part number to hand out.
    int32_t FNext = 0;
    int32_t FTotal = 0;
    // Parts not yet finished.
    int32_t FRemaining = 0;
    std::exception_ptr FError;
    bool FStop = false;
};

// Everything a band needs, shared read-only between the bands of one Render.
struct TRenderJob {
    TZDataBitMap* Source;
    TZBitmap* Target;
    const TResampleCache* Cache;
    const TRenderMode* Mode;
    const std::vector<THorzTap>* Taps;
    const std::vector<int32_t>* Pairs;
    // S and N are the first column and width of the vertical pass; OriginY is the target row of
    // destination row 0; DataH is the number of source rows that exist.
    int32_t S, N, OriginY, DataH;
    TRect DestRect;
    bool ToWork;
};

// One target row from a vertical row. Kind 0: colour only (the fourth byte
// stays); 1: premultiplied into the work bitmap; 2: per-pixel alpha and
// opacity onto Dest; 3: opacity onto Dest.
template <int Kind>
void HorizontalRow(const TRenderJob& J, const uint8_t* V, uint8_t* Dst)
{
    const TRenderMode& M = *J.Mode;
    const TOpacityTables& T = OpacityTables();
    // to scales by the opacity and tr by its complement; for Opacity 255 they are the identity and
    // zero.
    const uint8_t* to = T[M.Opacity];
    const uint8_t* tr = T[255 - M.Opacity];
    const int32_t* pairs = J.Pairs->data();
    for (const THorzTap& h : *J.Taps) {
        uint8_t* d = Dst + int64_t(h.TargetX) * 4;
        // A window with no source column leaves the pixel all zero, alpha included.
        if (h.Count == 0) {
            std::memset(d, 0, 4);
            continue;
        }
        uint8_t px[4];
        const uint8_t* p = V + h.Offset;
        // A single full weight copies the pixel without arithmetic.
        if (h.Count == 1 && h.Weights[0] == 1024)
            std::memcpy(px, p, 4);
        else
            HorizontalPixel(p, h.Weights, pairs + h.Pairs, h.Count, px);
        if constexpr (Kind == 0) {
            d[0] = px[0];
            d[1] = px[1];
            d[2] = px[2];
        } else if constexpr (Kind == 1) {
            // Premultiplied: alpha is the pixel's alpha times the opacity (or the opacity alone),
            // and the colour is scaled by it. Opacity 128 with alpha 200 gives 100, and colour 255
            // becomes 100.
            const uint8_t al = M.PerPixel ? to[px[3]] : M.Opacity;
            const uint8_t* ta = T[al];
            d[0] = ta[px[0]];
            d[1] = ta[px[1]];
            d[2] = ta[px[2]];
            d[3] = al;
        } else if constexpr (Kind == 2) {
            // Mixes the pixel over the destination by its alpha, then mixes that with the old
            // destination by the opacity; with alpha and opacity both 255, the pixel replaces the
            // destination.
            const uint8_t* ta = T[px[3]];
            const uint8_t* tb = T[255 - px[3]];
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t(to[uint8_t(ta[px[c]] + tb[d[c]])] + tr[d[c]]);
        } else {
            // Opacity only: opacity 128 puts colour 200 over 100 as T[128][200] + T[127][100] =
            // 100 + 49 = 149.
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t(to[px[c]] + tr[d[c]]);
        }
    }
}

// Destination rows K0..K1 - 1 (all inside the target).
void RenderRows(const TRenderJob& J, int64_t K0, int64_t K1)
{
    const TRenderMode& M = *J.Mode;
    const TResampleCache& C = *J.Cache;
    // Each band has its own row source and buffers, so bands write nothing in common except their
    // own target rows; the ring holds one more row than the longest window, up to 64.
    TRowSource rows(J.Source, M, J.S, J.N, C.FMaxWeights + 1 < 64 ? C.FMaxWeights + 1 : 64);
    // Room behind the row for the pixel read after an odd window.
    std::vector<uint8_t> vertBuf(size_t(J.N) * 4 + 16, 0);
    const std::span<uint8_t> vert(vertBuf.data(), size_t(J.N) * 4);
    // One pointer per tap of the longest window.
    std::vector<const uint8_t*> srcRows(size_t(std::max(C.FMaxWeights, 1)));
    for (int64_t k = K0; k < K1; ++k) {
        // Vertical pass over the columns S..U.
        const TWeightEntry* e = C.YWeight(int64_t(J.DestRect.Top) + k);
        // Rows without an entry, or whose window reaches past the source rows or the pointer
        // array, get a zero vertical row.
        if (!e || e->LastIndex < 0 || e->First < 0 || int64_t(e->First) + e->LastIndex >= J.DataH ||
            size_t(e->LastIndex) >= srcRows.size()) {
            std::fill(vert.begin(), vert.end(), 0);
        } else if (e->LastIndex == 0 && e->Weights[0] == 1024) {
            // A single full weight copies the source row without arithmetic.
            std::memcpy(vert.data(), rows.Row(e->First), vert.size());
        } else if (rows.Direct()) {
            // Direct rows are the source rows themselves, so all taps can be gathered at once.
            for (int32_t t = 0; t <= e->LastIndex; ++t)
                srcRows[size_t(t)] = rows.Row(e->First + t);
            VerticalRow(srcRows.data(), e->Weights, e->LastIndex + 1, vert.data(), vert.size());
        } else {
            // Converted rows live in a ring that may hold fewer rows than
            // the window: the window is taken in parts that fit.
            const int32_t part = rows.Slots();
            std::vector<int32_t> acc;
            // A window that fits the ring keeps all its rows converted together, because
            // consecutive rows fill distinct slots.
            if (e->LastIndex + 1 <= part) {
                for (int32_t t = 0; t <= e->LastIndex; ++t)
                    srcRows[size_t(t)] = rows.Row(e->First + t);
                VerticalRow(srcRows.data(), e->Weights, e->LastIndex + 1, vert.data(), vert.size());
            } else {
                // A longer window would overwrite rows still needed, so it is summed one row at a
                // time into 32-bit integers.
                acc.assign(vert.size(), 0);
                for (int32_t t = 0; t <= e->LastIndex; ++t) {
                    const uint8_t* r = rows.Row(e->First + t);
                    const int32_t w = e->Weights[t];
                    for (size_t i = 0; i < vert.size(); ++i)
                        acc[i] += w * r[i];
                }
                for (size_t i = 0; i < vert.size(); ++i)
                    vert[i] = uint8_t(std::clamp(acc[i] >> 10, 0, 255));
            }
        }
        // Horizontal pass into the target row.
        uint8_t* dst = J.Target->Rows()[size_t(int64_t(J.OriginY) + k)];
        // Kind 0 for plain copies, 1 when rendering into the work bitmap, otherwise 2 or 3 onto
        // the destination, depending on whether alpha is per pixel.
        if (!M.Transparent)
            HorizontalRow<0>(J, vert.data(), dst);
        else if (J.ToWork)
            HorizontalRow<1>(J, vert.data(), dst);
        else if (M.PerPixel)
            HorizontalRow<2>(J, vert.data(), dst);
        else
            HorizontalRow<3>(J, vert.data(), dst);
    }
}

// Renders destination rectangle DestRect into Target with its top-left at (OriginX, OriginY),
// clipped to the target; the cache must already hold weight entries for the drawn pixels.
void Render(TZDataBitMap* Source, const TRect& SrcRect, TZBitmap* Target, int32_t OriginX, int32_t OriginY,
            const TRect& DestRect, const TResampleCache& C, const TRenderMode& M, bool ToWork)
{
    const int32_t dataW = Source->DataWidth();
    const int32_t dataH = std::min<int32_t>(Source->DataHeight(), int32_t(Source->Rows().size()));
    // The vertical pass covers the source rectangle widened by MaxWeights on each side, so every
    // horizontal window near its edges finds its columns.
    const int32_t S = std::max(0, SrcRect.Left - C.FMaxWeights);
    const int32_t U = std::min(dataW - 1, int32_t(std::min<int64_t>(int64_t(SrcRect.Right) + C.FMaxWeights, INT32_MAX)));
    if (U < S || dataH <= 0)
        return;
    if (M.Mask && !UsableAlphaMask(Source, M.MaskBitmap))
        return;
    const int32_t n = U - S + 1;
    const int64_t destW = int64_t(DestRect.Right) - DestRect.Left + 1;
    const int64_t destH = int64_t(DestRect.Bottom) - DestRect.Top + 1;
    const int32_t targetW = Target->Width();
    const int32_t targetH = std::min<int32_t>(Target->Height(), int32_t(Target->Rows().size()));

    // Horizontal windows of the target columns that exist.
    std::vector<THorzTap> taps;
    // Destination columns left of the target are skipped and the loop stops at the target's right
    // edge, so the taps serve the visible target columns in order.
    for (int64_t j = 0; j < destW; ++j) {
        const int64_t tx = int64_t(OriginX) + j;
        if (tx < 0)
            continue;
        if (tx >= targetW)
            break;
        THorzTap h;
        h.TargetX = int32_t(tx);
        if (const TWeightEntry* x = C.XWeight(int64_t(DestRect.Left) + j)) {
            const TWeightEntry& e = *x;
            int32_t first = e.First, count = e.LastIndex + 1;
            const int32_t* w = e.Weights;
            // The window never leaves the columns of the vertical pass.
            if (count > 0 && first < S) {
                // Example: First 3, four weights and S 5 skip two weights, leaving two from column
                // 5; a clipped window no longer sums to 1024.
                int32_t skip = std::min(count, S - first);
                w += skip;
                count -= skip;
                first = S;
            }
            // The same cut on the right, against the last column U.
            if (count > 0 && int64_t(first) + count - 1 > U)
                count = std::max(0, U - first + 1);
            if (count > 0) {
                h.Offset = (first - S) * 4;
                h.Count = count;
                h.Weights = w;
            }
        }
        taps.push_back(h);
    }
    if (taps.empty())
        return;
    // The destination rows inside the target.
    const int64_t k0 = std::max<int64_t>(0, -int64_t(OriginY));
    // Destination rows k0..k1 - 1 land in target rows from 0 up to targetH - 1.
    const int64_t k1 = std::min<int64_t>(destH, int64_t(targetH) - OriginY);
    if (k1 <= k0)
        return;
    // Pairs the weights into 32-bit words for HorizontalPixel, laid out as in VerticalRow, with
    // each window's pairs starting at h.Pairs.
    std::vector<int32_t> pairs;
    for (THorzTap& h : taps) {
        h.Pairs = int32_t(pairs.size());
        for (int32_t t = 0; t < h.Count; t += 2)
            pairs.push_back(int32_t((uint32_t(h.Weights[t]) & 0xFFFF) |
                                    (t + 1 < h.Count ? uint32_t(h.Weights[t + 1]) << 16 : 0)));
    }
    const TRenderJob job{Source, Target, &C, &M, &taps, &pairs, S, n, OriginY, dataH, DestRect, ToWork};
    // Bands of rows on worker threads: every row is independent of the
    // others, so the picture is the same whatever the number of bands.
    const int64_t rows = k1 - k0;
    TBandPool& pool = TBandPool::Instance();
    // Up to three bands per thread, at most 48, and at least 8 rows per band.
    int64_t bands = std::min<int64_t>({int64_t(pool.Threads()) * 3, 48, rows / 8});
    // When the vertical pass has fewer than 16384 pixels, or only one band would result, the rows
    // are rendered on this thread alone.
    if (int64_t(n) * rows < 16384 || bands < 2) {
        RenderRows(job, k0, k1);
        return;
    }
    // The band count is then recomputed from the step so that no band is empty: 200 rows in 24
    // bands give a step of 9 and 23 bands, the last with 2 rows.
    const int64_t step = (rows + bands - 1) / bands;
    bands = (rows + step - 1) / step;
    // Band b covers rows from k0 + b x step for one step, or up to k1.
    pool.Run(int32_t(bands), [&job, k0, k1, step](int32_t b) {
        const int64_t a = k0 + int64_t(b) * step;
        RenderRows(job, a, std::min(k1, a + step));
    });
}

// A 32-bit bitmap with a row pointer for each line; rendering writes 4 bytes per pixel through
// Rows().
bool UsableTarget(const TZBitmap* B)
{
    return B && B->HasImage() && B->PixelFormat() == pf32bit && int64_t(B->Rows().size()) >= B->Height();
}

} // namespace

// Gives callers the same sums as the renderer's vertical pass, Bias included.
void WeightedRowSums(const uint8_t* const* Rows, const int32_t* W, int32_t Taps, uint8_t* Out, size_t Bytes,
                     int32_t Bias)
{
    VerticalRow(Rows, W, Taps, Out, Bytes, Bias);
}

// Pairs must be laid out as in Render, and the pixel after an odd window's last one must be
// readable.
void WeightedPixelSum(const uint8_t* P, const int32_t* W, const int32_t* Pairs, int32_t Count, uint8_t* Out,
                      int32_t Bias)
{
    HorizontalPixel(P, W, Pairs, Count, Out, Bias);
}

// Renders DestRect into the cache's work bitmap when it has one, else straight into Dest shifted
// by the offsets, and skips rendering when the kept picture still covers the request. True means
// the picture is in the work bitmap and the caller must compose it; false covers both a direct
// rendering and a refusal.
bool ResampleDataRect(TZDataBitMap* Source, TRect SrcRect, TZBitmap* Dest, TRect DestRect, TResamplingFilter Filter,
                      double ScaleX, double ScaleY, int32_t OffsetX, int32_t OffsetY,
                      const TZTransparency* Transparency, TResampleCache* Cache)
{
    // Only data types 1..15 are drawn.
    if (!Source || !Source->HasImage() || Source->DataType() < 1 || Source->DataType() > 15)
        return false;
    if (SrcRect.Right < SrcRect.Left || SrcRect.Bottom < SrcRect.Top || DestRect.Right < DestRect.Left ||
        DestRect.Bottom < DestRect.Top)
        return false;
    if (!(ScaleX > 0) || !(ScaleY > 0) || !std::isfinite(ScaleX) || !std::isfinite(ScaleY) || Filter > sfStretch)
        return false;
    const float radius = FilterRadii[Filter];
    const TFilterFunction kernel = FilterFunctions[Filter];
    // The longest window per entry: twice the radius over the smaller scale plus 2, or over 1 when
    // enlarging; triangle at ScaleX 0.25 needs trunc(2 / 0.25 + 2) = 10.
    const double mw = std::max({std::trunc(2.0 * radius / ScaleY + 2), std::trunc(2.0 * radius / ScaleX + 2),
                                std::trunc(2.0 * radius + 2)});
    if (!(mw < double(kMaxWeightValues)))
        return false;
    // Without a caller's cache, a temporary one with no work bitmap is used, so the picture goes
    // to Dest directly.
    TResampleCache temporary(false);
    TResampleCache* c = Cache ? Cache : &temporary;
    TRect dataRect;
    Source->GetDataRect(dataRect);
    if (!c->Prepare(dataRect, int32_t(mw), Transparency, DestRect, SrcRect, Filter, kernel, radius, ScaleY, ScaleX))
        return false;
    // A forced rendering covers the new rectangle and becomes the kept one:
    // parts of the work bitmap rendered before a change are never shown.
    const bool render = !c->FValid || c->FDirty || Source->Modified();
    if (render && c->FValid)
        c->TakeRects(Transparency, DestRect, SrcRect);
    // Only a cache holding a work bitmap with an image renders there; that bitmap's origin is the
    // kept destination rectangle's top-left.
    const bool toWork = c->FWorkBitmap && c->FWorkBitmap->HasImage();
    TZBitmap* target = toWork ? static_cast<TZBitmap*>(c->FWorkBitmap.get()) : Dest;
    // The target pixel of the destination rectangle's top-left corner, relative to the work bitmap
    // or to Dest.
    const int64_t ox = toWork ? int64_t(DestRect.Left) - c->FLastDest[0] : int64_t(DestRect.Left) - OffsetX;
    const int64_t oy = toWork ? int64_t(DestRect.Top) - c->FLastDest[1] : int64_t(DestRect.Top) - OffsetY;
    if (!UsableTarget(target) || ox > INT32_MAX || ox < INT32_MIN || oy > INT32_MAX || oy < INT32_MIN)
        return false;
    if (render) {
        // The lists cover the destination pixels that land in the target.
        const int64_t destW = int64_t(DestRect.Right) - DestRect.Left + 1;
        const int64_t destH = int64_t(DestRect.Bottom) - DestRect.Top + 1;
        const int64_t targetH = std::min<int64_t>(target->Height(), int64_t(target->Rows().size()));
        // j0..j1 - 1 and k0..k1 - 1 are the destination columns and rows that fall inside the
        // target.
        const int64_t j0 = std::max<int64_t>(0, -ox), j1 = std::min<int64_t>(destW, target->Width() - ox);
        const int64_t k0 = std::max<int64_t>(0, -oy), k1 = std::min<int64_t>(destH, targetH - oy);
        if (j1 > j0 && k1 > k0) {
            const TRect drawn{int32_t(DestRect.Left + j0), int32_t(DestRect.Top + k0), int32_t(DestRect.Left + j1 - 1),
                              int32_t(DestRect.Top + k1 - 1)};
            // Lists that cannot be built leave the cache reset and nothing drawn.
            if (!c->PrepareWeights(drawn)) {
                c->Reset();
                return false;
            }
        }
        // When no destination pixel lands in the target, Render finds no taps or rows and draws
        // nothing.
        Render(Source, SrcRect, target, int32_t(ox), int32_t(oy), DestRect, *c, RenderModeOf(Source, Transparency),
               toWork);
        ++c->RenderCount;
    }
    // Both flags are cleared even when nothing was rendered, since the kept picture is current.
    c->FDirty = false;
    Source->SetModified(false);
    // true: the picture is in the work bitmap.
    return toWork;
}

// ---- Drawing -------------------------------------------------------------

namespace {

// Composes Src (inclusive rectangle R of the 32-bit work bitmap) onto Dest at
// (X, Y): source over with premultiplied colours, or a plain copy.
void ComposeWork(const TZBitmap* Work, TRect R, TZBitmap* Dest, int64_t X, int64_t Y, bool Blend)
{
    // R is inclusive, in work-bitmap pixels, and (X, Y) is the destination pixel of its top-left.
    if (!UsableTarget(Work) || !UsableTarget(Dest))
        return;
    // Clip to the work bitmap, then to the destination.
    if (R.Left < 0) {
        // Parts cut left of or above the work bitmap move the destination start by as much: R.Left
        // -3 at X 10 becomes 0 at 13.
        X -= R.Left;
        R.Left = 0;
    }
    if (R.Top < 0) {
        Y -= R.Top;
        R.Top = 0;
    }
    R.Right = std::min(R.Right, Work->Width() - 1);
    R.Bottom = std::min(R.Bottom, Work->Height() - 1);
    // Then cuts what falls left of or above the destination, moving into R instead.
    if (X < 0) {
        R.Left = int32_t(R.Left - X);
        X = 0;
    }
    if (Y < 0) {
        R.Top = int32_t(R.Top - Y);
        Y = 0;
    }
    // Width and height are cut to what the destination has from X and Y.
    R.Right = int32_t(std::min<int64_t>(R.Right, R.Left + (Dest->Width() - X) - 1));
    R.Bottom = int32_t(std::min<int64_t>(R.Bottom, R.Top + (Dest->Height() - Y) - 1));
    if (R.Right < R.Left || R.Bottom < R.Top)
        return;
    const size_t n = size_t(R.Right - R.Left + 1);
    const TOpacityTables& T = OpacityTables();
    for (int32_t y = R.Top; y <= R.Bottom; ++y) {
        const uint8_t* s = Work->Rows()[size_t(y)] + int64_t(R.Left) * 4;
        uint8_t* d = Dest->Rows()[size_t(Y + (y - R.Top))] + X * 4;
        // Without blending, all four bytes, alpha included, are copied.
        if (!Blend) {
            std::memcpy(d, s, n * 4);
            continue;
        }
        for (size_t i = 0; i < n; ++i, s += 4, d += 4) {
            // Source over with premultiplied colour: d := s + d x (255 - alpha) / 255 on all four
            // bytes. Alpha 100 with colour 100 over 200 gives 100 + 121 = 221.
            const uint8_t* tb = T[255 - s[3]];
            for (int c = 0; c < 4; ++c)
                d[c] = uint8_t(s[c] + tb[d[c]]);
        }
    }
}

} // namespace

// Draws the source rectangle onto Dest at an offset: scaled through ResampleDataRect and
// ComposeWork, or unscaled with the copy routine of its transparency mode.
void TZDataBitMap::DrawScaled(TZBitmap* Dest, int32_t OffsetX, int32_t OffsetY, double ScaleX, double ScaleY,
                              TRect SrcRect, TResamplingFilter Filter, const TZTransparency* Transparency,
                              bool ForceResample, TResampleCache* Cache)
{
    if (SrcRect.Right < SrcRect.Left || SrcRect.Bottom < SrcRect.Top || !FHasImage || !Dest)
        return;
    if (FDataType < 1 || FDataType > 15 || !UsableTarget(Dest))
        return;
    // Types 4..11 get their value ranges updated first; 1..3 and 12..15 skip this.
    if (!(FDataType <= 3 || FDataType >= 12))
        UpdateMinMax();
    // Mode number 0 is a plain copy; the number chooses the unscaled routine and whether the work
    // bitmap is blended.
    const int m = TransparencyModeNumber(this, Transparency);
    if (ScaleX != 1.0 || ScaleY != 1.0 || ForceResample) {
        if (!(ScaleX > 0) || !(ScaleY > 0) || !std::isfinite(ScaleX) || !std::isfinite(ScaleY))
            return;
        TRect r = SrcRect;
        // Takes two more source pixels right and below, kept in range, then clips to the bitmap.
        r.Right = int32_t(std::min<int64_t>(int64_t(r.Right) + 2, INT32_MAX));
        r.Bottom = int32_t(std::min<int64_t>(int64_t(r.Bottom) + 2, INT32_MAX));
        ClipRectToDataBitmap(this, r);
        if (r.Right < r.Left || r.Bottom < r.Top)
            return;
        const double W = double(r.Right) - r.Left + 1, H = double(r.Bottom) - r.Top + 1;
        // The destination rectangle is the scaled clip, truncated: source 10..19 at scale 1.5
        // gives 15..29.
        const double l = std::trunc(ScaleX * r.Left), t = std::trunc(ScaleY * r.Top);
        const double w = std::trunc(ScaleX * W), h = std::trunc(ScaleY * H);
        if (w < 1 || h < 1 || l + w > double(INT32_MAX) || t + h > double(INT32_MAX))
            return;
        // The destination covers exactly the scaled source pixels.
        const TRect d{int32_t(l), int32_t(t), int32_t(l + w - 1), int32_t(t + h - 1)};
        // Without FilterWhenReducing, a reduction on both axes uses the box filter.
        if (!FilterWhenReducing && ScaleX < 1 && ScaleY < 1)
            Filter = sfBox;
        // False means either a direct rendering into Dest or a refusal; either way nothing is left
        // to compose.
        if (!ResampleDataRect(this, r, Dest, d, Filter, ScaleX, ScaleY, OffsetX, OffsetY, Transparency, Cache))
            return;
        // Moves the destination rectangle to the work bitmap's origin, the kept destination's
        // top-left. Cache is non-null here, because only a caller's cache has a work bitmap.
        const TRect wr{d.Left - Cache->FLastDest[0], d.Top - Cache->FLastDest[1], d.Right - Cache->FLastDest[0],
                       d.Bottom - Cache->FLastDest[1]};
        // Dest pixels are destination coordinates minus the offsets; blending happens only when a
        // transparency mode is active.
        ComposeWork(Cache->FWorkBitmap.get(), wr, Dest, int64_t(d.Left) - OffsetX, int64_t(d.Top) - OffsetY, m != 0);
        return;
    }
    // Unscaled drawing bypasses the cache, and resetting it makes the next scaled draw render
    // afresh.
    if (Cache)
        Cache->Reset();
    // Modes 1..3, 4..7 and 8 and up pass their number within the group: mode 6 is mask sub-mode 2.
    if (m == 0)
        CopyDataRect(this, Dest, OffsetX, SrcRect, OffsetY);
    else if (m <= 3)
        CopyDataRectBlend(this, Dest, OffsetX, m - 1, SrcRect, OffsetY, *Transparency);
    else if (m <= 7)
        CopyDataRectMask(this, Dest, OffsetX, m - 4, SrcRect, OffsetY, *Transparency);
    else
        CopyDataRectAlpha32(this, Dest, OffsetX, m - 8, SrcRect, OffsetY, *Transparency);
}

} // namespace imaging
