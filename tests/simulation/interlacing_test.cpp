// Interlacing of the yarn layers, the weft-over merge, the float relief, the
// float tests and the shaped float ends.

#include "simulation/Interlacing.h"

#include "data/DM.h"
#include "data/EffectSettings.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "imaging/Dib.h"
#include "simulation/SimThreads.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace simulation;
using imaging::Rect;
using imaging::TBitmap32;
using imaging::TDibImage;

namespace {

constexpr uint16_t None = 0xFFFF;

// Kinds of pixel by byte 3.
constexpr uint8_t Warp = 3;     // warp yarn slot 3
constexpr uint8_t Weft = 18;    // weft yarn slot 2
constexpr uint8_t Neither = 255;

std::unique_ptr<TDibImage> Dib32(int32_t W, int32_t H, uint32_t Fill)
{
    auto d = std::make_unique<TDibImage>();
    EXPECT_TRUE(imaging::NewDib32(d.get(), W, H));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            reinterpret_cast<uint32_t*>(d->ScanLine(y))[x] = Fill;
    return d;
}

std::unique_ptr<TDibImage> Dib16(int32_t W, int32_t H, uint16_t Fill)
{
    auto d = std::make_unique<TDibImage>();
    EXPECT_TRUE(imaging::NewDib16(d.get(), W, H));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            reinterpret_cast<uint16_t*>(d->ScanLine(y))[x] = Fill;
    return d;
}

uint32_t& At32(TDibImage& d, int32_t x, int32_t y) { return reinterpret_cast<uint32_t*>(d.ScanLine(y))[x]; }
uint16_t& At16(TDibImage& d, int32_t x, int32_t y) { return reinterpret_cast<uint16_t*>(d.ScanLine(y))[x]; }

uint8_t L8(uint32_t p) { return uint8_t(p); }
uint8_t B3(uint32_t p) { return uint8_t(p >> 24); }

class Interlacing : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetDefaultFabric();
        DefaultEffectSettings();
        data::ThreadCount = 1;
    }
    void TearDown() override
    {
        data::ThreadCount = savedThreads;
        DefaultEffectSettings();
        dm.SetDefaultFabric();
        BandWeave.Clear();
    }

    // The weave repeat as rows of '1' (weft covers) and '0' (end covers),
    // one row per pick, laid over a band of Picks × Ends.
    void SetWeave(const std::vector<std::string>& Rows, int32_t Picks, int32_t Ends)
    {
        PicksInRepeat = int32_t(Rows.size());
        ThreadingRepeat = int32_t(Rows[0].size());
        WeaveMatrix.assign(Rows.size(), std::vector<uint8_t>(Rows[0].size(), 0));
        for (size_t p = 0; p < Rows.size(); ++p)
            for (size_t e = 0; e < Rows[p].size(); ++e)
                WeaveMatrix[p][e] = Rows[p][e] == '1';
        WeftSequenceLength = 1;
        WeftSequence[0] = 0;
        dm.BuildBandWeave(Ends, Picks, false);
    }

    TDM dm;
    int savedThreads = data::ThreadCount;
};

// ---- interlacing ------------------------------------------------------------------

