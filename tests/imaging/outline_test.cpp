// Mask outlines and quarter turns of data bitmaps.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/ZGems.h"
#include "platform/PasRandom.h"
#include "zbitmap_helpers.h"

using namespace imaging;

namespace {

class OutlineTest : public zbitmaptest::PixFolderTest {};

// An 8-bit mask from rows of '#' (inside) and '.' (outside).
void MakeMask(TZDataBitMap& m, const std::vector<std::string>& rows, bool topDown = false)
{
    m.CreateData(int32_t(rows[0].size()), int32_t(rows.size()), 1, 4, topDown);
    m.Fill(0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            m.Rows()[y][x] = rows[y][x] == '#' ? 255 : 0;
}

// Twice the signed area on the screen (y down): clockwise is positive.
int64_t TwiceArea(const TPointArray& p)
{
    int64_t s = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const TPoint& a = p[i];
        const TPoint& b = p[(i + 1) % p.size()];
        s += int64_t(a.X) * b.Y - int64_t(b.X) * a.Y;
    }
    return s;
}

// Even-odd fill at pixel centres.
bool Inside(const TPoint2DArray& polys, double x, double y)
{
    bool in = false;
    for (const TPointArray& p : polys)
        for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
            const TPoint& a = p[i];
            const TPoint& b = p[j];
            if ((a.Y > y) != (b.Y > y) && x < (b.X - a.X) * (y - a.Y) / double(b.Y - a.Y) + a.X)
                in = !in;
        }
    return in;
}

