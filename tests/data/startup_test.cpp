// Start-up and shut-down of the data side in a temporary home folder.

#include "TestSupport.h"
#include "colour/CMProfile.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/DefaultFabricTables.h"
#include "data/FabricSections.h"
#include "data/EffectSettings.h"
#include "data/LabChart.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/Tables.h"
#include "data/Utils.h"
#include "data/YarnTables.h"
#include "imaging/Bitmap32.h"
#include "imaging/ZBitMap.h"
#include "resources/Cursors.h"
#include "data/FabricModel.h"
#include "tests/colour/profilefile_writer.h"
#include "data/YarnUnit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Builds a fake home with system, Documents and config folders, and points HOME, the XDG variables
// and the system-folder variable at them. It captures displayed messages and terminate requests,
// and creates a fresh global DM for each test. TearDown destroys the module and clears each global
// the tests touch.
class StartupTest : public ::testing::Test {
protected:
    testsupport::TempDir home;
    std::string system, settings, docs;
    std::vector<std::string> messages;
    int terminateCalls = 0;

    void SetUp() override
    {
        system = home.File("system");
        docs = home.File("Documents");
        fs::create_directories(system);
        fs::create_directories(docs);
        // The tests expect the settings folder under config and the default data folder under
        // Documents, both following from these variables.
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", home.File("share").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
        setenv("VEXO_SYSTEM_FOLDER", system.c_str(), 1);
        settings = home.File("config/MORVANE");
        data::TMainWindowSinks sinks;
        // Messages are kept rather than shown, so tests can assert their exact text and count.
        sinks.DisplayMessage = [this](const std::string& t) { messages.push_back(t); };
        data::SetMainWindowSinks(sinks);
        // Terminate requests are counted instead of ending the test process.
        data::RequestTerminate = [this] { ++terminateCalls; };
        data::ResetSettings();
        DM = new TDM;
    }
    void TearDown() override
    {
        // Several tests already call DataModuleDestroy, so this second call must work on a module
        // that is already destroyed.
        DM->DataModuleDestroy();
        delete DM;
        DM = nullptr;
        data::RequestTerminate = nullptr;
        // The LabChart test installs a printer hook that deletes a file; clearing it keeps that
        // hook out of later tests.
        data::SettingsHooks().InstalledPrinters = nullptr;
        data::SetMainWindowSinks({});
        data::ResetSettings();
        imaging::PixTempFolder.clear();
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "VEXO_SYSTEM_FOLDER"})
            unsetenv(v);
    }

    // Writes a profile file with only its name filled in, which is enough for the start-up to open
    // it as a printer, display or fallback profile.
    static void WriteProfile(const std::string& file, const std::string& name)
    {
        profilewriter::TProfileContent content;
        content.name = name;
        profilewriter::WriteProfileFile(file, content);
    }
    // std::ofstream fails silently when the folder is missing, so the settings folder is created
    // first.
    void WriteIni(const std::string& text)
    {
        fs::create_directories(settings);
        std::ofstream(settings + "/Vexo.ini") << text;
    }
    // Byte i is i*7 truncated to 8 bits, so the content at any offset can be predicted: byte 46079
    // is 322553 mod 256 = 249.
    static void WriteBytes(const std::string& file, size_t n)
    {
        std::vector<uint8_t> b(n);
        for (size_t i = 0; i < n; ++i)
            b[i] = uint8_t(i * 7);
        testsupport::WriteFile(file, b);
    }
};

