/*
 * Checks two CIEDE2000 routines, DeltaE2000 (compared against LittleCMS) and DeltaE2000Direct,
 * against 34 published reference pairs in both argument orders. It also checks that DefaultDeltaE
 * matches DeltaE2000 with unit weights. Further tests cover identical colours, the b* = 0
 * substitution, non-unit kL, kC and kH factors, and DeltaE94 against cmsCIE94DeltaE on the same
 * float inputs.
 */
#include <algorithm>
#include "colour/CMProfile_deltae.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

using namespace colour;

namespace {

// The CIEDE2000 test data of Sharma, Wu and Dalal (Color Research and
// Application 30(1), 2005), Table 1: L1 a1 b1, L2 a2 b2, dE00.
struct SharmaPair { double L1, a1, b1, L2, a2, b2, dE; };
// Each row holds the two colours and the expected difference rounded to four decimals.
const SharmaPair kSharma[] = {
    {50.0000, 2.6772, -79.7751, 50.0000, 0.0000, -82.7485, 2.0425},
    {50.0000, 3.1571, -77.2803, 50.0000, 0.0000, -82.7485, 2.8615},
    {50.0000, 2.8361, -74.0200, 50.0000, 0.0000, -82.7485, 3.4412},
    {50.0000, -1.3802, -84.2814, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -1.1848, -84.8006, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, -0.9009, -85.5211, 50.0000, 0.0000, -82.7485, 1.0000},
    {50.0000, 0.0000, 0.0000, 50.0000, -1.0000, 2.0000, 2.3669},
    {50.0000, -1.0000, 2.0000, 50.0000, 0.0000, 0.0000, 2.3669},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0009, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0010, 7.1792},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0011, 7.2195},
    {50.0000, 2.4900, -0.0010, 50.0000, -2.4900, 0.0012, 7.2195},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0009, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0010, -2.4900, 4.8045},
    {50.0000, -0.0010, 2.4900, 50.0000, 0.0011, -2.4900, 4.7461},
    {50.0000, 2.5000, 0.0000, 50.0000, 0.0000, -2.5000, 4.3065},
    {50.0000, 2.5000, 0.0000, 73.0000, 25.0000, -18.0000, 27.1492},
    {50.0000, 2.5000, 0.0000, 61.0000, -5.0000, 29.0000, 22.8977},
    {50.0000, 2.5000, 0.0000, 56.0000, -27.0000, -3.0000, 31.9030},
    {50.0000, 2.5000, 0.0000, 58.0000, 24.0000, 15.0000, 19.4535},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.1736, 0.5854, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2972, 0.0000, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 1.8634, 0.5757, 1.0000},
    {50.0000, 2.5000, 0.0000, 50.0000, 3.2592, 0.3350, 1.0000},
    {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
    {63.0109, -31.0961, -5.8663, 62.8187, -29.7946, -4.0864, 1.2630},
    {61.2901, 3.7196, -5.3901, 61.4292, 2.2480, -4.9620, 1.8731},
    {35.0831, -44.1164, 3.7933, 35.0232, -40.0716, 1.5901, 1.8645},
    {22.7233, 20.0904, -46.6940, 23.0331, 14.9730, -42.5619, 2.0373},
    {36.4612, 47.8580, 18.3852, 36.2715, 50.5065, 21.2231, 1.4146},
    {90.8027, -2.0831, 1.4410, 91.1528, -1.6435, 0.0447, 1.4441},
    {90.9257, -0.5406, -0.9208, 88.6381, -0.8985, -0.7239, 1.5381},
    {6.7747, -0.2908, -2.4247, 5.8714, -0.0985, -2.2286, 0.6377},
    {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082},
};

// Matches the table's four decimals: for example, 2.04251 becomes 20425.1, rounds to 20425 and
// gives 2.0425.
double Round4(double x) { return std::nearbyint(x * 10000.0) / 10000.0; }

} // namespace

