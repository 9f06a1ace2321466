/*
 * Starts up and shuts down the data side of the program: the folders, the settings, the two colour
 * profiles, the LAB chart, the temporary folder, the report engine, the default fabric, pictures
 * and cursors, the colour library, the tables and the care symbols. A fatal start-up failure shows
 * a message and calls Terminate, which sets TerminateRequested and then calls the RequestTerminate
 * hook if one is set. The profiles are owned by two shared pointers. PrinterProfile,
 * DisplayProfile and the yarn unit's copies are raw pointers into those owners, and ProfilesShared
 * is true when both owners hold one object. DataModuleDestroy undoes the start-up, ending with the
 * profiles and the lcms error handler.
 */
#include "data/DataModule.h"

#include "colour/CMProfile.h"
#include "data/DM.h"
#include "data/DefaultFabricTables.h"
#include "data/EffectSettings.h"
#include "data/LabChart.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/Tables.h"
#include "data/Utils.h"
#include "data/YarnTables.h"
#include "imaging/Bitmap32.h"
#include "imaging/ZBitMap.h"
#include "imaging/ZDataBitmap.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/TempFiles.h"
#include "resources/Cursors.h"
#include "resources/Resources.h"
#include "data/YarnUnit.h"

#include <QCoreApplication>
#include <QCursor>
#include <QPixmap>
#include <QMetaObject>
#include <QThread>

#include <lcms2.h>
#include <sys/stat.h>

#include <exception>

namespace data {

std::function<void()> RequestTerminate;
bool TerminateRequested = false;

std::string SettingsFolder;
std::string WeaveFolder;
std::string DocumentsRoot;
std::string DefaultDataFolder;
std::string HarnessFolder;
std::string SystemFolder;
std::string ReportSettingsFile;

// A function-local static, so the hooks exist whenever they are first asked for, even before the
// start-up.
TReportEngineHooks& ReportEngineHooks()
{
    static TReportEngineHooks h;
    return h;
}
std::string NoAdvertisementMarker;
bool MirandouxMarker = false;
imaging::TDibImage FiberPicture;
std::array<imaging::TDibImage, 8> FabricEdgePictures;
std::array<QImage, 3> ThumbnailFrames;
std::string NewFabricName;

colour::TCMProfile* PrinterProfile = nullptr;
colour::TCMProfile* DisplayProfile = nullptr;
bool ProfilesShared = false;

namespace {

// These keep the profiles alive. The raw pointers above are valid only while these hold them.
std::shared_ptr<colour::TCMProfile> printerOwner;
std::shared_ptr<colour::TCMProfile> displayOwner;

void Terminate()
{
    TerminateRequested = true;
    if (RequestTerminate)
        RequestTerminate();
}

// The fibre texture, the fabric edges and the built-in yarn-file previews.
void LoadStartupPictures()
{
    // A failure to read FIBER or to make the scaled picture throws, which ends the start-up
    // through DataModuleCreate's catch.
    QImage fiber;
    LoadImageResource("FIBER", fiber);
    imaging::TDibImage source;
    // FiberPicture gets 10 times the width and height of the resource. After SetGrayPalette, the
    // source is stretched into it.
    if (!source.CopyFromBitmap(fiber.convertToFormat(QImage::Format_RGB32)) ||
        !FiberPicture.NewImage(fiber.width() * 10, fiber.height() * 10, 8, imaging::BI_RGB, 256, 0, false,
                               nullptr))
        throw std::runtime_error("Resource FIBER cannot be read");
    FiberPicture.SetGrayPalette();
    FiberPicture.StretchFromDib(&source);

    const char* edges[] = {"CR_UP", "CR_DOWN", "CR_LEFT", "CR_RIGHT"};
    // Only the first four edge pictures come from resources. The remaining slots are freed so that
    // they hold no image.
    for (size_t i = 0; i < 4; ++i)
        LoadDibResource(edges[i], FabricEdgePictures[i]);
    for (size_t i = 4; i < FabricEdgePictures.size(); ++i)
        FabricEdgePictures[i].FreeImage();

    // All three frames are reset, then the first two are loaded. The third stays empty.
    ThumbnailFrames = {};
    LoadImageResource("PREVIEW123", ThumbnailFrames[0]);
    LoadImageResource("PREVIEW32", ThumbnailFrames[1]);
}

// The cursor resources 161 and 162 become the screen cursors 13 and 14. Their
// hot spot is the middle of the hand.
void InstallStartupCursors()
{
    const std::pair<const char*, int> cursors[] = {{"161", HandCursor}, {"162", GrabCursor}};
    for (const auto& [name, id] : cursors) {
        std::string_view bytes;
        QImage picture;
        if (!resources::FindResource("CURSOR", name, bytes) ||
            !picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())))
            throw std::runtime_error(std::string("Cursor resource ") + name + " not found");
        // The cursor's hot spot is the middle of the picture, half its width and half its height.
        resources::SetScreenCursor(id, QCursor(QPixmap::fromImage(picture), picture.width() / 2,
                                               picture.height() / 2));
    }
}

