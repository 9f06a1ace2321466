#include "colour/CMProfile_colorimetry.h"

#include "colour/SpectralReferences.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace colour {

uint8_t CurrentIlluminant = 0;
int32_t CurrentObserver = 0;

namespace {

const char* const kIlluminantNames[IlluminantCount] = {
    "D50", "D55", "D65", "D75", "A", "B", "C", "F1", "F2", "F3",
    "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
};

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
    if (c.step <= 0)
        return -1;
    if (c.end < c.start)
        return 0;
    return (static_cast<int64_t>(c.end) - c.start) / c.step + 1;
}

float LabF(float r)
{
    const float eps = 0.008856452f;
    const float kappa = 903.2963f;
    if (r > eps)
        return static_cast<float>(std::cbrt(static_cast<long double>(r)));
    return static_cast<float>((static_cast<long double>(kappa) * r + 16.0L) / 116.0L);
}

float Ratio(float v, float white)
{
    if (white == 0.0f)
        return 0.0f;
    return static_cast<float>(static_cast<long double>(v) / white);
}

} // namespace

void IlluminantName(uint8_t index, std::string& name)
{
    index %= 128;
    if (index < IlluminantCount)
        name = kIlluminantNames[index];
}

void SelectIlluminant(uint8_t index, int32_t observer)
{
    CurrentIlluminant = index;
    CurrentObserver = observer;
    if (index < IlluminantCount) {
        CurrentSpectrum = SpectrumOf(index);
        if (observer == 2 || observer == 10) {
            const int o = observer == 2 ? 0 : 1;
            const TWhitePoint& w = WhitePointTable[index][o];
            CurrentWhite[0] = w.X;
            CurrentWhite[1] = w.Y;
            CurrentWhite[2] = w.Z;
            CurrentWeights = WeightingSets[index][o];
        }
    }
    if (observer == 2)
        CurrentCMF = CIE1931CMF;
    else if (observer == 10)
        CurrentCMF = CIE1964CMF;
}

void SpectrumToXYZ(const TSpectralCurve& curve, float& X, float& Y, float& Z)
{
    X = Y = Z = 0.0f;
    const int64_t n = WavelengthCount(curve);
    if (n <= 0 || n > MaxSpectrumWavelengths || curve.count <= 0)
        return;
    long double sx = 0, sy = 0, sz = 0, norm = 0;
    if (UseWeightTables) {
        const TCurveTriple w = CurrentWeights;
        if (!w[0] || !w[1] || !w[2])
            return;
        for (int64_t k = 0; k < n; ++k) {
            const int32_t l = static_cast<int32_t>(curve.start + k * curve.step);
            const long double r = curve.ValueAt(l);
            const float wy = w[1]->ValueAt(l);
            sx += w[0]->ValueAt(l) * r;
            sy += wy * r;
            sz += w[2]->ValueAt(l) * r;
            norm += wy;
        }
    } else {
        const TCurveTriple cmf = CurrentCMF;
        const TSpectralCurve* s = CurrentSpectrum;
        if (!cmf[0] || !cmf[1] || !cmf[2] || !s)
            return;
        for (int64_t k = 0; k < n; ++k) {
            const int32_t l = static_cast<int32_t>(curve.start + k * curve.step);
            const long double r = curve.ValueAt(l);
            const long double e = s->ValueAt(l);
            const long double ybar = cmf[1]->ValueAt(l);
            sx += cmf[0]->ValueAt(l) * r * e;
            sy += ybar * r * e;
            sz += cmf[2]->ValueAt(l) * r * e;
            norm += ybar * e;
        }
    }
    if (norm == 0 || !std::isfinite(static_cast<double>(norm)))
        return;
    X = static_cast<float>(100.0L * sx / norm);
    Y = static_cast<float>(100.0L * sy / norm);
    Z = static_cast<float>(100.0L * sz / norm);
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

void AverageSpectralCurves(const TTabSpectralCurve& curves, int32_t n, TSpectralCurve& result)
{
    const int64_t used = std::min<int64_t>(n, static_cast<int64_t>(curves.size()));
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
