#pragma once
// Start-up and shut-down of the data side: the per-user folders, the colour
// profiles with their fallbacks, and what the start-up creates and the
// shut-down frees. TDM::DataModuleCreate and TDM::DataModuleDestroy (data/DM.h)
// run them on the GUI thread.

#include "imaging/Dib.h"

#include <QImage>

#include <array>
#include <functional>
#include <memory>
#include <string>

namespace colour {
class TCMProfile;
}

namespace data {

// Asks the program to end. The program entry installs it; the start-up calls it
// when it cannot go on, and never ends the process itself. TerminateRequested
// records the request either way.
extern std::function<void()> RequestTerminate;
extern bool TerminateRequested;

// ---- folders (no trailing "/" unless said) -------------------------------------
extern std::string SettingsFolder;    // <app data>/MORVANE/ (with "/")
extern std::string WeaveFolder;       // <app data>/MORVANE/JQ-WEAVE/ (with "/")
extern std::string DocumentsRoot;     // the user's documents
extern std::string DefaultDataFolder; // DocumentsRoot/MORVANE/JQ-Yarn Corvalium
extern std::string HarnessFolder;     // WeaveFolder + "Harness"
extern std::string SystemFolder;      // the program's system folder
extern std::string ReportSettingsFile; // the report designer's settings file

// The report engine lives above the data side: the reports library fills these
// (reports/ReportEngine.h) and the start-up calls them. Create makes
// TDM::frxReport1 once ReportSettingsFile and TempFolder are known; Destroy
// frees it at shut-down.
struct TReportEngineHooks {
    std::function<void()> Create;
    std::function<void()> Destroy;
};
TReportEngineHooks& ReportEngineHooks();
extern std::string NoAdvertisementMarker; // the path only
extern bool MirandouxMarker;
extern std::string NewFabricName;

// ---- pictures made at start-up ----------------------------------------------------
// The shadow texture of the fabric simulation: the "FIBER" picture stretched to
// ten times its width and height, 8 bits with a grey palette.
extern imaging::TDibImage FiberPicture;
// The fabric edges: 0 "CR_UP", 1 "CR_DOWN", 2 "CR_LEFT", 3 "CR_RIGHT" as read
// from the resources; 4 to 7 stay empty until a simulation scales them.
extern std::array<imaging::TDibImage, 8> FabricEdgePictures;
// The built-in yarn-file previews: 0 "PREVIEW123" (32 x 32), 1 "PREVIEW32"
// (123 x 123); 2 is spare.
extern std::array<QImage, 3> ThumbnailFrames;
// Screen cursors the start-up installs: the yarn view's hand (13) and the hand
// that holds (14).
inline constexpr int HandCursor = 13;
inline constexpr int GrabCursor = 14;

// The user's application-data and documents folders; the program's install
// folder (the folder of the executable). No trailing "/".
void GetAppDataFolder(std::string& Folder);
void GetMyDocumentsFolder(std::string& Folder);
void GetProgramFilesFolder(std::string& Folder);

// ---- colour profiles -------------------------------------------------------------
// The printer and the display profile. When the settings name the same file for
// both, they are one object (ProfilesShared). Ownership is shared, so replacing
// one of them (SetPrinterProfile) never frees the other and nothing is freed twice.
extern colour::TCMProfile* PrinterProfile;
extern colour::TCMProfile* DisplayProfile;
extern bool ProfilesShared;
std::shared_ptr<colour::TCMProfile> PrinterProfileOwner();
std::shared_ptr<colour::TCMProfile> DisplayProfileOwner();
// Replaces the printer profile (also the yarn pictures' printer profile).
void SetPrinterProfile(std::shared_ptr<colour::TCMProfile> Profile);

// LittleCMS errors are shown through ShowMsg on the GUI thread (queued there
// when they arise on a worker).
void InstallLcmsErrorHandler();
void RemoveLcmsErrorHandler();

// The language a translated component takes when it links to the dispatcher:
// above 2 it is set to 2 first, then to the dispatcher's language.
void LinkLanguageToDispatcher(int& ComponentLanguage, int DispatcherLanguage);

// The program's own temporary files that the shut-down deletes from TempFolder.
inline constexpr const char* OwnTempFileMasks[] = {"JQW*.bmp", "multi.bmp", "mapping.bmp",
                                                   "KVF*.fmp", "KVF-*.tmp", "PIX-*.tmp"};
// Deletes them from Folder ("/" appended when missing); nothing for "".
void DeleteOwnTempFiles(const std::string& Folder);

} // namespace data
