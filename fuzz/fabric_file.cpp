// Feeds arbitrary bytes to the fabric file reader, as the bytes of a file read
// whole. Yarn look-ups find nothing (the data folder does not exist) and every
// message box answers at once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/FabricFile.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"

namespace {

class TQuietDialogs : public platform::TScriptedDialogs {
public:
    int MessageBox(const std::string&, const std::string&, platform::TMsgKind, platform::TMsgButtons) override
    {
        return 1;
    }
    void SetCursor(int) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TQuietDialogs dialogs;
    platform::SetDialogs(&dialogs);
    data::DataFolder = "/nonexistent-vexo-fuzz/datas";
    data::YarnFolderName = "Fils";
    data::TempFolder.clear();
    data::LoadFabricBytes("/nonexistent-vexo-fuzz/fuzz.kvf", std::vector<uint8_t>(data, data + size));
    return 0;
}
