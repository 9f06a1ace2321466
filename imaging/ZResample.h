#pragma once
// Scaled drawing of data bitmaps. Scaling is separable and in fixed point:
// for each axis a list of source windows with integer weights (summing to
// 1024) is computed for the destination pixels a rendering draws and kept in
// a TResampleCache, together with a work bitmap holding the last rendering,
// so that scrolling a zoomed view only composes what is already rendered.
//
// Also the opacity tables T[a][v] = a * v div 255 shared by every blend.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/ZDataBitmap.h"

namespace imaging {

// ---- Opacity tables ------------------------------------------------------

using TOpacityTables = uint8_t[256][256];

// T[a][v] = (a * v) div 255. The tables are built when the program is built;
// they never change and can be read from any thread.
const TOpacityTables& OpacityTables();

// Bookkeeping of the tables' life: Init makes T[0] and T[255], Build the rest
// (once); Build False with the rest built drops them again. The tables stay
// readable whatever the calls (they are constant data); AlphaTablesBuilt
// reports what the calls have asked for.
void AlphaTables(bool Build, bool Init);
bool AlphaTablesBuilt();

// ---- Filters -------------------------------------------------------------

enum TResamplingFilter : uint8_t { sfBox = 0, sfTriangle, sfHermite, sfBell, sfSpline, sfStretch };

using TFilterFunction = float (*)(float);

float BoxKernel(float x);
float TriangleKernel(float x);
float HermiteKernel(float x);
float BellKernel(float x);
float SplineKernel(float x);

// Support radius and kernel by filter (sfStretch: 0 and none, nearest pixel).
extern const float FilterRadii[6];
extern const TFilterFunction FilterFunctions[6];

// Options of the scaled drawing, fixed in this program.
constexpr bool UseWorkBitmap = true;       // views create their caches with a work bitmap
constexpr bool FilterWhenReducing = false; // reducing on both axes uses sfBox
constexpr bool AlignEndPixels = false;     // scales from the rectangle sizes minus one

// ---- Weight lists --------------------------------------------------------

// One destination pixel of an axis: the weights apply to the source pixels
// First, First + 1, ...; LastIndex is the number of weights - 1, -1 when the
// pixel has no source.
struct TWeightEntry {
    int32_t LastIndex = -1;
    int32_t First = 0;
    const int32_t* Weights = nullptr;
    const int32_t* WeightsEnd = nullptr;
};
using TWeightList = std::vector<TWeightEntry>;

// Builds DestCount entries, for the destination pixels DestFirst ..
// DestFirst + DestCount - 1, at most MaxWeights weights each, into Values
// (resized to DestCount x MaxWeights). An entry depends only on its pixel, so
// a list of part of an axis holds the same entries as one of the whole axis.
// Without a kernel: the nearest source
// pixel with weight 1024. With one: the kernel over the source pixels within
// Support of i / Scale, w = Trunc(kernel((center - j) x ArgScale) x
// WeightScale), leading zeros skipped, normalised to sum exactly 1024, trailing
// zeros dropped. When every weight truncates to 0 (reductions below 1/256) the
// source pixels under the kernel share equal weights.
void BuildWeights(TWeightList& List, std::vector<int32_t>& Values, int32_t MaxWeights, TFilterFunction FilterFunc,
                  float Support, int32_t SrcCount, float WeightScale, float ArgScale, double Scale, int32_t DestCount,
                  int32_t DestFirst = 0);

// ---- Weighted sums -------------------------------------------------------

// The sums of the scaled drawing, for other resamplers with weights that sum
// to 1024 and fit 16 bits. Out[i] := (Bias + sum over t of W[t] x
// Rows[t][i]) >> 10, limited to 0..255, for Bytes bytes (SSE2 / AVX2).
void WeightedRowSums(const uint8_t* const* Rows, const int32_t* W, int32_t Taps, uint8_t* Out, size_t Bytes,
                     int32_t Bias);
// The four channel sums of Count 4-byte pixels from P, the same way; Pairs
// holds the weights two by two as 16-bit halves (the odd last with 0), and the
// pixel after an odd window's last one is read, weighted 0 (P needs that room).
void WeightedPixelSum(const uint8_t* P, const int32_t* W, const int32_t* Pairs, int32_t Count, uint8_t* Out,
                      int32_t Bias);

// ---- The cache -----------------------------------------------------------

class TResampleCache {
public:
    explicit TResampleCache(bool WithWorkBitmap);
    ~TResampleCache();
    TResampleCache(const TResampleCache&) = delete;
    TResampleCache& operator=(const TResampleCache&) = delete;

