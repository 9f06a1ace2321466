// The fancy-yarn skeleton file ".str": hostile files through ReadSkeleton.
// Whatever it accepts is a 32-bit picture whose core limits lie on its rows.

#include "platform/Stream.h"
#include "yarn/FancyPicture.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::TReadOnlyMemoryStream ms(data, int64_t(size));
    yarn::TSkeleton s;
    if (yarn::ReadSkeleton(ms, s) == yarn::TSkeletonError::None) {
        if (!yarn::IsFancyPicture(s.Picture.get()))
            std::abort();
        const int32_t h = s.Picture->Height();
        if (s.LimitUp < 0 || s.LimitUp >= h || s.LimitDown < 0 || s.LimitDown >= h || s.MeanGrey < 0 ||
            s.MeanGrey > 255)
            std::abort();
        // The pixels are all there.
        volatile uint32_t sum = 0;
        for (int32_t y = 0; y < h; ++y)
            sum = sum + yarn::FancyPixel(*s.Picture, s.Picture->Width() - 1, y);
    } else if (s.Picture) {
        std::abort(); // a refusal fills nothing
    }
    return 0;
}