TEST_F(OutlineTest, SmallShapes)
{
    TPoint2DArray out;
    TZDataBitMap m;
    MakeMask(m, {".....", ".....", "...#."});
    TraceMaskOutlines(&m, TPoint{0, 0}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (TPointArray{{3, 2}, {4, 2}, {4, 3}, {3, 3}}));
    TraceMaskOutlines(&m, TPoint{10, -1}, out);
    EXPECT_EQ(out[0], (TPointArray{{13, 1}, {14, 1}, {14, 2}, {13, 2}}));

    MakeMask(m, {"....", ".##.", ".##."});
    TraceMaskOutlines(&m, TPoint{0, 0}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (TPointArray{{1, 1}, {3, 1}, {3, 3}, {1, 3}}));

    // A ring: the outer square clockwise, the hole counter-clockwise.
    MakeMask(m, {"###", "#.#", "###"}, true);
    TraceMaskOutlines(&m, TPoint{0, 0}, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (TPointArray{{0, 0}, {3, 0}, {3, 3}, {0, 3}}));
    EXPECT_EQ(out[1].size(), 4u);
    EXPECT_EQ(TwiceArea(out[0]), 18);
    EXPECT_EQ(TwiceArea(out[1]), -2);
    for (const TPoint& p : out[1]) {
        EXPECT_TRUE(p.X == 1 || p.X == 2);
        EXPECT_TRUE(p.Y == 1 || p.Y == 2);
    }

    // Pixels touching at a corner only are two outlines.
    MakeMask(m, {"#.", ".#"});
    TraceMaskOutlines(&m, TPoint{0, 0}, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (TPointArray{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(out[1], (TPointArray{{1, 1}, {2, 1}, {2, 2}, {1, 2}}));

    MakeMask(m, {"...", "..."});
    TraceMaskOutlines(&m, TPoint{0, 0}, out);
    EXPECT_TRUE(out.empty());
    TraceMaskOutlines(nullptr, TPoint{0, 0}, out);
    EXPECT_TRUE(out.empty());

    // A 1-bit picture cannot be read one byte per pixel.
    TZDataBitMap bits;
    bits.CreateData(16, 2, 1, 14, false);
    bits.Fill(0xFF);
    out.push_back({});
    TraceMaskOutlines(&bits, TPoint{0, 0}, out);
    EXPECT_TRUE(out.empty());
}

// On random masks, the outlines enclose exactly the inside pixels: their
// signed areas add up to the pixel count and filling them gives the mask.
TEST_F(OutlineTest, OutlinesEncloseTheMask)
{
    struct Case {
        int w, h, percent, count;
    };
    const Case cases[] = {{1, 1, 50, 20}, {5, 4, 50, 200}, {12, 9, 30, 200}, {12, 9, 70, 200}, {40, 30, 55, 30}, {64, 3, 90, 30}};
    platform::RandSeed = 20261214;
    for (const Case& c : cases) {
        for (int n = 0; n < c.count; ++n) {
            TZDataBitMap m;
            m.CreateData(c.w, c.h, 1, 4, n % 2 == 0);
            int64_t pixels = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    bool in = platform::Random(100) < c.percent;
                    m.Rows()[y][x] = in ? uint8_t(1 + platform::Random(255)) : 0;
                    pixels += in;
                }
            TPoint2DArray out;
            TraceMaskOutlines(&m, TPoint{0, 0}, out);
            int64_t area = 0;
            for (const TPointArray& p : out) {
                ASSERT_GE(p.size(), 4u);
                for (size_t i = 0; i < p.size(); ++i) {
                    const TPoint& a = p[i];
                    const TPoint& b = p[(i + 1) % p.size()];
                    // Edges are axis-parallel, and straight runs are merged.
                    ASSERT_TRUE(a.X == b.X || a.Y == b.Y);
                    ASSERT_FALSE(a == b);
                }
                area += TwiceArea(p);
            }
            ASSERT_EQ(area, 2 * pixels) << c.w << "x" << c.h << " #" << n;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    ASSERT_EQ(Inside(out, x + 0.5, y + 0.5), m.Rows()[y][x] != 0)
                        << c.w << "x" << c.h << " #" << n << " at " << x << "," << y;
        }
    }
}

// The outlines as the unit-edge method makes them: one loop per run, shared
// edges spliced out, straight runs merged, each loop from its lowest edge.
// The tracer must give exactly these polygons in exactly this order.
namespace reference {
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

void ReferenceTrace(TZDataBitMap* Mask, const TPoint& Offset, TPoint2DArray& Outlines)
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



} // namespace reference

TEST_F(OutlineTest, SameAsUnitEdgeMethod)
{
    struct Case {
        int w, h, percent, count;
    };
    const Case cases[] = {{1, 1, 50, 10},  {3, 3, 50, 300}, {8, 5, 40, 300}, {8, 5, 65, 300},
                          {30, 20, 50, 40}, {70, 3, 85, 30}, {3, 60, 60, 30}};
    platform::RandSeed = 37;
    for (const Case& c : cases)
        for (int n = 0; n < c.count; ++n) {
            TZDataBitMap m;
            m.CreateData(c.w, c.h, 1, 4, n % 2 == 0);
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x)
                    m.Rows()[y][x] = platform::Random(100) < c.percent ? uint8_t(1 + platform::Random(255)) : 0;
            TPoint2DArray expected, out;
            const TPoint offset{int32_t(platform::Random(9)) - 4, int32_t(platform::Random(9)) - 4};
            reference::ReferenceTrace(&m, offset, expected);
            TraceMaskOutlines(&m, offset, out);
            ASSERT_EQ(out, expected) << c.w << "x" << c.h << " #" << n;
            // The same mask as runs, some cut in two touching pieces.
            TMaskRuns runs;
            runs.W = c.w, runs.H = c.h;
            for (int y = 0; y < c.h; ++y) {
                runs.RowStart.push_back(runs.Spans.size());
                for (int x = 0; x < c.w;) {
                    if (!m.Rows()[y][x]) {
                        ++x;
                        continue;
                    }
                    int e = x;
                    while (e < c.w && m.Rows()[y][e])
                        ++e;
                    if (e - x > 1 && platform::Random(2))
                        runs.Spans.insert(runs.Spans.end(), {x, x + 1, x + 1, e});
                    else
                        runs.Spans.insert(runs.Spans.end(), {x, e});
                    x = e;
                }
            }
            runs.RowStart.push_back(runs.Spans.size());
            TraceRunOutlines(runs, offset, out);
            ASSERT_EQ(out, expected) << "runs " << c.w << "x" << c.h << " #" << n;
        }
    // Wide rows, read eight bytes at a time, with runs across the words.
    TZDataBitMap m;
    m.CreateData(203, 40, 1, 4, true);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 203; ++x)
            m.Rows()[y][x] = ((x / (1 + y % 9)) + y) % 3 ? uint8_t(255) : uint8_t(0);
    TPoint2DArray expected, out;
    reference::ReferenceTrace(&m, TPoint{}, expected);
    TraceMaskOutlines(&m, TPoint{}, out);
    EXPECT_EQ(out, expected);

    // Runs out of column order, or a row table that does not fit, give none.
    TMaskRuns bad;
    bad.W = 10, bad.H = 1;
    bad.Spans = {5, 7, 1, 3};
    bad.RowStart = {0, 4};
    TraceRunOutlines(bad, TPoint{}, out);
    EXPECT_TRUE(out.empty());
    bad.Spans = {1, 3};
    bad.RowStart = {0, 4};
    TraceRunOutlines(bad, TPoint{}, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(OutlineTest, QuarterTurns)
{
    // 3 x 2 source, pixels numbered 1..6 row by row.
    TZDataBitMap src;
    src.CreateData(3, 2, 1, 4, false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src.Rows()[y][x] = uint8_t(1 + x + 3 * y);
    TZDataBitMap* cw = nullptr;
    RotateDataBitmap90(true, &src, cw, mmMemory, "");
    std::unique_ptr<TZDataBitMap> own(cw);
    ASSERT_NE(cw, nullptr);
    EXPECT_EQ(cw->DataWidth(), 2);
    EXPECT_EQ(cw->DataHeight(), 3);
    EXPECT_EQ(cw->Rows()[0][1], 1); // top-right is the source's top-left
    const uint8_t expectCw[3][2] = {{4, 1}, {5, 2}, {6, 3}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(cw->Rows()[y][x], expectCw[y][x]);
    EXPECT_EQ(cw->MinValues()[0].AsDouble(), 1.0); // ranges start unknown
    EXPECT_EQ(cw->MaxValues()[0].AsDouble(), 0.0);

    TZDataBitMap ccw;
    TZDataBitMap* target = &ccw;
    RotateDataBitmap90(false, &src, target, mmDisk, "");
    EXPECT_TRUE(ccw.OwnsFile());
    const uint8_t expectCcw[3][2] = {{3, 6}, {2, 5}, {1, 4}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(ccw.Rows()[y][x], expectCcw[y][x]);

    // Several channels move as one pixel; 1-bit pictures pixel by pixel.
    TZDataBitMap wide;
    wide.CreateData(2, 1, 3, 6, true);
    for (int i = 0; i < 6; ++i)
        reinterpret_cast<int16_t*>(wide.Rows()[0])[i] = int16_t(-i);
    TZDataBitMap* turned = nullptr;
    RotateDataBitmap90(true, &wide, turned, mmMemory, "");
    std::unique_ptr<TZDataBitMap> own2(turned);
    EXPECT_EQ(turned->Channels(), 3);
    EXPECT_EQ(reinterpret_cast<int16_t*>(turned->Rows()[1])[2], -5);

    TZDataBitMap mono;
    mono.CreateData(10, 2, 1, 14, false);
    mono.Fill(0);
    uint8_t one = 1;
    mono.SetPixel(9, 0, &one);
    TZDataBitMap* monoTurned = nullptr;
    RotateDataBitmap90(true, &mono, monoTurned, mmMemory, "");
    std::unique_ptr<TZDataBitMap> own3(monoTurned);
    EXPECT_EQ(monoTurned->DataWidth(), 2);
    EXPECT_EQ(*monoTurned->GetPixel(1, 9), 1);
    EXPECT_EQ(*monoTurned->GetPixel(0, 9), 0);
    EXPECT_EQ(monoTurned->GetPalette().size(), 2u);

    // Turning a picture onto itself is refused rather than reading freed pixels.
    TZDataBitMap* self = &src;
    RotateDataBitmap90(true, &src, self, mmMemory, "");
    EXPECT_EQ(src.DataWidth(), 3);
}

} // namespace
