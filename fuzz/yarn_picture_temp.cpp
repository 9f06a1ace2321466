// The yarn tables' temporary picture files, read back through
// LoadYarnPictureTemp: any bytes there give a picture within the yarn picture
// budget or a refusal.

#include "FuzzTempFile.h"
#include "data/YarnFile.h"
#include "data/YarnTables.h"
#include "imaging/Dib.h"
#include "platform/Dialogs.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::TScriptedDialogs* dialogs = [] {
        auto* d = new platform::TScriptedDialogs;
        platform::SetDialogs(d);
        return d;
    }();
    dialogs->messages.clear();
    const std::string path = fuzztemp::WriteInput("picture.tmp", data, size);
    imaging::TDibImage pic;
    if (data::LoadYarnPictureTemp(pic, path) && pic.HasImage() &&
        int64_t(pic.GetWidth()) * std::abs(pic.GetHeight()) > yarn::MaxYarnFilePicturePixels)
        std::abort();
    return 0;
}
