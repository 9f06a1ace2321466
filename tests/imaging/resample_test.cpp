// Byte clamps, the filter kernels against their closed forms, and ResampleDib
// against a plain reference written from its rules.

#include "imaging/Dib.h"
#include "imaging/DibResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace imaging;

TEST(Resample, Clamps)
{
    // Each row gives an input, then the expected result of ClampByte (bounded on both sides),
    // ClampMax255 (capped above only) and ClampMin0 (floored below only); the pairs 255/256 and
    // 0/1 sit on either side of each edge.
    struct {
        int32_t x, byte, max255, min0;
    } cases[] = {{300, 255, 255, 300}, {-4, 0, -4, 0}, {255, 255, 255, 255}, {254, 254, 254, 254},
                 {0, 0, 0, 0},         {1, 1, 1, 1},   {256, 255, 255, 256}};
    for (auto c : cases) {
        EXPECT_EQ(ClampByte(c.x), c.byte) << c.x;
        EXPECT_EQ(ClampMax255(c.x), c.max255) << c.x;
        EXPECT_EQ(ClampMin0(c.x), c.min0) << c.x;
    }
    EXPECT_EQ(IntMin(-3, 2), -3);
    EXPECT_EQ(IntMax(-3, 2), 2);
    // The low-byte helpers change only byte 0 and saturate there: 0x05 minus 9 stops at 0x00, 0x85
    // minus 5 is 0x80, and 0xF0 plus 40 stops at 0xFF, while the upper bytes 0x804020 are kept as
    // they were.
    EXPECT_EQ(SubClampedLowByte(0x80402005, 9), 0x80402000u);
    EXPECT_EQ(SubClampedLowByte(0x80402085, 5), 0x80402080u);
    EXPECT_EQ(AddClampedLowByte(0x804020F0, 40), 0x804020FFu);
    EXPECT_EQ(AddClampedLowByte(0x80402010, 5), 0x80402015u);
    // IncByteClamped works in place and saturates instead of wrapping: 250 + 10 ends at 255, and
    // 255 - 300 ends at 0.
    uint8_t b = 250;
    IncByteClamped(b, 10);
    EXPECT_EQ(b, 255);
    IncByteClamped(b, -300);
    EXPECT_EQ(b, 0);
}