// Only the two fallback profiles exist in the system folder and there is no settings file.
// Start-up must succeed without a message, create the settings folders and use default names.
TEST_F(StartupTest, NoSettingsGivesDefaultsFallbacksAndAWorkingDataSide)
{
    WriteProfile(system + "/OldPrinter.cmp", "printer");
    WriteProfile(system + "/OldDisplay.cmp", "display");
    ASSERT_TRUE(DM->DataModuleCreate());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(terminateCalls, 0);
    EXPECT_TRUE(fs::is_directory(settings));
    EXPECT_TRUE(fs::is_directory(home.File("config/MORVANE/JQ-WEAVE")));
    EXPECT_EQ(data::DefaultDataFolder, docs + "/MORVANE/JQ-Yarn Corvalium");
    EXPECT_EQ(data::SystemFolder, system);
    // Both names empty: the same text, so one object from the printer fallback.
    ASSERT_NE(data::PrinterProfile, nullptr);
    EXPECT_EQ(data::DisplayProfile, data::PrinterProfile);
    EXPECT_TRUE(data::ProfilesShared);
    EXPECT_FALSE(data::PrinterProfileFromSettings);
    EXPECT_EQ(data::LabChartName, "LABChart.crt");
    EXPECT_EQ(yarn::YarnDisplayProfile, data::DisplayProfile);
    EXPECT_EQ(yarn::YarnPrinterProfile, data::PrinterProfile);
    EXPECT_EQ(data::NewFabricName, data::TextById("IDS_880"));
    EXPECT_EQ(FeltingRadius, 2);
    EXPECT_EQ(ShadowLevel, 5);
    EXPECT_EQ(FloatMode, 1);
    EXPECT_EQ(FloatFactor, 3);
    ASSERT_NE(data::PaletteChart, nullptr);
    EXPECT_EQ(data::BeamColors[3].Red, 255);
    // No data folder: no tables.
    EXPECT_FALSE(data::TablesOpen());

    // Default yarns: every used slot of every colourway a 40 Nm cotton, warp
    // and weft of one slot alike.
    for (int c : {0, 57, 99})
        for (int k : {0, 15}) {
            const data::TParamYarnImage& w = data::WarpYarns[c][k];
            EXPECT_EQ(double(w.NmCount), 40.0);
            EXPECT_EQ(w.Colors, data::WeftYarns[c][k].Colors);
            EXPECT_EQ(w.Colors, data::WarpYarns[0][k].Colors);
        }

    // The fibre texture: FIBER enlarged ten times, 8 bits, grey palette.
    QImage fiber;
    // The expected picture is rebuilt from the same FIBER resource: each source pixel becomes a
    // 10×10 block of its grey value.
    data::LoadImageResource("FIBER", fiber);
    imaging::TDibImage& f = data::FiberPicture;
    ASSERT_TRUE(f.HasImage());
    EXPECT_EQ(f.GetBitCount(), 8);
    ASSERT_EQ(f.GetWidth(), fiber.width() * 10);
    // A DIB can store a negative height for top-down rows, so only the absolute height is
    // compared.
    ASSERT_EQ(std::abs(f.GetHeight()), fiber.height() * 10);
    // Offsets 0, 9 and (4,6) inside each block check both the scale and that blocks do not spill
    // into each other. E.g. source (13,7) is read at rows 70, 79 and 76 and columns 130, 139 and
    // 134.
    for (auto [x, y] : {std::pair{0, 0}, {13, 7}, {fiber.width() - 1, fiber.height() - 1}, {40, 21}})
        for (auto [dx, dy] : {std::pair{0, 0}, {9, 9}, {4, 6}})
            EXPECT_EQ(f.ScanLine(y * 10 + dy)[x * 10 + dx], qGray(fiber.pixel(x, y))) << x << "," << y;
    // The fabric edges as stored, four empty slots for their scaled copies.
    const std::pair<int, int> edgeSizes[] = {{256, 16}, {256, 16}, {16, 256}, {16, 256}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(data::FabricEdgePictures[i].GetWidth(), edgeSizes[i].first) << i;
        EXPECT_EQ(std::abs(data::FabricEdgePictures[i].GetHeight()), edgeSizes[i].second) << i;
        EXPECT_EQ(data::FabricEdgePictures[i].GetBitCount(), 32) << i;
    }
    for (size_t i = 4; i < 8; ++i)
        EXPECT_FALSE(data::FabricEdgePictures[i].HasImage()) << i;
    EXPECT_EQ(data::ThumbnailFrames[0].size(), QSize(32, 32));
    EXPECT_EQ(data::ThumbnailFrames[1].size(), QSize(123, 123));
    // The two hands of the yarn view.
    for (int id : {data::HandCursor, data::GrabCursor}) {
        ASSERT_TRUE(resources::HasScreenCursor(id)) << id;
        EXPECT_EQ(resources::ScreenCursor(id).pixmap().size(), QSize(32, 32)) << id;
    }

    // The shut-down frees what the start-up made.
    DM->DataModuleDestroy();
    EXPECT_FALSE(data::FiberPicture.HasImage());
    EXPECT_FALSE(data::FabricEdgePictures[0].HasImage());
    EXPECT_TRUE(data::ThumbnailFrames[0].isNull());
}