TEST_F(Interlacing, CrossingRulePixelByPixel)
{
    // Pick 0 lies over end 0 and under end 1.
    SetWeave({"10"}, 1, 2);
    const uint32_t cleared = LabPixel(255, 128, 128, 255);
    const uint32_t warp = LabPixel(40, 1, 2, Warp), weft = LabPixel(90, 3, 4, Weft);
    struct {
        uint16_t end, pick;
        uint32_t expected;
    } cases[] = {
        {None, None, cleared}, // background stays
        {None, 0, weft},       // a pick without an end shows the weft
        {None, 1, weft},       // even where the weave (outside the band) reads 0
        {0, None, warp},       // an end without a pick
        {1, None, warp},
        {0, 0, weft},          // the weft covers end 0
        {1, 0, warp},          // end 1 covers the weft
        {1, 5, warp},          // a pick outside the band: the weave reads 0
    };
    const int32_t n = int32_t(std::size(cases));
    TBitmap32 buffer(n, 1);
    buffer.Clear(cleared);
    auto warpLayer = Dib32(n, 1, warp), weftLayer = Dib32(n, 1, weft);
    auto warpMap = Dib16(n, 1, None), weftMap = Dib16(n, 1, None);
    for (int32_t i = 0; i < n; ++i) {
        At16(*warpMap, i, 0) = cases[i].end;
        At16(*weftMap, i, 0) = cases[i].pick;
    }
    CrossYarns(buffer, *warpLayer, *weftLayer, *warpMap, *weftMap);
    for (int32_t i = 0; i < n; ++i)
        EXPECT_EQ(buffer.Pixel(i, 0), cases[i].expected) << "case " << i;
}

TEST_F(Interlacing, CrossYarnsGivesTheSameBytesForAnyThreadCount)
{
    SetWeave({"10110", "01001", "11100"}, 40, 60);
    const int32_t W = 97, H = 53;
    std::mt19937 rng(7);
    auto warpLayer = Dib32(W, H, 0), weftLayer = Dib32(W, H, 0);
    auto warpMap = Dib16(W, H, None), weftMap = Dib16(W, H, None);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            At32(*warpLayer, x, y) = rng() & 0x0FFFFFFFu;
            At32(*weftLayer, x, y) = (rng() & 0x00FFFFFFu) | (uint32_t(Weft) << 24);
            At16(*warpMap, x, y) = rng() % 4 == 0 ? None : uint16_t(rng() % 60);
            At16(*weftMap, x, y) = rng() % 4 == 0 ? None : uint16_t(rng() % 45); // some beyond the band
        }
    const uint32_t cleared = LabPixel(255, 128, 128, 200);

    std::vector<uint32_t> reference;
    for (int32_t threads : {1, 2, 4, 8, 64}) {
        data::ThreadCount = threads;
        TBitmap32 buffer(W, H);
        buffer.Clear(cleared);
        CrossYarns(buffer, *warpLayer, *weftLayer, *warpMap, *weftMap);
        std::vector<uint32_t> bytes(buffer.Bits(), buffer.Bits() + size_t(W) * H);
        if (reference.empty()) {
            reference = bytes;
            continue;
        }
        EXPECT_EQ(bytes, reference) << threads << " threads";
    }
    // Spot checks of the one-thread picture against the rule.
    int32_t weftShown = 0, warpShown = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const uint16_t e = At16(*warpMap, x, y), p = At16(*weftMap, x, y);
            const uint32_t got = reference[size_t(y) * W + x];
            if (e == None && p == None) {
                ASSERT_EQ(got, cleared);
            } else if (e == None || (p != None && BandWeave[p][e] != 0)) {
                ASSERT_EQ(got, At32(*weftLayer, x, y));
                ++weftShown;
            } else {
                ASSERT_EQ(got, At32(*warpLayer, x, y));
                ++warpShown;
            }
        }
    EXPECT_GT(weftShown, 500);
    EXPECT_GT(warpShown, 500);
}

TEST_F(Interlacing, CrossYarnsTouchesOnlyWhatEveryPictureHolds)
{
    SetWeave({"1"}, 4, 4);
    const uint32_t cleared = LabPixel(255, 128, 128, 255), weft = LabPixel(10, 20, 30, Weft);
    for (int32_t threads : {1, 4}) {
        data::ThreadCount = threads;
        TBitmap32 buffer(6, 5);
        buffer.Clear(cleared);
        // Layers 4 × 3, one map 5 × 2: only the 4 × 2 corner is crossed.
        auto warpLayer = Dib32(4, 3, 0), weftLayer = Dib32(4, 3, weft);
        auto warpMap = Dib16(4, 3, 0), weftMap = Dib16(5, 2, 0);
        CrossYarns(buffer, *warpLayer, *weftLayer, *warpMap, *weftMap);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(buffer.Pixel(x, y), (x < 4 && y < 2) ? weft : cleared) << x << "," << y;

        // A missing map: nothing at all.
        TDibImage empty;
        buffer.Clear(cleared);
        CrossYarns(buffer, *warpLayer, *weftLayer, *warpMap, empty);
        EXPECT_EQ(buffer.Pixel(0, 0), cleared);
    }
}

