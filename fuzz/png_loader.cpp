// Feeds arbitrary bytes to the PNG loader, from memory and from a stream, and
// converts whatever loads into a 32-bit bitmap.

#include "imaging/PngBitmap32Loader.h"
#include "platform/Stream.h"

#include <cstdlib>

using namespace imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TPngLimits limits;
    limits.MaxWidth = 4096;
    limits.MaxHeight = 4096;
    limits.MaxBytes = uint64_t(1) << 24;

    TPNGObject png;
    if (png.LoadFromMemory(data, size, limits)) {
        if (png.Empty() || png.Data.size() < png.RowBytes * png.Height)
            std::abort();
        TBitmap32 bmp;
        PngToBitmap32(&png, &bmp);
        if (bmp.Width() != int32_t(png.Width) || bmp.Height() != int32_t(png.Height))
            std::abort();
    } else if (!png.Empty() || png.LastError().empty()) {
        std::abort();
    }

    platform::TReadOnlyMemoryStream rs(data, static_cast<int64_t>(size));
    TBitmap32 bmp;
    std::string error;
    LoadPngStreamToBitmap32(rs, bmp, &error, limits);
    return 0;
}
