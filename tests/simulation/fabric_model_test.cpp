/*
 * Tests the fabric model kept in globals: repeat lengths, fixed tables of MaxTableEntries entries,
 * the lift plan and the weave matrix. They also cover the TDM methods that extend these tables,
 * build weaves and count dents, densities and heddles from them. Each fixture test starts from the
 * default fabric, sets globals directly and checks the result. Fill and Head write and read the
 * front of a table. SmallDobby gives the dobby most tests build on. Entries beyond a repeat are
 * read only after the matching Extend call has copied the repeat across the table.
 */
#include "data/FabricModel.h"

#include "data/DM.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class FabricModel : public ::testing::Test {
protected:
    // The model lives in globals that outlast a test, so each fixture test first resets them to
    // the default fabric.
    void SetUp() override { dm.SetDefaultFabric(); }

    template <typename T, size_t N>
    static void Fill(std::array<T, N>& table, const std::vector<int>& values) {
        // Fill stops the test rather than write past the table. Only the first values.size()
        // entries change, and later entries keep what they held.
        ASSERT_LE(values.size(), N);
        for (size_t i = 0; i < values.size(); ++i) table[i] = static_cast<T>(values[i]);
    }
    template <typename T, size_t N>
    static std::vector<int> Head(const std::array<T, N>& table, size_t n) {
        // Head converts entries to int, so tables of any element type compare with plain int
        // vectors.
        return std::vector<int>(table.begin(), table.begin() + n);
    }

    // A dobby fabric: 3 picks, 4 shafts, a threading of 5 ends.
    void SmallDobby() {
        IsJacquard = false;
        PicksInRepeat = 3;
        ShaftCount = 4;
        ThreadingRepeat = 5;
        LiftPlan = {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 1}};
        Fill(Threading, {0, 1, 2, 3, 1});
        // Threading is extended after it is filled, so ends beyond the 5-entry repeat read the
        // same shafts.
        dm.ExtendThreading();
    }

    TDM dm;
};

// ---- default fabric -----------------------------------------------------------

