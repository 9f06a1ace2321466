// Wash-down, the economic view, felting, over-printing, pressure, shadow and
// sine waves on small bands.

#include "data/DataModule.h"
#include "data/EffectSettings.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/YarnTables.h"
#include "platform/PasRandom.h"
#include "simulation/DelaveEffect.h"
#include "simulation/FeltingEffect.h"
#include "simulation/SimThreads.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/SurfaceEffects.h"
#include "simulation/ThreadLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace simulation;

namespace {

// In these LabPixel values L sits in byte 0, so the low byte is the lightness.
uint8_t L8(uint32_t P) { return uint8_t(P); }

// A band whose pixel (x, y) is Lab (L, a, b) = (40 + x + y mod 100, 100 + x mod
// 50, 90 + y mod 60) with byte 3 = the slot Slot(x, y).
template <typename S> imaging::TBitmap32 Band(int32_t W, int32_t H, S&& Slot)
{
    imaging::TBitmap32 b(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.SetPixel(x, y, LabPixel(uint8_t(40 + (x + y) % 100), uint8_t(100 + x % 50), uint8_t(90 + y % 60),
                                      uint8_t(Slot(x, y))));
    return b;
}
imaging::TBitmap32 Band(int32_t W, int32_t H)
{
    // By default the slot repeats every 40 columns: columns 0 to 39 carry slots 0 to 39.
    return Band(W, H, [](int32_t x, int32_t) { return x % 40; });
}

bool Same(const imaging::TBitmap32& A, const imaging::TBitmap32& B)
{
    // Sizes are compared first, so memcmp reads the same number of bytes from both pictures.
    return A.Width() == B.Width() && A.Height() == B.Height() &&
           std::memcmp(A.Bits(), B.Bits(), A.ByteSize()) == 0;
}

// An 8-bit grey picture whose pixel (x, y) is Grey(x, y).
template <typename G> void Grey(imaging::TDibImage& Dib, int32_t W, int32_t H, G&& Grey)
{
    ASSERT_TRUE(Dib.NewImage(W, H, 8, imaging::BI_RGB, 256, 0, false, nullptr));
    // With the grey palette each byte's index is its own grey level, so the callers' values read
    // back as greys.
    Dib.SetGrayPalette();
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            Dib.ScanLine(y)[x] = uint8_t(Grey(x, y));
}

class SurfaceEffectsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedThreads = data::ThreadCount;
        data::ThreadCount = 1;
        // A fixed seed and one thread make every random effect repeatable within a test.
        platform::RandSeed = 12345;
        ::DefaultEffectSettings();
        SineWarpYarns.fill(false);
        SineWeftYarns.fill(false);
        TuftsEnabled = false;
    }
    void TearDown() override
    {
        // Restores the thread count and frees every picture and flag the tests set, including the
        // fade flags of the first 16 yarns of colourway 0.
        data::ThreadCount = savedThreads;
        ::DefaultEffectSettings();
        SineWarpYarns.fill(false);
        SineWeftYarns.fill(false);
        SineWaveBytes.clear();
        EndYarns.clear();
        PickYarns.clear();
        PressurePicture.FreeImage();
        data::FiberPicture.FreeImage();
        for (int k = 0; k < 16; ++k)
            data::WarpYarns[0][k].Fades = data::WeftYarns[0][k].Fades = false;
    }
    // Runs Fn at 1, 2, 4 and 8 threads from the same seed; every result the same.
    template <typename F> imaging::TBitmap32 SameForEveryThreadCount(const imaging::TBitmap32& Start, F&& Fn)
    {
        imaging::TBitmap32 first;
        for (int32_t threads : {1, 2, 4, 8}) {
            data::ThreadCount = threads;
            // Each run reseeds to the same value and starts from a fresh copy, so only the thread
            // count differs between runs.
            platform::RandSeed = 777;
            imaging::TBitmap32 b(Start);
            Fn(b);
            if (threads == 1)
                first = b;
            else
                EXPECT_TRUE(Same(first, b)) << threads << " threads";
        }
        // The single-thread result is returned as the reference, and the thread count goes back to
        // 1 for the rest of the test.
        data::ThreadCount = 1;
        return first;
    }
    int savedThreads = 1;
};

