/*
 * Tests the reading of the settings file and the global settings it fills. Each test writes ini
 * text into a temporary folder through SettingsTest::Read, which hands the file and a fixed
 * default data folder to ReadVexoIni, then checks the globals. SetUp saves the hooks, the active
 * language and the system-folder environment variable, then points that variable at a folder
 * inside the temporary directory. It also replaces the installed-printers hook with one that
 * returns the fixture's printers_ list, and resets every setting. TearDown puts all of these back
 * and resets again, so no test sees values left over from another. Other hooks are replaced inside
 * single tests, and TearDown's copy restores them.
 */
#include "TestSupport.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "resources/Messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace data;

namespace {

// The text is copied byte for byte, so CR LF pairs and the single high byte in one key reach the
// file unchanged.
void WriteText(const std::string& path, const std::string& s)
{
    testsupport::WriteFile(path, std::vector<uint8_t>(s.begin(), s.end()));
}

// Settings read in a temporary home, with the hooks and the language restored.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole hook set is copied, so TearDown can restore every hook a test replaces:
        // LoadReportLanguage, CheckLanguageAction and InstallStartDocHook as well as
        // InstalledPrinters.
        savedHooks_ = SettingsHooks();
        savedLanguage_ = resources::ActiveLanguage();
        // An unset variable leaves savedSystem_ empty, and TearDown treats empty as "unset it
        // again". A variable that was set to an empty string is therefore unset afterwards too.
        if (const char* v = std::getenv("VEXO_SYSTEM_FOLDER"))
            savedSystem_ = v;
        ::setenv("VEXO_SYSTEM_FOLDER", dir_.File("system").c_str(), 1);
        std::filesystem::create_directory(dir_.File("system"));
        // The lambda captures this rather than a copy of the list, so a test can fill printers_
        // after SetUp and the reader sees the list as it is at the time of Read.
        SettingsHooks().InstalledPrinters = [this] { return printers_; };
        ResetSettings();
    }
    void TearDown() override
    {
        SettingsHooks() = savedHooks_;
        resources::SetActiveLanguage(savedLanguage_);
        if (savedSystem_.empty())
            ::unsetenv("VEXO_SYSTEM_FOLDER");
        else
            ::setenv("VEXO_SYSTEM_FOLDER", savedSystem_.c_str(), 1);
        // Resetting after the restore keeps the values read in this test out of later tests in the
        // same process.
        ResetSettings();
    }
    // Each call overwrites the same file, so a test that reads several times sees only its newest
    // text. The second argument is the default data folder; MissingFileGivesEveryDefault shows it
    // becomes DataFolder when no [Datas] Folder key is given.
    void Read(const std::string& text)
    {
        WriteText(dir_.File("Vexo.ini"), text);
        ReadVexoIni(dir_.File("Vexo.ini"), "/home/u/Documents/MORVANE/JQ-Yarn Corvalium");
    }

    // Temporary folder that holds both the ini file and the "system" folder the environment
    // variable points at.
    testsupport::TempDir dir_;
    std::vector<std::string> printers_;
    TSettingsHooks savedHooks_;
    int savedLanguage_ = 1;
    std::string savedSystem_;
};

} // namespace

