/*
 * Tests TSpectroCam against a recording fake library. Each test builds a Rig, drives the camera,
 * then checks three things: the logged library calls, the raw request blocks the camera hands to
 * ExecuteRequest, and the values written back. The Rig's camera records its delays in waits
 * instead of sleeping. The lab-loop tests run a scripted application whose numbered passes make
 * trigger presses or stop the loop, and they check both the loop's order of control calls and what
 * happens when the camera is released.
 */
#include "colour/SpectroCam.h"

#include "spectro_fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace colour;
using spectrotest::TRecordingSpectroCam;
using spectrotest::TScriptedApplication;
using ::testing::ElementsAre;

namespace {

// An arbitrary non-null address that every camera here receives as its owner.
void* const kOwner = reinterpret_cast<void*>(uintptr_t(0x5150));

// Each test gets a fresh fake and a camera that shares it, so the calls and requests the camera
// makes stay visible through lib.
struct Rig {
    std::shared_ptr<TRecordingSpectroCam> lib = std::make_shared<TRecordingSpectroCam>();
    std::shared_ptr<TSpectroCam> cam = std::make_shared<TSpectroCam>(lib, kOwner);
    std::vector<int> waits;
    Rig()
    {
        // Delays are logged in milliseconds rather than slept, so a test can check them
        // (WhiteAndEmissionLab expects one wait of 1000).
        cam->Wait = [this](int ms) { waits.push_back(ms); };
    }
};

// The first 80 bytes of a request block: the given 32-bit little-endian
// fields, every other byte 0.
std::vector<uint8_t> Block(const std::map<int, int32_t>& fields)
{
    std::vector<uint8_t> b(80, 0);
    // Each field is written low byte first. For example, {40, 3210} puts 0x8A, 0x0C, 0, 0 at bytes
    // 40 to 43, and -257 becomes FF FE FF FF.
    for (auto [offset, v] : fields)
        for (int i = 0; i < 4; ++i)
            b[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    return b;
}

// Only the first 80 bytes are compared with Block. The bytes from offset 80 hold an address that
// must be non-null.
void ExpectBlock(const TRecordingSpectroCam& lib, size_t i, const std::map<int, int32_t>& fields)
{
    // ASSERT ends this helper early, so an index past the recorded requests never reads outside
    // the vector.
    ASSERT_LT(i, lib.Requests.size());
    const auto& got = lib.Requests[i];
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 80), Block(fields)) << "request " << i;
    void* address = nullptr;
    std::memcpy(&address, got.data() + 80, sizeof address);
    EXPECT_NE(address, nullptr);
    // A 4-byte pointer fills only bytes 80 to 83, so the rest of the 8-byte slot must stay zero.
    if (sizeof(void*) == 4) {
        EXPECT_EQ(got[84] | got[85] | got[86] | got[87], 0);
    }
}

// Connect opens COM1 to COM10 in turn and stops at the first port whose Init status is anything
// but -257. A port that answers -257 is closed before the next one is tried.
TEST(SpectroCam, ConnectTriesCom1ToCom10AndClosesPortsThatDoNotAnswer)
{
    {
        Rig r;
        EXPECT_FALSE(r.cam->Connect());
        std::vector<std::string> opens;
        for (int n = 1; n <= 10; ++n)
            opens.push_back("Open_Serial(COM" + std::to_string(n) + ")");
        EXPECT_EQ(r.lib->Calls, opens);
    }
    {
        Rig r;
        // COM2 opens as 11 and answers -257, so it is closed. COM3 does not open. COM4 opens as 12
        // and answers 0, so Connect stops there and COM9 is never tried.
        r.lib->Ports = {{"COM2", 11}, {"COM4", 12}, {"COM9", 13}};
        r.lib->InitStatus = {{11, -257}, {12, 0}};
        EXPECT_TRUE(r.cam->Connect());
        EXPECT_THAT(r.lib->Calls, ElementsAre("Open_Serial(COM1)", "Open_Serial(COM2)",
                                              "Init(20816,11,55,1)", "Close_Serial(11)", "Open_Serial(COM3)",
                                              "Open_Serial(COM4)", "Init(20816,12,55,1)"));
    }
    {
        // Any status other than -257 counts as an answer.
        Rig r;
        r.lib->Ports = {{"COM1", 3}};
        r.lib->InitStatus = {{3, -1}};
        EXPECT_TRUE(r.cam->Connect());
    }
}

