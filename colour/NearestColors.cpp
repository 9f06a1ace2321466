#include "colour/NearestColors.h"

#include "colour/CMProfile_deltae.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace colour {

double DeltaE2000LightnessBound(double L1, double L2)
{
    // The chroma and hue terms with their rotation never sum below zero (the
    // rotation factor lies within -2 and 2), so lightness alone bounds the
    // difference from below.
    const double m = (L1 + L2) / 2.0 - 50.0;
    const double SL = 1.0 + 0.015 * m * m / std::sqrt(20.0 + m * m);
    return std::fabs(L2 - L1) / SL;
}

namespace {

// Below the bound with room for the rounding of the full formula.
constexpr double BoundMargin = 1.0 - 1e-6;

float Difference(float L, float a, float b, const TLabPoint& c)
{
    if (std::isnan(c.L))
        return std::numeric_limits<float>::infinity();
    const float d = DeltaE2000(L, a, b, c.L, c.A, c.B, 1, 1, 1);
    // A colour without a number (from a damaged library) sorts last and
    // never passes a threshold.
    return std::isnan(d) ? std::numeric_limits<float>::infinity() : d;
}

} // namespace

void FindNearestLab(const TCMProfile& Profile, const std::vector<TLabPoint>& Colors, bool UseThreshold, float L,
                    float a, float b, float Threshold, int32_t& Count, TTabInteger& Indices, bool ReproducibleOnly)
{
    const auto nearer = [](const TItemTriDeltaE& x, const TItemTriDeltaE& y) {
        const int c = CompareItemTriDeltaE(x, y);
        return c != 0 ? c < 0 : x.Index < y.Index;
    };
    const size_t wanted = Count < 0 ? 0 : size_t(Count);
    Indices.clear();
    // A colour whose lightness bound reaches the threshold cannot pass it.
    const auto beyondThreshold = [&](double bound) { return UseThreshold && bound * BoundMargin >= double(Threshold); };
    if (UseThreshold && ReproducibleOnly) {
        // Every colour below the threshold, nearest first, until enough of
        // them are reproduced.
        std::vector<TItemTriDeltaE> items;
        for (size_t i = 0; i < Colors.size(); ++i) {
            if (beyondThreshold(DeltaE2000LightnessBound(L, Colors[i].L)))
                continue;
            const float d = Difference(L, a, b, Colors[i]);
            if (d < Threshold)
                items.push_back({d, int32_t(i)});
        }
        std::sort(items.begin(), items.end(), nearer);
        for (const auto& it : items) {
            if (Indices.size() >= wanted)
                break;
            const TLabPoint& c = Colors[size_t(it.Index)];
            if (Profile.IsReproducible(float(c.L), float(c.A), float(c.B)))
                Indices.push_back(it.Index);
        }
    } else if (wanted > 0) {
        // The nearest so far in a heap whose top is the farthest of them.
        std::vector<TItemTriDeltaE> kept;
        kept.reserve(std::min(wanted, Colors.size()));
        for (size_t i = 0; i < Colors.size(); ++i) {
            const double bound = DeltaE2000LightnessBound(L, Colors[i].L);
            if (beyondThreshold(bound))
                continue;
            if (kept.size() == wanted && bound * BoundMargin > double(kept.front().Difference))
                continue;
            const TItemTriDeltaE item{Difference(L, a, b, Colors[i]), int32_t(i)};
            if (UseThreshold && !(item.Difference < Threshold))
                continue;
            if (kept.size() < wanted) {
                kept.push_back(item);
                std::push_heap(kept.begin(), kept.end(), nearer);
            } else if (nearer(item, kept.front())) {
                std::pop_heap(kept.begin(), kept.end(), nearer);
                kept.back() = item;
                std::push_heap(kept.begin(), kept.end(), nearer);
            }
        }
        std::sort_heap(kept.begin(), kept.end(), nearer);
        for (const auto& it : kept)
            Indices.push_back(it.Index);
    }
    Count = int32_t(Indices.size());
}

} // namespace colour
