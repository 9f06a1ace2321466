// The weave as it shows in the rendered bands (warp red, weft blue) and in
// the yarn-file previews.

#include "outputs_fixture.h"

#include <array>
#include <string>

using namespace simulation;
using namespace simtest;

namespace {

using WeaveRender = OutputsFixture;

// Red share of a rendered band, pixel by pixel: {red, blue, other} counts.
std::array<int64_t, 3> Shares(const imaging::TBitmap32& Band)
{
    std::array<int64_t, 3> n{};
    for (int32_t y = 0; y < Band.Height(); ++y)
        for (int32_t x = 0; x < Band.Width(); ++x) {
            const int c = ColourOf(uint8_t(Band.Pixel(x, y) >> 16));
            ++n[c < 0 ? 2 : size_t(c)];
        }
    return n;
}

// The red share of a preview from its mean blue byte (the identity screen
// profile puts b8 there): 1 all red, 0 all blue.
double PreviewRedShare(const imaging::TDibImage& Preview)
{
    double sum = 0;
    const int32_t w = Preview.GetWidth(), h = std::abs(Preview.GetHeight());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            sum += Preview.ScanLine(y)[x * 3];
    const double mean = sum / (double(w) * h);
    return (mean - 20) / (195 - 20);
}

// ---- the weave in the rendered bands ------------------------------------------------

TEST_F(WeaveRender, WeaveShowsInTheBandsAndThePreviews)
{
    for (TWeave weave : {TWeave::AllWarp, TWeave::AllWeft, TWeave::Plain, TWeave::Twill22}) {
        SCOPED_TRACE(int(weave));
        SetWeave(weave);
        // Per band: the colour of each pixel, and at the centre of each
        // crossing the yarn seen (by the slot in byte 3) against the band weave.
        std::array<int64_t, 3> pixels{};
        int64_t cells = 0, wrong = 0, pairs = 0, diag[2] = {0, 0};
        BandRenderedHook = [&](const imaging::TBitmap32& Band, int64_t RowOffset) {
            const auto s = Shares(Band);
            for (size_t i = 0; i < 3; ++i)
                pixels[i] += s[i];
            auto at = [&](int32_t e, int32_t p) {
                const TEndPlacement& ep = EndPlacement[size_t(e)];
                const TPickPlacement& pp = PickPlacement[size_t(p)];
                const int64_t x = ep.Column + ep.Size / 2, y = pp.Row + pp.Size / 2 - RowOffset;
                if (x < 0 || x >= Band.Width() || y < 0 || y >= Band.Height() || ep.Size < 3 || pp.Size < 3)
                    return -1;
                const uint32_t slot = Band.Pixel(int32_t(x), int32_t(y)) >> 24;
                return slot < 16 ? 0 : slot < 32 ? 1 : 2;
            };
            for (int32_t p = 0; p + 1 < PicksLaid; ++p)
                for (int32_t e = 1; e + 1 < EndsLaid; ++e) {
                    const int v = at(e, p);
                    if (v < 0)
                        continue;
                    ++cells;
                    wrong += v != (BandWeave[p][e] != 0 ? 1 : 0);
                    const int up = at(e + 1, p + 1), left = at(e - 1, p + 1);
                    if (up < 0 || left < 0)
                        continue;
                    ++pairs;
                    diag[0] += up == v;
                    diag[1] += left == v;
                }
        };
        ASSERT_TRUE(RenderArea(20, 20, 300));
        const double all = double(pixels[0] + pixels[1] + pixels[2]);
        ASSERT_GT(all, 0);
        const double red = pixels[0] / all, blue = pixels[1] / all;
        ASSERT_GT(cells, 100);
        EXPECT_LE(wrong, cells / 50) << "crossings showing the wrong yarn";
        switch (weave) {
        case TWeave::AllWarp:
            EXPECT_EQ(pixels[1], 0);
            EXPECT_GT(red, 0.9);
            break;
        case TWeave::AllWeft:
            EXPECT_EQ(pixels[0], 0);
            EXPECT_GT(blue, 0.9);
            break;
        case TWeave::Plain:
            EXPECT_GE(red, 0.25);
            EXPECT_GE(blue, 0.25);
            break;
        case TWeave::Twill22: {
            ASSERT_GT(pairs, 50);
            const double d0 = double(diag[0]) / pairs, d1 = double(diag[1]) / pairs;
            EXPECT_GT(std::max(d0, d1), 0.8);
            EXPECT_LT(std::min(d0, d1), 0.3);
            break;
        }
        }

        // The yarn-file preview of the same weave keeps the shares of its
        // own bands.
        pixels = {};
        BandRenderedHook = [&](const imaging::TBitmap32& Band, int64_t) {
            const auto s = Shares(Band);
            for (size_t i = 0; i < 3; ++i)
                pixels[i] += s[i];
        };
        ASSERT_TRUE(RenderPreview());
        ASSERT_TRUE(FabricThumbnail);
        const double bandRed = double(pixels[0]) / double(pixels[0] + pixels[1]);
        const double previewRed = PreviewRedShare(*FabricThumbnail);
        EXPECT_NEAR(previewRed, bandRed, 0.05);
        if (weave == TWeave::AllWarp) {
            EXPECT_GT(previewRed, 0.95);
        } else if (weave == TWeave::AllWeft) {
            EXPECT_LT(previewRed, 0.05);
        } else {
            EXPECT_TRUE(previewRed >= 0.25 && previewRed <= 0.75) << previewRed;
        }
    }
}

} // namespace
