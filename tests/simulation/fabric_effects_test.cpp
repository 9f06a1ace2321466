// A fabric file whose effect block switches an effect on, read and simulated
// to the screen: the effect shows against the same fabric with it off.

#include "outputs_fixture.h"

#include "TestSupport.h"
#include "data/FabricFile.h"
#include "data/Messages.h"
#include "data/FabricWriter.h" // the tests' fabric writer (tests/data)
#include "simulation/BandEffects.h"
#include "simulation/SurfaceEffects.h"
#include "simulation/simulf.h"

#include <QApplication>

#include <functional>
#include <string>

using namespace simulation;
using namespace simtest;

namespace {

// Fixture that writes a fabric file into the temporary folder, loads it through dm and simulates
// it to the screen. Two runs of one file can then be compared pixel by pixel. SetUp and TearDown
// change shared globals and hooks, and TearDown undoes them in the opposite order.
class FabricEffects : public OutputsFixture {
protected:
    void SetUp() override
    {
        OutputsFixture::SetUp();
        // The band effect hooks are copied before InstallSurfaceEffects changes them. TearDown
        // assigns the copy back, so later tests see the hooks as they were.
        savedHooks = BandEffectHooks();
        InstallSurfaceEffects();
        SimulationDriverHooks().ShowSimulationWindow = ShowSimulationWindow;
        data::ScreenCalibrationWidth = data::ScreenCalibrationHeight = 50;
        data::DataFolder = dir.File("datas");
        data::TempFolder = dir.File("temp/");
        // The shadow texture the start-up makes, here a small grey pattern.
        data::FiberPicture.NewImage(40, 30, 8, imaging::BI_RGB, 256, 0, false, nullptr);
        data::FiberPicture.SetGrayPalette();
        // Each byte is (53 x + 29 y) mod 256; for example, (1, 1) gives 82. This gives a fixed
        // pattern that is not uniform, so the shadow picture differs from place to place.
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x)
                data::FiberPicture.ScanLine(y)[x] = uint8_t((x * 53 + y * 29) % 256);
    }
    void TearDown() override
    {
        // The simulation window is deleted and its queued events are handled first. Only then are
        // the window hook, the effect hooks and the pictures reset.
        delete SimulForm;
        QApplication::processEvents();
        SimulationDriverHooks().ShowSimulationWindow = nullptr;
        BandEffectHooks() = savedHooks;
        data::FiberPicture.FreeImage();
        data::FreeYarnPictures(true, false);
        OutputsFixture::TearDown();
    }

    // The sample fabric with its yarns inside the file and the effect block
    // that Effects makes of the defaults.
    std::vector<uint8_t> FabricBytes(const std::function<void(data::TEffectValues&)>& Effects)
    {
        fabrictest::TFabricDesc d = fabrictest::TFabricDesc::Sample(32, false);
        int n = 0;
        // Yarns are numbered over the warp entries first, then the weft entries. Each yarn is
        // embedded under its own name with its own Lab bytes; for example, n = 2 gives L 170, a
        // 160 and b 130.
        for (auto* entries : {&d.WarpEntries, &d.WeftEntries})
            for (auto& y : *entries) {
                y.Embedded = true;
                y.Name = "yarn" + std::to_string(n) + ".fil";
                y.L8 = uint8_t(90 + 40 * (n % 3));
                y.a8 = uint8_t(100 + 30 * n);
                y.b8 = uint8_t(200 - 35 * n);
                ++n;
            }
        // The block starts from default-constructed values, so only the fields that the lambda
        // sets differ from the plain fabric.
        d.Effects = data::TEffectValues{};
        Effects(d.Effects);
        return fabrictest::WriteFabric(d);
    }

    // The screen picture of the fabric file, rendered from a fixed seed.
    imaging::TBitmap32 Simulate(const std::vector<uint8_t>& Bytes)
    {
        const std::string path = dir.File("tissu.kvf");
        testsupport::WriteFile(path, Bytes);
        // Fixed seeds before loading and before simulating make repeated runs of the same bytes
        // comparable. The last check of the test expects zero differences.
        platform::RandSeed = 321;
        EXPECT_TRUE(dm.LoadFabricFile(path)) << dialogs.messages.size();
        platform::RandSeed = 654;
        SimulationTarget = 0;
        SimulationResolution = 150;
        EXPECT_TRUE(dm.SimulateFabric(10, true, 0, 0, 0, 0, false));
        // When no window opened, an empty bitmap is returned, which the test rejects for the plain
        // fabric.
        if (!SimulFormOpen)
            return {};
        return SimulForm->Image1->Picture();
    }

    testsupport::TempDir dir;
    TBandEffectHooks savedHooks;
};

// Returns -1 when the sizes differ, which fails both the greater-than check and the final check
// for zero.
int64_t Differences(const imaging::TBitmap32& A, const imaging::TBitmap32& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return -1;
    int64_t n = 0;
    for (int32_t y = 0; y < A.Height(); ++y)
        for (int32_t x = 0; x < A.Width(); ++x)
            n += A.Pixel(x, y) != B.Pixel(x, y);
    return n;
}

TEST_F(FabricEffects, FeltingWashDownShadowAndSineWavesOfTheEffectBlockShowOnTheScreen)
{
    const imaging::TBitmap32 plain = Simulate(FabricBytes([](data::TEffectValues&) {}));
    ASSERT_FALSE(plain.Empty());
    // All four flags read 0 after loading a default block. This is why each case's flag check
    // shows that its own block switched the effect on.
    EXPECT_EQ(FeltingOn + WashDownOn + ShadowOn + SineWavesOn, 0);
    struct Case {
        const char* name;
        std::function<void(data::TEffectValues&)> on;
        // A reference to the global flag, so it is read after each Simulate and not when the table
        // is built.
        const uint8_t& flag;
    };
    const Case cases[] = {
        {"felting", [](data::TEffectValues& e) { e.FeltingOn = 1, e.FeltingChance = 12; }, FeltingOn},
        {"wash-down", [](data::TEffectValues& e) { e.WashDownOn = 1, e.WashDownAllYarns = 1, e.WashDownStrength = 60; },
         WashDownOn},
        {"shadow", [](data::TEffectValues& e) { e.ShadowOn = 1, e.ShadowLevel = 40; }, ShadowOn},
        {"sine waves", [](data::TEffectValues& e) { e.SineWavesOn = 1, e.SineAmplitude = 40; }, SineWavesOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const imaging::TBitmap32 shown = Simulate(FabricBytes(c.on));
        EXPECT_EQ(c.flag, 1);
        const int64_t changed = Differences(shown, plain);
        // An effect must change more than one pixel in fifty; for a 300 x 100 picture that means
        // more than 600 pixels.
        EXPECT_GT(changed, int64_t(shown.Width()) * shown.Height() / 50);
    }
    // The fabric without them again: the plain picture.
    EXPECT_EQ(Differences(Simulate(FabricBytes([](data::TEffectValues&) {})), plain), 0);
}

} // namespace
