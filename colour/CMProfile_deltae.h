#pragma once
// Colour differences between two CIELAB colours. These are the colour-difference
// class operations of the colour profile; they take no profile and keep no
// state, so they live here as plain functions that the profile class forwards to.

namespace colour {

// CIEDE2000 through LittleCMS. A b* of exactly 0 (either colour) is passed as
// 0.000001; L* and a* are passed as they are.
float DeltaE2000(double L1, double a1, double b1, double L2, double a2, double b2,
                 double kL, double kC, double kH);

// DeltaE2000 with kL = kC = kH = 1: the routine a new profile stores as its
// colour-difference routine.
float DefaultDeltaE(float L1, float a1, float b1, float L2, float a2, float b2);

// CIE94 (graphic-arts weights) through LittleCMS.
float DeltaE94(float L1, float a1, float b1, float L2, float a2, float b2);

// CIEDE2000 as published by the CIE, computed here in double precision.
float DeltaE2000Direct(double L1, double a1, double b1, double L2, double a2, double b2,
                       double kL, double kC, double kH);

} // namespace colour