// ---- the region ---------------------------------------------------------------------

TEST_F(SurfaceEffectsTest, TheRegionLiesAboveTheDiagonalOfTheWholeOutput)
{
    // The ratio is height / (width − 1) = 50 / 10; a row lies in column c when row < c × 5, so
    // column 0 never holds a row and column 10 holds all 50.
    const TDiagonalRegion r(11, 50); // ratio 5
    for (int64_t row = 0; row < 50; ++row) {
        EXPECT_FALSE(r.Contains(row, 0)) << row;
        EXPECT_TRUE(r.Contains(row, 10)) << row;
        EXPECT_EQ(r.FirstColumn(row), row / 5 + 1) << row;
    }
    EXPECT_TRUE(r.Contains(9, 2));  // 9 < 10
    EXPECT_FALSE(r.Contains(10, 2)); // 10 < 10 is false
    // Large outputs: the last column still holds every row.
    const TDiagonalRegion tall(7001, 1048576);
    EXPECT_TRUE(tall.Contains(1048575, 7000));
    EXPECT_FALSE(tall.Contains(0, 0));
    EXPECT_EQ(tall.FirstColumn(1048575), 7000);
    // One column: no region at all.
    const TDiagonalRegion narrow(1, 50);
    // Width 1 leaves width − 1 = 0 columns to divide by, and the region is empty; the first column
    // it gives is 1, past the only column.
    EXPECT_TRUE(narrow.Empty());
    EXPECT_FALSE(narrow.Contains(0, 0));
    EXPECT_EQ(narrow.FirstColumn(0), 1);
}

// ---- wash-down -------------------------------------------------------------------------

TEST_F(SurfaceEffectsTest, WashDownOnlyRaisesLInTheRegionAndKeepsTheOtherBytes)
{
    const imaging::TBitmap32 start = Band(40, 30);
    imaging::TBitmap32 b(start);
    // Strength 60, rows from output row 5, output height 60: the band's row y is checked as output
    // row 5 + y.
    DelaveEffect(b, 60, 5, 60);
    const TDiagonalRegion region(40, 60);
    int raised = 0;
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const uint32_t before = start.Pixel(x, y), after = b.Pixel(x, y);
            EXPECT_EQ(after & 0xFFFFFF00u, before & 0xFFFFFF00u);
            EXPECT_GE(L8(after), L8(before));
            EXPECT_LE(L8(after) - L8(before), 152); // Random(round(60 × 2.55) = 153)
            if (!region.Contains(5 + y, x)) {
                EXPECT_EQ(after, before) << x << "," << y;
            }
            raised += L8(after) > L8(before);
        }
    // More than 300 of the 1,200 pixels must rise; a random raise of 0 leaves some in the region
    // unchanged.
    EXPECT_GT(raised, 300);
}

TEST_F(SurfaceEffectsTest, WashDownStrengthZeroOrBelowLeavesThePicture)
{
    for (int32_t strength : {0, -5}) {
        const imaging::TBitmap32 start = Band(30, 20);
        imaging::TBitmap32 b(start);
        DelaveEffect(b, strength, 0, 20);
        EXPECT_TRUE(Same(b, start)) << strength;
        // The table keeps its full size even when the strength gives no raise, and every entry is
        // then 0.
        const TRandomTable t = MakeDelaveTable(strength);
        EXPECT_EQ(t.Size(), DelaveTableSize);
        for (int32_t v : t.Values())
            ASSERT_EQ(v, 0);
    }
}

