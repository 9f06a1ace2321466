#include "reports/ProfileLink.h"

#include "colour/CMProfile.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Tick.h"
#include "reports/PrintLayer.h"
#include "resources/Messages.h"

#include <QScopeGuard>

#include <exception>
#include <memory>

namespace reports {

namespace {

// The file name without its folder and without its last four characters
// (the profile's name as its file gives it).
std::string ProfileNameOfFile(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return base.size() > 4 ? base.substr(0, base.size() - 4) : std::string();
}

// The linked file last loaded, and the profile it gave: a profile whose stored
// name differs from its file name is not opened again for the same link.
std::string lastLinkedFile;
std::weak_ptr<colour::TCMProfile> lastLinkedProfile;

} // namespace

std::string GetProfileLink(const std::string& PrinterName)
{
    for (int i = 0; i < data::ProfileLinkCount && i < data::MaxProfileLinks; ++i)
        if (data::ProfileLinks[i].PrinterName == PrinterName) {
            const platform::TIniFile ini(data::SettingsFolder + data::SettingsFileName);
            return ini.ReadString("Profile link", PrinterName, "");
        }
    return {};
}

void LoadLinkedPrinterProfile(const std::string& PrinterName, bool ProcessEventsFirst)
{
    platform::TBusyCursor busy(-11);
    auto resetProgress = qScopeGuard([] {
        if (DM)
            DM->ResetProgress();
    });
    const std::string path = GetProfileLink(PrinterName);
    if (path.empty())
        return;
    if (!platform::FileExists(path)) {
        data::ShowMsg(data::TextById("IDS_1320") + path + data::TextById("IDS_1321"));
        return;
    }
    const colour::TCMProfile* current = data::PrinterProfile;
    if (current && (ProfileNameOfFile(path) == current->GetName() ||
                    (path == lastLinkedFile && data::PrinterProfileOwner() == lastLinkedProfile.lock())))
        return;

    // The new profile is read whole before the one in use goes: a file that
    // is not a profile leaves printing as it was.
    std::shared_ptr<colour::TCMProfile> opened;
    std::string error;
    try {
        opened = colour::TCMProfile::OpenProfile(path, false, [](colour::TCMProfile* sender, int32_t percent) {
            if (DM)
                DM->ProfileLoadProgress(sender, percent);
        });
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!opened) {
        std::string text = resources::MessageText(PrintingMessageTable, "PROFILE_UNREADABLE") + path;
        if (!error.empty())
            text += "\n" + error;
        data::ShowMsg(text);
        return;
    }
    if (ProcessEventsFirst)
        platform::ProcessMessages();
    lastLinkedFile = path;
    lastLinkedProfile = opened;
    // Shared ownership: a display profile that is the same object stays alive.
    data::SetPrinterProfile(std::move(opened));
}

} // namespace reports

void TDM::LoadPrinterProfile() { reports::LoadLinkedPrinterProfile(reports::CurrentPrinterName(), false); }

void TDM::LoadReportPrinterProfile(const std::string& ReportPrinterName)
{
    reports::LoadLinkedPrinterProfile(ReportPrinterName, true);
}
