// Feeds arbitrary bytes as a band picture file to the irregular waves: the
// picture-file reader, and for a picture that loads and is small, both waves
// through files and in memory.

#include "FuzzTempFile.h"

#include "data/Settings.h"
#include "simulation/WaveDistort.h"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzztemp::WriteInput("picture.bmp", data, size);
    if (path.empty())
        return 0;
    data::TempFolder = fuzztemp::Folder();
    imaging::TBitmap32 picture;
    if (!simulation::LoadPictureFile(path, picture) || int64_t(picture.Width()) * picture.Height() > 4096)
        return 0;
    if (picture.Empty())
        std::abort();
    const int32_t v = size > 0 ? int32_t(data[0] % 7) - 3 : 2;
    const int32_t h = size > 1 ? int32_t(data[1] % 7) - 3 : 2;
    imaging::TBitmap32 bent, back;
    simulation::WaveDistort(bent, picture, v);
    simulation::WaveDistortHorizontal(bent, bent, h);
    if (bent.Width() != picture.Width() || bent.Height() != picture.Height())
        std::abort();
    try {
        if (!simulation::WaveDistortFile(path, v, h))
            std::abort(); // it loaded above
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (!simulation::LoadPictureFile(path, back) || back.Width() != picture.Width() ||
        back.Height() != picture.Height())
        std::abort();
    return 0;
}
