// Scaled drawing of data bitmaps: the filters, the weight lists, the two-pass
// rendering against a plain reference, the caching rule, and far reductions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/ZDataDraw.h"
#include "imaging/ZResample.h"
#include "zdraw_helpers.h"

using namespace imaging;
using namespace zdrawtest;

namespace {

// Box is 1 on [0, 1) and 0 at 1 and below 0; triangle is 1 - |x|; the B-spline reaches 0 at radius
// 2; Stretch has no kernel function.
TEST(ResampleFilters, KernelValues)
{
    struct Case {
        TResamplingFilter f;
        float x, v;
    } cases[] = {
        {sfBox, 0.0f, 1},        {sfBox, 0.999f, 1},      {sfBox, 1.0f, 0},        {sfBox, -0.01f, 0},
        {sfTriangle, 0.25f, 0.75f}, {sfTriangle, -1.0f, 0},
        {sfHermite, 0.5f, 0.5f}, {sfHermite, 0.0f, 1},
        {sfBell, 0.0f, 0.75f},   {sfBell, 1.0f, 0.125f},  {sfBell, 1.5f, 0},
        // Cubic B-spline: 2/3 at 0, 1/6 at 1, 0 from 2 on.
        {sfSpline, 0.0f, 2.0f / 3.0f}, {sfSpline, 1.0f, 1.0f / 6.0f}, {sfSpline, -2.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(FilterFunctions[c.f](c.x), c.v) << int(c.f) << " at " << c.x;
    EXPECT_EQ(FilterFunctions[sfStretch], nullptr);
    EXPECT_FLOAT_EQ(FilterRadii[sfSpline], 2.0f);
}

// A weight list and the value storage that BuildWeights fills together with it.
struct Axis {
    TWeightList list;
    std::vector<int32_t> values;
};

// Per-axis parameters as the cache derives them from a scale.
Axis Build(TResamplingFilter f, double scale, int src, int dest, int maxWeights = 0)
{
    Axis a;
    // Magnifying uses the kernel at radius r with factors 256 and 1; reducing widens the radius to
    // r / scale and passes 256 * scale and scale. The window defaults to max(2r / scale + 2, 2r +
    // 2): spline (r = 2) allows 18 weights at 0.25 and 6 at 8.
    float r = FilterRadii[f];
    bool up = scale >= 1;
    if (maxWeights == 0)
        maxWeights = int(std::max(2.0 * r / scale + 2, 2.0 * r + 2));
    BuildWeights(a.list, a.values, maxWeights, FilterFunctions[f], up ? r : float(r / scale),
                 src, up ? 256.0f : float(256 * scale), up ? 1.0f : float(scale), scale, dest);
    return a;
}

// Copies the entry's weights from Weights up to WeightsEnd.
std::vector<int32_t> WeightsOf(const TWeightEntry& e) { return std::vector<int32_t>(e.Weights, e.WeightsEnd); }

TEST(WeightLists, WorkedExamples)
{
    // Zoom 4 with the box: pixel blocks aligned on the left edge.
    Axis box4 = Build(sfBox, 4.0, 10, 40);
    // At zoom 4, destination pixels 0..3 read source 0 alone and 4..7 read source 1, each with the
    // full 1024.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(box4.list[i].First, i / 4) << i;
        EXPECT_EQ(WeightsOf(box4.list[i]), std::vector<int32_t>{1024}) << i;
    }
    // Nearest pixel at 0.5: Trunc(2i + 0.5) = 2i.
    Axis stretch = Build(sfStretch, 0.5, 20, 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(stretch.list[i].First, 2 * i);
        // LastIndex 0 means a single source pixel.
        EXPECT_EQ(stretch.list[i].LastIndex, 0);
    }
    // Triangle at 2: pixel 1 (center 0.5) weighs source 0 and 1 alike.
    Axis tri = Build(sfTriangle, 2.0, 10, 20);
    EXPECT_EQ(tri.list[1].First, 0);
    EXPECT_EQ(WeightsOf(tri.list[1]), (std::vector<int32_t>{512, 512}));
    // Box at 0.25: the box covers [0, 1) of the kernel argument, and the
    // window reaches 2 source pixels on either side of 4i: 4i - 2 .. 4i.
    Axis box025 = Build(sfBox, 0.25, 40, 10);
    // Destination pixel 3 takes sources 10, 11 and 12, and 1024 split three ways is 342 + 341 +
    // 341.
    EXPECT_EQ(box025.list[3].First, 10);
    EXPECT_EQ(WeightsOf(box025.list[3]), (std::vector<int32_t>{342, 341, 341}));
    // Sources past the end give no weights.
    Axis past = Build(sfTriangle, 2.0, 3, 20);
    // Three source pixels at zoom 2 fill destination pixels 0..5, so pixel 12 has an empty list.
    EXPECT_EQ(past.list[12].LastIndex, -1);
}

// Every list, at every scale and filter, sums to exactly 1024 with weights
// that are not negative and sources inside the picture; far reductions
// (1/21, below 1/256) included.
TEST(WeightLists, SumsAreExactly1024)
{
    // 1/300 and 0.003 lie below 1/256.
    const double scales[] = {8.0, 3.0, 1.7, 1.0, 0.9, 0.37, 0.25, 1.0 / 21, 1.0 / 300, 0.003};
    for (int f = sfBox; f <= sfStretch; ++f)
        for (double s : scales) {
            const int src = 1200;
            // 1200 * 0.003 truncates to 3 destination pixels, and 1200 / 21 to 57.
            const int dest = int(src * s);
            Axis a = Build(TResamplingFilter(f), s, src, dest);
            int withWeights = 0;
            for (int i = 0; i < dest; ++i) {
                const TWeightEntry& e = a.list[i];
                // Skipped entries are counted against dest below, so every entry must carry
                // weights.
                if (e.LastIndex < 0)
                    continue;
                ++withWeights;
                int sum = 0;
                for (int32_t w : WeightsOf(e)) {
                    ASSERT_GE(w, 0) << "filter " << f << " scale " << s << " pixel " << i;
                    sum += w;
                }
                ASSERT_EQ(sum, 1024) << "filter " << f << " scale " << s << " pixel " << i;
                ASSERT_GE(e.First, 0);
                ASSERT_LT(e.First + e.LastIndex, src);
                // The last weight must be nonzero, so no list ends in zero weights.
                ASSERT_NE(WeightsOf(e).back(), 0);
            }
            EXPECT_EQ(withWeights, dest) << "filter " << f << " scale " << s;
        }
}

// ---------------------------------------------------------------------------
// Reference rendering: the two passes written out plainly.

struct RefMode {
    // Flags taken from the transparency mode number; opacity 255 means no opacity, and keyColour
    // is blue, green, red.
    bool transparent = false, key = false, mask = false, alpha32 = false, invert = false;
    int opacity = 255;
    std::array<uint8_t, 3> keyColour{};
};

// The weights of the whole picture's destination pixels come from Build, so
// that lists built for part of the picture are checked against them.
void RefRender(TZDataBitMap& src, const TZDataBitMap* maskBmp, TRect sr, TRect dr, const TResampleCache& c,
               const Axis& ax, const Axis& ay, TZBitmap& target, int ox, int oy, const RefMode& m, bool toWork)
{
    // The source columns the vertical pass needs: the source rectangle widened by the cache's
    // window and clipped to the picture.
    const int S = std::max(0, sr.Left - c.FMaxWeights);
    const int U = std::min(src.DataWidth() - 1, sr.Right + c.FMaxWeights);
    const bool perPixel = m.key || m.mask || m.alpha32;
    // For each destination row, the vertical pass weighs source rows into a temporary row over
    // columns S..U, and the horizontal pass then weighs that row into each destination column.
    for (int k = 0; k <= dr.Bottom - dr.Top; ++k) {
        int ty = oy + k;
        if (ty < 0 || ty >= target.Height())
            continue;
        // Vertical pass.
        std::vector<std::array<int, 4>> tmp(size_t(U - S + 1), {0, 0, 0, 0});
        // Lists are indexed by absolute destination row, dr.Top + k.
        const TWeightEntry& ev = ay.list[size_t(dr.Top + k)];
        for (int x = S; x <= U; ++x) {
            int sum[4] = {0, 0, 0, 0};
            for (int t = 0; t <= ev.LastIndex; ++t) {
                int y = ev.First + t, w = ev.Weights[t];
                auto p = RefDisplay(src, x, y);
                // Alpha is opaque unless a mask or 32-bit alpha is used; a keyed pixel gets alpha
                // 0 but still adds its colour, so colour is not premultiplied here.
                int a = 255;
                if (m.mask)
                    a = maskBmp->Rows()[y][x];
                else if (m.alpha32)
                    a = p[3];
                if ((m.mask || m.alpha32) && m.invert)
                    a = 255 - a;
                if (m.key && p[0] == m.keyColour[0] && p[1] == m.keyColour[1] && p[2] == m.keyColour[2])
                    a = 0;
                for (int ch = 0; ch < 3; ++ch)
                    sum[ch] += w * p[ch];
                sum[3] += w * a;
            }
            // Weights sum to 1024, so >> 10 divides by it; clamping keeps the byte range 0..255.
            for (int ch = 0; ch < 4; ++ch)
                tmp[size_t(x - S)][ch] = std::clamp(sum[ch] >> 10, 0, 255);
        }
        // Horizontal pass.
        for (int j = 0; j <= dr.Right - dr.Left; ++j) {
            int tx = ox + j;
            if (tx < 0 || tx >= target.Width())
                continue;
            uint8_t* d = Px(target, tx, ty);
            const TWeightEntry& eh = ax.list[size_t(dr.Left + j)];
            // A column with no sources becomes all zero, fourth byte included.
            if (eh.LastIndex < 0) {
                std::memset(d, 0, 4);
                continue;
            }
            int sum[4] = {0, 0, 0, 0};
            for (int t = 0; t <= eh.LastIndex; ++t)
                for (int ch = 0; ch < 4; ++ch)
                    sum[ch] += eh.Weights[t] * tmp[size_t(eh.First + t - S)][ch];
            int cc[3], a = std::clamp(sum[3] >> 10, 0, 255);
            for (int ch = 0; ch < 3; ++ch)
                cc[ch] = std::clamp(sum[ch] >> 10, 0, 255);
            const int o = m.opacity;
            for (int ch = 0; ch < 3; ++ch) {
                // Without transparency only colour is written. Into the work bitmap colour is
                // premultiplied by opacity times alpha. Into Dest it is blended by alpha, then by
                // opacity, over the existing byte.
                if (!m.transparent)
                    d[ch] = uint8_t(cc[ch]);
                else if (toWork)
                    d[ch] = uint8_t(Div255(perPixel ? Div255(o, a) : o, cc[ch]));
                else if (perPixel)
                    d[ch] = uint8_t(Div255(o, Div255(a, cc[ch]) + Div255(255 - a, d[ch])) + Div255(255 - o, d[ch]));
                else
                    d[ch] = uint8_t(Div255(o, cc[ch]) + Div255(255 - o, d[ch]));
            }
            // The work bitmap's fourth byte holds coverage: o * a / 255 with per-pixel alpha, o
            // alone otherwise.
            if (m.transparent && toWork)
                d[3] = uint8_t(perPixel ? Div255(o, a) : o);
        }
    }
}

// The scales, filter and source rectangle of one rendering.
struct Geometry {
    double sx, sy;
    TResamplingFilter filter;
    TRect src;
};

// Renders through ResampleDataRect (into Dest, or the cache's work bitmap)
// and compares every byte with the reference.
void RenderAndCompare(TZDataBitMap& src, TZDataBitMap* mask, const TZTransparency& t, const Geometry& g, bool toWork,
                      int destW, int destH)
{
    // For 2.5 by 1.5 and source (1, 2, 12, 10): Left int(2.5) = 2, Top 3, Right 2 + int(30) - 1 =
    // 31, Bottom 3 + int(13.5) - 1 = 15.
    const TRect dr{int(g.sx * g.src.Left), int(g.sy * g.src.Top),
                   int(g.sx * g.src.Left) + int(g.sx * (g.src.Right - g.src.Left + 1)) - 1,
                   int(g.sy * g.src.Top) + int(g.sy * (g.src.Bottom - g.src.Top + 1)) - 1};
    TResampleCache cache(toWork);
    auto dest = MakeDest(destW, destH);
    auto ref = MakeDest(destW, destH);
    // Destination pixel dr.Left lands at target column -3 and dr.Top at row 2, so the left edge is
    // clipped and the top is shifted down.
    const int offX = dr.Left + 3, offY = dr.Top - 2;
    // Marks the picture changed, so the cache renders exactly once, as asserted.
    src.SetModified(true);
    bool work = ResampleDataRect(&src, g.src, dest.get(), dr, g.filter, g.sx, g.sy, offX, offY, &t, &cache);
    ASSERT_EQ(work, toWork);
    ASSERT_EQ(cache.RenderCount, 1);
    RefMode m;
    // Bit 1 is key, bit 2 opacity, 4..7 mask, and 8 and above 32-bit alpha.
    int mn = TransparencyModeNumber(&src, &t);
    m.transparent = mn != 0;
    m.key = mn & 1;
    m.opacity = (mn & 2) ? t.Opacity() : 255;
    m.mask = mn >= 4 && mn < 8;
    m.alpha32 = mn >= 8;
    m.invert = t.InvertAlpha();
    uint32_t k = TransparencyKey(&src, t);
    m.keyColour = {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16)};
    // With toWork the check reads the cache's work bitmap, where dr's first pixel sits at (0, 0).
    TZBitmap* target = toWork ? static_cast<TZBitmap*>(cache.FWorkBitmap.get()) : ref.get();
    std::unique_ptr<TZBitmap> refWork;
    if (toWork) {
        // The reference starts from what the work bitmap was before: zeros.
        refWork = MakeDest(target->Width(), target->Height());
        for (int y = 0; y < target->Height(); ++y)
            std::memset(refWork->Rows()[y], 0, size_t(target->Width()) * 4);
    }
    TZBitmap& rt = toWork ? *refWork : *ref;
    // Whole-picture lists with ten spare destination pixels, built with the cache's window size so
    // that both sides use the same weights.
    const Axis ax = Build(g.filter, g.sx, src.DataWidth(), int(std::nearbyint(src.DataWidth() * g.sx + 10)),
                          cache.FMaxWeights);
    const Axis ay = Build(g.filter, g.sy, src.DataHeight(), int(std::nearbyint(src.DataHeight() * g.sy + 10)),
                          cache.FMaxWeights);
    RefRender(src, mask, g.src, dr, cache, ax, ay, rt, toWork ? 0 : dr.Left - offX, toWork ? 0 : dr.Top - offY, m,
              toWork);
    TZBitmap& got = toWork ? *target : *dest;
    ASSERT_EQ(got.Width(), rt.Width());
    for (int y = 0; y < rt.Height(); ++y)
        ASSERT_EQ(std::memcmp(got.Rows()[y], rt.Rows()[y], size_t(rt.Width()) * 4), 0) << "row " << y;
}

// Each source type, mode and geometry, rendered into Dest and into the work bitmap.
TEST(ScaledRendering, EveryModeMatchesReference)
{
    TPalArray pal(256);
    for (int i = 0; i < 256; ++i)
        pal[i] = TPalEntry{uint8_t(i), uint8_t(i * 5), uint8_t(255 - i), 0};
    struct Source {
        int type, channels;
    } sources[] = {{3, 4}, {1, 1}, {5, 3}};
    struct Mode {
        TTransparencyMode mode;
        bool invert;
    } modes[] = {{0, false},
                 {tmOpacity, false},
                 {tmTranspColor, false},
                 {tmAlphaBlend, false},
                 {tmAlphaBlend | tmOpacity | tmTranspColor, true},
                 {tmAlpha32, false},
                 {tmAlpha32 | tmOpacity, true}};
    // Every filter appears, with magnification and reduction on different axes; the 30 by 25
    // destination clips most renderings.
    const Geometry geometries[] = {{2.5, 1.5, sfTriangle, {1, 2, 12, 10}},
                                   {0.4, 0.7, sfSpline, {0, 0, 16, 12}},
                                   {3.0, 0.5, sfBell, {3, 0, 9, 12}},
                                   {1.6, 2.2, sfHermite, {0, 1, 16, 9}},
                                   {0.6, 3.0, sfStretch, {2, 2, 14, 11}},
                                   {4.0, 4.0, sfBox, {0, 0, 6, 5}}};
    const int w = 17, h = 13;
    for (const Source& s : sources) {
        // Only the 16-bit source is top-down, and its three channels get separate ranges.
        auto src = MakeData(w, h, s.channels, s.type, s.type == 5, uint32_t(s.type + 40), s.type == 1 ? pal : TPalArray{});
        if (s.type == 5)
            src->SetMinMax({TVarNumber::Int(1000), TVarNumber::Int(0), TVarNumber::Int(5)},
                           {TVarNumber::Int(60000), TVarNumber::Int(65535), TVarNumber::Int(30000)});
        auto mask = MakeData(w, h, 1, 1, false, 5);
        auto key = RefDisplay(*src, 5, 5);
        for (const Mode& md : modes) {
            // 32-bit alpha only applies to four-channel type 3 sources.
            if ((md.mode & tmAlpha32) && s.type != 3)
                continue;
            TZTransparency t;
            t.SetMode(md.mode);
            t.SetOpacity(150);
            t.SetInvertAlpha(md.invert);
            t.SetTranspColor(uint32_t(key[2]) | (uint32_t(key[1]) << 8) | (uint32_t(key[0]) << 16));
            t.AlphaMask = mask.get();
            for (const Geometry& g : geometries)
                for (bool toWork : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "type " << s.type << " mode " << int(md.mode) << " scale "
                                                    << g.sx << "x" << g.sy << " work " << toWork);
                    RenderAndCompare(*src, mask.get(), t, g, toWork, 30, 25);
                }
        }
    }
}

