// Pile: the shaded tuft stroke, tufts and fibres, the hairs of hairy yarns,
// the all-over pile, the tuft map and stamps, and the same bytes for any
// number of threads in a whole simulation with all of them on.

#include "outputs_fixture.h"

#include "data/EffectSettings.h"
#include "simulation/BandEffects.h"
#include "simulation/PileEffect.h"
#include "simulation/PileShape.h"
#include "simulation/TuftEffect.h"

#include <cstring>
#include <set>
#include <string>

using namespace simulation;
using namespace simtest;

namespace {

constexpr uint32_t NoYarn = LabPixel(255, 128, 128, 255);
constexpr uint32_t WarpRed = LabPixel(137, 208, 195, 0);   // warp slot 0
constexpr uint32_t WeftBlue = LabPixel(82, 207, 20, 16);   // weft slot 0
constexpr uint32_t WeftGreen = LabPixel(120, 60, 160, 17); // weft slot 1

bool SameBytes(const imaging::TBitmap32& A, const imaging::TBitmap32& B)
{
    return A.Width() == B.Width() && A.Height() == B.Height() &&
           (A.Empty() || std::memcmp(A.Bits(), B.Bits(), A.ByteSize()) == 0);
}

// ---- the stroke, the tuft and the fibre ------------------------------------------------------

TEST(PileShape, TheCurvePassesThroughItsPointsAndTheStrokeIsDarkOutsideLightInside)
{
    TPileShape shape;
    const std::vector<TPilePoint> points = {{0, 0}, {30, 10}, {60, -5}, {90, 20}};
    for (const TPilePoint& p : points)
        shape.AddPoint(p.X, p.Y);
    shape.Thickness = 24; // outlines at 12, 8 and 3 pixels
    shape.Shade = 40;
    shape.Colour = {100, 130, 140};
    imaging::TBitmap32 b(140, 80);
    shape.Draw(b, 20, 30);
    ASSERT_EQ(shape.Curve.size(), 1 + 3 * 20u);
    for (size_t i = 0; i < points.size(); ++i) {
        const TPilePoint fixed{(points[i].X + 20) << 16, (points[i].Y + 30) << 16};
        EXPECT_EQ(shape.Curve[i * 20], fixed) << i;
    }
    // Across the straight start of a horizontal stroke: light core, base,
    // dark edge, then nothing.
    TPileShape line;
    line.AddPoint(0, 0);
    line.AddPoint(60, 0);
    line.Thickness = 24;
    line.Shade = 40;
    line.Colour = {100, 130, 140};
    imaging::TBitmap32 c(100, 60);
    line.Draw(c, 20, 30);
    EXPECT_EQ(c.Pixel(50, 30), LabPixel(140, 130, 140, 255));
    EXPECT_EQ(c.Pixel(50, 33), LabPixel(140, 130, 140, 255));
    EXPECT_EQ(c.Pixel(50, 34), LabPixel(100, 130, 140, 255));
    EXPECT_EQ(c.Pixel(50, 38), LabPixel(100, 130, 140, 255));
    EXPECT_EQ(c.Pixel(50, 39), LabPixel(60, 130, 140, 255));
    EXPECT_EQ(c.Pixel(50, 42), LabPixel(60, 130, 140, 255));
    EXPECT_EQ(c.Pixel(50, 43), 0u);
    EXPECT_EQ(c.Pixel(50, 18), LabPixel(60, 130, 140, 255));
    EXPECT_EQ(c.Pixel(7, 30), 0u); // the cap is round: 13 pixels from the end
    EXPECT_EQ(c.Pixel(8, 30), LabPixel(60, 130, 140, 255));
    // A stroke reaching past the bitmap is clipped to it.
    imaging::TBitmap32 small(10, 10);
    line.Draw(small, -5, 2);
    EXPECT_EQ(small.Pixel(0, 2), LabPixel(140, 130, 140, 255));
}

TEST(PileShape, ATuftKeepsItsHeightWithoutVariationAndLosesOnlyItsEmptyTopRows)
{
    const std::array<uint8_t, 3> colour = {120, 128, 128};
    for (int32_t h : {10, 37, 80}) {
        SCOPED_TRACE(h);
        platform::RandSeed = 77;
        imaging::TBitmap32 whole;
        DrawPileTuft(30, h, 45, whole, colour, 27, 0, 75);
        EXPECT_EQ(whole.Height(), h + 2 * 27);
        platform::RandSeed = 77;
        imaging::TBitmap32 cropped;
        MakePileTuft(30, h, 45, cropped, colour, 27, 0, 75);
        ASSERT_FALSE(cropped.Empty());
        ASSERT_LT(cropped.Height(), whole.Height());
        const int32_t gone = whole.Height() - cropped.Height();
        for (int32_t y = 0; y < gone; ++y)
            for (int32_t x = 0; x < whole.Width(); ++x)
                ASSERT_EQ(whole.Pixel(x, y) >> 24, 0u);
        EXPECT_EQ(std::memcmp(cropped.Bits(), whole.ScanLine(gone), cropped.ByteSize()), 0);
        bool opaque = false;
        for (int32_t x = 0; x < cropped.Width(); ++x)
            opaque = opaque || (cropped.Pixel(x, 0) >> 24) != 0;
        EXPECT_TRUE(opaque);
    }
    imaging::TBitmap32 clear(4, 3);
    CropEmptyTopRows(clear);
    EXPECT_TRUE(clear.Empty());
}

TEST(PileShape, AFibreLeavesOutItsEndPointAndIsTheSameLineWhateverItsClip)
{
    imaging::TBitmap32 b(20, 20);
    DrawFibre(b, 5, 10, LabPixel(10, 20, 30, 7), -90, 4); // straight up
    for (int32_t y = 7; y <= 10; ++y)
        EXPECT_EQ(b.Pixel(5, y), LabPixel(10, 20, 30, 255)) << y;
    EXPECT_EQ(b.Pixel(5, 6), 0u);
    DrawFibre(b, 2, 2, LabPixel(1, 2, 3, 0), 0, 3); // to the right
    EXPECT_EQ(b.Pixel(4, 2), LabPixel(1, 2, 3, 255));
    EXPECT_EQ(b.Pixel(5, 2), 0u);

    // Lines in every direction, partly outside: drawn in row bands they give
    // the whole line's pixels.
    platform::RandSeed = 5;
    for (int i = 0; i < 200; ++i) {
        const int32_t x0 = platform::Random(60) - 10, y0 = platform::Random(60) - 10;
        const int32_t x1 = platform::Random(80) - 20, y1 = platform::Random(80) - 20;
        imaging::TBitmap32 whole(40, 40), banded(40, 40);
        DrawFibreLine(whole, x0, y0, x1, y1, 0xFF000001u, 0, 39);
        for (int32_t top = 0; top < 40; top += 7)
            DrawFibreLine(banded, x0, y0, x1, y1, 0xFF000001u, top, top + 6);
        ASSERT_TRUE(SameBytes(whole, banded)) << x0 << "," << y0 << " " << x1 << "," << y1;
    }
}

// ---- hairs and all-over pile on a band ---------------------------------------------------------

class PileBand : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        data::WarpYarns[0][0].HairLength = 6;
        data::WeftYarns[0][0].HairLength = 4;
        data::WeftYarns[0][1].HairLength = 9;
        // Rows of warp red, weft blue, no yarn and weft green.
        band.SetSize(90, 70);
        for (int32_t y = 0; y < band.Height(); ++y)
            for (int32_t x = 0; x < band.Width(); ++x) {
                const int32_t k = (x / 7 + y / 5) % 4;
                band.SetPixel(x, y, k == 0 ? WarpRed : k == 1 ? WeftBlue : k == 2 ? NoYarn : WeftGreen);
            }
    }
    void TearDown() override
    {
        data::ThreadCount = 1;
        SimFixture::TearDown();
    }

    int64_t Count(uint32_t Pixel) const
    {
        int64_t n = 0;
        for (int32_t y = 0; y < band.Height(); ++y)
            for (int32_t x = 0; x < band.Width(); ++x)
                n += band.Pixel(x, y) == Pixel;
        return n;
    }

    imaging::TBitmap32 band, copy;
    static constexpr double PerMM = 23.6; // 600 dpi: hair length unit 2 pixels
};

