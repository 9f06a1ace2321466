// Weaving indices of report scripts, against values worked by hand on small
// fabrics.

#include "data/WeavingIndices.h"

#include "data/DM.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/YarnTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace data;

constexpr long double Ne16 = 16.0L * 61.0L / 36.0L; // Nm of a cotton count Ne 16

class WeavingIndices : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetDefaultFabric();
        savedIndependent = SelvedgesIndependent;
        SelvedgesIndependent = true;
        CurrentColourway = 0;
        PlainWeave();
        // 2000 ends of one warp yarn, 20 picks/cm of one weft yarn, 100 cm in the reed.
        TotalEnds = 2000;
        LeftSelvedgeEnds = RightSelvedgeEnds = 0;
        ReedSpace = 100;
        WeftDensities[0] = 20;
        WarpYarnCount = WeftYarnCount = 1;
        WarpSequenceLength = WeftSequenceLength = 1;
        WarpSequence[0] = WeftSequence[0] = 0;
        WarpNm(0) = Ne16;
        WeftNm(0) = Ne16;
    }
    void TearDown() override
    {
        SelvedgesIndependent = savedIndependent;
        for (int i = 0; i < 2; ++i)
            WarpNm(i) = WeftNm(i) = 0;
    }

    static long double& WarpNm(int slot) { return WarpYarns[0][static_cast<size_t>(slot)].NmCount; }
    static long double& WeftNm(int slot) { return WeftYarns[0][static_cast<size_t>(slot)].NmCount; }

    static void PlainWeave()
    {
        IsJacquard = false;
        ShaftCount = 2;
        PicksInRepeat = 2;
        ThreadingRepeat = 2;
        LiftPlan = {{1, 0}, {0, 1}};
        Threading[0] = 0;
        Threading[1] = 1;
    }
    // A jacquard weave given cell by cell, rows = picks.
    static void Jacquard(const TMatrix& m)
    {
        IsJacquard = true;
        ShaftCount = 0;
        WeaveMatrix = m;
        PicksInRepeat = static_cast<int32_t>(m.size());
        ThreadingRepeat = static_cast<int32_t>(m[0].size());
    }

    TDM dm;
    bool savedIndependent = true;
};

TEST_F(WeavingIndices, Round2TiesToEven)
{
    EXPECT_EQ(Round2(19.6396L), 19.64L);
    EXPECT_EQ(Round2(0.125L), 0.12L);
    EXPECT_EQ(Round2(0.375L), 0.38L);
    EXPECT_EQ(Round2(INFINITY), 0);
    EXPECT_EQ(Round2(NAN), 0);
}

TEST_F(WeavingIndices, WeaveCoefficients)
{
    EXPECT_EQ(WarpWeaveCoef(), 1);
    EXPECT_EQ(WeftWeaveCoef(), 1);
    EXPECT_EQ(GetGlobalWeaveCoef(), 1);

    // A repeat of one end has no end examined.
    ThreadingRepeat = 1;
    EXPECT_EQ(WarpWeaveCoef(), 0);

    // 2/2 twill: each end and each pick changes twice in four.
    const TMatrix twill = {{1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 1, 1}, {1, 0, 0, 1}};
    Jacquard(twill);
    EXPECT_EQ(CountEndChanges(0), 2);
    EXPECT_EQ(CountPickChanges(1), 2);
    EXPECT_EQ(WarpWeaveCoef(), 0.5L);
    EXPECT_EQ(WeftWeaveCoef(), 0.5L);

    // The first end made irregular (four changes) is not examined.
    TMatrix odd = twill;
    for (int p = 0; p < 4; ++p)
        odd[static_cast<size_t>(p)][0] = uint8_t(p % 2);
    Jacquard(odd);
    EXPECT_EQ(CountEndChanges(0), 4);
    EXPECT_EQ(WarpWeaveCoef(), 0.5L);
    // The same end elsewhere is.
    TMatrix odd2 = twill;
    for (int p = 0; p < 4; ++p)
        odd2[static_cast<size_t>(p)][2] = uint8_t(p % 2);
    Jacquard(odd2);
    EXPECT_EQ(WarpWeaveCoef(), 1);
    // A pick of one end never changes.
    Jacquard({{1}, {0}});
    EXPECT_EQ(WeftWeaveCoef(), 0);
    EXPECT_EQ(WarpWeaveCoef(), 0); // end 0 is the only end
}