TEST(Resample, FilterTableAndKernels)
{
    // Entry i of DibFilterTable must carry names[i] and radii[i], so these two arrays have to
    // follow any reordering or growth of the table.
    const char* names[] = {"Box", "Triangle", "Hermite", "Bell", "B-Spline", "Lanczos3", "Mitchell", "Nearest", "Linear"};
    const float radii[] = {0.5f, 1, 1, 1.5f, 2, 3, 2, 1, 1};
    for (int i = 0; i < DibFilterCount; ++i) {
        EXPECT_EQ(std::string(DibFilterTable[i].Name), names[i]);
        EXPECT_EQ(DibFilterTable[i].Radius, radii[i]);
    }

    // Mitchell-Netravali in its general form with B = C = 1/3.
    auto mitchell = [](double x) {
        // With B = C = 1/3 the inner cubic at 0 leaves only (6 - 2B)/6 = 8/9, and at 1 it gives (7
        // - 12 + 16/3)/6 = 1/18; both are checked exactly below.
        const double B = 1.0 / 3, C = 1.0 / 3;
        double a = std::fabs(x);
        if (a < 1)
            return ((12 - 9 * B - 6 * C) * a * a * a + (-18 + 12 * B + 6 * C) * a * a + (6 - 2 * B)) / 6;
        if (a < 2)
            return ((-B - 6 * C) * a * a * a + (6 * B + 30 * C) * a * a + (-12 * B - 48 * C) * a + (8 * B + 24 * C)) / 6;
        return 0.0;
    };
    // Lanczos with a = 3: a sin(pi x) sin(pi x / a) / (pi x)^2.
    auto lanczos = [](double x) {
        // The kernel is 0/0 at x = 0; its limit there is 1.
        if (x == 0)
            return 1.0;
        if (std::fabs(x) >= 3)
            return 0.0;
        double px = M_PI * x;
        return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    };
    // Steps of 0.125 are exact in binary, so the loop lands on 0, ±1, ±2 and ±3 exactly and also
    // samples beyond both radii, where both kernels must give 0; 2e-7 allows for single-precision
    // evaluation.
    for (double x = -3.5; x <= 3.5; x += 0.125) {
        EXPECT_NEAR(MitchellFilter(float(x)), mitchell(x), 2e-7) << x;
        EXPECT_NEAR(Lanczos3Filter(float(x)), lanczos(x), 2e-7) << x;
    }
    EXPECT_FLOAT_EQ(MitchellFilter(0), 8.0f / 9.0f);
    EXPECT_FLOAT_EQ(MitchellFilter(1), 1.0f / 18.0f);

    // Point samples with known values; the pairs at +0.5/-0.5 fix which end of the half-open
    // support Box and Nearest include, and Bell(1) = 0.5 * (1.5 - 1)^2 = 0.125.
    struct {
        TDibFilterProc k;
        float x, want;
    } points[] = {
        {BoxFilter, 0.5f, 1},       {BoxFilter, -0.5f, 0},      {NearestFilter, 0.5f, 1},  {NearestFilter, -0.5f, 0},
        {TriangleFilter, 0.25f, 0.75f}, {TriangleFilter, -1, 0}, {HermiteFilter, 0.5f, 0.5f}, {HermiteFilter, 0, 1},
        {BellFilter, 0, 0.75f},     {BellFilter, 1, 0.125f},    {BellFilter, 1.5f, 0},      {BSplineFilter, 0, 2.0f / 3},
        {BSplineFilter, 1, 1.0f / 6}, {LinearFilter, -1, 0},    {LinearFilter, -0.25f, 0.75f}, {LinearFilter, 1, 0},
        {Lanczos3Filter, 1, 0},     {Lanczos3Filter, 3, 0},
    };
    for (auto p : points)
        EXPECT_NEAR(p.k(p.x), p.want, 1e-7) << p.x;
}