// A file that does not exist is not an error: every setting takes its default. The folders are
// derived from the given default data folder, e.g. TempFolder is that folder with "/Temp/"
// appended, trailing separator included.
TEST_F(SettingsTest, MissingFileGivesEveryDefault)
{
    ReadVexoIni(dir_.File("none.ini"), "/docs/MORVANE/JQ-Yarn Corvalium");
    EXPECT_EQ(Language, 1);
    EXPECT_EQ(resources::ActiveLanguage(), 1);
    EXPECT_EQ(ColorLibraryFile, "");
    EXPECT_EQ(PrinterProfileFile, "");
    EXPECT_EQ(DisplayProfileFile, "");
    EXPECT_FALSE(AlwaysCheckMemory);
    EXPECT_EQ(DisplayResolution, 600);
    EXPECT_EQ(PrinterResolution, 600);
    EXPECT_FALSE(OptimizedDPI);
    EXPECT_TRUE(RenderMethodZero);
    EXPECT_EQ(PileRelief, 45);
    EXPECT_EQ(HairAngle, 180);
    EXPECT_FALSE(ShinyYarns);
    EXPECT_EQ(ScreenCalibrationWidth, 50.0);
    EXPECT_EQ(ScreenCalibrationHeight, 50.0);
    EXPECT_EQ(DataFolder, "/docs/MORVANE/JQ-Yarn Corvalium");
    EXPECT_EQ(YarnFolderName, "Yarns");
    EXPECT_EQ(FabricIgnoreFolder, "");
    EXPECT_FALSE(VeryHighQuality);
    EXPECT_FALSE(UsePrintingServer);
    EXPECT_FALSE(ChartOptimized); // no LAB chart in the system folder
    EXPECT_EQ(LabChartName, "LABChart.crt");
    // With no [Printer] section, PrinterFolder follows DataFolder.
    EXPECT_EQ(PrinterFolder, DataFolder);
    EXPECT_FALSE(FirstEndRight);
    EXPECT_TRUE(SelvedgesIndependent);
    EXPECT_FALSE(FirstShaftTop);
    EXPECT_FALSE(FirstShaftRight);
    EXPECT_EQ(YarnSize, 10);
    EXPECT_EQ(YarnVariation, 400);
    EXPECT_FALSE(NeedleLoom);
    EXPECT_FALSE(NeedleLoomPicks);
    EXPECT_FALSE(LowMemoryYarnStorage);
    EXPECT_TRUE(UseFileMapping);
    EXPECT_TRUE(SecureMemoryStack);
    EXPECT_FALSE(PreciseDensities);
    EXPECT_EQ(MemoryLimitMB, 1024);
    EXPECT_EQ(MappingMode, 3);
    EXPECT_FALSE(MappedYarnPictures);
    EXPECT_EQ(SpoolFolder, "");
    // 2 threads is the default with no [Simulation] key; the ThreadCount test shows that an
    // unreadable count also gives 2.
    EXPECT_EQ(ThreadCount, 2);
    EXPECT_TRUE(ScissorCut);
    EXPECT_FALSE(RandomRaising);
    EXPECT_EQ(ProfileLinkCount, 0);
    // The unit factors are long double and are compared exactly; 1.0 and 0.001 are the factors
    // that ConversionEdgeCases gets for out-of-range indexes.
    EXPECT_EQ(DensityUnitFactor, 1.0L);
    EXPECT_EQ(WeightUnitFactor, 0.001L);
    EXPECT_EQ(TempFolder, "/docs/MORVANE/JQ-Yarn Corvalium/Temp/");
}