// Each of three profile failures must stop start-up with one message and one terminate request,
// and leave no profile object. The loop rebuilds the system folder each time, so only the fallback
// a case wants exists.
TEST_F(StartupTest, ProfileMessagesEndTheProgram)
{
    const std::string missing = home.File("gone/printer.cmp");
    struct Case {
        const char* what;
        std::string ini;
        bool fallbacks;
        std::string message;
    } cases[] = {
        {"configured file missing", "[Profiles JQ-CMS]\nPrinter=" + missing + "\nDisplay=" + missing + "\n", true,
         data::TextById("IDS_757") + missing + data::TextById("IDS_758")},
        {"no fallback", "", false, data::TextById("IDS_754")},
        {"capital extension goes to fallbacks", "[Profiles JQ-CMS]\nPrinter=" + missing + ".CMP\n", false,
         data::TextById("IDS_754")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        terminateCalls = 0;
        // NewFabricName is cleared first, so finding it still empty afterwards proves start-up
        // stopped before that step.
        data::NewFabricName.clear();
        fs::remove_all(system);
        fs::create_directories(system);
        if (c.fallbacks)
            WriteProfile(system + "/CMProfileStandard.cmp", "standard");
        WriteIni(c.ini);
        // The default data folder exists, so closed tables can only come from start-up stopping
        // early.
        fs::create_directories(docs + "/MORVANE/JQ-Yarn Corvalium");
        EXPECT_FALSE(DM->DataModuleCreate());
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), c.message);
        EXPECT_EQ(terminateCalls, 1);
        EXPECT_TRUE(data::TerminateRequested);
        EXPECT_EQ(data::PrinterProfile, nullptr);
        EXPECT_EQ(data::DisplayProfile, nullptr);
        EXPECT_EQ(yarn::YarnPrinterProfile, nullptr);
        // Nothing after the profiles ran.
        EXPECT_FALSE(data::TablesOpen());
        EXPECT_TRUE(data::NewFabricName.empty());
        // DM is reused across cases, so the module is destroyed before the next case creates it
        // again.
        DM->DataModuleDestroy();
        data::NewFabricName.clear();
    }
}

// Both keys name the same file, so one object serves both roles. SetPrinterProfile must then keep
// the display profile alive, which the test checks by calling GetName through the old raw pointer.
TEST_F(StartupTest, EqualProfileNamesShareOneObjectThatOutlivesAReplacedPrinterProfile)
{
    const std::string p = home.File("mine.cmp");
    WriteProfile(p, "mine");
    WriteIni("[Profiles JQ-CMS]\nPrinter=" + p + "\nDisplay=" + p + "\n");
    ASSERT_TRUE(DM->DataModuleCreate());
    EXPECT_TRUE(data::PrinterProfileFromSettings);
    EXPECT_TRUE(data::ProfilesShared);
    EXPECT_EQ(data::DisplayProfile, data::PrinterProfile);
    // A printer profile from the settings selects the profiled chart name even though no chart
    // file is present here.
    EXPECT_EQ(data::LabChartName, "Profiled LABChart.crt");
    colour::TCMProfile* display = data::DisplayProfile;
    // Replacing the printer profile leaves the display profile alive.
    std::shared_ptr<colour::TCMProfile> other = colour::TCMProfile::OpenProfile(p, false, nullptr);
    data::SetPrinterProfile(other);
    EXPECT_FALSE(data::ProfilesShared);
    EXPECT_EQ(data::DisplayProfile, display);
    EXPECT_EQ(data::DisplayProfile->GetName(), data::PrinterProfile->GetName());
}

