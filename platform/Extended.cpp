#include "platform/Extended.h"

#include "platform/Stream.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

struct Parts {
    bool negative;
    uint16_t exponent;  // biased, 15 bits
    uint64_t mantissa;  // with the explicit integer bit
};

void Store(const Parts& p, uint8_t out[ExtendedSize])
{
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(p.mantissa >> (8 * i));
    const uint16_t se = static_cast<uint16_t>((p.exponent & 0x7FFF) | (p.negative ? 0x8000 : 0));
    out[8] = static_cast<uint8_t>(se);
    out[9] = static_cast<uint8_t>(se >> 8);
}

Parts Load(const uint8_t in[ExtendedSize])
{
    Parts p;
    p.mantissa = 0;
    for (int i = 7; i >= 0; --i) p.mantissa = (p.mantissa << 8) | in[i];
    const uint16_t se = static_cast<uint16_t>(in[8] | (in[9] << 8));
    p.negative = (se & 0x8000) != 0;
    p.exponent = se & 0x7FFF;
    return p;
}

constexpr int Bias = 16383;
constexpr uint64_t IntegerBit = uint64_t(1) << 63;

// Rounds m / 2^shift to the nearest integer, ties to even (shift 0..64).
uint64_t ShiftRoundEven(uint64_t m, int shift)
{
    if (shift == 0) return m;
    if (shift > 64) return 0;
    if (shift == 64) {
        // m / 2^64 < 1: 1 only when above one half.
        return m > IntegerBit ? 1 : 0;
    }
    const uint64_t kept = m >> shift;
    const uint64_t rest = m & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (kept & 1))) return kept + 1;
    return kept;
}

} // namespace

void DoubleToExtended(double value, uint8_t out[ExtendedSize])
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Parts p;
    p.negative = (bits >> 63) != 0;
    const int e = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
    if (e == 0x7FF) {
        // Infinity (empty fraction) or NaN (payload kept in the top bits).
        p.exponent = 0x7FFF;
        p.mantissa = IntegerBit | (frac << 11);
    } else if (e == 0) {
        if (frac == 0) {
            p.exponent = 0;
            p.mantissa = 0;
        } else {
            // Subnormal double: normal in extended precision.
            int lead = 63 - __builtin_clzll(frac);  // highest set bit, 0..51
            p.mantissa = frac << (63 - lead);
            p.exponent = static_cast<uint16_t>(Bias + (-1022 - 52 + lead));
        }
    } else {
        p.mantissa = IntegerBit | (frac << 11);
        p.exponent = static_cast<uint16_t>(e - 1023 + Bias);
    }
    Store(p, out);
}

double ExtendedToDouble(const uint8_t in[ExtendedSize])
{
    const Parts p = Load(in);
    const double sign = p.negative ? -1.0 : 1.0;
    if (p.exponent == 0x7FFF) {
        if (!(p.mantissa & IntegerBit)) return std::numeric_limits<double>::quiet_NaN();
        const uint64_t frac = p.mantissa & ~IntegerBit;
        if (frac == 0) return sign * std::numeric_limits<double>::infinity();
        // NaN: keep sign and the top 52 payload bits, always quiet.
        uint64_t bits = (p.negative ? uint64_t(1) << 63 : 0) | (uint64_t(0x7FF) << 52) |
                        (uint64_t(1) << 51) | (frac >> 11);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    if (p.mantissa == 0) return sign * 0.0;
    if (p.exponent != 0 && !(p.mantissa & IntegerBit)) return std::numeric_limits<double>::quiet_NaN();
    // value = mantissa * 2^(e - 63), with e the unbiased exponent (denormals and
    // pseudo-denormals use the exponent 1 - bias).
    const int e = (p.exponent == 0 ? 1 : p.exponent) - Bias;
    if (e > 1024) return sign * std::numeric_limits<double>::infinity();
    // Bits to drop so that the result fits 53 bits (normal) or the subnormal
    // range (exponent of the last kept bit at least -1074).
    const int lead = 63 - __builtin_clzll(p.mantissa);  // position of the top bit
    const int topExp = e - 63 + lead;                     // exponent of the top bit
    int shift = lead - 52;                                // keep 53 bits
    const int lowExp = e - 63;                            // exponent of bit 0
    if (topExp < -1022) shift = -1074 - lowExp;           // subnormal result
    if (shift < 0) shift = 0;
    const uint64_t r = ShiftRoundEven(p.mantissa, shift);
    // r has at most 54 bits (2^53 after a carry): exact in a double; ldexp is
    // exact for representable results and overflows to infinity otherwise.
    return sign * std::ldexp(static_cast<double>(r), lowExp + shift);
}

void LongDoubleToExtended(long double value, uint8_t out[ExtendedSize])
{
    if constexpr (LDBL_MANT_DIG < 64) {
        DoubleToExtended(static_cast<double>(value), out);
    } else {
        Parts p;
        p.negative = std::signbit(value);
        if (std::isnan(value)) {
            DoubleToExtended(static_cast<double>(value), out);
            return;
        }
        const long double mag = std::fabs(value);
        if (std::isinf(mag)) {
            p.exponent = 0x7FFF;
            p.mantissa = IntegerBit;
        } else if (mag == 0) {
            p.exponent = 0;
            p.mantissa = 0;
        } else {
            int e2 = 0;
            const long double f = std::frexp(mag, &e2);  // mag = f * 2^e2, f in [0.5, 1)
            int e = e2 - 1;                               // unbiased exponent of the top bit
            int biased = e + Bias;
            if (biased >= 0x7FFF) {
                p.exponent = 0x7FFF;
                p.mantissa = IntegerBit;
            } else if (biased >= 1) {
                p.exponent = static_cast<uint16_t>(biased);
                p.mantissa = static_cast<uint64_t>(std::ldexp(f, 64));
            } else {
                // Denormal in extended precision: exponent field 0, scale 2^(1 - bias - 63).
                p.exponent = 0;
                p.mantissa = static_cast<uint64_t>(std::nearbyint(std::ldexp(mag, Bias - 1 + 63)));
            }
        }
        Store(p, out);
    }
}

long double ExtendedToLongDouble(const uint8_t in[ExtendedSize])
{
    if constexpr (LDBL_MANT_DIG < 64) {
        return ExtendedToDouble(in);
    } else {
        const Parts p = Load(in);
        if (p.exponent == 0x7FFF || (p.exponent != 0 && !(p.mantissa & IntegerBit)))
            return ExtendedToDouble(in);
        const long double sign = p.negative ? -1.0L : 1.0L;
        if (p.mantissa == 0) return sign * 0.0L;
        const int e = (p.exponent == 0 ? 1 : p.exponent) - Bias;
        return sign * std::ldexp(static_cast<long double>(p.mantissa), e - 63);
    }
}

long double ReadExtended(TStream& stream)
{
    uint8_t b[ExtendedSize];
    stream.ReadBuffer(b, ExtendedSize);
    return ExtendedToLongDouble(b);
}

void WriteExtended(TStream& stream, long double value)
{
    uint8_t b[ExtendedSize];
    LongDoubleToExtended(value, b);
    stream.WriteBuffer(b, ExtendedSize);
}

} // namespace platform
