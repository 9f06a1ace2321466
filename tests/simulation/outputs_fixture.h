#pragma once
// The fabric of the band-renderer and output tests: a red warp and a blue weft
// thick enough to fill their dents and insertions (one end per dent), a weave
// chosen by the test, the outputs installed, an identity display profile
// (screen RGB = the Lab bytes: L8 in red, a8 in green, b8 in blue), and the
// progress and rendered bands recorded.

#include "sim_fixture.h"

#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"
#include "tests/IdentityGrid.h"
#include "data/DataModule.h"
#include "data/EffectSettings.h"
#include "data/Messages.h"
#include "data/YarnFile.h"
#include "simulation/RenderBand.h"
#include "simulation/SimThreads.h"
#include "simulation/SimulationOutputs.h"

#include <memory>
#include <utility>
#include <vector>

namespace simtest {

// Red (L 54, a 80, b 67) and blue (L 32, a 79, b -108) as Lab pixels.
constexpr uint32_t RedLab = simulation::LabPixel(137, 208, 195, 255);
constexpr uint32_t BlueLab = simulation::LabPixel(82, 207, 20, 255);

// 0 red, 1 blue, -1 neither, by the b8 byte of a Lab pixel (or the blue byte
// of its identity RGB).
inline int ColourOf(uint8_t B8)
{
    if (B8 >= 160)
        return 0;
    if (B8 <= 90)
        return 1;
    return -1;
}

inline std::unique_ptr<imaging::TDibImage> Solid(int32_t Width, int32_t Height, uint32_t Pixel)
{
    auto p = data::NewYarnPicture();
    EXPECT_TRUE(imaging::NewDib32(p.get(), Width, Height));
    for (int32_t y = 0; y < Height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(p->ScanLine(y));
        for (int32_t x = 0; x < Width; ++x)
            row[x] = Pixel;
    }
    return p;
}

// The identity grid profile (Lab bytes straight to RGB).
inline std::unique_ptr<colour::TCMProfile> IdentityProfile() { return testsupport::IdentityDisplayProfile(); }

enum class TWeave { AllWarp, AllWeft, Plain, Twill22 };

class OutputsFixture : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        DM = &dm;
        display = IdentityProfile();
        data::DisplayProfile = display.get();
        ::DefaultEffectSettings();
        simulation::InstallSimulationOutputs();
        simulation::ResetRenderBandSteps();
        data::ThreadCount = 1;
        data::ScissorCut = false;
        data::FirstEndRight = false;
        // One end per dent; the yarns a little thicker than a dent and a pick.
        DentingRepeat = 2;
        DentMarkers[0] = 0;
        DentMarkers[1] = 1;
        FinishedWidth *= 2; // dents of the default size (0.7 mm) all the same
        data::WarpYarns[0][0].NmCount = NmFor(0.9);
        data::WarpYarns[0][0].Picture = Solid(100, 20, RedLab);
        data::WeftYarns[0][0].NmCount = NmFor(0.6);
        data::WeftYarns[0][0].Picture = Solid(100, 20, BlueLab);
        SetWeave(TWeave::Plain);
        data::ProgressObserver = [this](int Step, int Count) { progress.emplace_back(Step, Count); };
    }
    void TearDown() override
    {
        data::ProgressObserver = nullptr;
        simulation::BandRenderedHook = nullptr;
        simulation::ResetRenderBandSteps();
        simulation::FabricThumbnail.reset();
        yarn::RenderYarnFilePreview = nullptr;
        data::DisplayProfile = nullptr;
        ::DefaultEffectSettings();
        DM = nullptr;
        SimFixture::TearDown();
    }

    void SetWeave(TWeave Weave)
    {
        IsJacquard = false;
        const int32_t n = Weave == TWeave::Twill22 ? 4 : 2;
        ShaftCount = n;
        ThreadingRepeat = n;
        PicksInRepeat = n;
        for (int32_t e = 0; e < n; ++e)
            Threading[static_cast<size_t>(e)] = e;
        LiftPlan.assign(static_cast<size_t>(n), std::vector<uint8_t>(static_cast<size_t>(n), 0));
        for (int32_t p = 0; p < n; ++p)
            for (int32_t s = 0; s < n; ++s) {
                uint8_t v = 0;
                switch (Weave) {
                case TWeave::AllWarp: v = 0; break;
                case TWeave::AllWeft: v = 1; break;
                case TWeave::Plain: v = (p + s) % 2; break;
                case TWeave::Twill22: v = ((s - p + 4) % 4) < 2; break;
                }
                LiftPlan[static_cast<size_t>(p)][static_cast<size_t>(s)] = v;
            }
    }

    // Target 6 as the yarn-file writer asks for it (100 dpi), or at Dpi.
    bool RenderPreview(int32_t Dpi = 100)
    {
        simulation::FabricThumbnail.reset();
        simulation::SimulationTarget = 6;
        simulation::SimulationResolution = Dpi;
        return dm.SimulateFabric(10, true, 0, 0, 0, 0, false);
    }

    // A print area of W × H mm at Dpi whose bands are only rendered (target
    // 13 with the band loop as its output).
    bool RenderArea(long double W, long double H, int32_t Dpi)
    {
        simulation::SimulationDriverHooks().Outputs[13] = [] { simulation::RenderBands(nullptr); };
        simulation::SimulationTarget = 13;
        simulation::SimulationResolution = Dpi;
        return dm.SimulateFabric(10, true, W, H, 0, 0, false);
    }

    // Progress steps reported with a count of 14 (inside a band).
    std::vector<int> BandProgress() const
    {
        std::vector<int> steps;
        for (auto [s, c] : progress)
            if (c == 14)
                steps.push_back(s);
        return steps;
    }

    std::unique_ptr<colour::TCMProfile> display;
    std::vector<std::pair<int, int>> progress;
};

} // namespace simtest
