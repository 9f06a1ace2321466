// Interpolation-grid reader: byte 0 chooses the file version (below 6: byte
// values, from 6: Singles), the rest is the grid stream. A loaded grid is
// sampled at the cube's corners and a few inner points.
#include "colour/TripletInterp.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int version = data[0] & 7;
    platform::TReadOnlyMemoryStream s(data + 1, static_cast<int64_t>(size - 1));
    colour::TInterpLinearTriplet g;
    try {
        g.LoadFromMemoryStream(s, version);
    } catch (const platform::EReadError&) {
    }
    colour::TTriplet v;
    const uint8_t probes[] = {0, 1, 127, 128, 254, 255};
    for (uint8_t a : probes)
        for (uint8_t b : probes)
            for (uint8_t c : probes) g.Interpolate(a, b, c, v);
    return 0;
}
