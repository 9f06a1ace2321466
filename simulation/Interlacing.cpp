/*
 * Combines separately drawn warp and weft layers into one woven picture, then adds relief and
 * shapes float ends. Each 32-bit layer comes with a 16-bit map that names the end or pick at every
 * pixel, or NoThread where there is none. CrossYarns reads both maps against BandWeave to take the
 * weft or the warp pixel, and HideCoveredWeftOver and MergeWeftOver fold a weft-over layer into
 * the weft layer. FloatRelief classifies the combined pixels by byte 3 and moves the L byte along
 * runs, in row bands and then column bands across data::ThreadCount workers. The float tests read
 * BandWeave around one cell, and DrawWeftFloatStart, DrawWeftFloatEnd and ShapeWarpFloatEnds taper
 * and shade float ends.
 */
#include "simulation/Interlacing.h"

#include "data/EffectSettings.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "imaging/Dib32.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace simulation {

using imaging::TBitmap32;
using imaging::TDibImage;
using imaging::TRect;

namespace {

// Map value marking a pixel that no thread covers.
constexpr uint16_t NoThread = 0xFFFF;

// Only DIBs with the exact bit count, a nonzero row step and a positive width and height pass this
// check.
bool IsDib(const TDibImage& Dib, int32_t BitCount)
{
    return Dib.HasImage() && Dib.GetBitCount() == BitCount && Dib.RowStep != 0 && Dib.GetWidth() > 0 &&
           Dib.GetHeight() > 0;
}

const uint32_t* Row32(const TDibImage& Dib, int32_t Y) { return reinterpret_cast<const uint32_t*>(Dib.ScanLine(Y)); }
uint32_t* Row32(TDibImage& Dib, int32_t Y) { return reinterpret_cast<uint32_t*>(Dib.ScanLine(Y)); }
const uint16_t* Row16(const TDibImage& Dib, int32_t Y) { return reinterpret_cast<const uint16_t*>(Dib.ScanLine(Y)); }
uint16_t* Row16(TDibImage& Dib, int32_t Y) { return reinterpret_cast<uint16_t*>(Dib.ScanLine(Y)); }

uint8_t Byte3(uint32_t Pixel) { return uint8_t(Pixel >> 24); }

// The pixel with its L byte moved by Delta, kept in 0..255.
uint32_t AddL(uint32_t Pixel, int64_t Delta)
{
    // Example: an L of 250 with Delta +15 is held at 255; the other three bytes are kept as they
    // are.
    const int64_t l = std::clamp<int64_t>(int64_t(Pixel & 0xFFu) + Delta, 0, 255);
    return (Pixel & ~uint32_t(0xFF)) | uint32_t(l);
}

// Clears byte 3 and keeps the three colour bytes.
uint32_t Transparent(uint32_t Pixel) { return Pixel & 0x00FFFFFFu; }

// Numerator / Denominator rounded half to even (Denominator != 0).
int32_t RoundRatio(int64_t Numerator, int64_t Denominator)
{
    // nearbyint uses the current rounding mode, half to even by default: 7.5 becomes 8 and 2.5
    // becomes 2.
    return int32_t(std::nearbyint(static_cast<long double>(Numerator) / static_cast<long double>(Denominator)));
}

// The weave cell of the band; outside the band (and outside int32) 0.
bool Weave(int64_t Pick, int64_t End)
{
    // Indices outside int32 count as no weave instead of being cast and used to index BandWeave.
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    if (Pick < lo || Pick > hi || End < lo || End > hi)
        return false;
    return BandWeave[int32_t(Pick)][int32_t(End)] != 0;
}

// p-: the previous pick, taken one repeat on so that it is never negative.
int64_t PreviousPick(int32_t Pick) { return int64_t(Pick) - 1 + PicksInRepeat; }
// End 0 has no end before it, so it counts as its own previous end.
int64_t PreviousEnd(int32_t End) { return std::max<int64_t>(int64_t(End) - 1, 0); }

// The end covers the weft at e' on pick p and on the pick before or after it.
bool WarpRunAt(int32_t Pick, int64_t End)
{
    // True when the weft is not shown at (Pick, End) and is not shown on the pick before it or on
    // the pick after it either.
    const bool here = !Weave(Pick, End);
    return (here && !Weave(PreviousPick(Pick), End)) || (here && !Weave(int64_t(Pick) + 1, End));
}

// The sizes the five pictures of CrossYarns share; false when one is missing.
bool CrossExtent(const TBitmap32& Buffer, const TDibImage& WarpLayer, const TDibImage& WeftLayer,
                 const TDibImage& WarpMap, const TDibImage& WeftMap, int32_t& Width, int32_t& Height)
{
    // All five pictures must exist with the right depth; the work area is the overlap of their
    // sizes.
    if (Buffer.Empty() || !IsDib(WarpLayer, 32) || !IsDib(WeftLayer, 32) || !IsDib(WarpMap, 16) ||
        !IsDib(WeftMap, 16))
        return false;
    Width = std::min({Buffer.Width(), WarpLayer.GetWidth(), WeftLayer.GetWidth(), WarpMap.GetWidth(),
                      WeftMap.GetWidth()});
    Height = std::min({Buffer.Height(), WarpLayer.GetHeight(), WeftLayer.GetHeight(), WarpMap.GetHeight(),
                       WeftMap.GetHeight()});
    return Width > 0 && Height > 0;
}

void CrossRows(TBitmap32& Buffer, const TDibImage& WarpLayer, const TDibImage& WeftLayer, const TDibImage& WarpMap,
               const TDibImage& WeftMap, int32_t Width, int32_t First, int32_t Last)
{
    // Rules for each pixel: with no end, the weft pixel is taken if there is a pick, otherwise the
    // buffer keeps its pixel; with an end and a pick, the weft is taken when the weave cell is set
    // and the warp otherwise; with an end alone, the warp is taken.
    for (int32_t y = First; y <= Last; ++y) {
        uint32_t* out = Buffer.ScanLine(y);
        const uint32_t* warp = Row32(WarpLayer, y);
        const uint32_t* weft = Row32(WeftLayer, y);
        const uint16_t* ends = Row16(WarpMap, y);
        const uint16_t* picks = Row16(WeftMap, y);
        // A row of the band mostly crosses one pick: keep its weave row.
        int32_t rowPick = -1;
        auto weave = BandWeave[rowPick];
        for (int32_t x = 0; x < Width; ++x) {
            const uint16_t e = ends[x], p = picks[x];
            if (e == NoThread) {
                if (p != NoThread)
                    out[x] = weft[x];
                continue;
            }
            if (p != NoThread) {
                // BandWeave is looked up again only when the pick changes along the row.
                if (p != rowPick) {
                    rowPick = p;
                    weave = BandWeave[rowPick];
                }
                if (weave[e] != 0) {
                    out[x] = weft[x];
                    continue;
                }
            }
            out[x] = warp[x];
        }
    }
}

// The relief offsets of one worker, kept by run length: a band repeats the
// same few lengths over and over.
class TReliefRamps {
public:
    explicit TReliefRamps(int32_t Amplitude) : amplitude_(Amplitude) {}
    // Runs shorter than KeptLengths get their offsets computed once per length and kept. Longer
    // runs share one scratch buffer, whose pointer stays valid only until the next call.
    const int32_t* For(int32_t Count)
    {
        if (Count >= KeptLengths) {
            scratch_.resize(size_t(Count));
            FloatReliefOffsets(Count, amplitude_, scratch_.data());
            return scratch_.data();
        }
        // kept_ grows to Count + 1 entries; an empty entry marks a length that has not been
        // computed yet.
        if (kept_.size() <= size_t(Count))
            kept_.resize(size_t(Count) + 1);
        std::vector<int32_t>& offsets = kept_[size_t(Count)];
        if (offsets.empty()) {
            offsets.resize(size_t(Count));
            FloatReliefOffsets(Count, amplitude_, offsets.data());
        }
        return offsets.data();
    }

private:
    static constexpr int32_t KeptLengths = 4096;
    int32_t amplitude_;
    std::vector<std::vector<int32_t>> kept_;
    std::vector<int32_t> scratch_;
};

// Adds the relief offsets of a run of Count pixels, the first at Pixel and
// the others Stride pixels apart.
void ApplyRamp(uint32_t* Pixel, ptrdiff_t Stride, int32_t Count, TReliefRamps& Ramps)
{
    const int32_t* offsets = Ramps.For(Count);
    for (int32_t i = 0; i < Count; ++i, Pixel += Stride)
        *Pixel = AddL(*Pixel, offsets[i]);
}

// Draws the shaped start (Start) or end piece of a weft float.
void DrawWeftFloatPiece(const TDibImage& Picture, const TRect& Source, TDibImage& Layer, TDibImage& Map,
                        int32_t Pick, uint8_t Slot, const TRect& Dest, bool Start)
{
    // Sizes are taken in 64 bits, so inverted or oversized rectangles are rejected instead of
    // wrapping around.
    const int64_t w64 = int64_t(Dest.Right) - Dest.Left, h64 = int64_t(Dest.Bottom) - Dest.Top;
    const int64_t sw = int64_t(Source.Right) - Source.Left, sh = int64_t(Source.Bottom) - Source.Top;
    if (w64 <= 0 || h64 <= 0 || sw <= 0 || sh <= 0)
        return;
    constexpr int64_t maxSide = std::numeric_limits<int32_t>::max();
    if (w64 > maxSide || h64 > maxSide || sw > maxSide || sh > maxSide)
        return;
    if (!IsDib(Picture, 32) || !IsDib(Layer, 32) || !IsDib(Map, 16))
        return;
    // Nothing of the piece would land on the layer.
    if (Dest.Left >= Layer.GetWidth() || Dest.Top >= Layer.GetHeight() || Dest.Right <= 0 || Dest.Bottom <= 0)
        return;
    const int32_t W = int32_t(w64), H = int32_t(h64);

    // The pieces of a layer are mostly of one size: each thread keeps its
    // last one and only clears it.
    thread_local TDibImage piece;
    // piece is thread_local, so concurrent callers never share it. It is reallocated only when its
    // size changes and is otherwise zeroed.
    if (!piece.HasImage() || piece.GetWidth() != W || piece.GetHeight() != H || piece.GetBitCount() != 32) {
        if (!imaging::NewDib32(&piece, W, H))
            return;
    } else {
        // Zeroing keeps pixels from the previous piece from showing where the stretch writes
        // nothing.
        std::fill_n(reinterpret_cast<uint32_t*>(piece.Bits), size_t(W) * size_t(H), 0u);
    }
    // Pixels the source does not reach stay 0, that is transparent.
    imaging::StretchBltDibToDib32Fast(&piece, const_cast<TDibImage*>(&Picture), Source.Left, Source.Top,
                                      int32_t(sw), int32_t(sh), 0, 0, W, H);

    // Lightness change and opaque rows of each column.
    std::vector<int32_t> delta(static_cast<size_t>(W)), reach(static_cast<size_t>(W));
    // A start piece reads r mirrored, at W − 1 − c, and its reach grows with c. With W 8 the
    // deltas by column are 0, 4, 8, 11, 8, 0, −8, −15.
    if (Start) {
        const int32_t q = W / 4, half = W / 2;
        auto r = [&](int32_t x) -> int32_t {
            if (x < half)
                return q == 0 ? 0 : RoundRatio(int64_t(x - q) * 15, q);
            return W < 2 ? 0 : RoundRatio(int64_t(W - 1 - x) * 15, half);
        };
        for (int32_t c = 0; c < W; ++c) {
            delta[size_t(c)] = r(W - 1 - c);
            reach[size_t(c)] = c;
        }
    } else {
        // An end piece darkens linearly from −15 at column 0 to 0 at the last column, while its
        // reach shrinks; with W 4 the deltas are −15, −10, −5, 0.
        for (int32_t c = 0; c < W; ++c) {
            delta[size_t(c)] = W == 1 ? 0 : -RoundRatio(int64_t(W - 1 - c) * 15, W - 1);
            reach[size_t(c)] = W - 1 - c;
        }
    }
    // Each column stays opaque only within 2 × reach rows of row H / 3: with H 9 the middle is row
    // 3, and a column with reach 1 keeps rows 1 to 5.
    const int64_t middle = H / 3;
    for (int32_t y = 0; y < H; ++y) {
        uint32_t* row = Row32(piece, y);
        for (int32_t c = 0; c < W; ++c) {
            uint32_t px = AddL(row[c], delta[size_t(c)]);
            const int64_t span = 2 * int64_t(reach[size_t(c)]);
            if (y < middle - span || y > middle + span)
                px = Transparent(px);
            row[c] = px;
        }
    }

    TDibImage* index = &Map;
    // The piece, Slot and the pick go into the layer and its map together at Dest.
    imaging::TransBltDibToDib32FastAlphaIndex(&Layer, &piece, 0, 0, Dest.Left, Dest.Top, W, H, Slot,
                                              uint16_t(Pick), index);
    // A piece of unusual size is not kept.
    if (int64_t(W) * H > (int64_t(1) << 20))
        piece.FreeImage();
}

} // namespace

