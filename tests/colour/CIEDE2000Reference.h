/*
 * Computes the CIEDE2000 colour difference of two Lab colours in double precision, with all three
 * weighting factors at 1, as one self-contained function that tests compare faster searches
 * against.
 */
#pragma once
// CIEDE2000 written out from the published formulas (Sharma, Wu and Dalal,
// "The CIEDE2000 color-difference formula", 2005), kL = kC = kH = 1, in
// double precision: the reference the nearest-colour searches are checked
// against.

#include <cmath>

namespace ciede2000ref {

inline double DeltaE(double L1, double a1, double b1, double L2, double a2, double b2)
{
    const double pi = 3.14159265358979323846;
    const double deg = pi / 180;
    const double p7 = std::pow(25.0, 7);
    const double C1 = std::hypot(a1, b1), C2 = std::hypot(a2, b2);
    const double Cb7 = std::pow((C1 + C2) / 2, 7);
    // G stretches a more as the mean chroma falls: a chroma far below 25 gives G near 0.5, one far
    // above it G near 0.
    const double G = 0.5 * (1 - std::sqrt(Cb7 / (Cb7 + p7)));
    const double a1p = (1 + G) * a1, a2p = (1 + G) * a2;
    const double C1p = std::hypot(a1p, b1), C2p = std::hypot(a2p, b2);
    auto hue = [&](double b, double ap) {
        if (b == 0 && ap == 0)
            return 0.0;
        double h = std::atan2(b, ap) / deg;
        return h < 0 ? h + 360 : h;
    };
    const double h1p = hue(b1, a1p), h2p = hue(b2, a2p);
    const double dLp = L2 - L1, dCp = C2p - C1p;
    double dhp = 0;
    // The hue difference goes the short way round: 350 and 10 degrees give -340, wrapped to 20;
    // with a zero chroma it stays 0.
    if (C1p * C2p != 0) {
        dhp = h2p - h1p;
        if (dhp > 180)
            dhp -= 360;
        else if (dhp < -180)
            dhp += 360;
    }
    const double dHp = 2 * std::sqrt(C1p * C2p) * std::sin(dhp / 2 * deg);
    const double Lbp = (L1 + L2) / 2, Cbp = (C1p + C2p) / 2;
    double hbp = h1p + h2p;
    // With a zero chroma the mean hue is just the sum. Otherwise 350 and 10 degrees differ by over
    // 180 and sum to 360, so the mean is (360 - 360) / 2 = 0.
    if (C1p * C2p != 0) {
        if (std::fabs(h1p - h2p) <= 180)
            hbp = (h1p + h2p) / 2;
        else if (h1p + h2p < 360)
            hbp = (h1p + h2p + 360) / 2;
        else
            hbp = (h1p + h2p - 360) / 2;
    }
    const double T = 1 - 0.17 * std::cos((hbp - 30) * deg) + 0.24 * std::cos(2 * hbp * deg) +
                     0.32 * std::cos((3 * hbp + 6) * deg) - 0.20 * std::cos((4 * hbp - 63) * deg);
    const double dTheta = 30 * std::exp(-std::pow((hbp - 275) / 25, 2));
    const double Cbp7 = std::pow(Cbp, 7);
    const double RC = 2 * std::sqrt(Cbp7 / (Cbp7 + p7));
    const double SL = 1 + 0.015 * std::pow(Lbp - 50, 2) / std::sqrt(20 + std::pow(Lbp - 50, 2));
    const double SC = 1 + 0.045 * Cbp;
    const double SH = 1 + 0.015 * Cbp * T;
    const double RT = -std::sin(2 * dTheta * deg) * RC;
    const double l = dLp / SL, c = dCp / SC, h = dHp / SH;
    return std::sqrt(l * l + c * c + h * h + RT * c * h);
}

} // namespace ciede2000ref
