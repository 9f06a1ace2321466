/*
 * Exercises the fabric simulation driver through SimFixture. Each test sets global weave, yarn and
 * memory parameters, runs Simulate or dm.SimulateFabric, then checks the return value, the
 * SimulationFailed flag and the messages caught by the scripted dialogs. SimulationDriverHooks
 * replaces the per-target outputs and the simulation window, and SimulationMemoryHooks replaces
 * bitmap and layer allocation. This lets tests read driver state mid-run, force allocation
 * failures or skip real buffers. Loops over cases call SetUp again, so each case starts from the
 * fixture's state rather than from the previous case's.
 */
#include "sim_fixture.h"

#include "data/EffectSettings.h"
#include "data/Messages.h"
#include "simulation/SimulationSize.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace simulation;
using simtest::SetYarn;

class SimulationDriver : public simtest::SimFixture {
protected:
    // A reed of 10 dents per centimetre whose finished width equals its reed
    // space, so that the finished fabric has 10 dents per centimetre.
    void TenDentsPerCm()
    {
        ReedNumber = 10;
        // Total dents over ReedNumber, rounded to two decimals through a ×100 round trip; for
        // example, 200 dents at 10 per centimetre give 20.00.
        FinishedWidth = std::nearbyint(dm.CountTotalDents() * 100.0L / ReedNumber) / 100;
    }
    bool EndsWith(const std::string& text, const std::string& tail)
    {
        // The size test comes first so that text.size() − tail.size() cannot wrap around as an
        // unsigned value.
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }
};

TEST_F(SimulationDriver, MissingYarnPictureIsRefusedSilentlyForTheYarnFile)
{
    // Two weft yarns are in play, and the second, reported as "Weft B", loses its picture.
    WeftYarnCount = 2;
    SetYarn(data::WeftYarns[0][1], 0.35);
    data::WeftYarns[0][1].Picture.reset();
    // Targets 0 and 13 refuse with one message that starts with IDS_1165 and names the weft;
    // rfind(x, 0) == 0 is a starts-with test.
    for (int32_t target : {0, 13}) {
        SimulationTarget = target;
        dialogs.messages.clear();
        EXPECT_FALSE(Simulate());
        EXPECT_TRUE(SimulationFailed);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_TRUE(EndsWith(dialogs.LastText(), " Weft B is missing !")) << dialogs.LastText();
        EXPECT_EQ(dialogs.LastText().rfind(data::TextById("IDS_1165"), 0), 0u);
    }
    // Target 6 refuses the same fabric but shows no message.
    SimulationTarget = 6;
    dialogs.messages.clear();
    EXPECT_FALSE(Simulate());
    EXPECT_TRUE(SimulationFailed);
    EXPECT_TRUE(dialogs.messages.empty());

    // The flag of a refused call does not outlive the next call.
    SetYarn(data::WeftYarns[0][1], 0.35);
    SimulationTarget = 3;
    // Once the picture is restored, the next call succeeds and clears SimulationFailed.
    EXPECT_TRUE(Simulate());
    EXPECT_FALSE(SimulationFailed);
}

TEST_F(SimulationDriver, NullReedIsRefusedBeforeTheFabricIsTouched)
{
    // A zero reed must be refused with IDS_1167 and leave the shaft count, the weave matrix and
    // the pick flags as they were set.
    ReedNumber = 0;
    ShaftCount = 4;
    WeaveMatrix = {{7}};
    PickTableLength = 2;
    PickFlags[0] = 0;
    PickFlags[1] = 1;
    PickFlags[2] = 9; // would be overwritten by the extension
    EXPECT_FALSE(Simulate());
    EXPECT_TRUE(SimulationFailed);
    EXPECT_EQ(dialogs.LastText(), data::TextById("IDS_1167"));
    EXPECT_EQ(ShaftCount, 4);
    EXPECT_EQ(WeaveMatrix, TMatrix({{7}}));
    EXPECT_EQ(PickFlags[2], 9);
}