// Each row starts at its own start position and the first treated pixel
// takes the entry after it; rows of a band are rows of the whole output.
TEST_F(SurfaceEffectsTest, TheFirstTreatedPixelOfARowUsesTheEntryAfterItsStart)
{
    const TRandomTable table = MakeDelaveTable(100);
    imaging::TBitmap32 b(8, 4);
    // With L 0 to start, each treated pixel's L equals the table entry it used.
    b.Clear(LabPixel(0, 128, 128, 3));
    TDelaveJob job;
    job.Table = &table;
    job.RowOffset = 10;
    // Ratio 14 / 7 = 2; output row 10 first lies in column 10 / 2 + 1 = 6.
    job.FabricHeight = 14; // ratio 2: output row 10 starts at column 6
    DelaveOneThread(b, job);
    const TDiagonalRegion region(8, 14);
    for (int32_t y = 0; y < 4; ++y) {
        int32_t p = table.RowStart(10 + y);
        for (int32_t x = 0; x < 8; ++x) {
            if (!region.Contains(10 + y, x)) {
                EXPECT_EQ(L8(b.Pixel(x, y)), 0);
                continue;
            }
            p = table.Next(p);
            EXPECT_EQ(L8(b.Pixel(x, y)), table.At(p)) << x << "," << y;
        }
    }
    // A start at 0 gives entry 1 first.
    EXPECT_EQ(table.Next(0), 1);
    // Next wraps from the last entry back to 0.
    EXPECT_EQ(table.Next(DelaveTableSize - 1), 0);
}

TEST_F(SurfaceEffectsTest, FlaggedWashDownTreatsOnlyTheFadingYarnsOfTheCurrentColourways)
{
    CurrentWarpColourway = CurrentWeftColourway = 0;
    data::WarpYarns[0][2].Fades = true;
    data::WeftYarns[0][1].Fades = true; // slot 17
    // Columns cycle through slots 2, 17 and then 5 or 200, so only the two flagged slots should
    // change.
    const imaging::TBitmap32 start = Band(60, 40, [](int32_t x, int32_t) { return x % 3 == 0 ? 2 : x % 3 == 1 ? 17 : (x % 2 ? 5 : 200); });
    imaging::TBitmap32 b(start);
    DelaveFlaggedEffect(b, 100, 0, 40);
    int raised = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const uint32_t before = start.Pixel(x, y), after = b.Pixel(x, y);
            const uint32_t slot = before >> 24;
            if (slot != 2 && slot != 17) {
                EXPECT_EQ(after, before) << x << "," << y;
            }
            raised += after != before;
        }
    EXPECT_GT(raised, 500);
    const auto fading = FadingSlots();
    EXPECT_TRUE(fading[2] && fading[17]);
    // Weft yarn k of the colourway maps to slot 16 + k, so yarn 1 is slot 17; the slots around the
    // flagged ones stay off.
    EXPECT_FALSE(fading[1] || fading[16] || fading[18]);
}

TEST_F(SurfaceEffectsTest, WashDownAndTheEconomicViewSkipABandOnePixelWide)
{
    const imaging::TBitmap32 start = Band(1, 10);
    imaging::TBitmap32 b(start);
    DelaveEffect(b, 100, 0, 10);
    // A band one pixel wide has an empty region, so neither effect touches it.
    EconomicEffect(b, 0, 10);
    EXPECT_TRUE(Same(b, start));
}

// ---- economic view ------------------------------------------------------------------

TEST_F(SurfaceEffectsTest, TheEconomicViewWhitensExactlyThePixelsAboveTheDiagonal)
{
    const imaging::TBitmap32 start = Band(33, 25);
    for (int32_t threads : {1, 3}) {
        data::ThreadCount = threads;
        imaging::TBitmap32 b(start);
        // Rows from output row 25 of a 50-row output, so about the bottom half of the band falls
        // in the region and is whitened.
        EconomicEffect(b, 25, 50);
        const TDiagonalRegion region(33, 50);
        for (int32_t y = 0; y < 25; ++y)
            for (int32_t x = 0; x < 33; ++x)
                EXPECT_EQ(b.Pixel(x, y), region.Contains(25 + y, x) ? LabPixel(255, 128, 128, 255) : start.Pixel(x, y))
                    << x << "," << y;
    }
}

// ---- felting -------------------------------------------------------------------------

TEST_F(SurfaceEffectsTest, FeltingChanceZeroChangesNothing)
{
    const imaging::TBitmap32 start = Band(30, 20);
    imaging::TBitmap32 b(start), copy;
    // Chance 0, radius 4: nothing moves, but the copy is still filled with the band.
    FeutrageEffect(b, copy, 0, 4, 0);
    EXPECT_TRUE(Same(b, start));
    EXPECT_TRUE(Same(copy, start)); // the band was copied first
}