// Exactly ".cmp" after the last dot of the file-name part.
bool HasCmpExtension(const std::string& name)
{
    const auto slash = name.find_last_of('/');
    const auto dot = name.find_last_of('.');
    // A dot that comes before the last slash belongs to a folder name, so "a.b/c" has no
    // extension. The comparison is case-sensitive, so ".CMP" fails.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return name.compare(dot, std::string::npos, ".cmp") == 0;
}

// The configured profile, or the fallbacks of the system folder. Null after a
// message that ends the program.
std::shared_ptr<colour::TCMProfile> OpenStartupProfile(const std::string& configured, const char* oldFallback,
                                                       bool* fromSettings)
{
    // Progress is forwarded only while DM exists, because profiles can be opened before or after
    // it does.
    auto progress = [](colour::TCMProfile* sender, int32_t percent) {
        if (DM)
            DM->ProfileLoadProgress(sender, percent);
    };
    std::string file;
    // A configured name is used only when it ends in ".cmp". If that configured file is missing,
    // the start-up stops with a message and the fallbacks are not tried.
    if (!configured.empty() && HasCmpExtension(configured)) {
        if (!platform::FileExists(configured)) {
            ShowMsg(TextById("IDS_757") + configured + TextById("IDS_758"));
            return nullptr;
        }
        // fromSettings is only ever set to true here. The caller initialises it to false.
        if (fromSettings)
            *fromSettings = true;
        file = configured;
    } else {
        // The older fallback file wins over CMProfileStandard.cmp when both exist. A null return
        // means the message has been shown.
        const std::string first = platform::PathJoin(SystemFolder, oldFallback);
        const std::string second = platform::PathJoin(SystemFolder, "CMProfileStandard.cmp");
        if (platform::FileExists(first))
            file = first;
        else if (platform::FileExists(second))
            file = second;
        else {
            ShowMsg(TextById("IDS_754"));
            return nullptr;
        }
    }
    std::shared_ptr<colour::TCMProfile> p = colour::TCMProfile::OpenProfile(file, false, progress);
    if (!p)
        ShowMsg(TextById("IDS_757") + file + TextById("IDS_758"));
    return p;
}

void LcmsError(cmsContext, cmsUInt32Number, const char* text)
{
    const std::string msg = text ? text : "";
    auto* app = QCoreApplication::instance();
    // lcms can report errors from worker threads. Off the GUI thread, the message is copied into a
    // queued call so ShowMsg runs on the application's thread.
    if (!app || QThread::currentThread() == app->thread())
        ShowMsg(msg);
    else
        QMetaObject::invokeMethod(app, [msg] { ShowMsg(msg); }, Qt::QueuedConnection);
}

// Clears the yarn unit's copies before the owners are released, so no copied pointer is left
// pointing at a released profile.
void ResetProfiles()
{
    yarn::YarnDisplayProfile = nullptr;
    yarn::YarnPrinterProfile = nullptr;
    PrinterProfile = DisplayProfile = nullptr;
    printerOwner.reset();
    displayOwner.reset();
    ProfilesShared = false;
}

} // namespace

std::shared_ptr<colour::TCMProfile> PrinterProfileOwner() { return printerOwner; }
std::shared_ptr<colour::TCMProfile> DisplayProfileOwner() { return displayOwner; }