TEST_F(FabricModel, DefaultFabricValues) {
    EXPECT_EQ(ThreadingRepeat, 4);
    EXPECT_EQ(PicksInRepeat, 4);
    EXPECT_EQ(ShaftCount, 4);
    EXPECT_EQ(DentingRepeat, 4);
    EXPECT_EQ(LiftPlan, TMatrix(4, std::vector<uint8_t>(4, 0)));
    // The body and selvedge dent markers both start as 0,0,1,1 repeated, which means two ends per
    // dent.
    EXPECT_EQ(Head(DentMarkers, 8), (std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(Head(LeftSelvedgeDentMarkers, 6), (std::vector<int>{0, 0, 1, 1, 0, 0}));
    EXPECT_EQ(RightSelvedgeDentMarkers[1000], 0);  // 1000 mod 4 = 0
    EXPECT_EQ(RightSelvedgeDentMarkers[999], 1);
    EXPECT_EQ(PickTableLength, 1);
    EXPECT_EQ(PickFlags[MaxTableEntries - 1], 0);
    EXPECT_EQ(DensityZoneLength, 1);
    EXPECT_EQ(WarpSequenceLength, 1);
    EXPECT_EQ(WeftSequenceLength, 1);
    EXPECT_EQ(WarpYarnCount, 1);
    EXPECT_EQ(WeftYarnCount, 1);
    EXPECT_EQ(ColourwayCount, 0);
    // This equals WarpDensity 28 times RawWidth 160.
    EXPECT_EQ(TotalEnds, 4480);
    EXPECT_EQ(Denting, 2);
    EXPECT_EQ(LeftSelvedgeEnds + RightSelvedgeEnds, 0);
    EXPECT_EQ(ReedSpace, 170);
    EXPECT_EQ(ReedNumber, 12.93L);
    // This equals ReedSpace 170 times ReedNumber 12.93, which is 2198.1.
    EXPECT_EQ(Dents, 2198);
    EXPECT_EQ(RawWidth, 160);
    EXPECT_EQ(FinishedWidth, 155);
    EXPECT_EQ(WarpDensity, 28);
    EXPECT_EQ(WarpFinishedDensity, 28.9L);
    EXPECT_EQ(WeftFinishedDensity, 20);
    for (int z = 0; z < DensityZoneCount; ++z) {
        EXPECT_EQ(WeftDensities[z], 20);
        EXPECT_EQ(WeftFinishedDensities[z], 20);
        EXPECT_EQ(TuftLengths[z], 4);
    }
    EXPECT_EQ(dm.GetMediumDenting(false), 2);
}

TEST_F(FabricModel, DefaultFabricShowsOnlyWarp) {
    // The default lift plan is all 0, so every cell of the weave and of a 300 x 200 band reads 0.
    dm.BuildWeaveMatrix();
    ASSERT_EQ(WeaveMatrix.size(), 4u);
    for (const auto& row : WeaveMatrix) EXPECT_EQ(row, std::vector<uint8_t>(4, 0));
    // BuildBandWeave takes the ends first and then the picks, as the Ends and Picks checks further
    // down show.
    dm.BuildBandWeave(300, 200, false);
    for (int p = 0; p < 200; ++p)
        for (int e = 0; e < 300; ++e) ASSERT_EQ(BandWeave[p][e], 0) << p << "," << e;
}

// ---- extensions ---------------------------------------------------------------

TEST_F(FabricModel, DentMarkersExtendPlainlyOrInvertedEveryOtherCopy) {
    // The cases show this rule. A repeat whose last marker equals its first is inverted in every
    // other copy: 0,1,1,0 is followed by 1,0,0,1. A repeat like 0,0,1,1 is copied plainly.
    struct Case { std::vector<int> repeat, expected; };
    const Case cases[] = {
        {{0, 0, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1}},
        {{0, 1, 1, 0}, {0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1}},
        {{1}, {1, 0, 1, 0, 1}},
    };
    for (const auto& c : cases) {
        DentingRepeat = static_cast<int32_t>(c.repeat.size());
        Fill(DentMarkers, c.repeat);
        dm.ExtendDentMarkers();
        EXPECT_EQ(Head(DentMarkers, c.expected.size()), c.expected);
    }
    // The last copy of an inverted extension: 49,999 / 4 = 12,499, odd, inverted.
    DentingRepeat = 4;
    Fill(DentMarkers, {0, 1, 1, 0});
    dm.ExtendDentMarkers();
    EXPECT_EQ(DentMarkers[MaxTableEntries - 1], 1);
}

TEST_F(FabricModel, EmptyDentsFollowTheDentingRepeat) {
    // The dent markers 0,1,0 are inverted every other copy, yet EmptyDents repeats plainly with
    // the period 3.
    DentingRepeat = 3;
    Fill(DentMarkers, {0, 1, 0});
    Fill(EmptyDents, {0, 2, 0});
    dm.ExtendDentMarkers();
    EXPECT_EQ(Head(EmptyDents, 7), (std::vector<int>{0, 2, 0, 0, 2, 0, 0}));
}

TEST_F(FabricModel, TablesExtendCyclicallyAndIgnoreUnusableLengths) {
    WarpSequenceLength = 3;
    Fill(WarpSequence, {4, 5, 6});
    dm.ExtendWarpSequence();
    // 49,999 mod 3 = 1, so the last entry reads the second value, 5.
    EXPECT_EQ(WarpSequence[49998], 4);  // 49998 mod 3 = 0
    EXPECT_EQ(WarpSequence[49999], 5);

    // A length of 0, or a length beyond the table, is not extended. The marker value 9 at index 7
    // survives both calls.
    WeftSequenceLength = 0;  // not a repeat: the table is left alone
    WeftSequence[7] = 9;
    dm.ExtendWeftSequence();
    EXPECT_EQ(WeftSequence[7], 9);
    WeftSequenceLength = MaxTableEntries + 5;
    dm.ExtendWeftSequence();
    EXPECT_EQ(WeftSequence[7], 9);
}

TEST_F(FabricModel, NormalizePickTable) {
    // Flags that are all 1 reduce to a one-entry table with flags of 0, and later entries are
    // cleared too. A mixed 1,0 table is kept as it is.
    PickTableLength = 3;
    Fill(PickFlags, {1, 1, 1});
    dm.NormalizePickTable();
    EXPECT_EQ(PickTableLength, 1);
    EXPECT_EQ(Head(PickFlags, 5), (std::vector<int>{0, 0, 0, 0, 0}));

    PickTableLength = 2;
    Fill(PickFlags, {1, 0});
    dm.NormalizePickTable();
    EXPECT_EQ(PickTableLength, 2);
    EXPECT_EQ(Head(PickFlags, 2), (std::vector<int>{1, 0}));
}

// ---- colour counts and repeats ---------------------------------------------------

TEST_F(FabricModel, ColourCounts) {
    // The expected counts are the highest entry within the length plus one, with 255 left out and
    // at least 1. For the warp, 2,5,1 gives 6 and the 9 beyond the length is ignored; for the
    // weft, 3,255,1 gives 4.
    WarpSequenceLength = 3;
    Fill(WarpSequence, {2, 5, 1, 9});  // the 9 lies beyond the repeat
    EXPECT_EQ(dm.WarpColorCount(), 6);

    struct Case { std::vector<int> weft; int expected; };
    const Case cases[] = {{{255, 255, 255}, 1}, {{3, 255, 1}, 4}, {{0}, 1}};
    for (const auto& c : cases) {
        WeftSequenceLength = static_cast<int32_t>(c.weft.size());
        Fill(WeftSequence, c.weft);
        EXPECT_EQ(dm.WeftColorCount(), c.expected);
    }
}

TEST(RepeatLcm, CommonRepeatCappedBelowTheTables) {
    struct Case { int a, b, expected; };
    // The least common multiple is capped at 49,999, so 30000 and 7 (210,000) give 49,999 while
    // 24,999 and 2 give 49,998. A zero or negative length gives the other length.
    const Case cases[] = {{4, 6, 12}, {6, 4, 12}, {5, 5, 5}, {30000, 7, 49999}, {1, 49999, 49999},
                          {60000, 60000, 49999}, {3, 0, 3}, {-2, 4, 4}, {24999, 2, 49998}};
    for (const auto& c : cases) EXPECT_EQ(RepeatLcm(c.a, c.b), c.expected) << c.a << "," << c.b;
}

TEST_F(FabricModel, ClampedRepeats) {
    struct Case { int first, second, expected; };
    // Pick and end lengths are set alike, so both functions must agree. The cases fit the larger
    // length held within 400 to 800: 4 rises to 400, 600 stays, and 900 falls to 800.
    const Case cases[] = {{4, 1, 400}, {450, 600, 600}, {900, 2, 800}};
    for (const auto& c : cases) {
        PicksInRepeat = c.first;
        WeftSequenceLength = c.second;
        ThreadingRepeat = c.second;
        WarpSequenceLength = c.first;
        EXPECT_EQ(ClampedPickRepeat(), c.expected);
        EXPECT_EQ(ClampedEndRepeat(), c.expected);
    }
}

// ---- weave matrix -------------------------------------------------------------------

TEST_F(FabricModel, WeaveMatrixIsTheLiftOfEachEndsShaft) {
    SmallDobby();
    dm.BuildWeaveMatrix();
    // Each cell is the lift of the shaft that threads the end. For example, pick 1 at end 4 is on
    // shaft 1, and LiftPlan[1][1] = 1.
    const TMatrix expected = {{1, 0, 0, 1, 0}, {0, 1, 0, 0, 1}, {0, 0, 1, 1, 0}};
    EXPECT_EQ(WeaveMatrix, expected);
}

TEST_F(FabricModel, ThreadingOutsideTheShaftsIsClamped) {
    SmallDobby();
    // -1: no shaft (the weft is seen); 7 and 4: beyond the last shaft; -5: no shaft.
    Fill(Threading, {-1, 7, 4, -5, 0});
    LeftSelvedgeThreading[3] = 12;
    RightSelvedgeThreading[0] = -9;
    dm.BuildWeaveMatrix();
    // Shafts above ShaftCount - 1 become 3, and every negative shaft becomes -1. A -1 end reads 1
    // on every pick.
    EXPECT_EQ(Head(Threading, 5), (std::vector<int>{-1, 3, 3, -1, 0}));
    EXPECT_EQ(Threading[MaxTableEntries - 1], 0);  // extended: 49999 mod 5 = 4
    EXPECT_EQ(LeftSelvedgeThreading[3], 3);
    EXPECT_EQ(RightSelvedgeThreading[0], -1);
    const TMatrix expected = {{1, 1, 1, 1, 1}, {1, 0, 0, 1, 0}, {1, 1, 1, 1, 0}};
    EXPECT_EQ(WeaveMatrix, expected);
}

TEST_F(FabricModel, NoShaftsAndShortLiftPlanStayInRange) {
    SmallDobby();
    // With no shafts every threading entry counts as no shaft, so the whole 3 x 5 matrix reads 1.
    ShaftCount = 0;
    dm.BuildWeaveMatrix();
    EXPECT_EQ(WeaveMatrix, TMatrix(3, std::vector<uint8_t>(5, 1)));

    SmallDobby();
    LiftPlan.resize(1);  // fewer rows than picks: missing lifts read 0
    dm.BuildWeaveMatrix();
    ASSERT_EQ(WeaveMatrix.size(), 3u);
    EXPECT_EQ(WeaveMatrix[2], std::vector<uint8_t>(5, 0));
}

// ---- band weave ------------------------------------------------------------------------

TEST_F(FabricModel, BandWeaveRepeatsTheWeaveAndEmptiesPicksWithoutWeft) {
    SmallDobby();
    dm.BuildWeaveMatrix();
    WeftSequenceLength = 4;
    Fill(WeftSequence, {0, 1, 255, 2});
    dm.ExtendWeftSequence();
    dm.BuildBandWeave(23, 17, false);
    EXPECT_EQ(BandWeave.Picks(), 17);
    EXPECT_EQ(BandWeave.Ends(), 23);
    for (int i = 0; i < 17; ++i)
        for (int j = 0; j < 23; ++j) {
            // A weft entry of 255 empties its whole pick, here every pick with i mod 4 = 2. Other
            // cells repeat the weave matrix with a period of 3 picks and 5 ends.
            const int expected = (i % 4 == 2) ? 0 : WeaveMatrix[i % 3][j % 5];
            ASSERT_EQ(BandWeave[i][j], expected) << i << "," << j;
        }
    // Outside the band every cell reads 0.
    EXPECT_EQ(BandWeave.Cell(17, 0), 0);
    EXPECT_EQ(BandWeave.Cell(0, 23), 0);
    EXPECT_EQ(BandWeave.Cell(-1, -1), 0);
    BandWeave.Clear();
    EXPECT_TRUE(BandWeave.Empty());
}

TEST_F(FabricModel, BandWeaveOnANeedleLoomWeavesTheSelvedges) {
    SmallDobby();
    TotalEnds = 17;
    LeftSelvedgeEnds = 3;
    RightSelvedgeEnds = 2;
    Fill(LeftSelvedgeThreading, {3, 2, -1});
    Fill(RightSelvedgeThreading, {1, 0});
    dm.BuildWeaveMatrix();
    dm.BuildBandWeave(40, 7, true);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 40; ++j) {
            // Columns wrap every TotalEnds = 17 ends. The first 3 ends use the left selvedge
            // threading, where -1 reads 1, and the last 2 ends use the right selvedge threading.
            // The body is read from column 0 after the left selvedge; for example, j = 20 gives b
            // = 3, which is body column 0.
            const int b = j % TotalEnds, p = i % PicksInRepeat;
            int expected;
            if (b < LeftSelvedgeEnds) {
                const int s = LeftSelvedgeThreading[b];
                expected = s < 0 ? 1 : LiftPlan[p][s];
            } else if (b >= TotalEnds - RightSelvedgeEnds) {
                expected = LiftPlan[p][RightSelvedgeThreading[b + RightSelvedgeEnds - TotalEnds]];
            } else {
                expected = WeaveMatrix[p][(b - LeftSelvedgeEnds) % ThreadingRepeat];
            }
            ASSERT_EQ(BandWeave[i][j], expected) << i << "," << j;
        }

    // A jacquard fabric: the left selvedge reads the weave from its own end,
    // every other end from its place after the left selvedge.
    IsJacquard = true;
    dm.BuildBandWeave(40, 7, true);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 40; ++j) {
            const int b = j % TotalEnds, p = i % PicksInRepeat;
            // On a jacquard fabric the selvedge ends read their own index: b = 2 reads column 2,
            // while body end b = 3 reads column 0.
            const int column = b < LeftSelvedgeEnds ? b % ThreadingRepeat : (b - LeftSelvedgeEnds) % ThreadingRepeat;
            ASSERT_EQ(BandWeave[i][j], WeaveMatrix[p][column]) << i << "," << j;
        }
}