// With chance 20 every pixel takes the copy's pixel at its offsets.
TEST_F(SurfaceEffectsTest, FeltingChanceTwentyMovesEveryPixelByTheTables)
{
    const imaging::TBitmap32 start = Band(30, 20, [](int32_t x, int32_t y) { return (x * 7 + y * 3) % 256; });
    TFeutrageJob job;
    job.Copy = &start;
    job.Chance = 20;
    job.Radius = 3;
    job.RowOffset = 100;
    MakeFeutrageTables(job);
    for (int32_t v : job.Offsets.Values())
        ASSERT_TRUE(v >= 0 && v < 6);
    imaging::TBitmap32 b(start);
    FeutrageRows(b, job, 0, 19);
    for (int32_t y = 0; y < 20; ++y) {
        // The column index k starts at the row's start, and the row index j starts FeltingRowLead
        // entries ahead, wrapping at FeltingOffsetCount.
        int32_t k = job.Offsets.RowStart(100 + y), j = (k + FeltingRowLead) % FeltingOffsetCount;
        for (int32_t x = 0; x < 30; ++x) {
            k = job.Offsets.Next(k);
            j = job.Offsets.Next(j);
            // Both indices advance before each pixel, and the source is clamped to the band, so
            // pixels near the edge copy edge pixels.
            const int32_t sy = std::clamp(y + job.Offsets.At(j) - 3, 0, 19);
            const int32_t sx = std::clamp(x + job.Offsets.At(k) - 3, 0, 29);
            ASSERT_EQ(b.Pixel(x, y), start.Pixel(sx, sy)) << x << "," << y;
        }
    }
    // Radius 0: every offset is 0, every pixel its own.
    imaging::TBitmap32 c(start), copy;
    // Radius 0 gives offsets of 0 only, so even chance 20 copies each pixel onto itself.
    FeutrageEffect(c, copy, 20, 0, 0);
    EXPECT_TRUE(Same(c, start));
}

// ---- the same bytes for every thread count -------------------------------------------

TEST_F(SurfaceEffectsTest, RandomEffectsGiveTheSameBytesForEveryThreadCount)
{
    const imaging::TBitmap32 start = Band(64, 37);
    CurrentWarpColourway = CurrentWeftColourway = 0;
    // A fading warp yarn gives the flagged wash-down some pixels to change.
    data::WarpYarns[0][3].Fades = true;
    imaging::TBitmap32 copy;
    const imaging::TBitmap32 washed =
        SameForEveryThreadCount(start, [](imaging::TBitmap32& b) { DelaveEffect(b, 40, 7, 80); });
    EXPECT_FALSE(Same(washed, start));
    SameForEveryThreadCount(start, [](imaging::TBitmap32& b) { DelaveFlaggedEffect(b, 40, 7, 80); });
    const imaging::TBitmap32 felted =
        SameForEveryThreadCount(start, [&](imaging::TBitmap32& b) { FeutrageEffect(b, copy, 8, 3, 7); });
    EXPECT_FALSE(Same(felted, start));
    SameForEveryThreadCount(start, [](imaging::TBitmap32& b) { EconomicEffect(b, 7, 80); });
}

// ---- over-printing ------------------------------------------------------------------

