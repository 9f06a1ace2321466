/*
 * Checks the tabulated reference spectra against their sampling grids, their sums and a few fixed
 * values. Observer matching functions and the 1 nm daylight spectra come first, then the 10 nm
 * illuminant spectra, then the weighting sets for each illuminant and observer against the white
 * point table. Two helpers do the shared work: Sum totals a curve's samples and ExpectGrid checks
 * its start, end, step and count.
 */
#include "colour/SpectralReferences.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace colour;

namespace {

// Adds in a double, so the float samples of a 471-point curve lose little precision before the
// comparison against sums given to three decimals.
double Sum(const TSpectralCurveSingle* c)
{
    double s = 0;
    for (float v : c->values)
        s += v;
    return s;
}

// ASSERT_NE leaves only this helper on a null curve, so the test goes on with its next curve and
// the four field checks are skipped for that one.
void ExpectGrid(const TSpectralCurve* c, int32_t start, int32_t end, int32_t step, int32_t count)
{
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->start, start);
    EXPECT_EQ(c->end, end);
    EXPECT_EQ(c->step, step);
    EXPECT_EQ(c->count, count);
}

} // namespace

TEST(SpectralReferences, ObserversAndDaylight)
{
    // Each row pairs an observer with the sums of its three functions and the wavelength where its
    // second function (index 1) reaches exactly 1.
    struct { const TCurveTriple& cmf; double sx, sy, sz; int32_t peak; } observers[] = {
        {CIE1931CMF, 106.865, 106.857, 106.892, 555},
        {CIE1964CMF, 116.649, 116.662, 116.674, 557},
    };
    for (const auto& o : observers) {
        // 360 to 830 nm in 1 nm steps gives 830 - 360 + 1 = 471 samples.
        for (auto* c : o.cmf)
            ExpectGrid(c, 360, 830, 1, 471);
        EXPECT_NEAR(Sum(o.cmf[0]), o.sx, 0.001);
        EXPECT_NEAR(Sum(o.cmf[1]), o.sy, 0.001);
        EXPECT_NEAR(Sum(o.cmf[2]), o.sz, 0.001);
        EXPECT_EQ(o.cmf[1]->ValueAt(o.peak), 1.0f);
    }
    // The daylight spectra stop at 829, one sample short of the observers, so they have 470
    // points.
    ExpectGrid(D65Spectrum1nm, 360, 829, 1, 470);
    ExpectGrid(D50Spectrum1nm, 360, 829, 1, 470);
    // Both daylight spectra are expected to be exactly 1 at 560 nm.
    struct { const TSpectralCurveSingle* s; int32_t nm; float v; } points[] = {
        {D65Spectrum1nm, 560, 1.0f},    {D65Spectrum1nm, 380, 0.4998f}, {D65Spectrum1nm, 400, 0.8275f},
        {D50Spectrum1nm, 380, 0.2449f}, {D50Spectrum1nm, 400, 0.4931f}, {D50Spectrum1nm, 560, 1.0f},
    };
    for (auto p : points)
        EXPECT_EQ(p.s->ValueAt(p.nm), p.v) << p.nm;
    // Between the 5 nm points the daylight spectra hold two decimals.
    for (int nm = 360; nm <= 829; ++nm) {
        // The 5 nm points from 380 to 700 are skipped, e.g. 385 and 700, while 381, 705 and 360
        // are all checked.
        if (nm >= 380 && nm <= 700 && nm % 5 == 0)
            continue;
        const float v = D65Spectrum1nm->ValueAt(nm);
        // After scaling by 100 the value must lie within 1e-4 of a whole number: 0.83 passes, a
        // value such as 0.4998 would fail.
        EXPECT_NEAR(v * 100.0f, std::nearbyint(v * 100.0f), 1e-4) << nm;
    }
}

TEST(SpectralReferences, TenNanometreSpectra)
{
    // Order A, B, C, D55, D75, F1 to F12.
    for (auto* c : IlluminantSpectra)
        ExpectGrid(c, 380, 730, 10, 36);
    // Index 5 is F1 and index 16 is F12 in the order given above; 380 to 730 in 10 nm steps is
    // (730 - 380) / 10 + 1 = 36 samples.
    struct { int spectrum; int32_t nm; float v; } values[] = {
        {0, 380, 9.8212f},  {0, 560, 100.0080f}, {0, 730, 216.1025f},
        {1, 380, 22.6125f}, {1, 390, 31.4075f},  {1, 400, 41.35f},
        {2, 380, 33.355f},  {2, 390, 47.4725f},  {2, 400, 63.395f},
        {3, 380, 32.58f},   {3, 390, 38.09f},    {3, 400, 60.95f},
        {4, 380, 66.7f},    {4, 390, 69.96f},    {4, 400, 101.93f},
        {5, 380, 1.17f},    {5, 390, 2.9f},      {5, 400, 8.35f},
        {16, 380, 0.75f},   {16, 390, 0.44f},    {16, 400, 3.81f},
    };
    for (auto v : values)
        EXPECT_EQ(IlluminantSpectra[v.spectrum]->ValueAt(v.nm), v.v) << v.spectrum << " " << v.nm;
}