namespace {

// Reads scan line y as 32-bit pixels, so it is used only on images made by NewDib32.
uint32_t& Px(TDibImage& d, int x, int y) { return reinterpret_cast<uint32_t*>(d.ScanLine(y))[x]; }

// The rules, written plainly: per axis, a list of (source, weight) for each
// destination pixel; every pass sums bytes 0..2 in single precision.
struct Contrib {
    // Source index after edge mirroring and clamping, always within 0..S-1.
    int pixel;
    // Kernel value at this tap, later divided by the sum of the list.
    float weight;
};

// For each of D destination positions, finds the source taps within the filter's reach of its
// centre i / scale. When shrinking (scale < 1), the kernel is stretched: the reach becomes radius
// / scale and each tap is k(d * scale) * scale. Example: Box with 100 -> 50 gives scale 49/99 and
// a reach of about 1.01 source pixels.
std::vector<std::vector<Contrib>> Contributors(int D, int S, float scale, float radius, TDibFilterProc k)
{
    std::vector<std::vector<Contrib>> out(static_cast<size_t>(D));
    for (int i = 0; i < D; ++i) {
        // A one-pixel destination from a wider source is centred on the middle of the source, e.g.
        // 6 -> 1 gives centre 2.5, so it averages around the middle rather than pixel 0.
        float center = (D == 1 && S > 1) ? float(S - 1) / 2.0f : float(i) / scale;
        float width = scale < 1 ? radius / scale : radius;
        int left = int(std::floor(center - width)), right = int(std::ceil(center + width));
        for (int j = left; j <= right; ++j) {
            float w = scale < 1 ? k((center - float(j)) * scale) * scale : k(center - float(j));
            // Zero-weight taps are dropped, so a list can end up empty; Sum handles that case.
            if (w == 0)
                continue;
            // Taps outside the source are mirrored at the edge: j = -2 reads 2, j = S reads S-1
            // and j = S+1 reads S-2. For S = 1, j = 2 mirrors to -1, which the clamp on the next
            // line brings back to 0.
            int n = j < 0 ? -j : j >= S ? 2 * S - 1 - j : j;
            n = std::min(std::max(n, 0), S - 1);
            out[size_t(i)].push_back({n, w});
        }
        // Weights divided by their sum; the largest takes what single
        // precision leaves over, so that they add up to exactly 1.
        auto& list = out[size_t(i)];
        if (list.empty())
            continue;
        // The sum is taken in double so that the division loses as little as possible before
        // weights return to float.
        double sum = 0;
        for (const Contrib& e : list)
            sum += e.weight;
        size_t big = 0;
        for (size_t k = 0; k < list.size(); ++k) {
            list[k].weight = float(list[k].weight / sum);
            if (std::fabs(list[k].weight) > std::fabs(list[big].weight))
                big = k;
        }
        // Up to four passes add the float shortfall to the largest weight until the weights,
        // summed in float in list order, equal exactly 1.0f.
        for (int round = 0; round < 4; ++round) {
            float f = 0;
            for (const Contrib& e : list)
                f += e.weight;
            if (f == 1.0f)
                break;
            list[big].weight += 1.0f - f;
        }
    }
    return out;
}

// A pixel without contributors: colour 0 and byte 3 of the pixel computed
// just before it (Alpha, which every sum updates).
uint32_t Sum(const std::vector<Contrib>& list, const std::vector<uint32_t>& pixels, uint32_t& alpha)
{
    // With no contributors the colour bytes are 0 and byte 3 repeats the alpha of the previous
    // pixel in this pass.
    if (list.empty())
        return alpha;
    uint32_t out = 0;
    // Only bytes 0..2 are filtered; nearbyint in the default rounding mode sends halves to even,
    // so 127.5 becomes 128 and 126.5 becomes 126.
    for (int c = 0; c < 3; ++c) {
        float s = 0;
        for (const Contrib& e : list)
            s += e.weight * float((pixels[size_t(e.pixel)] >> (8 * c)) & 0xFF);
        uint32_t b = s > 255 ? 255 : s < 0 ? 0 : uint32_t(std::nearbyint(s));
        out |= b << (8 * c);
    }
    // Byte 3 is not weighted: it is copied from the last tap and stored for any following pixel
    // that has no contributors.
    alpha = pixels[size_t(list.back().pixel)] & 0xFF000000u;
    return out | alpha;
}

// Maps the end pixels onto each other: 10 -> 19 gives 18/9 = 2, so destination 2k lies on source
// k. When either side is 1 the ratio is D/S, which avoids dividing by S - 1 = 0.
float Scale(int D, int S) { return (S == 1 || D == 1) ? float(D) / float(S) : float(D - 1) / float(S - 1); }

// Two passes, as in ResampleDib: every source row is filtered horizontally into work (H rows of DW
// pixels), then every column of work is filtered vertically into dst.
void Reference(TDibImage& src, TDibImage& dst, TDibFilterProc k, float radius)
{
    int W = src.GetWidth(), H = src.GetHeight(), DW = dst.GetWidth(), DH = dst.GetHeight();
    auto cx = Contributors(DW, W, Scale(DW, W), radius, k);
    auto cy = Contributors(DH, H, Scale(DH, H), radius, k);
    std::vector<std::vector<uint32_t>> work(static_cast<size_t>(H), std::vector<uint32_t>(static_cast<size_t>(DW)));
    // Shared across all rows of the horizontal pass, so a hole at the start of row y takes byte 3
    // from the end of row y-1.
    uint32_t alpha = 0;
    for (int y = 0; y < H; ++y) {
        std::vector<uint32_t> row(static_cast<size_t>(W));
        for (int x = 0; x < W; ++x)
            row[size_t(x)] = Px(src, x, y);
        for (int i = 0; i < DW; ++i)
            work[size_t(y)][size_t(i)] = Sum(cx[size_t(i)], row, alpha);
    }
    for (int x = 0; x < DW; ++x) {
        std::vector<uint32_t> col(static_cast<size_t>(H));
        for (int y = 0; y < H; ++y)
            col[size_t(y)] = work[size_t(y)][size_t(x)];
        // In the vertical pass the carried alpha restarts at 0 for each column.
        uint32_t columnAlpha = 0;
        for (int j = 0; j < DH; ++j)
            Px(dst, x, j) = Sum(cy[size_t(j)], col, columnAlpha);
    }
}

// All four bytes, byte 3 included, come from mt19937 with a fixed seed, so each run produces the
// same picture.
void RandomPicture(TDibImage& d, int w, int h, uint32_t seed)
{
    ASSERT_TRUE(NewDib32(&d, w, h));
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Px(d, x, y) = rng();
}

} // namespace

