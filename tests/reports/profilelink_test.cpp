// Printer colour profiles linked to printers: the data side started in a
// temporary home with one profile shared by display and printer, then the
// printer changed as the printer set-up does.

#include "TestSupport.h"
#include "colour/CMProfile.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/YarnUnit.h"
#include "imaging/ZBitMap.h"
#include "platform/Dialogs.h"
#include "reports/PrintLayer.h"
#include "reports/ProfileLink.h"
#include "resources/Messages.h"
#include "tests/colour/profilefile_writer.h"

#include <gtest/gtest.h>

#include <QPrinter>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The fixture starts the data module in a temporary home: both profile entries name shared.cmp,
// and the link section maps four printers to files, including one missing and one unreadable;
// Canon starts without a link.
class ProfileLinkTest : public ::testing::Test {
protected:
    testsupport::TempDir home;
    std::string system, settings, profiles;
    std::vector<std::string> messages;
    int resets = 0;
    std::vector<int> startupProgress;
    // Records cursor changes, which the silent-printer test checks for the busy cursor and its
    // restoration.
    platform::TScopedScriptedDialogs dialogs;

    void SetUp() override
    {
        system = home.File("system");
        profiles = home.File("profiles");
        fs::create_directories(system);
        fs::create_directories(profiles);
        fs::create_directories(home.File("Documents"));
        // HOME, the XDG folders and the system folder all point into the temporary home, so
        // settings are read from and written to files this test owns.
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.File("config").c_str(), 1);
        setenv("XDG_DATA_HOME", home.File("share").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", home.File("Documents").c_str(), 1);
        setenv("VEXO_SYSTEM_FOLDER", system.c_str(), 1);
        settings = home.File("config/MORVANE");
        fs::create_directories(settings);
        data::TMainWindowSinks sinks;
        sinks.DisplayMessage = [this](const std::string& t) { messages.push_back(t); };
        sinks.ResetProgress = [this] { ++resets; };
        sinks.StartupProgress = [this](int p) { startupProgress.push_back(p); };
        data::SetMainWindowSinks(sinks);
        data::ResetSettings();
        // Five installed printer names; "hp colour" and "Unknown" are not among them and serve as
        // printers nobody knows.
        data::SettingsHooks().InstalledPrinters = [] {
            return std::vector<std::string>{"HP Colour", "Epson 9900", "Canon", "Broken", "Gone"};
        };
        WriteProfile(profiles + "/shared.cmp", "shared");
        WriteProfile(profiles + "/hp.cmp", "hp");
        // A profile whose stored name is not its file name.
        WriteProfile(profiles + "/epson.cmp", "Epson photo paper");
        // Plain text with the profile extension, so reading it as a profile must fail.
        std::ofstream(profiles + "/broken.cmp") << "not a profile at all";
        std::ofstream(settings + "/Vexo.ini")
            << "[Profiles JQ-CMS]\nPrinter=" << profiles << "/shared.cmp\nDisplay=" << profiles << "/shared.cmp\n"
            << "[Profile link]\nHP Colour=" << profiles << "/hp.cmp\nEpson 9900=" << profiles << "/epson.cmp\n"
            << "Broken=" << profiles << "/broken.cmp\nGone=" << profiles << "/gone.cmp\n";
        // DataModuleCreate reads the ini written above; the assertions require the starting state
        // of one profile object shared by display and printer.
        DM = new TDM;
        ASSERT_TRUE(DM->DataModuleCreate()) << (messages.empty() ? "" : messages.front());
        ASSERT_TRUE(data::ProfilesShared);
        ASSERT_EQ(data::DisplayProfile, data::PrinterProfile);
        QPrinter& printer = reports::Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(home.File("out.pdf")));
        // Start-up reports are cleared so each test counts only what its own printer changes
        // cause.
        messages.clear();
        resets = 0;
        startupProgress.clear();
    }
    void TearDown() override
    {
        // A test may already have destroyed the data module and set DM to null; the check keeps it
        // from being destroyed twice.
        if (DM) {
            DM->DataModuleDestroy();
            delete DM;
            DM = nullptr;
        }
        reports::ReleasePrinter();
        data::SettingsHooks().InstalledPrinters = nullptr;
        data::SetMainWindowSinks({});
        data::ResetSettings();
        imaging::PixTempFolder.clear();
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "VEXO_SYSTEM_FOLDER"})
            unsetenv(v);
    }

    static void WriteProfile(const std::string& file, const std::string& name)
    {
        profilewriter::TProfileContent content;
        content.name = name;
        profilewriter::WriteProfileFile(file, content);
    }
    // Does what the printer set-up does: renames the program's printer, then loads its profile.
    // The assertion makes sure the name really took before the load.
    void ChoosePrinter(const std::string& name)
    {
        reports::SetPrinterName(reports::Printer(), name);
        ASSERT_EQ(reports::CurrentPrinterName(), name);
        DM->LoadPrinterProfile();
    }
};

TEST_F(ProfileLinkTest, LinksAreReadAfreshForPrintersNamedExactly)
{
    EXPECT_EQ(reports::GetProfileLink("HP Colour"), profiles + "/hp.cmp");
    EXPECT_EQ(reports::GetProfileLink("hp colour"), "");
    EXPECT_EQ(reports::GetProfileLink("Canon"), "");
    EXPECT_EQ(reports::GetProfileLink("Unknown"), "");
    // A link written after the start-up counts, for a printer known then.
    std::ofstream(settings + "/Vexo.ini", std::ios::app) << "Canon=" << profiles << "/hp.cmp\n";
    EXPECT_EQ(reports::GetProfileLink("Canon"), profiles + "/hp.cmp");
}

