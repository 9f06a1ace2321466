// Lab and sRGB bytes without a profile: see LabSRGB.h.

#include "colour/LabSRGB.h"

#include <algorithm>
#include <cmath>

namespace colour {

namespace {

// The D50 white normalised so that Y is 1, which is why Y is never divided below.
constexpr double WhiteX = 0.9642, WhiteZ = 0.8249; // D50, Y = 1
// The CIE constants as exact fractions. Kappa × Epsilon equals 8, the lightness below which the
// linear segment applies.
constexpr double Epsilon = 216.0 / 24389, Kappa = 24389.0 / 27;

// Clamping before lrint turns out-of-range values into 0 or 255 rather than wrapping them.
uint8_t ClampedByte(double v) { return uint8_t(std::lrint(std::clamp(v, 0.0, 255.0))); }

uint8_t Encode(double v)
{
    v = std::clamp(v, 0.0, 1.0);
    // The sRGB transfer curve: linear below 0.0031308, a 1/2.4 power above it.
    v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return ClampedByte(v * 255);
}

double Decode(uint8_t b)
{
    const double v = b / 255.0;
    // The inverse of Encode, so each byte maps back to linear light.
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

} // namespace

void LabBytesToSRGB(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t& R, uint8_t& G, uint8_t& B)
{
    // For example, L8 255, a8 128, b8 128 gives L 100, a 0, b 0.
    const double L = L8 / 2.55, a = a8 - 128.0, b = b8 - 128.0;
    const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    auto inv = [](double t) { return t * t * t > Epsilon ? t * t * t : (116 * t - 16) / Kappa; };
    // For that white, fy is 1, so X is 0.9642, Y is 1 and Z is 0.8249, and all three channels
    // encode to 255.
    const double X = WhiteX * inv(fx), Y = L > Kappa * Epsilon ? fy * fy * fy : L / Kappa, Z = WhiteZ * inv(fz);
    R = Encode(3.1338561 * X - 1.6168667 * Y - 0.4906146 * Z);
    G = Encode(-0.9787684 * X + 1.9161415 * Y + 0.0334540 * Z);
    B = Encode(0.0719453 * X - 0.2289914 * Y + 1.4052427 * Z);
}

void SRGBToLabBytes(uint8_t R, uint8_t G, uint8_t B, uint8_t& L8, uint8_t& a8, uint8_t& b8)
{
    const double r = Decode(R), g = Decode(G), b = Decode(B);
    // X and Z are divided by the white so that f works on ratios to it.
    const double X = (0.4360747 * r + 0.3850649 * g + 0.1430804 * b) / WhiteX;
    const double Y = 0.2225045 * r + 0.7168786 * g + 0.0606169 * b;
    const double Z = (0.0139322 * r + 0.0971045 * g + 0.7141733 * b) / WhiteZ;
    auto f = [](double t) { return t > Epsilon ? std::cbrt(t) : (Kappa * t + 16) / 116; };
    L8 = ClampedByte((116 * f(Y) - 16) * 2.55);
    a8 = ClampedByte(500 * (f(X) - f(Y)) + 128);
    b8 = ClampedByte(200 * (f(Y) - f(Z)) + 128);
}

} // namespace colour