// Large renderings run in bands of rows on several threads; the picture is
// the same as the reference's, band edges included.
TEST(ScaledRendering, LargeRenderingsMatchReference)
{
    auto src = MakeData(300, 200, 4, 3, false, 77);
    auto mask = MakeData(300, 200, 1, 1, false, 78);
    TZTransparency t;
    t.SetMode(tmAlphaBlend | tmTranspColor | tmOpacity);
    t.SetOpacity(201);
    t.AlphaMask = mask.get();
    auto key = RefDisplay(*src, 7, 7);
    t.SetTranspColor(uint32_t(key[2]) | (uint32_t(key[1]) << 8) | (uint32_t(key[0]) << 16));
    TZTransparency none;
    // The magnified rectangle covers 460 by 353 destination pixels, more than the 400 by 300
    // target.
    const Geometry up{1.7, 1.9, sfTriangle, {10, 5, 280, 190}}, down{0.45, 0.6, sfSpline, {0, 0, 299, 199}};
    for (const Geometry& g : {up, down})
        for (bool toWork : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scale " << g.sx << " work " << toWork);
            RenderAndCompare(*src, mask.get(), t, g, toWork, 400, 300);
            // The same geometry without transparency.
            RenderAndCompare(*src, mask.get(), none, g, toWork, 400, 300);
        }
}

