// Yarn files from hostile bytes, opened as the open command opens them (read,
// put into the model, picture rebuilt): a refused file must leave the current
// yarn as it was.

#include "platform/Dialogs.h"
#include "platform/Stream.h"
#include "data/YarnFile.h"

#include <cstdlib>

namespace {
std::vector<uint8_t> Fingerprint()
{
    yarn::TYarnFileData d;
    yarn::CollectYarnFileData(d, true);
    platform::TMemoryStream m;
    yarn::WriteYarnFileData(m, d);
    return m.Bytes();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::TScriptedDialogs* dialogs = [] {
        auto* d = new platform::TScriptedDialogs;
        platform::SetDialogs(d);
        yarn::ShowMainMessage = [](const yarn::TMainMessage&) {};
        return d;
    }();
    dialogs->messages.clear();
    yarn::SetYarnModelDefaults();
    const auto before = Fingerprint();
    platform::TReadOnlyMemoryStream s(data, static_cast<int64_t>(size));
    // With the rebuild, as the open command runs it: the picture builder sees
    // every value the file carries.
    if (!yarn::OpenYarnStream(s, true)) {
        if (Fingerprint() != before)
            std::abort();
    }
    yarn::CurrentYarnPicture.reset();
    yarn::WizardYarnPicture.reset();
    yarn::TextureSourcePicture.reset();
    for (auto& p : yarn::ComponentYarnImages)
        p.reset();
    return 0;
}
