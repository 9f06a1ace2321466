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

// One unit pixel edge; index 0 is unused.
struct TEdge {
    int32_t Prev;
    int32_t Next;
    int32_t X1, Y1, X2, Y2;
    int32_t State; // 0 live, -1 removed, 1 visited, above 1 the vertex count of a loop
    int32_t Hint;  // bottom edges: first index where a matching edge can be
};

struct TRun {
    int32_t K;     // first column
    int32_t F;     // length
    int32_t First; // first edge index of its loop
};

int32_t Shift(int32_t v, int32_t by) { return int32_t(uint32_t(v) + uint32_t(by)); }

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

    // 1. Runs and the number of edges they need.
    std::vector<TRun> runs;
    std::vector<size_t> rowStart(size_t(H) + 1, 0);
    int64_t count = 0;
    try {
        for (int32_t y = 0; y < H; ++y) {
            rowStart[y] = runs.size();
            const uint8_t* row = rows[y];
            int32_t x = 0;
            while (x < W) {
                if (!row[x]) {
                    ++x;
                    continue;
                }
                int32_t k = x;
                while (x < W && row[x])
                    ++x;
                int32_t f = x - k;
                runs.push_back(TRun{k, f, 0});
                count += 2 * int64_t(f) + 2;
            }
            if (count >= INT32_MAX)
                return; // more edges than can be numbered
        }
        rowStart[H] = runs.size();
    } catch (const std::bad_alloc&) {
        return;
    }
    if (count == 0)
        return;

    std::vector<TEdge> e;
    try {
        e.resize(size_t(count) + 1);
    } catch (const std::bad_alloc&) {
        return;
    }

    // 2. One clockwise loop per run: f top edges, one right edge, f bottom
    //    edges (right to left), one left edge.
    int32_t idx = 1;
    for (int32_t y = 0; y < H; ++y) {
        for (size_t r = rowStart[y]; r < rowStart[y + 1]; ++r) {
            TRun& run = runs[r];
            const int32_t k = run.K, f = run.F, F = idx;
            run.First = F;
            const int32_t last = F + 2 * f + 1;
            const int32_t hint = F + 2 * f + 2;
            for (int32_t i = 0; i < f; ++i)
                e[idx++] = TEdge{0, 0, k + i, y, k + i + 1, y, 0, 0};
            e[idx++] = TEdge{0, 0, k + f, y, k + f, y + 1, 0, 0};
            for (int32_t i = f - 1; i >= 0; --i)
                e[idx++] = TEdge{0, 0, k + i + 1, y + 1, k + i, y + 1, 0, hint};
            e[idx++] = TEdge{0, 0, k, y + 1, k, y, 0, 0};
            for (int32_t j = F; j <= last; ++j) {
                e[j].Prev = j == F ? last : j - 1;
                e[j].Next = j == last ? F : j + 1;
            }
        }
    }

    // 3. Shared edges: a bottom edge meets the top edge of the pixel below
    //    it, the only hint-less edge on the same segment. Splicing the two
    //    loops there joins them, or splits a hole off a single loop.
    for (int32_t i = 1; i <= int32_t(count); ++i) {
        TEdge& a = e[i];
        if (a.State == -1 || a.Hint == 0)
            continue;
        const int32_t below = a.Y1;
        if (below >= H)
            continue;
        const int32_t px = a.X2; // the pixel (px, below) lies under this edge
        auto first = runs.begin() + ptrdiff_t(rowStart[below]);
        auto end = runs.begin() + ptrdiff_t(rowStart[below + 1]);
        auto it = std::upper_bound(first, end, px, [](int32_t v, const TRun& r) { return v < r.K; });
        if (it == first)
            continue;
        --it;
        if (px >= it->K + it->F)
            continue;
        const int32_t j = it->First + (px - it->K);
        if (j < a.Hint)
            continue;
        TEdge& b = e[j];
        if (b.State == -1 || b.Hint != 0)
            continue;
        const int32_t pa = a.Prev, na = a.Next, pb = b.Prev, nb = b.Next;
        e[pa].Next = nb;
        e[nb].Prev = pa;
        e[pb].Next = na;
        e[na].Prev = pb;
        a.State = -1;
        b.State = -1;
    }

    // 4. Straight runs of edges become one edge.
    for (int32_t i = 1; i <= int32_t(count); ++i) {
        TEdge& c = e[i];
        if (c.State == -1 || c.Prev == 0 || c.Prev == i)
            continue;
        TEdge& p = e[c.Prev];
        if (c.X2 == p.X1 || c.Y2 == p.Y1) {
            p.X2 = c.X2;
            p.Y2 = c.Y2;
            p.Next = c.Next;
            e[c.Next].Prev = c.Prev;
            c.State = -1;
        }
    }

    // 5. Count the loops.
    int32_t loops = 0;
    for (int32_t i = 1; i <= int32_t(count); ++i) {
        if (e[i].State != 0)
            continue;
        int32_t n = 1;
        int32_t cur = e[i].Next;
        while (cur != i && n <= int32_t(count)) {
            e[cur].State = 1;
            cur = e[cur].Next;
            ++n;
        }
        e[i].State = n;
        ++loops;
    }

    // 6. One polygon per loop, from its lowest-numbered edge.
    Outlines.reserve(size_t(loops));
    for (int32_t i = 1; i <= int32_t(count); ++i) {
        if (e[i].State <= 1)
            continue;
        TPointArray poly;
        poly.reserve(size_t(e[i].State));
        int32_t cur = i;
        for (int32_t n = e[i].State; n > 0; --n) {
            poly.push_back(TPoint{Shift(e[cur].X1, Offset.X), Shift(e[cur].Y1, Offset.Y)});
            cur = e[cur].Next;
        }
        e[i].State = 0;
        Outlines.push_back(std::move(poly));
    }
}

} // namespace imaging
