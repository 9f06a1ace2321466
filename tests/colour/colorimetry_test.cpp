#include "colour/CMProfile_colorimetry.h"
#include "colour/SpectralReferences.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace colour;

namespace {

// Restores the start-up selection (D65, 2 degree) after each test.
class Colorimetry : public ::testing::Test {
protected:
    void TearDown() override
    {
        UseWeightTables = true;
        SelectIlluminant(ilD65, 2);
    }
};

TSpectralCurveSingle Flat(int32_t start, int32_t end, int32_t step, float v)
{
    TSpectralCurveSingle c;
    c.start = start;
    c.end = end;
    c.step = step;
    c.SetCount((end - start) / step + 1);
    for (auto& x : c.values)
        x = v;
    return c;
}

double R3(double x) { return std::nearbyint(x * 1000.0) / 1000.0; }

} // namespace

TEST_F(Colorimetry, StartUpSelection)
{
    EXPECT_EQ(CurrentIlluminant, ilD65);
    EXPECT_EQ(CurrentObserver, 2);
    EXPECT_EQ(CurrentWhite[0], 95.047f);
    EXPECT_EQ(CurrentWhite[1], 100.0f);
    EXPECT_EQ(CurrentWhite[2], 108.883f);
    EXPECT_TRUE(UseWeightTables);
    EXPECT_EQ(CurrentSpectrum, D65Spectrum1nm);
    EXPECT_EQ(CurrentCMF, CIE1931CMF);
    EXPECT_EQ(CurrentWeights, WeightingSets[ilD65][0]);
}

TEST_F(Colorimetry, PerfectAndHalfReflector)
{
    float X, Y, Z, L, a, b;
    TSpectralCurveSingle one;
    one.SetDefault();
    SpectrumToXYZ(one, X, Y, Z);
    EXPECT_EQ(R3(X), 95.043);
    EXPECT_EQ(Y, 100.0f);
    EXPECT_EQ(R3(Z), 108.875);
    SpectrumToLab(one, L, a, b);
    EXPECT_EQ(R3(L), 100.0);
    EXPECT_EQ(R3(a), -0.007);
    EXPECT_EQ(R3(b), 0.005);

    const TSpectralCurveSingle wide = Flat(360, 780, 10, 1.0f);
    SpectrumToXYZ(wide, X, Y, Z);
    EXPECT_EQ(R3(X), 95.050);
    EXPECT_EQ(R3(Z), 108.883);

    const TSpectralCurveSingle half = Flat(380, 730, 10, 0.5f);
    SpectrumToXYZ(half, X, Y, Z);
    EXPECT_EQ(Y, 50.0f);
    SpectrumToLab(half, L, a, b);
    EXPECT_EQ(R3(L), 76.069);

    // A byte curve converts the same way.
    TSpectralCurveByte bytes;
    bytes.SetDefault();
    SpectrumToXYZ(bytes, X, Y, Z);
    EXPECT_EQ(Y, 100.0f);
    EXPECT_EQ(R3(X), 95.043);
}

TEST_F(Colorimetry, EveryIlluminantIsNeutralForAPerfectReflector)
{
    // Every selection's weights match its white: the 360-780 nm perfect
    // reflector lands on the white within the weights' rounding.
    const TSpectralCurveSingle wide = Flat(360, 780, 10, 1.0f);
    for (int obs : {2, 10}) {
        for (int i = 0; i < IlluminantCount; ++i) {
            SelectIlluminant(static_cast<uint8_t>(i), obs);
            float L, a, b;
            SpectrumToLab(wide, L, a, b);
            EXPECT_NEAR(L, 100.0f, 0.002f) << i << " " << obs;
            EXPECT_NEAR(a, 0.0f, 0.02f) << i << " " << obs;
            EXPECT_NEAR(b, 0.0f, 0.02f) << i << " " << obs;
        }
    }
}

TEST_F(Colorimetry, XYZToLab)
{
    float L, a, b;
    XYZToLab(95.047f, 100.0f, 108.883f, 95.047f, 100.0f, 108.883f, L, a, b);
    EXPECT_EQ(L, 100.0f);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    XYZToLab(0, 0, 0, 95.047f, 100.0f, 108.883f, L, a, b);
    EXPECT_NEAR(L, 0.0f, 1e-6);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(b, 0.0f);
    // Ratios exactly epsilon take the linear branch: L* 8.
    const float eps = 0.008856452f;
    XYZToLab(eps, eps, eps, 1, 1, 1, L, a, b);
    EXPECT_EQ(R3(L), 8.000);
    EXPECT_EQ(a, 0.0f);
    // Just above epsilon the cube root gives the same L* within a float step:
    // the two branches meet.
    XYZToLab(eps, std::nextafter(eps, 1.0f), eps, 1, 1, 1, L, a, b);
    EXPECT_NEAR(L, 8.0f, 1e-4);
    // sRGB red under D65: XYZ (41.2456, 21.2673, 1.9334), Lab (53.2408, 80.0925, 67.2032).
    XYZToLab(41.2456f, 21.2673f, 1.9334f, 95.047f, 100.0f, 108.883f, L, a, b);
    EXPECT_NEAR(L, 53.2408f, 0.001f);
    EXPECT_NEAR(a, 80.0925f, 0.002f);
    EXPECT_NEAR(b, 67.2032f, 0.002f);
    // A white of 0 gives no division by zero.
    XYZToLab(10, 10, 10, 0, 0, 0, L, a, b);
    EXPECT_TRUE(std::isfinite(L) && std::isfinite(a) && std::isfinite(b));
}

