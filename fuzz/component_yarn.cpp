// Component-yarn files (".y2t") from hostile bytes, through the loader the
// colour grid calls: a refused file leaves an empty component.

#include "FuzzTempFile.h"
#include "data/YarnFile.h"
#include "platform/Dialogs.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Installed once for the process. The scripted dialogs answer in place of message boxes, and
    // their message list is cleared before each input so no text carries over.
    static platform::TScriptedDialogs* dialogs = [] {
        auto* d = new platform::TScriptedDialogs;
        platform::SetDialogs(d);
        return d;
    }();
    dialogs->messages.clear();
    const std::string path = fuzztemp::WriteInput("component.y2t", data, size);
    // The slot is the input length modulo the slot count, so it always lies in range and varies
    // from input to input.
    const int32_t index = static_cast<int32_t>(size % yarn::MainWindowSlotCount);
    if (yarn::LoadComponentYarn(path, index)) {
        auto& pic = *yarn::ComponentYarnImages[static_cast<size_t>(index)];
        if (!pic.HasImage() || pic.GetBitCount() != 32 ||
            int64_t(pic.GetWidth()) * std::abs(pic.GetHeight()) > yarn::MaxYarnFilePicturePixels)
            std::abort();
    } else if (yarn::ComponentYarnImages[static_cast<size_t>(index)]->HasImage()) {
        std::abort();
    }
    // Every slot is emptied after each input, so a picture loaded now cannot pass or fail the
    // checks made for a later input.
    for (auto& p : yarn::ComponentYarnImages)
        p.reset();
    return 0;
}