TEST_F(SimulationDriver, ParametersThatWouldDivideByZeroAreRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void()> set;
        std::string message; // "" : accepted
    };
    // Only the first 8 characters of SIM_BAD_FABRIC are expected, since each check compares only
    // as many leading characters of the shown text as the expected string holds.
    const std::string badParameter = data::TextById("SIM_BAD_FABRIC").substr(0, 8);
    // The table fixes these boundaries: Separator 100 passes and 100.01 fails; a zoom beyond
    // single-precision range fails like zero or NaN; a zero density in unused zone 5 is accepted.
    const Case cases[] = {
        {"separator 100", [] { Separator = 100; }, ""},
        {"separator 100.01", [] { Separator = 100.01L; }, data::TextById("IDS_1170")},
        {"separator negative", [] { Separator = -1; }, data::TextById("IDS_1170")},
        {"zoom 0", [] { SimulationZoom = 0; }, data::TextById("IDS_1169")},
        {"zoom negative", [] { SimulationZoom = -1; }, data::TextById("IDS_1169")},
        {"zoom NaN", [nan] { SimulationZoom = nan; }, data::TextById("IDS_1169")},
        {"zoom beyond single", [] { SimulationZoom = 1e300; }, data::TextById("IDS_1169")},
        {"calibration 0", [] { data::ScreenCalibrationWidth = 0; }, data::TextById("IDS_1168")},
        {"finished width 0", [] { FinishedWidth = 0; }, badParameter},
        {"shrinkage 100", [] { WeftShrinkage = 100; }, badParameter},
        {"weft density 0", [] { WeftDensities[0] = 0; }, badParameter},
        {"unused zone density 0", [] { WeftDensities[5] = 0; }, ""},
        {"variation 0", [] { data::YarnVariation = 0; }, badParameter},
        {"resolution 0", [] { SimulationResolution = 0; }, badParameter},
        {"warp count 0", [] { data::WarpYarns[0][0].NmCount = 0; }, data::TextById("SIM_NO_DIAMETER").substr(0, 5)},
        {"no weft yarn", [] { WeftYarnCount = 0; }, data::TextById("SIM_NO_YARN")},
    };
    for (const Case& c : cases) {
        // SetUp resets the fixture, so only this case's change differs from a working fabric.
        SetUp();
        c.set();
        dialogs.messages.clear();
        const bool ok = Simulate();
        if (c.message.empty()) {
            EXPECT_TRUE(ok) << c.name << ": " << dialogs.LastText();
            EXPECT_FALSE(SimulationFailed) << c.name;
        } else {
            EXPECT_FALSE(ok) << c.name;
            EXPECT_TRUE(SimulationFailed) << c.name;
            ASSERT_EQ(dialogs.messages.size(), 1u) << c.name;
            EXPECT_EQ(dialogs.LastText().substr(0, c.message.size()), c.message) << c.name;
        }
    }
    SetUp();
    // Direct calls refuse a sixth argument of MaxTableEntries, a fifth argument of -1, and a zero
    // third argument.
    EXPECT_FALSE(dm.SimulateFabric(10, true, 20, 20, 0, MaxTableEntries, false));
    EXPECT_FALSE(dm.SimulateFabric(10, true, 20, 20, -1, 0, false));
    EXPECT_FALSE(dm.SimulateFabric(10, true, 0, 20, 0, 0, false)); // empty print area
}

