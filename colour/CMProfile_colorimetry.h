#pragma once
// Colorimetry under the one illuminant and observer selected for the whole
// system: reflectance curves to CIE XYZ and CIELAB, and the mean of curves.
// The selection is global, unsynchronised state used on the GUI thread; it is
// D65 with the 2 degree observer from start-up on, until a colour profile
// selects another.

#include "colour/CMProfile_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace colour {

// Illuminant index 0..18 (D50, D55, D65, D75, A, B, C, F1..F12) and observer
// (2 or 10) of the selection; other values are stored as given.
extern uint8_t CurrentIlluminant;
extern int32_t CurrentObserver;

// The name of an illuminant ("D65", "F11", ...). The index is taken modulo
// 128; an index without a name leaves Name unchanged.
void IlluminantName(uint8_t index, std::string& name);

// Selects illuminant and observer. An index above 18 keeps spectrum, white and
// weights; an observer other than 2 and 10 keeps white, weights and
// colour-matching functions.
void SelectIlluminant(uint8_t index, int32_t observer);

// Tristimulus values of a reflectance curve under the selection, summed over
// the curve's own wavelengths. An empty curve, a step of 0 or less, more than
// MaxSpectrumWavelengths wavelengths, or a zero normaliser give 0, 0, 0.
constexpr int64_t MaxSpectrumWavelengths = 65536;
void SpectrumToXYZ(const TSpectralCurve& curve, float& X, float& Y, float& Z);
// SpectrumToXYZ, then XYZToLab against CurrentWhite.
void SpectrumToLab(const TSpectralCurve& curve, float& L, float& A, float& B);
// SpectrumToLab of many curves, with the same results, the weights of a
// wavelength grid taken once for the curves that share it. Lab[i] belongs to
// Curves[i]; a null curve gives 0, 0, 0.
struct TLabPoint {
    double L = 0, A = 0, B = 0;
};
void SpectraToLab(const std::vector<const TSpectralCurve*>& Curves, std::vector<TLabPoint>& Lab);
// CIELAB of X, Y, Z against the white Xn, Yn, Zn (single precision; a ratio
// equal to epsilon takes the linear branch). A white component of 0 counts
// as a ratio of 0.
void XYZToLab(float X, float Y, float Z, float Xn, float Yn, float Zn, float& L, float& A, float& B);

// The mean of the first n curves, resampled onto the grid of curves[0] and
// written into result. n is limited to the curves given; n <= 0 does nothing.
void AverageSpectralCurves(const TTabSpectralCurve& curves, int32_t n, TSpectralCurve& result);

} // namespace colour