// The lists are built for the pixels a rendering draws, not for the whole
// scaled picture: deep in a magnified picture they keep the target's size, a
// far pan builds them anew, and the pixels are those of whole lists.
TEST(ScaledRendering, ListsCoverWhatIsDrawn)
{
    // 2000 columns at zoom 8 make a picture 16000 pixels wide, yet the lists must stay within
    // twice the target plus 128 entries.
    auto src = MakeData(2000, 40, 4, 3, false, 91);
    const double s = 8;
    TResampleCache cache(false);
    TZTransparency none;
    int32_t firstBefore = -1;
    for (int x : {1500, 40, 1000}) {
        SCOPED_TRACE(x);
        const TRect sr{x, 5, x + 14, 30};
        // For x = 1500, dr runs from (12000, 40) to (12119, 247); with offX 12005, target column 0
        // shows destination column 12005.
        const TRect dr{int(s * sr.Left), int(s * sr.Top), int(s * (sr.Right + 1)) - 1, int(s * (sr.Bottom + 1)) - 1};
        auto dest = MakeDest(100, 150);
        auto ref = MakeDest(100, 150);
        const int offX = dr.Left + 5, offY = dr.Top;
        src->SetModified(true);
        EXPECT_FALSE(ResampleDataRect(src.get(), sr, dest.get(), dr, sfBell, s, s, offX, offY, &none, &cache));
        EXPECT_LE(cache.FXWeights.size(), 100u * 2 + 128);
        EXPECT_LE(cache.FYWeights.size(), 150u * 2 + 128);
        ASSERT_NE(cache.XWeight(dr.Left + 5), nullptr);
        if (x > 100) {
            // Far into the picture, destination column 0 has no list.
            EXPECT_EQ(cache.XWeight(0), nullptr);
        }
        // Each pan rebuilds the lists at a new first column.
        EXPECT_NE(cache.FXFirst, firstBefore);
        firstBefore = cache.FXFirst;
        const Axis ax = Build(sfBell, s, 2000, int(std::nearbyint(2000 * s + 10)), cache.FMaxWeights);
        const Axis ay = Build(sfBell, s, 40, int(std::nearbyint(40 * s + 10)), cache.FMaxWeights);
        RefRender(*src, nullptr, sr, dr, cache, ax, ay, *ref, dr.Left - offX, dr.Top - offY, RefMode{}, false);
        for (int y = 0; y < ref->Height(); ++y)
            ASSERT_EQ(std::memcmp(dest->Rows()[y], ref->Rows()[y], size_t(ref->Width()) * 4), 0) << "row " << y;
    }
}