TEST(SpectroCam, MeasurementRequestBlocksAreTheInstrumentsLayout)
{
    Rig r;
    // The fake turns any millisecond value into 9, so the count field at offset 12 reads 9
    // wherever a conversion took place.
    r.lib->MeasureCount = 9; // count(ms) for every ms
    r.cam->IntegrationTime = 3210;
    float x, y, z;
    ASSERT_TRUE(r.cam->MeasureEmissionXYZ(x, y, z));
    ASSERT_TRUE(r.cam->MeasureChromaticity(x, y));
    ASSERT_TRUE(r.cam->MeasureLab(x, y, z));
    ASSERT_TRUE(r.cam->CalibrateEmission());

    // Requests 0 to 3 come from XYZ, chromaticity, Lab and the dark calibration, in that order.
    // The Lab request makes no mSec2MeasureCnt call and carries no integration time at offset 40.
    // The dark calibration converts 2000 ms.
    ExpectBlock(*r.lib, 0, {{4, 3}, {12, 9}, {20, 2}, {24, 1}, {32, 6}, {40, 3210}, {52, 1}, {72, 1}});
    ExpectBlock(*r.lib, 1, {{4, 6}, {12, 9}, {20, 2}, {24, 1}, {32, 6}, {40, 3210}, {52, 1}});
    ExpectBlock(*r.lib, 2,
                {{12, 16}, {16, 1}, {20, 2}, {24, 1}, {32, 6}, {52, 1}, {56, 30}, {60, 1}, {64, 1}, {68, 17}});
    ExpectBlock(*r.lib, 3, {{4, 2}, {12, 9}, {16, 1}, {24, 1}, {32, 6}, {40, 3210}, {56, 8}});
    EXPECT_THAT(r.lib->Calls,
                ElementsAre("mSec2MeasureCnt(2,3210)", "ExecuteRequest(17)", "mSec2MeasureCnt(2,3210)",
                            "ExecuteRequest(17)", "ExecuteRequest(17)", "XYZ2Lab(null)", "mSec2MeasureCnt(2000,3210)",
                            "ExecuteRequest(17)", "SetAsDarkLevel(area)"));
}

TEST(SpectroCam, CountFieldHasItsFloor)
{
    // XYZ and chromaticity take at least 4 measurements, the dark level at least 5.
    struct Case { int32_t count; int32_t xyz; int32_t dark; };
    // The count written is the larger of the fake's count and the floor. Count 0 gives 4 and 5,
    // count 5 gives 5 and 5, and count 400 is kept for both.
    for (const Case c : {Case{0, 4, 5}, Case{4, 4, 5}, Case{5, 5, 5}, Case{400, 400, 400}}) {
        Rig r;
        r.lib->MeasureCount = c.count;
        float x, y, z;
        r.cam->MeasureEmissionXYZ(x, y, z);
        r.cam->CalibrateEmission();
        int32_t xyzCount, darkCount;
        std::memcpy(&xyzCount, r.lib->Requests[0].data() + 12, 4);
        std::memcpy(&darkCount, r.lib->Requests[1].data() + 12, 4);
        EXPECT_EQ(xyzCount, c.xyz) << c.count;
        EXPECT_EQ(darkCount, c.dark) << c.count;
    }
}

// The fake's results are exact binary fractions such as 47.125 and 0.328125, so exact float
// equality holds.
TEST(SpectroCam, ResultsAreReadFromTheResultArea)
{
    Rig r;
    float X = 0, Y = 0, Z = 0;
    ASSERT_TRUE(r.cam->MeasureEmissionXYZ(X, Y, Z));
    EXPECT_EQ(X, 41.5f);
    EXPECT_EQ(Y, 43.25f);
    EXPECT_EQ(Z, 47.125f);
    float x = 0, y = 0;
    ASSERT_TRUE(r.cam->MeasureChromaticity(x, y));
    EXPECT_EQ(x, 0.3125f);
    EXPECT_EQ(y, 0.328125f);
    float L = 0, a = 0, b = 0;
    ASSERT_TRUE(r.cam->MeasureLab(L, a, b));
    EXPECT_EQ(L, 50.5f);
    EXPECT_EQ(a, 10.25f);
    EXPECT_EQ(b, -20.125f);
    // MeasureLab passes the three XYZ values it read to XYZ2Lab with no white point.
    EXPECT_EQ(r.lib->XYZ2LabInputs.back(), (std::vector<double>{41.5, 43.25, 47.125}));
}