// Every known key is set with CR LF line ends, to check each key's section and spelling; misspelt
// names such as "Independant" and "Scisor" are the ones whose values change the settings.
TEST_F(SettingsTest, FileWithEveryKey)
{
    // With this file in the system folder and PrinterProfileFromSettings true, the reader picks
    // the profiled chart name instead of "LABChart.crt".
    WriteText(dir_.File("system/Profiled LABChart.crt"), "x");
    PrinterProfileFromSettings = true; // as the start-up sets it after opening the configured profile
    // There are two installed printers but a [Profile link] entry only for the first; the links
    // follow the printer list, so the second printer gets an empty profile file.
    printers_ = {"HP Colour", "Epson 9900"};
    Read("[Langue]\r\nLangage=2\r\n"
         "[Color Lib]\r\nName=/libs/pantone.clr\r\n"
         "[Profiles JQ-CMS]\r\nPrinter=/p/print.cmp\r\nDisplay=/p/screen.cmp\r\n"
         "[Printer Settings]\r\nAlways Check Memory=True\r\nVery High Quality=True\r\n"
         "Use Printing Server=False\r\nChart=Standard\r\nSpool Folder=/spool\r\n"
         "[Simulation]\r\nDisplay Resolution=300\r\nPrinter Resolution=720\r\nOptimizedDPI=1\r\n"
         "Method=2\r\nPile Relief=30\r\nHair angle=90\r\nShiny=1\r\nNeedle Loom=False\r\n"
         "Compress Yarn in memory=True\r\nUse File Mapping=False\r\nSecure memory Stack=False\r\n"
         "Precise Densities=True\r\nMemory Limit=2048\r\nMapping=1\r\nUse FileMapping for Yarns=True\r\n"
         "Disable multi cores=False\r\nNumber of Core=4\r\nScisor=False\r\nNew raising=1\r\n"
         "[Display]\r\nWidth=48.5\r\nHeight=51.25\r\nPremier Fil A Droite=True\r\n"
         "Premier Cadre En Haut=True\r\nPremier Cadre a\xA0 Droite=True\r\n"
         "[Datas]\r\nFolder=/data\r\nYarns=Fils\r\nIgnore Folder=/data/old\r\n"
         "[Printer]\r\nFolder=/templates\r\n"
         "[Selvedges]\r\nIndependant=False\r\n"
         "[Yarns]\r\nSize=12\r\nvariation=350\r\n"
         "[Profile link]\r\nHP Colour=/p/hp.cmp\r\n"
         "[Units]\r\nDensity=2\r\nWidth=1\r\nLenght=1\r\nMetricWeight=3\r\nConsumption=1\r\n"
         "[Temp]\r\nWeave Folder=/tmp/weave/\r\n");
    // Langage=2 is the value the resources call lgEnglish.
    EXPECT_EQ(Language, 2);
    EXPECT_EQ(resources::ActiveLanguage(), resources::lgEnglish);
    EXPECT_EQ(ColorLibraryFile, "/libs/pantone.clr");
    EXPECT_EQ(PrinterProfileFile, "/p/print.cmp");
    EXPECT_EQ(DisplayProfileFile, "/p/screen.cmp");
    EXPECT_TRUE(AlwaysCheckMemory);
    EXPECT_TRUE(VeryHighQuality);
    EXPECT_EQ(LabChartName, "Profiled LABChart.crt");
    EXPECT_FALSE(ChartOptimized); // the chart exists and "Chart" is not "Optimized"
    EXPECT_EQ(SpoolFolder, "/spool");
    EXPECT_EQ(DisplayResolution, 300);
    EXPECT_EQ(PrinterResolution, 720);
    EXPECT_TRUE(OptimizedDPI);
    EXPECT_FALSE(RenderMethodZero);
    EXPECT_EQ(PileRelief, 30);
    EXPECT_EQ(HairAngle, 90);
    EXPECT_TRUE(ShinyYarns);
    EXPECT_TRUE(LowMemoryYarnStorage);
    EXPECT_FALSE(UseFileMapping);
    EXPECT_FALSE(SecureMemoryStack);
    EXPECT_TRUE(PreciseDensities);
    EXPECT_EQ(MemoryLimitMB, 2048);
    EXPECT_EQ(MappingMode, 1);
    EXPECT_TRUE(MappedYarnPictures);
    // Number of Core=4 gives 8 threads, so the key is an index rather than the count itself; see
    // the ThreadCount cases.
    EXPECT_EQ(ThreadCount, 8);
    EXPECT_FALSE(ScissorCut);
    EXPECT_FALSE(NeedleLoom);
    EXPECT_TRUE(RandomRaising);
    EXPECT_DOUBLE_EQ(ScreenCalibrationWidth, 48.5);
    EXPECT_DOUBLE_EQ(ScreenCalibrationHeight, 51.25);
    EXPECT_TRUE(FirstEndRight);
    EXPECT_TRUE(FirstShaftTop);
    EXPECT_TRUE(FirstShaftRight);
    EXPECT_EQ(DataFolder, "/data");
    EXPECT_EQ(YarnFolderName, "Fils");
    EXPECT_EQ(FabricIgnoreFolder, "/data/old");
    EXPECT_EQ(PrinterFolder, "/templates");
    EXPECT_FALSE(SelvedgesIndependent);
    EXPECT_EQ(YarnSize, 12);
    EXPECT_EQ(YarnVariation, 350);
    // ASSERT rather than EXPECT, so the indexing below never runs past the links.
    ASSERT_EQ(ProfileLinkCount, 2);
    EXPECT_EQ(ProfileLinks[0].PrinterName, "HP Colour");
    EXPECT_EQ(ProfileLinks[0].ProfileFile, "/p/hp.cmp");
    EXPECT_EQ(ProfileLinks[1].PrinterName, "Epson 9900");
    EXPECT_EQ(ProfileLinks[1].ProfileFile, "");
    // Density index 2 selects 2.54 and MetricWeight index 3 selects 0.02835 from their tables.
    EXPECT_EQ(DensityUnitFactor, 2.54L);
    EXPECT_EQ(WeightUnitFactor, 0.02835L);
    EXPECT_EQ(TempFolder, "/tmp/weave/");
}