TEST_F(SurfaceEffectsTest, BlendPixelFollowsItsFormula)
{
    struct Case {
        uint32_t P, T;
        int32_t Opacity;
        uint32_t Expected;
    };
    const Case cases[] = {
        // w = (251 × 255) shr 8 = 250; byte 0: (48 × 250 + 128) shr 8 + (128 × 5 + 128) shr 8 = 47 + 3.
        {0xFF102030u, 0x55808080u, 250, 0x00132232u},
        {0xFFFFFFFFu, 0x00000000u, 250, 0x00F9F9F9u},
        // w = 0 keeps T, byte 3 as well: no opacity in the picture or none asked.
        {0x00FFFFFFu, 0x12345678u, 250, 0x12345678u},
        {0xFFFFFFFFu, 0x12345678u, 0, 0x12345678u},
        // Opacity above 255 counts as 255: w = 255.
        {0xFF0A0B0Cu, 0x00FFFFFFu, 999, 0x000A0B0Cu},
        // Byte 3 = 21: w = (251 × 21) shr 8 = 20; byte 0: (200 × 20 + 128) shr 8 + (0 + 128) shr 8 = 16.
        {0x150000C8u, 0x00000000u, 250, 0x00000010u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendPixel(c.P, c.T, c.Opacity), c.Expected) << std::hex << c.P << " " << c.T;
}

TEST_F(SurfaceEffectsTest, OverPrintingTakesOpaquePicturePixelsOverFlaggedYarnsOrEveryPixelWithTufts)
{
    // Picture 4 × 2: byte 3 20 (never), 21, 255, 255.
    imaging::TBitmap32 picture(4, 2);
    // Alpha 20 is the largest value that never prints and 21 the smallest that does, so columns 0
    // and 1 test the threshold.
    const uint32_t alpha[4] = {20, 21, 255, 255};
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x)
            picture.SetPixel(x, y, (alpha[x] << 24) | 0x203040u | uint32_t(y));
    OverPrintWarpYarns.fill(true);
    OverPrintWeftYarns.fill(true);
    OverPrintWarpYarns[1] = false;
    // Row 5 carries slot 40, which is not a yarn slot, and the other rows carry slots 0 to 2, with
    // warp slot 1 switched off.
    const imaging::TBitmap32 start = Band(8, 6, [](int32_t x, int32_t y) { return y == 5 ? 40 : (x + y) % 3; });
    for (bool tufts : {false, true}) {
        TuftsEnabled = tufts;
        for (int32_t threads : {1, 4}) {
            data::ThreadCount = threads;
            imaging::TBitmap32 b(start);
            SurImpressionEffect(picture, b, 3, 1.0, 1.0);
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 8; ++x) {
                    // Offset 3 and scales of 1 pick picture pixel (x mod 4, (y + 3) mod 2) for
                    // band pixel (x, y).
                    const uint32_t p = picture.Pixel(x % 4, (y + 3) % 2), t = start.Pixel(x, y);
                    const uint32_t slot = t >> 24;
                    const bool yarn = tufts || (slot < 32 && slot != 1);
                    // Only pixels with byte 3 above 20 blend, and with tufts the slot test is
                    // dropped.
                    const uint32_t expected = (p >> 24) > 20 && yarn ? BlendPixel(p, t, OverPrintOpacity) : t;
                    EXPECT_EQ(b.Pixel(x, y), expected) << x << "," << y << " tufts " << tufts;
                }
        }
    }
    // The scales pick the picture's pixel: round(x × 0.5) and round((y + offset) × 2).
    const TPictureGrid g = PictureGrid(4, 3, 6, 2, 1, 0.5, 2.0);
    // Halves go to the even neighbour, and 6 band columns map to picture columns below 4.
    EXPECT_EQ(g.Columns, (std::vector<int32_t>{0, 0, 1, 2, 2, 2})); // 0, .5→0, 1, 1.5→2, 2, 2.5→2
    EXPECT_EQ(g.Rows, (std::vector<int32_t>{2, 1}));                 // 2 mod 3, 4 mod 3
    // A horizontal scale of 0 gives an empty grid, so over-printing has nothing to place.
    EXPECT_TRUE(PictureGrid(4, 3, 6, 2, 0, 0.0, 1.0).Empty());
    EXPECT_EQ(PictureScale(100, 0, 10), 0);
    EXPECT_DOUBLE_EQ(PictureScale(100, 50, 4), 0.5);
}

// ---- pressure and shadow ---------------------------------------------------------------