// Every request the fake receives is answered 0. Each call then returns false before any output,
// conversion, dark level or wait.
TEST(SpectroCam, RejectedRequestsLeaveTheOutputsAlone)
{
    Rig r;
    r.lib->RequestResults = {0, 0, 0, 0, 0};
    float v[3] = {-1, -2, -3};
    EXPECT_FALSE(r.cam->MeasureEmissionXYZ(v[0], v[1], v[2]));
    EXPECT_FALSE(r.cam->MeasureChromaticity(v[0], v[1]));
    EXPECT_FALSE(r.cam->MeasureLab(v[0], v[1], v[2]));
    EXPECT_FALSE(r.cam->MeasureEmissionLab(v[0], v[1], v[2]));
    EXPECT_FALSE(r.cam->CalibrateEmission());
    EXPECT_THAT(v, ElementsAre(-1, -2, -3));
    for (const auto& call : r.lib->Calls)
        EXPECT_TRUE(call.rfind("XYZ2Lab", 0) != 0 && call.rfind("SetAsDarkLevel", 0) != 0) << call;
    EXPECT_TRUE(r.waits.empty());

    TSpectralCurveSingle curve;
    curve.SetDefault();
    EXPECT_FALSE(r.cam->MeasureEmissionSpectrum(curve));
    // SetDefault filled the curve with 36 values of 1.0, and a failed spectrum measurement leaves
    // them unchanged.
    EXPECT_EQ(curve.values, std::vector<float>(36, 1.0f));
}

// Because Running is 1, Prepare stops the control first. The search's first request uses 4996, and
// each NextIT(area) result becomes the time of the next request. The search ends when the result
// equals the time used, here 4464 twice. The white is then measured at that time.
TEST(SpectroCam, PrepareStopsControlSearchesIntegrationTimeAndMeasuresWhite)
{
    Rig r;
    r.lib->Running = 1;
    r.lib->InfoFactor = 0.5;
    // The result 70000 is kept as 16 bits: 70000 - 65536 = 4464.
    r.lib->NextITResults = {3000, 70000 /* 4464 as 16 bits */, 4464};
    ASSERT_TRUE(r.cam->Prepare());
    EXPECT_EQ(r.cam->InfoFactor, 0.5f);
    EXPECT_EQ(r.cam->IntegrationTime, 4464);
    EXPECT_THAT(r.lib->Calls,
                ElementsAre("ControlRunning", "StopControl", "ExecuteRequest(40)", "NextIT(null,0.000000)",
                            "ExecuteRequest(17)", "NextIT(area)", "ExecuteRequest(17)", "NextIT(area)",
                            "ExecuteRequest(17)", "NextIT(area)", "mSec2MeasureCnt(2,4464)", "ExecuteRequest(17)",
                            "XYZ2Lab(null)"));
    EXPECT_THAT(r.lib->NextITTargets, ElementsAre(2000.0, 2000.0, 2000.0));
    for (auto [i, it] : {std::pair{0, 4996}, {1, 3000}, {2, 4464}})
        ExpectBlock(*r.lib, i, {{4, 2}, {12, 1}, {24, 1}, {32, 6}, {40, it}});
    EXPECT_THAT(r.cam->WhiteXYZ, ElementsAre(41.5, 43.25, 47.125));
    EXPECT_EQ(r.lib->XYZ2LabInputs.back(), (std::vector<double>{41.5, 43.25, 47.125}));
}

