/*
 * Tests the Eye-One driver TEyeOne against a recording library that logs every call and returns
 * scripted results. A Rig builds a driver, connected by default, and clears the log, so each check
 * sees only the calls of the operation under test. Operations lists every measurement and
 * calibration with the exact option and call sequence it must send, and the tests replay that list
 * connected, unconnected, and with a failing trigger or read. The loop tests drive StartLabLoop
 * and StartSpectrumLoop through a scripted application whose pass count shows when each
 * measurement happened.
 */
#include "colour/EyeOne.h"

#include "spectro_fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <functional>

using namespace colour;
using spectrotest::TRecordingEyeOne;
using spectrotest::TScriptedApplication;
using ::testing::ElementsAre;
using Calls = std::vector<std::string>;

namespace {

struct Rig {
    // The library is shared with the driver, so the test can keep scripting results and reading
    // Calls after handing it over.
    std::shared_ptr<TRecordingEyeOne> lib = std::make_shared<TRecordingEyeOne>();
    std::shared_ptr<TEyeOne> eye;
    explicit Rig(bool connect = true)
    {
        // The constructor reports through this flag rather than throwing; the Rig expects the
        // default device type to be accepted.
        bool success = false;
        eye = std::make_shared<TEyeOne>(lib, success);
        EXPECT_TRUE(success);
        if (connect) {
            EXPECT_TRUE(eye->Connect());
        }
        // Clearing here drops the device-type check and Connect's calls from the log.
        lib->Calls.clear();
    }
};

// The three options every emission XYZ reading sets first, in this order.
const Calls kEmissionXYZ = {"MeasurementMode=SingleEmission", "Colorimetric.Illumination=Emission",
                            "ColorSpaceDescription.Type=CIEXYZ"};

// Takes the first list by value, so the shared prefix stays unchanged for the other operations.
Calls Join(Calls a, const Calls& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Operation {
    const char* name;
    std::function<bool(TEyeOne&)> run;
    Calls calls;
};

std::vector<Operation> Operations()
{
    // These are statics because the lambdas capture nothing; they only give the outputs somewhere
    // to be written.
    static float f1, f2, f3;
    static TSpectralCurveSingle curve;
    return {
        {"CalibrateWhite", [](TEyeOne& e) { return e.CalibrateWhite(); },
         {"MeasurementMode=SingleReflectance", "Colorimetric.Illumination=D65", "Calibrate"}},
        {"CalibrateEmission", [](TEyeOne& e) { return e.CalibrateEmission(); }, Join(kEmissionXYZ, {"Calibrate"})},
        {"MeasureChromaticity", [](TEyeOne& e) { return e.MeasureChromaticity(f1, f2); },
         {"MeasurementMode=SingleEmission", "Colorimetric.Illumination=Emission",
          "ColorSpaceDescription.Type=CIExyY", "Trigger", "GetTriStimulus(0)"}},
        {"MeasureEmissionXYZ", [](TEyeOne& e) { return e.MeasureEmissionXYZ(f1, f2, f3); },
         Join(kEmissionXYZ, {"Trigger", "GetTriStimulus(0)"})},
        {"MeasureEmissionSpectrum", [](TEyeOne& e) { return e.MeasureEmissionSpectrum(curve); },
         {"MeasurementMode=SingleEmission", "Colorimetric.Illumination=Emission", "Trigger", "GetSpectrum(0)"}},
        {"MeasureReferenceWhite", [](TEyeOne& e) { return e.MeasureReferenceWhite(); },
         Join(kEmissionXYZ, {"Trigger", "GetTriStimulus(0)"})},
        {"MeasureEmissionLab",
         [](TEyeOne& e) {
             // MeasureEmissionLab sends nothing without a kept white (see
             // EmissionLabIsRelativeToTheKeptWhite), so a unit white is set first for its calls to
             // appear.
             e.WhiteXYZ[0] = e.WhiteXYZ[1] = e.WhiteXYZ[2] = 1;
             return e.MeasureEmissionLab(f1, f2, f3);
         },
         Join(kEmissionXYZ, {"Trigger", "GetTriStimulus(0)"})},
        {"MeasureLab", [](TEyeOne& e) { return e.MeasureLab(f1, f2, f3); },
         {"Colorimetric.Illumination=D65", "MeasurementMode=SingleReflectance", "Trigger",
          "ColorSpaceDescription.Type=CIELab", "GetTriStimulus(0)"}},
        {"MeasureSpectrum", [](TEyeOne& e) { return e.MeasureSpectrum(curve); },
         {"Colorimetric.Illumination=D65", "MeasurementMode=SingleReflectance", "Trigger", "GetSpectrum(0)"}},
    };
}

TEST(EyeOne, CreateChecksTheDeviceTypeAndConnectReadsTheSerialNumber)
{
    auto lib = std::make_shared<TRecordingEyeOne>();
    bool success = false;
    TEyeOne eye(lib, success);
    EXPECT_TRUE(success);
    // A new driver starts with D65 as its illuminant.
    EXPECT_EQ(eye.Illuminant, "D65");
    EXPECT_FALSE(eye.Connected);
    // Construction reads the device type and sets it back; connecting is left to Connect.
    EXPECT_THAT(lib->Calls, ElementsAre("GetOption(DeviceType)", "DeviceType=EyeOne"));

    lib->Calls.clear();
    EXPECT_TRUE(eye.Connect());
    EXPECT_EQ(eye.SerialNumber, "1234567");
    EXPECT_THAT(lib->Calls, ElementsAre("IsConnected", "GetOption(SerialNumber)"));
    // A nonzero IsConnected result, here 3, makes Connect fail and leaves Connected false.
    lib->ConnectedResult = 3;
    EXPECT_FALSE(eye.Connect());
    EXPECT_FALSE(eye.Connected);

    // The match is exact: a longer name, an empty one and a different case are all refused, and
    // nothing is called after GetOption.
    for (const char* type : {"EyeOne2", "", "eyeone"}) {
        auto other = std::make_shared<TRecordingEyeOne>();
        other->DeviceType = type;
        std::string error;
        TEyeOne wrong(other, success, &error);
        EXPECT_FALSE(success) << type;
        EXPECT_NE(error.find("not an Eye-One"), std::string::npos) << error;
        EXPECT_THAT(other->Calls, ElementsAre("GetOption(DeviceType)"));
    }
    std::string error;
    // A null library fails construction with a message, and Connect on that driver returns false.
    TEyeOne none(nullptr, success, &error);
    EXPECT_FALSE(success);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(none.Connect());
}

TEST(EyeOne, OperationsSetTheirOptionsInOrder)
{
    for (const auto& op : Operations()) {
        Rig r;
        EXPECT_TRUE(op.run(*r.eye)) << op.name;
        EXPECT_EQ(r.lib->Calls, op.calls) << op.name;
    }
    Rig r;
    // The Illuminant field is passed through as the second call of CalibrateWhite.
    r.eye->Illuminant = "F11";
    r.eye->CalibrateWhite();
    EXPECT_EQ(r.lib->Calls[1], "Colorimetric.Illumination=F11");
    EXPECT_TRUE(r.eye->Prepare());
    EXPECT_TRUE(r.eye->IsAvailable());
}

TEST(EyeOne, OnlyChromaticityWorksUnconnected)
{
    // Only MeasureChromaticity runs without Connect, sending the same calls as when connected;
    // every other operation returns false before touching the library.
    for (const auto& op : Operations()) {
        Rig r(false);
        const bool ok = op.run(*r.eye);
        if (std::string(op.name) == "MeasureChromaticity") {
            EXPECT_TRUE(ok);
            EXPECT_EQ(r.lib->Calls, op.calls);
        } else {
            EXPECT_FALSE(ok) << op.name;
            EXPECT_TRUE(r.lib->Calls.empty()) << op.name;
        }
    }
}

TEST(EyeOne, AFailedTriggerOrReadIsNoMeasurement)
{
    for (const auto& op : Operations()) {
        // Calibrations neither trigger nor read, so they are left to the CalibrateResult checks
        // below.
        if (op.calls.back() == "Calibrate")
            continue;
        for (int failing = 0; failing < 2; ++failing) {
            Rig r;
            (failing == 0 ? r.lib->TriggerResults : r.lib->ReadResults).push_back(9);
            EXPECT_FALSE(op.run(*r.eye)) << op.name << (failing == 0 ? " trigger" : " read");
            EXPECT_EQ(r.lib->Calls, op.calls) << op.name;
        }
    }
    Rig r;
    // A nonzero Calibrate result fails both calibrations.
    r.lib->CalibrateResult = 1;
    EXPECT_FALSE(r.eye->CalibrateWhite());
    EXPECT_FALSE(r.eye->CalibrateEmission());
}

TEST(EyeOne, OutputsComeFromTheLibrarysBufferWhichStartsCleared)
{
    Rig r;
    float L = -1, a = -1, b = -1;
    ASSERT_TRUE(r.eye->MeasureLab(L, a, b));
    // The recording library's buffer starts 0.25, 0.26, 0.27.
    EXPECT_THAT((std::vector<float>{L, a, b}), ElementsAre(0.25f, 0.26f, 0.27f));
    // The read fails and the library writes nothing: the outputs get the
    // cleared buffer, never stale memory.
    r.lib->ReadResults = {5};
    EXPECT_FALSE(r.eye->MeasureLab(L, a, b));
    EXPECT_THAT((std::vector<float>{L, a, b}), ElementsAre(0.0f, 0.0f, 0.0f));

    TSpectralCurveSingle curve;
    ASSERT_TRUE(r.eye->MeasureSpectrum(curve));
    // A measured spectrum comes back on the 380 to 730 nm, 10 nm grid with 36 values; index 35
    // (0.25 + 0.35 = 0.60) shows the whole buffer was copied.
    EXPECT_EQ(curve.start, 380);
    EXPECT_EQ(curve.end, 730);
    EXPECT_EQ(curve.step, 10);
    ASSERT_EQ(curve.count, 36);
    EXPECT_EQ(curve.values[35], r.lib->Values[35]);

    float x = 0, y = 0;
    ASSERT_TRUE(r.eye->MeasureChromaticity(x, y));
    // Chromaticity takes the first two buffer values as x and y.
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, 0.26f);
}

TEST(EyeOne, EmissionLabIsRelativeToTheKeptWhite)
{
    Rig r;
    float L = 0, a = 0, b = 0;
    EXPECT_FALSE(r.eye->MeasureEmissionLab(L, a, b)); // no white yet
    // The refusal comes before any library call.
    EXPECT_TRUE(r.lib->Calls.empty());

    ASSERT_TRUE(r.eye->MeasureReferenceWhite());
    EXPECT_THAT(r.eye->WhiteXYZ, ElementsAre(double(0.25f), double(0.26f), double(0.27f)));
    ASSERT_TRUE(r.eye->MeasureEmissionLab(L, a, b));
    // The white was measured from the same buffer as this sample, so the sample sits at the white:
    // L* 100, a* and b* 0.
    EXPECT_NEAR(L, 100, 1e-4);
    EXPECT_NEAR(a, 0, 1e-4);
    EXPECT_NEAR(b, 0, 1e-4);

    r.lib->Values[0] = 0.1f;
    r.lib->Values[1] = 0.12f;
    r.lib->Values[2] = 0.2f;
    ASSERT_TRUE(r.eye->MeasureEmissionLab(L, a, b));
    // Little CMS computes the expected Lab with the kept white as reference; EXPECT_EQ requires
    // the driver's float results to match it exactly.
    const cmsCIEXYZ white = {double(0.25f), double(0.26f), double(0.27f)};
    const cmsCIEXYZ xyz = {double(0.1f), double(0.12f), double(0.2f)};
    cmsCIELab lab;
    cmsXYZ2Lab(&white, &lab, &xyz);
    EXPECT_EQ(L, float(lab.L));
    EXPECT_EQ(a, float(lab.a));
    EXPECT_EQ(b, float(lab.b));

    // A failed white measurement keeps the white measured before.
    r.lib->TriggerResults = {2};
    EXPECT_FALSE(r.eye->MeasureReferenceWhite());
    EXPECT_EQ(r.eye->WhiteXYZ[0], double(0.25f));
}

TEST(EyeOne, LabLoopMeasuresOnKeyPressesOnly)
{
    Rig r;
    // The expected passes fit a loop that polls KeyPressed before each pass: 4, 4, then 0 measures
    // at pass 2; 4, then 7 measures at pass 4 and the callback stops the loop, so the final 1 is
    // never read: five polls, two triggers.
    r.lib->Keys = {4, 4, 0, 4, 7, 4, 1};
    TScriptedApplication app;
    app.Stop = [&] { r.eye->StopLoop(); };
    std::vector<int> passes;
    r.eye->StartLabLoop(&app, [&](float L, float, float) {
        EXPECT_EQ(L, 0.25f);
        passes.push_back(app.Passes);
        if (passes.size() == 2)
            r.eye->StopLoop();
    });
    EXPECT_THAT(passes, ElementsAre(2, 4));
    // Looping is false again once the loop has returned.
    EXPECT_FALSE(r.eye->Looping);
    EXPECT_EQ(std::count(r.lib->Calls.begin(), r.lib->Calls.end(), "KeyPressed"), 5);
    EXPECT_EQ(std::count(r.lib->Calls.begin(), r.lib->Calls.end(), "Trigger"), 2);
}

TEST(EyeOne, LoopsSkipFailedMeasurements)
{
    Rig r;
    r.lib->Keys = {0, 0, 0};
    // Three presses, the second trigger returns 3, so two of three measurements reach the
    // callback; two default polls later the fifth pass reaches MaxPasses and calls Stop.
    r.lib->TriggerResults = {0, 3, 0};
    TScriptedApplication app;
    app.MaxPasses = 5;
    app.Stop = [&] { r.eye->StopLoop(); };
    int measured = 0;
    r.eye->StartLabLoop(&app, [&](float, float, float) { ++measured; });
    EXPECT_EQ(measured, 2);

    r.lib->Keys = {0, 4, 0};
    // The first press reads fine and the second read returns 6, so one curve arrives; Passes is
    // reset so MaxPasses stops this loop too.
    r.lib->ReadResults = {0, 6};
    app.Passes = 0;
    std::vector<float> firsts;
    r.eye->StartSpectrumLoop(&app, [&](TSpectralCurveSingle& c) { firsts.push_back(c.values[0]); });
    EXPECT_EQ(firsts.size(), 1u);
}

TEST(EyeOne, SpectrumLoopHandsOutOneCurve)
{
    Rig r;
    r.lib->Keys = {0, 4, 2};
    TScriptedApplication app;
    app.Stop = [&] { r.eye->StopLoop(); };
    std::vector<const TSpectralCurveSingle*> curves;
    r.eye->StartSpectrumLoop(&app, [&](TSpectralCurveSingle& c) {
        EXPECT_EQ(c.count, 36);
        EXPECT_EQ(c.values[0], 0.25f);
        curves.push_back(&c);
        if (curves.size() == 2)
            r.eye->StopLoop();
    });
    ASSERT_EQ(curves.size(), 2u);
    // The same address in both calls shows the driver reuses one curve object rather than handing
    // out a new one each time.
    EXPECT_EQ(curves[0], curves[1]);
    EXPECT_EQ(app.Passes, 2);

    r.lib->Calls.clear();
    // A null callback makes both loops return without calling the library.
    r.eye->StartSpectrumLoop(&app, nullptr);
    r.eye->StartLabLoop(&app, nullptr);
    EXPECT_TRUE(r.lib->Calls.empty());
}

TEST(EyeOne, LoopRunsWithoutAnApplicationAndEndsWhenTheOwnerLetsGo)
{
    auto lib = std::make_shared<TRecordingEyeOne>();
    bool success = false;
    auto eye = std::make_shared<TEyeOne>(lib, success);
    eye->Connect();
    // The loop runs with a null application here, and a 1 ms PollIntervalMs keeps the test short.
    eye->PollIntervalMs = 1;
    lib->Keys = {4, 4, 0};
    std::weak_ptr<TEyeOne> weak = eye;
    // The loop is started through a raw pointer because eye is reset inside the callback; measured
    // stays 1 and weak expires, so the loop ends once its owner is gone instead of going on to the
    // later keys.
    TEyeOne* raw = eye.get();
    int measured = 0;
    raw->StartLabLoop(nullptr, [&](float, float, float) {
        ++measured;
        eye.reset(); // the window frees its driver from the callback
    });
    EXPECT_EQ(measured, 1);
    EXPECT_TRUE(weak.expired());
}

} // namespace
