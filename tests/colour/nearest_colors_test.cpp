// The nearest-colour search over a library of a few thousand colours against
// a brute-force ranking by CIEDE2000 written out from the published formulas.

#include "CIEDE2000Reference.h"

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "colour/NearestColors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using namespace colour;

TEST(NearestColors, ReferenceFormulaMatchesThePublishedPairs)
{
    // Pairs 1, 7, 17, 25 and 33 of the published test data.
    struct Pair {
        // Both colours' L, a and b, and the published difference.
        double L1, a1, b1, L2, a2, b2, dE;
    };
    const Pair pairs[] = {{50, 2.6772, -79.7751, 50, 0, -82.7485, 2.0425},
                          {50, 0, 0, 50, -1, 2, 2.3669},
                          {50, 2.5, 0, 73, 25, -18, 27.1492},
                          {60.2574, -34.0099, 36.2677, 60.4626, -34.1751, 39.4387, 1.2644},
                          {2.0776, 0.0795, -1.1350, 0.9033, -0.0636, -0.5514, 0.9082}};
    for (const Pair& p : pairs) {
        // The reference formula must match to 5e-5; the product's DeltaE2000, called with its last
        // three arguments at 1, must match to 5e-4.
        EXPECT_NEAR(ciede2000ref::DeltaE(p.L1, p.a1, p.b1, p.L2, p.a2, p.b2), p.dE, 5e-5);
        EXPECT_NEAR(TCMProfile::DeltaE2000(p.L1, p.a1, p.b1, p.L2, p.a2, p.b2, 1, 1, 1), p.dE, 5e-4);
    }
}

TEST(NearestColors, RankingEqualsBruteForceOnAFewThousandColours)
{
    // Values on a 1/64 grid, so that the float target and the long double
    // library hold exactly the same numbers as the reference.
    std::mt19937 rng(57);
    // Integer draws divided by 64 give L in 0..100 and a, b in -100..100 in steps of 1/64, all
    // exact in binary.
    std::uniform_int_distribution<int> L(0, 100 * 64), ab(-100 * 64, 100 * 64);
    struct Target {
        double L, a, b;
    };
    // These targets are also multiples of 1/64, so converting them to float loses nothing.
    const Target targets[] = {{50.5, 20.25, -30.75}, {82, -3.5, 60}, {25.125, 0, 0}};
    for (const Target& t : targets) {
        // Candidates; a colour is kept only when its distance to the target is
        // at least 0.002 away from every kept one, so the ranking is unique.
        std::vector<std::pair<double, std::array<double, 3>>> candidates;
        for (int i = 0; i < 4000; ++i) {
            const std::array<double, 3> lab = {L(rng) / 64.0, ab(rng) / 64.0, ab(rng) / 64.0};
            candidates.push_back({ciede2000ref::DeltaE(t.L, t.a, t.b, lab[0], lab[1], lab[2]), lab});
        }
        std::vector<std::pair<double, std::array<double, 3>>> sorted = candidates;
        std::sort(sorted.begin(), sorted.end());
        std::vector<double> kept;
        // The distances are ascending, so comparing with the last kept value is enough to enforce
        // the 0.002 gap.
        for (const auto& c : sorted)
            if (kept.empty() || c.first - kept.back() >= 0.002)
                kept.push_back(c.first);
        TColorLibList lib;
        std::vector<double> distance;
        for (const auto& c : candidates) {
            if (!std::binary_search(kept.begin(), kept.end(), c.first))
                continue;
            auto colour = std::make_unique<TColorLib>();
            // Colours are named C0, C1 and so on in library order.
            colour->Name = "C" + std::to_string(lib.size());
            colour->L = c.second[0];
            colour->A = c.second[1];
            colour->B = c.second[2];
            lib.push_back(std::move(colour));
            distance.push_back(c.first);
        }
        // At least 2500 of the 4000 draws must survive the gap filter for the ranking to mean
        // much.
        ASSERT_GT(lib.size(), 2500u);
        std::vector<int32_t> expected(lib.size());
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i] = int32_t(i);
        // Expected output: library indices ordered by reference distance.
        std::sort(expected.begin(), expected.end(),
                  [&](int32_t x, int32_t y) { return distance[size_t(x)] < distance[size_t(y)]; });

        TCMProfile p;
        // Counts of 1, 20 and 300, plus one larger than the library; after the call, count must
        // equal the smaller of the request and the library size.
        for (int32_t wanted : {1, 20, 300, int32_t(lib.size()) + 5}) {
            int32_t count = wanted;
            TTabInteger idx;
            // No threshold (false, 0); count is in/out and idx receives the indices.
            p.FindNearestColors(lib, false, float(t.L), float(t.a), float(t.b), 0, count, idx, false);
            const size_t n = std::min(size_t(wanted), lib.size());
            ASSERT_EQ(size_t(count), n);
            EXPECT_EQ(idx, TTabInteger(expected.begin(), expected.begin() + long(n))) << wanted;
        }
        // With a threshold: exactly the colours below it, nearest first.
        const float threshold = 15;
        // 100000 exceeds the library size, so only the threshold limits the result.
        int32_t count = 100000;
        TTabInteger idx;
        p.FindNearestColors(lib, true, float(t.L), float(t.a), float(t.b), threshold, count, idx, false);
        const auto below = size_t(std::count_if(distance.begin(), distance.end(),
                                                [&](double d) { return d < threshold; }));
        // Colours are kept only when strictly below the threshold.
        EXPECT_EQ(idx, TTabInteger(expected.begin(), expected.begin() + long(below)));
    }
}