TEST_F(PileBand, NoHairDensityNoHairAndEveryPixelSproutsAt200)
{
    imaging::TBitmap32 before = band;
    EXPECT_EQ(PileEffect(copy, band, PerMM, 0), 0);
    EXPECT_TRUE(SameBytes(band, before));
    EXPECT_TRUE(SameBytes(copy, before));

    data::WarpYarns[0][0].HairDensity = 200;
    data::WeftYarns[0][1].HairDensity = 250;
    EXPECT_EQ(PileEffect(copy, band, PerMM, 0), Count(WarpRed) + Count(WeftGreen));
    // Fibres in their yarn's colour (byte 3 255); the weft blue has none.
    std::set<uint32_t> colours;
    for (int32_t y = 0; y < band.Height(); ++y)
        for (int32_t x = 0; x < band.Width(); ++x)
            if (band.Pixel(x, y) != before.Pixel(x, y))
                colours.insert(band.Pixel(x, y));
    EXPECT_EQ(colours, (std::set<uint32_t>{WarpRed | 0xFF000000u, WeftGreen | 0xFF000000u}));
}

TEST_F(PileBand, AHairAngleOfZeroStandsEveryFibreStraightUp)
{
    data::HairAngle = 0;
    data::WarpYarns[0][0].HairDensity = 200;
    data::WarpYarns[0][0].HairLength = 20;
    band.Clear(NoYarn);
    for (int32_t x = 0; x < band.Width(); ++x)
        band.SetPixel(x, 40, WarpRed);
    const imaging::TBitmap32 before = band;
    EXPECT_EQ(PileEffect(copy, band, PerMM, 0), band.Width());
    int tall = 0;
    for (int32_t x = 0; x < band.Width(); ++x) {
        int32_t top = 40;
        while (top > 0 && band.Pixel(x, top - 1) != NoYarn)
            --top;
        for (int32_t y = 0; y < band.Height(); ++y) {
            if (y == 40) // the fibre's root, drawn unless it has no length
                ASSERT_EQ(band.Pixel(x, y) & 0xFFFFFFu, WarpRed & 0xFFFFFFu);
            else
                ASSERT_EQ(band.Pixel(x, y), y >= top && y < 40 ? (WarpRed | 0xFF000000u) : before.Pixel(x, y))
                    << x << "," << y;
        }
        tall += top < 40;
    }
    EXPECT_GT(tall, band.Width() / 2);
}