// A 46085-byte chart is accepted, and only its first 46080 bytes are kept.
TEST_F(StartupTest, LabChartLoadsItsFirst46080BytesAndAShortOneStopsTheStartUp)
{
    WriteProfile(system + "/CMProfileStandard.cmp", "standard");
    fs::create_directories(docs + "/MORVANE/JQ-Yarn Corvalium");
    WriteBytes(system + "/LABChart.crt", 46080 + 5);
    ASSERT_TRUE(DM->DataModuleCreate());
    EXPECT_TRUE(data::ChartOptimized);
    ASSERT_EQ(data::LabChart.size(), 46080u);
    // The offset of entry (59,15,15) is 46077, and its third byte, 46077 + 2 = 46079, is the last
    // byte kept; WriteBytes put 249 there.
    const int64_t last = data::LabChartOffset(59, 15, 15);
    EXPECT_EQ(last, 46077);
    EXPECT_EQ(data::LabChart[last + 2], uint8_t((46079) * 7));
    EXPECT_TRUE(data::TablesOpen());
    DM->DataModuleDestroy();

    // No chart when the settings are read: the start-up goes on without one.
    const std::string chart = system + "/LABChart.crt";
    // With the file gone before the next create, the settings read finds no chart, so
    // ChartOptimized is false and start-up carries on.
    fs::remove(chart);
    ASSERT_TRUE(DM->DataModuleCreate());
    EXPECT_FALSE(data::ChartOptimized);
    EXPECT_TRUE(data::LabChart.empty());
    EXPECT_TRUE(messages.empty());

    // A chart that is there when the settings are read but cannot be loaded
    // (too short, or no longer a file) is treated as missing: IDS_1067, the
    // program ends and nothing after it runs.
    const std::string lib = home.File("lib.clr");
    // A colour library is configured so the test can check that it stays unloaded once start-up
    // stops at the chart.
    WriteIni("[Color Lib]\nName=" + lib + "\n");
    const std::function<void()> cases[] = {
        [&] { WriteBytes(chart, 46079); },
        // Gone between the settings read (the printer list is asked for after
        // the chart's name) and the load.
        [&] {
            WriteBytes(chart, 46080);
            data::SettingsHooks().InstalledPrinters = [&] {
                fs::remove(chart);
                return std::vector<std::string>{};
            };
        },
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Each case starts from a destroyed module, including the first, whose module the earlier
        // successful create left running.
        DM->DataModuleDestroy();
        data::NewFabricName.clear();
        messages.clear();
        terminateCalls = 0;
        cases[i]();
        EXPECT_FALSE(DM->DataModuleCreate()) << i;
        ASSERT_EQ(messages.size(), 1u) << i;
        EXPECT_EQ(messages[0], data::TextById("IDS_1067")) << i;
        EXPECT_EQ(terminateCalls, 1) << i;
        EXPECT_TRUE(data::NewFabricName.empty()) << i;
        EXPECT_FALSE(data::TablesOpen()) << i;
        EXPECT_TRUE(data::ColorLibrary.empty()) << i;
        EXPECT_FALSE(data::FiberPicture.HasImage()) << i;
    }
}

// With a data folder configured, the tables open, yet nothing is written into that folder either
// while they are open or after shut-down.
TEST_F(StartupTest, TablesLiveInMemoryOnly)
{
    WriteProfile(system + "/CMProfileStandard.cmp", "standard");
    const std::string dataFolder = home.File("datas");
    fs::create_directories(dataFolder);
    WriteIni("[Datas]\nFolder=" + dataFolder + "\n");
    ASSERT_TRUE(DM->DataModuleCreate());
    EXPECT_TRUE(data::TablesOpen());
    EXPECT_TRUE(fs::is_empty(dataFolder));
    DM->DataModuleDestroy();
    EXPECT_FALSE(data::TablesOpen());
    EXPECT_TRUE(fs::is_empty(dataFolder));
}

