#pragma once
// The abstract spectral curve: a regular grid in whole nanometres with one value
// per grid point. Grid invariant: count = (end - start) / step + 1. Curves read
// from outside are not forced to hold it; ValueAt stays safe either way.

#include <cstdint>
#include <vector>

namespace colour {

class TSpectralCurve {
public:
    TSpectralCurve() = default;
    virtual ~TSpectralCurve() = default;
    TSpectralCurve(const TSpectralCurve&) = default;
    TSpectralCurve& operator=(const TSpectralCurve&) = default;

    int32_t start = -1; // wavelength of the first sample, nm
    int32_t end = -1;   // wavelength of the last sample, nm
    int32_t step = -1;  // distance between samples, nm
    int32_t count = 0;  // number of samples

    // Resizes the value array to n elements (existing values kept, new ones 0).
    virtual void SetCount(int32_t n) = 0;
    virtual void SetValue(int32_t i, float v) = 0;
    // Value at a whole wavelength: the first value below the grid, the last one
    // above it, the sample on a grid point, linear interpolation in between.
    virtual float ValueAt(int32_t lambda) const = 0;
    // Copies the grid and the values, converting between kinds.
    virtual void Assign(const TSpectralCurve& source) = 0;
    // 380 to 730 nm at 10 nm, 36 values, all 1.0.
    virtual void SetDefault() = 0;
};

// A list of curves handed to AverageSpectralCurves; the list does not own them.
using TTabSpectralCurve = std::vector<TSpectralCurve*>;

} // namespace colour