// ---- weft-over layer --------------------------------------------------------------------

TEST_F(Interlacing, CoveredWeftOverIsHiddenAndTheRestMerged)
{
    SetWeave({"10"}, 1, 2);
    const uint32_t over = LabPixel(70, 1, 1, Weft), weft = LabPixel(90, 2, 2, Weft + 1);
    auto warpLayer = Dib32(4, 1, LabPixel(30, 0, 0, Warp));
    auto warpMap = Dib16(4, 1, None), overLayer = Dib32(4, 1, over), overMap = Dib16(4, 1, 0);
    auto weftLayer = Dib32(4, 1, weft), weftMap = Dib16(4, 1, 7);
    // End 0 (under the weft), end 1 (over it), no end, end 1 with no weft-over.
    At16(*warpMap, 0, 0) = 0;
    At16(*warpMap, 1, 0) = 1;
    At16(*warpMap, 3, 0) = 1;
    At16(*overMap, 3, 0) = None;

    HideCoveredWeftOver(*warpLayer, *overLayer, *warpMap, *overMap);
    EXPECT_EQ(At32(*overLayer, 0, 0), over);
    EXPECT_EQ(At32(*overLayer, 1, 0), over & 0x00FFFFFFu);
    EXPECT_EQ(At16(*overMap, 1, 0), None);
    EXPECT_EQ(At32(*overLayer, 2, 0), over);
    EXPECT_EQ(At16(*overMap, 2, 0), 0);

    MergeWeftOver(*weftLayer, *overLayer, *weftMap, *overMap);
    const uint32_t layer[] = {over, weft, over, weft};
    const uint16_t map[] = {0, 7, 0, 7};
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(At32(*weftLayer, x, 0), layer[x]) << x;
        EXPECT_EQ(At16(*weftMap, x, 0), map[x]) << x;
    }
}

// ---- float relief -----------------------------------------------------------------------

// A buffer of one row (or, Column, one column) of pixels of the given kinds,
// all of lightness L.
TBitmap32 Line(const std::vector<uint8_t>& Kinds, bool Column = false, uint8_t L = 100)
{
    const int32_t n = int32_t(Kinds.size());
    TBitmap32 b(Column ? 1 : n, Column ? n : 1);
    for (int32_t i = 0; i < n; ++i)
        b.Bits()[i] = LabPixel(L, 128, 128, Kinds[size_t(i)]);
    return b;
}

std::vector<int32_t> Offsets(const TBitmap32& B, uint8_t L = 100)
{
    std::vector<int32_t> out;
    for (int32_t i = 0; i < B.Width() * B.Height(); ++i)
        out.push_back(int32_t(L8(B.Bits()[i])) - L);
    return out;
}

