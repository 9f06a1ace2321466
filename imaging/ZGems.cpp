#include "imaging/ZGems.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace imaging {

void RotateDataBitmap90(bool Clockwise, TZDataBitMap* Source, TZDataBitMap*& Target, TMappingMode Mode,
                        const std::string& FileName)
{
    if (!Source || !Source->HasImage() || Source == Target)
        return;
    bool created = false;
    if (!Target) {
        Target = new TZDataBitMap;
        created = true;
    }
    const int32_t W = Source->DataWidth();
    const int32_t H = Source->DataHeight();
    try {
        Target->CreateDataImage(Mode, FileName, H, W, Source->Channels(), Source->DataType(), Source->IsTopDown(),
                                Source->GetPalette());
    } catch (...) {
        if (created) {
            delete Target;
            Target = nullptr;
        }
        throw;
    }
    const TArrayOfPointer& src = Source->Rows();
    const TArrayOfPointer& dst = Target->Rows();
    if (int64_t(src.size()) < H || int64_t(dst.size()) < W)
        return;
    const int32_t bpp = Source->BytesPerPixel();
    if (bpp > 0 && Target->BytesPerPixel() == bpp) {
        for (int32_t y = 0; y < H; ++y) {
            const uint8_t* srow = src[y];
            const int64_t col = (Clockwise ? int64_t(H) - 1 - y : y) * bpp;
            for (int32_t x = 0; x < W; ++x) {
                uint8_t* trow = dst[Clockwise ? x : W - 1 - x];
                std::memcpy(trow + col, srow + int64_t(x) * bpp, size_t(bpp));
            }
        }
    } else if (Source->DataType() == 14 || Source->DataType() == 15) {
        for (int32_t y = 0; y < H; ++y) {
            for (int32_t x = 0; x < W; ++x) {
                uint8_t sample[3];
                std::memcpy(sample, Source->GetPixel(x, y), 3);
                if (Clockwise)
                    Target->SetPixel(H - 1 - y, x, sample);
                else
                    Target->SetPixel(y, W - 1 - x, sample);
            }
        }
    }
}

namespace {

// A run of non-zero bytes of one row: columns K .. E - 1.
struct TRun {
    int32_t K;
    int32_t E;
    int64_t First; // the number of its first unit edge (see below)
};

int32_t Shift(int32_t v, int32_t by) { return int32_t(uint32_t(v) + uint32_t(by)); }

// The first index >= From of a zero byte (Zero) or of a non-zero byte, or W.
int32_t ScanRow(const uint8_t* Row, int32_t From, int32_t W, bool Zero)
{
    int32_t x = From;
    // Eight bytes at a time while all are of the kind being skipped.
    constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (x + 8 <= W) {
        uint64_t w;
        std::memcpy(&w, Row + x, 8);
        const bool hasZero = ((w - ones) & ~w & highs) != 0;
        if (Zero ? hasZero : w != 0)
            break;
        x += 8;
    }
    while (x < W && (Row[x] == 0) != Zero)
        ++x;
    return x;
}

// The mask as runs, with the boundary walked corner to corner. A pixel is
// inside when its byte is non-zero; pixels touching at a corner only belong
// to different outlines (at such a corner the walk turns right).
class TRunTracer {
public:
    std::vector<TRun> Runs;
    std::vector<size_t> RowStart; // runs of row y: RowStart[y] .. RowStart[y + 1] - 1
    int32_t W = 0, H = 0;