TEST_F(SimulationDriver, PhysicalScaleAndPrintArea)
{
    // 600 dpi, 10 finished dents per centimetre: a dent is round(23.62) = 24
    // pixels and 100 mm of print area are 100 dents.
    TenDentsPerCm();
    int64_t width = 0;
    // The hook runs when target 13 delivers, so width records OutputWidth as the output stage sees
    // it.
    SimulationDriverHooks().Outputs[13] = [&] { width = OutputWidth; };
    SimulationTarget = 13;
    ASSERT_TRUE(dm.SimulateFabric(10, true, 100, 50, 0, 0, false));
    EXPECT_EQ(DentPixelWidth, 24);
    // 100 dents × 24 pixels = 2,400.
    EXPECT_EQ(width, 2400);
    EXPECT_EQ(OutputWidth, 2400);
    EXPECT_EQ(PrintWidth, 100.0f);
    EXPECT_EQ(PrintHeight, 50.0f);
    // 20 picks per centimetre: round(600 × 10 / (20 × 25.4)) = 12 rows a pick,
    // 100 picks in 50 mm.
    EXPECT_EQ(PickPixelHeights[0], 12);
    // 100 picks × 12 rows = 1,200.
    EXPECT_EQ(OutputHeight, 1200);
    EXPECT_EQ(SeparatorPixels, 0);
    Separator = 75;
    ASSERT_TRUE(dm.SimulateFabric(10, true, 100, 50, 0, 0, false));
    // Setting Separator to 75 gives 12 separator pixels at this scale.
    EXPECT_EQ(SeparatorPixels, 12);
}

TEST_F(SimulationDriver, YarnSizeScale)
{
    data::RenderMethodZero = false;
    SetYarn(data::WarpYarns[0][0], 0.5);
    SetYarn(data::WeftYarns[0][0], 2.0);
    int32_t warpRows = 0, weftRows = 0;
    SimulationDriverHooks().Outputs[13] = [&] {
        warpRows = ScaledWarpPictures[0]->GetWidth();       // turned: the width is the thickness
        weftRows = std::abs(ScaledWeftPictures[0]->GetHeight());
    };
    SimulationTarget = 13;
    struct Case {
        int32_t yarnSize, pixels;
    };
    // Sizes 0 and −5 give the same 10 pixels as size 10, so non-positive yarn sizes act as 10,
    // while size 4 is used as given.
    for (const Case& c : {Case{10, 10}, Case{0, 10}, Case{-5, 10}, Case{4, 4}}) {
        ASSERT_TRUE(Simulate(20, 20, c.yarnSize)) << dialogs.LastText();
        EXPECT_EQ(YarnPixels, c.pixels) << c.yarnSize;
        EXPECT_EQ(ThinnestYarn, 0);
        EXPECT_EQ(ThickestYarn, 16);
        EXPECT_EQ(warpRows, c.pixels);     // 0.5 mm: the thinnest
        EXPECT_EQ(weftRows, 4 * c.pixels); // 2.0 mm: 20 pixels per mm at size 10
    }
    // The thickest beyond YarnVariation percent: the thinnest shrinks so that
    // the thickest stays at the limit (2.0 / 0.5 = 4 > 3).
    data::YarnVariation = 300;
    ASSERT_TRUE(Simulate(20, 20, 10));
    EXPECT_EQ(YarnPixels, 8); // round(300 × 10 × 0.5 / 200) = round(7.5)
}

TEST_F(SimulationDriver, OptimizedResolution)
{
    data::OptimizedDPI = true;
    SetYarn(data::WarpYarns[0][0], 0.2);
    SetYarn(data::WeftYarns[0][0], 1.0);
    ASSERT_TRUE(Simulate(5, 5)) << dialogs.LastText();
    // 1.0 / 0.2 = 5 > 4: p = round(400 × 11 × 0.2 / 100) = 9.
    EXPECT_EQ(SimulationResolution, 1143);
    // At 0.4 / 0.2 = 2 the ratio is not above 4, so p stays 11.
    SetYarn(data::WeftYarns[0][0], 0.4);
    ASSERT_TRUE(Simulate(5, 5));
    EXPECT_EQ(SimulationResolution, 1397); // round(11 × 25.4 / 0.2)
}

