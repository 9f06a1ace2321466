#pragma once
// The reference data of the colorimetry: the CIE 1931 and 1964 standard
// observers, illuminant spectra, the reference whites and the tristimulus
// weighting sets, plus the current illuminant/observer selection that
// SelectIlluminant (CMProfile_colorimetry.h) fills.
//
// The tables are built once when the program starts (BuildSpectralReferences,
// InitWeightingMode, then SelectIlluminant(2, 2): D65 with the 2 degree
// observer), are read-only afterwards, and are freed at exit.

#include "colour/CMProfile_curves.h"

#include <array>
#include <cstdint>

namespace colour {

// Illuminant indices, shared by colour-library records, colour profiles and
// the colour tools.
enum : uint8_t {
    ilD50 = 0, ilD55, ilD65, ilD75, ilA, ilB, ilC,
    ilF1, ilF2, ilF3, ilF4, ilF5, ilF6, ilF7, ilF8, ilF9, ilF10, ilF11, ilF12,
};
constexpr int IlluminantCount = 19;

// Three curves x, y, z (colour-matching functions or weighting factors Wx, Wy, Wz).
using TCurveTriple = std::array<TSpectralCurveSingle*, 3>;

struct TWhitePoint {
    float X, Y, Z;
};

// 360 to 830 nm at 1 nm.
extern TCurveTriple CIE1931CMF;
extern TCurveTriple CIE1964CMF;
// 360 to 829 nm at 1 nm, 1.0 at 560 nm.
extern TSpectralCurveSingle* D50Spectrum1nm;
extern TSpectralCurveSingle* D65Spectrum1nm;
// 380 to 730 nm at 10 nm, in the order A, B, C, D55, D75, F1 to F12.
constexpr int IlluminantSpectraCount = 17;
extern std::array<TSpectralCurveSingle*, IlluminantSpectraCount> IlluminantSpectra;

// [illuminant index][0: 2 degree observer, 1: 10 degree observer].
extern TWhitePoint WhitePointTable[IlluminantCount][2];
// Weighting sets, 360 to 780 nm at 10 nm, by illuminant index and observer.
// D50, D55, D65, D75, A, C, F2 and F7 are the ASTM E308 sets, F8 is built the
// same way (ASTM E2022), F11 and F12 are the system's own sets. B, F1, F3 to
// F6, F9 and F10 have sets built by ASTM E2022 whose sums equal their white
// points, so that every selection converts with weights matching its white.
extern TCurveTriple WeightingSets[IlluminantCount][2];

// The current selection (set by SelectIlluminant).
extern TSpectralCurve* CurrentSpectrum;
extern TCurveTriple CurrentCMF;
extern TCurveTriple CurrentWeights;
extern float CurrentWhite[3];
// true: SpectrumToXYZ sums with the weighting set; false: it integrates
// spectrum x colour-matching functions.
extern bool UseWeightTables;

// Creates and fills every table (a second call does nothing).
void BuildSpectralReferences();
// Switches to the weighting sets and fills the white-point table.
void InitWeightingMode();
void LoadWhitePoints();
// Frees every table and clears the selection's references to them.
void FreeSpectralReferences();

} // namespace colour
