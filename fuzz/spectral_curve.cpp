// The spectral curve stream reader: the first byte picks the kind, the rest is
// the stream. A curve that loads is evaluated over its range, assigned to the
// other kind and written back.
#include "colour/CMProfile_curves.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>

using namespace colour;

// A neighbour of a loaded bound, kept inside int32_t (a bound may be INT32_MAX).
static int32_t Step(int32_t v, int32_t d)
{
    const int64_t r = int64_t(v) + d;
    return r > INT32_MAX || r < INT32_MIN ? v : static_cast<int32_t>(r);
}

template <typename C> static void Exercise(C& c, const uint8_t* data, size_t size)
{
    platform::TReadOnlyMemoryStream s(data, static_cast<int64_t>(size));
    try {
        c.LoadFromStream(s);
    } catch (const platform::EStreamError&) {
        return;
    }
    volatile float sink = 0;
    const int32_t probes[] = {INT32_MIN, -1, 0, 360, 380, 383, 555, 730, 780, INT32_MAX,
                              c.start, c.end, Step(c.start, 1), Step(c.end, -1)};
    for (int32_t l : probes)
        sink = sink + c.ValueAt(l);
    TSpectralCurveSingle a;
    a.Assign(c);
    TSpectralCurveByte b;
    b.Assign(c);
    sink = sink + a.ValueAt(500) + b.ValueAt(500);
    platform::TMemoryStream out;
    c.SaveToStream(out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1) {
        TSpectralCurveByte c;
        Exercise(c, data + 1, size - 1);
    } else {
        TSpectralCurveSingle c;
        Exercise(c, data + 1, size - 1);
    }
    return 0;
}