// Replaces the printer profile. The previous one is released when no other owner holds it, and the
// display profile is left untouched.
void SetPrinterProfile(std::shared_ptr<colour::TCMProfile> Profile)
{
    printerOwner = std::move(Profile);
    PrinterProfile = printerOwner.get();
    yarn::YarnPrinterProfile = PrinterProfile;
    // Shared only when both owners hold the very same object. An empty printer owner is never
    // counted as shared.
    ProfilesShared = printerOwner && printerOwner == displayOwner;
}

void GetAppDataFolder(std::string& Folder) { Folder = platform::AppDataFolder(); }
void GetMyDocumentsFolder(std::string& Folder) { Folder = platform::DocumentsFolder(); }
void GetProgramFilesFolder(std::string& Folder) { Folder = platform::ProgramFolder(); }

void InstallLcmsErrorHandler() { cmsSetLogErrorHandler(LcmsError); }
void RemoveLcmsErrorHandler() { cmsSetLogErrorHandler(nullptr); }

void LinkLanguageToDispatcher(int& ComponentLanguage, int DispatcherLanguage)
{
    if (DispatcherLanguage > 2)
        ComponentLanguage = 2;
    ComponentLanguage = DispatcherLanguage;
}

void DeleteOwnTempFiles(const std::string& Folder)
{
    // An empty folder name is skipped, so nothing is deleted relative to the working directory.
    if (Folder.empty())
        return;
    const std::string folder = platform::IncludeTrailingPathDelimiter(Folder);
    for (const char* mask : OwnTempFileMasks)
        DeleteFilesByMask(folder, mask, false);
}

} // namespace data