// The same bytes for 1, 2, 4 and 8 threads, hairs and all-over pile, in one
// band or in bands at their output rows.
TEST_F(PileBand, SameBytesForAnyThreadCount)
{
    data::WarpYarns[0][0].HairDensity = 60;
    data::WeftYarns[0][0].HairDensity = 20;
    data::WeftYarns[0][1].HairDensity = 120;
    const imaging::TBitmap32 woven = band;
    auto run = [&](int32_t Threads, bool Raising) {
        data::ThreadCount = Threads;
        data::RandomRaising = Raising;
        platform::RandSeed = 99;
        band = woven;
        const int64_t hairs = PileEffect(copy, band, PerMM, 1000);
        const int64_t pile = PileAllOverEffect(copy, band, 30, 5, 3, PerMM, 1000);
        EXPECT_GT(hairs, 0);
        EXPECT_GT(pile, 0);
        return std::make_pair(band, hairs * 100000 + pile);
    };
    for (bool raising : {false, true}) {
        SCOPED_TRACE(raising ? "new raising" : "tables");
        const auto one = run(1, raising);
        EXPECT_FALSE(SameBytes(one.first, woven));
        for (int32_t threads : {2, 4, 8}) {
            const auto many = run(threads, raising);
            EXPECT_TRUE(SameBytes(one.first, many.first)) << threads;
            EXPECT_EQ(one.second, many.second) << threads;
        }
    }
    // A band of a single row, and more threads than rows.
    imaging::TBitmap32 thin(50, 1), thinCopy;
    thin.Clear(WarpRed);
    data::RandomRaising = false;
    std::vector<imaging::TBitmap32> thins;
    for (int32_t threads : {1, 8}) {
        data::ThreadCount = threads;
        platform::RandSeed = 4;
        thins.push_back(thin);
        PileEffect(thinCopy, thins.back(), PerMM, 7);
        PileAllOverEffect(thinCopy, thins.back(), 100, 5, 3, PerMM, 7);
    }
    EXPECT_TRUE(SameBytes(thins[0], thins[1]));
}