TEST_F(FabricModel, BandWeaveOfTheWholeTableLength) {
    // A jacquard weave of a large repeat over the whole table length.
    IsJacquard = true;
    // The repeats 997 and 1009 share no factor, which tests large indices well. For example, pick
    // 31,337 is row 430, whose only 1 lies at column 992.
    PicksInRepeat = 997;
    ThreadingRepeat = 1009;
    WeaveMatrix.assign(997, std::vector<uint8_t>(1009, 0));
    for (int p = 0; p < 997; ++p) WeaveMatrix[p][(p * 7) % 1009] = 1;
    dm.BuildBandWeave(MaxTableEntries, MaxTableEntries, false);
    for (int i : {0, 996, 997, 31337, MaxTableEntries - 1}) {
        const int p = i % 997;
        for (int j : {0, (p * 7) % 1009, (p * 7) % 1009 + 1009 * 40, MaxTableEntries - 1})
            EXPECT_EQ(BandWeave[i][j], WeaveMatrix[p][j % 1009]) << i << "," << j;
    }
}

// ---- dents ---------------------------------------------------------------------------

TEST_F(FabricModel, MediumDenting) {
    // The expected value 999 appears whenever dent sizes vary or an empty dent is counted. Uniform
    // dents give their size, for example 3 for 0,0,0,1,1,1.
    struct Case { std::vector<int> markers; int emptyAt; bool ignore; int expected; };
    const Case cases[] = {
        {{0, 0, 1, 1}, -1, false, 2},
        {{0, 0, 1}, -1, false, 999},
        {{0, 0, 1, 1}, 1, false, 999},
        {{0, 0, 1, 1}, 1, true, 2},
        {{0, 0, 0, 1, 1, 1}, -1, false, 3},
        {{0, 1, 1, 0}, -1, false, 999},
    };
    for (const auto& c : cases) {
        // A reset before each case clears the empty dent that an earlier case set.
        dm.SetDefaultFabric();
        DentingRepeat = ThreadingRepeat = static_cast<int32_t>(c.markers.size());
        Fill(DentMarkers, c.markers);
        if (c.emptyAt >= 0) EmptyDents[c.emptyAt] = 1;
        EXPECT_EQ(dm.GetMediumDenting(c.ignore), c.expected);
    }
}

