/*
 * Owns the global spectral reference data, and the engine's current-selection state that points
 * into it. TSpectralStartup builds all curves with new when the program starts. It then loads the
 * white points and selects ilD65 with observer argument 2, and at exit it frees everything.
 * BuildSpectralReferences runs once, guarded by the flag built. FreeSpectralReferences deletes
 * every curve, nulls the pointers, clears the current selection and resets built, so a later build
 * starts fresh.
 */
#include "colour/SpectralReferences.h"

#include "colour/CMProfile_colorimetry.h"
#include "colour/SpectralReferences_data.h"

namespace colour {

TCurveTriple CIE1931CMF{};
TCurveTriple CIE1964CMF{};
TSpectralCurveSingle* D50Spectrum1nm = nullptr;
TSpectralCurveSingle* D65Spectrum1nm = nullptr;
std::array<TSpectralCurveSingle*, IlluminantSpectraCount> IlluminantSpectra{};
TWhitePoint WhitePointTable[IlluminantCount][2] = {};
TCurveTriple WeightingSets[IlluminantCount][2] = {};

TSpectralCurve* CurrentSpectrum = nullptr;
TCurveTriple CurrentCMF{};
TCurveTriple CurrentWeights{};
float CurrentWhite[3] = {0.0f, 0.0f, 0.0f};
bool UseWeightTables = false;

namespace {

bool built = false;

TSpectralCurveSingle* MakeCurve(int32_t start, int32_t end, int32_t step, int32_t count,
                                const float* values, int stride)
{
    // Each curve is owned by the global it is stored in and deleted only by
    // FreeSpectralReferences.
    auto* c = new TSpectralCurveSingle();
    c->start = start;
    c->end = end;
    c->step = step;
    c->SetCount(count);
    for (int32_t i = 0; i < count; ++i)
        c->SetValue(i, values[static_cast<size_t>(i) * stride]);
    return c;
}

TCurveTriple MakeTriple(int32_t start, int32_t end, int32_t step, int32_t count, const float* rows)
{
    // The offsets 0, 1 and 2 with stride 3 pick out the first, second and third value of every
    // row.
    return {MakeCurve(start, end, step, count, rows + 0, 3), MakeCurve(start, end, step, count, rows + 1, 3),
            MakeCurve(start, end, step, count, rows + 2, 3)};
}

void FreeTriple(TCurveTriple& t)
{
    // Pointers are nulled after deletion, so freeing the same triple twice does nothing.
    for (auto*& c : t) {
        delete c;
        c = nullptr;
    }
}

// The reference whites, X, Y, Z for the 2 and the 10 degree observer. F11 and
// F12 are the whites of the system's own F11 and F12 weighting sets.
const TWhitePoint kWhites[IlluminantCount][2] = {
    {{96.422f, 100.0f, 82.521f}, {96.720f, 100.0f, 81.427f}},       // D50
    {{95.682f, 100.0f, 92.149f}, {95.799f, 100.0f, 90.926f}},       // D55
    {{95.047f, 100.0f, 108.883f}, {94.811f, 100.0f, 107.304f}},     // D65
    {{94.972f, 100.0f, 122.638f}, {94.416f, 100.0f, 120.641f}},     // D75
    {{109.850f, 100.0f, 35.585f}, {111.144f, 100.0f, 35.200f}},     // A
    {{99.0927f, 100.0f, 85.3133f}, {99.1778f, 100.0f, 84.3493f}},   // B
    {{98.074f, 100.0f, 118.232f}, {97.285f, 100.0f, 116.145f}},     // C
    {{92.8336f, 100.0f, 103.6647f}, {94.7913f, 100.0f, 103.1914f}}, // F1
    {{99.186f, 100.0f, 67.393f}, {103.279f, 100.0f, 69.027f}},      // F2
    {{103.7535f, 100.0f, 49.8605f}, {108.9683f, 100.0f, 51.9648f}}, // F3
    {{109.1473f, 100.0f, 38.8133f}, {114.9613f, 100.0f, 40.9633f}}, // F4
    {{90.872f, 100.0f, 98.7229f}, {93.3686f, 100.0f, 98.6363f}},    // F5
    {{97.3091f, 100.0f, 60.1905f}, {102.1481f, 100.0f, 62.0736f}},  // F6
    {{95.041f, 100.0f, 108.747f}, {95.792f, 100.0f, 107.686f}},     // F7
    {{96.414f, 100.0f, 82.338f}, {97.109f, 100.0f, 81.133f}},       // F8
    {{100.3648f, 100.0f, 67.8683f}, {102.1163f, 100.0f, 67.8256f}}, // F9
    {{96.1735f, 100.0f, 81.7123f}, {99.0012f, 100.0f, 83.134f}},    // F10
    {{100.728f, 100.0f, 71.299f}, {103.102f, 100.0f, 72.111f}},     // F11
    {{107.647f, 100.0f, 35.370f}, {111.261f, 100.0f, 36.305f}},     // F12
};

// Start-up and shutdown of the colour engine's spectral part.
struct TSpectralStartup {
    TSpectralStartup()
    {
        // The curves are built first, so they exist before an illuminant is selected and the
        // current pointers are set.
        BuildSpectralReferences();
        InitWeightingMode();
        SelectIlluminant(ilD65, 2);
    }
    ~TSpectralStartup() { FreeSpectralReferences(); }
} spectralStartup;

} // namespace

void BuildSpectralReferences()
{
    if (built)
        return;
    using namespace spectraldata;
    // From 360 to 830 nm by 1 nm gives 471 points. Likewise 380 to 730 by 10 gives 36, and 360 to
    // 780 by 10 gives 43.
    CIE1931CMF = MakeTriple(360, 830, 1, 471, &kCIE1931[0][0]);
    CIE1964CMF = MakeTriple(360, 830, 1, 471, &kCIE1964[0][0]);
    // These 1 nm spectra stop at 829 nm, one point short of the colour-matching functions.
    D50Spectrum1nm = MakeCurve(360, 829, 1, 470, kD50Spectrum1nm, 1);
    D65Spectrum1nm = MakeCurve(360, 829, 1, 470, kD65Spectrum1nm, 1);
    for (int i = 0; i < IlluminantSpectraCount; ++i)
        IlluminantSpectra[i] = MakeCurve(380, 730, 10, 36, kIlluminantSpectra[i], 1);
    for (int i = 0; i < IlluminantCount; ++i)
        for (int o = 0; o < 2; ++o)
            WeightingSets[i][o] = MakeTriple(360, 780, 10, 43, &kWeightingSets[i][o][0][0]);
    built = true;
}

void LoadWhitePoints()
{
    for (int i = 0; i < IlluminantCount; ++i)
        for (int o = 0; o < 2; ++o)
            WhitePointTable[i][o] = kWhites[i][o];
}

void InitWeightingMode()
{
    // The weight tables are switched on here, and the white table is filled from kWhites with one
    // entry per illuminant and observer.
    UseWeightTables = true;
    LoadWhitePoints();
}

void FreeSpectralReferences()
{
    FreeTriple(CIE1931CMF);
    FreeTriple(CIE1964CMF);
    delete D50Spectrum1nm;
    D50Spectrum1nm = nullptr;
    delete D65Spectrum1nm;
    D65Spectrum1nm = nullptr;
    for (auto*& c : IlluminantSpectra) {
        delete c;
        c = nullptr;
    }
    for (auto& row : WeightingSets)
        for (auto& t : row)
            FreeTriple(t);
    // Nothing may keep pointing at freed curves.
    CurrentSpectrum = nullptr;
    CurrentCMF = {};
    CurrentWeights = {};
    // Resetting built allows BuildSpectralReferences to allocate everything again.
    built = false;
}

} // namespace colour