TEST_F(PileBand, AllOverPileSproutsFromEveryYarnWithItsChance)
{
    const imaging::TBitmap32 before = band;
    EXPECT_EQ(PileAllOverEffect(copy, band, 0, 20, 2, PerMM, 0), 0);
    EXPECT_TRUE(SameBytes(band, before));
    const int64_t yarnPixels = int64_t(band.Width()) * band.Height() - Count(NoYarn);
    EXPECT_EQ(PileAllOverEffect(copy, band, 200, 20, 2, PerMM, 0), yarnPixels);
    // Half the chance: about half the fibres.
    band = before;
    const int64_t half = PileAllOverEffect(copy, band, 100, 20, 2, PerMM, 0);
    EXPECT_GT(half, yarnPixels * 4 / 10);
    EXPECT_LT(half, yarnPixels * 6 / 10);
    // Fibres that start outside the band (scatter) or reach past it are cut.
    imaging::TBitmap32 tiny(3, 2), tinyCopy;
    tiny.Clear(WarpRed);
    EXPECT_EQ(PileAllOverEffect(tinyCopy, tiny, 200, 1 << 30, 1 << 30, 1e30, 0), 6);
}

// ---- tufts --------------------------------------------------------------------------------------

class Tufts : public SimFixture {
protected:
    void TearDown() override
    {
        FreeTuftStamps();
        TuftMap.clear();
        SimFixture::TearDown();
    }
};