// A data bitmap of one colour.
std::unique_ptr<TZDataBitMap> Field(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255)
{
    // Type 3 with four channels; alpha is 255 unless given.
    auto d = MakeData(w, h, 4, 3, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = d->Rows()[y] + 4 * x;
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = a;
        }
    return d;
}

TEST(ScaledRendering, FarReductionsKeepTheirColours)
{
    // A white field stays white at 1/21 (weights summing past 1024 would wrap
    // 255 to 0, short of 1024 would give 254).
    auto white = Field(420, 210, 255, 255, 255);
    for (bool cached : {false, true}) {
        auto dest = MakeDest(30, 30);
        TResampleCache cache(true);
        white->DrawScaled(dest.get(), 0, 0, 1.0 / 21, 1.0 / 21, TRect{0, 0, 419, 209}, sfSpline, nullptr, false,
                          cached ? &cache : nullptr);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(Px(*dest, x, y)[c], 255) << x << "," << y;
    }
    // A picture stays visible at 0.003, where every weight truncates to 0.
    auto field = Field(1000, 700, 200, 100, 50);
    auto dest = MakeDest(8, 8);
    field->DrawScaled(dest.get(), 0, 0, 0.003, 0.003, TRect{0, 0, 999, 699}, sfBox, nullptr, false, nullptr);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(Px(*dest, x, y)[0], 200);
            EXPECT_EQ(Px(*dest, x, y)[1], 100);
            EXPECT_EQ(Px(*dest, x, y)[2], 50);
        }
}