// Lines end in a bare LF here, and [Display] appears twice, with the calibration keys in the
// second occurrence.
TEST_F(SettingsTest, ConversionEdgeCases)
{
    // Flags match "True" exactly; a bool reads an integer, so "True" is False;
    // the key typed with two plain blanks is another key.
    Read("[Display]\nPremier Fil A Droite=true\nPremier Cadre a  Droite=True\n"
         "[Selvedges]\nIndependant=TRUE\n"
         "[Simulation]\nShiny=True\nScisor=True\nNeedle Loom=True\nUse File Mapping=yes\n"
         "[Yarns]\nSize=abc\nvariation=12.5\n"
         "[Langue]\nLangage=x\n"
         "[Units]\nDensity=3\nWidth=wide\nMetricWeight=-1\n"
         "[Display]\nWidth=0\nHeight=abc\n");
    EXPECT_FALSE(FirstEndRight);
    EXPECT_FALSE(FirstShaftRight);
    EXPECT_FALSE(SelvedgesIndependent);
    EXPECT_FALSE(ShinyYarns);
    // UseFileMapping defaults to true, so "yes" turning it false shows that an unreadable flag
    // becomes false rather than keeping its default. SelvedgesIndependent with "TRUE" behaves the
    // same way.
    EXPECT_FALSE(UseFileMapping);
    // Needle loom wins over the scissor cut.
    EXPECT_TRUE(NeedleLoom);
    // NeedleLoomPicks is set together with NeedleLoom.
    EXPECT_TRUE(NeedleLoomPicks);
    EXPECT_FALSE(ScissorCut);
    // A bad strict integer keeps its default and the pass goes on to the end.
    EXPECT_EQ(YarnSize, 10);
    EXPECT_EQ(YarnVariation, 400);
    EXPECT_EQ(Language, 1);
    // A unit index outside its table keeps the first factor, never 0.
    EXPECT_EQ(DensityUnitFactor, 1.0L);
    EXPECT_EQ(WeightUnitFactor, 0.001L);
    // Calibration lengths that would divide by zero or are not numbers.
    EXPECT_EQ(ScreenCalibrationWidth, 50.0);
    EXPECT_EQ(ScreenCalibrationHeight, 50.0);
    // The temp folder is still derived, showing the pass carried on past every bad value above.
    EXPECT_FALSE(TempFolder.empty());
}

// The language listener records each language the reader dispatches, and the two hooks record what
// reaches the report and action callbacks. After every read, the last value each received must
// equal the final language.
TEST_F(SettingsTest, LanguageDispatch)
{
    std::vector<int> dispatched, report, actions;
    int h = resources::AddLanguageListener([&](int l) { dispatched.push_back(l); });
    SettingsHooks().LoadReportLanguage = [&](int l) { report.push_back(l); };
    SettingsHooks().CheckLanguageAction = [&](int l) { actions.push_back(l); };
    // Each case gives a Langage value, the expected sequence of dispatches and the final language.
    // 7 and 8 dispatch 2 before themselves, 0 and 9 fall back to 1, and "$3" is read as 3.
    struct { const char* value; std::vector<int> dispatched; int language; } cases[] = {
        {"7", {2, 7}, 7}, {"8", {2, 8}, 8}, {"4", {4}, 4}, {"6", {6}, 6}, {"0", {1}, 1}, {"9", {1}, 1}, {"$3", {3}, 3}};
    for (const auto& c : cases) {
        // Only dispatched is cleared between cases; report and actions keep growing, and only
        // their last entry is checked.
        dispatched.clear();
        Read(std::string("[Langue]\nLangage=") + c.value + "\n");
        EXPECT_EQ(dispatched, c.dispatched) << c.value;
        EXPECT_EQ(Language, c.language) << c.value;
        EXPECT_EQ(resources::ActiveLanguage(), c.language) << c.value;
        EXPECT_EQ(report.back(), c.language);
        EXPECT_EQ(actions.back(), c.language);
    }
    // The listener captures local vectors by reference, so it must be removed before they go out
    // of scope.
    resources::RemoveLanguageListener(h);
}

