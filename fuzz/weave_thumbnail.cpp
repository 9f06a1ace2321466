// Weave thumbnails from hostile bytes: both sizes read the file's header and
// previews; a bad file gives a blank picture, an empty one or an error, never
// a crash, over-read or a huge allocation.

#include "data/YarnThumbnails.h"
#include "FuzzTempFile.h"

#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        yarn::ShowThumbnailMessage = [](const std::string&) {};
        return true;
    }();
    (void)quiet;
    const std::string path = fuzztemp::WriteInput("weave_thumbnail.kvf", data, size);
    if (path.empty())
        return 0;
    for (bool small : {true, false}) {
        QImage img;
        try {
            yarn::LoadWeaveThumbnail(path, small, img);
        } catch (const std::exception&) {
        }
        if (!img.isNull() && (img.depth() != 24 || qint64(img.width()) * img.height() > yarn::MaxThumbnailPixels))
            std::abort();
    }
    return 0;
}