TEST_F(SurfaceEffectsTest, PressureAndShadowMoveLByTheirFormula)
{
    struct Case {
        uint8_t L, Grey, Reference;
        int32_t Strength;
        uint8_t Expected;
    };
    const Case cases[] = {
        {100, 170, 170, 5, 100},  // the neutral grey
        {100, 255, 170, 5, 104},  // (85 × 410) shr 13 = 4
        {100, 0, 170, 5, 92},     // 100 − (170 × 410) shr 13 = 100 − 8
        {250, 255, 0, 40, 255},   // 250 + (255 × 3280) shr 13 = 250 + 102, kept at 255
        {10, 0, 255, 40, 0},      // kept at 0
        {128, 200, 100, 40, 168}, // 128 + (100 × 3280) shr 13 = 128 + 40
    };
    for (const Case& c : cases) {
        const uint32_t before = LabPixel(c.L, 77, 88, 19);
        const uint32_t after = PressPixel(before, c.Grey, c.Reference, c.Strength);
        EXPECT_EQ(L8(after), c.Expected) << int(c.L) << " " << int(c.Grey);
        EXPECT_EQ(after & 0xFFFFFF00u, before & 0xFFFFFF00u);
    }

    // Shadow: the texture tiles the band, its rows counted over the output.
    Grey(data::FiberPicture, 3, 2, [](int32_t x, int32_t y) { return x == 0 ? 170 : (y == 0 ? 255 : 0); });
    const imaging::TBitmap32 start = Band(7, 5);
    for (int32_t threads : {1, 2}) {
        data::ThreadCount = threads;
        imaging::TBitmap32 b(start);
        // Only the low byte 5 acts as strength, and row offset 1 makes band row y read texture row
        // (y + 1) mod 2.
        ShadowEffect(b, 0x105, 1); // low byte 5
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x) {
                const uint8_t g = data::FiberPicture.ScanLine((y + 1) % 2)[x % 3];
                EXPECT_EQ(b.Pixel(x, y), PressPixel(start.Pixel(x, y), g, 170, 5)) << x << "," << y;
            }
    }

    // Pressure with its picture, scales and reference.
    Grey(PressurePicture, 2, 2, [](int32_t x, int32_t y) { return 60 + 100 * x + 50 * y; });
    PressureReference = 100;
    imaging::TBitmap32 b(start);
    PressureEffect(b, 2, 40, 1.0, 1.0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 7; ++x) {
            const uint8_t g = PressurePicture.ScanLine((y + 2) % 2)[x % 2];
            EXPECT_EQ(b.Pixel(x, y), PressPixel(start.Pixel(x, y), g, 100, 40)) << x << "," << y;
        }
    // The reference goes back to 0 so that it does not carry into later tests.
    PressureReference = 0;
}

// ---- sine waves -----------------------------------------------------------------------

class SineWavesTest : public SurfaceEffectsTest {
protected:
    void SetUp() override
    {
        SurfaceEffectsTest::SetUp();
        // Ends 0..3 of slots 0, 1, 0, 1; picks 0..2 of slots 0 (16), 1 (17), 255.
        EndYarns = {0, 1, 0, 1};
        // Pick 2 has slot 255, no yarn, so its rows never wave.
        PickYarns = {0, 1, 255};
        ASSERT_TRUE(imaging::NewDib16(&warpMap, 8, 6));
        ASSERT_TRUE(imaging::NewDib16(&weftMap, 8, 6));
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // Columns 0 to 3 belong to ends 0 to 3; 0xFFFF marks columns with no end.
                reinterpret_cast<uint16_t*>(warpMap.ScanLine(y))[x] = x < 4 ? uint16_t(x) : 0xFFFF;
                // Rows 0 to 2 are picks 0 to 2, row 3 has no pick, and rows 4 and 5 are pick 2
                // again.
                reinterpret_cast<uint16_t*>(weftMap.ScanLine(y))[x] = y < 3 ? uint16_t(y) : (y == 3 ? 0xFFFF : 2);
            }
        SineWaveBytes = {10, 20, 30, 40, 0, 0, 0, 0};
        SinePeriod = 50;
        SineAmplitude = 30;
        // Column 2's slot byte is 40, so that pixel is skipped although its end is flagged.
        start = Band(8, 6, [](int32_t x, int32_t) { return x == 2 ? 40 : x; });
    }
    uint8_t Waved(uint8_t L, double Argument)
    {
        // Rounds to nearest and clamps to a byte, with 30 being SineAmplitude.
        return uint8_t(std::clamp(std::nearbyint(std::sin(Argument) * 30 + L), 0.0, 255.0));
    }
    imaging::TDibImage warpMap, weftMap;
    imaging::TBitmap32 start;
};