TEST_F(WeavingIndices, EndAndPickCounts)
{
    // Ends A A B in repeat; 10 ends, 2 left and 1 right selvedge end.
    WarpSequenceLength = 3;
    WarpSequence[0] = 0;
    WarpSequence[1] = 1;
    WarpSequence[2] = 1;
    TotalEnds = 10;
    LeftSelvedgeEnds = 2;
    RightSelvedgeEnds = 1;

    SelvedgesIndependent = false;
    // Body ends 2..8 of the sequence: B A B B A B B; selvedges A B and A.
    EXPECT_EQ(CountBodyEndsOfYarn(0), 2);
    EXPECT_EQ(BodyEnds, 7);
    EXPECT_EQ(CountBodyEndsOfYarn(1), 5);
    EXPECT_EQ(CountSelvedgeEndsOfYarn(0), 2);
    EXPECT_EQ(CountSelvedgeEndsOfYarn(1), 1);

    SelvedgesIndependent = true;
    LeftSelvedgeYarns[0] = 1;
    LeftSelvedgeYarns[1] = 1;
    RightSelvedgeYarns[0] = 2;
    // Body A B B A B B A.
    EXPECT_EQ(CountBodyEndsOfYarn(0), 3);
    EXPECT_EQ(CountBodyEndsOfYarn(1), 4);
    EXPECT_EQ(CountSelvedgeEndsOfYarn(1), 2);
    EXPECT_EQ(CountSelvedgeEndsOfYarn(2), 1);

    WeftSequenceLength = 4;
    WeftSequence[0] = 0;
    WeftSequence[1] = 255;
    WeftSequence[2] = 1;
    WeftSequence[3] = 1;
    EXPECT_EQ(CountPicksOfYarn(0), 1);
    EXPECT_EQ(CountPicksOfYarn(1), 2);
    EXPECT_EQ(CountPicksOfYarn(255), 1);
}

TEST_F(WeavingIndices, MediumCounts)
{
    // Warp A A B, Nm 20 and 40, six body ends: 6 / (4/20 + 2/40) = 24.
    WarpYarnCount = 2;
    WarpSequenceLength = 3;
    WarpSequence[0] = 0;
    WarpSequence[1] = 0;
    WarpSequence[2] = 1;
    TotalEnds = 6;
    WarpNm(0) = 20;
    WarpNm(1) = 40;
    EXPECT_NEAR(static_cast<double>(GetWarpMediumNm()), 24.0, 1e-12);
    // Weft 0, none, 1, 1 with Nm 10 and 30: 4 / (1/10 + 2/30) = 24.
    WeftYarnCount = 2;
    WeftSequenceLength = 4;
    WeftSequence[0] = 0;
    WeftSequence[1] = 255;
    WeftSequence[2] = 1;
    WeftSequence[3] = 1;
    WeftNm(0) = 10;
    WeftNm(1) = 30;
    EXPECT_NEAR(static_cast<double>(GetWeftMediumNm()), 24.0, 1e-12);
    // Weavability: (6 / 100) × 20 / 24 × 1 = 0.05.
    EXPECT_EQ(GetArticleWeavability(), 0.05L);
}

TEST_F(WeavingIndices, CoverFactorSaturationAndSowBox)
{
    // a = c = 12.7; 25.4 - 12.7 × 12.7 / 28 = 19.6396.
    EXPECT_EQ(GetCoverFactor(), 19.64L);
    // (1/√27.11 + 1 × 1/√27.11) × 9.29516 × 20 = 71.407.
    EXPECT_EQ(GetWarpSaturationIndex(), 71.41L);
    EXPECT_EQ(GetWeftSaturationIndex(), 71.41L);
    EXPECT_EQ(GetSaturationIndex(), 50.99L);
    EXPECT_NEAR(static_cast<double>(SaturationConstant()), 9.29516, 1e-5);
    // 1.35 / √27.11 × 2000 / 1860, not rounded.
    EXPECT_NEAR(static_cast<double>(GetSowBoxOccupation()), 0.27878998049904774, 1e-15);
    // 2000 / 100 × 20 / 27.11 × 1 = 14.754...
    EXPECT_EQ(GetArticleWeavability(), 14.75L);
    // Every rounded index carries at most two decimals.
    for (long double v : {GetCoverFactor(), GetWarpSaturationIndex(), GetSaturationIndex()})
        EXPECT_NEAR(static_cast<double>(v * 100 - std::nearbyint(v * 100)), 0.0, 1e-9);
}