    // The run of row y holding column x; nil when x is outside.
    const TRun* RunAt(int32_t x, int32_t y) const
    {
        if (y < 0 || y >= H || x < 0 || x >= W)
            return nullptr;
        auto first = Runs.begin() + ptrdiff_t(RowStart[size_t(y)]);
        auto end = Runs.begin() + ptrdiff_t(RowStart[size_t(y) + 1]);
        auto it = std::upper_bound(first, end, x, [](int32_t v, const TRun& r) { return v < r.K; });
        if (it == first)
            return nullptr;
        --it;
        return x < it->E ? &*it : nullptr;
    }
    bool In(int32_t x, int32_t y) const { return RunAt(x, y) != nullptr; }
    // The first run of row y starting after x (its start, or Limit).
    int32_t NextStart(int32_t x, int32_t y, int32_t Limit) const
    {
        if (y < 0 || y >= H)
            return Limit;
        auto first = Runs.begin() + ptrdiff_t(RowStart[size_t(y)]);
        auto end = Runs.begin() + ptrdiff_t(RowStart[size_t(y) + 1]);
        auto it = std::upper_bound(first, end, x, [](int32_t v, const TRun& r) { return v < r.K; });
        return it == end ? Limit : std::min(Limit, it->K);
    }
    // The end of the last run of row y ending at or before x (or Limit).
    int32_t PrevEnd(int32_t x, int32_t y, int32_t Limit) const
    {
        if (y < 0 || y >= H)
            return Limit;
        auto first = Runs.begin() + ptrdiff_t(RowStart[size_t(y)]);
        auto end = Runs.begin() + ptrdiff_t(RowStart[size_t(y) + 1]);
        // The last run starting before x.
        auto it = std::lower_bound(first, end, x, [](const TRun& r, int32_t v) { return r.K < v; });
        if (it == first)
            return Limit;
        --it;
        return it->E <= x ? std::max(Limit, it->E) : Limit;
    }

    // The edge numbers follow one clockwise loop per run, runs in row order:
    // a run of f pixels from column k on row y numbers f top edges from
    // First, then its right edge, its f bottom edges from right to left and
    // its left edge. The number of the unit edge leaving corner (x, y) in
    // direction Dir (0 right, 1 down, 2 left, 3 up).
    int64_t EdgeNumber(int32_t x, int32_t y, int Dir) const
    {
        const TRun* r = nullptr;
        switch (Dir) {
        case 0: r = RunAt(x, y); return r ? r->First + (x - r->K) : INT64_MAX;
        case 1: r = RunAt(x - 1, y); return r ? r->First + (r->E - r->K) : INT64_MAX;
        case 2: r = RunAt(x - 1, y - 1); return r ? r->First + (r->E - r->K) + 1 + (r->E - x) : INT64_MAX;
        default: r = RunAt(x, y - 1); return r ? r->First + 2 * int64_t(r->E - r->K) + 1 : INT64_MAX;
        }
    }

    // Whether the boundary leaves corner (x, y) in direction Dir: the pixel
    // on the right of the move is inside and the one on its left outside.
    bool Leaves(int32_t x, int32_t y, int Dir) const
    {
        switch (Dir) {
        case 0: return In(x, y) && !In(x, y - 1);
        case 1: return In(x - 1, y) && !In(x, y);
        case 2: return In(x - 1, y - 1) && !In(x - 1, y);
        default: return In(x, y - 1) && !In(x - 1, y - 1);
        }
    }

    // From corner (x, y) in direction Dir to the next corner.
    void Walk(int32_t& x, int32_t& y, int Dir) const
    {
        switch (Dir) {
        case 0: {
            // Along the top of row y: until row y's run ends or a run of row
            // y - 1 begins.
            const TRun* r = RunAt(x, y);
            x = NextStart(x, y - 1, r->E);
            break;
        }
        case 2: {
            // Along the bottom of row y - 1, leftwards: until its run begins
            // or a run of row y ends.
            const TRun* r = RunAt(x - 1, y - 1);
            x = PrevEnd(x - 1, y, r->K);
            break;
        }
        case 1:
            do
                ++y;
            while (y < H && In(x - 1, y) && !In(x, y));
            break;
        default:
            do
                --y;
            while (y > 0 && In(x, y - 1) && !In(x - 1, y - 1));
            break;
        }
    }
};

struct TStart {
    int32_t X, Y;
    bool Seen;
};

// The working lists of a trace.
struct TTraceScratch {
    std::vector<TRun> Runs;
    std::vector<size_t> RowStart;
    std::vector<TStart> Starts;
    std::vector<size_t> StartRow;
    TPointArray Walk;

