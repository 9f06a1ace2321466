/*
 * Converts reflectance curves to CIE XYZ and CIELAB under the illuminant and observer held in
 * global state, and averages curves onto one grid. SelectIlluminant writes that state
 * (CurrentSpectrum, CurrentWhite, CurrentWeights, CurrentCMF), and every later conversion reads
 * it, so results follow whichever selection was made last. BuildGridWeights samples the weighting
 * functions once for a wavelength grid into a TGridWeights, and SumXYZ sums one curve against
 * those samples. SpectrumToXYZ builds weights on each call, while SpectraToLab keeps them for
 * consecutive curves on the same grid.
 */
#include "colour/CMProfile_colorimetry.h"

#include "colour/CMProfile_curves.h"
#include "colour/SpectralReferences.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace colour {

// Hold the last values passed to SelectIlluminant, stored even when no table entry exists for
// them.
uint8_t CurrentIlluminant = 0;
int32_t CurrentObserver = 0;

namespace {

// Indexed by illuminant number, so the order must match the indices used by SpectrumOf and the
// white-point and weighting tables.
const char* const kIlluminantNames[IlluminantCount] = {
    "D50", "D55", "D65", "D75", "A", "B", "C", "F1", "F2", "F3",
    "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
};

// IlluminantSpectra is ordered A, B, C, D55, D75, F1..F12, which is not the index order, so each
// index is mapped by hand. The default case assumes an F illuminant: index ilF1 + 2 reads
// IlluminantSpectra[7].
TSpectralCurve* SpectrumOf(uint8_t index)
{
    switch (index) {
    case ilD50: return D50Spectrum1nm;
    case ilD65: return D65Spectrum1nm;
    case ilA: return IlluminantSpectra[0];
    case ilB: return IlluminantSpectra[1];
    case ilC: return IlluminantSpectra[2];
    case ilD55: return IlluminantSpectra[3];
    case ilD75: return IlluminantSpectra[4];
    default: return IlluminantSpectra[5 + (index - ilF1)]; // F1..F12
    }
}

// Number of wavelengths start, start + step, ... <= end; -1 when the loop
// would not end.
int64_t WavelengthCount(const TSpectralCurve& c)
{
    // A step of 0 or less would never reach end, so it is reported as -1 and callers treat it as
    // unusable.
    if (c.step <= 0)
        return -1;
    if (c.end < c.start)
        return 0;
    // Computed in 64 bits so end - start cannot overflow; for example, 380..730 with step 10 gives
    // 350 / 10 + 1 = 36.
    return (static_cast<int64_t>(c.end) - c.start) / c.step + 1;
}

// The CIELAB f function: a cube root above eps and the linear segment below it. For example, r = 1
// gives 1, which makes L = 100.
float LabF(float r)
{
    const float eps = 0.008856452f;
    const float kappa = 903.2963f;
    // The cube root of a float in double precision rounds to the same float
    // as in extended precision, at a fraction of the cost.
    if (r > eps)
        return static_cast<float>(std::cbrt(static_cast<double>(r)));
    return static_cast<float>((static_cast<long double>(kappa) * r + 16.0L) / 116.0L);
}

float Ratio(float v, float white)
{
    // A white component of 0 would divide by zero; 0 is returned instead, so LabF takes its linear
    // branch and gives 16/116.
    if (white == 0.0f)
        return 0.0f;
    return static_cast<float>(static_cast<long double>(v) / white);
}

} // namespace

void IlluminantName(uint8_t index, std::string& name)
{
    // For example, 130 becomes 2, giving "D65".
    index %= 128;
    if (index < IlluminantCount)
        name = kIlluminantNames[index];
}