// ---- interlacing ----------------------------------------------------------------

void TCrossYarnThread::Execute()
{
    // Each worker checks the pictures again and clips its band to the shared height, so a band
    // that lies past the pictures does nothing.
    int32_t width = 0, height = 0;
    if (!CrossExtent(*Buffer, *WarpLayer, *WeftLayer, *WarpMap, *WeftMap, width, height))
        return;
    const int32_t last = std::min(Last, height - 1);
    if (First < 0 || First > last)
        return;
    CrossRows(*Buffer, *WarpLayer, *WeftLayer, *WarpMap, *WeftMap, width, First, last);
}

void CrossYarns(TBitmap32& Buffer, const TDibImage& WarpLayer, const TDibImage& WeftLayer, const TDibImage& WarpMap,
                const TDibImage& WeftMap)
{
    int32_t width = 0, height = 0;
    if (!CrossExtent(Buffer, WarpLayer, WeftLayer, WarpMap, WeftMap, width, height))
        return;
    // A single thread runs every row inline; otherwise each non-empty band from RowBandOf gets its
    // own worker.
    if (data::ThreadCount <= 1) {
        CrossRows(Buffer, WarpLayer, WeftLayer, WarpMap, WeftMap, width, 0, height - 1);
        return;
    }
    std::vector<TCrossYarnThread> threads;
    threads.reserve(size_t(data::ThreadCount));
    for (int32_t i = 0; i < data::ThreadCount; ++i) {
        const TRowBand band = RowBandOf(height, data::ThreadCount, i);
        if (!band.Empty())
            threads.emplace_back(&Buffer, &WarpLayer, &WeftLayer, &WarpMap, &WeftMap, band.First, band.Last);
    }
    std::vector<TSimWorker*> workers;
    // Worker pointers are taken only after threads is filled, so no reallocation can move a worker
    // once its address is stored.
    for (auto& t : threads)
        workers.push_back(&t);
    RunWorkers(workers, data::ThreadCount);
}

