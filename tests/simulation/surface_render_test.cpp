// The surface effects in whole simulations: every effect on gives the same
// bytes for any thread count, and the driver prepares the picture scales.

#include "outputs_fixture.h"

#include "data/DataModule.h"
#include "simulation/BandEffects.h"
#include "simulation/SurfaceEffects.h"

#include <cstring>
#include <vector>

using namespace simulation;
using namespace simtest;

namespace {

// Fixture over the outputs fixture that swaps in the surface effect hooks for each test and, in
// TearDown, puts back the hooks and the pictures and flags that the tests here change.
class SurfaceRender : public OutputsFixture {
protected:
    void SetUp() override
    {
        OutputsFixture::SetUp();
        // The hooks are copied before InstallSurfaceEffects replaces them, so TearDown can restore
        // exactly what the fixture found.
        savedHooks = BandEffectHooks();
        InstallSurfaceEffects();
    }
    void TearDown() override
    {
        BandEffectHooks() = savedHooks;
        EconomicOn = false;
        // Emptying the pictures means a later test starts with no over-print, pressure or fiber
        // picture left from this one.
        OverPrintPicture.SetSize(0, 0);
        PressurePicture.FreeImage();
        data::FiberPicture.FreeImage();
        SineWarpYarns.fill(false);
        SineWeftYarns.fill(false);
        data::WarpYarns[0][0].Fades = false;
        OutputsFixture::TearDown();
    }

    // Every effect of the surface units switched on, with small pictures.
    void AllEffectsOn()
    {
        WashDownOn = 1;
        WashDownAllYarns = 1;
        WashDownStrength = 40;
        FeltingOn = 1;
        FeltingChance = 10;
        SineWavesOn = 1;
        SineWarpYarns[0] = true;
        SineWeftYarns[0] = true;
        ShadowOn = 1;
        // 13 × 11 one-byte fiber picture filled with (x × 37 + y × 91) mod 256, so neighbouring
        // pixels differ; pixel (1, 1), for example, is 128.
        data::FiberPicture.NewImage(13, 11, 8, imaging::BI_RGB, 256, 0, false, nullptr);
        for (int32_t y = 0; y < 11; ++y)
            for (int32_t x = 0; x < 13; ++x)
                data::FiberPicture.ScanLine(y)[x] = uint8_t((x * 37 + y * 91) % 256);
        OverPrintOn = 1;
        // 20 × 10 over-print picture whose last LabPixel component alternates between 255 and 10
        // with x + y; its 4 × 3 mm size sets the scale checked in the second test.
        OverPrintPicture.SetSize(20, 10);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x)
                OverPrintPicture.SetPixel(x, y, LabPixel(uint8_t(x * 10), 90, 200, uint8_t((x + y) % 2 ? 255 : 10)));
        OverPrintWidthMM = 4;
        OverPrintHeightMM = 3;
        PressureOn = 1;
        // 9 × 7 pressure picture of x × 25 + y × 5, which peaks at 230 and so fits a byte.
        PressurePicture.NewImage(9, 7, 8, imaging::BI_RGB, 256, 0, false, nullptr);
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 9; ++x)
                PressurePicture.ScanLine(y)[x] = uint8_t(x * 25 + y * 5);
        PressureWidthMM = 2;
        PressureHeightMM = 5;
        EconomicOn = true;
    }

    // The rendered bands of a preview at 100 dpi, from a fixed seed.
    std::vector<uint8_t> RenderedBytes()
    {
        std::vector<uint8_t> bytes;
        // Every delivered band is appended as raw bytes, so two renderings compare equal only if
        // their bands match in content and in order.
        BandRenderedHook = [&](const imaging::TBitmap32& Band, int64_t) {
            const auto* b = reinterpret_cast<const uint8_t*>(Band.Bits());
            bytes.insert(bytes.end(), b, b + Band.ByteSize());
        };
        // The seed is set again before every render so random effects repeat exactly from call to
        // call.
        platform::RandSeed = 4242;
        EXPECT_TRUE(RenderPreview());
        // The hook captures the local vector by reference, so it is cleared before that vector
        // goes out of scope.
        BandRenderedHook = nullptr;
        return bytes;
    }

    TBandEffectHooks savedHooks;
};