TEST(DeltaE, CIEDE2000AgainstSharmaWuDalal)
{
    int n = 0;
    for (const auto& p : kSharma) {
        ++n;
        // Both orders are checked because the expected difference is the same either way.
        const double forward = DeltaE2000(p.L1, p.a1, p.b1, p.L2, p.a2, p.b2, 1, 1, 1);
        const double backward = DeltaE2000(p.L2, p.a2, p.b2, p.L1, p.a1, p.b1, 1, 1, 1);
        const double dForward = DeltaE2000Direct(p.L1, p.a1, p.b1, p.L2, p.a2, p.b2, 1, 1, 1);
        const double dBackward = DeltaE2000Direct(p.L2, p.a2, p.b2, p.L1, p.a1, p.b1, 1, 1, 1);
        EXPECT_EQ(Round4(forward), p.dE) << "pair " << n;
        EXPECT_EQ(Round4(backward), p.dE) << "pair " << n;
        EXPECT_EQ(Round4(dForward), p.dE) << "pair " << n;
        EXPECT_EQ(Round4(dBackward), p.dE) << "pair " << n;
        // The tolerance grows with the difference: for the pair with 27.1492 it is about 5.4e-4,
        // and for differences under 1 it is 2e-5.
        EXPECT_NEAR(forward, dForward, 2e-5 * std::max(1.0, p.dE)) << "pair " << n;
        // Exact equality: DefaultDeltaE on floats must give the same result as DeltaE2000 with kL
        // = kC = kH = 1.
        EXPECT_EQ(DefaultDeltaE(float(p.L1), float(p.a1), float(p.b1), float(p.L2), float(p.a2), float(p.b2)),
                  DeltaE2000(float(p.L1), float(p.a1), float(p.b1), float(p.L2), float(p.a2), float(p.b2), 1, 1, 1))
            << "pair " << n;
    }
}

TEST(DeltaE, ZeroBAndIdenticalColours)
{
    // Identical colours must give exactly zero from both routines.
    EXPECT_EQ(DeltaE2000(50, 0, 0, 50, 0, 0, 1, 1, 1), 0.0f);
    EXPECT_EQ(DeltaE2000Direct(50, 0, 0, 50, 0, 0, 1, 1, 1), 0.0f);
    // b* = 0 goes to LittleCMS as 0.000001 for both colours: a pair that differs
    // only by that replacement compares as equal.
    EXPECT_EQ(DeltaE2000(50, 10, 0, 50, 10, 0.000001, 1, 1, 1), 0.0f);
    EXPECT_EQ(DeltaE2000(50, 10, 0.000001, 50, 10, 0, 1, 1, 1), 0.0f);
    // The expected value comes straight from LittleCMS with both b* already replaced, so
    // DeltaE2000 must match it bit for bit after narrowing to float.
    cmsCIELab x{50, -20, 0.000001}, y{60, 20, 0.000001};
    EXPECT_EQ(DeltaE2000(50, -20, 0, 60, 20, 0, 1, 1, 1), float(cmsCIE2000DeltaE(&x, &y, 1, 1, 1)));
}

TEST(DeltaE, ParametricFactors)
{
    // With only a lightness difference, dE00 scales as 1 / kL.
    const float base = DeltaE2000Direct(40, 10, 10, 45, 10, 10, 1, 1, 1);
    // Doubling kL halves the pure lightness result; the direct routine is held to 1e-6 and the
    // LittleCMS path to 1e-5.
    EXPECT_NEAR(DeltaE2000Direct(40, 10, 10, 45, 10, 10, 2, 1, 1), base / 2, 1e-6);
    EXPECT_NEAR(DeltaE2000(40, 10, 10, 45, 10, 10, 2, 1, 1), base / 2, 1e-5);
    for (const auto& p : kSharma) {
        for (double k : {0.5, 2.0}) {
            // kL, kC and kH are all different here (k, 1/k and 1.5), so a mix-up between the
            // factors would show as a disagreement between the two routines.
            const float viaLcms = DeltaE2000(p.L1, p.a1, p.b1, p.L2, p.a2, p.b2, k, 1.0 / k, 1.5);
            const float direct = DeltaE2000Direct(p.L1, p.a1, p.b1, p.L2, p.a2, p.b2, k, 1.0 / k, 1.5);
            EXPECT_NEAR(viaLcms, direct, 1e-4 * std::max(1.0f, direct)) << p.L1 << " " << k;
        }
    }
}

TEST(DeltaE, CIE94)
{
    // Equal to LittleCMS on the Singles widened to doubles, to a hundred-thousandth:
    // optimised builds may round the two calls' intermediate doubles apart.
    for (const auto& p : kSharma) {
        const float L1 = float(p.L1), a1 = float(p.a1), b1 = float(p.b1);
        const float L2 = float(p.L2), a2 = float(p.a2), b2 = float(p.b2);
        // The reference gets the same float values widened to double, so both calls see identical
        // inputs.
        cmsCIELab x{L1, a1, b1}, y{L2, a2, b2};
        const float expected = float(cmsCIE94DeltaE(&x, &y));
        EXPECT_NEAR(DeltaE94(L1, a1, b1, L2, a2, b2), expected, 1e-5f * std::max(1.0f, expected));
    }
    // CIE94 weights lightness by 1: a pure lightness step is its own difference.
    EXPECT_NEAR(DeltaE94(40, 10, -20, 47.5f, 10, -20), 7.5f, 1e-5);
    // Identical colours give exactly zero under CIE94 as well.
    EXPECT_EQ(DeltaE94(50, 0, 0, 50, 0, 0), 0.0f);
}
