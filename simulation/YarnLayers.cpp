/*
 * Paints the scaled yarn pictures of the laid picks and ends into the weft and warp layers of one
 * band of rows. Each index map records the yarn slot and the end or pick number along with each
 * draw. Picks are stretched to their placed thickness across the full layer width, ends to their
 * placed width down the full layer height, and split yarns get their margin pictures copied beside
 * them. The float passes then redraw, at the yarn's own unsqueezed size, the stretches where a
 * thread floats, so they run after their side's layer pass. The threaded entry points run the weft
 * and warp sides on two threads; each side writes only its own layers and maps and reads the
 * shared placement, geometry and weave tables.
 */
#include "simulation/YarnLayers.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>

#include "data/EffectSettings.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/YarnTables.h"
#include "imaging/Dib.h"
#include "imaging/Dib32.h"
#include "platform/PasMath.h"
#include "simulation/Interlacing.h"
#include "simulation/SimulationBuffer.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/ThreadLayout.h"
#include "simulation/YarnGeometry.h"

namespace simulation {

namespace {

using imaging::TDibImage;
using imaging::TRect;

// Values far outside any layer: a draw there is skipped rather than wrapped
// into 32 bits.
constexpr int64_t kFar = int64_t(1) << 30;
// Bounds are strict: exactly ±2^30 already counts as far, and every value that passes fits the
// int32_t casts made in Stretch, Copy and DrawWeftPiece.
bool Near(int64_t v) { return v > -kFar && v < kFar; }

template <class T>
bool Has(const std::vector<T>& v, int64_t i)
{
    // Takes a 64-bit index so that negative or widened loop counters are checked without being
    // truncated first.
    return i >= 0 && i < static_cast<int64_t>(v.size());
}

// The scaled picture of a slot, or nullptr when there is none to draw from.
TDibImage* PictureOf(const TScaledPictures& Table, int32_t Slot)
{
    // Nothing is drawn for an out-of-range slot, an empty entry, an entry without image data, or a
    // picture that is not 32 bits deep.
    if (Slot < 0 || Slot >= data::UsedYarnSlots)
        return nullptr;
    TDibImage* p = Table[static_cast<size_t>(Slot)].get();
    return (p != nullptr && p->HasImage() && p->GetBitCount() == 32) ? p : nullptr;
}

bool WeftYarnSplit(int32_t Slot)
{
    // Weft yarn records follow the UsedYarnSlots warp records in YarnOfSlot's numbering, so weft
    // slot Slot is looked up as UsedYarnSlots + Slot.
    return Slot >= 0 && Slot < data::UsedYarnSlots && YarnOfSlot(data::UsedYarnSlots + Slot).Split;
}

bool WarpYarnSplit(int32_t Slot)
{
    return Slot >= 0 && Slot < data::UsedYarnSlots && YarnOfSlot(Slot).Split;
}

// Split weft yarns go to the weft-over pair when the tufts are off and the
// driver made that pair.
bool UseWeftOver()
{
    // Read once per call by each weft pass; when false, split weft yarns go into WeftLayer like
    // any other yarn.
    return WeftSplit && !TuftsEnabled && WeftOverLayer.HasImage() && WeftOverIndexMap.HasImage();
}

// Absolute end and pick numbers fit the 16-bit maps (the tables hold 50,000).
uint16_t IndexOf(int32_t n) { return static_cast<uint16_t>(n); }

// Transparent stretch and copy with index into Layer / Map, clipped by the blits.
void Stretch(TDibImage& Layer, TDibImage& Map, TDibImage& Src, int32_t SrcX, int64_t SrcY, int32_t SrcW,
             int32_t SrcH, int64_t DestX, int64_t DestY, int32_t DestW, int32_t DestH, uint8_t Slot, int32_t Index)
{
    // An empty size or a far coordinate drops the whole draw instead of drawing a part; clipping
    // to the layer is left to the blit.
    if (SrcW <= 0 || SrcH <= 0 || DestW <= 0 || DestH <= 0 || !Near(SrcY) || !Near(DestX) || !Near(DestY))
        return;
    TDibImage* map = &Map;
    // Layer and index map are written by the same blit call, which gets Slot and the 16-bit Index
    // for the map.
    imaging::TransStretchBltDibToDib32FastAlphaIndex(&Layer, &Src, SrcX, static_cast<int32_t>(SrcY), SrcW, SrcH,
                                                     static_cast<int32_t>(DestX), static_cast<int32_t>(DestY), DestW,
                                                     DestH, Slot, IndexOf(Index), map);
}

void Copy(TDibImage& Layer, TDibImage& Map, TDibImage& Src, int64_t SrcX, int64_t SrcY, int64_t DestX, int64_t DestY,
          int32_t Width, int32_t Height, uint8_t Slot, int32_t Index)
{
    // Unlike Stretch, this copies Width × Height pixels 1:1, and also checks the source column.
    if (Width <= 0 || Height <= 0 || !Near(SrcX) || !Near(SrcY) || !Near(DestX) || !Near(DestY))
        return;
    TDibImage* map = &Map;
    imaging::TransBltDibToDib32FastAlphaIndex(&Layer, &Src, static_cast<int32_t>(SrcX), static_cast<int32_t>(SrcY),
                                              static_cast<int32_t>(DestX), static_cast<int32_t>(DestY), Width, Height,
                                              Slot, IndexOf(Index), map);
}

// The warp picture width of end e, 0 without picture.
int32_t WarpPictureWidth(int32_t e)
{
    // Used for neighbouring ends in ShapeWeftFloats, so an end outside the tables and an end
    // without a drawable picture both give 0.
    if (!Has(EndYarns, e))
        return 0;
    const TDibImage* s = PictureOf(ScaledWarpPictures, EndYarns[static_cast<size_t>(e)]);
    return s ? s->GetWidth() : 0;
}

enum class TPieceKind { Plain, Start, End };

// One piece of a weft float: the rectangle (SrcX, 0, SrcW, height of Src) of
// Src into (DestX, DestY, DestW, DestH) of the layer, plain or shaped.
void DrawWeftPiece(TPieceKind Kind, TDibImage& Src, int64_t SrcX, int32_t SrcW, TDibImage& Layer, TDibImage& Map,
                   int64_t DestX, int64_t DestY, int32_t DestW, int32_t DestH, uint8_t Slot, int32_t Pick)
{
    // Plain pieces go through Stretch with the full picture height; Start and End pieces are
    // passed as rectangles to DrawWeftFloatStart or DrawWeftFloatEnd, which take Pick before Slot.
    if (SrcW <= 0 || DestW <= 0 || DestH <= 0 || !Near(SrcX) || !Near(DestX) || !Near(DestY))
        return;
    const int32_t sx = static_cast<int32_t>(SrcX), dx = static_cast<int32_t>(DestX), dy = static_cast<int32_t>(DestY);
    if (Kind == TPieceKind::Plain) {
        Stretch(Layer, Map, Src, sx, 0, SrcW, Src.GetHeight(), dx, dy, DestW, DestH, Slot, Pick);
        return;
    }
    const TRect source = imaging::Rect(sx, 0, sx + SrcW, Src.GetHeight());
    const TRect dest = imaging::Rect(dx, dy, dx + DestW, dy + DestH);
    if (Kind == TPieceKind::Start)
        DrawWeftFloatStart(Src, source, Layer, Map, Pick, Slot, dest);
    else
        DrawWeftFloatEnd(Src, source, Layer, Map, Pick, Slot, dest);
}

// A thread's own size across (an end's width, a pick's thickness), before
// its dent or insertion squeezed it: its picture's side by its irregularity,
// by FloatFactor / 3 when ByFloatFactor.
int64_t OwnSize(int32_t PictureSide, int32_t Irregularity, bool ByFloatFactor)
{
    // Example: a side of 10 with irregularity 120 gives 10 × 120 / 100 = 12 (integer division,
    // truncating); with FloatFactor 1.5 that becomes Round(12 × 1.5 / 3) = 6.
    const int64_t size = int64_t(PictureSide) * Irregularity / 100;
    return ByFloatFactor ? int64_t(platform::Round(static_cast<long double>(size) * FloatFactor / 3)) : size;
}

} // namespace

// ---- layers -----------------------------------------------------------------------------

void DrawWeftLayer(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick,
                   bool ReportProgress)
{
    (void)FirstEnd;
    const bool overPair = UseWeftOver();
    const int64_t last = int64_t(PicksLaid) + FirstPick; // first pick not laid
    // Runs from max(First, 0) up to the smaller of End and last, both exclusive, and stops at the
    // first pick the placement or yarn tables do not hold; FirstEnd plays no part.
    for (int32_t p = std::max(First, 0); p < End && p < last; ++p) {
        if (!Has(PickPlacement, p) || !Has(PickYarns, p))
            break;
        const int32_t y = PickYarns[static_cast<size_t>(p)];
        // Slot 255 in PickYarns draws nothing for that pick.
        if (y == 255)
            continue;
        TDibImage* s = PictureOf(ScaledWeftPictures, y);
        if (s == nullptr)
            continue;
        const TPickPlacement& at = PickPlacement[static_cast<size_t>(p)];
        // Rows are absolute; subtracting RowOffset gives the row inside this band's layer, which
        // may lie outside it and is then left to Stretch.
        const int64_t r = int64_t(at.Row) - RowOffset;
        // Weft draws are recorded under slot 16 + y, apart from the warp slots 0..15.
        const uint8_t slot = static_cast<uint8_t>(16 + y);
        const bool split = overPair && WeftYarnSplit(y);
        TDibImage& layer = split ? WeftOverLayer : WeftLayer;
        TDibImage& map = split ? WeftOverIndexMap : WeftIndexMap;
        const int32_t width = layer.GetWidth();
        // Horizontally the picture is read 1:1 from at.Offset over the full layer width;
        // vertically its whole height is stretched into at.Size rows from r.
        Stretch(layer, map, *s, at.Offset, 0, width, s->GetHeight(), 0, r, width, at.Size, slot, p);
        if (!split)
            continue;
        // The margins 1:1 directly above and below the strip.
        if (TDibImage* top = PictureOf(ScaledWeftTops, y))
            Copy(layer, map, *top, at.Offset, 0, 0, r - top->GetHeight(), width, top->GetHeight(), slot, p);
        // The bottom margin starts at r + at.Size, the first row below the stretched strip.
        if (TDibImage* bottom = PictureOf(ScaledWeftBottoms, y))
            Copy(layer, map, *bottom, at.Offset, 0, 0, r + at.Size, width, bottom->GetHeight(), slot, p);
    }
    // The threaded callers pass false, so progress is stepped only from the calling thread.
    if (ReportProgress)
        data::ProgressStep(3, 14);
}

void DrawWarpLayer(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick,
                   bool ReportProgress)
{
    (void)First;
    (void)End;
    (void)FirstPick;
    const int32_t rows = WarpLayer.GetHeight();
    // Visits FirstEnd up to FirstEnd + EndsLaid − 1, stopping at the first end the tables lack and
    // passing over ends without a drawable picture; First, End and FirstPick play no part.
    auto eachEnd = [&](auto&& Fn) {
        for (int32_t k = 0; k < EndsLaid; ++k) {
            const int32_t e = FirstEnd + k;
            if (!Has(EndPlacement, e) || !Has(EndYarns, e))
                break;
            const int32_t y = EndYarns[static_cast<size_t>(e)];
            if (TDibImage* s = PictureOf(ScaledWarpPictures, y))
                Fn(e, y, *s, EndPlacement[static_cast<size_t>(e)]);
        }
    };
    // Each end reads its strip from the band's row offset on, so it runs on
    // without a seam from band to band.
    eachEnd([&](int32_t e, int32_t y, TDibImage& s, const TEndPlacement& at) {
        // Horizontally the whole picture width is squeezed into at.Size columns at at.Column;
        // vertically rows are copied 1:1 over the layer's full height.
        Stretch(WarpLayer, WarpIndexMap, s, 0, int64_t(at.Offset) + RowOffset, s.GetWidth(), rows, at.Column, 0,
                at.Size, rows, static_cast<uint8_t>(y), e);
    });
    // Progress comes before the margins, so it is reported even when the margin pass returns
    // early.
    if (ReportProgress)
        data::ProgressStep(4, 14);
    if (TuftsEnabled || !WarpSplit)
        return;
    // The margins of split yarns after all ends, so that they lie over the
    // neighbouring ends.
    eachEnd([&](int32_t e, int32_t y, TDibImage&, const TEndPlacement& at) {
        if (!WarpYarnSplit(y) || !Has(EndGeometry, e))
            return;
        const int64_t sy = int64_t(at.Offset) + RowOffset;
        // For an end the top margin sits immediately left of the strip, ending at at.Column, and
        // the bottom margin immediately right, from at.Column + Size; both read from the body's
        // source row.
        if (TDibImage* top = PictureOf(ScaledWarpTops, y))
            Copy(WarpLayer, WarpIndexMap, *top, 0, sy, int64_t(at.Column) - top->GetWidth(), 0, top->GetWidth(), rows,
                 static_cast<uint8_t>(y), e);
        if (TDibImage* bottom = PictureOf(ScaledWarpBottoms, y))
            Copy(WarpLayer, WarpIndexMap, *bottom, 0, sy, int64_t(at.Column) + EndGeometry[static_cast<size_t>(e)].Size,
                 0, bottom->GetWidth(), rows, static_cast<uint8_t>(y), e);
    });
}

// ---- floats -------------------------------------------------------------------------------

void ShapeWarpFloats(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick)
{
    // With tufts on no warp float is shaped.
    if (TuftsEnabled)
        return;
    // A run covers p − start picks once the inner loop has stopped; it is shaped only when that
    // count exceeds minRun, so FloatMode 0 shapes runs of one pick or more and other modes runs of
    // two or more.
    const int32_t minRun = FloatMode == 0 ? 0 : 1;
    const int64_t lastLaid = int64_t(PicksLaid) + FirstPick - 1; // last laid pick
    // The last laid end is never shaped; an end missing from any table stops the loop.
    for (int64_t e = FirstEnd; e <= int64_t(FirstEnd) + EndsLaid - 2; ++e) {
        if (!Has(EndYarns, e) || !Has(EndPlacement, e) || !Has(EndGeometry, e) || !Has(EndIrregularity, e))
            break;
        const int32_t end = static_cast<int32_t>(e);
        const int32_t y = EndYarns[static_cast<size_t>(e)];
        TDibImage* s = PictureOf(ScaledWarpPictures, y);
        if (s == nullptr)
            continue;
        // FloatFactor enters the end's own width only in FloatMode 0.
        const int64_t d = OwnSize(s->GetWidth(), EndIrregularity[static_cast<size_t>(e)], FloatMode == 0);
        const TYarnGeometry& geometry = EndGeometry[static_cast<size_t>(e)];
        if (geometry.Size >= d || d > kFar)
            continue; // not narrowed: it already shows at full width
        const int32_t width = static_cast<int32_t>(d);
        const TEndPlacement& at = EndPlacement[static_cast<size_t>(e)];
        // p is also advanced inside the body to the pick that ended a run, so ++p resumes after
        // it; pick End − 1 never starts a run.
        for (int64_t p = std::max(First, 0); p <= int64_t(End) - 2; ++p) {
            if (!Has(PickPlacement, p))
                break;
            if (!WarpFloatsAt(static_cast<int32_t>(p), end))
                continue;
            // The run begins right under the previous pick's strip (Row + Size), or at row 0 for
            // pick 0, in absolute rows.
            const int64_t top = p == 0 ? 0
                                       : int64_t(PickPlacement[static_cast<size_t>(p - 1)].Row) +
                                             PickPlacement[static_cast<size_t>(p - 1)].Size;
            // The picks the end covers.
            const int64_t start = p;
            // Stops at the first pick whose weave cell for this end is not 0, at the last laid
            // pick, or before a pick the placement table lacks.
            while (BandWeave[static_cast<int32_t>(p)][end] == 0 && p < lastLaid && Has(PickPlacement, p + 1))
                ++p;
            // Example with minRun 1: start 5 stopping at 6 covers one pick and is skipped;
            // stopping at 7 covers picks 5 and 6 and is shaped.
            if (p - start <= minRun)
                continue;
            // The piece reaches down to the top row of the pick that ended the run: top 40 and
            // that pick's Row 52 give 12 rows.
            const int64_t height = int64_t(PickPlacement[static_cast<size_t>(p)].Row) - top;
            if (height <= 0 || height > kFar)
                continue;
            // The source row is Offset plus the absolute row, as in DrawWarpLayer, so the piece
            // continues the end's picture.
            const int64_t sy = int64_t(at.Offset) + top;
            if (!Near(sy))
                continue;
            // Per run: the picture is squeezed from its full width to the own width, 1:1
            // vertically, then ShapeWarpFloatEnds reshapes the piece before it is drawn.
            TDibImage piece;
            if (!imaging::NewDib32(&piece, width, static_cast<int32_t>(height)) || !piece.HasImage())
                continue;
            imaging::StretchBltDibToDib32Fast(&piece, s, 0, static_cast<int32_t>(sy), s->GetWidth(),
                                              static_cast<int32_t>(height), 0, 0, width, static_cast<int32_t>(height));
            ShapeWarpFloatEnds(piece);
            // Moves left by half the Gap and half the extra width: Gap 2, Size 6 and width 10 give
            // Column2 − 1 − 2, so the 4 extra columns split 2 and 2.
            const int64_t column = int64_t(at.Column2) - (geometry.Gap >> 1) - ((width - geometry.Size) >> 1);
            // Drawn at top − RowOffset inside the band, over the end already drawn by
            // DrawWarpLayer.
            Stretch(WarpLayer, WarpIndexMap, piece, 0, 0, width, static_cast<int32_t>(height), column, top - RowOffset,
                    width, static_cast<int32_t>(height), static_cast<uint8_t>(y), end);
        }
    }
}

void ShapeWeftFloats(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick)
{
    // FloatMode 0 shapes no weft float.
    if (FloatMode == 0)
        return;
    const bool overPair = UseWeftOver();
    const int64_t last = int64_t(PicksLaid) + FirstPick;
    // Same range as DrawWeftLayer except that pick End − 1 is excluded.
    for (int32_t p = std::max(First, 0); p < End - 1 && p < last; ++p) {
        if (!Has(PickYarns, p) || !Has(PickPlacement, p) || !Has(PickGeometry, p) || !Has(PickIrregularity, p))
            break;
        const int32_t y = PickYarns[static_cast<size_t>(p)];
        if (y == 255)
            continue;
        // With tufts on, a pick whose TuftPicks entry (cycled by pick number modulo its size) is
        // nonzero keeps its layer drawing.
        if (TuftsEnabled && !TuftPicks.empty() && TuftPicks[static_cast<size_t>(p) % TuftPicks.size()] != 0)
            continue;
        TDibImage* s = PictureOf(ScaledWeftPictures, y);
        if (s == nullptr)
            continue;
        // FloatFactor enters the pick's own thickness only in FloatMode 2.
        const int64_t h = OwnSize(s->GetHeight(), PickIrregularity[static_cast<size_t>(p)], FloatMode == 2);
        const TYarnGeometry& pick = PickGeometry[static_cast<size_t>(p)];
        if (pick.Size >= h || h > kFar)
            continue;
        const int32_t thickness = static_cast<int32_t>(h);
        // Raises the thicker piece to centre it on the strip: Size 4 and thickness 8 give −2, so
        // rows r − 2 .. r + 5 cover r .. r + 3 with two rows either side.
        const int32_t half = -((thickness - pick.Size) >> 1);
        const TPickPlacement& at = PickPlacement[static_cast<size_t>(p)];
        const int64_t r = int64_t(at.Row) - RowOffset;
        const uint8_t slot = static_cast<uint8_t>(16 + y);
        const bool split = overPair && WeftYarnSplit(y);
        TDibImage& layer = split ? WeftOverLayer : WeftLayer;
        TDibImage& map = split ? WeftOverIndexMap : WeftIndexMap;
        TDibImage* topMargin = split ? PictureOf(ScaledWeftTops, y) : nullptr;
        TDibImage* bottomMargin = split ? PictureOf(ScaledWeftBottoms, y) : nullptr;
        // Excludes the last laid end and stops where end e + 1 is missing, since the neighbour's
        // placement and geometry are read below.
        for (int64_t ei = FirstEnd; ei <= int64_t(FirstEnd) + EndsLaid - 2; ++ei) {
            if (!Has(EndPlacement, ei + 1) || !Has(EndGeometry, ei + 1))
                break;
            const int32_t e = static_cast<int32_t>(ei);
            if (!WeftFloatsAt(p, e))
                continue;
            const TYarnGeometry& end = EndGeometry[static_cast<size_t>(e)];
            // The cell starts half the end's Gap left of its column and spans Size + Gap + Spare
            // rounded, so on a group's last member it takes the group's leftover pixels too.
            const int64_t left = int64_t(EndPlacement[static_cast<size_t>(e)].Column) - (end.Gap >> 1);
            const int64_t cell = platform::Round(static_cast<double>(end.Size) + end.Gap + end.Spare);
            if (cell <= 0 || cell > kFar)
                continue;
            // Where the neighbouring end runs over the float's end, the float
            // stops at that end's own width.
            int64_t leftTrim = 0, rightTrim = 0;
            if (e > 0 && WarpRunLeftOf(p, e))
                leftTrim = int64_t(WarpPictureWidth(e - 1)) - EndGeometry[static_cast<size_t>(e - 1)].Size;
            if (WarpRunRightOf(p, e))
                rightTrim = int64_t(WarpPictureWidth(e + 1)) - EndGeometry[static_cast<size_t>(e + 1)].Size;
            // The source stays cell wide while the destination loses both trims, so the piece is
            // squeezed into the narrower width.
            const int64_t destWidth = cell - leftTrim - rightTrim;
            if (destWidth <= 0 || destWidth > kFar)
                continue;
            TPieceKind kind = TPieceKind::Plain;
            // An End piece needs the next end's weave cell 0 in another group; otherwise a Start
            // piece needs the previous end's cell 0 (end 0 checks its own); End wins when both
            // hold.
            if (FloatEnds) {
                const auto row = BandWeave[p];
                if (row[e + 1] == 0 && EndGeometry[static_cast<size_t>(e + 1)].Group != end.Group)
                    kind = TPieceKind::End;
                else if (row[std::max(e - 1, 0)] == 0)
                    kind = TPieceKind::Start;
            }
            // The source column adds the pick's Offset, as the 1:1 read in DrawWeftLayer does,
            // plus the left trim.
            const int64_t srcX = left + at.Offset + leftTrim;
            const int64_t destX = left + leftTrim;
            const int32_t sw = static_cast<int32_t>(cell), dw = static_cast<int32_t>(destWidth);
            if (!split) {
                DrawWeftPiece(kind, *s, srcX, sw, layer, map, destX, r + half, dw, thickness, slot, p);
                continue;
            }
            // A split yarn: the body at the pick's row, its top margin
            // directly above it and its bottom margin directly below it, as
            // the weft layer lays the margins around the strip.
            DrawWeftPiece(kind, *s, srcX, sw, layer, map, destX, r, dw, thickness, slot, p);
            if (topMargin)
                DrawWeftPiece(kind, *topMargin, srcX, sw, layer, map, destX, r - topMargin->GetHeight(), dw,
                              topMargin->GetHeight(), slot, p);
            if (bottomMargin)
                DrawWeftPiece(kind, *bottomMargin, srcX, sw, layer, map, destX, r + thickness, dw,
                              bottomMargin->GetHeight(), slot, p);
        }
    }
}

// ---- workers -----------------------------------------------------------------------------

namespace {

// Runs First and Second at once on two threads, created in that order, and
// waits for both; the first exception (in that order) is raised again here.
void RunPair(const std::function<void()>& First, const std::function<void()>& Second)
{
    // One slot per worker: each guarded body stores its exception instead of letting it leave the
    // thread, which would call std::terminate.
    std::exception_ptr errors[2];
    auto guarded = [&errors](const std::function<void()>& Fn, int Slot) {
        // errors and Fn are captured by reference; they stay valid because RunPair joins the
        // threads before returning.
        return [&errors, &Fn, Slot] {
            try {
                Fn();
            } catch (...) {
                errors[Slot] = std::current_exception();
            }
        };
    };
    // If creating this thread throws, the exception leaves RunPair with nothing started.
    std::thread first(guarded(First, 0));
    std::thread second;
    try {
        // Only the second thread's creation is guarded, so the first is always joined before any
        // exception leaves.
        second = std::thread(guarded(Second, 1));
    } catch (...) {
        // No second thread: do its work here.
        guarded(Second, 1)();
    }
    first.join();
    if (second.joinable())
        second.join();
    // The first worker's exception is raised before the second's; when both failed, the second's
    // is dropped.
    for (const auto& e : errors)
        if (e)
            std::rethrow_exception(e);
}

} // namespace

void DrawYarnLayersThreaded(int32_t First, int32_t End, int64_t RowOffset, bool WithFloats, int32_t FirstEnd,
                            int32_t FirstPick)
{
    // Each worker writes only its own side's layer and maps and reports no
    // progress (that belongs to the GUI thread).
    RunPair(
        [&] {
            // Within each worker the float pass follows the layer pass, so shaped floats are drawn
            // over the layer.
            DrawWeftLayer(First, End, RowOffset, FirstEnd, FirstPick, false);
            if (WithFloats)
                ShapeWeftFloats(First, End, RowOffset, FirstEnd, FirstPick);
        },
        [&] {
            DrawWarpLayer(First, End, RowOffset, FirstEnd, FirstPick, false);
            if (WithFloats)
                ShapeWarpFloats(First, End, RowOffset, FirstEnd, FirstPick);
        });
}

void ShapeFloatsThreaded(int32_t First, int32_t End, int64_t RowOffset, int32_t FirstEnd, int32_t FirstPick)
{
    // Warp floats run on the first thread and weft floats on the second; each still writes only
    // its own side's layers and maps.
    RunPair([&] { ShapeWarpFloats(First, End, RowOffset, FirstEnd, FirstPick); },
            [&] { ShapeWeftFloats(First, End, RowOffset, FirstEnd, FirstPick); });
}

} // namespace simulation
