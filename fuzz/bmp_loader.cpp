// Feeds arbitrary bytes to the BMP readers of TDibImage: from memory, from a
// stream (twice, as back-to-back pictures), adopted as a block; a loaded
// picture is expanded when run-length coded, written again and read back.

#include "imaging/Dib.h"
#include "platform/Stream.h"

#include <cstdlib>
#include <cstring>

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TDibImage dib;
    dib.LoadFromMemory(data, size);

    platform::TReadOnlyMemoryStream rs(data, static_cast<int64_t>(size));
    for (int i = 0; i < 2; ++i) {
        int64_t before = rs.Position();
        bool ok = dib.LoadFromStream(rs, 0);
        if (!ok && rs.Position() != before && rs.Position() > rs.Size())
            std::abort();
        if (!ok)
            break;
    }

    void* blk = nullptr;
    dib.AllocBlock(blk, size);
    if (blk != nullptr) {
        if (size)
            std::memcpy(blk, data, size);
        dib.AttachMemory(blk, size);
    }

    if (dib.HasImage()) {
        // Only for time: the expanded picture is copied, written and read
        // back below, which takes seconds beyond 8 MiB on a loaded machine.
        uint64_t row = (uint64_t(dib.GetWidth()) * uint64_t(dib.GetBitCount()) + 31) / 32 * 4;
        if (row * uint64_t(dib.GetHeight()) <= (uint64_t(1) << 23))
            dib.Decompress();
        platform::TMemoryStream ms;
        if (!dib.SaveToStream(ms, true))
            std::abort();
        ms.SetPosition(0);
        TDibImage back;
        if (!back.LoadFromStream(ms, 0))
            std::abort();
        if (back.BitsSize != dib.BitsSize || std::memcmp(back.Bits, dib.Bits, dib.BitsSize) != 0)
            std::abort();
        if (dib.GetFormat() == TDibFormat::F32)
            for (int y = 0; y < dib.GetHeight(); ++y)
                dib.ScanLine(y)[4 * dib.GetWidth() - 1] ^= 1; // every row is inside the block
    }
    return 0;
}
