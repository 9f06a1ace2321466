// Control-point set reader; a loaded set maps the probes below and the points
// between its first sources.
#include "colour/TripletInterp.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::TReadOnlyMemoryStream s(data, static_cast<int64_t>(size));
    colour::TInterpTriplNonLinearCtrlPts set;
    try {
        // A read error ends the input. Any other exception reaches the fuzzer.
        set.LoadFromStream(s);
    } catch (const platform::EReadError&) {
        return 0;
    }
    colour::TTriplet q;
    // The probes are a centre point, zero, a range corner and values far beyond any ordinary
    // source.
    const colour::TTriplet probes[] = {{50, 0, 0}, {0, 0, 0}, {100, 127, -128}, {1e30f, -1e30f, 0}};
    for (const auto& p : probes) set.Interpolate(p, q);
    // For up to 12 neighbouring source pairs, probes the midpoint and a point just beside the
    // first source, where nearly coincident points meet the interpolation.
    for (size_t k = 0; k + 1 < set.sources.size() && k < 12; ++k) {
        const auto& a = set.sources[k];
        const auto& b = set.sources[k + 1];
        set.Interpolate({(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}, q);
        set.Interpolate({a.x + 0.005f, a.y, a.z}, q);
    }
    return 0;
}