void HideCoveredWeftOver(const TDibImage& /*WarpLayer*/, TDibImage& WeftOverLayer, const TDibImage& WarpMap,
                         TDibImage& WeftOverMap)
{
    if (!IsDib(WeftOverLayer, 32) || !IsDib(WarpMap, 16) || !IsDib(WeftOverMap, 16))
        return;
    const int32_t width = std::min({WeftOverLayer.GetWidth(), WarpMap.GetWidth(), WeftOverMap.GetWidth()});
    const int32_t height = std::min({WeftOverLayer.GetHeight(), WarpMap.GetHeight(), WeftOverMap.GetHeight()});
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* over = Row32(WeftOverLayer, y);
        const uint16_t* ends = Row16(WarpMap, y);
        uint16_t* picks = Row16(WeftOverMap, y);
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t e = ends[x], p = picks[x];
            // Pixels without an end or without a pick are kept, and so are cells where the weave
            // shows the weft. Every other pixel is hidden, and its pick is cleared so that
            // MergeWeftOver skips it.
            if (e == NoThread || p == NoThread || BandWeave[p][e] != 0)
                continue;
            over[x] = Transparent(over[x]);
            picks[x] = NoThread;
        }
    }
}

void MergeWeftOver(TDibImage& WeftLayer, const TDibImage& WeftOverLayer, TDibImage& WeftMap,
                   const TDibImage& WeftOverMap)
{
    if (!IsDib(WeftLayer, 32) || !IsDib(WeftOverLayer, 32) || !IsDib(WeftMap, 16) || !IsDib(WeftOverMap, 16))
        return;
    const int32_t width =
        std::min({WeftLayer.GetWidth(), WeftOverLayer.GetWidth(), WeftMap.GetWidth(), WeftOverMap.GetWidth()});
    const int32_t height =
        std::min({WeftLayer.GetHeight(), WeftOverLayer.GetHeight(), WeftMap.GetHeight(), WeftOverMap.GetHeight()});
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* weft = Row32(WeftLayer, y);
        const uint32_t* over = Row32(WeftOverLayer, y);
        uint16_t* picks = Row16(WeftMap, y);
        const uint16_t* overPicks = Row16(WeftOverMap, y);
        for (int32_t x = 0; x < width; ++x) {
            // Only pixels that carry a pick in the weft-over map replace the weft layer's pixel
            // and pick.
            if (overPicks[x] == NoThread)
                continue;
            weft[x] = over[x];
            picks[x] = overPicks[x];
        }
    }
}

