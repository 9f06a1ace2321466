#pragma once
// A small fabric for the simulation tests: the default fabric of the data
// module, one warp and one weft yarn of 40 Nm with a 100 × 20 picture, the
// default settings, messages recorded, and memory figures and buffers that
// the tests choose.

#include "data/DM.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/YarnTables.h"
#include "imaging/Dib.h"
#include "platform/Dialogs.h"
#include "platform/PasRandom.h"
#include "resources/Messages.h"
#include "simulation/SimulationBuffer.h"
#include "simulation/SimulationDriver.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/ThreadLayout.h"
#include "simulation/YarnGeometry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace simtest {

// A 32-bit picture whose pixel (x, y) is x + 1000 × y.
inline std::unique_ptr<imaging::TDibImage> Picture(int32_t Width, int32_t Height)
{
    auto p = data::NewYarnPicture();
    EXPECT_TRUE(imaging::NewDib32(p.get(), Width, Height));
    for (int32_t y = 0; y < Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(p->ScanLine(y));
        for (int32_t x = 0; x < Width; ++x)
            row[x] = static_cast<uint32_t>(x + 1000 * y);
    }
    return p;
}

inline uint32_t PixelAt(const imaging::TDibImage& p, int32_t x, int32_t y)
{
    return reinterpret_cast<const uint32_t*>(p.ScanLine(y))[x];
}

// Nm giving a diameter of D millimetres with material factor 1.
inline long double NmFor(double D) { return 830.0L / (static_cast<long double>(D) * D); }

inline void SetYarn(data::TParamYarnImage& y, double Diameter, int32_t Width = 100, int32_t Height = 20)
{
    y = data::TParamYarnImage{};
    y.NmCount = NmFor(Diameter);
    y.MaterialFactor = 1;
    y.Picture = Picture(Width, Height);
}

// Memory figures of Avail MB free out of Total MB.
inline void SetMemory(int64_t AvailMB, int64_t TotalMB)
{
    simulation::SimulationMemoryHooks().RefreshMemory = [=](imaging::TWindowsMemoryInfo& Info) {
        Info.TotalPhys = TotalMB * 1048576;
        Info.AvailPhys = AvailMB * 1048576;
        Info.AvailVirtual = int64_t(1) << 46;
    };
}

class SimFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        data::ResetSettings();
        resources::SetActiveLanguage(2); // the English texts
        data::UseFileMapping = false;
        dm.SetDefaultFabric();
        Separator = 0;
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < data::UsedYarnSlots; ++k) {
                data::WarpYarns[c][k] = data::TParamYarnImage{};
                data::WeftYarns[c][k] = data::TParamYarnImage{};
            }
        SetYarn(data::WarpYarns[0][0], 0.35);
        SetYarn(data::WeftYarns[0][0], 0.35);
        simulation::SimulationTarget = 3;
        simulation::SimulationResolution = 600;
        ::SimulationZoom = 1.0;
        simulation::SimulationFailed = false;
        simulation::ResetSimulationMemoryHooks();
        SetMemory(8000, 16000);
        simulation::SimulationDriverHooks() = simulation::TSimulationDriverHooks{};
        simulation::SimulationWindowWidth = 300;
        simulation::SimulationWindowHeight = 300;
        platform::RandSeed = 12345;
    }
    void TearDown() override
    {
        simulation::ResetSimulationMemoryHooks();
        simulation::SimulationDriverHooks() = simulation::TSimulationDriverHooks{};
        simulation::FreeScaledYarnPictures();
        data::ResetSettings();
        dm.SetDefaultFabric();
        resources::SetActiveLanguage(language);
    }

    // The print-area target 3 (nothing delivered) on an area of W × H mm.
    bool Simulate(long double W = 20, long double H = 20, int32_t YarnSize = 10)
    {
        return dm.SimulateFabric(YarnSize, true, W, H, 0, 0, false);
    }

    TDM dm;
    platform::TScopedScriptedDialogs dialogs;
    int language = resources::ActiveLanguage();
};

} // namespace simtest