void SelectIlluminant(uint8_t index, int32_t observer)
{
    CurrentIlluminant = index;
    CurrentObserver = observer;
    // An index with no table entry leaves the previous spectrum, white and weights in place, so
    // only the stored index changes.
    if (index < IlluminantCount) {
        CurrentSpectrum = SpectrumOf(index);
        if (observer == 2 || observer == 10) {
            // Observer 2 reads column 0 of the tables and observer 10 reads column 1.
            const int o = observer == 2 ? 0 : 1;
            const TWhitePoint& w = WhitePointTable[index][o];
            CurrentWhite[0] = w.X;
            CurrentWhite[1] = w.Y;
            CurrentWhite[2] = w.Z;
            CurrentWeights = WeightingSets[index][o];
        }
    }
    // Done outside the index check, so an unknown index with observer 10 still switches to the
    // 1964 functions while keeping the old white and weights.
    if (observer == 2)
        CurrentCMF = CIE1931CMF;
    else if (observer == 10)
        CurrentCMF = CIE1964CMF;
}

namespace {

// What SpectrumToXYZ multiplies each wavelength of one grid by: the weighting
// set (with E = 1), or the colour-matching functions and the illuminant's
// spectrum; the normaliser is the same for every curve on the grid.
struct TGridWeights {
    int32_t start = 0, step = 0;
    int64_t n = 0;
    std::vector<float> x, y, z, e;
    // Sum of y times e over the grid, so a reflectance of 1 at every wavelength gives Y = 100.
    long double norm = 0;
    bool usable = false;

    // Compares the wavelength count rather than end, so 380..730 and 380..735 with step 10 both
    // give 36 and share one set of weights.
    bool Fits(const TSpectralCurve& c) const { return c.start == start && c.step == step && WavelengthCount(c) == n; }
};

void BuildGridWeights(const TSpectralCurve& grid, TGridWeights& g)
{
    // Reset first, so any early return leaves usable false and no samples from an earlier grid
    // remain.
    g = TGridWeights();
    g.start = grid.start;
    g.step = grid.step;
    g.n = WavelengthCount(grid);
    // Covers a step of 0 or less (-1), an empty range (0) and oversized grids.
    if (g.n <= 0 || g.n > MaxSpectrumWavelengths)
        return;
    const TSpectralCurve *wx, *wy, *wz, *s = nullptr;
    // Weighting sets already include the illuminant, so e stays 1; otherwise the colour-matching
    // functions are multiplied by the current spectrum.
    if (UseWeightTables) {
        wx = CurrentWeights[0], wy = CurrentWeights[1], wz = CurrentWeights[2];
    } else {
        wx = CurrentCMF[0], wy = CurrentCMF[1], wz = CurrentCMF[2], s = CurrentSpectrum;
        if (!s)
            return;
    }
    if (!wx || !wy || !wz)
        return;
    const size_t n = size_t(g.n);
    g.x.resize(n), g.y.resize(n), g.z.resize(n), g.e.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const int32_t l = static_cast<int32_t>(grid.start + int64_t(k) * grid.step);
        g.x[k] = wx->ValueAt(l);
        g.y[k] = wy->ValueAt(l);
        g.z[k] = wz->ValueAt(l);
        g.e[k] = s ? s->ValueAt(l) : 1.0f;
        g.norm += static_cast<long double>(g.y[k]) * g.e[k];
    }
    // Without a finite, nonzero normaliser, SumXYZ returns zeros instead of dividing by it.
    g.usable = g.norm != 0 && std::isfinite(static_cast<double>(g.norm));
}

void SumXYZ(const TGridWeights& g, const TSpectralCurve& curve, float& X, float& Y, float& Z)
{
    X = Y = Z = 0.0f;
    if (!g.usable || curve.count <= 0)
        return;
    // A curve holding a value for every wavelength of its grid is read
    // directly; ValueAt gives the same numbers, one call at a time.
    const auto* single = dynamic_cast<const TSpectralCurveSingle*>(&curve);
    // The number of leading wavelengths read straight from the array, bounded by count, the array
    // size and the grid. Later wavelengths go through ValueAt, which interpolates or clamps.
    const int64_t direct =
        single ? std::min<int64_t>(std::min<int64_t>(curve.count, int64_t(single->values.size())), g.n) : 0;
    long double sx = 0, sy = 0, sz = 0;
    for (int64_t k = 0; k < g.n; ++k) {
        const long double r = k < direct ? single->values[size_t(k)]
                                         : curve.ValueAt(static_cast<int32_t>(g.start + k * g.step));
        const long double e = g.e[size_t(k)];
        sx += g.x[size_t(k)] * r * e;
        sy += g.y[size_t(k)] * r * e;
        sz += g.z[size_t(k)] * r * e;
    }
    X = static_cast<float>(100.0L * sx / g.norm);
    Y = static_cast<float>(100.0L * sy / g.norm);
    Z = static_cast<float>(100.0L * sz / g.norm);
}

} // namespace