TEST(NearestColors, LightnessBoundNeverExceedsTheDifference)
{
    std::mt19937 rng(1957);
    // The ranges go beyond the usual L and ab limits to test the bound on odd inputs too.
    std::uniform_real_distribution<double> L(-20, 120), ab(-150, 150);
    for (int i = 0; i < 200000; ++i) {
        const double L1 = L(rng), L2 = L(rng), a1 = ab(rng), b1 = ab(rng), a2 = ab(rng), b2 = ab(rng);
        const double d = TCMProfile::DeltaE2000(L1, a1, b1, L2, a2, b2, 1, 1, 1);
        // A 1e-6 relative slack absorbs rounding.
        ASSERT_GE(d, DeltaE2000LightnessBound(L1, L2) * (1 - 1e-6)) << L1 << " " << L2;
    }
    // For L 50 and 60, the mean is 55 and (55-50)^2 = 25, so the bound is 10 / (1 + 0.375/6.708) =
    // 10 / 1.0559, about 9.47.
    EXPECT_DOUBLE_EQ(DeltaE2000LightnessBound(50, 60), 10 / (1 + 0.015 * 25 / std::sqrt(45.0)));
}

TEST(NearestColors, PassingOverFarLightnessesKeepsTheFullRanking)
{
    // Coarse values, so that many colours tie (ties go by position), with
    // colours missing and colours without numbers among them; every count
    // and threshold gives the ranking of all differences.
    std::mt19937 rng(5757);
    // L takes steps of 5 in 0..100 and a, b steps of 10 in -80..80. Of odd's 41 values, 0 leaves a
    // null entry, 1 makes L NaN and 2 makes A NaN.
    std::uniform_int_distribution<int> L(0, 20), ab(-8, 8), odd(0, 40);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    TColorLibList lib;
    for (int i = 0; i < 3000; ++i) {
        const int k = odd(rng);
        if (k == 0) {
            lib.push_back(nullptr);
            continue;
        }
        auto c = std::make_unique<TColorLib>();
        c->L = k == 1 ? nan : L(rng) * 5.0;
        c->A = k == 2 ? nan : ab(rng) * 10.0;
        c->B = ab(rng) * 10.0;
        lib.push_back(std::move(c));
    }
    // The last target has a NaN L, so every difference is NaN and the ranking is plain library
    // order.
    const std::array<float, 3> targets[] = {{50, 10, -20}, {0, 0, 0}, {100, 80, 80}, {float(nan), 0, 0}};
    TCMProfile p;
    for (const auto& t : targets) {
        std::vector<TItemTriDeltaE> all;
        for (size_t i = 0; i < lib.size(); ++i) {
            // Null entries and NaN differences count as infinity, so they rank after every number.
            float d = std::numeric_limits<float>::infinity();
            if (lib[i]) {
                d = TCMProfile::DeltaE2000(t[0], t[1], t[2], double(lib[i]->L), double(lib[i]->A),
                                           double(lib[i]->B), 1, 1, 1);
                if (std::isnan(d))
                    d = std::numeric_limits<float>::infinity();
            }
            all.push_back({d, int32_t(i)});
        }
        // A stable sort keeps library order among equal differences, matching the tie rule.
        std::stable_sort(all.begin(), all.end(),
                         [](const TItemTriDeltaE& x, const TItemTriDeltaE& y) { return x.Difference < y.Difference; });
        for (const bool useThreshold : {false, true}) {
            for (const float threshold : {0.0f, 12.0f, 40.0f}) {
                // Without a threshold, only the threshold value 0 is run, so no case is repeated.
                if (!useThreshold && threshold != 0)
                    continue;
                TTabInteger expected;
                for (const auto& it : all)
                    if (!useThreshold || it.Difference < threshold)
                        expected.push_back(it.Index);
                // 0 asks for nothing; 5000 exceeds the 3000 entries.
                for (const int32_t wanted : {0, 1, 10, 250, 5000}) {
                    int32_t count = wanted;
                    TTabInteger idx;
                    p.FindNearestColors(lib, useThreshold, t[0], t[1], t[2], threshold, count, idx, false);
                    const size_t n = std::min(size_t(wanted), expected.size());
                    ASSERT_EQ(size_t(count), n);
                    EXPECT_EQ(idx, TTabInteger(expected.begin(), expected.begin() + long(n)))
                        << t[0] << " " << useThreshold << " " << threshold << " " << wanted;
                }
            }
        }
    }
}
