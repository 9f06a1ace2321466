/*
 * Computes CIELAB colour differences as plain functions with no state: CIEDE2000 and CIE94 by
 * handing the values to LittleCMS, and a second CIEDE2000 worked out here step by step in double
 * precision. The direct version rescales a* by G, derives primed chroma and hue, wraps the hue
 * difference and the hue mean around 360 degrees, then weights the lightness, chroma and hue terms
 * and adds the rotation term.
 */
#include "colour/CMProfile_deltae.h"

#include <lcms2.h>

#include <cmath>
#include <numbers>

namespace colour {

float DeltaE2000(double L1, double a1, double b1, double L2, double a2, double b2,
                 double kL, double kC, double kH)
{
    cmsCIELab c1{L1, a1, b1 == 0.0 ? 0.000001 : b1};
    cmsCIELab c2{L2, a2, b2 == 0.0 ? 0.000001 : b2};
    return static_cast<float>(cmsCIE2000DeltaE(&c1, &c2, kL, kC, kH));
}

float DefaultDeltaE(float L1, float a1, float b1, float L2, float a2, float b2)
{
    return DeltaE2000(L1, a1, b1, L2, a2, b2, 1.0, 1.0, 1.0);
}

float DeltaE94(float L1, float a1, float b1, float L2, float a2, float b2)
{
    cmsCIELab c1{L1, a1, b1};
    cmsCIELab c2{L2, a2, b2};
    return static_cast<float>(cmsCIE94DeltaE(&c1, &c2));
}

namespace {

constexpr double kDeg = 180.0 / std::numbers::pi;
constexpr double kRad = std::numbers::pi / 180.0;
// 25 to the seventh power, the constant used in both the G factor and RC.
constexpr double k25pow7 = 6103515625.0;

double HueDegrees(double b, double ap)
{
    // A grey colour has no hue, so 0 is returned instead of atan2's value. Negative angles are
    // lifted into 0 to 360: b = -1, ap = 0 gives -90, returned as 270.
    if (ap == 0.0 && b == 0.0)
        return 0.0;
    double h = std::atan2(b, ap) * kDeg;
    if (h < 0.0)
        h += 360.0;
    return h;
}

} // namespace

float DeltaE2000Direct(double L1, double a1, double b1, double L2, double a2, double b2,
                       double kL, double kC, double kH)
{
    const double C1 = std::sqrt(a1 * a1 + b1 * b1);
    const double C2 = std::sqrt(a2 * a2 + b2 * b2);
    const double Cbar7 = std::pow((C1 + C2) / 2.0, 7.0);
    const double G = 0.5 * (1.0 - std::sqrt(Cbar7 / (Cbar7 + k25pow7)));
    const double a1p = (1.0 + G) * a1;
    const double a2p = (1.0 + G) * a2;
    const double C1p = std::sqrt(a1p * a1p + b1 * b1);
    const double C2p = std::sqrt(a2p * a2p + b2 * b2);
    const double h1p = HueDegrees(b1, a1p);
    const double h2p = HueDegrees(b2, a2p);

    const double dLp = L2 - L1;
    const double dCp = C2p - C1p;
    const double CpProd = C1p * C2p;
    double dhp = 0.0;
    // When either primed chroma is 0 the hue difference stays 0. Otherwise it is wrapped into -180
    // to 180: h1p = 350, h2p = 10 gives -340, then 20.
    if (CpProd != 0.0) {
        dhp = h2p - h1p;
        if (dhp > 180.0)
            dhp -= 360.0;
        else if (dhp < -180.0)
            dhp += 360.0;
    }
    const double dHp = 2.0 * std::sqrt(CpProd) * std::sin(dhp / 2.0 * kRad);

    const double Lbarp = (L1 + L2) / 2.0;
    const double Cbarp = (C1p + C2p) / 2.0;
    double hbarp = h1p + h2p;
    // With a zero chroma the mean hue stays the plain sum. Otherwise hues more than 180 apart are
    // averaged across 0: 350 and 10 sum to 360, which is not below 360, so the mean is (360 - 360)
    // / 2 = 0.
    if (CpProd != 0.0) {
        if (std::fabs(h1p - h2p) <= 180.0)
            hbarp = (h1p + h2p) / 2.0;
        else if (h1p + h2p < 360.0)
            hbarp = (h1p + h2p + 360.0) / 2.0;
        else
            hbarp = (h1p + h2p - 360.0) / 2.0;
    }

    const double T = 1.0 - 0.17 * std::cos((hbarp - 30.0) * kRad) + 0.24 * std::cos(2.0 * hbarp * kRad) +
                     0.32 * std::cos((3.0 * hbarp + 6.0) * kRad) - 0.20 * std::cos((4.0 * hbarp - 63.0) * kRad);
    const double dTheta = 30.0 * std::exp(-((hbarp - 275.0) / 25.0) * ((hbarp - 275.0) / 25.0));
    const double Cbarp7 = std::pow(Cbarp, 7.0);
    const double RC = 2.0 * std::sqrt(Cbarp7 / (Cbarp7 + k25pow7));
    const double Lm50sq = (Lbarp - 50.0) * (Lbarp - 50.0);
    const double SL = 1.0 + 0.015 * Lm50sq / std::sqrt(20.0 + Lm50sq);
    const double SC = 1.0 + 0.045 * Cbarp;
    const double SH = 1.0 + 0.015 * Cbarp * T;
    const double RT = -std::sin(2.0 * dTheta * kRad) * RC;

    const double tL = dLp / (kL * SL);
    const double tC = dCp / (kC * SC);
    const double tH = dHp / (kH * SH);
    return static_cast<float>(std::sqrt(tL * tL + tC * tC + tH * tH + RT * tC * tH));
}

} // namespace colour