TEST(ScaledRendering, ZoomFourBlocksAndComposition)
{
    // Dest and before share seed 7, so before records Dest's untouched bytes.
    auto src = MakeData(6, 5, 4, 3, false, 3);
    auto dest = MakeDest(40, 40);
    auto before = MakeDest(40, 40);
    // Into Dest at zoom 4, view offset (2, 3): data pixel (x, y) covers Dest
    // pixels 4x - 2 .. 4x + 1 and 4y - 3 .. 4y.
    TResampleCache cache(true);
    src->DrawScaled(dest.get(), 2, 3, 4.0, 4.0, TRect{0, 0, 5, 4}, sfBox, nullptr, false, &cache);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 22; ++x) {
            // Destination column x shows data column (x + 2) / 4: x = 0 and 1 show column 0, and x
            // = 2..5 show column 1.
            auto p = RefDisplay(*src, (x + 2) / 4, (y + 3) / 4);
            ASSERT_EQ(std::memcmp(Px(*dest, x, y), p.data(), 3), 0) << x << "," << y;
        }
    // Outside the picture Dest is untouched.
    EXPECT_EQ(std::memcmp(Px(*dest, 22, 0), Px(*before, 22, 0), 4), 0);
    EXPECT_EQ(std::memcmp(Px(*dest, 0, 17), Px(*before, 0, 17), 4), 0);

    // With opacity, the premultiplied work bitmap is composed source-over.
    TZTransparency t;
    t.SetMode(tmOpacity);
    t.SetOpacity(100);
    auto blended = MakeDest(40, 40);
    // Blended starts like before (seed 7); without offset, pixel (x, y) shows data (x / 4, y / 4).
    src->DrawScaled(blended.get(), 0, 0, 4.0, 4.0, TRect{0, 0, 5, 4}, sfBox, &t, false, &cache);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x) {
            auto p = RefDisplay(*src, x / 4, y / 4);
            const uint8_t* o = Px(*before, x, y);
            const uint8_t* d = Px(*blended, x, y);
            // The colour is 100 * p / 255 plus 155 * o / 255 of the old byte; the fourth byte
            // becomes 100 + 155 * o / 255.
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(d[c], Div255(100, p[c]) + Div255(155, o[c])) << x << "," << y;
            ASSERT_EQ(d[3], 100 + Div255(155, o[3]));
        }
}