TEST(SpectralReferences, WeightingSetsAgreeWithTheirWhites)
{
    for (int i = 0; i < IlluminantCount; ++i) {
        for (int o = 0; o < 2; ++o) {
            // The inner index picks the observer, 0 for 2 degree and 1 for 10 degree, in the same
            // layout as WhitePointTable.
            const TCurveTriple& w = WeightingSets[i][o];
            for (auto* c : w)
                ExpectGrid(c, 360, 780, 10, 43);
            const TWhitePoint& white = WhitePointTable[i][o];
            EXPECT_EQ(white.Y, 100.0f);
            // The Y sum must lie within 0.0031 of 100, wide enough for the 99.997 listed below for
            // D50 at 2 degree.
            EXPECT_NEAR(Sum(w[1]), 100.0, 0.0031) << i << " " << o;
            // X and Z must land within 0.01 of the white point, which ties each white to its own
            // weighting set.
            EXPECT_NEAR(Sum(w[0]), white.X, 0.01) << i << " " << o;
            EXPECT_NEAR(Sum(w[2]), white.Z, 0.01) << i << " " << o;
        }
    }
    // Published sums of some sets (2 degree, then 10 degree).
    struct { int ill, obs; double x, y, z; } sums[] = {
        {ilD65, 0, 95.049, 99.999, 108.882}, {ilD65, 1, 94.809, 100.000, 107.307},
        {ilD50, 0, 96.421, 99.997, 82.524},  {ilA, 1, 111.146, 100.000, 35.203},
        {ilF11, 0, 100.728, 100.000, 71.299}, {ilF11, 1, 103.100, 100.001, 72.111},
        {ilF12, 0, 107.644, 100.001, 35.369}, {ilF12, 1, 111.260, 100.002, 36.306},
    };
    for (auto s : sums) {
        const TCurveTriple& w = WeightingSets[s.ill][s.obs];
        EXPECT_NEAR(Sum(w[0]), s.x, 0.0006) << s.ill;
        EXPECT_NEAR(Sum(w[1]), s.y, 0.0006) << s.ill;
        EXPECT_NEAR(Sum(w[2]), s.z, 0.0006) << s.ill;
    }
    // F8 is built from the CIE F8 distribution: close to its published sums.
    EXPECT_NEAR(Sum(WeightingSets[ilF8][0][0]), 96.411, 0.01);
    EXPECT_NEAR(Sum(WeightingSets[ilF8][0][2]), 82.336, 0.01);
    EXPECT_NEAR(Sum(WeightingSets[ilF8][1][0]), 97.108, 0.01);
    EXPECT_NEAR(Sum(WeightingSets[ilF8][1][2]), 81.135, 0.01);
    // The system's F11 white is its own set's, far from the CIE F11 white (Z 64.370).
    EXPECT_EQ(WhitePointTable[ilF11][0].Z, 71.299f);
}

TEST(SpectralReferences, IlluminantATwoDegreeCheckRows)
{
    // The twelve entries cover 360 to 470 nm; for i = 3 the check is at 390 nm against 0.005 for X
    // and 0.021 for Z.
    const float wx[] = {0.000f, 0.000f, 0.001f, 0.005f, 0.017f, 0.070f, 0.272f, 0.644f, 0.924f, 1.036f, 1.017f, 0.779f};
    const float wz[] = {0.000f, 0.001f, 0.005f, 0.021f, 0.083f, 0.333f, 1.309f, 3.144f, 4.635f, 5.461f, 5.838f, 5.128f};
    const TCurveTriple& w = WeightingSets[ilA][0];
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(w[0]->ValueAt(360 + 10 * i), wx[i]) << 360 + 10 * i;
        EXPECT_EQ(w[2]->ValueAt(360 + 10 * i), wz[i]) << 360 + 10 * i;
    }
}