void SpectrumToXYZ(const TSpectralCurve& curve, float& X, float& Y, float& Z)
{
    TGridWeights g;
    BuildGridWeights(curve, g);
    SumXYZ(g, curve, X, Y, Z);
}

void XYZToLab(float X, float Y, float Z, float Xn, float Yn, float Zn, float& L, float& A, float& B)
{
    const float fx = LabF(Ratio(X, Xn));
    const float fy = LabF(Ratio(Y, Yn));
    const float fz = LabF(Ratio(Z, Zn));
    L = static_cast<float>(116.0L * fy - 16.0L);
    A = static_cast<float>((static_cast<long double>(fx) - fy) * 500.0L);
    B = static_cast<float>((static_cast<long double>(fy) - fz) * 200.0L);
}

void SpectrumToLab(const TSpectralCurve& curve, float& L, float& A, float& B)
{
    float X, Y, Z;
    SpectrumToXYZ(curve, X, Y, Z);
    XYZToLab(X, Y, Z, CurrentWhite[0], CurrentWhite[1], CurrentWhite[2], L, A, B);
}

void SpectraToLab(const std::vector<const TSpectralCurve*>& Curves, std::vector<TLabPoint>& Lab)
{
    // Resized and zeroed first, so a null entry leaves its slot at 0, 0, 0.
    Lab.assign(Curves.size(), TLabPoint{});
    TGridWeights g;
    bool built = false;
    for (size_t i = 0; i < Curves.size(); ++i) {
        const TSpectralCurve* c = Curves[i];
        if (!c)
            continue;
        // Weights are rebuilt only when the grid changes, so curves on grids A, B, A cause three
        // builds while A, A, B cause two.
        if (!built || !g.Fits(*c)) {
            BuildGridWeights(*c, g);
            built = true;
        }
        float X, Y, Z, L, A, B;
        SumXYZ(g, *c, X, Y, Z);
        XYZToLab(X, Y, Z, CurrentWhite[0], CurrentWhite[1], CurrentWhite[2], L, A, B);
        Lab[i] = {L, A, B};
    }
}

void AverageSpectralCurves(const TTabSpectralCurve& curves, int32_t n, TSpectralCurve& result)
{
    const int64_t used = std::min<int64_t>(n, static_cast<int64_t>(curves.size()));
    // With no usable first curve, result is left untouched.
    if (used <= 0 || !curves[0])
        return;
    const TSpectralCurve& first = *curves[0];
    const int32_t start = first.start, end = first.end, step = first.step;
    const int32_t count = std::max<int32_t>(first.count, 0);
    std::vector<long double> acc(static_cast<size_t>(count), 0.0L);
    // The grid of the first curve; at most count points, so a step of 0 or
    // a count that does not match the range stays inside the accumulator.
    for (int64_t i = 0; i < used; ++i) {
        const TSpectralCurve* c = curves[i];
        if (!c)
            continue;
        // Slots whose wavelength would pass end are never added to and average to 0.
        for (int32_t j = 0; j < count; ++j) {
            const int64_t l = static_cast<int64_t>(start) + static_cast<int64_t>(j) * step;
            if (l > end)
                break;
            acc[j] += c->ValueAt(static_cast<int32_t>(l));
        }
    }
    result.start = start;
    result.end = end;
    result.step = step;
    result.SetCount(count);
    for (int32_t j = 0; j < count; ++j)
        result.SetValue(j, static_cast<float>(acc[j] / used));
}

} // namespace colour