TEST_F(Colorimetry, SelectionRules)
{
    SelectIlluminant(ilA, 10);
    EXPECT_EQ(CurrentSpectrum, IlluminantSpectra[0]);
    EXPECT_EQ(CurrentWeights, WeightingSets[ilA][1]);
    EXPECT_EQ(CurrentWhite[0], 111.144f);
    EXPECT_EQ(CurrentCMF, CIE1964CMF);

    SelectIlluminant(ilD65, 2);
    SelectIlluminant(19, 2); // unknown index: only the observer's functions change
    EXPECT_EQ(CurrentIlluminant, 19);
    EXPECT_EQ(CurrentSpectrum, D65Spectrum1nm);
    EXPECT_EQ(CurrentWhite[0], 95.047f);
    EXPECT_EQ(CurrentWeights, WeightingSets[ilD65][0]);
    EXPECT_EQ(CurrentCMF, CIE1931CMF);

    SelectIlluminant(ilA, 10);
    SelectIlluminant(ilD65, 5); // unknown observer: spectrum only
    EXPECT_EQ(CurrentObserver, 5);
    EXPECT_EQ(CurrentSpectrum, D65Spectrum1nm);
    EXPECT_EQ(CurrentWhite[0], 111.144f);
    EXPECT_EQ(CurrentWeights, WeightingSets[ilA][1]);
    EXPECT_EQ(CurrentCMF, CIE1964CMF);

    struct { uint8_t index; const TSpectralCurve* spectrum; } spectra[] = {
        {ilD50, D50Spectrum1nm},        {ilD55, IlluminantSpectra[3]}, {ilD75, IlluminantSpectra[4]},
        {ilB, IlluminantSpectra[1]},    {ilC, IlluminantSpectra[2]},   {ilF1, IlluminantSpectra[5]},
        {ilF12, IlluminantSpectra[16]},
    };
    for (auto s : spectra) {
        SelectIlluminant(s.index, 2);
        EXPECT_EQ(CurrentSpectrum, s.spectrum) << int(s.index);
    }

    std::string name = "unchanged";
    IlluminantName(17, name);
    EXPECT_EQ(name, "F11");
    IlluminantName(130, name);
    EXPECT_EQ(name, "D65");
    IlluminantName(40, name);
    EXPECT_EQ(name, "D65");
    IlluminantName(4, name);
    EXPECT_EQ(name, "A");
}

TEST_F(Colorimetry, IntegrationModeAgreesWithWeights)
{
    // The integration with spectrum and colour-matching functions (D65 at
    // 1 nm, 2 degree), over a 1 nm curve, lands near the weighted white.
    UseWeightTables = false;
    const TSpectralCurveSingle fine = Flat(360, 829, 1, 1.0f);
    float X, Y, Z;
    SpectrumToXYZ(fine, X, Y, Z);
    EXPECT_EQ(Y, 100.0f);
    EXPECT_NEAR(X, 95.047f, 0.02f);
    EXPECT_NEAR(Z, 108.883f, 0.05f);
}

TEST_F(Colorimetry, DegenerateCurvesGiveZero)
{
    float X = 1, Y = 1, Z = 1;
    TSpectralCurveSingle empty;
    SpectrumToXYZ(empty, X, Y, Z);
    EXPECT_EQ(X + Y + Z, 0.0f);

    for (int32_t step : {0, -10}) {
        TSpectralCurveSingle c;
        c.SetDefault();
        c.step = step;
        X = Y = Z = 1;
        SpectrumToXYZ(c, X, Y, Z);
        EXPECT_EQ(X + Y + Z, 0.0f) << step;
    }
    // Every wavelength where Wy is 0: the normaliser is 0.
    TSpectralCurveSingle far = Flat(800, 900, 10, 1.0f);
    SpectrumToXYZ(far, X, Y, Z);
    EXPECT_EQ(X + Y + Z, 0.0f);
    // A range that would take billions of steps is refused at once.
    TSpectralCurveSingle huge;
    huge.SetDefault();
    huge.start = INT32_MIN;
    huge.end = INT32_MAX;
    huge.step = 1;
    SpectrumToXYZ(huge, X, Y, Z);
    EXPECT_EQ(X + Y + Z, 0.0f);
}