TEST_F(Tufts, TheMapMarksTheRunStartsWhereTheEndCoversTheWeftOnOddEndsOnly)
{
    PicksInRepeat = 4;
    ThreadingRepeat = 4;
    // 0: the end covers the weft. End 1 covers it on picks 0 and 1, end 3 on
    // pick 0, ends 0 and 2 everywhere.
    WeaveMatrix = {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}};
    struct Case {
        std::vector<uint8_t> picks, endRuns;
        std::vector<std::vector<uint8_t>> map;
    };
    const Case cases[] = {
        // Runs 0-1 and 2-3.
        {{1, 0, 1, 0}, {0, 1, 0, 1}, {{0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        // Single-pick runs.
        {{1}, {1}, {{0, 1, 0, 1}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        // No end mark: a run ends after one repeat (end 1 covers 2 of 4).
        {{1, 0, 0, 0}, {0}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {{1, 0, 0, 0}, {}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        // A run that goes past the repeat reads the weave modulo it.
        {{0, 0, 0, 1}, {0, 1, 0, 0}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}}},
        {{0}, {1}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.picks) + " " + ::testing::PrintToString(c.endRuns));
        TuftPicks = c.picks;
        TuftEndRuns = c.endRuns;
        BuildTuftMap();
        EXPECT_EQ(TuftMap, c.map);
    }
    // Every pick with tufts, the weave all covered: only odd columns.
    WeaveMatrix.assign(4, std::vector<uint8_t>(4, 0));
    TuftPicks = {1};
    TuftEndRuns = {1};
    BuildTuftMap();
    for (const auto& row : TuftMap)
        EXPECT_EQ(row, (std::vector<uint8_t>{0, 1, 0, 1}));
    // A weave smaller than its repeat gives no tufts rather than a read past it.
    WeaveMatrix.assign(2, std::vector<uint8_t>(1, 0));
    BuildTuftMap();
    EXPECT_EQ(TuftMap, std::vector<std::vector<uint8_t>>(4, std::vector<uint8_t>(4, 0)));
}

TEST_F(Tufts, StampsForEachKindYarnAndVariantLimitedToTheOutput)
{
    WarpYarnCount = 2;
    data::WarpYarns[0][0].AverageLab = {150, 100, 170};
    data::WarpYarns[0][1].AverageLab = {90, 140, 60};
    TuftKinds = {0, 2, 1};
    TuftLengths[0] = 4;
    TuftLengths[1] = 2;
    TuftLengths[2] = 1000; // far taller than the output
    DentPixelWidth = 10;
    ReedNumber = 12; // 4 mm: 48 pixels
    OutputWidth = 400;
    OutputHeight = 300;
    platform::RandSeed = 3;
    MakeTuftStamps();
    ASSERT_EQ(TuftStamps.size(), size_t(TuftStampCount));
    const std::vector<imaging::TBitmap32> first = TuftStamps;
    for (int32_t i = 0; i < TuftStampCount; ++i) {
        const int32_t kind = i / 256, slot = (i % 256) / 16, variant = i % 16;
        const imaging::TBitmap32& s = TuftStamps[size_t(i)];
        SCOPED_TRACE(std::to_string(kind) + " " + std::to_string(slot) + " " + std::to_string(variant));
        ASSERT_EQ(s.Empty(), !(kind <= 2 && slot < 2 && variant < 10));
        if (s.Empty())
            continue;
        // Within the limit (300 pixels, varied by up to 37.5 %) and, for
        // kind 0, about 48 pixels high.
        EXPECT_LE(s.Height(), 300 + 300 * 3 / 8 + 2 * 27);
        if (kind == 0) {
            EXPECT_GE(s.Height(), 48 - 18 + 27);
            EXPECT_LE(s.Height(), 48 + 18 + 2 * 27);
        }
        // Opaque pixels in the yarn's a and b; the rest transparent.
        const auto& lab = data::WarpYarns[0][slot].AverageLab;
        int opaque = 0;
        for (int32_t y = 0; y < s.Height(); ++y)
            for (int32_t x = 0; x < s.Width(); ++x) {
                const uint32_t p = s.Pixel(x, y);
                if ((p >> 24) == 0)
                    continue;
                ++opaque;
                ASSERT_EQ(p & 0xFFFF00u, (uint32_t(lab[1]) << 8) | (uint32_t(lab[2]) << 16));
            }
        EXPECT_GT(opaque, 0);
    }
    // A fixed seed gives the same stamps.
    platform::RandSeed = 3;
    MakeTuftStamps();
    for (int32_t i = 0; i < TuftStampCount; ++i)
        ASSERT_TRUE(SameBytes(first[size_t(i)], TuftStamps[size_t(i)])) << i;
    FreeTuftStamps();
    EXPECT_TRUE(TuftStamps.empty());
}

// ---- whole simulations --------------------------------------------------------------------------

class PileSimulation : public OutputsFixture {
protected:
    void SetUp() override
    {
        OutputsFixture::SetUp();
        data::WarpYarns[0][0].AverageLab = {137, 208, 195};
        BandRenderedHook = [this](const imaging::TBitmap32& Band, int64_t RowOffset) {
            bands.emplace_back(RowOffset, Band);
        };
    }
    void TearDown() override
    {
        TuftsEnabled = false;
        TuftPicks.assign(1, 0);
        TuftEndRuns.assign(1, 0);
        TuftKinds.assign(1, 0);
        OutputsFixture::TearDown();
    }

    // The rendered bands of the preview at 200 dpi (hair length unit 1 pixel)
    // with a fixed seed.
    std::vector<std::pair<int64_t, imaging::TBitmap32>> Render(int32_t Threads)
    {
        data::ThreadCount = Threads;
        platform::RandSeed = 2024;
        bands.clear();
        EXPECT_TRUE(RenderPreview(200));
        return bands;
    }

    std::vector<std::pair<int64_t, imaging::TBitmap32>> bands;
};

TEST_F(PileSimulation, HairyYarnsShowFibresInTheirColour)
{
    const auto bare = Render(1);
    data::WarpYarns[0][0].HairDensity = 40;
    data::WarpYarns[0][0].HairLength = 12;
    const auto hairy = Render(1);
    ASSERT_EQ(bare.size(), hairy.size());
    int64_t fibrePixels = 0, other = 0;
    for (size_t b = 0; b < bare.size(); ++b) {
        const imaging::TBitmap32 &x = bare[b].second, &y = hairy[b].second;
        ASSERT_EQ(x.ByteSize(), y.ByteSize());
        for (int32_t r = 0; r < x.Height(); ++r)
            for (int32_t c = 0; c < x.Width(); ++c)
                if (x.Pixel(c, r) != y.Pixel(c, r)) {
                    (ColourOf(uint8_t(y.Pixel(c, r) >> 16)) == 0 && (y.Pixel(c, r) >> 24) == 255 ? fibrePixels
                                                                                                   : other)++;
                }
    }
    EXPECT_GT(fibrePixels, 1000);
    EXPECT_EQ(other, 0); // every changed pixel is a red fibre
}

TEST_F(PileSimulation, HairsAllOverPileAndTuftsGiveTheSameBytesForAnyThreadCount)
{
    data::WarpYarns[0][0].HairDensity = 50;
    data::WarpYarns[0][0].HairLength = 10;
    data::WeftYarns[0][0].HairDensity = 10;
    data::WeftYarns[0][0].HairLength = 16;
    AllOverPileOn = 1;
    AllOverPileDensity = 10;
    TuftsEnabled = true;
    TuftPicks = {1};
    TuftEndRuns = {1};
    TuftKinds = {0, 1};
    // Several bands, so that fibres meet band and worker borders alike.
    ASSERT_TRUE(RenderPreview(200));
    data::SecureMemoryStack = true;
    data::MemoryLimitMB = static_cast<int>(OutputHeight / 2.5 * OutputWidth * 20 / 1e6);
    const auto one = Render(1);
    ASSERT_GE(one.size(), 2u);
    // The tufts were there.
    ASSERT_EQ(TuftMap.size(), 2u);
    EXPECT_EQ(TuftMap[0][0] + TuftMap[1][0], 0);
    EXPECT_EQ(TuftMap[0][1] + TuftMap[1][1], 1);
    TuftsEnabled = false;
    const auto noTufts = Render(1);
    ASSERT_EQ(noTufts.size(), one.size());
    EXPECT_FALSE(SameBytes(noTufts[0].second, one[0].second));
    TuftsEnabled = true;
    for (int32_t threads : {2, 4, 8}) {
        const auto many = Render(threads);
        ASSERT_EQ(many.size(), one.size());
        for (size_t b = 0; b < one.size(); ++b) {
            EXPECT_EQ(many[b].first, one[b].first);
            EXPECT_TRUE(SameBytes(many[b].second, one[b].second)) << threads << " threads, band " << b;
        }
    }
}

} // namespace