TEST(Resample, MatchesThePlainReference)
{
    // Sizes cover shrinking and enlarging, a source one pixel wide or high, a one-by-one
    // destination, and unchanged sides.
    struct {
        int w, h, dw, dh;
    } sizes[] = {{100, 7, 50, 9}, {10, 10, 19, 3}, {1, 5, 4, 5}, {7, 1, 1, 6}, {13, 9, 31, 5}, {6, 40, 6, 11}, {9, 8, 1, 1}};
    for (const auto& f : DibFilterTable) {
        for (auto s : sizes) {
            SCOPED_TRACE(std::string(f.Name) + " " + std::to_string(s.w) + "x" + std::to_string(s.h) + " -> " +
                         std::to_string(s.dw) + "x" + std::to_string(s.dh));
            TDibImage src, got, want;
            RandomPicture(src, s.w, s.h, uint32_t(s.w * 31 + s.dw));
            ASSERT_TRUE(NewDib32(&got, s.dw, s.dh));
            ASSERT_TRUE(NewDib32(&want, s.dw, s.dh));
            // The library result must match the reference byte for byte, for every filter of the
            // table.
            ResampleDib(&src, &got, f.Filter, f.Radius);
            Reference(src, want, f.Filter, f.Radius);
            for (int y = 0; y < s.dh; ++y)
                for (int x = 0; x < s.dw; ++x)
                    ASSERT_EQ(Px(got, x, y), Px(want, x, y)) << x << "," << y;
        }
    }
}

