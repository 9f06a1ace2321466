// "Vexo.ini" from hostile bytes through the pass the data module runs at
// start-up, and the mail settings read when a report is mailed.

#include "FuzzTempFile.h"
#include "data/MailSettings.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static platform::TScriptedDialogs* dialogs = [] {
        auto* d = new platform::TScriptedDialogs;
        platform::SetDialogs(d);
        return d;
    }();
    dialogs->messages.clear();
    const std::string path = fuzztemp::WriteInput("Vexo.ini", data, size);
    data::ResetSettings();
    data::ReadVexoIni(path, fuzztemp::Folder() + "/data/");
    const platform::TIniFile ini(path);
    (void)data::ReadMailSettings(ini, data::TMailSettings{});
    (void)data::ReadMailAccount(ini, data::TMailSettings{});
    data::ResetSettings();
    return 0;
}