    // Frees the lists and the work bitmap's image (the object stays); the
    // next drawing renders afresh.
    void Reset();

    // The caching rule: drops the lists when the data rectangle, a scale, the
    // support or the filter changed; FValid stays True only when the work
    // bitmap already holds a rendering of the same settings that covers
    // SrcRect. Otherwise remembers the new settings and rectangles and gives
    // the work bitmap the destination rectangle's size. False when the
    // scaled picture's sides cannot be addressed.
    bool Prepare(const TRect& DataRect, int32_t MaxWeights, const TZTransparency* Transparency, const TRect& DestRect,
                 const TRect& SrcRect, TResamplingFilter Filter, TFilterFunction FilterFunc, float Support,
                 double ScaleY, double ScaleX);

    // Makes the lists cover the destination pixels of Drawn (inclusive, fully
    // scaled coordinates) for the prepared settings, with a margin so that a
    // small pan reuses them. False when they would be unreasonably large
    // (nothing can then be drawn).
    bool PrepareWeights(const TRect& Drawn);

    // The entry of a destination column or row; nullptr outside the lists.
    const TWeightEntry* XWeight(int64_t X) const
    {
        const int64_t k = X - FXFirst;
        return k >= 0 && k < int64_t(FXWeights.size()) ? &FXWeights[size_t(k)] : nullptr;
    }
    const TWeightEntry* YWeight(int64_t Y) const
    {
        const int64_t k = Y - FYFirst;
        return k >= 0 && k < int64_t(FYWeights.size()) ? &FYWeights[size_t(k)] : nullptr;
    }

    TRect FSrcRect{};
    double FScaleX = 1.0;
    double FScaleY = 1.0;
    double FListScaleX = 1.0; // the scales the weights are built for
    double FListScaleY = 1.0;
    int32_t FCountX = 0;      // destination pixels with an entry: 0 .. FCountX - 1
    int32_t FCountY = 0;
    int32_t FMaxWeights = 0;
    float FSupport = 0;
    TFilterFunction FFilterFunc = nullptr;
    uint8_t FFilter = 0;
    int32_t FXBufferSize = 0; // bytes of the weights built
    int32_t FYBufferSize = 0;
    std::unique_ptr<TZDataBitMap> FWorkBitmap;
    int32_t FLastSrc[4];  // Left, Top, Width, Height
    int32_t FLastDest[4]; // Left, Top, Width, Height
    bool FValid = false;
    std::unique_ptr<TZTransparency> FTransparency;
    // Set by the view to force a new rendering; cleared by every rendering.
    bool FDirty = false;
    // The lists, for the destination pixels FXFirst .. FXFirst +
    // FXWeights.size() - 1 and FYFirst .. FYFirst + FYWeights.size() - 1.
    int32_t FXFirst = 0;
    int32_t FYFirst = 0;
    TWeightList FXWeights;
    TWeightList FYWeights;
    std::vector<int32_t> FXValues;
    std::vector<int32_t> FYValues;

    // Renderings done through this cache (for the view's statistics and tests).
    int32_t RenderCount = 0;

    // Makes the next rendering cover DestRect afresh and be the one kept
    // (used when a rendering is forced while the cache was still valid).
    void TakeRects(const TZTransparency* Transparency, const TRect& DestRect, const TRect& SrcRect);

private:
    void EmptyLastRects();
};

// Renders SrcRect of Source scaled into DestRect (inclusive rectangles; the
// destination in fully scaled coordinates). The target is the cache's work
// bitmap when it has one (result True), else Dest at DestRect's corner minus
// (OffsetX, OffsetY). A rendering is done only when the cache is not valid,
// is dirty, or the source was modified.
bool ResampleDataRect(TZDataBitMap* Source, TRect SrcRect, TZBitmap* Dest, TRect DestRect, TResamplingFilter Filter,
                      double ScaleX, double ScaleY, int32_t OffsetX, int32_t OffsetY,
                      const TZTransparency* Transparency, TResampleCache* Cache);

} // namespace imaging