TEST_F(Colorimetry, AverageSpectralCurves)
{
    TSpectralCurveSingle a = Flat(380, 730, 10, 0.2f), b = Flat(380, 730, 10, 0.4f);
    TSpectralCurveSingle result;
    AverageSpectralCurves({&a, &b}, 2, result);
    EXPECT_EQ(result.start, 380);
    EXPECT_EQ(result.count, 36);
    for (float v : result.values)
        EXPECT_FLOAT_EQ(v, 0.3f);

    // A narrower second curve is resampled onto the first one's grid: its first
    // value below 400 nm, its last above 700 nm.
    TSpectralCurveSingle narrow = Flat(400, 700, 20, 0.0f);
    narrow.values.front() = 0.6f;
    narrow.values.back() = 1.0f;
    AverageSpectralCurves({&a, &narrow}, 2, result);
    EXPECT_FLOAT_EQ(result.ValueAt(380), 0.4f);
    EXPECT_FLOAT_EQ(result.ValueAt(390), 0.4f);
    EXPECT_FLOAT_EQ(result.ValueAt(730), 0.6f);

    // Into a byte curve, and n = 0 or beyond the list.
    TSpectralCurveByte bytes;
    AverageSpectralCurves({&a, &b}, 0, bytes);
    EXPECT_EQ(bytes.count, 0);
    AverageSpectralCurves({&a, &b}, 5, bytes);
    EXPECT_EQ(bytes.values[0], 76); // 0.3f * 255 is the float 76.5, rounded to the even 76

    // A first curve whose grid breaks the invariant stays inside its values.
    TSpectralCurveSingle broken = Flat(380, 730, 10, 0.5f);
    broken.step = 0;
    AverageSpectralCurves({&broken, &a}, 2, result);
    EXPECT_EQ(result.count, 36);
    broken.step = 1; // 351 wavelengths, 36 values
    AverageSpectralCurves({&broken, &a}, 2, result);
    EXPECT_EQ(result.count, 36);
    TSpectralCurveSingle none;
    AverageSpectralCurves({&none, &a}, 2, result);
    EXPECT_EQ(result.count, 0);
}

TEST_F(Colorimetry, ManyCurvesAtOnceGiveTheSumsOverEveryWavelength)
{
    // The sums written out over ValueAt, in extended precision, against the
    // one-by-one and the many-at-once conversions, bit for bit: curves on the
    // usual grid, on a finer one, of bytes, with fewer values than their grid,
    // and none, under the weighting sets and under the integration.
    const auto reference = [](const TSpectralCurve& c, float& L, float& A, float& B) {
        const bool tables = UseWeightTables;
        const TCurveTriple w = tables ? CurrentWeights : CurrentCMF;
        long double sx = 0, sy = 0, sz = 0, norm = 0;
        for (int32_t l = c.start; l <= c.end; l += c.step) {
            const long double r = c.ValueAt(l);
            const long double e = tables ? 1.0L : CurrentSpectrum->ValueAt(l);
            sx += w[0]->ValueAt(l) * r * e;
            sy += w[1]->ValueAt(l) * r * e;
            sz += w[2]->ValueAt(l) * r * e;
            norm += static_cast<long double>(w[1]->ValueAt(l)) * e;
        }
        XYZToLab(float(100.0L * sx / norm), float(100.0L * sy / norm), float(100.0L * sz / norm), CurrentWhite[0],
                 CurrentWhite[1], CurrentWhite[2], L, A, B);
    };
    std::vector<TSpectralCurveSingle> singles;
    for (int i = 0; i < 6; ++i) {
        TSpectralCurveSingle c = Flat(400, 700, 10, 0.0f);
        for (size_t k = 0; k < c.values.size(); ++k)
            c.values[k] = float(0.05 + 0.9 * std::fabs(std::sin(0.3 * double(k) + i)));
        singles.push_back(c);
    }
    singles[3] = Flat(380, 780, 5, 0.37f);
    singles[4].SetCount(20); // a grid of 31 wavelengths with 20 values
    TSpectralCurveByte bytes;
    bytes.Assign(singles[0]);
    std::vector<const TSpectralCurve*> curves;
    for (const auto& c : singles)
        curves.push_back(&c);
    curves.push_back(&bytes);
    curves.push_back(nullptr);

    for (const bool tables : {true, false}) {
        for (const uint8_t illuminant : {ilD65, ilA, ilF11}) {
            UseWeightTables = tables;
            SelectIlluminant(illuminant, 10);
            std::vector<TLabPoint> lab;
            SpectraToLab(curves, lab);
            ASSERT_EQ(lab.size(), curves.size());
            for (size_t i = 0; i + 1 < curves.size(); ++i) {
                float L, A, B, L1, A1, B1;
                reference(*curves[i], L, A, B);
                SpectrumToLab(*curves[i], L1, A1, B1);
                EXPECT_EQ(L1, L) << i;
                EXPECT_EQ(A1, A) << i;
                EXPECT_EQ(B1, B) << i;
                EXPECT_EQ(lab[i].L, double(L)) << i;
                EXPECT_EQ(lab[i].A, double(A)) << i;
                EXPECT_EQ(lab[i].B, double(B)) << i;
            }
            EXPECT_EQ(lab.back().L + lab.back().A + lab.back().B, 0.0);
        }
    }
}
