/*
 * Checks how yarn diameters come from count and material factor, how the thinnest and thickest
 * slots are chosen and reported, how yarn pictures scale to a resolution or to a pixel size, and
 * how picks and ends share the room of their group. Each test sets the fixture's yarn tables, slot
 * counts and resolution globals, then calls the geometry routines in the order the code needs:
 * diameters first through ComputeYarnDiameters, then the scaling, whose sizes follow from those
 * diameters. Slot numbers run from 0 for warp yarns and from 16 for weft yarns.
 */
#include "sim_fixture.h"

#include "data/Messages.h"

#include <cmath>
#include <limits>

namespace {

using namespace simulation;
using simtest::PixelAt;
using simtest::SetYarn;

class YarnGeometry : public simtest::SimFixture {};

TEST_F(YarnGeometry, DiameterFromCountAndMaterial)
{
    // Pins one value two ways: the exact expression and a rounded millimetre figure for 40 Nm at
    // factor 13.
    EXPECT_NEAR(YarnDiameter(40, 13), std::sqrt(20.75) / 13, 1e-12);
    EXPECT_NEAR(YarnDiameter(40, 13), 0.3504, 5e-5);
    // No diameter: the divisions would fail.
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    // Zero, negative, NaN and infinite values in either argument each give a diameter of 0 rather
    // than a NaN or an infinity.
    for (auto [nm, factor] : {std::pair<long double, long double>{0, 13}, {-40, 13}, {40, 0}, {40, -1},
                              {nan, 13}, {40, nan}, {inf, 13}, {40, inf}})
        EXPECT_EQ(YarnDiameter(nm, factor), 0.0) << static_cast<double>(nm) << " " << static_cast<double>(factor);
}

TEST_F(YarnGeometry, ThinnestAndThickestKeepTheEarlierSlot)
{
    struct Case {
        std::vector<double> warp, weft;
        int32_t thinnest, thickest;
    };
    // First case: the 0.5 warp at slot 1 is the thinnest, and the 1.0 warp at slot 0 is the
    // thickest, beating the 0.9 weft.
    const Case cases[] = {
        {{1.0, 0.5, 0.8}, {0.9}, 1, 0},
        {{0.5}, {0.5}, 0, 0},                 // equal: the warp slot
        {{0.5, 0.5}, {0.7, 0.3, 0.9}, 17, 18}, // weft slots as 16 + slot
        {{0.6, 0.4, 0.4, 0.6}, {0.6}, 1, 0},   // ties keep the first
    };
    for (const Case& c : cases) {
        WarpYarnCount = static_cast<int32_t>(c.warp.size());
        WeftYarnCount = static_cast<int32_t>(c.weft.size());
        for (size_t k = 0; k < c.warp.size(); ++k)
            SetYarn(data::WarpYarns[0][static_cast<int>(k)], c.warp[k]);
        for (size_t k = 0; k < c.weft.size(); ++k)
            SetYarn(data::WeftYarns[0][static_cast<int>(k)], c.weft[k]);
        // Seeded with 99, so the check shows that ComputeYarnDiameters writes -1 when every yarn
        // has a diameter.
        int32_t missing = 99;
        EXPECT_EQ(ComputeYarnDiameters(&missing), c.thinnest);
        EXPECT_EQ(missing, -1);
        EXPECT_EQ(FindThickestYarn(), c.thickest);
        // The recomputed diameter of warp slot 0 matches the value SetYarn was given.
        EXPECT_NEAR(data::WarpYarns[0][0].Diameter, c.warp[0], 1e-12);
    }
}

TEST_F(YarnGeometry, YarnWithoutDiameterIsReported)
{
    WeftYarnCount = 2;
    SetYarn(data::WeftYarns[0][1], 0.4);
    // A zero count leaves weft slot 1 without a diameter: the result is -1 and slot 16 + 1 = 17 is
    // reported.
    data::WeftYarns[0][1].NmCount = 0;
    int32_t missing = -1;
    EXPECT_EQ(ComputeYarnDiameters(&missing), -1);
    EXPECT_EQ(missing, 17);
    data::WarpYarns[0][0].MaterialFactor = 0; // a warp slot comes first
    EXPECT_EQ(ComputeYarnDiameters(&missing), -1);
    EXPECT_EQ(missing, 0);
}

TEST_F(YarnGeometry, ResolutionScaleGivesHeightFromDiameter)
{
    // 40 Nm, factor 13: 0.3504 mm is 8 pixels at 600 dpi; the 100 × 20 picture
    // becomes 40 × 8.
    auto& warp = data::WarpYarns[0][0];
    warp.NmCount = 40;
    warp.MaterialFactor = 13;
    ComputeYarnDiameters();
    // 0.3504 mm / 25.4 × 600 = 8.28, rounded to 8 rows; the width scales by the same 8 / 20.
    SimulationResolution = 600;
    ASSERT_TRUE(ScaleYarnPicturesToResolution());
    ASSERT_TRUE(ScaledWarpPictures[0]);
    EXPECT_EQ(ScaledWarpPictures[0]->GetWidth(), 40);
    EXPECT_EQ(std::abs(ScaledWarpPictures[0]->GetHeight()), 8);

    // Under 4 pixels: nearest pixel, never below 1 pixel. 0.35 mm at 100 dpi
    // is round(1.378) = 1 row, 5 columns taken every 20 pixels.
    SimulationResolution = 100;
    ASSERT_TRUE(ScaleYarnPicturesToResolution());
    const auto& tiny = *ScaledWeftPictures[0];
    ASSERT_EQ(tiny.GetWidth(), 5);
    ASSERT_EQ(std::abs(tiny.GetHeight()), 1);
    for (int32_t x = 0; x < 5; ++x)
        EXPECT_EQ(PixelAt(tiny, x, 0), static_cast<uint32_t>(20 * x));
    // 0.35 mm at 1 dpi is far below one row, yet the lower limit keeps 1 row, so the width stays
    // at 5.
    SimulationResolution = 1;
    ASSERT_TRUE(ScaleYarnPicturesToResolution());
    EXPECT_EQ(ScaledWeftPictures[0]->GetWidth(), 5); // 1 row, round(100 / 20)
}

TEST_F(YarnGeometry, PixelScaleIsNearestAndSplitYarnsKeepTheirMargins)
{
    // Thinnest 0.5 mm at 10 pixels: the 1.0 mm yarn is 20 pixels thick.
    SetYarn(data::WarpYarns[0][0], 0.5, 30, 10);
    SetYarn(data::WeftYarns[0][0], 1.0, 30, 10);
    ThinnestYarn = ComputeYarnDiameters();
    ThinnestDiameter = YarnOfSlot(ThinnestYarn).Diameter;
    ASSERT_TRUE(ScaleYarnPicturesToPixels(10));
    const auto& warp = *ScaledWarpPictures[0];
    const auto& weft = *ScaledWeftPictures[0];
    ASSERT_EQ(warp.GetWidth(), 30);
    ASSERT_EQ(std::abs(warp.GetHeight()), 10);
    ASSERT_EQ(weft.GetWidth(), 60);
    ASSERT_EQ(std::abs(weft.GetHeight()), 20);
    EXPECT_EQ(PixelAt(warp, 7, 3), PixelAt(*data::WarpYarns[0][0].Picture, 7, 3));
    // The weft is doubled, so pixel (13, 7) samples source pixel (6, 3): half of each coordinate,
    // rounded down.
    EXPECT_EQ(PixelAt(weft, 13, 7), PixelAt(*data::WeftYarns[0][0].Picture, 6, 3));

    // A split weft yarn: body 20 rows, top 5, bottom 1. Scaled to 10 rows the
    // margins are round(2.5) = 2 (ties to even) and at least 1.
    auto& y = data::WeftYarns[0][0];
    y.Picture = simtest::Picture(40, 20);
    y.TopPicture = simtest::Picture(40, 5);
    y.BottomPicture = simtest::Picture(40, 1);
    y.Split = true;
    ASSERT_TRUE(ScaleYarnPicturesToPixels(10)); // 1.0 mm: 20 rows
    // Body rows scale from 20 to 10, a factor of 0.5. The top margin of 5 becomes 2, the bottom
    // margin of 1 becomes 0.5 and is raised to the minimum of 1, and the width of 40 becomes 20.
    ASSERT_TRUE(ScaleYarnMarginsToPixels(5));   // 1.0 mm: 10 rows
    ASSERT_TRUE(ScaledWeftTops[0] && ScaledWeftBottoms[0]);
    EXPECT_EQ(ScaledWeftTops[0]->GetWidth(), 20);
    EXPECT_EQ(std::abs(ScaledWeftTops[0]->GetHeight()), 2);
    EXPECT_EQ(std::abs(ScaledWeftBottoms[0]->GetHeight()), 1);
    EXPECT_FALSE(ScaledWarpTops[0]); // not split

    // A split yarn is never smoothed, whatever its size.
    SimulationResolution = 2540; // 1.0 mm: 100 rows
    ASSERT_TRUE(ScaleYarnPicturesToResolution());
    // At 100 rows the body of 20 scales by 5, so (11, 55) reads source pixel (2, 11) directly,
    // with no blending.
    EXPECT_EQ(PixelAt(*ScaledWeftPictures[0], 11, 55), PixelAt(*y.Picture, 2, 11));

    // Freeing the yarn tables frees the scaled pictures.
    data::FreeYarnPictures(false, false);
    EXPECT_FALSE(ScaledWeftPictures[0]);
    EXPECT_FALSE(ScaledWeftTops[0]);
}

TEST_F(YarnGeometry, PickAndEndRoomInsideTheirGroup)
{
    struct PickCase {
        int32_t size, total, height, scale, wantSize, wantGap;
    };
    // A total of 30 over a height of 24 squeezes a size of 10 to round(24 × 10 / 30) = 8 with no
    // gap. A total of 20 leaves 4 spare rows, divided by the scale: 4, 2, round(1.33) = 1, and 0.
    // An empty group gives zeros.
    for (const PickCase& c : {PickCase{10, 30, 24, 1, 8, 0}, PickCase{10, 20, 24, 1, 10, 4},
                              PickCase{10, 20, 24, 2, 10, 2}, PickCase{10, 20, 24, 3, 10, 1},
                              PickCase{10, 20, 24, 8, 10, 0} /* 0.5 to even */, PickCase{10, 24, 24, 1, 10, 0},
                              PickCase{0, 0, 0, 1, 0, 0}}) {
        TYarnGeometry g;
        g.Scale = c.scale;
        SetPickGeometry(g, c.size, c.total, c.height);
        EXPECT_EQ(g.Size, c.wantSize) << c.total << "/" << c.scale;
        EXPECT_EQ(g.Gap, c.wantGap) << c.total << "/" << c.scale;
    }
    struct EndCase {
        int32_t size, total, separator, dent, scale, wantSize, wantGap, wantGap2;
    };
    for (const EndCase& c : {EndCase{10, 30, 4, 24, 3, 7, 0, 0},   // squeezed: round(20 × 10 / 30)
                             EndCase{10, 20, 4, 24, 2, 10, 0, 0},  // exactly the room
                             EndCase{5, 10, 2, 24, 2, 5, 6, 7},    // spread: (22 − 10) / 2, (24 − 10) / 2
                             EndCase{5, 0, 30, 24, 1, 0, 0, 0}}) { // wire wider than the dent
        TYarnGeometry g;
        g.Scale = c.scale;
        // The arguments are the end size, the group total, the separator width and the dent width,
        // in that order.
        SetEndGeometry(g, c.size, c.total, c.separator, c.dent);
        EXPECT_EQ(g.Size, c.wantSize) << c.size << "/" << c.total;
        EXPECT_EQ(g.Gap, c.wantGap) << c.size << "/" << c.total;
        EXPECT_EQ(g.Gap2, c.wantGap2) << c.size << "/" << c.total;
    }
}

TEST_F(YarnGeometry, GroupSpareOnTheLastMember)
{
    // Picks 0 to 2 form insertion group 0, each 7 wide with a gap of 1; pick 3 alone makes up
    // group 1.
    PickGeometry.assign(4, TYarnGeometry{});
    InsertionGroups.assign(4, TParamDent{});
    for (int i = 0; i < 3; ++i) {
        PickGeometry[static_cast<size_t>(i)] = TYarnGeometry{7, 1, 0, 0, 3, 5};
        InsertionGroups[0].Members.push_back(i);
    }
    PickGeometry[3].Group = 1;
    InsertionGroups[1].Members = {3};
    // Only the last member of a group carries the spare: pick 1 gets 0, and pick 2 gets 30 minus
    // its members' sizes and gaps.
    SetGroupSpare(1, 30, false);
    EXPECT_EQ(PickGeometry[1].Spare, 0.0f);
    SetGroupSpare(2, 30, false);
    EXPECT_EQ(PickGeometry[2].Spare, 6.0f); // 30 − 3 × (7 + 1)
    EXPECT_TRUE(dialogs.messages.empty());

    // A member that does not exist: IDS_1093 for an insertion (once), nothing for a dent.
    InsertionGroups[1].Members = {3, 99};
    // Resetting the once-only warning lets the missing member 99 raise IDS_1093 exactly once
    // across the two calls; pick 3 then keeps the whole 30 as its spare.
    ResetGroupSpareWarning();
    SetGroupSpare(3, 30, false);
    SetGroupSpare(3, 30, false);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.LastText(), data::TextById("IDS_1093"));
    EXPECT_EQ(PickGeometry[3].Spare, 30.0f);

    // With the dent flag set, the end tables are used instead, and the same missing member gives
    // no message.
    EndGeometry = PickGeometry;
    DentEnds = InsertionGroups;
    SetGroupSpare(3, 16, true);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(EndGeometry[3].Spare, 16.0f);
}

} // namespace