TEST_F(FabricModel, DentCountsOfBodyAndSelvedges) {
    // Body markers 0,0,1,1 (2 ends per dent), one empty dent after the second
    // dent of every repeat; selvedges of 3 and 5 ends.
    Fill(EmptyDents, {0, 0, 0, 1});
    dm.ExtendDentMarkers();
    TotalEnds = 20;
    LeftSelvedgeEnds = 3;
    RightSelvedgeEnds = 5;
    BodyEnds = 12;

    // These counts are of the dents spanned by the first n body ends. A count beyond the table
    // gives 25,000, which is the 50,000 table entries at two per dent.
    EXPECT_EQ(CountDents(1), 1);
    EXPECT_EQ(CountDents(0), 1);
    EXPECT_EQ(CountDents(12), 6);
    EXPECT_EQ(CountDents(MaxTableEntries + 10), 25000);
    EXPECT_EQ(LeftSelvedgeDents(), 2);   // 0,0,1
    EXPECT_EQ(RightSelvedgeDents(), 3);  // 0,0,1,1,0
    // Whole width: 0,0,1 | 0,0,1,1,0,0,1,1,0,0,1,1 | 0,0,1,1,0 → 1 + 10 changes.
    EXPECT_EQ(CountAllDents(), 11);

    // Body: 6 dents plus the empty dents after ends 3 and 7 (ends 11 closes the body);
    // then both selvedges.
    BodyEnds = 0;
    // BodyEnds of 0 is recomputed as 20 - 3 - 5 = 12 before the sum is taken: 6 body dents, 2
    // empty dents, and 2 and 3 dents for the selvedges.
    EXPECT_EQ(dm.CountTotalDents(), 6 + 2 + 2 + 3);
    EXPECT_EQ(BodyEnds, 12);

    // Reed dents: changes between i and i + 1 for i < n, plus EmptyDents[i mod 4].
    ThreadingRepeat = 4;
    EXPECT_EQ(dm.CountReedDents(0), 0);
    // Markers 0,0,1,1 change after ends 1 and 3, which gives 2 dents. The EmptyDents entries
    // 0,0,0,1 add 1 more.
    EXPECT_EQ(dm.CountReedDents(4), 2 + 1);
    EXPECT_EQ(dm.CountReedDents(8), 4 + 2);
    EXPECT_EQ(dm.CountLeftSelvedgeDents(0), 0);
    EXPECT_EQ(dm.CountLeftSelvedgeDents(3), 1);  // 0,0,1,1: one change among the first 3 pairs
    EXPECT_EQ(dm.CountRightSelvedgeDents(5), 2);
    EXPECT_EQ(dm.CountRightSelvedgeDents(5000), 500);  // limited to the 1,001 entries

    LeftSelvedgeEnds = 0;
    EXPECT_EQ(LeftSelvedgeDents(), 0);
}