TEST_F(SimulationDriver, BandsFitTheMemoryBudget)
{
    // 20,000 × 20,000 pixels with a 1,000 MB budget: 8 bands of 2,500 rows.
    TMemoryFigures m;
    // Figures are in MB: 2,024 available less a 1,024 reserve leaves 1,000, which is below the
    // 1,024 limit passed in.
    m.AvailablePhys = 2024;
    m.TotalPhys = 4096; // reserve 1,024
    m.AvailableVirtual = int64_t(1) << 30;
    const int64_t budget = BandBudgetBytes(m, true, 1024);
    EXPECT_EQ(budget, 1000LL * 1000000);
    // 2,500 rows a band, and 20,000 / 2,500 = 8 bands.
    EXPECT_EQ(BandRowsFor(budget, 20000, 20000), 2500);
    EXPECT_EQ(BandBudgetBytes(m, true, 500), 500LL * 1000000);   // "Memory Limit"
    m.AvailablePhys = 100;
    // 100 MB available is less than the reserve, so the 300 MB floor applies.
    EXPECT_EQ(BandBudgetBytes(m, false, 0), 300LL * 1000000);    // never below 300 MB
    m.TotalPhys = 1000;
    m.AvailablePhys = 900;                                       // reserve: half of the total
    // 900 − 500 (half of 1,000) = 400 MB.
    EXPECT_EQ(BandBudgetBytes(m, false, 0), 400LL * 1000000);
    EXPECT_EQ(BandRowsFor(budget, 1000, 1000), 1000);             // fits: one band
    EXPECT_EQ(BandRowsFor(100, 1000, 1000), 1);                  // never 0 rows

    // The same through the driver, with buffers that are only recorded.
    simtest::SetMemory(2024, 4096);
    std::vector<std::pair<int32_t, int32_t>> sized;
    // Records each requested size and reports success without allocating, so 20,000-pixel pictures
    // cost nothing.
    SimulationMemoryHooks().SizeBitmap = [&](imaging::TBitmap32&, int32_t w, int32_t h) {
        sized.emplace_back(w, h);
        return true;
    };
    SimulationMemoryHooks().NewLayer = [](imaging::TDibImage&, int32_t, int32_t, int32_t) { return true; };
    SimulationTarget = 16; // no size rule: the size is ours
    OutputWidth = OutputHeight = 20000;
    ASSERT_TRUE(Simulate()) << dialogs.messages.size() << " " << dialogs.LastText();
    EXPECT_EQ(BandRows, 2500);
    EXPECT_EQ(BandCount, 8);
    EXPECT_FALSE(PartialLastBand);
    ASSERT_EQ(sized.size(), 1u);
    // Only the working buffer is sized, and only to one band rather than the whole picture.
    EXPECT_EQ(sized[0], std::make_pair(20000, 2500));

    // With 20,001 rows, 8 full bands cover 20,000 and leave a last band of one row.
    OutputHeight = 20001;
    ASSERT_TRUE(Simulate());
    EXPECT_EQ(BandCount, 8);
    EXPECT_TRUE(PartialLastBand);
    EXPECT_EQ(LastBandRows, 1);
}

TEST_F(SimulationDriver, WorkingBufferIsHalvedOnceBeforeRefusing)
{
    std::vector<int32_t> rows;
    // Every allocation fails, so the driver must try once more at half the rows and then refuse.
    SimulationMemoryHooks().SizeBitmap = [&](imaging::TBitmap32&, int32_t, int32_t h) {
        rows.push_back(h);
        return false;
    };
    ASSERT_FALSE(Simulate());
    EXPECT_TRUE(SimulationFailed);
    EXPECT_EQ(dialogs.LastText(), data::TextById("IDS_1176"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], rows[0] / 2);
    EXPECT_TRUE(SimulationBuffer.Empty());

    // The effect buffer failing (felting on) halves once more.
    rows.clear();
    FeltingOn = 1;
    // With felting on, an effect buffer is also sized; since only SimulationBuffer succeeds, four
    // size requests are made in all before refusing.
    SimulationMemoryHooks().SizeBitmap = [&](imaging::TBitmap32& b, int32_t, int32_t h) {
        rows.push_back(h);
        return &b == &SimulationBuffer;
    };
    ASSERT_FALSE(Simulate());
    EXPECT_EQ(rows.size(), 4u);
    FeltingOn = 0;

    // After the refusal, a yarn-file picture that fits is made normally.
    ResetSimulationMemoryHooks();
    SimulationTarget = 6;
    SimulationResolution = 100;
    bool delivered = false;
    // Checked while the output runs: the buffer spans the whole output width and the warp layer
    // exists.
    SimulationDriverHooks().Outputs[6] = [&] {
        delivered = true;
        EXPECT_EQ(SimulationBuffer.Width(), OutputWidth);
        EXPECT_TRUE(WarpLayer.HasImage());
    };
    EXPECT_TRUE(Simulate());
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(SimulationFailed);
    // Both the buffer and the warp layer are released once the output is done.
    EXPECT_TRUE(SimulationBuffer.Empty()); // freed at the end
    EXPECT_FALSE(WarpLayer.HasImage());
}

