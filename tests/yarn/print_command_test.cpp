// The print and printer-setup commands of the main window with the program's
// data module, on the offscreen platform: scripted print dialogs, the
// print-area dialog driven by mouse, printers linked to colour profiles.

#include "TestSupport.h"
#include "colour/CMProfile.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/YarnModel.h"
#include "platform/Dialogs.h"
#include "reports/PagePreview.h"
#include "reports/PrintLayer.h"
#include "reports/selimpf.h"
#include "resources/Messages.h"
#include "tests/colour/profilefile_writer.h"
#include "yarn/MainF.h"

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace yarn;
namespace fs = std::filesystem;

namespace {

class PrintCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings are read from the temporary home, so the config file written below is the only
        // printer-to-profile link table the program sees.
        env.SetHome(home.Path());
        const std::string system = home.File("system");
        fs::create_directories(system);
        env.Set("VEXO_SYSTEM_FOLDER", system);
        profiles = home.File("profiles");
        fs::create_directories(profiles);
        // One profile goes in the system folder and two in a separate folder. Only the two in the
        // separate folder are named in the link section written below.
        WriteProfile(system + "/OldPrinter.cmp", "OldPrinter");
        WriteProfile(profiles + "/hp.cmp", "hp");
        WriteProfile(profiles + "/epson.cmp", "epson");
        fs::create_directories(home.File("config/MORVANE"));
        // The [Profile link] section maps printer names to profile files. "Canon" is installed
        // (see the hook below) but has no entry, and the printer-setup test relies on that.
        std::ofstream(home.File("config/MORVANE/Vexo.ini"))
            << "[Profile link]\nHP Colour=" << profiles << "/hp.cmp\nEpson 9900=" << profiles << "/epson.cmp\n";
        // The installed printers come from this list rather than the machine, so the setup test
        // can name them exactly.
        data::SettingsHooks().InstalledPrinters = [] {
            return std::vector<std::string>{"HP Colour", "Epson 9900", "Canon"};
        };
        RunRegistrationTools = false;
        data::RequestTerminate = nullptr;

        // The shared printer writes a PDF into the temporary home, so printing needs no real
        // device.
        QPrinter& printer = reports::Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(home.File("out.pdf")));
        // The old hooks are kept for TearDown. The Print replacement counts each call and returns
        // printAnswer, which plays the part of the user's OK or Cancel.
        savedDialogs_ = reports::PrintDialogs();
        reports::PrintDialogs().Print = [this](QPrinter&) {
            ++printDialogs;
            return printAnswer;
        };
        // The Setup replacement sets the printer to whatever the test put in setupPrinter and
        // reports OK, as if the user had picked that printer.
        reports::PrintDialogs().Setup = [this](QPrinter& p) {
            reports::SetPrinterName(p, setupPrinter);
            return true;
        };
        // Rendering is replaced by a recorder. It keeps the number of renders and the colourway
        // and area in force at that moment, so tests can check what would be printed without
        // drawing.
        PrintSimulationArea = [this] {
            ++renders;
            renderColourway = CurrentColourway;
            renderArea = reports::PrintArea;
        };

        window = std::make_unique<TFrmMain>();
        window->show();
        CreateDataModule();
        ASSERT_NE(DM, nullptr);
        // If the data module asks to terminate, the last dialog text is shown so the cause can be
        // seen.
        ASSERT_FALSE(data::TerminateRequested) << dialogs.LastText();
        NoWeaveDefined = false;
        // A fabric of six colourways (the tables hold a hundred).
        savedColourways_ = ColourwayCount;
        // ColourwayCount and CurrentColourway are globals that outlive the test, so the old count
        // is saved and put back in TearDown.
        ColourwayCount = 6;
        CurrentColourway = 0;
        // Messages raised while starting up are dropped, so tests count only their own.
        dialogs.messages.clear();
    }
    // The hooks that point into this fixture are cleared first, before the data module and window
    // they could be called from go away. Globals are then put back to the values other tests
    // expect.
    void TearDown() override
    {
        PrintSimulationArea = nullptr;
        ColourwayCount = savedColourways_;
        reports::PrintDialogs() = savedDialogs_;
        DestroyDataModule();
        window.reset();
        // Objects queued with deleteLater by the window are deleted now, before the shared printer
        // is released.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        reports::ReleasePrinter();
        data::SettingsHooks().InstalledPrinters = nullptr;
        data::ResetSettings();
        YarnDisplayProfile = nullptr;
        data::TerminateRequested = false;
        CurrentColourway = CurrentWarpColourway = CurrentWeftColourway = 0;
        NoWeaveDefined = true;
    }
    // Only the name is filled in; it is what the tests read back through GetName.
    static void WriteProfile(const std::string& file, const std::string& name)
    {
        profilewriter::TProfileContent content;
        content.name = name;
        profilewriter::WriteProfileFile(file, content);
    }
    // Drag a rectangle on the page of the open print-area dialog (millimetres).
    static void DrawArea(double x1, double y1, double x2, double y2)
    {
        // Page positions in millimetres are turned into widget points by the preview's
        // WidgetPosition. A press, a move with the left button held and a release make one whole
        // drag. The first corner may lie below and right of the second: the first test drags from
        // (150,120) to (40,30) and expects X1 < X2 and a width near 110.
        reports::TPagePreview* page = reports::SelImp->GmPreview1;
        auto send = [page](QEvent::Type t, double x, double y, Qt::MouseButton b, Qt::MouseButtons bs) {
            const QPointF pos = page->WidgetPosition(x, y);
            QMouseEvent e(t, pos, page->mapToGlobal(pos), b, bs, Qt::NoModifier);
            QApplication::sendEvent(page, &e);
        };
        send(QEvent::MouseButtonPress, x1, y1, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, x2, y2, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, x2, y2, Qt::LeftButton, Qt::NoButton);
    }
    // What to do in the print-area dialog once it runs.
    void InDialog(std::function<void(reports::TSelImp&)> act)
    {
        // A zero-delay timer fires once the event loop runs, which is inside the print-area
        // dialog's modal loop, so act finds the dialog open. A failed ASSERT only leaves the
        // lambda. dialogsSeen shows whether the dialog ran at all.
        QTimer::singleShot(0, [this, act] {
            ASSERT_NE(reports::SelImp, nullptr);
            ++dialogsSeen;
            act(*reports::SelImp);
        });
    }

    testsupport::TempDir home;
    std::string profiles;
    platform::TScopedScriptedDialogs dialogs;
    std::unique_ptr<TFrmMain> window;
    // Returned by the scripted print dialog: true stands for OK.
    bool printAnswer = true;
    // The printer name the scripted setup dialog selects.
    std::string setupPrinter;
    int printDialogs = 0, renders = 0, dialogsSeen = 0;
    // Stays -1 unless a render happened.
    int32_t renderColourway = -1;
    reports::TPrintArea renderArea;

