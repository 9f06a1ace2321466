#include "sim_fixture.h"

#include <cmath>

namespace {

using namespace simulation;

// The layout on its own: one warp and one weft yarn whose strips are given,
// a scale set by hand, no irregularity.
class ThreadLayout : public simtest::SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        FirstEnd = FirstPick = 0;
        SetWeft(8);
        SetWarp(10);
        PickPixelHeights.fill(30);
        ExactPickPixelHeights.fill(30);
        DentPixelWidth = 30;
        SeparatorPixels = 0;
        OutputWidth = 200;
        OutputHeight = 200;
        SetBands(OutputHeight);
        // Two ends a dent, no empty dents.
        for (int32_t i = 0; i < MaxTableEntries; ++i) {
            EndYarn[static_cast<size_t>(i)] = 0;
            EndDent[static_cast<size_t>(i)] = static_cast<uint8_t>((i / 2) % 2);
            EndEmpty[static_cast<size_t>(i)] = 0;
        }
    }
    // A weft strip Height thick, a warp strip Width wide (already turned).
    void SetWeft(int32_t Height)
    {
        ScaledWeftPictures[0] = simtest::Picture(500, Height);
        WeftPictureLength[0] = 100;
    }
    void SetWarp(int32_t Width)
    {
        ScaledWarpPictures[0] = simtest::Picture(Width, 500);
        WarpPictureLength[0] = 100;
    }
    void Lay()
    {
        LayOutThreads(dm);
    }
};

TEST_F(ThreadLayout, PicksOfOneInsertionAreStacked)
{
    // Flags 0, 1, 1: one insertion of three picks 8 rows thick in 30 rows:
    // gap round(6 / 3) = 2, rows 0, 10, 20 (plus half the gap), then the next
    // insertion at 1 × 30.
    PickTableLength = 3;
    PickFlags[0] = 0;
    PickFlags[1] = 1;
    PickFlags[2] = 1;
    dm.ExtendPickTable();
    Lay();
    for (int32_t p = 0; p < 6; ++p) {
        EXPECT_EQ(PickGeometry[static_cast<size_t>(p)].Scale, 3) << p;
        EXPECT_EQ(PickGeometry[static_cast<size_t>(p)].Group, p / 3) << p;
        EXPECT_EQ(PickPlacement[static_cast<size_t>(p)].Size, 8) << p;
        EXPECT_EQ(PickGeometry[static_cast<size_t>(p)].Gap, 2) << p;
        EXPECT_EQ(PickIrregularity[static_cast<size_t>(p)], 100) << p;
    }
    const int32_t rows[] = {1, 11, 21, 31, 41, 51};
    for (int32_t p = 0; p < 6; ++p)
        EXPECT_EQ(PickPlacement[static_cast<size_t>(p)].Row, rows[p]) << p;
    EXPECT_EQ(InsertionGroups[1].Members, (std::vector<int32_t>{3, 4, 5}));
    EXPECT_EQ(PickGeometry[2].Spare, 0.0f); // 30 − 3 × (8 + 2)
    // Picks until the rows pass the output and 10 more.
    EXPECT_EQ(PicksLaid, 21);
}

TEST_F(ThreadLayout, EndsShareTheirDent)
{
    struct Case {
        int32_t dent, separator, width;
        std::vector<int32_t> columns, sizes;
    };
    const Case cases[] = {
        // Squeezed: 2 × 10 in 16: round(16 × 10 / 20) = 8, no gap.
        {16, 0, 10, {0, 8, 16, 24}, {8, 8, 8, 8}},
        // Room to spare: gap round(10 / 2) = 5, each end half a gap in.
        {30, 0, 10, {2, 17, 32, 47}, {10, 10, 10, 10}},
        // A reed wire of 2 pixels on each side: end 0 starts after it, a new
        // dent adds it; the gap is round((30 − 4 − 20) / 2) = 3.
        {30, 2, 10, {3, 16, 33, 46}, {10, 10, 10, 10}},
    };
    for (const Case& c : cases) {
        DentPixelWidth = c.dent;
        SeparatorPixels = c.separator;
        SetWarp(c.width);
        Lay();
        for (int32_t e = 0; e < 4; ++e) {
            EXPECT_EQ(EndPlacement[static_cast<size_t>(e)].Column, c.columns[static_cast<size_t>(e)]) << c.dent << " " << e;
            EXPECT_EQ(EndPlacement[static_cast<size_t>(e)].Size, c.sizes[static_cast<size_t>(e)]) << c.dent << " " << e;
            EXPECT_EQ(EndGeometry[static_cast<size_t>(e)].Scale, 2);
            EXPECT_EQ(EndGeometry[static_cast<size_t>(e)].Group, e / 2);
        }
    }
    // Two empty dents after end 1: the next dent starts three dent widths on.
    DentPixelWidth = 30;
    SeparatorPixels = 0;
    EndEmpty[1] = 2;
    Lay();
    EXPECT_EQ(EndPlacement[2].Column, 3 * 30 + 2); // half the gap of 5
    EXPECT_EQ(EndGeometry[2].Group, 3);
    EXPECT_TRUE(DentEnds[1].Members.empty());
    EXPECT_EQ(DentEnds[3].Members, (std::vector<int32_t>{2, 3}));
}

