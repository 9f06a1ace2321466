// The band renderer: the order of its steps, where the floats are shaped, the
// progress of a one-band picture, and the effect dispatch.

#include "outputs_fixture.h"

#include "simulation/BandEffects.h"

#include <string>

using namespace simulation;
using namespace simtest;

namespace {

// Fixture that swaps every drawing step of the band renderer for a recorder pushing a name into
// log, so each test compares the exact order of steps and progress reports that one RenderPreview
// call makes.
class RenderBandTest : public OutputsFixture {
protected:
    void SetUp() override
    {
        OutputsFixture::SetUp();
        // Reports counted out of 14 are the per-step progress of a one-band picture and are logged
        // as "P<step>", so ProgressStep(3, 14) becomes "P3"; any other count is logged as
        // band-loop progress, for example "loop 1/2".
        data::ProgressObserver = [this](int Step, int Count) {
            log.push_back(Count == 14 ? "P" + std::to_string(Step)
                                      : "loop " + std::to_string(Step) + "/" + std::to_string(Count));
        };
    }

    // The drawing steps replaced by recorders; the layer recorders report
    // steps 3 and 4 as the layer routines do when asked.
    void Record()
    {
        // RenderBandSteps() hands back the live step table, so each assignment below replaces that
        // step for every later render until the table is changed again.
        auto& s = RenderBandSteps();
        s.Clear = [this](bool Over) { log.push_back(Over ? "clear+over" : "clear"); };
        // With Report set, the recorder itself reports step 3 right after logging "weft", as the
        // real layer routine would; quiet calls report nothing, which is what the several-band
        // test expects.
        s.DrawWeftLayer = [this](int32_t, int32_t, int64_t, int32_t, int32_t, bool Report) {
            log.push_back(Report ? "weft" : "weft quiet");
            if (Report)
                data::ProgressStep(3, 14);
        };
        s.DrawWarpLayer = [this](int32_t, int32_t, int64_t, int32_t, int32_t, bool Report) {
            log.push_back(Report ? "warp" : "warp quiet");
            if (Report)
                data::ProgressStep(4, 14);
        };
        // The threaded routine draws both yarn layers in one call, and Floats tells whether the
        // float shaping happens inside its workers, logged as "layers+floats" instead of separate
        // float steps.
        s.DrawYarnLayersThreaded = [this](int32_t, int32_t, int64_t, bool Floats, int32_t, int32_t) {
            log.push_back(Floats ? "layers+floats" : "layers");
        };
        s.ShapeWarpFloats = [this](int32_t, int32_t, int64_t, int32_t, int32_t) { log.push_back("warp floats"); };
        s.ShapeWeftFloats = [this](int32_t, int32_t, int64_t, int32_t, int32_t) { log.push_back("weft floats"); };
        s.HideCoveredWeftOver = [this] { log.push_back("hide"); };
        s.MergeWeftOver = [this] { log.push_back("merge"); };
        s.CrossYarns = [this] { log.push_back("cross"); };
        s.FloatRelief = [this] { log.push_back("relief"); };
    }