TEST_F(Interlacing, FloatReliefRampsAlongRowsAndColumns)
{
    FloatReliefAmplitude = 17;
    const uint8_t a = Warp, f = Weft, n = Neither;
    struct {
        const char* what;
        bool column;
        std::vector<uint8_t> kinds;
        std::vector<int32_t> offsets;
    } cases[] = {
        {"one weft pixel between warp pixels", false, {a, f, a}, {17, 17, 0}},
        {"run after a pixel of neither kind", false, {n, f, f, a}, {17, 17, 0, 0}},
        {"run from the border", false, {f, f, a, f, a}, {0, 0, 17, 17, 0}},
        {"run to the border", false, {a, f, f}, {0, 0, 0}},
        {"run into a pixel of neither kind", false, {a, f, f, n, a}, {0, 0, 0, 0, 0}},
        {"no weft between warp pixels", false, {a, a, a}, {0, 0, 0}},
        // step -35/4 = -8.75: 17, 17, round(8.25), round(-0.5), round(-9.25)
        {"five pixels", false, {a, f, f, f, f, a}, {17, 17, 8, 0, -9, 0}},
        // step -3.5, halves to even: 13.5, 10, 6.5, 3, -0.5, -4, -7.5, -11, -14.5
        {"eleven pixels", false, {a, f, f, f, f, f, f, f, f, f, f, a},
         {17, 17, 14, 10, 6, 3, 0, -4, -8, -11, -14, 0}},
        {"one warp pixel between weft pixels", true, {f, a, f}, {17, 17, 0}},
        {"column run from the border", true, {a, a, f}, {0, 0, 0}},
        {"column run into neither", true, {f, a, n, f}, {0, 0, 0, 0}},
        {"four column pixels", true, {n, f, a, a, a, f}, {0, 17, 17, 5, -6, 0}},
    };
    for (const auto& c : cases) {
        TBitmap32 b = Line(c.kinds, c.column);
        FloatRelief(b);
        EXPECT_EQ(Offsets(b), c.offsets) << c.what;
    }
}

TEST_F(Interlacing, FloatReliefGivesTheSameBytesForAnyThreadCount)
{
    FloatReliefAmplitude = 23;
    const int32_t W = 83, H = 61;
    std::mt19937 rng(11);
    const uint8_t kinds[] = {Warp, Warp, Weft, Weft, Weft, Neither};
    TBitmap32 source(W, H);
    for (int32_t i = 0; i < W * H; ++i)
        source.Bits()[i] = LabPixel(uint8_t(rng()), 128, 128, kinds[rng() % 6]);
    std::vector<uint32_t> reference;
    for (int32_t threads : {1, 2, 4, 8, 100}) {
        data::ThreadCount = threads;
        TBitmap32 b = source;
        FloatRelief(b);
        std::vector<uint32_t> bytes(b.Bits(), b.Bits() + size_t(W) * H);
        if (reference.empty())
            reference = bytes;
        else
            EXPECT_EQ(bytes, reference) << threads << " threads";
    }
    int32_t changed = 0;
    for (int32_t i = 0; i < W * H; ++i)
        changed += reference[size_t(i)] != source.Bits()[i];
    EXPECT_GT(changed, W * H / 4);
}

TEST_F(Interlacing, FloatReliefStepIsASingle)
{
    // Over 31 pixels the step is -35/30, held as a single just above -7/6:
    // k = 9 gives 6.5000004 (7, not 6) and k = 21 gives -7.4999991 (-7, not -8).
    std::vector<int32_t> offsets(31);
    FloatReliefOffsets(31, 17, offsets.data());
    EXPECT_EQ(offsets[0], 17);
    EXPECT_EQ(offsets[1], 17);
    EXPECT_EQ(offsets[1 + 3], 14);  // 13.4999999 .. 13.5000001 both round to 14
    EXPECT_EQ(offsets[1 + 9], 7);
    EXPECT_EQ(offsets[1 + 21], -7);
    EXPECT_EQ(offsets[30], -17);    // 17 - 29 x 35 / 30 = -16.83
    // Amplitude 0: the ramp still falls by one.
    std::vector<int32_t> flat(3);
    FloatReliefOffsets(3, 0, flat.data());
    EXPECT_EQ(flat, (std::vector<int32_t>{0, 0, 0}));  // round(-0.5) = 0
}