// The cache renders only when it must.
TEST(ResampleCache, RendersOnlyWhenItMust)
{
    auto src = MakeData(40, 30, 4, 3, false, 11);
    auto mask = MakeData(40, 30, 1, 1, false, 12);
    TZTransparency t;
    t.SetMode(tmAlphaBlend);
    t.AlphaMask = mask.get();
    TResampleCache cache(true);
    auto dest = MakeDest(100, 80);
    // Draws at zoom 2 and returns the cache's render count so far.
    auto draw = [&](TRect r, int ox, int oy, double s = 2.0) {
        src->DrawScaled(dest.get(), ox, oy, s, s, r, sfTriangle, &t, false, &cache);
        return cache.RenderCount;
    };
    EXPECT_EQ(draw({0, 0, 19, 14}, 0, 0), 1);
    EXPECT_EQ(draw({0, 0, 19, 14}, 0, 0), 1) << "the same rectangle again";
    // Destination (6, 4)..(31, 21) lies inside the first rendering's (0, 0)..(39, 29).
    EXPECT_EQ(draw({3, 2, 15, 10}, 6, 4), 1) << "a scroll inside the rendered part";
    // What the cache composes equals a fresh rendering straight into Dest.
    {
        auto a = MakeDest(100, 80, 3), b = MakeDest(100, 80, 3);
        src->DrawScaled(a.get(), 6, 4, 2.0, 2.0, {3, 2, 15, 10}, sfTriangle, &t, false, &cache);
        TResampleCache fresh(true);
        src->DrawScaled(b.get(), 6, 4, 2.0, 2.0, {3, 2, 15, 10}, sfTriangle, &t, false, &fresh);
        for (int y = 0; y < 80; ++y)
            ASSERT_EQ(std::memcmp(a->Rows()[y], b->Rows()[y], 400), 0) << y;
        EXPECT_EQ(cache.RenderCount, 1);
    }
    // Columns 20..61 reach past column 39.
    EXPECT_EQ(draw({10, 0, 30, 14}, 20, 0), 2) << "beyond the rendered part";
    t.SetInvertAlpha(true);
    EXPECT_EQ(draw({10, 0, 30, 14}, 20, 0), 2) << "InvertAlpha alone is not compared";
    cache.FDirty = true;
    EXPECT_EQ(draw({10, 0, 30, 14}, 20, 0), 3) << "the view forces a rendering";
    t.SetOpacity(90);
    t.SetMode(tmAlphaBlend | tmOpacity);
    EXPECT_EQ(draw({10, 0, 30, 14}, 20, 0), 4) << "other settings";
    mask->SetModified(true);
    EXPECT_EQ(draw({10, 0, 30, 14}, 20, 0), 5) << "the mask changed";
    src->SetModified(true);
    EXPECT_EQ(draw({10, 0, 30, 14}, 20, 0), 6) << "the picture changed";
    EXPECT_EQ(draw({10, 0, 30, 14}, 20, 0), 6);
    EXPECT_EQ(draw({10, 0, 30, 14}, 20, 0, 3.0), 7) << "another zoom";
    EXPECT_EQ(cache.FScaleX, 3.0);
    src->DrawScaled(dest.get(), 0, 0, 1.0, 1.0, {0, 0, 9, 9}, sfTriangle, &t, false, &cache);
    EXPECT_EQ(cache.FScaleX, -1.0) << "scale 1 empties the cache";
    EXPECT_FALSE(cache.FWorkBitmap->HasImage());
    EXPECT_EQ(draw({10, 0, 30, 14}, 20, 0, 3.0), 8);
    // Switching transparency off renders afresh.
    src->DrawScaled(dest.get(), 20, 0, 3.0, 3.0, {10, 0, 30, 14}, sfTriangle, nullptr, false, &cache);
    EXPECT_EQ(cache.RenderCount, 9);
}