// Each case counts only the search's requests and checks the integration time left afterwards.
TEST(SpectroCam, IntegrationSearchEnds)
{
    struct Case {
        const char* name;
        std::deque<int32_t> results;
        std::deque<int32_t> nextIT;
        int requests;
        int32_t integrationTime;
    };
    std::deque<int32_t> restless;
    for (int i = 0; i < 200; ++i)
        restless.push_back(1000 + i);
    // In "rejected", requests at 4996 and 3000 answer 1 and -1064, so the search goes on. The
    // request at 2000 answers 5, which ends the search with 2000. In "never settles", the 100th
    // result, 1000 + 99, is the one kept.
    const Case cases[] = {
        // A request answering neither 1 nor -1064 ends it; the last time found stays.
        {"rejected", {1, -1064, 5}, {3000, 2000, 1500}, 3, 2000},
        {"rejected at once", {0}, {}, 1, 4996},
        // The time found equals the time used.
        {"settled", {}, {4000, 4000}, 2, 4000},
        // The instrument never settles: the search gives up after 100 requests.
        {"never settles", {}, restless, 100, 1099},
    };
    for (const auto& c : cases) {
        Rig r;
        r.lib->RequestResults = c.results;
        r.lib->NextITResults = c.nextIT;
        r.cam->Prepare();
        // Prepare makes one more request after the search, for the white.
        const int searchRequests = static_cast<int>(r.lib->Requests.size()) - 1; // the white follows
        EXPECT_EQ(searchRequests, c.requests) << c.name;
        EXPECT_EQ(r.cam->IntegrationTime, c.integrationTime) << c.name;
    }
}

// The search request at 4996 settles at once. The white request is then rejected, so Prepare fails
// and WhiteXYZ keeps its zeros.
TEST(SpectroCam, PrepareFailsWithoutWhiteAndSkipsSearchWithoutFactor)
{
    Rig r;
    r.lib->NextITResults = {4996};
    r.lib->RequestResults = {1, 0};
    EXPECT_FALSE(r.cam->Prepare());
    EXPECT_THAT(r.cam->WhiteXYZ, ElementsAre(0.0, 0.0, 0.0));

    Rig z;
    // With a factor of 0 the search is skipped, so the time stays 4996 and only the white is
    // requested.
    z.lib->InfoFactor = 0;
    EXPECT_TRUE(z.cam->Prepare());
    EXPECT_EQ(z.cam->IntegrationTime, 4996);
    EXPECT_EQ(z.lib->Requests.size(), 1u); // only the white
}

// CalibrateWhite returns what WhiteDlg answers. MeasureReferenceWhite then stores the fake's XYZ
// as the white, and MeasureEmissionLab uses that white after changing X to 20.
TEST(SpectroCam, WhiteAndEmissionLab)
{
    Rig r;
    EXPECT_TRUE(r.cam->CalibrateWhite());
    r.lib->WhiteDlgResult = 0;
    EXPECT_FALSE(r.cam->CalibrateWhite());
    EXPECT_THAT(r.lib->Calls, ElementsAre("WhiteDlg(20816)", "WhiteDlg(20816)"));

    r.lib->Calls.clear();
    ASSERT_TRUE(r.cam->MeasureReferenceWhite());
    r.lib->XYZ[0] = 20;
    float L = 0, a = 0, b = 0;
    ASSERT_TRUE(r.cam->MeasureEmissionLab(L, a, b));
    EXPECT_THAT(r.waits, ElementsAre(1000));
    // XYZ2Lab receives six values: the measured XYZ first, then the stored white XYZ.
    EXPECT_EQ(r.lib->XYZ2LabInputs.back(), (std::vector<double>{20, 43.25, 47.125, 41.5, 43.25, 47.125}));
    EXPECT_EQ(L, 50.5f);
    EXPECT_EQ(r.lib->Calls.back(), "XYZ2Lab(white)");
}

// Presses made on passes 2 and 6 are measured, and the press carrying 12345 is not. The callback
// stops the loop after the second measurement.
TEST(SpectroCam, LabLoopMeasuresOnTriggerMessagesAndStopsFromItsCallback)
{
    Rig r;
    TScriptedApplication app;
    app.Stop = [&] { r.cam->StopLoop(); };
    app.Actions[2] = [&] { r.lib->Press(); };
    app.Actions[4] = [&] { r.lib->Press(12345); }; // not a trigger
    app.Actions[6] = [&] { r.lib->Press(); };
    std::vector<int> measuredAt;
    r.lib->Running = 1;
    r.cam->StartLabLoop(&app, [&](float L, float a, float b) {
        EXPECT_EQ(L, 50.5f);
        measuredAt.push_back(app.Passes);
        if (measuredAt.size() == 2)
            r.cam->StopLoop();
    });
    // Each press is measured one pass after the pass that made it.
    EXPECT_THAT(measuredAt, ElementsAre(3, 7));
    EXPECT_FALSE(r.cam->Looping);
    EXPECT_EQ(r.lib->Running, 0);

    const auto& c = r.lib->Control;
    EXPECT_EQ(c.Fields[1], 1);
    EXPECT_EQ(c.Fields[2], 1);
    EXPECT_EQ(c.Fields[3], 0);
    EXPECT_EQ(c.Fields[4], 1049);
    EXPECT_EQ(c.Fields[5], 10000);
    float period;
    // Field 14 holds a float's bits, so they are copied out rather than converted.
    std::memcpy(&period, &c.Fields[14], 4);
    EXPECT_EQ(period, 0.3f);
    EXPECT_NE(c.Notify, nullptr);
    EXPECT_THAT(std::vector<std::string>(r.lib->Calls.begin(), r.lib->Calls.begin() + 3),
                ElementsAre("ControlRunning", "StopControl", "StartControl"));
    EXPECT_THAT(std::vector<std::string>(r.lib->Calls.end() - 2, r.lib->Calls.end()),
                ElementsAre("ControlRunning", "StopControl"));
}

