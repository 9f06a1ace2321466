/*
 * Runs the drivers against in-process simulators instead of vendor libraries and checks that what
 * they measure matches the colour computations done directly on the same spectrum.
 * SelectIlluminant changes a choice of illuminant and observer shared by SpectrumToLab and the
 * drivers across tests, so the fixture restores D65 and 2 degree after every test. The Eye-One
 * simulator takes a spectrum, scripted key presses and trigger results. The SpectroCam simulator
 * also takes a port and request results, and its button can be pressed from another thread, which
 * the last test uses with a Qt application loop.
 */
#include "colour/CMProfile_colorimetry.h"
#include "colour/EyeOne.h"
#include "colour/EyeOneSimulator.h"
#include "colour/SpectralReferences.h"
#include "colour/SpectroCam.h"
#include "colour/SpectroCamSimulator.h"

#include "spectro_fakes.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace colour;
using spectrotest::TScriptedApplication;

namespace {

// A smooth, coloured reflectance: low in the blue, high in the red.
TSpectralCurveSingle Sample()
{
    TSpectralCurveSingle c;
    c.start = 380;
    c.end = 730;
    c.step = 10;
    c.SetCount(36);
    for (int i = 0; i < 36; ++i)
        c.values[i] = 0.08f + 0.7f * static_cast<float>(i) / 35.0f;
    return c;
}

class Simulated : public ::testing::Test {
protected:
    void TearDown() override { SelectIlluminant(ilD65, 2); }
};

TEST_F(Simulated, EyeOneSpectrumTurnedToLabEqualsTheDirectComputation)
{
    auto sim = std::make_shared<TSimulatedEyeOne>();
    sim->Spectrum = Sample();
    TEyeOneConfig config;
    config.Simulated = true;
    config.Simulator = sim;
    std::string error;
    auto eye = TEyeOne::Create(config, error);
    ASSERT_NE(eye, nullptr) << error;
    ASSERT_TRUE(eye->Connect());
    EXPECT_EQ(eye->SerialNumber, "SIM-0001");

    // Under each illuminant and observer pair, the three ways of getting Lab must agree exactly.
    for (auto [illuminant, observer] : {std::pair<uint8_t, int32_t>{ilD65, 2}, {ilD50, 10}, {ilF11, 2}}) {
        SelectIlluminant(illuminant, observer);
        float L0, a0, b0;
        SpectrumToLab(sim->Spectrum, L0, a0, b0);

        TSpectralCurveSingle measured;
        ASSERT_TRUE(eye->MeasureSpectrum(measured));
        float L, a, b;
        SpectrumToLab(measured, L, a, b);
        // Exact equality means the measured curve yields the same Lab as the simulator's sample
        // itself.
        EXPECT_EQ(L, L0);
        EXPECT_EQ(a, a0);
        EXPECT_EQ(b, b0);

        // MeasureLab follows the same selection, so it must give the same numbers.
        ASSERT_TRUE(eye->MeasureLab(L, a, b));
        EXPECT_EQ(L, L0);
        EXPECT_EQ(a, a0);
        EXPECT_EQ(b, b0);
    }
    SelectIlluminant(ilD65, 2);

    // The default sample, 0.5 everywhere, is the mid-grey of L* 76.069 under D65/2.
    auto grey = std::make_shared<TSimulatedEyeOne>();
    config.Simulator = grey;
    auto eye2 = TEyeOne::Create(config, error);
    ASSERT_TRUE(eye2 && eye2->Connect());
    float L, a, b;
    ASSERT_TRUE(eye2->MeasureLab(L, a, b));
    EXPECT_NEAR(L, 76.069, 5e-4);

    // An even reflectance keeps the illuminant's chromaticity, so the reading should be the white
    // point's.
    float x, y;
    ASSERT_TRUE(eye2->MeasureChromaticity(x, y));
    EXPECT_NEAR(x, 0.3127, 5e-4); // the D65 white point's chromaticity
    EXPECT_NEAR(y, 0.3290, 5e-4);
}

TEST_F(Simulated, EyeOneCreateRefusesOtherDevices)
{
    auto sim = std::make_shared<TSimulatedEyeOne>();
    sim->DeviceType = "EyeTwo";
    TEyeOneConfig config;
    config.Simulated = true;
    config.Simulator = sim;
    std::string error;
    EXPECT_EQ(TEyeOne::Create(config, error), nullptr);
    // The error quotes the device type as the instrument reported it.
    EXPECT_EQ(error, "The instrument is not an Eye-One (device type \"EyeTwo\").");

    config.Simulator = nullptr;
    // With Simulated set and no Simulator given, Create still builds a driver.
    EXPECT_NE(TEyeOne::Create(config, error), nullptr);
}

TEST_F(Simulated, EyeOneLoopMeasuresOnScriptedPresses)
{
    auto sim = std::make_shared<TSimulatedEyeOne>();
    sim->Spectrum = Sample();
    // Polled before each pass: 4, 4, then 0 measures at pass 2; three more 4s, then 0 measures at
    // pass 6, where the callback stops the loop, leaving the last 4 and 0 queued.
    sim->KeyPresses = {4, 4, 0, 4, 4, 4, 0, 4, 0};
    sim->TriggerResults = {0, 0};
    bool ok = false;
    auto eye = std::make_shared<TEyeOne>(sim, ok);
    ASSERT_TRUE(ok && eye->Connect());
    TScriptedApplication app;
    app.Stop = [&] { eye->StopLoop(); };
    float L0, a0, b0;
    SpectrumToLab(sim->Spectrum, L0, a0, b0);
    std::vector<int> passes;
    eye->StartSpectrumLoop(&app, [&](TSpectralCurveSingle& curve) {
        float L, a, b;
        SpectrumToLab(curve, L, a, b);
        EXPECT_EQ(L, L0);
        passes.push_back(app.Passes);
        if (passes.size() == 2)
            eye->StopLoop();
    });
    EXPECT_EQ(passes, (std::vector<int>{2, 6}));
    EXPECT_EQ(sim->Triggers, 2);
    EXPECT_EQ(sim->KeyPresses.size(), 2u); // the third press came after the stop
}

TEST_F(Simulated, SpectroCamConnectsPreparesAndMeasures)
{
    auto sim = std::make_shared<TSimulatedSpectroCam>();
    sim->Port = "COM6";
    sim->Spectrum = Sample();
    TSpectroCamConfig config;
    config.Simulated = true;
    config.Simulator = sim;
    std::string error;
    auto cam = TSpectroCam::Create(config, nullptr, error);
    ASSERT_NE(cam, nullptr);
    cam->Wait = nullptr;

    float L, a, b;
    // Measurements fail until Connect has found the simulator's port.
    EXPECT_FALSE(cam->MeasureLab(L, a, b)); // not connected yet
    ASSERT_TRUE(cam->Connect());
    ASSERT_TRUE(cam->Prepare());
    // Prepare also measures the white, whose Y matches the sample's Y from SpectrumToXYZ.
    EXPECT_EQ(cam->IntegrationTime, 2500);
    EXPECT_EQ(cam->InfoFactor, 2.0f);

    float X0, Y0, Z0, L0, a0, b0;
    SpectrumToXYZ(sim->Spectrum, X0, Y0, Z0);
    SpectrumToLab(sim->Spectrum, L0, a0, b0);
    EXPECT_EQ(cam->WhiteXYZ[1], Y0);
    ASSERT_TRUE(cam->MeasureLab(L, a, b));
    EXPECT_EQ(L, L0);
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
    ASSERT_TRUE(cam->MeasureEmissionLab(L, a, b)); // against the white just measured
    EXPECT_NEAR(L, 100, 1e-4);
    ASSERT_TRUE(cam->CalibrateEmission());
    // CalibrateEmission leaves the simulator's dark level set.
    EXPECT_TRUE(sim->DarkLevelSet());
    ASSERT_TRUE(cam->CalibrateWhite());

    // A zero request result makes the next measurement fail.
    sim->RequestResults = {0};
    EXPECT_FALSE(cam->MeasureLab(L, a, b));

    auto other = std::make_shared<TSimulatedSpectroCam>();
    other->Port = "COM11"; // beyond the ports the driver tries
    config.Simulator = other;
    auto none = TSpectroCam::Create(config, nullptr, error);
    EXPECT_FALSE(none->Connect());
}

TEST_F(Simulated, SpectroCamButtonPressedOnAnotherThreadReachesTheLoop)
{
    auto sim = std::make_shared<TSimulatedSpectroCam>();
    sim->Spectrum = Sample();
    auto cam = std::make_shared<TSpectroCam>(sim, nullptr);
    ASSERT_TRUE(cam->Connect());

    std::atomic<bool> done{false};
    // The button thread presses every 5 ms until the loop has measured once, so the loop may start
    // before or after the first press.
    std::thread button([&] {
        // Presses until the loop has taken one measurement.
        while (!done) {
            sim->Press();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QTimer::singleShot(20000, [&] { cam->StopLoop(); }); // a safety net, never reached when all works
    TQtSpectroApplication app;
    int measured = 0;
    float L0, a0, b0;
    SpectrumToLab(sim->Spectrum, L0, a0, b0);
    // The callback stops the loop after its first measurement, so exactly one press is acted on
    // even though several were sent.
    cam->StartLabLoop(&app, [&](float L, float, float) {
        EXPECT_EQ(L, L0);
        ++measured;
        cam->StopLoop();
    });
    done = true;
    button.join();
    EXPECT_EQ(measured, 1);
    // Stopping the loop has also stopped the simulator's control.
    EXPECT_EQ(sim->ControlRunning(), 0);
    cam.reset();
    QCoreApplication::processEvents(); // presses still queued find no driver
}

} // namespace