// A rendering forced by a change covers only the part asked for; it becomes
// the kept rendering, so that scrolling back never shows the picture from
// before the change.
TEST(ResampleCache, ChangesAreNeverHiddenByOlderRenderings)
{
    auto src = MakeData(40, 30, 4, 3, false, 11);
    TResampleCache cache(true);
    auto dest = MakeDest(100, 80);
    src->DrawScaled(dest.get(), 0, 0, 2.0, 2.0, {0, 0, 19, 14}, sfTriangle, nullptr, false, &cache);
    // Byte 4 of row 1 is the blue byte of data pixel (1, 1).
    src->Rows()[1][4] ^= 0xFF; // data pixel (1, 1), outside the part drawn next
    src->SetModified(true);
    // Forced by the change, this renders only (6, 4)..(31, 21); the full redraw below then has to
    // render again rather than reuse the older full rendering.
    src->DrawScaled(dest.get(), 6, 4, 2.0, 2.0, {3, 2, 15, 10}, sfTriangle, nullptr, false, &cache);
    auto a = MakeDest(100, 80, 3), b = MakeDest(100, 80, 3);
    src->DrawScaled(a.get(), 0, 0, 2.0, 2.0, {0, 0, 19, 14}, sfTriangle, nullptr, false, &cache);
    TResampleCache fresh(true);
    src->DrawScaled(b.get(), 0, 0, 2.0, 2.0, {0, 0, 19, 14}, sfTriangle, nullptr, false, &fresh);
    for (int y = 0; y < 80; ++y)
        ASSERT_EQ(std::memcmp(a->Rows()[y], b->Rows()[y], 400), 0) << y;
    EXPECT_EQ(cache.RenderCount, 3);
}