TEST_F(SurfaceRender, EveryEffectOnGivesTheSameBytesForOneTwoFourAndEightThreads)
{
    SetWeave(TWeave::Twill22);
    // Rendering with no effects, in one pass, kept to check that the effects change the bytes but
    // not their count.
    const std::vector<uint8_t> plain = RenderedBytes();
    // Three full bands and a partial one.
    data::SecureMemoryStack = true;
    // The budget fits about OutputHeight / 3.5 rows at 20 bytes a pixel, forcing the split into
    // several bands.
    data::MemoryLimitMB = static_cast<int>(OutputHeight / 3.5 * OutputWidth * 20 / 1e6);
    AllEffectsOn();
    std::vector<uint8_t> reference;
    for (int threads : {1, 2, 4, 8}) {
        data::ThreadCount = threads;
        const std::vector<uint8_t> bytes = RenderedBytes();
        ASSERT_FALSE(bytes.empty());
        ASSERT_GT(BandCount, 1);
        if (threads == 1) {
            reference = bytes;
            // The one-thread result becomes the reference and must differ from the plain render,
            // proving the effects ran.
            ASSERT_EQ(bytes.size(), plain.size());
            EXPECT_NE(bytes, plain);
            continue;
        }
        EXPECT_TRUE(bytes == reference) << threads << " threads";
    }
}

TEST_F(SurfaceRender, TheDriverScalesTheOverPrintAndPressurePicturesToTheFabric)
{
    AllEffectsOn();
    ASSERT_TRUE(RenderPreview());
    // Fabric pixels per millimetre across (dents per cm × dent width / 10) and along (pick height
    // × picks per cm / 10); each scale is picture pixels per mm over these, e.g. 20 px over 4 mm
    // is 5 px/mm.
    const long double across = FinishedDentsPerCm * DentPixelWidth / 10;
    const long double along = static_cast<long double>(PickPixelHeights[0]) * WeftFinishedDensity / 10;
    EXPECT_NEAR(OverPrintScaleX, double(20 / 4.0L / across), 1e-12);
    EXPECT_NEAR(OverPrintScaleY, double(10 / 3.0L / along), 1e-12);
    EXPECT_NEAR(PressureScaleX, double(9 / 2.0L / across), 1e-12);
    EXPECT_NEAR(PressureScaleY, double(7 / 5.0L / along), 1e-12);
    // No picture, or a size of 0: no scale, and the effect leaves the band.
    OverPrintPicture.SetSize(0, 0);
    PressureWidthMM = 0;
    ASSERT_TRUE(RenderPreview());
    EXPECT_EQ(OverPrintScaleX, 0);
    EXPECT_EQ(PressureScaleX, 0);
}

// The economic view leaves the top-right half of the fabric white (the
// pictures are stored bottom row first: the fabric's first row is at the
// bottom of the preview).
TEST_F(SurfaceRender, TheEconomicViewWhitensTheRegionOfTheWholeOutput)
{
    EconomicOn = true;
    std::vector<std::pair<int64_t, imaging::TBitmap32>> bands;
    data::SecureMemoryStack = true;
    ASSERT_TRUE(RenderPreview());
    // The first render sets OutputHeight and OutputWidth; the limit derived from them then allows
    // about 2.5 rows' worth per band.
    data::MemoryLimitMB = static_cast<int>(OutputHeight / 2.5 * OutputWidth * 20 / 1e6);
    BandRenderedHook = [&](const imaging::TBitmap32& Band, int64_t RowOffset) { bands.emplace_back(RowOffset, Band); };
    ASSERT_TRUE(RenderPreview());
    ASSERT_GT(bands.size(), 1u);
    // A pixel must be white when its row is below x × ratio; with width 101 and height 200 the
    // ratio is 2, so column 50 is white for rows 0 to 99.
    const float ratio = float(double(OutputHeight) / double(OutputWidth - 1));
    int64_t whiteBelow = 0, below = 0;
    for (const auto& [offset, band] : bands)
        for (int32_t y = 0; y < band.Height(); ++y)
            for (int32_t x = 0; x < band.Width(); ++x) {
                if (double(offset + y) < double(x) * ratio) {
                    ASSERT_EQ(band.Pixel(x, y), LabPixel(255, 128, 128, 255)) << x << "," << offset + y;
                } else {
                    ++below;
                    whiteBelow += band.Pixel(x, y) == LabPixel(255, 128, 128, 255);
                }
            }
    EXPECT_GT(below, 0);
    // The rest of the fabric must be mostly rendered: fewer than a tenth of its pixels may be
    // white.
    EXPECT_LT(whiteBelow, below / 10);
}

} // namespace