TEST_F(SettingsTest, ThreadCount)
{
    // The expected counts fit 2 to the power (n − 1), capped at 64: 1 gives 1, 3 gives 4, 7 gives
    // 64, and 40 is capped to 64. 0 means the processor count, also capped at 64. A negative value
    // gives 1, an unreadable one the default 2, and the disable flag forces 1 only when written
    // exactly "True".
    struct { const char* ini; int want; } cases[] = {
        {"Number of Core=0", DetectProcessorCount() > 64 ? 64 : DetectProcessorCount()},
        {"Number of Core=1", 1},
        {"Number of Core=3", 4},
        {"Number of Core=7", 64},
        {"Number of Core=40", 64},
        {"Number of Core=-2", 1},
        {"Number of Core=x", 2},
        {"Disable multi cores=True\nNumber of Core=4", 1},
        {"Disable multi cores=true\nNumber of Core=4", 8},
    };
    for (const auto& c : cases) {
        Read(std::string("[Simulation]\n") + c.ini + "\n");
        EXPECT_EQ(ThreadCount, c.want) << c.ini;
    }
}

TEST_F(SettingsTest, PrintersChartAndPrintingServer)
{
    // 21 printers, one more than the 20 links the reader keeps.
    for (int i = 0; i < 21; ++i)
        printers_.push_back("Printer " + std::to_string(i));
    WriteText(dir_.File("system/LABChart.crt"), "x");
    // The scripted dialogs collect messages instead of showing them, so dialogs.messages counts
    // what the reader reported.
    platform::TScopedScriptedDialogs dialogs;
    bool installed = false;
    // A start-doc hook that fails must leave UsePrintingServer false and cause exactly one
    // message.
    SettingsHooks().InstallStartDocHook = [&] { installed = true; return false; };
    // "PRINTER 19" still matches "Printer 19", so names are compared without regard to case;
    // "printer 20" is the 21st printer, which gets no link slot.
    Read("[Profile link]\nprinter 20=/p/20.cmp\nPRINTER 19=/p/19.cmp\n"
         "[Printer Settings]\nUse Printing Server=True\n");
    EXPECT_EQ(ProfileLinkCount, 20);
    EXPECT_EQ(ProfileLinks[19].PrinterName, "Printer 19");
    EXPECT_EQ(ProfileLinks[19].ProfileFile, "/p/19.cmp");
    EXPECT_TRUE(ChartOptimized); // chart present, default "Optimized"
    EXPECT_TRUE(installed);
    EXPECT_FALSE(UsePrintingServer);
    ASSERT_EQ(dialogs.messages.size(), 1u);

    // The default hook reports success.
    SettingsHooks().InstallStartDocHook = savedHooks_.InstallStartDocHook;
    // Lower-case "optimized" is not "Optimized", so a chart that is present is not marked
    // optimized. The successful hook adds no message, so the count stays 1.
    Read("[Printer Settings]\nUse Printing Server=True\nChart=optimized\n");
    EXPECT_TRUE(UsePrintingServer);
    EXPECT_FALSE(ChartOptimized);
    EXPECT_EQ(dialogs.messages.size(), 1u);
}

// The second argument supplies fallback values. The keys present in [Internet] replace them, and
// the keys that are absent keep them, as Ident and EMail show; the stored password replaces the
// empty fallback.
TEST_F(SettingsTest, MailSettingsKeepThePassword)
{
    WriteText(dir_.File("m.ini"), "[Internet]\nServer=smtp.example.org\nPassword=s3cret\n");
    platform::TIniFile ini(dir_.File("m.ini"));
    TMailSettings m = ReadMailSettings(ini, {"localhost", "user", "", "user@example.org"});
    EXPECT_EQ(m.Server, "smtp.example.org");
    EXPECT_EQ(m.Ident, "user");
    EXPECT_EQ(m.Password, "s3cret");
    EXPECT_EQ(m.EMail, "user@example.org");
}
