// Drawing a data bitmap of any type, size and content at any scale, filter,
// transparency, source rectangle and offset, unscaled and scaled, with and
// without a cache, several times in a row: never a crash or a read outside a
// bitmap.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/ZDataBitmap.h"
#include "imaging/ZResample.h"

using namespace imaging;

namespace {

// Hands out the input one byte at a time. Once the bytes run out, every read gives 0, so even an
// empty input yields a full set of parameters.
class TReader {
public:
    TReader(const uint8_t* d, size_t n) : p_(d), n_(n) {}
    uint8_t Byte() { return n_ ? (--n_, *p_++) : 0; }
    // Maps a byte onto lo..hi inclusive by remainder. For lo 1 and hi 15, a byte of 40 gives 1 +
    // 40 % 15 = 11. hi - lo + 1 must be positive.
    int32_t Small(int32_t lo, int32_t hi) { return lo + int32_t(Byte()) % (hi - lo + 1); }
    int32_t Signed(int32_t range) { return Small(-range, range); }
    size_t Left() const { return n_; }
    const uint8_t* Here() const { return p_; }
    void Skip(size_t k) { k = k < n_ ? k : n_; p_ += k; n_ -= k; }

private:
    const uint8_t* p_;
    size_t n_;
};

// Picked by a byte modulo 16, so the table must keep exactly 16 entries. It mixes identity,
// near-identity, large and very small factors.
const double kScales[] = {1.0, 4.0, 0.25, 2.5, 0.37, 1.0 / 21, 0.003, 1.7, 0.999, 1.001, 13.0, 0.5, 3.0, 0.1, 0.01, 8.0};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TReader r(data, size);
    const int type = r.Small(1, 15);
    const int channels = r.Small(1, 5);
    const int w = r.Small(1, 48), h = r.Small(1, 40);
    const bool topDown = r.Byte() & 1;
    TPalArray pal;
    const int entries = r.Small(0, 20);
    for (int i = 0; i < entries; ++i)
        pal.push_back(TPalEntry{r.Byte(), r.Byte(), r.Byte(), 0});
    TZDataBitMap src;
    // Any exception thrown while creating the bitmap ends the input.
    try {
        src.CreateData(w, h, channels, uint8_t(type), topDown, pal);
    } catch (...) {
        return 0;
    }
    const int rowBytes = src.DataRowBytes();
    // Each byte is XORed with a pattern of column and row, so pixels stay varied after the input
    // is spent. For example, row 1, column 2 then gets 2*37+1 = 75.
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < rowBytes; ++i)
            src.Rows()[y][i] = r.Byte() ^ uint8_t(i * 37 + y);
    // Per-channel bounds in -1000..1000 are set only for types with a trailer and only when the
    // next byte is odd. Each lo and hi is drawn independently, so lo may exceed hi.
    if (DataTypeHasTrailer(type) && (r.Byte() & 1)) {
        TVarDynArray lo, hi;
        for (int c = 0; c < channels; ++c) {
            lo.push_back(TVarNumber::Int(r.Signed(1000)));
            hi.push_back(TVarNumber::Int(r.Signed(1000)));
        }
        src.SetMinMax(lo, hi);
    }
    TZDataBitMap mask;
    const bool withMask = r.Byte() & 1;
    if (withMask) {
        const bool same = r.Byte() & 1;
        // A one-channel mask that is one column wider than the source when the byte is even, so a
        // mask whose size differs from the source is drawn with too.
        mask.CreateData(same ? w : w + 1, h, 1, 1, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < mask.DataWidth(); ++x)
                mask.Rows()[y][x] = r.Byte();
    }
    TZBitmap dest;
    dest.CreateMemoryImage(r.Small(1, 70), r.Small(1, 60), pf32bit, r.Byte() & 1);
    // One cache serves every draw of this input, so later draws can meet what earlier ones left in
    // it.
    TResampleCache cache(true);
    const int draws = r.Small(1, 4);
    for (int k = 0; k < draws; ++k) {
        TZTransparency t;
        t.SetMode(TTransparencyMode(r.Byte() & 15));
        t.SetOpacity(r.Byte());
        t.SetTranspColor(uint32_t(r.Byte()) | (uint32_t(r.Byte()) << 16));
        t.SetTranspIndex(r.Signed(300));
        t.SetInvertAlpha(r.Byte() & 1);
        t.AlphaMask = withMask ? &mask : nullptr;
        // When the byte is odd, the vertical scale repeats the horizontal one. Otherwise another
        // byte picks it, so both uniform and uneven scaling occur.
        const double sx = kScales[r.Byte() % 16], sy = (r.Byte() & 1) ? sx : kScales[r.Byte() % 16];
        const TRect sr{r.Signed(60), r.Signed(50), r.Signed(80), r.Signed(70)};
        const int ox = r.Signed(200), oy = r.Signed(200);
        const auto filter = TResamplingFilter(r.Small(0, 6));
        // Flag bits: 1 passes the transparency, 2 is the flag after the filter, 4 marks the cache
        // dirty, 8 marks the source modified, and 16 draws without the cache.
        const uint8_t flags = r.Byte();
        if (flags & 4)
            cache.FDirty = true;
        if (flags & 8)
            src.SetModified(true);
        src.DrawScaled(&dest, ox, oy, sx, sy, sr, filter, (flags & 1) ? &t : nullptr, flags & 2,
                       (flags & 16) ? nullptr : &cache);
    }
    return 0;
}
