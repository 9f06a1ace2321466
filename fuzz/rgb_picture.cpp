// The picture chosen for a textured or fancy yarn without a wizard picture:
// hostile BMP files through LoadRgbPicture, held to the yarn picture budget.

#include "FuzzTempFile.h"
#include "data/YarnFile.h"
#include "imaging/Dib.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzztemp::WriteInput("texture.bmp", data, size);
    imaging::TDibImage out;
    if (yarn::LoadRgbPicture(path, out)) {
        if (!out.HasImage() || out.GetBitCount() != 32 ||
            int64_t(out.GetWidth()) * std::abs(out.GetHeight()) > yarn::MaxYarnFilePicturePixels)
            std::abort();
    }
    return 0;
}
