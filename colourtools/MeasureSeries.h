#pragma once
// The measuring of the colour picker without its widgets: a series of up to
// 50 measurements whose mean becomes the current colour, each with the
// spectrum it was measured from when the instrument gives one, the yarn
// correction, and the texts the measuring tab shows.

#include "colour/CMProfile_curves.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace colourtools {

class TMeasureSeries {
public:
    static constexpr int Capacity = 50;

    int32_t MeasureCount = 0;
    std::array<float, Capacity> MeasuredL{}, MeasuredA{}, MeasuredB{};
    // The spectra of the series, created on demand; a measurement without a
    // spectrum leaves its entry's flag off (an earlier series's curve may
    // still be there, and never counts).
    std::array<std::unique_ptr<colour::TSpectralCurveSingle>, Capacity> MeasuredSpectra;
    std::array<bool, Capacity> HasSpectrum{};

    // Adds one measurement: a new series first unless Multiple. False, with
    // the series unchanged, when a multiple series already holds Capacity
    // measurements. Spectrum may be null.
    bool Add(bool Multiple, float L, float A, float B, const colour::TSpectralCurve* Spectrum);
    // The arithmetic means of the series; false (values unchanged) when it is empty.
    bool Mean(float& L, float& A, float& B) const;
    // The sample-by-sample average of the series's spectra, only when every
    // measurement of the series has one; false otherwise (Result unchanged).
    bool AverageSpectrum(colour::TSpectralCurveSingle& Result) const;
    void Reset() { MeasureCount = 0; }
    bool Full() const { return MeasureCount >= Capacity; }
};

// "Mesure sur fil": a measurement on yarn reads 5 darker; L + 5, at most 100.
float YarnCorrectedL(float L);
// "L=%2.2f   a=%2.2f   b=%2.2f   " of one measurement.
std::string MeasuredLabText(float L, float A, float B);
// The counter: the count and Suffix (" mesures") for a multiple series, else empty.
std::string MeasureCounterText(int32_t Count, bool Multiple, const std::string& Suffix);

} // namespace colourtools