TEST(ScaledRendering, RefusesWhatCannotBeDrawn)
{
    auto src = MakeData(10, 10, 4, 3);
    auto dest = MakeDest(10, 10, 4);
    auto copy = MakeDest(10, 10, 4);
    TResampleCache cache(true);
    // Zero, negative, NaN, huge and tiny scales, an empty rectangle (left past right), filter
    // number 9 and a 24-bit destination must each leave Dest as it was.
    for (double s : {0.0, -1.0, std::nan(""), 1e300, 1e-300})
        src->DrawScaled(dest.get(), 0, 0, s, s, TRect{0, 0, 9, 9}, sfSpline, nullptr, false, &cache);
    src->DrawScaled(dest.get(), 0, 0, 2, 2, TRect{5, 5, 4, 4}, sfSpline, nullptr, false, &cache);
    src->DrawScaled(dest.get(), 0, 0, 2, 2, TRect{0, 0, 9, 9}, TResamplingFilter(9), nullptr, false, &cache);
    TZBitmap rgb24;
    rgb24.CreateMemoryImage(10, 10, pf24bit, true);
    src->DrawScaled(&rgb24, 0, 0, 2, 2, TRect{0, 0, 9, 9}, sfBox, nullptr, false, &cache);
    for (int y = 0; y < 10; ++y)
        ASSERT_EQ(std::memcmp(dest->Rows()[y], copy->Rows()[y], 40), 0);
}

} // namespace

// A strip view keeps its target bitmap and its cache: after Reset, a new
// picture drawn into the same target must show, whatever the old one was.
TEST(ScaledRendering, NewPictureAfterResetShowsInTheSameTarget)
{
    // A top-down four-channel picture of one grey level v, with 0xFF in the top byte of each
    // 32-bit pixel.
    auto picture = [](int32_t w, uint8_t v) {
        auto d = std::make_unique<TZDataBitMap>();
        d->CreateData(w, 20, 4, 3, true);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(d->Rows()[y])[x] = 0xFF000000u | uint32_t(v) * 0x010101u;
        return d;
    };
    TZTransparency alpha;
    alpha.SetMode(tmAlpha32);
    TResampleCache cache(true);
    const double s = 5.2;
    const int32_t columns = 200;
    // 5.2 * 200 = 1040 by 5.2 * 20 = 104 destination pixels, the part drawn.
    const int32_t w = int32_t(s * columns), h = int32_t(s * 20);
    TZBitmap dest;
    dest.CreateMemoryImage(w, h, pf32bit, true);
    auto fill = [&](uint32_t c) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(dest.Rows()[y])[x] = c;
    };
    auto first = picture(2515, 0xF0);
    // The grey fill before each draw means the centre shows the picture's level only if the
    // picture was drawn.
    fill(0xFF808080u);
    first->DrawScaled(&dest, 0, 0, s, s, TRect{0, 0, columns - 1, 19}, sfTriangle, &alpha, false, &cache);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(dest.Rows()[h / 2])[w / 2] & 0xFFFFFFu, 0xF0F0F0u);

    first.reset();
    // Between pictures of different widths; the centre then shows the second picture's 0x40, not
    // the first picture's 0xF0 or the fill.
    cache.Reset();
    auto second = picture(2288, 0x40);
    fill(0xFF808080u);
    second->DrawScaled(&dest, 0, 0, s, s, TRect{0, 0, columns - 1, 19}, sfTriangle, &alpha, false, &cache);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(dest.Rows()[h / 2])[w / 2] & 0xFFFFFFu, 0x404040u);
}