bool TDM::DataModuleCreate()
{
    using namespace data;
    // Cleared so that a repeated start-up does not see a termination request left from an earlier
    // run.
    TerminateRequested = false;
    try {
        // Folders. The system folder is known first: the profile fallbacks
        // and the LAB chart are read from it.
        SettingsFolder = platform::ProductSettingsFolder();
        platform::ForceDirectories(SettingsFolder);
        SettingsFolder += "/";
        WeaveFolder = SettingsFolder + "JQ-WEAVE";
        platform::ForceDirectories(WeaveFolder);
        WeaveFolder += "/";
        SystemFolder = GetSystemFolder();
        ReportSettingsFile = WeaveFolder + "Designer JQ-Weave.ini";
        // Tables are closed before anything is loaded, so no earlier table stays open.
        CloseTables();
        Build16ColorPalette();
        InstallLcmsErrorHandler();
        GetMyDocumentsFolder(DocumentsRoot);
        PrinterProfileFromSettings = false;
        FloatMode = 1;
        FloatFactor = 3;
        DefaultDataFolder = platform::PathJoin(DocumentsRoot, "MORVANE/JQ-Yarn Corvalium");
        HarnessFolder = WeaveFolder + "Harness";
        // The main window's alert window, whose showing sounds the error beep.
        AlertWindow = MainWindowSinks().AlertWindow;
        if (AlertWindow)
            AlertWindow->SetShowMessageEvent([] {
                if (DM)
                    DM->AlertWindowShowMessage(nullptr);
            });

        // Settings up to the profile names.
        if (!SettingsHooks().LoadReportLanguage)
            SettingsHooks().LoadReportLanguage = [](int language) { LoadReportLanguage(language); };
        // One settings file is read in stages: the language and profile names here, the rest after
        // the profiles have been opened.
        platform::TIniFile ini(SettingsFolder + SettingsFileName);
        ReadLanguageSetting(ini);
        ReadProfileSettings(ini);

        // Profiles. After a fatal profile message nothing further runs on
        // profiles that were never loaded: the start-up ends there.
        ResetProfiles();
        bool fromSettings = false;
        printerOwner = OpenStartupProfile(PrinterProfileFile, "OldPrinter.cmp", &fromSettings);
        PrinterProfileFromSettings = fromSettings;
        bool fatal = !printerOwner;
        // When both settings name the same file, the display uses the printer's object and the
        // file is not opened twice.
        if (DisplayProfileFile == PrinterProfileFile) {
            displayOwner = printerOwner;
            ProfilesShared = true;
        } else {
            displayOwner = OpenStartupProfile(DisplayProfileFile, "OldDisplay.cmp", nullptr);
            ProfilesShared = false;
            fatal = fatal || !displayOwner;
        }
        // The raw pointers are set even on failure. ResetProfiles then clears them together with
        // the owners.
        PrinterProfile = printerOwner.get();
        DisplayProfile = displayOwner.get();
        if (fatal) {
            ResetProfiles();
            Terminate();
            return false;
        }
        yarn::YarnDisplayProfile = DisplayProfile;
        yarn::YarnPrinterProfile = PrinterProfile;

        ReadRemainingSettings(ini, DefaultDataFolder);
        NoAdvertisementMarker = platform::PathJoin(SystemFolder, "NoAdvertissement.dat");
        MirandouxMarker = platform::FileExists(platform::PathJoin(SystemFolder, "Mirandoux.dat"));

        // LAB chart: a vanished or short file ends the start-up at once. The
        // load itself is the test, so a file that goes between a check and the
        // read cannot slip through.
        if (ChartOptimized) {
            bool loaded = false;
            // Any exception from LoadLabChart counts as a failed load and ends the start-up with
            // IDS_1067.
            try {
                LoadLabChart();
                loaded = true;
            } catch (const std::exception&) {
            }
            if (!loaded) {
                ShowMsg(TextById("IDS_1067"));
                Terminate();
                return false;
            }
        }

        ColorLibrary.clear();
        ReadTempFolderSetting(ini, DefaultDataFolder);
        // Both imaging units write their temporary files to the configured temporary folder.
        imaging::PixTempFolder = TempFolder;
        imaging::G32TempFolder = imaging::PixTempFolder;
        if (!TempFolder.empty() && !platform::DirectoryExists(TempFolder))
            ::mkdir(TempFolder.c_str(), 0700);
        // The report engine, with its settings file, temporary folder and the
        // weaving functions.
        if (ReportEngineHooks().Create)
            ReportEngineHooks().Create();

        // Default fabric and effects.
        SetDefaultFabric();
        InitDefaultFabricTables();
        DefaultEffectSettings();
        InitDefaultYarns();
        BuildPaletteChart();
        LoadStartupPictures();
        FeltingRadius = 2;
        AllOverPileScatter = 2;
        ShadowLevel = 5;
        NewFabricName = TextById("IDS_880");
        SnapshotFabricTables();
        InstallStartupCursors();
        // The system-wide window-dragging preference is left as the user set it.
        SnapshotFabricTables();

        // A missing library file is skipped silently. Only a load error shows a message.
        if (!ColorLibraryFile.empty() && platform::FileExists(ColorLibraryFile)) {
            // A damaged library does not stop the program: it starts without
            // one, and the file is left alone (nothing is saved over it).
            try {
                LoadColorLibrary(ColorLibraryFile);
            } catch (const std::exception& e) {
                ShowMsg(std::string(e.what()) + "\n" + ColorLibraryFile);
                ColorLibrary.clear();
                ColorLibraryFile.clear();
            }
        }
        UpdateColorLibraryList();

        // The tables are created only when the data folder exists. Otherwise the start-up goes on
        // without them.
        if (!DataFolder.empty() && platform::DirectoryExists(DataFolder))
            CreateTables();
        // Built last, after the report engine and tables, and before the progress bar is reset.
        BuildCareSymbolLists();
        ResetProgress();
        return true;
    } catch (const std::exception& e) {
        // An exception from any step above skips the remaining steps, shows its text and ends in
        // Terminate.
        ShowMsg(e.what());
    } catch (...) {
        ShowMsg("Unknown error");
    }
    Terminate();
    return false;
}

void TDM::DataModuleDestroy()
{
    using namespace data;
    // The report engine goes first, while the tables and profiles it may use still exist.
    if (ReportEngineHooks().Destroy)
        ReportEngineHooks().Destroy();
    // The tables are closed before the temporary files are deleted.
    CloseTables();
    DeleteOwnTempFiles(TempFolder);
    ColorLibrary.clear();
    LabChart.clear();
    PaletteChart.reset();
    BeamColors = {};
    FiberPicture.FreeImage();
    for (imaging::TDibImage& edge : FabricEdgePictures)
        edge.FreeImage();
    FreeYarnPictures(true, false);
    ThumbnailFrames = {};
    // The profiles are released near the end, then the lcms error handler is removed last.
    ResetProfiles();
    RemoveLcmsErrorHandler();
}
