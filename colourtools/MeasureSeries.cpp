/*
 * Keeps a series of colour measurements in fixed arrays, together with any spectra. It averages
 * the values and spectra, and formats the texts shown for a measurement.
 */
#include "colourtools/MeasureSeries.h"

#include "colour/CMProfile_colorimetry.h"

#include <algorithm>
#include <cstdio>

namespace colourtools {

bool TMeasureSeries::Add(bool Multiple, float L, float A, float B, const colour::TSpectralCurve* Spectrum)
{
    // In single mode each measurement restarts the series, so the capacity check below can only
    // fail in a multiple series.
    if (!Multiple)
        MeasureCount = 0;
    if (MeasureCount >= Capacity)
        return false;
    const size_t i = size_t(MeasureCount++);
    MeasuredL[i] = L;
    MeasuredA[i] = A;
    MeasuredB[i] = B;
    HasSpectrum[i] = Spectrum != nullptr;
    if (Spectrum) {
        // A slot's curve is allocated once and overwritten by later series.
        if (!MeasuredSpectra[i])
            MeasuredSpectra[i] = std::make_unique<colour::TSpectralCurveSingle>();
        MeasuredSpectra[i]->Assign(*Spectrum);
    }
    return true;
}

bool TMeasureSeries::Mean(float& L, float& A, float& B) const
{
    if (MeasureCount <= 0)
        return false;
    // The sums are kept in double and divided by the count only at the end.
    double l = 0, a = 0, b = 0;
    for (int32_t i = 0; i < MeasureCount; ++i) {
        l += MeasuredL[size_t(i)];
        a += MeasuredA[size_t(i)];
        b += MeasuredB[size_t(i)];
    }
    L = float(l / MeasureCount);
    A = float(a / MeasureCount);
    B = float(b / MeasureCount);
    return true;
}

bool TMeasureSeries::AverageSpectrum(colour::TSpectralCurveSingle& Result) const
{
    if (MeasureCount <= 0)
        return false;
    colour::TTabSpectralCurve curves;
    for (int32_t i = 0; i < MeasureCount; ++i) {
        // One measurement without a spectrum makes the whole average fail.
        if (!HasSpectrum[size_t(i)] || !MeasuredSpectra[size_t(i)])
            return false;
        curves.push_back(MeasuredSpectra[size_t(i)].get());
    }
    colour::AverageSpectralCurves(curves, MeasureCount, Result);
    return true;
}

// For example, 97 gives 100 rather than 102.
float YarnCorrectedL(float L) { return std::min(L + 5.0f, 100.0f); }

std::string MeasuredLabText(float L, float A, float B)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "L=%2.2f   a=%2.2f   b=%2.2f   ", double(L), double(A), double(B));
    return buf;
}

std::string MeasureCounterText(int32_t Count, bool Multiple, const std::string& Suffix)
{
    return Multiple ? std::to_string(Count) + Suffix : std::string();
}

} // namespace colourtools