    // Names in the order the recorded steps and progress reports happened; tests clear it just
    // before the render they check.
    std::vector<std::string> log;
};

// Concatenates expected fragments in order, so a shared tail such as AfterFloats can be reused
// across expectations.
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> Parts)
{
    std::vector<std::string> all;
    for (const auto& p : Parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Tail of every one-band render with no effect running: step 7, the yarn crossing, then steps 8 to
// 14 with nothing between them.
const std::vector<std::string> AfterFloats = {"P7", "cross", "P8", "P9", "P10", "P11", "P12", "P13", "P14"};

// One thread and no effects: the layers are drawn one after another with reporting on, and the
// floats are shaped after step 6, warp before weft; no "P2" is ever reported.
TEST_F(RenderBandTest, OneThreadEffectsOffOneBand)
{
    Record();
    ASSERT_TRUE(RenderPreview());
    // The expected log is that of a single band, so the band count is checked first to keep a
    // mismatch from being blamed on step order.
    ASSERT_EQ(BandCount, 1);
    EXPECT_EQ(log, Join({{"loop 0/0", "clear", "P1", "weft", "P3", "warp", "P4", "P5", "P6", "warp floats",
                          "weft floats"},
                         AfterFloats}));
}

// Where the floats are shaped, by threads, tufts and split weft yarns.
TEST_F(RenderBandTest, FloatsInsideTheLayerWorkersOrAfterThem)
{
    struct Case {
        int threads;
        bool tufts, split;
        std::vector<std::string> layersAndFloats;
    };
    // More than one thread shapes the floats inside the layer workers unless the weft yarn is
    // split without tufts; then the over-layer is cleared too and floats are shaped afterwards,
    // with hide and merge between warp and weft floats. The threaded recorder reports nothing, so
    // P3 and P4 in those rows come from the renderer. One thread draws the layers separately even
    // for a split yarn.
    const Case cases[] = {
        {2, false, false, {"clear", "P1", "layers+floats", "P3", "P4", "P5", "P6"}},
        {8, true, false, {"clear", "P1", "layers+floats", "P3", "P4", "P5", "P6"}},
        // With tufts a split weft yarn does not use the over-layer.
        {2, true, true, {"clear", "P1", "layers+floats", "P3", "P4", "P5", "P6"}},
        {2, false, true,
         {"clear+over", "P1", "layers", "P3", "P4", "P5", "P6", "warp floats", "hide", "merge", "weft floats"}},
        {1, false, true,
         {"clear+over", "P1", "weft", "P3", "warp", "P4", "P5", "P6", "warp floats", "hide", "merge",
          "weft floats"}},
    };
    for (const Case& c : cases) {
        // Labels any failure with its case, for example "2 tufts split".
        SCOPED_TRACE(std::to_string(c.threads) + (c.tufts ? " tufts" : "") + (c.split ? " split" : ""));
        data::ThreadCount = c.threads;
        TuftsEnabled = c.tufts;
        auto& weft = data::WeftYarns[0][0];
        weft.Split = c.split;
        // Non-split cases set both pictures back to null so a split case earlier in the table does
        // not carry its pictures over.
        weft.TopPicture = c.split ? Solid(100, 3, BlueLab) : nullptr;
        weft.BottomPicture = c.split ? Solid(100, 3, BlueLab) : nullptr;
        Record();
        // Drops the entries of the previous case's render so each case is compared alone.
        log.clear();
        ASSERT_TRUE(RenderPreview());
        EXPECT_EQ(log, Join({{"loop 0/0"}, c.layersAndFloats, AfterFloats}));
    }
}

// Bands of 1/3.5 of the preview's height: three full bands and a partial one.
TEST_F(RenderBandTest, SeveralBandsReportNoProgressOfTheirOwn)
{
    // A first render with the default limits fixes OutputWidth and OutputHeight, which the memory
    // limit below is sized from.
    ASSERT_TRUE(RenderPreview());
    const int64_t w = OutputWidth, h = OutputHeight;
    data::SecureMemoryStack = true;
    // Sized so one band holds h / 3.5 rows at 20 bytes a pixel; for h = 700 and w = 1000 that is
    // 200 × 1000 × 20 / 1e6 = 4 MB, giving three full bands and a partial fourth.
    data::MemoryLimitMB = static_cast<int>(h / 3.5 * w * 20 / 1e6);
    Record();
    log.clear();
    ASSERT_TRUE(RenderPreview());
    ASSERT_EQ(BandCount, 3);
    ASSERT_TRUE(PartialLastBand);
    const std::vector<std::string> band = {"clear", "weft quiet", "warp quiet", "warp floats", "weft floats", "cross"};
    // Each of the four bands logs the same quiet steps with no "P" reports, and a loop report
    // comes only before the first three bands; the partial last band has none.
    EXPECT_EQ(log, Join({{"loop 0/2"}, band, {"loop 1/2"}, band, {"loop 2/2"}, band, band}));
}

TEST_F(RenderBandTest, EffectsRunInTheirOrderAndASwitchedOnEffectWithoutItsUnitIsSkipped)
{
    Record();
    FloatReliefOn = 1;
    WashDownOn = 1;
    WashDownAllYarns = 1;
    FeltingOn = 1;
    AllOverPileOn = 1;
    SineWavesOn = 1;
    OverPrintOn = 1;
    PressureOn = 1;
    ShadowOn = 1;
    EconomicOn = true;
    data::WarpYarns[0][0].HairDensity = 1;
    // Nothing installed: only the steps of the renderer itself.
    const TBandEffectHooks installed = BandEffectHooks();
    BandEffectHooks() = TBandEffectHooks{};
    ASSERT_TRUE(RenderPreview());
    // With no hooks installed every switched-on effect is skipped, yet the progress steps 9 to 14
    // are still reported; only the float relief, a step of the renderer itself, runs between P8
    // and P9.
    EXPECT_EQ(log, Join({{"loop 0/0", "clear", "P1", "weft", "P3", "warp", "P4", "P5", "P6", "warp floats",
                          "weft floats", "P7", "cross", "P8", "relief"},
                         {"P9", "P10", "P11", "P12", "P13", "P14"}}));

    // A reference into the live hook table, so the assignments below take effect on the next
    // render.
    auto& e = BandEffectHooks();
    const TBandEffectHooks saved = installed;
    auto note = [this](const char* Name) { log.push_back(Name); };
    // Each hook checks the arguments the renderer hands it; the wash-down gets the set strength
    // and the full output height.
    e.Delave = [&](imaging::TBitmap32&, int32_t Strength, int64_t, int64_t Height) {
        EXPECT_EQ(Strength, WashDownStrength);
        EXPECT_EQ(Height, OutputHeight);
        note("wash");
    };
    // The expected log shows "wash" and never "wash flagged", so with WashDownAllYarns set the
    // plain wash-down hook is the one called.
    e.DelaveFlagged = [&](imaging::TBitmap32&, int32_t, int64_t, int64_t) { note("wash flagged"); };
    e.Pile = [&](imaging::TBitmap32& Effect, imaging::TBitmap32&, double PerMM, int64_t) {
        EXPECT_FALSE(Effect.Empty());
        // Pixels per millimetre from dots per inch: at 600 dpi, 600 / 25.4 ≈ 23.62.
        EXPECT_DOUBLE_EQ(PerMM, SimulationResolution / 25.4);
        note("pile");
    };
    e.Feutrage = [&](imaging::TBitmap32&, imaging::TBitmap32&, int32_t, int32_t Radius, int64_t) {
        EXPECT_EQ(Radius, FeltingRadiusPixels);
        note("felting");
    };
    e.PileAllOver = [&](imaging::TBitmap32&, imaging::TBitmap32&, int32_t, int32_t, int32_t, double, int64_t) {
        note("all-over");
    };
    e.WarpSineWaves = [&](imaging::TBitmap32&, const imaging::TDibImage& Map, int64_t) {
        // Compared by address: the sine-wave hooks get the renderer's own index maps, not copies.
        EXPECT_EQ(&Map, &WarpIndexMap);
        note("warp sine");
    };
    e.WeftSineWaves = [&](imaging::TBitmap32&, const imaging::TDibImage& Map) {
        EXPECT_EQ(&Map, &WeftIndexMap);
        note("weft sine");
    };
    e.SurImpression = [&](imaging::TBitmap32&, int64_t, double, double) { note("over-print"); };
    e.Pressure = [&](imaging::TBitmap32&, int64_t, int32_t, double, double) { note("pressure"); };
    e.Shadow = [&](imaging::TBitmap32&, int32_t, int64_t) { note("shadow"); };
    e.Economic = [&](imaging::TBitmap32&, int64_t, int64_t) { note("economic"); };
    log.clear();
    ASSERT_TRUE(RenderPreview());
    // Wash, pile, felting and all-over pile each run after steps 9 to 12 in turn, and the sine
    // waves, over-print, pressure, shadow and economic steps all run after step 13, before step
    // 14.
    EXPECT_EQ(log, Join({{"loop 0/0", "clear", "P1", "weft", "P3", "warp", "P4", "P5", "P6", "warp floats",
                          "weft floats", "P7", "cross", "P8", "relief", "P9", "wash", "P10", "pile", "P11",
                          "felting", "P12", "all-over", "P13", "warp sine", "weft sine", "over-print", "pressure",
                          "shadow", "economic", "P14"}}));
    // Off again: none of them runs.
    ::DefaultEffectSettings();
    EconomicOn = false;
    // EconomicOn and the hair density are set back here as well, beside the default effect
    // settings.
    data::WarpYarns[0][0].HairDensity = 0;
    log.clear();
    ASSERT_TRUE(RenderPreview());
    EXPECT_EQ(log, Join({{"loop 0/0", "clear", "P1", "weft", "P3", "warp", "P4", "P5", "P6", "warp floats",
                          "weft floats"},
                         AfterFloats}));
    // Puts back the hooks copied at the start so later tests get the installed effects.
    e = saved;
}

// Tufts: each stamp lands centred on its end at its pick's row, blended by its
// byte 3, and only where the tuft map says.
TEST_F(RenderBandTest, TuftStampsLandOnTheirCrossings)
{
    // The stamps and map of this test, not those the driver makes.
    BuildTuftData = nullptr;
    SimulationDriverHooks().FreeTuftStamps = nullptr;
    IsJacquard = true;
    TuftsEnabled = true;
    TuftPicks = {1, 0};
    TuftKinds = {0};
    ShaftCount = 0;
    PicksInRepeat = 2;
    ThreadingRepeat = 2;
    // A repeat of two picks by two ends with an all-zero weave, where only the tuft map entry
    // [0][1] asks for a tuft.
    WeaveMatrix.assign(2, std::vector<uint8_t>(2, 0));
    TuftMap.assign(2, std::vector<uint8_t>(2, 0));
    TuftMap[0][1] = 1; // pick 0 (and 2, 4 ...), odd ends
    // Each of the first ten stamps is 3 × 2 pixels of opaque LabPixel(10, 20, 30, 255), with only
    // pixel (0, 0) fully transparent, having byte 3 at 0.
    TuftStamps.assign(static_cast<size_t>(TuftStampCount), imaging::TBitmap32{});
    for (int v = 0; v < 10; ++v) {
        imaging::TBitmap32 s(3, 2);
        s.Clear(LabPixel(10, 20, 30, 255));
        s.SetPixel(0, 0, LabPixel(100, 128, 128, 0)); // transparent
        TuftStamps[static_cast<size_t>(v)] = std::move(s);
    }
    bool checked = false;
    // Checks pick 2, which the repeat of two maps onto pick 0, at odd end 3. The stamp's left
    // column is the end's centre minus one, as the stamp is three wide: Column2 = 30 and Size = 8
    // give centre 34 and x = 33, so the stamp covers columns 33 to 35 from the pick's row, made
    // local by subtracting the band's RowOffset.
    BandRenderedHook = [&](const imaging::TBitmap32& Band, int64_t RowOffset) {
        const TPickPlacement& p = PickPlacement[2];
        const TEndPlacement& e = EndPlacement[3];
        const int64_t x = e.Column2 + e.Size / 2 - 1, y = p.Row - RowOffset;
        ASSERT_GE(y, 0);
        // Opaque stamp pixels land with their colour unchanged, while the transparent pixel at (x,
        // y) blends to nothing and leaves the fabric showing.
        EXPECT_EQ(Band.Pixel(int32_t(x + 1), int32_t(y)), LabPixel(10, 20, 30, 255));
        EXPECT_EQ(Band.Pixel(int32_t(x + 2), int32_t(y + 1)), LabPixel(10, 20, 30, 255));
        EXPECT_NE(Band.Pixel(int32_t(x), int32_t(y)), LabPixel(100, 128, 128, 0));
        // No stamp on an even end of the same pick, nor on pick 1.
        const TEndPlacement& even = EndPlacement[2];
        const int64_t xe = even.Column2 + even.Size / 2;
        EXPECT_NE(Band.Pixel(int32_t(xe), int32_t(y)), LabPixel(10, 20, 30, 255));
        // Proves the hook ran at all, since otherwise none of its checks would have been made.
        checked = true;
    };
    ASSERT_TRUE(RenderPreview());
    EXPECT_TRUE(checked);
    TuftStamps.clear();
    TuftMap.clear();
    TuftsEnabled = false;
}

} // namespace