    void Trim()
    {
        constexpr size_t Keep = size_t(8) << 20;
        const size_t bytes = Runs.capacity() * sizeof(TRun) +
                             (RowStart.capacity() + StartRow.capacity()) * sizeof(size_t) +
                             Starts.capacity() * sizeof(TStart) + Walk.capacity() * sizeof(TPoint);
        if (bytes > Keep)
            *this = TTraceScratch{};
    }
};

} // namespace

void TraceMaskOutlines(TZDataBitMap* Mask, const TPoint& Offset, TPoint2DArray& Outlines)
{
    Outlines.clear();
    if (!Mask || !Mask->HasImage() || Mask->BytesPerPixel() < 1)
        return;
    const int32_t W = Mask->DataWidth();
    const int32_t H = Mask->DataHeight();
    const TArrayOfPointer& rows = Mask->Rows();
    if (W <= 0 || H <= 0 || int64_t(rows.size()) < H)
        return;
    TMaskRuns runs;
    try {
        runs.W = W;
        runs.H = H;
        runs.RowStart.reserve(size_t(H) + 1);
        for (int32_t y = 0; y < H; ++y) {
            runs.RowStart.push_back(runs.Spans.size());
            const uint8_t* row = rows[size_t(y)];
            int32_t x = ScanRow(row, 0, W, false);
            while (x < W) {
                const int32_t e = ScanRow(row, x, W, true);
                runs.Spans.push_back(x);
                runs.Spans.push_back(e);
                x = ScanRow(row, e, W, false);
            }
        }
        runs.RowStart.push_back(runs.Spans.size());
    } catch (const std::bad_alloc&) {
        return;
    }
    TraceRunOutlines(runs, Offset, Outlines);
}