TEST_F(ThreadLayout, IrregularityVariesTheSize)
{
    data::WeftYarns[0][0].Irregularity = 10;
    data::WarpYarns[0][0].Irregularity = 0;
    Lay();
    bool varied = false;
    for (int32_t p = 0; p < 1000; ++p) {
        const int32_t v = PickIrregularity[static_cast<size_t>(p)];
        EXPECT_GE(v, 90);
        EXPECT_LT(v, 110);
        varied = varied || v != PickIrregularity[0];
    }
    EXPECT_TRUE(varied);
    for (int32_t e = 0; e < 1000; ++e)
        EXPECT_EQ(EndIrregularity[static_cast<size_t>(e)], 100);
}

TEST_F(ThreadLayout, PreciseDensitiesCountRowsFromTheZoneStart)
{
    // Every pick in zone 1 of 12.4 rows, single-pick insertions: rows 0, 12,
    // round(24.4) = 24, round(36.8) = 37, round(49.2) = 49.
    DensityZoneLength = 1;
    PickDensityZone[0] = 1;
    dm.ExtendPickDensityTable();
    PickPixelHeights[1] = 12;
    ExactPickPixelHeights[1] = 12.4L;
    SetWeft(12);
    data::PreciseDensities = true;
    Lay();
    const int32_t rows[] = {0, 12, 24, 37, 49};
    for (int32_t p = 0; p < 5; ++p)
        EXPECT_EQ(PickPlacement[static_cast<size_t>(p)].Row, rows[p]) << p;
    // Without "Precise Densities" the rounded heights add up.
    data::PreciseDensities = false;
    Lay();
    for (int32_t p = 0; p < 5; ++p)
        EXPECT_EQ(PickPlacement[static_cast<size_t>(p)].Row, 12 * p) << p;
}

TEST_F(ThreadLayout, BandsHoldEveryPickThatReachesThem)
{
    // Bands thinner than a pick included: each band's pick range covers every
    // pick whose rows reach into it.
    for (int64_t bandRows : {int64_t(4), int64_t(25), int64_t(64), int64_t(200)}) {
        SetBands(bandRows);
        Lay();
        ASSERT_EQ(BandFirstPick.size(), static_cast<size_t>(BandCount) + 1);
        for (int32_t b = 0; b <= BandCount; ++b) {
            const int64_t top = b * bandRows, bottom = std::min<int64_t>(top + bandRows, OutputHeight);
            for (int32_t p = 0; p < PicksLaid; ++p) {
                const auto& pl = PickPlacement[static_cast<size_t>(p)];
                if (pl.Row < bottom && pl.Row + pl.Size > top) {
                    EXPECT_GE(p, BandFirstPick[static_cast<size_t>(b)]) << bandRows << " band " << b;
                    EXPECT_LE(p, BandLastPick[static_cast<size_t>(b)]) << bandRows << " band " << b;
                }
            }
        }
    }
}

TEST_F(ThreadLayout, OneDentOfEveryEndStaysLinear)
{
    // 50,000 ends in one dent and every pick in one insertion: the runs are
    // counted once (this would take minutes if they were counted per thread).
    for (auto& d : EndDent)
        d = 0;
    PickFlags.fill(1);
    PickTableLength = 1;
    Lay();
    EXPECT_EQ(EndGeometry[0].Scale, MaxTableEntries);
    EXPECT_EQ(EndGeometry[MaxTableEntries - 1].Scale, MaxTableEntries);
    EXPECT_EQ(PickGeometry[0].Scale, MaxTableEntries + 1);
    EXPECT_GT(EndsLaid, 0);
    EXPECT_LE(EndsLaid, OutputWidth + 10); // squeezed to a pixel each
    EXPECT_LE(PicksLaid, OutputHeight + 10);
    int64_t ends = 0, picks = 0;
    CountThreadsNeeded(OutputWidth, OutputHeight, ends, picks);
    EXPECT_EQ(ends, OutputWidth + 10);
    EXPECT_EQ(picks, OutputHeight + 10);
    EXPECT_GE(ends, EndsLaid);
    EXPECT_GE(picks, PicksLaid);
}

TEST_F(ThreadLayout, YarnsOfTheLaidThreads)
{
    WeftSequenceLength = 3;
    WeftSequence[0] = 0;
    WeftSequence[1] = 255;
    WeftSequence[2] = 0;
    dm.ExtendWeftSequence();
    Lay();
    EXPECT_EQ(PickPlacement[1].Yarn, 0); // no weft: laid out as slot 0
    ASSERT_EQ(PickYarns.size(), static_cast<size_t>(PicksLaid + 3 + 1));
    EXPECT_EQ(PickYarns[1], 255);
    EXPECT_EQ(PickYarns[4], 255);
    ASSERT_EQ(EndYarns.size(), static_cast<size_t>(EndsLaid + 1));
    EXPECT_EQ(BandWeave.Ends(), EndsLaid + 1);
    EXPECT_EQ(BandWeave.Picks(), PicksLaid + PicksInRepeat + 1);
    ClearLayout();
    EXPECT_TRUE(PickPlacement.empty());
    EXPECT_TRUE(DentEnds.empty());
    EXPECT_TRUE(BandWeave.Empty());
}

} // namespace