TEST_F(Interlacing, FloatReliefClampsAndRunsRowsBeforeColumns)
{
    FloatReliefAmplitude = 17;
    // Lightness kept in 0 .. 255.
    TBitmap32 bright = Line({Warp, Weft, Warp}, false, 250);
    FloatRelief(bright);
    EXPECT_EQ(L8(bright.Pixel(0, 0)), 255);
    EXPECT_EQ(B3(bright.Pixel(0, 0)), Warp);
    TBitmap32 dark = Line({Warp, Weft, Weft, Weft, Weft, Warp}, false, 5);
    FloatRelief(dark);
    EXPECT_EQ(L8(dark.Pixel(4, 0)), 0);
    EXPECT_EQ(dark.Pixel(4, 0) & 0xFFFFFF00u, LabPixel(0, 128, 128, Weft));

    // The warp pixel P at (0, 3) starts a row run (+17) and lies fourth in a
    // column run (-6). Rows first: 250 + 17 -> 255, then 249; the other order
    // would give 255.
    const uint8_t a = Warp, f = Weft, n = Neither;
    const uint8_t kinds[5][3] = {{f, n, n}, {a, n, n}, {a, n, n}, {a, f, a}, {f, n, n}};
    TBitmap32 b(3, 5);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 3; ++x)
            b.SetPixel(x, y, LabPixel(250, 128, 128, kinds[y][x]));
    FloatRelief(b);
    EXPECT_EQ(L8(b.Pixel(0, 3)), 249);
    EXPECT_EQ(L8(b.Pixel(1, 3)), 255);  // the weft pixel of the row run: +17
    EXPECT_EQ(L8(b.Pixel(0, 0)), 255);  // the weft pixel that starts the column run
    EXPECT_EQ(L8(b.Pixel(0, 2)), 255);  // 250 + 5
    EXPECT_EQ(L8(b.Pixel(0, 4)), 250);  // the weft pixel that ends it
}

// ---- float tests ---------------------------------------------------------------------------

TEST_F(Interlacing, FloatTestsReadTheNeighbourhood)
{
    // Four picks over eight picks of band and eight ends; p- is read at
    // p - 1 + 4, so near the end of the band it falls outside and reads 0.
    SetWeave({"1010", "0001", "1101", "0101"}, 8, 8);
    struct {
        int32_t p, e;
        bool weft, warp, plainWeft, plainWarp;
    } cases[] = {
        {6, 1, true, false, true, false},   // weft runs on sideways
        {4, 2, true, false, true, false},   // a single weft point among ends
        {1, 3, false, false, true, false},  // weft bound above (pick 2), nothing sideways
        {5, 3, false, false, true, false},  // p- falls outside the band
        {0, 0, true, false, true, false},   // e- of end 0 is end 0 itself
        {1, 1, false, true, false, true},   // the end floats over picks 0 and 1
        {1, 2, false, true, false, true},   // ... over picks 1 and 2
        {1, 4, false, false, false, true},  // end bound by weft above and below
        {1, 0, false, false, false, true},  // at end 0: the left neighbour is the end itself
        {3, 4, false, true, false, true},   // a single warp point among picks
    };
    for (const auto& c : cases) {
        PlainFloatTests = 0;
        EXPECT_EQ(WeftFloatsAt(c.p, c.e), c.weft) << c.p << "," << c.e;
        EXPECT_EQ(WarpFloatsAt(c.p, c.e), c.warp) << c.p << "," << c.e;
        PlainFloatTests = 1;
        EXPECT_EQ(WeftFloatsAt(c.p, c.e), c.plainWeft) << "plain " << c.p << "," << c.e;
        EXPECT_EQ(WarpFloatsAt(c.p, c.e), c.plainWarp) << "plain " << c.p << "," << c.e;
    }
    // Outside the band everything reads 0.
    PlainFloatTests = 1;
    EXPECT_TRUE(WarpFloatsAt(-1, 3));
    EXPECT_FALSE(WeftFloatsAt(100, 3));
}