// The leftovers of the start-up list: the main window's alert window with its
// error sound, the design colours and yarn letters of the default fabric, the
// default yarn colours, the 32-bit pictures' folder; the shut-down frees the
// yarn pictures.
TEST_F(StartupTest, AlertWindowDefaultFabricTablesAndYarnColours)
{
    // An alert window that does nothing and only keeps the show-message event the start-up
    // installs, so the test can invoke it.
    struct TAlerts : data::IAlertWindow {
        std::function<void()> event;
        void AddMessage(const std::string&) override {}
        void ClearMessages() override {}
        void Show() override {}
        void SetShowMessageEvent(std::function<void()> e) override { event = std::move(e); }
    } alerts;
    // Installed in the sinks before the create, so start-up takes it as the global alert window.
    data::MainWindowSinks().AlertWindow = &alerts;
    WriteProfile(system + "/CMProfileStandard.cmp", "standard");
    const std::string temp = home.File("tmpfolder");
    WriteIni("[Temp]\nWeave Folder=" + temp + "\n");
    ASSERT_TRUE(DM->DataModuleCreate());
    EXPECT_EQ(data::AlertWindow, &alerts);
    ASSERT_TRUE(alerts.event);
    alerts.event(); // the error beep; nothing else

    const uint32_t colours[16] = {0xFFFFFF, 0x00FFFF, 0x000000, 0x0000FF, 0xC0DCC0, 0xFF00FF, 0x808080, 0x008000,
                                  0x00FF00, 0x800000, 0x000080, 0x808000, 0x800080, 0xFF0000, 0xF0FBFF, 0xFFFF00};
    ASSERT_EQ(data::DesignColors16.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_EQ(data::DesignColors16[i], colours[i]) << i; // red in the low byte
    EXPECT_EQ(data::YarnLetters[0], "A");
    EXPECT_EQ(data::YarnLetters[25], "Z");
    EXPECT_EQ(data::YarnLetters[26], "");
    EXPECT_EQ(data::YarnLetters[255], "@");

    // One random colour per slot (each byte 0..254), the same in every
    // colourway and for warp and weft.
    int coloured = 0;
    for (size_t k = 0; k < 16; ++k) {
        const uint32_t c0 = data::WarpYarnColors[0][k];
        coloured += c0 != 0;
        // The top byte of each colour must be zero.
        EXPECT_EQ(c0 >> 24, 0u);
        for (int b = 0; b < 3; ++b)
            EXPECT_LT((c0 >> (8 * b)) & 0xFF, 255u) << k;
        for (size_t c : {size_t(0), size_t(42), size_t(99)}) {
            EXPECT_EQ(data::WarpYarnColors[c][k], c0) << c << "," << k;
            EXPECT_EQ(data::WeftYarnColors[c][k], c0) << c << "," << k;
        }
    }
    EXPECT_GT(coloured, 12);
    // Both picture temp folders take the configured folder exactly as written, without an added
    // separator.
    EXPECT_EQ(imaging::G32TempFolder, imaging::PixTempFolder);
    EXPECT_EQ(imaging::G32TempFolder, temp);

    // A picture created after start-up must still be freed by shut-down, so the reset covers every
    // slot and not only the ones start-up filled.
    data::WarpYarns[3][2].Picture = std::make_unique<imaging::TDibImage>();
    ASSERT_TRUE(imaging::NewDib32(data::WarpYarns[3][2].Picture.get(), 8, 4));
    DM->DataModuleDestroy();
    EXPECT_EQ(data::WarpYarns[3][2].Picture, nullptr);
    // The global would otherwise keep pointing at the local alerts object after the test returns.
    data::AlertWindow = nullptr;
}

// Files with the program's temporary names in the top level of the temp folder are deleted. Other
// names, files in subfolders and a matching name beside the folder all stay.
TEST_F(StartupTest, ShutDownDeletesOnlyOurTemporaryFiles)
{
    WriteProfile(system + "/CMProfileStandard.cmp", "standard");
    const std::string temp = home.File("tmpfolder"); // no trailing separator
    WriteIni("[Temp]\nWeave Folder=" + temp + "\n");
    ASSERT_TRUE(DM->DataModuleCreate());
    ASSERT_TRUE(fs::is_directory(temp));
    const char* ours[] = {"JQW123456.bmp", "multi.bmp", "mapping.bmp", "KVFabc12.fmp", "KVF-abc.tmp", "PIX-abc.tmp"};
    const char* theirs[] = {"holiday.bmp", "notes.tmp", "yarn.fmp", "sub/JQW1.bmp"};
    fs::create_directories(temp + "/sub");
    for (const char* n : ours)
        std::ofstream(temp + "/" + n) << "x";
    for (const char* n : theirs)
        std::ofstream(temp + "/" + n) << "x";
    std::ofstream(home.File("JQW9.bmp")) << "x"; // beside the folder, not in it
    DM->DataModuleDestroy();
    for (const char* n : ours)
        EXPECT_FALSE(fs::exists(temp + "/" + n)) << n;
    for (const char* n : theirs)
        EXPECT_TRUE(fs::exists(temp + "/" + n)) << n;
    EXPECT_TRUE(fs::exists(home.File("JQW9.bmp")));
}

} // namespace