TEST_F(SineWavesTest, NothingHappensWhenNoYarnOfTheKindIsFlagged)
{
    imaging::TBitmap32 b(start);
    // The flags start cleared, so neither direction may change a byte.
    WarpSineWaves(b, warpMap, 0);
    WeftSineWaves(b, weftMap);
    EXPECT_TRUE(Same(b, start));
    SineWeftYarns[0] = true; // weft flags do not wave the warp
    WarpSineWaves(b, warpMap, 0);
    EXPECT_TRUE(Same(b, start));
}

TEST_F(SineWavesTest, WarpWavesFollowTheFlaggedEndsAndTheRandomBytes)
{
    SineWarpYarns[1] = true;
    imaging::TBitmap32 b(start);
    WarpSineWaves(b, warpMap, 100);
    for (int32_t y = 0; y < 6; ++y) {
        // End 0 (slot 0, not flagged) advances k to 1; end 1 waves with r[1] =
        // 20; end 2's pixel has byte 3 = 40 and is skipped; end 3 waves with r[1].
        const double arg = double(float(80) / 100.0f) * double(float(50) / 100.0f) * double(100 + y);
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t before = start.Pixel(x, y);
            const uint32_t expected =
                x == 1 || x == 3 ? (before & ~0xFFu) | Waved(L8(before), arg) : before;
            EXPECT_EQ(b.Pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(SineWavesTest, WeftWavesTakeOneRandomBytePerRowAndItsIndexWrapsAtTheColumns)
{
    SineWeftYarns[1] = true; // pick 1 only
    imaging::TBitmap32 b(start);
    WeftSineWaves(b, weftMap);
    // Row 0 holds weft of pick 0 only: the index goes 0 → 1. Row 1 (pick 1)
    // waves with r[1] = 20. Row 2 (pick 2, no yarn) advances to 2; row 3 has no
    // weft; rows 4 and 5 advance to 3 and 4.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t before = start.Pixel(x, y);
            // The argument grows along the column x, not along the row.
            const double arg = double(float(50) / 100.0f) * x * double(float(80) / 100.0f);
            const uint32_t expected = y == 1 ? (before & ~0xFFu) | Waved(L8(before), arg) : before;
            EXPECT_EQ(b.Pixel(x, y), expected) << x << "," << y;
        }

    // A band with more rows than columns: the index wraps at the columns.
    imaging::TDibImage tallMap;
    ASSERT_TRUE(imaging::NewDib16(&tallMap, 2, 9));
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 2; ++x)
            reinterpret_cast<uint16_t*>(tallMap.ScanLine(y))[x] = y < 8 ? 0 : 1;
    SineWaveBytes = {30, 60};
    imaging::TBitmap32 tall = Band(2, 9);
    const imaging::TBitmap32 tallStart(tall);
    WeftSineWaves(tall, tallMap);
    // Eight rows of pick 0 advance the index 8 times: 8 mod 2 = 0, r = 30.
    const double arg = double(float(50) / 100.0f) * 1 * double(float(70) / 100.0f);
    EXPECT_EQ(L8(tall.Pixel(1, 8)), Waved(L8(tallStart.Pixel(1, 8)), arg));
}

TEST(BlendTable, HoldsTwoCopiesOfIByTwoBytesForEveryEntry)
{
    // The table must exist before any call, and it can be freed and built again.
    ASSERT_NE(BlendTable(), nullptr); // built when the unit starts
    FreeBlendTable();
    EXPECT_EQ(BlendTable(), nullptr);
    InitBlendTable();
    const auto* t = BlendTable();
    ASSERT_NE(t, nullptr);
    // The start of the table is checked for 8-byte alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % 8, 0u);
    for (uint32_t i = 0; i < 256; ++i)
        EXPECT_EQ((*t)[i], (std::array<uint32_t, 2>{i * 65537u, i * 65537u}));
}

} // namespace