// ---- densities and repeat sizes -------------------------------------------------------

TEST_F(FabricModel, WarpDensityAndRepeatWidth) {
    // The finished density is the total ends over the finished width. A width of 0 leaves the
    // current value unchanged rather than dividing by it.
    dm.ComputeWarpDensity();
    EXPECT_EQ(WarpFinishedDensity, 4480 / 155.0L);
    FinishedWidth = 0;
    WarpFinishedDensity = 3;
    dm.ComputeWarpDensity();
    EXPECT_EQ(WarpFinishedDensity, 3);
    // Four ends in two dents of a 12.93 reed.
    EXPECT_EQ(WarpRepeatWidth(), 2 / 12.93L);
    ReedNumber = 0;
    EXPECT_EQ(WarpRepeatWidth(), 0);
}

TEST_F(FabricModel, WeftDensitiesPerZone) {
    // Picks: zone 0,0,1,1,1,0; flags 0,1,0,0,0,1 → zone 0: 3 picks, 1 insertion;
    // zone 1: 3 picks, 3 insertions.
    DensityZoneLength = 6;
    Fill(PickDensityZone, {0, 0, 1, 1, 1, 0});
    PickTableLength = 6;
    Fill(PickFlags, {0, 1, 0, 0, 0, 1});
    WeftDensities[1] = 15;
    WeftShrinkage = 25;
    dm.ComputeWeftDensities();
    // The cases show that only flag-0 picks count as insertions. The finished density scales by
    // picks per insertion and by 100 / (100 - shrinkage): 20 × 3 / 1 × 100 / 75 = 80. Zone 1 gives
    // 15 × 100 / 75 = 20, and the overall value is the mean weighted by picks, 50.
    EXPECT_DOUBLE_EQ(double(WeftFinishedDensities[0]), 20.0 * 3 / 1 * 100 / 75);
    EXPECT_DOUBLE_EQ(double(WeftFinishedDensities[1]), 15.0 * 100 / 75);
    EXPECT_EQ(WeftFinishedDensities[2], 0);  // no pick in zone 2
    EXPECT_DOUBLE_EQ(double(WeftFinishedDensity), (3 * 80.0 + 3 * 20.0) / 6);

    // Height of the pick repeat: insertions per zone over finished density.
    PicksInRepeat = 6;
    EXPECT_DOUBLE_EQ(double(WeftRepeatHeight()), 1 / 80.0 + 3 / 20.0);

    // A shrinkage of 100 % divides nothing by zero.
    WeftShrinkage = 100;
    dm.ComputeWeftDensities();
    EXPECT_TRUE(std::isfinite(double(WeftFinishedDensity)));
}