TEST_F(Interlacing, WarpRunsOnTheNeighbouringEnds)
{
    SetWeave({"1010", "0001", "1101", "0101"}, 8, 8);
    struct {
        int32_t p, e;
        bool right, left;
    } cases[] = {
        {1, 0, true, false},  // right: end 1 under picks 0 and 1; left: end 0 itself, bound
        {2, 1, true, false},  // right: end 2 under picks 1 and 2; left: end 0 is under the weft
        {0, 2, false, true},  // right: end 3 bound by picks 3 and 1; left: end 1 under picks 0 and 1
        {1, 2, false, true},  // left: end 1 under picks 0 and 1
        {3, 3, false, true},  // left: end 2 under picks 2 and 3
        {0, 4, true, false},  // left: end 3 bound above (pick 3) and below (pick 1)
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WarpRunRightOf(c.p, c.e), c.right) << c.p << "," << c.e;
        EXPECT_EQ(WarpRunLeftOf(c.p, c.e), c.left) << c.p << "," << c.e;
    }
}

// ---- warp float ends -----------------------------------------------------------------------

TEST_F(Interlacing, WarpFloatOfFiveRowsShapesTwoRowsAtEachEnd)
{
    // k = 1, c = 4. NewDib32 stores the bottom row first.
    auto pic = Dib32(8, 5, LabPixel(100, 128, 128, 255));
    ShapeWarpFloatEnds(*pic);
    struct {
        int32_t row;    // picture row, from the top
        int32_t L;
        int32_t from, to; // opaque columns
    } rows[] = {
        {4, 115, 4, 4}, // first stored row: +15, a point
        {3, 100, 2, 6},
        {2, 100, 0, 7}, // untouched
        {1, 100, 2, 6},
        {0, 85, 4, 4},  // last stored row: -15, a point
    };
    for (const auto& r : rows)
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t px = At32(*pic, x, r.row);
            EXPECT_EQ(L8(px), r.L) << r.row << "," << x;
            EXPECT_EQ(B3(px), (x >= r.from && x <= r.to) ? 255 : 0) << r.row << "," << x;
            EXPECT_EQ(px & 0x00FFFF00u, 0x00808000u);
        }
}

TEST_F(Interlacing, WarpFloatEndsOfLongAndTooSmallPictures)
{
    // Height 70: k is capped at 20; stored row i gets (20 - i) x 15 div 20.
    auto pic = Dib32(50, 70, LabPixel(250, 128, 128, 255));
    ShapeWarpFloatEnds(*pic);
    auto stored = [&](int32_t i) { return 69 - i; };
    EXPECT_EQ(L8(At32(*pic, 25, stored(0))), 255);           // clamped
    EXPECT_EQ(L8(At32(*pic, 25, stored(19))), 250);          // 15 div 20 = 0
    EXPECT_EQ(B3(At32(*pic, 25 - 2 * 7, stored(7))), 255);   // c - 2i is kept
    EXPECT_EQ(B3(At32(*pic, 25 - 2 * 7 - 1, stored(7))), 0);
    EXPECT_EQ(B3(At32(*pic, 25 + 2 * 7, stored(7))), 255);
    EXPECT_EQ(B3(At32(*pic, 25 + 2 * 7 + 1, stored(7))), 0);
    EXPECT_EQ(L8(At32(*pic, 25, stored(21))), 250);          // between the ends
    EXPECT_EQ(B3(At32(*pic, 0, stored(21))), 255);
    EXPECT_EQ(L8(At32(*pic, 25, stored(69))), 235);          // last row: -15
    EXPECT_EQ(L8(At32(*pic, 25, stored(50))), 250);          // 1 x 15 div 20 = 0
    EXPECT_EQ(L8(At32(*pic, 25, stored(51))), 249);          // 2 x 15 div 20 = 1
    EXPECT_EQ(B3(At32(*pic, 24, stored(69))), 0);

    // Nothing for k = 0, a width of 3 or less, or a height of 2 or less.
    for (auto [w, h] : {std::pair{8, 2}, std::pair{3, 30}, std::pair{1, 1}}) {
        auto small = Dib32(w, h, LabPixel(100, 128, 128, 255));
        ShapeWarpFloatEnds(*small);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                ASSERT_EQ(At32(*small, x, y), LabPixel(100, 128, 128, 255)) << w << "x" << h;
    }
    TDibImage empty;
    ShapeWarpFloatEnds(empty);
}