TEST_F(SimulationDriver, LayerFailureIsRefusedWithItsMessage)
{
    // Only 32-bit layers are made, so any other depth fails; the refusal must show IDS_1177 and
    // leave the weft layer and the buffer empty.
    SimulationMemoryHooks().NewLayer = [](imaging::TDibImage& d, int32_t w, int32_t h, int32_t bits) {
        return bits == 32 && imaging::NewDib32(&d, w, h); // index maps fail
    };
    EXPECT_FALSE(Simulate());
    EXPECT_EQ(dialogs.LastText(), data::TextById("IDS_1177"));
    EXPECT_FALSE(WeftLayer.HasImage());
    EXPECT_TRUE(SimulationBuffer.Empty());
}

TEST_F(SimulationDriver, OutputSwitch)
{
    std::vector<int32_t> reached;
    // Outputs 0 to 13 each record their target when reached.
    for (int32_t t = 0; t < 14; ++t)
        SimulationDriverHooks().Outputs[static_cast<size_t>(t)] = [&reached, t] { reached.push_back(t); };
    int32_t windowCalls = 0;
    // Stands in for the window and reports a 150 × 75 picture control.
    SimulationDriverHooks().ShowSimulationWindow = [&](int32_t& w, int32_t& h) {
        ++windowCalls;
        w = 150;
        h = 75;
    };
    // Every target succeeds and lays picks and ends, but among these only 0, 6 and 13 reach an
    // output, and only target 0 opens the window.
    for (int32_t t : {0, 3, 6, 13, 14, 15}) {
        SimulationTarget = t;
        EXPECT_TRUE(Simulate()) << t << ": " << dialogs.LastText();
        EXPECT_GT(PicksLaid, 0) << t;
        EXPECT_GT(EndsLaid, 0) << t;
        // The whole repeat of target 14 is at least 320 rows; target 15 gives inches.
        if (t == 14) {
            EXPECT_EQ(OutputHeight, 320);
        }
        if (t == 15) {
            // Target 15 gives PrintHeight in inches: output rows over 600 dpi.
            EXPECT_FLOAT_EQ(PrintHeight, static_cast<float>(OutputHeight / 600.0L));
        }
    }
    EXPECT_EQ(reached, (std::vector<int32_t>{0, 6, 13}));
    EXPECT_EQ(windowCalls, 1);

    // Target 0 renders the window's picture control: 150 × 75 window pixels
    // at 3 pixels per millimetre are 50 × 25 mm.
    SimulationTarget = 0;
    ASSERT_TRUE(Simulate());
    EXPECT_EQ(DisplayWidth, 150);
    EXPECT_EQ(DisplayHeight, 75);
    // 150 window pixels at 3 per millimetre are 50 mm, rendered as the dents in 50 mm times the
    // dent width.
    EXPECT_EQ(OutputWidth, static_cast<int64_t>(DentsIn(50)) * DentPixelWidth);

    // An output that raises: the clean-up still runs and the exception passes.
    SimulationTarget = 13;
    // Even when the output throws, the buffer and the pick placements must be released before the
    // exception leaves Simulate.
    SimulationDriverHooks().Outputs[13] = [] { throw std::runtime_error("band failed"); };
    EXPECT_THROW(Simulate(), std::runtime_error);
    EXPECT_TRUE(SimulationBuffer.Empty());
    EXPECT_TRUE(PickPlacement.empty());
}