void TraceRunOutlines(const TMaskRuns& Mask, const TPoint& Offset, TPoint2DArray& Outlines)
{
    Outlines.clear();
    const int32_t W = Mask.W, H = Mask.H;
    if (W <= 0 || H <= 0 || Mask.RowStart.size() != size_t(H) + 1 || Mask.RowStart[size_t(H)] > Mask.Spans.size())
        return;

    // The working lists are kept from call to call on each thread, so that
    // tracing again after an edit does not fault in fresh pages for them;
    // lists grown past a few megabytes are given back.
    thread_local TTraceScratch scratch;
    TRunTracer t;
    struct TGiveBack {
        TRunTracer& T;
        ~TGiveBack()
        {
            scratch.Runs = std::move(T.Runs);
            scratch.RowStart = std::move(T.RowStart);
            scratch.Trim();
        }
    } giveBack{t};
    t.Runs = std::move(scratch.Runs);
    t.RowStart = std::move(scratch.RowStart);
    t.Runs.clear();
    scratch.Starts.clear();
    t.W = W;
    t.H = H;
    try {
        // 1. Runs, numbered as unit edges would be (2 f + 2 per run). Runs
        //    that touch or overlap are joined, and each is kept inside the
        //    row, so hostile spans cannot break the walk.
        t.RowStart.assign(size_t(H) + 1, 0);
        int64_t count = 0;
        for (int32_t y = 0; y < H; ++y) {
            t.RowStart[size_t(y)] = t.Runs.size();
            const size_t first = Mask.RowStart[size_t(y)], last = Mask.RowStart[size_t(y) + 1];
            if (first > last || last > Mask.Spans.size())
                return;
            int32_t prevE = INT32_MIN;
            for (size_t i = first; i + 1 < last; i += 2) {
                const int32_t k = std::clamp(Mask.Spans[i], 0, W), e = std::clamp(Mask.Spans[i + 1], 0, W);
                if (k >= e)
                    continue;
                if (k < prevE)
                    return; // not in column order
                if (k == prevE) {
                    TRun& r = t.Runs.back();
                    count += 2 * int64_t(e - r.E);
                    r.E = e;
                } else {
                    t.Runs.push_back(TRun{k, e, count + 1});
                    count += 2 * int64_t(e - k) + 2;
                }
                prevE = e;
            }
            if (count >= INT32_MAX)
                return; // more edges than can be numbered
        }
        t.RowStart[size_t(H)] = t.Runs.size();
        if (count == 0)
            return;

        // 2. Every loop holds a rightward edge at the start of a stretch of
        //    row y's runs not covered by row y - 1. Each such start not yet
        //    met begins a walk around its loop.
        std::vector<TStart>& starts = scratch.Starts;
        std::vector<size_t>& startRow = scratch.StartRow;
        startRow.assign(size_t(H) + 1, 0);
        for (int32_t y = 0; y < H; ++y) {
            startRow[size_t(y)] = starts.size();
            for (size_t r = t.RowStart[size_t(y)]; r < t.RowStart[size_t(y) + 1]; ++r) {
                int32_t x = t.Runs[r].K;
                while (x < t.Runs[r].E) {
                    if (t.In(x, y - 1)) {
                        x = t.RunAt(x, y - 1)->E;
                        continue;
                    }
                    starts.push_back(TStart{x, y, false});
                    x = t.NextStart(x, y - 1, t.Runs[r].E);
                }
            }
        }
        startRow[size_t(H)] = starts.size();
        auto markSeen = [&](int32_t x, int32_t y) {
            auto first = starts.begin() + ptrdiff_t(startRow[size_t(y)]);
            auto end = starts.begin() + ptrdiff_t(startRow[size_t(y) + 1]);
            auto it = std::lower_bound(first, end, x, [](const TStart& s, int32_t v) { return s.X < v; });
            if (it != end && it->X == x)
                it->Seen = true;
        };

        // 3. The walks: corners in clockwise order (holes counter-clockwise),
        //    each loop beginning at the corner whose leaving edge has the
        //    lowest number, the loops in the order of those numbers.
        struct TLoop {
            int64_t Key;
            TPointArray Points;
        };
        std::vector<TLoop> loops;
        TPointArray& walk = scratch.Walk;
        for (TStart& s : starts) {
            if (s.Seen)
                continue;
            // The corners are gathered in one buffer kept from loop to loop,
            // then copied once, from the first corner on, shifted.
            TLoop loop{INT64_MAX, {}};
            size_t best = 0;
            int32_t x = s.X, y = s.Y;
            int dir = 0;
            walk.clear();
            do {
                if (dir == 0)
                    markSeen(x, y);
                const int64_t n = t.EdgeNumber(x, y, dir);
                if (n < loop.Key) {
                    loop.Key = n;
                    best = walk.size();
                }
                walk.push_back(TPoint{x, y});
                t.Walk(x, y, dir);
                // Turn right where possible, else go on, else turn left.
                const int right = (dir + 1) & 3, left = (dir + 3) & 3;
                dir = t.Leaves(x, y, right) ? right : t.Leaves(x, y, dir) ? dir : left;
                if (walk.size() > size_t(count))
                    return; // cannot happen for a consistent mask
            } while (x != s.X || y != s.Y || dir != 0);
            loop.Points.reserve(walk.size());
            for (size_t i = best; i < walk.size(); ++i)
                loop.Points.push_back(TPoint{Shift(walk[i].X, Offset.X), Shift(walk[i].Y, Offset.Y)});
            for (size_t i = 0; i < best; ++i)
                loop.Points.push_back(TPoint{Shift(walk[i].X, Offset.X), Shift(walk[i].Y, Offset.Y)});
            loops.push_back(std::move(loop));
        }
        std::sort(loops.begin(), loops.end(), [](const TLoop& a, const TLoop& b) { return a.Key < b.Key; });
        Outlines.reserve(loops.size());
        for (TLoop& l : loops)
            Outlines.push_back(std::move(l.Points));
    } catch (const std::bad_alloc&) {
        Outlines.clear();
    }
}

} // namespace imaging
