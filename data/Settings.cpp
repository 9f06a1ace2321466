/*
 * Holds the program's settings variables and fills them from an INI file in steps that the
 * start-up calls in order: the language, the colour profile names, the remaining keys and the temp
 * folder. A static object runs ResetSettings before main, so every variable has its start value
 * even if no step runs. The steps read through small converters that fall back to a default on
 * missing or unusable text. They reach other parts of the program only through the replaceable
 * hooks of SettingsHooks. ReadRemainingSettings uses PrinterProfileFromSettings, which the
 * start-up sets before that step, and calls ReadInstrumentSettings at its end.
 */
#include "data/Settings.h"

#include "colour/CMProfile.h"
#include "colour/SpectroCamLibrary.h"
#include "data/Messages.h"
#include "data/Utils.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/TempFiles.h"
#include "resources/Messages.h"

#include <QPrinterInfo>

#include <cmath>

namespace data {

int Language;
std::string ColorLibraryFile;
std::string PrinterProfileFile;
std::string DisplayProfileFile;
bool AlwaysCheckMemory;
int DisplayResolution;
int PrinterResolution;
bool OptimizedDPI;
bool RenderMethodZero;
int PileRelief;
int HairAngle;
bool ShinyYarns;
double ScreenCalibrationWidth;
double ScreenCalibrationHeight;
std::string DataFolder;
std::string YarnFolderName;
std::string FabricIgnoreFolder;
bool VeryHighQuality;
bool UsePrintingServer;
bool ChartOptimized;
std::string LabChartName;
bool PrinterProfileFromSettings;
std::string PrinterFolder;
bool FirstEndRight;
bool SelvedgesIndependent;
bool FirstShaftTop;
bool FirstShaftRight;
int YarnSize;
int YarnVariation;
bool NeedleLoom;
bool NeedleLoomPicks;
bool LowMemoryYarnStorage;
bool UseFileMapping;
bool SecureMemoryStack;
bool PreciseDensities;
int MemoryLimitMB;
int MappingMode;
bool MappedYarnPictures;
std::string SpoolFolder;
int ThreadCount;
bool ScissorCut;
bool RandomRaising;
long double DensityUnitFactor;
long double WeightUnitFactor;
std::string TempFolder;
bool InstrumentsSimulated;
std::string EyeOneLibraryPath;
std::string SpectroCamLibraryPath;
std::map<std::string, std::string> InstrumentSerialPorts;
TProfilLink ProfileLinks[MaxProfileLinks];
int ProfileLinkCount;

namespace {

// Upper bound of ThreadCount; ClampThreads and ThreadCountFromSettings both keep the result in
// 1..kMaxThreads.
constexpr int kMaxThreads = 64;

// Takes a 64-bit value so that a shifted or detected count cannot overflow before the clamp: 0
// gives 1, 128 gives 64, and 8 stays 8.
int ClampThreads(int64_t n) { return static_cast<int>(n < 1 ? 1 : (n > kMaxThreads ? kMaxThreads : n)); }

// The start values, as the data unit's initialisation leaves them.
struct TInit {
    // Runs during static initialisation, before main, so the variables hold their start values
    // even when no read step runs.
    TInit() { ResetSettings(); }
} gInit;

bool Flag(const platform::TIniFile& ini, const char* section, const char* key, const char* def)
{
    // Exact, case-sensitive match: "True" gives true, while "true", "1" or a missing key with
    // default "False" give false.
    return ini.ReadString(section, key, def) == "True";
}

// A strict integer: text that is not an integer keeps the default (the pass
// goes on; nothing is reported).
int StrictInt(const platform::TIniFile& ini, const char* section, const char* key, int def)
{
    // The fallback text for a missing key is the default itself, so a missing key parses back to
    // def; "12a" or "" fails to parse and also returns def.
    int32_t v = def;
    if (!platform::TryStrToInt(ini.ReadString(section, key, std::to_string(def)), v))
        return def;
    return v;
}

// A positive measurement; anything else keeps the default, so that the
// divisions that use it stay defined.
double PositiveFloat(const platform::TIniFile& ini, const char* section, const char* key, double def)
{
    // The empty fallback makes a missing key fail to parse; "0", "-3" or a non-finite value such
    // as infinity also return def, so 50 stays 50.
    double v = def;
    if (!platform::TryStrToFloat(ini.ReadString(section, key, ""), v) || !std::isfinite(v) || v <= 0)
        return def;
    return v;
}

// Default of the InstalledPrinters hook: the printer names Qt reports, converted to std::string in
// the same order.
std::vector<std::string> QtPrinters()
{
    std::vector<std::string> out;
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        out.push_back(name.toStdString());
    return out;
}

} // namespace

TSettingsHooks& SettingsHooks()
{
    // Built once, on the first call. The two language hooks start empty and are skipped until they
    // are set; the start-doc hook reports success; the printer list comes from Qt.
    static TSettingsHooks hooks{nullptr, nullptr, [] { return true; }, QtPrinters};
    return hooks;
}

// The disable flag wins first, then 0 means the processor count, then values below 1 give one
// thread; otherwise n gives 2^(n-1) threads, so 1 gives 1, 3 gives 4 and 7 gives 64.
int ThreadCountFromSettings(bool disableMultiCores, int numberOfCore, int processorCount)
{
    if (disableMultiCores)
        return 1;
    if (numberOfCore == 0)
        return ClampThreads(processorCount);
    if (numberOfCore < 1)
        return 1;
    // Returning here also keeps the shift below from growing past any int range for a large n.
    if (numberOfCore > 7) // 2^(n-1) is past the ceiling already
        return kMaxThreads;
    return ClampThreads(int64_t(1) << (numberOfCore - 1));
}

// Most values match the defaults the readers pass, so a missing key leaves the same value;
// ThreadCount differs, since it comes from the processor count rather than from the "Number of
// Core" default of 2.
void ResetSettings()
{
    Language = 1;
    ColorLibraryFile.clear();
    PrinterProfileFile.clear();
    DisplayProfileFile.clear();
    AlwaysCheckMemory = false;
    DisplayResolution = 600;
    PrinterResolution = 600;
    OptimizedDPI = false;
    RenderMethodZero = true;
    PileRelief = 45;
    HairAngle = 180;
    ShinyYarns = false;
    ScreenCalibrationWidth = 50;
    ScreenCalibrationHeight = 50;
    DataFolder.clear();
    YarnFolderName = "Yarns";
    FabricIgnoreFolder.clear();
    VeryHighQuality = false;
    UsePrintingServer = false;
    ChartOptimized = false;
    LabChartName = "LABChart.crt";
    PrinterProfileFromSettings = false;
    PrinterFolder.clear();
    FirstEndRight = false;
    SelvedgesIndependent = true;
    FirstShaftTop = false;
    FirstShaftRight = false;
    YarnSize = 10;
    YarnVariation = 400;
    NeedleLoom = false;
    NeedleLoomPicks = false;
    LowMemoryYarnStorage = false;
    UseFileMapping = true;
    SecureMemoryStack = true;
    PreciseDensities = false;
    MemoryLimitMB = 1024;
    MappingMode = 3;
    MappedYarnPictures = false;
    SpoolFolder.clear();
    ThreadCount = ClampThreads(DetectProcessorCount());
    ScissorCut = true;
    RandomRaising = false;
    DensityUnitFactor = DensityUnitFactors[0];
    WeightUnitFactor = WeightUnitFactors[0];
    TempFolder.clear();
    InstrumentsSimulated = false;
    EyeOneLibraryPath.clear();
    SpectroCamLibraryPath.clear();
    // The serial port map and the pass phrase live in the colour module; resetting them here keeps
    // them in step with the other start values.
    InstrumentSerialPorts = colour::DefaultSerialPortMap();
    colour::ResetConversionFilePassPhrase();
    // Empties all MaxProfileLinks slots, not only the first ProfileLinkCount.
    for (TProfilLink& l : ProfileLinks)
        l = TProfilLink{};
    ProfileLinkCount = 0;
}

void ReadLanguageSetting(const platform::TIniFile& Ini)
{
    // Text that is not an integer gives 1, as a missing key does; then 0, negatives and values
    // above resources::LanguageCount are also forced to 1.
    int v = StrictInt(Ini, "Langue", "Langage", 1);
    if (v < 1 || v > resources::LanguageCount)
        v = 1;
    Language = v;
    // Past the sixth language the dispatcher is set to English first.
    if (v > 6)
        resources::SetActiveLanguage(resources::lgEnglish);
    resources::SetActiveLanguage(v);
    // The hooks receive the clamped value, so they never see a language outside 1..LanguageCount.
    if (SettingsHooks().LoadReportLanguage)
        SettingsHooks().LoadReportLanguage(v);
    if (SettingsHooks().CheckLanguageAction)
        SettingsHooks().CheckLanguageAction(v);
}

void ReadProfileSettings(const platform::TIniFile& Ini)
{
    ColorLibraryFile = Ini.ReadString("Color Lib", "Name", "");
    PrinterProfileFile = Ini.ReadString("Profiles JQ-CMS", "Printer", "");
    // This flag sits in "Printer Settings" although it is read in the profile step.
    AlwaysCheckMemory = Flag(Ini, "Printer Settings", "Always Check Memory", "False");
    DisplayProfileFile = Ini.ReadString("Profiles JQ-CMS", "Display", "");
}

void ReadRemainingSettings(const platform::TIniFile& Ini, const std::string& DefaultDataFolder)
{
    DisplayResolution = Ini.ReadInteger("Simulation", "Display Resolution", 600);
    PrinterResolution = Ini.ReadInteger("Simulation", "Printer Resolution", 600);
    OptimizedDPI = Ini.ReadBool("Simulation", "OptimizedDPI", false);
    // True when "Method" is 0 or missing; any other integer makes it false.
    RenderMethodZero = Ini.ReadInteger("Simulation", "Method", 0) == 0;
    PileRelief = Ini.ReadInteger("Simulation", "Pile Relief", 45);
    HairAngle = Ini.ReadInteger("Simulation", "Hair angle", 180);
    ShinyYarns = Ini.ReadBool("Simulation", "Shiny", false);
    // Goes through PositiveFloat, so a zero or negative calibration falls back to 50.
    ScreenCalibrationWidth = PositiveFloat(Ini, "Display", "Width", 50);
    ScreenCalibrationHeight = PositiveFloat(Ini, "Display", "Height", 50);
    // The caller's default data folder applies only when the key is missing.
    DataFolder = Ini.ReadString("Datas", "Folder", DefaultDataFolder);
    YarnFolderName = Ini.ReadString("Datas", "Yarns", "Yarns");
    FabricIgnoreFolder = Ini.ReadString("Datas", "Ignore Folder", "");
    VeryHighQuality = Flag(Ini, "Printer Settings", "Very High Quality", "False");

    UsePrintingServer = Flag(Ini, "Printer Settings", "Use Printing Server", "False");
    if (UsePrintingServer) {
        // With no hook set, the server counts as installed and the flag stays true.
        bool installed = SettingsHooks().InstallStartDocHook ? SettingsHooks().InstallStartDocHook() : true;
        if (!installed) {
            // On failure the user is told once and the flag is turned off, so later printing does
            // not rely on the redirection.
            platform::Dialogs().MessageBox(resources::MessageText(DataMessageTable, "PRINTING_SERVER_FAILED"),
                                           "Vexo-Yarn", platform::mkInformation, platform::mbOK);
            UsePrintingServer = false;
        }
    }

    // Depends on PrinterProfileFromSettings, which the start-up sets between the profile step and
    // this one; running this step before that picks the unprofiled chart name.
    LabChartName = PrinterProfileFromSettings ? "Profiled LABChart.crt" : "LABChart.crt";
    // The key is consulted only when the chart file exists in the system folder; then a missing
    // key counts as "Optimized", and any other text as not optimized.
    if (platform::FileExists(platform::PathJoin(GetSystemFolder(), LabChartName)))
        ChartOptimized = Ini.ReadString("Printer Settings", "Chart", "Optimized") == "Optimized";
    else
        ChartOptimized = false;

    // The current value, which ResetSettings clears, is the default; an empty result falls back to
    // the data folder read above, so DataFolder must be read first.
    PrinterFolder = Ini.ReadString("Printer", "Folder", PrinterFolder);
    if (PrinterFolder.empty())
        PrinterFolder = DataFolder;

    // Set-if-True: a "False" key leaves the earlier value in place, which is false after
    // ResetSettings.
    if (Flag(Ini, "Display", "Premier Fil A Droite", "False"))
        FirstEndRight = true;
    SelvedgesIndependent = Flag(Ini, "Selvedges", "Independant", "True");
    if (Flag(Ini, "Display", "Premier Cadre En Haut", "False"))
        FirstShaftTop = true;
    // "Premier Cadre a", a no-break space, " Droite".
    if (Flag(Ini, "Display", "Premier Cadre a\u00A0 Droite", "False"))
        FirstShaftRight = true;

    YarnSize = StrictInt(Ini, "Yarns", "Size", 10);
    YarnVariation = StrictInt(Ini, "Yarns", "variation", 400);
    // NeedleLoom is assigned again from the same key below, where that key also sets the picks and
    // scissor flags.
    NeedleLoom = Flag(Ini, "Simulation", "Needle Loom", "False");
    LowMemoryYarnStorage = Flag(Ini, "Simulation", "Compress Yarn in memory", "False");
    UseFileMapping = Flag(Ini, "Simulation", "Use File Mapping", "True");
    SecureMemoryStack = Flag(Ini, "Simulation", "Secure memory Stack", "True");
    PreciseDensities = Flag(Ini, "Simulation", "Precise Densities", "False");
    MemoryLimitMB = Ini.ReadInteger("Simulation", "Memory Limit", 1024);
    MappingMode = StrictInt(Ini, "Simulation", "Mapping", 3);
    MappedYarnPictures = Flag(Ini, "Simulation", "Use FileMapping for Yarns", "False");
    SpoolFolder = Ini.ReadString("Printer Settings", "Spool Folder", "");

    bool disable = Flag(Ini, "Simulation", "Disable multi cores", "False");
    // When multi-core is disabled, the core count is not read; ThreadCountFromSettings returns 1
    // in that case anyway.
    int cores = disable ? 0 : Ini.ReadInteger("Simulation", "Number of Core", 2);
    ThreadCount = ThreadCountFromSettings(disable, cores, DetectProcessorCount());

    ScissorCut = Flag(Ini, "Simulation", "Scisor", "True");
    // Cleared first so that a pass without needle loom never keeps picks from an earlier pass.
    NeedleLoomPicks = false;
    // A true "Needle Loom" turns ScissorCut off, whatever "Scisor" says.
    if (Flag(Ini, "Simulation", "Needle Loom", "False")) {
        ScissorCut = false;
        NeedleLoomPicks = true;
        NeedleLoom = true;
    } else {
        NeedleLoom = false;
    }
    RandomRaising = Ini.ReadBool("Simulation", "New raising", false);

    std::vector<std::string> printers;
    if (SettingsHooks().InstalledPrinters)
        printers = SettingsHooks().InstalledPrinters();
    // At most MaxProfileLinks printers get a link: with 25 printers the first 20 are kept, and
    // with none the count is 0.
    ProfileLinkCount = static_cast<int>(std::min<size_t>(printers.size(), MaxProfileLinks));
    // Slots past the count are emptied so that no link from an earlier printer list survives.
    for (int i = 0; i < MaxProfileLinks; ++i) {
        // Each printer's profile file is the value keyed by the printer's own name in "Profile
        // link", or empty when that key is missing.
        if (i < ProfileLinkCount)
            ProfileLinks[i] = TProfilLink{printers[static_cast<size_t>(i)],
                                          Ini.ReadString("Profile link", printers[static_cast<size_t>(i)], "")};
        else
            ProfileLinks[i] = TProfilLink{};
    }

    // An index outside a table keeps the table's first factor: a factor of 0
    // would later divide.
    int density = StrictInt(Ini, "Units", "Density", 0);
    // For example, index 2 gives 2.54, while index 5 or a non-integer gives 1.0.
    DensityUnitFactor = density >= 0 && density < 3 ? DensityUnitFactors[density] : DensityUnitFactors[0];
    (void)StrictInt(Ini, "Units", "Width", 0);
    (void)StrictInt(Ini, "Units", "Lenght", 0);
    int weight = StrictInt(Ini, "Units", "MetricWeight", 0);
    // This table has four entries: 3 gives 0.02835, while -1 or 4 give 0.001.
    WeightUnitFactor = weight >= 0 && weight < 4 ? WeightUnitFactors[weight] : WeightUnitFactors[0];
    (void)StrictInt(Ini, "Units", "Consumption", 0);
    // The instrument keys are read as the last part of this step.
    ReadInstrumentSettings(Ini);
}

void ReadInstrumentSettings(const platform::TIniFile& Ini)
{
    constexpr const char* Section = "Instruments";
    InstrumentsSimulated = Flag(Ini, Section, "Simulated", "False");
    EyeOneLibraryPath = Ini.ReadString(Section, "EyeOne Library", "");
    SpectroCamLibraryPath = Ini.ReadString(Section, "Spectrocam Library", "");
    // Starts from the default port map, so only the ports it lists are read; a file key for any
    // other port is ignored, and a missing key keeps the default device.
    InstrumentSerialPorts = colour::DefaultSerialPortMap();
    for (auto& [port, device] : InstrumentSerialPorts)
        device = Ini.ReadString(Section, port, device);
    // ValueExists separates an absent key from an empty one: an empty phrase is still set, while
    // an absent key restores the default phrase.
    if (Ini.ValueExists(Section, "DataColor Pass Phrase"))
        colour::SetConversionFilePassPhrase(Ini.ReadString(Section, "DataColor Pass Phrase", ""));
    else
        colour::ResetConversionFilePassPhrase();
}

void ReadTempFolderSetting(const platform::TIniFile& Ini, const std::string& DefaultDataFolder)
{
    // The default is the caller's folder with "/Temp/" appended, so "/data" gives "/data/Temp/".
    TempFolder = Ini.ReadString("Temp", "Weave Folder", DefaultDataFolder + "/Temp/");
}

void ReadVexoIni(const std::string& FileName, const std::string& DefaultDataFolder)
{
    // One INI object serves all four steps; a missing file or section yields every reader's
    // default.
    platform::TIniFile ini(FileName);
    // Nothing runs between the profile step and the rest here, so PrinterProfileFromSettings keeps
    // whatever value it already holds.
    ReadLanguageSetting(ini);
    ReadProfileSettings(ini);
    ReadRemainingSettings(ini, DefaultDataFolder);
    ReadTempFolderSetting(ini, DefaultDataFolder);
}

TMailSettings ReadMailSettings(const platform::TIniFile& Ini, const TMailSettings& Defaults)
{
    // Each field falls back to the matching field of Defaults when its key is missing in
    // "Internet"; the result is a fresh value, and no settings variable changes.
    TMailSettings m;
    m.Server = Ini.ReadString("Internet", "Server", Defaults.Server);
    m.Ident = Ini.ReadString("Internet", "Ident", Defaults.Ident);
    m.Password = Ini.ReadString("Internet", "Password", Defaults.Password);
    m.EMail = Ini.ReadString("Internet", "E-Mail", Defaults.EMail);
    return m;
}

} // namespace data