private:
    reports::TPrintDialogs savedDialogs_;
    int32_t savedColourways_ = 0;
    // Holds the environment changes made in SetUp.
    testsupport::ScopedEnv env;
};

TEST_F(PrintCommand, OKPrintsTheAreaInTheChosenColourwayThenTheColourwayComesBack)
{
    InDialog([](reports::TSelImp& d) {
        // Row 3 of the colourway list is the colourway to print in. The render must see colourway
        // 3 while CurrentColourway is 0 again afterwards.
        d.VARCBList->setCurrentRow(3);
        DrawArea(150, 120, 40, 30);
        d.okBtn->click();
    });
    // Runs the print dialog, then the print-area dialog, then the render. By then the timer has
    // acted and the dialog is destroyed, so SelImp is null.
    window->ActPrintExecute();
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(dialogsSeen, 1);
    ASSERT_EQ(renders, 1);
    EXPECT_EQ(renderColourway, 3);
    EXPECT_LT(renderArea.X1, renderArea.X2);
    EXPECT_LT(renderArea.Y1, renderArea.Y2);
    EXPECT_NEAR(double(renderArea.X2 - renderArea.X1), 110, 1);
    EXPECT_EQ(CurrentColourway, 0);
    EXPECT_EQ(reports::SelImp, nullptr);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
}

TEST_F(PrintCommand, CancelInEitherDialogPrintsNothing)
{
    // With the print dialog cancelled, the print-area dialog never opens, so the timer is set only
    // for the second run.
    printAnswer = false;
    window->ActPrintExecute();
    EXPECT_EQ(printDialogs, 1);
    EXPECT_EQ(dialogsSeen, 0);

    printAnswer = true;
    InDialog([](reports::TSelImp& d) {
        d.VARCBList->setCurrentRow(5);
        DrawArea(50, 50, 100, 100);
        // This button closes the dialog without printing. The chosen row 5 must not remain as the
        // current colourway.
        d.SeSkinButton2->click();
    });
    window->ActPrintExecute();
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(CurrentColourway, 0);
}

TEST_F(PrintCommand, PrinterSetupLoadsEachPrintersLinkedProfileOnce)
{
    // A printer profile is already loaded after startup, so each later change can be seen as a
    // change of pointer.
    colour::TCMProfile* start = data::PrinterProfile;
    ASSERT_NE(start, nullptr);
    ASSERT_NE(window->ActPrinterSetup, nullptr);
    EXPECT_TRUE(window->ActPrinterSetup->isEnabled());

    setupPrinter = "HP Colour";
    window->ActPrinterSetup->trigger();
    ASSERT_NE(data::PrinterProfile, start);
    EXPECT_EQ(data::PrinterProfile->GetName(), "hp");
    colour::TCMProfile* hp = data::PrinterProfile;
    // The same printer chosen again keeps the very same profile object: the file is not loaded a
    // second time.
    window->ActPrinterSetup->trigger();
    EXPECT_EQ(data::PrinterProfile, hp);

    setupPrinter = "Epson 9900";
    window->ActPrinterSetup->trigger();
    EXPECT_EQ(data::PrinterProfile->GetName(), "epson");
    // No link: the profile stays, silently.
    setupPrinter = "Canon";
    window->ActPrinterSetup->trigger();
    EXPECT_EQ(data::PrinterProfile->GetName(), "epson");
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
    // The yarn side's printer profile follows the data module's.
    EXPECT_EQ(YarnPrinterProfile, data::PrinterProfile);
}

} // namespace