// ---- weft float pieces ----------------------------------------------------------------------

struct PieceCase {
    const char* what;
    bool start;
    int32_t W, H;
    std::vector<int32_t> L;        // lightness of each column (source L 100)
    std::vector<int32_t> from, to; // opaque rows of each column
};

TEST_F(Interlacing, WeftFloatPiecesTaperToAPoint)
{
    const PieceCase cases[] = {
        // q = 2, half = 4: r = -15, -8 (-7.5), 0, 8 (7.5), 11, 8, 4, 0; column c takes r(7 - c).
        {"start 8 x 9", true, 8, 9, {100, 104, 108, 111, 108, 100, 92, 85}, {3, 1, 0, 0, 0, 0, 0, 0},
         {3, 5, 7, 8, 8, 8, 8, 8}},
        // r = 15, 11, 8 (7.5), 4, 0: column c gets L - r(c).
        {"end 5 x 6", false, 5, 6, {85, 89, 92, 96, 100}, {0, 0, 0, 0, 2}, {5, 5, 5, 4, 2}},
        // One column: no change of lightness, one opaque row.
        {"start 1 x 4", true, 1, 4, {100}, {1}, {1}},
        {"end 1 x 4", false, 1, 4, {100}, {1}, {1}},
        // q = 0, half = 1: r(0) = 0, r(1) = round(0 x 15) = 0.
        {"start 2 x 3", true, 2, 3, {100, 100}, {1, 0}, {1, 2}},
    };
    for (const auto& c : cases) {
        const int32_t lw = 20, lh = 20, left = 3, top = 2;
        const uint32_t bg = LabPixel(255, 128, 128, 200);
        auto picture = Dib32(c.W, c.H, LabPixel(100, 120, 140, 255));
        auto layer = Dib32(lw, lh, bg);
        auto map = Dib16(lw, lh, None);
        const auto draw = c.start ? DrawWeftFloatStart : DrawWeftFloatEnd;
        draw(*picture, Rect(0, 0, c.W, c.H), *layer, *map, 321, 16 + 5, Rect(left, top, left + c.W, top + c.H));
        for (int32_t y = 0; y < lh; ++y)
            for (int32_t x = 0; x < lw; ++x) {
                const int32_t col = x - left, row = y - top;
                const bool inside = col >= 0 && col < c.W && row >= 0 && row < c.H;
                const bool opaque = inside && row >= c.from[size_t(col)] && row <= c.to[size_t(col)];
                if (opaque) {
                    ASSERT_EQ(At32(*layer, x, y), LabPixel(uint8_t(c.L[size_t(col)]), 120, 140, 21))
                        << c.what << " " << col << "," << row;
                    ASSERT_EQ(At16(*map, x, y), 321);
                } else {
                    ASSERT_EQ(At32(*layer, x, y), bg) << c.what << " " << col << "," << row;
                    ASSERT_EQ(At16(*map, x, y), None);
                }
            }
    }
}

