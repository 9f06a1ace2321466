#include "platform/Extended.h"
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace platform;

namespace {

std::vector<uint8_t> Bytes(double v)
{
    uint8_t b[10];
    DoubleToExtended(v, b);
    return {b, b + 10};
}

uint64_t Bits(double d)
{
    uint64_t u;
    std::memcpy(&u, &d, 8);
    return u;
}

} // namespace

TEST(Extended, KnownEncodings)
{
    // Reference bit patterns of the x87 format (Intel SDM, real number encodings).
    struct Case { double value; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {50.0, {0, 0, 0, 0, 0, 0, 0, 0xC8, 0x04, 0x40}},
        {1.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {-2.0, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        {std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
        {-std::numeric_limits<double>::infinity(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}},
        // 2^-1074, the smallest subnormal double, is a normal extended number.
        {std::numeric_limits<double>::denorm_min(), {0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bytes(c.value), c.bytes) << c.value;
        EXPECT_EQ(Bits(ExtendedToDouble(c.bytes.data())), Bits(c.value)) << c.value;
    }
}

TEST(Extended, EveryDoubleOfTheTableRoundTrips)
{
    const double table[] = {50.0, -3.0, 7.0, 0.1, -0.1, 1.0 / 3.0, M_PI, 100.0, 255.0, 1e-5,
                            DBL_MAX, -DBL_MAX, DBL_MIN, DBL_MIN / 3, DBL_EPSILON, 1e308, 1e-308,
                            123456789.123456789, -0.0, 4.9406564584124654e-324, 0.5, 2.55};
    for (double v : table) {
        uint8_t b[10];
        DoubleToExtended(v, b);
        EXPECT_EQ(Bits(ExtendedToDouble(b)), Bits(v)) << v;
        EXPECT_EQ(ExtendedToLongDouble(b), static_cast<long double>(v)) << v;
    }
    std::mt19937_64 rng(7);
    for (int i = 0; i < 100000; ++i) {
        uint64_t u = rng();
        double v;
        std::memcpy(&v, &u, 8);
        if (std::isnan(v)) continue;
        uint8_t b[10];
        DoubleToExtended(v, b);
        ASSERT_EQ(Bits(ExtendedToDouble(b)), u);
    }
}

TEST(Extended, NaNStaysNaN)
{
    uint8_t b[10];
    DoubleToExtended(std::numeric_limits<double>::quiet_NaN(), b);
    EXPECT_EQ(b[9] & 0x7F, 0x7F);
    EXPECT_EQ(b[8], 0xFF);
    EXPECT_TRUE(std::isnan(ExtendedToDouble(b)));
    // An exponent with a clear integer bit ("unnormal") is refused by the x87: NaN.
    const uint8_t unnormal[10] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F};
    EXPECT_TRUE(std::isnan(ExtendedToDouble(unnormal)));
}

TEST(Extended, NarrowingRoundsToNearestEven)
{
    // Significands of 1.0 plus a part of one unit in the last place of a double
    // (bit 11 of the extended significand).
    struct Case { uint64_t mantissa; uint16_t exponent; double expected; };
    const double ulp = std::ldexp(1.0, -52);
    const Case cases[] = {
        {0x8000000000000400ull, 0x3FFF, 1.0},             // exactly half: to even (down)
        {0x8000000000000401ull, 0x3FFF, 1.0 + ulp},       // above half: up
        {0x8000000000000C00ull, 0x3FFF, 1.0 + 2 * ulp},   // half from an odd one: up
        {0xFFFFFFFFFFFFFFFFull, 0x3FFF, 2.0},             // carry into the exponent
        {0xFFFFFFFFFFFFFFFFull, 0x7FFE, std::numeric_limits<double>::infinity()},
        {0x8000000000000000ull, 0x3FFF - 1075, 0.0},      // 2^-1075: half of denorm_min, to even
        {0xC000000000000000ull, 0x3FFF - 1075, std::numeric_limits<double>::denorm_min()},
        {0x8000000000000000ull, 0x0001, 0.0},             // far below the double range
        {0x0000000000000001ull, 0x0000, 0.0},             // extended denormal
    };
    for (const auto& c : cases) {
        uint8_t b[10];
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(c.mantissa >> (8 * i));
        b[8] = static_cast<uint8_t>(c.exponent);
        b[9] = static_cast<uint8_t>(c.exponent >> 8);
        EXPECT_EQ(ExtendedToDouble(b), c.expected) << std::hex << c.mantissa << " " << c.exponent;
    }
}

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
// On x86 a long double is the x87 format itself: the hardware is the reference
// for both the bytes and the narrowing to double.
TEST(Extended, AgreesWithTheX87)
{
    std::mt19937_64 rng(11);
    for (int i = 0; i < 200000; ++i) {
        uint8_t b[16] = {};
        const uint64_t m = rng() | (uint64_t(1) << 63);  // canonical: integer bit set
        const uint16_t se = static_cast<uint16_t>(rng() % 0xFFFF);
        if ((se & 0x7FFF) == 0x7FFF || (se & 0x7FFF) == 0) continue;
        std::memcpy(b, &m, 8);
        std::memcpy(b + 8, &se, 2);
        long double hw;
        std::memcpy(&hw, b, sizeof hw);
        ASSERT_EQ(ExtendedToLongDouble(b), hw);
        const double d = ExtendedToDouble(b);
        const double hwd = static_cast<double>(hw);
        ASSERT_EQ(Bits(d), Bits(hwd)) << std::hex << m << " " << se;
        uint8_t back[10];
        LongDoubleToExtended(hw, back);
        ASSERT_EQ(std::memcmp(back, b, 10), 0);
    }
}
#endif

TEST(Extended, StreamHelpers)
{
    TMemoryStream s;
    WriteExtended(s, 50.0L);
    WriteExtended(s, -3.0L);
    EXPECT_EQ(s.Size(), 20);
    s.SetPosition(0);
    EXPECT_EQ(ReadExtended(s), 50.0L);
    EXPECT_EQ(ReadExtended(s), -3.0L);
    EXPECT_THROW(ReadExtended(s), EReadError);
}
