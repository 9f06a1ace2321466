// Feeds arbitrary frames to the scanner's frame assembly: each frame is the
// six 32-bit parameters a device announces, a 32-bit byte count and the bytes,
// sent in pieces of the first byte's size. Whatever the frames, the assembly
// refuses or yields a picture of the announced width.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "yarn/ScannerSource.h"

namespace {
int32_t Take32(const uint8_t*& p, size_t& n)
{
    int32_t v = 0;
    const size_t k = n < 4 ? n : 4;
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = size_t(data[0]) + 1;
    ++data;
    --size;
    // A small budget, so that the fuzzer's pictures stay small.
    yarn::TSaneFrameAssembler frames(1 << 16);
    std::string why;
    int32_t width = 0;
    for (int f = 0; f < 4 && size >= 28; ++f) {
        yarn::sane::Parameters p{};
        p.format = Take32(data, size);
        p.last_frame = Take32(data, size);
        p.bytes_per_line = Take32(data, size);
        p.pixels_per_line = Take32(data, size);
        p.lines = Take32(data, size);
        p.depth = Take32(data, size);
        const uint32_t count = uint32_t(Take32(data, size));
        if (!frames.BeginFrame(p, why))
            return 0;
        if (f == 0)
            width = p.pixels_per_line;
        size_t left = count < size ? count : size;
        while (left > 0) {
            const size_t k = left < piece ? left : piece;
            if (!frames.AddData(data, k, why))
                return 0;
            data += k;
            size -= k;
            left -= k;
        }
        if (!frames.EndFrame(why))
            return 0;
        if (p.last_frame)
            break;
    }
    if (frames.Complete()) {
        const QImage img = frames.Result();
        if (img.isNull() || img.width() != width || int64_t(img.width()) * img.height() > (1 << 16))
            std::abort();
    }
    return 0;
}
