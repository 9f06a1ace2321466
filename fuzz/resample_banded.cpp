// Banded resampling of any small picture from any source rectangle into any
// destination rectangle (coordinates anywhere in 32 bits), Lanczos or draft,
// in any number of bands: never a crash, a read outside the source or a write
// outside the destination, and the same bytes as in one band.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "simulation/SimThreads.h"

using namespace simulation;

namespace {

class TReader {
public:
    TReader(const uint8_t* d, size_t n) : p_(d), n_(n) {}
    uint8_t Byte() { return n_ ? (--n_, *p_++) : 0; }
    int32_t Small(int32_t lo, int32_t hi) { return lo + int32_t(Byte()) % (hi - lo + 1); }
    // Mostly near the picture, sometimes anywhere.
    int32_t Coord(int32_t size)
    {
        const uint8_t k = Byte();
        if (k < 200)
            return Small(-8, size + 8);
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | Byte();
        return int32_t(v);
    }

private:
    const uint8_t* p_;
    size_t n_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    TReader r(Data, Size);
    const int32_t sw = r.Small(1, 48), sh = r.Small(1, 48);
    const int32_t dw = r.Small(1, 48), dh = r.Small(1, 48);
    imaging::TRect src{r.Coord(sw), r.Coord(sh), r.Coord(sw), r.Coord(sh)};
    imaging::TRect dst{r.Coord(dw), r.Coord(dh), r.Coord(dw), r.Coord(dh)};
    const int32_t bands = r.Small(1, 9);
    const bool lanczos = r.Byte() & 1;
    TBitmap32 source(sw, sh);
    for (int32_t i = 0; i < sw * sh; ++i)
        source.Bits()[i] = uint32_t(r.Byte()) * 0x01010101u ^ uint32_t(r.Byte()) << 8;
    TBitmap32 one(dw, dh), many(dw, dh);
    one.Clear(0x5A5A5A5A);
    many.Clear(0x5A5A5A5A);
    ResampleBanded(source, one, dst, src, 1, lanczos);
    ResampleBanded(source, many, dst, src, bands, lanczos);
    if (std::memcmp(one.Bits(), many.Bits(), one.ByteSize()) != 0)
        std::abort();
    return 0;
}