TEST_F(WeavingIndices, ReedOccupationAndDenting)
{
    // Two ends per dent, one empty dent after the dent of ends 2 and 3.
    ThreadingRepeat = DentingRepeat = 4;
    TotalEnds = 8;
    for (int i = 0; i < 8; ++i) {
        DentMarkers[static_cast<size_t>(i)] = uint8_t((i / 2) % 2);
        EmptyDents[static_cast<size_t>(i)] = 0;
    }
    EXPECT_EQ(GetReedOccupation(1000), 10000000.0L);
    // 2 × 0.95 / √16 / 0.5 × 100 = 95.
    EXPECT_NEAR(static_cast<double>(GetReedOccupation(0.5L)), 95.0, 1e-9);
    EmptyDents[3] = 1;
    EmptyDents[7] = 1;
    dm.ExtendEmptyDents();
    EXPECT_NEAR(static_cast<double>(GetReedOccupation(0.5L)), 95.0, 1e-9);
    EXPECT_EQ(dm.GetMediumDenting(true), 2);
    EXPECT_EQ(dm.GetMediumDenting(false), 999);
    // A dent of three ends: 3 × 0.95 / 4 / 0.5 × 100 = 142.5.
    DentMarkers[2] = 0;
    EXPECT_NEAR(static_cast<double>(GetReedOccupation(0.5L)), 142.5, 1e-9);
    EXPECT_EQ(DentOccupation(0, 4, 1.0L), 4 * 0.95L / 4 / 1.0L * 100);
    // Every end a selvedge end: no body end, 0.
    LeftSelvedgeEnds = 5;
    RightSelvedgeEnds = 3;
    EXPECT_EQ(GetReedOccupation(1000), 0);
    EXPECT_EQ(BodyEnds, 0);
}

TEST_F(WeavingIndices, DivisionsByZeroGiveZero)
{
    auto finiteAll = [&] {
        for (long double v : {GetArticleWeavability(), GetCoverFactor(), GetWarpSaturationIndex(),
                              GetWeftSaturationIndex(), GetSaturationIndex(), GetSowBoxOccupation(),
                              GetWarpMediumNm(), GetWeftMediumNm(), GetReedOccupation(0.5L)})
            EXPECT_TRUE(std::isfinite(v));
    };
    WarpNm(0) = 0;
    EXPECT_EQ(GetWarpMediumNm(), 0);
    EXPECT_EQ(GetReedOccupation(0.5L), 0);
    finiteAll();
    WarpNm(0) = Ne16;
    ReedSpace = 0;
    EXPECT_EQ(GetArticleWeavability(), 0);
    finiteAll();
    ReedSpace = 100;
    EXPECT_EQ(GetReedOccupation(0), 0);
    WeftSequence[0] = 255; // no counted weft yarn
    EXPECT_EQ(GetWeftMediumNm(), 0);
    finiteAll();
    WarpYarnCount = WeftYarnCount = 0;
    EXPECT_EQ(GetArticleWeavability(), 0);
    finiteAll();
}

TEST_F(WeavingIndices, ScriptFunctions)
{
    EXPECT_EQ(frxReport1UserFunction("GETCOVERFACTOR", {}).toDouble(), 19.64);
    EXPECT_EQ(frxReport1UserFunction("GetGlobalWeaveCoef", {}).toDouble(), 1.0);
    const QVariant denting = frxReport1UserFunction("GETMEDIUMDENTING", {});
    EXPECT_EQ(denting.typeId(), QMetaType::Int);
    EXPECT_EQ(denting.toInt(), 2);
    EXPECT_EQ(frxReport1UserFunction("GETREEDOCCUPATION", {1000.0}).toDouble(), 1e7);
    EXPECT_EQ(frxReport1UserFunction("GETREEDOCCUPATION", {}).toDouble(), 0.0);
    EXPECT_FALSE(frxReport1UserFunction("GETSOMETHINGELSE", {}).isValid());
    EXPECT_EQ(std::size(WeavingFunctions), 11u);
    EXPECT_STREQ(WeavingFunctions[9].Declaration, "function GetReedOccupation(AirGap:extended): extended");
    EXPECT_STREQ(WeavingFunctions[10].Description, "Return number of ends per dent");
}

} // namespace
