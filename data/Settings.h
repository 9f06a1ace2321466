#pragma once
// The settings of "Vexo.ini" in the per-user settings folder. The data module
// reads them once, at start-up, in one pass, into the variables below; every
// later user reads the variables, never the file. Windows that change a
// preference write their own keys at that moment (platform::TIniFile).
//
// The pass runs in four steps because the start-up interleaves it with work
// that uses the values (the colour profiles are opened between the second and
// the third step): ReadLanguageSetting, ReadProfileSettings,
// ReadRemainingSettings, ReadTempFolderSetting. ReadVexoIni runs all four.
//
// Conversions, key by key as the tables of the settings give them:
//   flag         the text compared with "True" exactly (case-sensitive)
//   set-if-True  as flag, but only ever sets the variable to True
//   bool         the INI integer reader, 0 False, other numbers True
//   int          the INI integer reader with the key's default
//   strict int   the text as an integer; text that is not one keeps the default
//   float        the text as a number with a decimal point; otherwise the default
//   text         the text as it stands
// A missing file or section gives every default.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform {
class TIniFile;
}

namespace data {

inline constexpr const char* SettingsFileName = "Vexo.ini";

// ---- the settings variables (start values until the pass has run) ----------

extern int Language;                   // "Langue"/"Langage", 1..8
extern std::string ColorLibraryFile;   // "Color Lib"/"Name"
extern std::string PrinterProfileFile; // "Profiles JQ-CMS"/"Printer"
extern std::string DisplayProfileFile; // "Profiles JQ-CMS"/"Display"
extern bool AlwaysCheckMemory;         // read by the high-resolution print output
extern int DisplayResolution;
extern int PrinterResolution;
extern bool OptimizedDPI;
extern bool RenderMethodZero;          // "Method" = 0
extern int PileRelief;
extern int HairAngle;
extern bool ShinyYarns;
extern double ScreenCalibrationWidth;  // millimetres of the 150-pixel line (> 0)
extern double ScreenCalibrationHeight;
extern std::string DataFolder;
extern std::string YarnFolderName;
extern std::string FabricIgnoreFolder; // "Datas"/"Ignore Folder"
extern bool VeryHighQuality;           // read by the high-resolution print output
extern bool UsePrintingServer;
extern bool ChartOptimized;
extern std::string LabChartName;
extern bool PrinterProfileFromSettings; // set by the start-up when the printer
                                        // profile came from the configured file
extern std::string PrinterFolder;
extern bool FirstEndRight;
extern bool SelvedgesIndependent;
extern bool FirstShaftTop;
extern bool FirstShaftRight;
extern int YarnSize;
extern int YarnVariation;
extern bool NeedleLoom;
extern bool NeedleLoomPicks;
extern bool LowMemoryYarnStorage;
extern bool UseFileMapping;
extern bool SecureMemoryStack;
extern bool PreciseDensities;
extern int MemoryLimitMB;
extern int MappingMode;
extern bool MappedYarnPictures;
extern std::string SpoolFolder;
extern int ThreadCount;                // worker threads, 1..64
extern bool ScissorCut;
extern bool RandomRaising;
extern long double DensityUnitFactor;
extern long double WeightUnitFactor;
extern std::string TempFolder;         // "Temp"/"Weave Folder"
// "Instruments": the spectrophotometers of the colour tools.
extern bool InstrumentsSimulated;      // "Simulated" (flag, "False")
extern std::string EyeOneLibraryPath;  // "EyeOne Library" (text, "")
extern std::string SpectroCamLibraryPath; // "Spectrocam Library" (text, "")
// "COM1" to "COM10": the device of each serial port (text, default
// colour::DefaultSerialPortMap()). "DataColor Pass Phrase" (text, optional)
// sets colour::SetConversionFilePassPhrase.
extern std::map<std::string, std::string> InstrumentSerialPorts;

struct TProfilLink {
    std::string PrinterName;
    std::string ProfileFile;
};
inline constexpr int MaxProfileLinks = 20;
extern TProfilLink ProfileLinks[MaxProfileLinks];
extern int ProfileLinkCount;

// Unit factor tables of "Units"/"Density" and "Units"/"MetricWeight".
inline constexpr long double DensityUnitFactors[3] = {1.0L, 0.1L, 2.54L};
inline constexpr long double WeightUnitFactors[4] = {0.001L, 1.0L, 0.4535L, 0.02835L};

// ---- what the pass calls on other parts of the program ------------------------

struct TSettingsHooks {
    // The report engine's language file for a language (1..8).
    std::function<void(int language)> LoadReportLanguage;
    // The main window's language command for a language is checked.
    std::function<void(int language)> CheckLanguageAction;
    // Installs the print-to-file redirection of the printing server; false when
    // it cannot. Until the printing layer fills it, it reports success.
    std::function<bool()> InstallStartDocHook;
    // Names of the installed printers, in the printing system's order.
    std::function<std::vector<std::string>()> InstalledPrinters;
};
TSettingsHooks& SettingsHooks();

// ---- the pass ----------------------------------------------------------------

// Puts every variable back to its start value (ThreadCount: the processor count).
void ResetSettings();
// "Langue"/"Langage": sets the active language of the whole program.
void ReadLanguageSetting(const platform::TIniFile& Ini);
// Up to "Profiles JQ-CMS"/"Display".
void ReadProfileSettings(const platform::TIniFile& Ini);
// From the resolutions to the "Units" keys.
void ReadRemainingSettings(const platform::TIniFile& Ini, const std::string& DefaultDataFolder);
// "Temp"/"Weave Folder", the last key.
void ReadTempFolderSetting(const platform::TIniFile& Ini, const std::string& DefaultDataFolder);
// The whole pass on one file.
void ReadVexoIni(const std::string& FileName, const std::string& DefaultDataFolder);

// Section "Instruments" (read by ReadRemainingSettings).
void ReadInstrumentSettings(const platform::TIniFile& Ini);

// Thread count from "Disable multi cores" and "Number of Core".
int ThreadCountFromSettings(bool disableMultiCores, int numberOfCore, int processorCount);

// The mail settings of section "Internet", read when a report is mailed. The
// password is a secret: it is never logged or shown. It stays in the settings
// file as plain text (the file's format has no other form); the file is the
// user's own, and our writer creates it readable by its owner only.
struct TMailSettings {
    std::string Server;
    std::string Ident;
    std::string Password;
    std::string EMail;
};
TMailSettings ReadMailSettings(const platform::TIniFile& Ini, const TMailSettings& Defaults);

} // namespace data