TEST(Resample, AlignedEndsTiesAndEdges)
{
    // 10 -> 19 with "Box": destination 2k sits on source k and copies it.
    TDibImage src, dst;
    RandomPicture(src, 10, 1, 5);
    ASSERT_TRUE(NewDib32(&dst, 19, 1));
    ResampleDib(&src, &dst, BoxFilter, 0.5f);
    // With scale 2 and Box's reach of 0.5, centre k has taps k-1, k and k+1 at distances 1, 0 and
    // -1; only the middle one is non-zero, so pixel k is copied as it is.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(Px(dst, 2 * k, 0), Px(src, k, 0)) << k;

    // Halves go to the even byte: 127.5 -> 128, 126.5 -> 126.
    TDibImage two, three;
    ASSERT_TRUE(NewDib32(&two, 2, 1));
    ASSERT_TRUE(NewDib32(&three, 3, 1));
    Px(two, 0, 0) = 0xFF7E7F7F; // bytes 127, 127, 126
    Px(two, 1, 0) = 0xFF7F8080; // bytes 128, 128, 127
    // The middle destination pixel has centre 0.5, so Triangle gives both source pixels weight
    // 0.5: byte 0 is (127 + 128) / 2 = 127.5 -> 128, byte 2 is (126 + 127) / 2 = 126.5 -> 126.
    ResampleDib(&two, &three, TriangleFilter, 1.0f);
    EXPECT_EQ(Px(three, 1, 0), 0xFF7E8080u);

    // A source one pixel wide: every destination column reads it.
    TDibImage one, four;
    ASSERT_TRUE(NewDib32(&one, 1, 1));
    ASSERT_TRUE(NewDib32(&four, 4, 1));
    Px(one, 0, 0) = 0x80102030;
    // A source width of 1 gives scale 4/1, and every tap mirrors or clamps onto pixel 0, so its
    // byte 3 of 0x80 reaches all four columns.
    ResampleDib(&one, &four, BoxFilter, 0.5f);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(Px(four, x, 0) & 0xFF000000u, 0x80000000u);

    // A destination of one pixel from a wider source: a mean, not a division by zero.
    TDibImage flat, single;
    ASSERT_TRUE(NewDib32(&flat, 6, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            Px(flat, x, y) = 0xFF405060;
    ASSERT_TRUE(NewDib32(&single, 1, 1));
    // Both axes shrink to one pixel: scale 1/6 and 1/4, centres 2.5 and 1.5; the weights are
    // normalised, so a flat picture keeps its value.
    ResampleDib(&flat, &single, TriangleFilter, 1.0f);
    EXPECT_EQ(Px(single, 0, 0), 0xFF405060u);

    // An empty source raises; an empty destination does nothing.
    TDibImage empty;
    // An empty source must throw EDibResampleError with this exact text; reaching FAIL means
    // nothing was thrown.
    try {
        ResampleDib(&empty, &dst, BoxFilter, 0.5f);
        FAIL() << "no exception";
    } catch (const EDibResampleError& e) {
        EXPECT_EQ(std::string(e.what()), "Source bitmap too small");
    }
    EXPECT_NO_THROW(ResampleDib(&src, &empty, BoxFilter, 0.5f));
}

TEST(Resample, FlatPicturesStayFlat)
{
    // Unnormalised weights would turn a flat 200 into 198 (Lanczos3) or a flat
    // white reduced to 0.6 into about 78 (Box, Nearest).
    struct {
        int w, h, dw, dh;
    } sizes[] = {{50, 40, 30, 24}, {50, 40, 7, 5}, {13, 9, 40, 31}, {40, 30, 41, 17}};
    for (const auto& f : DibFilterTable)
        for (auto s : sizes)
            for (uint32_t level : {0u, 1u, 77u, 128u, 200u, 254u, 255u}) {
                SCOPED_TRACE(std::string(f.Name) + " " + std::to_string(s.w) + " -> " + std::to_string(s.dw) +
                             " level " + std::to_string(level));
                TDibImage src, dst;
                ASSERT_TRUE(NewDib32(&src, s.w, s.h));
                ASSERT_TRUE(NewDib32(&dst, s.dw, s.dh));
                const uint32_t px = 0xFF000000u | level << 16 | level << 8 | level;
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x)
                        Px(src, x, y) = px;
                ResampleDib(&src, &dst, f.Filter, f.Radius);
                for (int y = 0; y < s.dh; ++y)
                    for (int x = 0; x < s.dw; ++x)
                        ASSERT_EQ(Px(dst, x, y), px) << x << "," << y;
            }
}

namespace {

// Leaves some destination pixels without any contributor: they take colour 0
// and the byte 3 of the pixel computed before them, across band edges too.
float HoleFilter(float X) { return (X > 0.2f && X <= 0.5f) ? 1.0f : 0.0f; }

} // namespace

TEST(Resample, SameBytesForEveryThreadCountAndBothPaths)
{
    struct {
        int w, h, dw, dh;
        TDibFilterProc k;
        float r;
    } cases[] = {{203, 157, 97, 61, Lanczos3Filter, 3}, {61, 47, 211, 150, MitchellFilter, 2},
                 {64, 40, 190, 121, HoleFilter, 0.5f}, {300, 9, 17, 40, BoxFilter, 0.5f}};
    for (auto c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.dw) + "x" +
                     std::to_string(c.dh));
        TDibImage src, want;
        RandomPicture(src, c.w, c.h, uint32_t(c.w + c.dh));
        ASSERT_TRUE(NewDib32(&want, c.dw, c.dh));
        // The reference is computed once; every thread count and both the plain and vector paths
        // must reproduce it exactly, including the byte 3 that holes carry across band edges.
        Reference(src, want, c.k, c.r);
        for (bool plain : {false, true})
            for (int threads : {1, 2, 3, 4, 8}) {
                SCOPED_TRACE(std::string(plain ? "plain " : "simd ") + std::to_string(threads) + " threads");
                TDibImage got;
                ASSERT_TRUE(NewDib32(&got, c.dw, c.dh));
                ResampleDib(&src, &got, c.k, c.r, TResampleOptions{threads, plain});
                for (int y = 0; y < c.dh; ++y)
                    for (int x = 0; x < c.dw; ++x)
                        ASSERT_EQ(Px(got, x, y), Px(want, x, y)) << x << "," << y;
            }
    }
#if defined(__x86_64__)
    // On x86-64 the vector path must exist, so the "simd" runs above really use it.
    EXPECT_TRUE(ResampleHasSimdPath());
#endif
}