TEST_F(FabricModel, InsertionsAndPixelHeights) {
    PickTableLength = 4;
    Fill(PickFlags, {0, 1, 1, 0});
    dm.ExtendPickTable();
    DensityZoneLength = 2;
    Fill(PickDensityZone, {0, 3});
    dm.ExtendPickDensityTable();
    PickPixelHeights[0] = 5;
    PickPixelHeights[3] = 9;

    // Two zone entries make the zones count; a single zone entry does not.
    EXPECT_TRUE(UsesDensityZones());
    struct Case { int n, insertions, height; };
    // Pick 0 always counts; insertions at picks 3, 4, 7, 8, ...
    const Case cases[] = {{1, 1, 5}, {3, 1, 5}, {4, 2, 5 + 9}, {5, 3, 5 + 9 + 5}, {8, 4, 5 + 9 + 5 + 9}};
    // Each insertion adds its zone's pixel height. Picks 0, 3, 4 and 7 lie in zones 0, 3, 0 and 3,
    // so 8 picks give 5 + 9 + 5 + 9 = 28.
    for (const auto& c : cases) {
        EXPECT_EQ(CountInsertions(c.n), c.insertions) << c.n;
        EXPECT_EQ(PicksPixelHeight(c.n), c.height) << c.n;
    }
    DensityZoneLength = 1;
    EXPECT_FALSE(UsesDensityZones());
}