TEST_F(ProfileLinkTest, PrintersWithoutALinkKeepTheProfileSilently)
{
    colour::TCMProfile* before = data::PrinterProfile;
    for (const char* name : {"Canon", "hp colour", "Unknown"}) {
        SCOPED_TRACE(name);
        ChoosePrinter(name);
        EXPECT_EQ(data::PrinterProfile, before);
        EXPECT_TRUE(messages.empty());
    }
    // Each printer change resets the progress once, even when the profile stays.
    EXPECT_EQ(resets, 3);
    // The busy cursor, restored.
    ASSERT_GE(dialogs.cursors.size(), 2u);
    EXPECT_EQ(dialogs.cursors[dialogs.cursors.size() - 2], -11);
    EXPECT_EQ(platform::CurrentCursor(), dialogs.cursors.back());
}

TEST_F(ProfileLinkTest, SwitchingToALinkedProfileAndBackKeepsTheSharedDisplayProfile)
{
    colour::TCMProfile* display = data::DisplayProfile;
    ChoosePrinter("HP Colour");
    ASSERT_NE(data::PrinterProfile, nullptr);
    EXPECT_EQ(data::PrinterProfile->GetName(), "hp");
    // The yarn module's printer profile follows the newly loaded object.
    EXPECT_EQ(yarn::YarnPrinterProfile, data::PrinterProfile);
    EXPECT_FALSE(data::ProfilesShared);
    // The display profile was the same object: it lives on.
    EXPECT_EQ(data::DisplayProfile, display);
    EXPECT_EQ(data::DisplayProfile->GetName(), "shared");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(startupProgress.empty());

    // The same link again: not opened again.
    colour::TCMProfile* hp = data::PrinterProfile;
    startupProgress.clear();
    // Switching to an unlinked printer and back gives the same object with no start-up progress,
    // so the linked file is not opened again.
    ChoosePrinter("Canon");
    ChoosePrinter("HP Colour");
    EXPECT_EQ(data::PrinterProfile, hp);
    EXPECT_TRUE(startupProgress.empty());

    // Back: the shared file's link on another printer.
    std::ofstream(settings + "/Vexo.ini", std::ios::app) << "Canon=" << profiles << "/shared.cmp\n";
    ChoosePrinter("Canon");
    EXPECT_EQ(data::PrinterProfile->GetName(), "shared");
    EXPECT_EQ(data::DisplayProfile, display);
    // The shut-down frees each object once (the sanitizers watch).
    DM->DataModuleDestroy();
    delete DM;
    DM = nullptr;
    EXPECT_EQ(data::PrinterProfile, nullptr);
}

TEST_F(ProfileLinkTest, AProfileNamedOtherwiseThanItsFileIsOpenedOncePerLink)
{
    ChoosePrinter("Epson 9900");
    colour::TCMProfile* epson = data::PrinterProfile;
    // The stored name differs from the file name, yet switching away and back keeps the same
    // object.
    EXPECT_EQ(epson->GetName(), "Epson photo paper");
    ChoosePrinter("Canon");
    ChoosePrinter("Epson 9900");
    EXPECT_EQ(data::PrinterProfile, epson);
}

TEST_F(ProfileLinkTest, AMissingOrUnreadableLinkedFileKeepsTheProfileWithAMessage)
{
    colour::TCMProfile* before = data::PrinterProfile;
    const struct {
        const char* printer;
        std::string message;
    } cases[] = {
        {"Gone", data::TextById("IDS_1320") + profiles + "/gone.cmp" + data::TextById("IDS_1321")},
        {"Broken", resources::MessageText(reports::PrintingMessageTable, "PROFILE_UNREADABLE") + profiles +
                       "/broken.cmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        messages.clear();
        resets = 0;
        ChoosePrinter(c.printer);
        // On failure both pointers still hold the one shared object and the shared flag stays set;
        // only the start of the message is compared, so text may follow it.
        EXPECT_EQ(data::PrinterProfile, before);
        EXPECT_EQ(data::DisplayProfile, before);
        EXPECT_TRUE(data::ProfilesShared);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].substr(0, c.message.size()), c.message);
        EXPECT_EQ(resets, 1);
    }
    // A truncated profile: the same.
    const auto bytes = testsupport::ReadFile(profiles + "/hp.cmp");
    // Halving the bytes of hp.cmp, which this test has not loaded before, makes the next read fail
    // in the same way: the profile is kept and one message is shown.
    testsupport::WriteFile(profiles + "/hp.cmp", {bytes.begin(), bytes.begin() + long(bytes.size() / 2)});
    messages.clear();
    ChoosePrinter("HP Colour");
    EXPECT_EQ(data::PrinterProfile, before);
    ASSERT_EQ(messages.size(), 1u);
}

TEST_F(ProfileLinkTest, AReportsPrinterIsTakenByName)
{
    colour::TCMProfile* display = data::DisplayProfile;
    // The profile is chosen by the name passed in, not by the program's printer.
    DM->LoadReportPrinterProfile("HP Colour");
    EXPECT_EQ(data::PrinterProfile->GetName(), "hp");
    EXPECT_EQ(data::DisplayProfile, display);
    // The program's printer keeps its name, which this fixture never sets.
    EXPECT_EQ(reports::CurrentPrinterName(), "");
    EXPECT_EQ(resets, 1);
}

} // namespace