TEST_F(SimulationDriver, DoublePicksAroundTheCall)
{
    // With NeedleLoom set, the double-pick call doubles PicksInRepeat to 8 during the run and puts
    // 4 back afterwards.
    data::NeedleLoom = true;
    PicksInRepeat = 4;
    int32_t during = 0;
    SimulationDriverHooks().Outputs[13] = [&] { during = PicksInRepeat; };
    SimulationTarget = 13;
    EXPECT_TRUE(dm.SimulateFabricDoublePicks(10, true, 20, 20, 0, 0, false)) << dialogs.LastText();
    EXPECT_EQ(during, 8);
    EXPECT_EQ(PicksInRepeat, 4);

    PicksInRepeat = MaxTableEntries / 2 + 1; // cannot be doubled
    EXPECT_FALSE(dm.SimulateFabricDoublePicks(10, true, 20, 20, 0, 0, false));
    EXPECT_TRUE(SimulationFailed);
    EXPECT_EQ(dialogs.LastText(), data::TextById("SIM_DOUBLE_PICKS"));
    // The refused call leaves PicksInRepeat as it was.
    EXPECT_EQ(PicksInRepeat, MaxTableEntries / 2 + 1);
}

TEST_F(SimulationDriver, SameSeedLaysOutTheSame)
{
    // Irregularity makes placement depend on the random generator, so the seed decides the layout.
    data::WarpYarns[0][0].Irregularity = 20;
    data::WeftYarns[0][0].Irregularity = 20;
    std::vector<TPickPlacement> picks;
    std::vector<TEndPlacement> ends;
    // Placements are copied during the output because the driver empties PickPlacement when it
    // finishes.
    SimulationDriverHooks().Outputs[13] = [&] {
        picks.assign(PickPlacement.begin(), PickPlacement.begin() + PicksLaid);
        ends.assign(EndPlacement.begin(), EndPlacement.begin() + EndsLaid);
    };
    SimulationTarget = 13;
    auto run = [&] {
        // Reseeding before each run is what makes the two runs comparable.
        platform::RandSeed = 777;
        EXPECT_TRUE(Simulate(30, 30));
        return std::make_pair(picks, ends);
    };
    const auto first = run();
    const auto second = run();
    ASSERT_FALSE(first.first.empty());
    ASSERT_EQ(first.first.size(), second.first.size());
    ASSERT_EQ(first.second.size(), second.second.size());
    for (size_t i = 0; i < first.first.size(); ++i) {
        EXPECT_EQ(first.first[i].Row, second.first[i].Row);
        EXPECT_EQ(first.first[i].Size, second.first[i].Size);
        EXPECT_EQ(first.first[i].Offset, second.first[i].Offset);
    }
    for (size_t i = 0; i < first.second.size(); ++i) {
        EXPECT_EQ(first.second[i].Column, second.second[i].Column);
        EXPECT_EQ(first.second[i].Size, second.second[i].Size);
        EXPECT_EQ(first.second[i].Offset, second.second[i].Offset);
    }
}