// ---- float relief -------------------------------------------------------------------

void FloatReliefOffsets(int32_t Count, int32_t Amplitude, int32_t* Offsets)
{
    if (Count < 1 || Offsets == nullptr)
        return;
    // The first two entries are both Amplitude, and the ramp proper starts at index 2. Example:
    // Count 5 and Amplitude 3 give a step of −7/4 and offsets 3, 3, 1, 0, −2, since −0.5 rounds to
    // even.
    Offsets[0] = Amplitude;
    if (Count < 2)
        return;
    Offsets[1] = Amplitude;
    const int64_t span = 2 * int64_t(Amplitude) + 1;
    // The step is held as a single, as the ramp has always been computed.
    const float step = float(static_cast<long double>(-span) / static_cast<long double>(Count - 1));
    for (int32_t k = 1; k <= Count - 2; ++k) {
        const long double v = static_cast<long double>(Amplitude) + static_cast<long double>(k) * step;
        const long double r = std::nearbyint(v);
        // The clamp keeps the int32 conversion in range.
        Offsets[k + 1] = int32_t(std::clamp<long double>(r, -1e9L, 1e9L));
    }
}

void FloatRelief(TBitmap32& Buffer)
{
    const int32_t width = Buffer.Width(), height = Buffer.Height();
    if (width <= 0 || height <= 0)
        return;
    const int32_t amplitude = FloatReliefAmplitude;
    const int32_t threads = std::max(data::ThreadCount, 1);

    // Rows: a run of weft pixels ended by a warp pixel. Every row is its own
    // work, so bands of rows go to the workers.
    ParallelBands(height, threads, [&](int32_t First, int32_t Last) {
        // Each band builds its own ramp cache, because TReliefRamps is not shared between workers.
        TReliefRamps ramps(amplitude);
        for (int32_t y = First; y <= Last; ++y) {
            uint32_t* row = Buffer.ScanLine(y);
            int32_t s = 0, t = 0;
            for (int32_t x = 0; x < width; ++x) {
                // Byte 3 of 32 or more starts a run, 16 to 31 extends it, and below 16 closes it.
                // Example: kinds 40, 20, 20, 5 at x 0 to 3 ramp pixels 0 to 2, since x 3 equals t
                // + 1 and t exceeds s.
                const uint8_t kind = Byte3(row[x]);
                if (kind >= 32) {
                    s = t = x;
                } else if (kind >= 16) {
                    ++t;
                } else {
                    if (x == t + 1 && t > s)
                        ApplyRamp(row + s, 1, t - s + 1, ramps);
                    s = t = x;
                }
            }
        }
    });

    // Columns: a run of warp pixels ended by a weft pixel. Every column keeps
    // its own run while the rows are walked in order; bands of columns go to
    // the workers.
    ParallelBands(width, threads, [&](int32_t First, int32_t Last) {
        TReliefRamps ramps(amplitude);
        const size_t count = size_t(Last - First + 1);
        // s and t hold one run for each column of the band, carried from row to row.
        std::vector<int32_t> s(count, 0), t(count, 0);
        // ApplyRamp steps width pixels per row from ScanLine(rs), which treats the buffer's rows
        // as packed one after another.
        const ptrdiff_t stride = width;
        for (int32_t y = 0; y < height; ++y) {
            uint32_t* row = Buffer.ScanLine(y);
            for (int32_t x = First; x <= Last; ++x) {
                const uint8_t kind = Byte3(row[x]);
                int32_t& rs = s[size_t(x - First)];
                int32_t& rt = t[size_t(x - First)];
                if (kind >= 32) {
                    rs = rt = y;
                } else if (kind < 16) {
                    ++rt;
                } else {
                    if (y == rt + 1 && rt > rs)
                        ApplyRamp(Buffer.ScanLine(rs) + x, stride, rt - rs + 1, ramps);
                    rs = rt = y;
                }
            }
        }
    });
}

