#pragma once
// A small dobby fabric for the report tests: a 2/2 twill on four shafts,
// warp A A B B, weft A B, eight ends, the colours red, green (warp) and
// blue, yellow (weft), French texts.

#include "data/DM.h"
#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/YarnTables.h"
#include "resources/Messages.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace reporttest {

constexpr uint32_t Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, Yellow = 0x00FFFF; // red in the low byte

// A 2/2 twill on four shafts, warp A A B B, weft A B, eight ends.
struct TwillFabric : ::testing::Test {
    TDM dm;
    void SetUp() override
    {
        IsJacquard = false;
        ShaftCount = 4;
        ThreadingRepeat = 4;
        PicksInRepeat = 4;
        DentingRepeat = 4;
        PickTableLength = 4;
        DensityZoneLength = 4;
        WarpSequenceLength = 4;
        WeftSequenceLength = 2;
        TotalEnds = 8;
        LeftSelvedgeEnds = RightSelvedgeEnds = 0;
        WarpYarnCount = 2;
        WeftYarnCount = 2;
        ColourwayCount = 2;
        CurrentWarpColourway = CurrentWeftColourway = 0;
        data::FirstEndRight = data::FirstShaftTop = data::FirstShaftRight = false;
        data::SelvedgesIndependent = true;
        for (int i = 0; i < MaxTableEntries; ++i) {
            Threading[size_t(i)] = i % 4;
            WarpSequence[size_t(i)] = uint8_t((i % 4) / 2);
            WeftSequence[size_t(i)] = uint8_t(i % 2);
            DentMarkers[size_t(i)] = uint8_t((i / 2) % 2);
            PickFlags[size_t(i)] = 0;
            PickDensityZone[size_t(i)] = 0;
            EmptyDents[size_t(i)] = 0;
        }
        LiftPlan.assign(4, std::vector<uint8_t>(4, 0));
        for (int p = 0; p < 4; ++p)
            for (int s = 0; s < 4; ++s)
                LiftPlan[size_t(p)][size_t(s)] = ((s - p + 4) % 4) < 2;
        dm.BuildWeaveMatrix();
        data::WarpYarnColors[0][0] = Red;
        data::WarpYarnColors[0][1] = Green;
        data::WeftYarnColors[0][0] = Blue;
        data::WeftYarnColors[0][1] = Yellow;
        data::WarpYarnBeams.fill(0);
        data::BeamWeavingIn.fill(0);
        data::BeamLoss.fill(0);
        data::BeamWaste.fill(0);
        data::BeamLengths.fill(0);
        resources::SetActiveLanguage(resources::lgFrench);
    }
};

// Picks alternating two lifts on the four shafts (Alternate), or all on one lift.
inline void SetLifts(int Picks, bool Alternate)
{
    PicksInRepeat = Picks;
    LiftPlan.assign(size_t(Picks), std::vector<uint8_t>(4, 0));
    for (int p = 0; p < Picks; ++p)
        for (int s = 0; s < 4; ++s)
            LiftPlan[size_t(p)][size_t(s)] = Alternate ? uint8_t((s + p) % 2) : uint8_t(s < 2);
}

} // namespace reporttest
