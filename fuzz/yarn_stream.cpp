// Feeds arbitrary bytes to the yarn stream reader, as a file and as the
// hand-over stream, with the low-memory storage off and on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/Settings.h"
#include "data/YarnStream.h"
#include "data/YarnTables.h"
#include "platform/Dialogs.h"
#include "platform/Stream.h"

namespace {

class TQuietDialogs : public platform::TScriptedDialogs {
public:
    int MessageBox(const std::string&, const std::string&, platform::TMsgKind, platform::TMsgButtons) override
    {
        return 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TQuietDialogs dialogs;
    platform::SetDialogs(&dialogs);
    platform::TMemoryStream s(std::vector<uint8_t>(data, data + size));
    data::TParamYarnImage r;
    uint32_t colour = 0;
    data::LowMemoryYarnStorage = size > 0 && (data[size - 1] & 1);
    data::ReadYarnStream("fuzz", s, r, colour, size > 1 && (data[size - 2] & 1));
    data::DeleteRecordTempFiles(r);
    data::LowMemoryYarnStorage = false;
    return 0;
}