// ---- float tests ----------------------------------------------------------------------

bool WeftFloatsAt(int32_t Pick, int32_t End)
{
    const bool here = Weave(Pick, End);
    // With PlainFloatTests set, the weave cell alone decides. Otherwise a shown weft floats when
    // an end beside it on the same pick shows weft too, or, standing alone, when the picks before
    // and after do not.
    if (PlainFloatTests != 0)
        return here;
    if (!here)
        return false;
    const bool left = Weave(Pick, PreviousEnd(End)), right = Weave(Pick, int64_t(End) + 1);
    if (left || right)
        return true;
    return !Weave(PreviousPick(Pick), End) && !Weave(int64_t(Pick) + 1, End);
}

bool WarpFloatsAt(int32_t Pick, int32_t End)
{
    const bool here = Weave(Pick, End);
    // The mirror test: a warp cell floats when the pick before or after it also shows warp, or
    // when both ends beside it on this pick show weft.
    if (PlainFloatTests != 0)
        return !here;
    if (here)
        return false;
    const bool before = Weave(PreviousPick(Pick), End), after = Weave(int64_t(Pick) + 1, End);
    if (!before || !after)
        return true;
    return Weave(Pick, PreviousEnd(End)) && Weave(Pick, int64_t(End) + 1);
}