// A null callback makes no library call. A failed StartControl makes no pass. A null application
// starts the control and then stops it again.
TEST(SpectroCam, LabLoopReturnsAtOnceWhenItCannotRun)
{
    Rig r;
    TScriptedApplication app;
    r.cam->StartLabLoop(&app, nullptr);
    EXPECT_TRUE(r.lib->Calls.empty());

    r.lib->StartResult = 0;
    r.cam->StartLabLoop(&app, [](float, float, float) {});
    EXPECT_THAT(r.lib->Calls, ElementsAre("ControlRunning", "StartControl"));
    EXPECT_EQ(app.Passes, 0);

    // Without an application the presses could never arrive.
    r.lib->StartResult = 1;
    r.lib->Calls.clear();
    r.cam->StartLabLoop(nullptr, [](float, float, float) {});
    EXPECT_THAT(r.lib->Calls, ElementsAre("ControlRunning", "StartControl", "ControlRunning", "StopControl"));
    EXPECT_FALSE(r.cam->Looping);
}

// A press delivered after the loop ends does not set Triggered. Destroying the camera issues
// StopControl and then Exit.
TEST(SpectroCam, TriggersOutsideALoopAndAfterTheDriverAreIgnored)
{
    auto lib = std::make_shared<TRecordingSpectroCam>();
    {
        auto cam = std::make_shared<TSpectroCam>(lib, kOwner);
        TScriptedApplication app;
        app.Actions[0] = [&] { cam->StopLoop(); };
        cam->StartLabLoop(&app, [](float, float, float) {});
        lib->Press(); // queued after the loop ended
        QCoreApplication::processEvents();
        EXPECT_FALSE(cam->Triggered);
        lib->Press(); // queued, delivered after the driver is gone
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(lib->Calls.back(), "Exit");
    EXPECT_EQ(*(lib->Calls.end() - 2), "StopControl");
}

// The callback drops the test's only owning pointer while the loop is still running. The camera
// nonetheless finishes its loop, is freed afterwards and calls Exit, all within fewer than ten
// passes.
TEST(SpectroCam, DriverReleasedDuringItsLoopOutlivesIt)
{
    auto lib = std::make_shared<TRecordingSpectroCam>();
    auto cam = std::make_shared<TSpectroCam>(lib, kOwner);
    std::weak_ptr<TSpectroCam> weak = cam;
    TScriptedApplication app;
    app.Actions[1] = [&] { lib->Press(); };
    // Stop locks the weak pointer, so it does nothing once the camera is gone.
    app.Stop = [&] { if (auto c = weak.lock()) c->StopLoop(); };
    // The call goes through a raw pointer so that cam.reset() in the callback releases the last
    // shared owner.
    TSpectroCam* raw = cam.get();
    raw->StartLabLoop(&app, [&](float, float, float) { cam.reset(); }); // the owner lets go
    EXPECT_TRUE(weak.expired());
    EXPECT_LT(app.Passes, 10);
    EXPECT_EQ(lib->Calls.back(), "Exit");
}

TEST(SpectroCam, SpectrumLoopIsNotOffered)
{
    Rig r;
    TScriptedApplication app;
    // StartSpectrumLoop throws EAbstractError, and the camera still reports itself as available.
    EXPECT_THROW(r.cam->StartSpectrumLoop(&app, [](TSpectralCurveSingle&) {}), EAbstractError);
    EXPECT_TRUE(r.cam->IsAvailable());
}

} // namespace