// ---- double picks -------------------------------------------------------------------

struct ModelState {
    // These are the repeats and tables that doubling changes. The tables are copied whole so that
    // Undo can be checked entry by entry.
    int32_t picks, weftLength, flagLength, zoneLength, shafts;
    TMatrix lift, weave;
    std::vector<int> weft, flags, zones;
    std::array<long double, DensityZoneCount> densities;

    static ModelState Take() {
        return {PicksInRepeat, WeftSequenceLength, PickTableLength, DensityZoneLength, ShaftCount,
                LiftPlan, WeaveMatrix,
                std::vector<int>(WeftSequence.begin(), WeftSequence.end()),
                std::vector<int>(PickFlags.begin(), PickFlags.end()),
                std::vector<int>(PickDensityZone.begin(), PickDensityZone.end()), WeftDensities};
    }
    // The defaulted operator compares every member in order, including the full table copies.
    bool operator==(const ModelState&) const = default;
};

TEST_F(FabricModel, DoublePicksThenUndoGivesBackTheModel) {
    // Odd repeats everywhere, a weft without yarn, densities per zone.
    SmallDobby();
    WeftSequenceLength = 3;
    Fill(WeftSequence, {1, 255, 2});
    dm.ExtendWeftSequence();
    PickTableLength = 5;
    Fill(PickFlags, {0, 1, 0, 0, 1});
    dm.ExtendPickTable();
    DensityZoneLength = 3;
    Fill(PickDensityZone, {0, 1, 2});
    dm.ExtendPickDensityTable();
    WeftDensities[1] = 13.5L;
    dm.BuildWeaveMatrix();
    const ModelState before = ModelState::Take();

    for (int target : {0, 4}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(dm.DoublePicks(target));
        EXPECT_TRUE(PicksAreDoubled());
        // Doubling copies each pick: the lift plan row that was pick 1 becomes rows 2 and 3. The
        // weft 1,255,2 becomes 1,1,255,255,2,2, the lengths 5 and 3 become 10 and 6, and zone
        // density 13.5 becomes 27.
        EXPECT_EQ(PicksInRepeat, 6);
        EXPECT_EQ(LiftPlan.size(), 6u);
        EXPECT_EQ(LiftPlan[2], LiftPlan[3]);
        EXPECT_EQ(Head(WeftSequence, 8), (std::vector<int>{1, 1, 255, 255, 2, 2, 1, 1}));
        EXPECT_EQ(PickTableLength, 10);
        EXPECT_EQ(DensityZoneLength, 6);
        EXPECT_EQ(WeftDensities[1], 27);
        if (target == 4) {
            EXPECT_EQ(WeaveMatrix.size(), 6u);
        } else {
            EXPECT_EQ(WeaveMatrix.size(), 3u);
            dm.BuildWeaveMatrix();  // the driver rebuilds the weave from the doubled lift plan
            // The rebuilt row 4 equals the old pick 2, because rows 4 and 5 are its copies.
            EXPECT_EQ(WeaveMatrix[4], before.weave[2]);
        }
        dm.UndoDoublePicks();
        EXPECT_FALSE(PicksAreDoubled());
        EXPECT_TRUE(ModelState::Take() == before);
    }
}

TEST_F(FabricModel, DoublePicksOfAJacquardWeave) {
    IsJacquard = true;
    PicksInRepeat = 2;
    ThreadingRepeat = 3;
    WeaveMatrix = {{1, 0, 0}, {0, 1, 1}};
    ASSERT_TRUE(dm.DoublePicks(0));
    // After doubling, this jacquard fabric reports no shafts.
    EXPECT_EQ(ShaftCount, 0);
    EXPECT_EQ(WeaveMatrix, (TMatrix{{1, 0, 0}, {1, 0, 0}, {0, 1, 1}, {0, 1, 1}}));
    dm.UndoDoublePicks();
    EXPECT_EQ(WeaveMatrix, (TMatrix{{1, 0, 0}, {0, 1, 1}}));
    EXPECT_EQ(PicksInRepeat, 2);
}