bool WarpRunRightOf(int32_t Pick, int32_t End) { return WarpRunAt(Pick, int64_t(End) + 1); }

// At end 0, PreviousEnd gives 0, so this tests end 0 itself.
bool WarpRunLeftOf(int32_t Pick, int32_t End) { return WarpRunAt(Pick, PreviousEnd(End)); }

// ---- float ends -------------------------------------------------------------------------

void ShapeWarpFloatEnds(TDibImage& Picture)
{
    if (!IsDib(Picture, 32))
        return;
    const int32_t width = Picture.GetWidth(), height = Picture.GetHeight();
    // k is a third of the height but at most 20; pictures too small for a taper are left as they
    // are.
    const int32_t k = std::min(height / 3, 20);
    if (k == 0 || width <= 3 || height <= 2)
        return;
    const int64_t c = width / 2;
    // Rows are counted in the order they are stored.
    auto stored = [&](int32_t i) { return Row32(Picture, Picture.IsTopDown() ? i : height - 1 - i); };
    for (int32_t i = 0; i <= k; ++i) {
        uint32_t* row = stored(i);
        // The top k + 1 stored rows narrow to the middle column and are lightened. With width 21
        // the middle is 10, and with k 10, row 2 keeps columns 6 to 14 and is lightened by 12.
        const int32_t lighter = (k - i) * 15 / k;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t px = AddL(row[x], lighter);
            if (x < c - 2 * i || x > c + 2 * i)
                px = Transparent(px);
            row[x] = px;
        }
    }
    for (int32_t r = height - k - 1; r <= height - 1; ++r) {
        uint32_t* row = stored(r);
        const int32_t d = height - 1 - r;
        // The bottom taper mirrors the top: d counts up from the last row, so the last row keeps
        // only column c and is darkened by 15.
        const int32_t darker = (r - (height - k - 1)) * 15 / k;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t px = AddL(row[x], -darker);
            if (x > c + 2 * d || x < c - 2 * d)
                px = Transparent(px);
            row[x] = px;
        }
    }
}

void DrawWeftFloatStart(const TDibImage& Picture, const TRect& Source, TDibImage& Layer, TDibImage& Map,
                        int32_t Pick, uint8_t Slot, const TRect& Dest)
{
    DrawWeftFloatPiece(Picture, Source, Layer, Map, Pick, Slot, Dest, true);
}

void DrawWeftFloatEnd(const TDibImage& Picture, const TRect& Source, TDibImage& Layer, TDibImage& Map,
                      int32_t Pick, uint8_t Slot, const TRect& Dest)
{
    DrawWeftFloatPiece(Picture, Source, Layer, Map, Pick, Slot, Dest, false);
}

} // namespace simulation