TEST_F(Interlacing, WeftFloatPiecesStretchTheSourceNearestPixel)
{
    // Source columns 2 .. 5 of a picture whose L is 10 x column, stretched to
    // 8 columns: piece column c shows source column 2 + c div 2. Transparent
    // source pixels stay out.
    auto picture = Dib32(10, 3, 0);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 10; ++x)
            At32(*picture, x, y) = LabPixel(uint8_t(10 * x + 50), 128, 128, 255);
    At32(*picture, 5, 1) = LabPixel(0, 0, 0, 0);
    auto layer = Dib32(8, 30, 0), map = Dib16(8, 30, None);
    DrawWeftFloatEnd(*picture, Rect(2, 0, 6, 3), *layer, *map, 4, 17, Rect(0, 0, 8, 24));
    // End piece, W = 8: r(c) = round((7 - c) x 15 / 7); H div 3 = 8 is opaque in every column.
    const int32_t r[] = {15, 13, 11, 9, 6, 4, 2, 0};
    for (int32_t c = 0; c < 8; ++c) {
        const int32_t y = 8; // piece row 8 takes source row 1 (8 x 3 div 24)
        const int32_t src = 2 + c / 2;
        if (src == 5) {
            EXPECT_EQ(At16(*map, c, y), None) << c;
            continue;
        }
        EXPECT_EQ(L8(At32(*layer, c, y)), 10 * src + 50 - r[c]) << c;
        EXPECT_EQ(At16(*map, c, y), 4);
    }

    // A piece of the same size whose source runs off the picture (columns 10
    // and 11): those piece columns stay transparent, nothing of the last
    // piece shows through.
    auto layer2 = Dib32(8, 30, 0), map2 = Dib16(8, 30, None);
    DrawWeftFloatEnd(*picture, Rect(8, 0, 12, 3), *layer2, *map2, 4, 17, Rect(0, 0, 8, 24));
    for (int32_t c = 0; c < 8; ++c)
        EXPECT_EQ(At16(*map2, c, 8), c < 4 ? 4 : None) << c;
}

TEST_F(Interlacing, WeftFloatPiecesAreClippedToTheLayer)
{
    const int32_t W = 12, H = 15;
    auto picture = Dib32(W, H, 0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            At32(*picture, x, y) = LabPixel(uint8_t(7 * x + 3 * y), 100, 150, 255);
    // The whole piece, drawn well inside a large layer.
    for (bool start : {true, false}) {
        const auto draw = start ? DrawWeftFloatStart : DrawWeftFloatEnd;
        auto refLayer = Dib32(40, 40, 0), refMap = Dib16(40, 40, None);
        draw(*picture, Rect(0, 0, W, H), *refLayer, *refMap, 9, 20, Rect(10, 10, 10 + W, 10 + H));
        // Then at each border of a small layer, and past all of them.
        for (auto [dx, dy] : {std::pair{-5, -4}, std::pair{3, -7}, std::pair{-9, 2}, std::pair{2, 3},
                              std::pair{-3, -3}}) {
            auto layer = Dib32(8, 9, 0), map = Dib16(8, 9, None);
            draw(*picture, Rect(0, 0, W, H), *layer, *map, 9, 20, Rect(dx, dy, dx + W, dy + H));
            for (int32_t y = 0; y < 9; ++y)
                for (int32_t x = 0; x < 8; ++x) {
                    const int32_t px = x - dx, py = y - dy;
                    const bool inside = px >= 0 && px < W && py >= 0 && py < H;
                    const uint32_t want = inside ? At32(*refLayer, 10 + px, 10 + py) : 0;
                    const uint16_t wantIndex = inside ? At16(*refMap, 10 + px, 10 + py) : None;
                    ASSERT_EQ(At32(*layer, x, y), want) << start << " " << dx << "," << dy << " " << x << "," << y;
                    ASSERT_EQ(At16(*map, x, y), wantIndex);
                }
        }
        // Wholly outside, or a side of 0: nothing.
        for (auto dest : {Rect(-W, 0, 0, H), Rect(8, 0, 8 + W, H), Rect(0, -H, W, 0), Rect(2, 2, 2, 9),
                          Rect(2, 2, 9, 2), Rect(5, 5, 1, 9)}) {
            auto layer = Dib32(8, 9, 0), map = Dib16(8, 9, None);
            draw(*picture, Rect(0, 0, W, H), *layer, *map, 9, 20, dest);
            for (int32_t y = 0; y < 9; ++y)
                for (int32_t x = 0; x < 8; ++x) {
                    ASSERT_EQ(At32(*layer, x, y), 0u);
                    ASSERT_EQ(At16(*map, x, y), None);
                }
        }
    }
}

} // namespace