TEST_F(SimulationDriver, HostileFabricsEndWithAResultOrARefusal)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        // area is passed as both the print width and the print height.
        long double area;
    };
    const Case cases[] = {
        {"repeats of 1", [] { ThreadingRepeat = WarpSequenceLength = WeftSequenceLength = PicksInRepeat = 1; }, 20},
        {"repeats of 50,000",
         [] {
             ThreadingRepeat = WarpSequenceLength = WeftSequenceLength = PickTableLength = MaxTableEntries;
             TotalEnds = MaxTableEntries;
         },
         20},
        {"one dent of every end", [] { DentMarkers.fill(0); DentingRepeat = 1; }, 200},
        {"one insertion of every pick", [] { PickFlags.fill(1); PickTableLength = 1; }, 200},
        {"weft density near 0", [] { WeftDensities.fill(1e-9L); }, 20},
        {"weft density huge", [] { WeftDensities.fill(1e9L); }, 20},
        {"reed near 0", [] { ReedNumber = 1e-12L; }, 20},
        {"reed huge", [] { ReedNumber = 1e12L; }, 20},
        {"zoom 30 % on a large area", [] { SimulationZoom = 0.3; }, 1000},
        {"huge area", [] {}, 1e12L},
        {"zero calibration width", [] { data::ScreenCalibrationWidth = 0; }, 20},
        {"huge empty dents", [] { EmptyDents.fill(std::numeric_limits<int32_t>::max()); }, 20},
        {"negative empty dents", [] { EmptyDents.fill(-5); }, 20},
        {"weft slots beyond the yarns", [] { WeftSequence.fill(200); }, 20},
        {"warp slots beyond the yarns", [] { WarpSequence.fill(9); }, 20},
        {"no weft at all", [] { WeftSequence.fill(255); }, 20},
        {"irregularity extreme", [] { data::WarpYarns[0][0].Irregularity = std::numeric_limits<int32_t>::max(); }, 20},
        {"tiny yarn", [] { data::WarpYarns[0][0].NmCount = 1e30L; }, 20},
        {"separator 100 on a narrow dent", [] { Separator = 100; ReedNumber = 1000; }, 20},
        {"density zones everywhere", [] { for (int i = 0; i < 16; ++i) PickDensityZone[i] = static_cast<uint8_t>(i); DensityZoneLength = 16; data::PreciseDensities = true; }, 50},
        {"needle loom", [] { data::NeedleLoom = true; LeftSelvedgeEnds = RightSelvedgeEnds = 1001; }, 50},
    };
    // Each case runs at targets 3 and 14 from a fresh SetUp, with allocation hooks that succeed
    // without allocating, so huge sizes cost no memory.
    for (const Case& c : cases) {
        for (int32_t target : {3, 14}) {
            SetUp();
            simtest::SetMemory(2000, 4000);
            SimulationMemoryHooks().SizeBitmap = [](imaging::TBitmap32&, int32_t, int32_t) { return true; };
            SimulationMemoryHooks().NewLayer = [](imaging::TDibImage&, int32_t, int32_t, int32_t) { return true; };
            c.set();
            SimulationTarget = target;
            dialogs.messages.clear();
            const auto start = std::chrono::steady_clock::now();
            const bool ok = Simulate(c.area, c.area);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // Each run must end within 20 s, its result must agree with SimulationFailed, and a
            // refusal must show a message.
            EXPECT_LT(seconds, 20.0) << c.name;
            EXPECT_EQ(ok, !SimulationFailed) << c.name;
            if (!ok) {
                EXPECT_FALSE(dialogs.messages.empty()) << c.name << " " << target;
            }
            // At most the two diagnostics and the refusal.
            EXPECT_LE(dialogs.messages.size(), 3u) << c.name << " " << target;
        }
    }
}

TEST_F(SimulationDriver, DiagnosticShownOncePerCall)
{
    // Every end names slot 5, which is out of range, yet the call succeeds and shows the French
    // diagnostic once rather than once per end.
    WarpSequence.fill(5); // only slot 0 is in use
    ASSERT_TRUE(Simulate());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.LastText().rfind("Fil en cours 5 zone ", 0), 0u) << dialogs.LastText();
    EXPECT_TRUE(EndsWith(dialogs.LastText(), " hors limite !"));
}

TEST_F(SimulationDriver, PileNeedsTheEffectBuffer)
{
    EXPECT_FALSE(AnyYarnHasPile());
    data::WeftYarns[0][0].HairDensity = 3;
    EXPECT_TRUE(AnyYarnHasPile());
    // Only slots in use count: hair on weft slot 1 alone does not.
    data::WeftYarns[0][1].HairDensity = 3; // a slot not in use
    data::WeftYarns[0][0].HairDensity = 0;
    EXPECT_FALSE(AnyYarnHasPile());
    // A warp hair density of 1 is enough for the effect buffer to exist during the output.
    data::WarpYarns[0][0].HairDensity = 1;
    bool effect = false;
    SimulationDriverHooks().Outputs[13] = [&] { effect = !EffectBuffer.Empty(); };
    SimulationTarget = 13;
    ASSERT_TRUE(Simulate());
    EXPECT_TRUE(effect);
}

} // namespace