TEST_F(FabricModel, DoublePicksThatWouldPassTheTablesIsRefused) {
    PickTableLength = 30000;
    dm.BuildWeaveMatrix();
    const ModelState before = ModelState::Take();
    // Doubling 30,000 entries would need 60,000, more than the table holds, so the model is left
    // as it was. The undo that follows must halve nothing.
    EXPECT_FALSE(dm.DoublePicks(0));
    EXPECT_FALSE(PicksAreDoubled());
    dm.UndoDoublePicks();  // nothing was doubled, nothing is halved
    EXPECT_TRUE(ModelState::Take() == before);

    PickTableLength = 25000;  // exactly fills the table once doubled
    EXPECT_TRUE(dm.DoublePicks(0));
    EXPECT_EQ(PickTableLength, MaxTableEntries);
    dm.UndoDoublePicks();
    EXPECT_EQ(PickTableLength, 25000);
}

// ---- snapshot, reversal, heddles -------------------------------------------------------

TEST_F(FabricModel, SnapshotKeepsTheTablesAndTheDobbyLiftPlan) {
    SmallDobby();
    WarpSequence[3] = 7;
    // The snapshot holds copies, so later edits to WarpSequence and LiftPlan do not reach
    // SavedFabricTables.
    dm.SnapshotFabricTables();
    WarpSequence[3] = 0;
    LiftPlan.clear();
    EXPECT_EQ(SavedFabricTables.WarpSequence[3], 7);
    EXPECT_EQ(SavedFabricTables.ThreadingRepeat, 5);
    EXPECT_EQ(SavedFabricTables.PicksInRepeat, 3);
    EXPECT_EQ(SavedFabricTables.LiftPlan.size(), 3u);
}

TEST_F(FabricModel, ReversalOverTheWholeWarp) {
    TotalEnds = 5;
    Fill(WarpSequence, {0, 1, 2, 3, 4, 9});
    Fill(Threading, {-1, 1, 2, 3, 0, 9});
    Fill(DentMarkers, {0, 0, 1, 1, 2, 9});
    Fill(EmptyDents, {1, 0, 0, 0, 0, 9});
    // Only the first TotalEnds = 5 entries are reversed, and index 5 keeps its 9. After both calls
    // the dent markers and the empty dents are reversed along with the warp and the threading.
    dm.ReverseWarpSequence();
    dm.ReverseThreading();
    EXPECT_EQ(Head(WarpSequence, 6), (std::vector<int>{4, 3, 2, 1, 0, 9}));
    EXPECT_EQ(Head(Threading, 6), (std::vector<int>{0, 3, 2, 1, -1, 9}));
    EXPECT_EQ(Head(DentMarkers, 6), (std::vector<int>{2, 1, 1, 0, 0, 9}));
    EXPECT_EQ(Head(EmptyDents, 6), (std::vector<int>{0, 0, 0, 0, 1, 9}));
}

TEST_F(FabricModel, HeddlesPerShaft) {
    SmallDobby();  // threading repeat 0,1,2,3,1
    Threading[4] = -1;
    TotalEnds = 14;
    LeftSelvedgeEnds = 2;
    RightSelvedgeEnds = 2;
    Fill(LeftSelvedgeThreading, {3, 3});
    Fill(RightSelvedgeThreading, {0, 300});  // a shaft beyond the counters is not counted
    // BodyEnds becomes 14 - 2 - 2 = 10. The body reads the repeat 0,1,2,3,-1 twice, and the left
    // selvedge adds 2 heddles on shaft 3. The right selvedge adds 1 on shaft 0, while shaft 300
    // lies beyond the counters.
    dm.CountHeddlesPerShaft();
    EXPECT_EQ(BodyEnds, 10);
    // Body ends 0..9 on shafts 0,1,2,3,-,0,1,2,3,-.
    EXPECT_EQ(HeddlesPerShaft[0], 2 + 1);
    EXPECT_EQ(HeddlesPerShaft[1], 2);
    EXPECT_EQ(HeddlesPerShaft[2], 2);
    EXPECT_EQ(HeddlesPerShaft[3], 2 + 2);
    EXPECT_EQ(HeddlesPerShaft[4], 0);
}

} // namespace