#include <QCoreApplication>
#include <QThread>
#include <lcms2.h>
#include <thread>

namespace {

// An lcms error raised on a worker thread must reach the message routine queued onto the GUI
// thread, and be shown only when that thread processes events.
TEST(StartupLcms, ErrorsReachTheMessageRoutineOnTheGuiThread)
{
    std::vector<std::pair<std::string, bool>> shown; // text, on the GUI thread
    data::TMainWindowSinks sinks;
    sinks.DisplayMessage = [&](const std::string& t) {
        shown.emplace_back(t, QThread::currentThread() == QCoreApplication::instance()->thread());
    };
    data::SetMainWindowSinks(sinks);
    data::InstallLcmsErrorHandler();
    // Opening a missing file makes lcms return null and report an error, which is what triggers
    // the installed handler.
    std::thread worker([] { EXPECT_EQ(cmsOpenProfileFromFile("/nonexistent/vexo.icc", "r"), nullptr); });
    worker.join();
    EXPECT_TRUE(shown.empty()); // queued until the GUI thread processes events
    QCoreApplication::processEvents();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].first.find("vexo.icc"), std::string::npos);
    EXPECT_TRUE(shown[0].second);
    // Removing the handler and the sinks keeps later lcms errors from reaching this test's
    // captured vector after it is gone.
    data::RemoveLcmsErrorHandler();
    data::SetMainWindowSinks({});
}

} // namespace

// A damaged library is reported once and dropped, start-up goes on without a terminate request,
// and the configured name is cleared.
TEST_F(StartupTest, ADamagedColourLibraryGivesAMessageAndAStartWithoutIt)
{
    WriteProfile(system + "/OldPrinter.cmp", "printer");
    WriteProfile(system + "/OldDisplay.cmp", "display");
    // Version 4, reserved 0, a count the file cannot hold.
    const std::string lib = home.File("damaged.clr");
    testsupport::WriteFile(lib, {4, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
    WriteIni("[Color Lib]\nName=" + lib + "\n");
    // The last message is streamed only when the assert fails, to show why start-up stopped.
    ASSERT_TRUE(DM->DataModuleCreate()) << (messages.empty() ? std::string() : messages.back());
    EXPECT_EQ(terminateCalls, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Colour library cannot be read"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find(lib), std::string::npos);
    EXPECT_TRUE(data::ColorLibrary.empty());
    EXPECT_TRUE(data::ColorLibraryFile.empty());
    // The file is kept as it was.
    EXPECT_EQ(testsupport::ReadFile(lib).size(), 9u);
}
