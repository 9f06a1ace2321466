// Program entry of Vexo-Yarn: the splash, the main window (created first, its
// creation runs before any data module exists), then the data module; the
// splash closes and the message loop runs. The data module is destroyed
// before the main window.

#include "colour/CMProfile.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/DesignImagePlugin.h"
#include "imageview/ZILayer.h"
#include "imaging/AnimatedCursor.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "reports/ReportEngine.h"
#include "reports/PrintLayer.h"
#include "simulation/SimulationOutputs.h"
#include "yarn/ColourToolHooks.h"
#include "yarn/MainF.h"
#include "data/YarnUnit.h"
#include "yarn/aboutf.h"

#include <QApplication>
#include <QScopeGuard>
#include <QTimer>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vexo-Yarn");
    QApplication::setApplicationDisplayName("Vexo-Yarn");
    QApplication::setDesktopFileName("vexo-yarn");

    // The design files, yarn and fabric files and other vendors' pattern
    // files open as pictures in every image reader of the program.
    data::RegisterDesignFormats();
    // The report engine's texts and the data module's report, made by the
    // data module's start-up.
    reports::InstallReportEngine();
    // The colour tools' quit question and reports.
    yarn::InstallColourToolHooks();

    yarn::TQtDialogs dialogs;
    platform::SetDialogs(&dialogs);

    // The animated busy cursors, before any window exists. Without them the
    // program does not start.
    try {
        imaging::InstallAnimatedCursors();
    } catch (const std::exception& e) {
        dialogs.MessageBox(e.what(), "Vexo-Yarn", platform::mkError, platform::mbOK);
        platform::SetDialogs(nullptr);
        return 1;
    }
    // The view library's cursors.
    imageview::StartViewLibrary();

    // The ".fil" file type for the current user, at every start.
    yarn::RegisterYarnFileType(QCoreApplication::applicationFilePath().toStdString());

    // The splash.
    yarn::aboutForm = new yarn::TaboutForm;
    yarn::aboutForm->show();
    yarn::aboutForm->repaint();
    QApplication::processEvents();

    std::unique_ptr<colour::TCMProfile> fallbackDisplay;
    {
        // The splash is closed also when a creation raises.
        auto closeSplash = qScopeGuard([] {
            if (yarn::aboutForm) {
                yarn::aboutForm->repaint();
                yarn::aboutForm->close();
            }
        });
        new yarn::TFrmMain;
        // The print layer answers the settings pass (printers, printing server).
        reports::InstallPrintLayer();
        // The print command prints the area the print-area dialog chose.
        yarn::PrintSimulationArea = [] {
            if (yarn::FrmMain)
                yarn::FrmMain->PrintAreaNow();
        };
        yarn::FrmMain->UpdateCommandStates();
        yarn::CreateDataModule();
        // The simulation's screen and yarn-file outputs.
        simulation::InstallSimulationOutputs();
        // Until the data module opens the display profile, the shipped one.
        if (!yarn::YarnDisplayProfile) {
            try {
                fallbackDisplay = colour::TCMProfile::OpenProfile(platform::SystemFolder() + "/OldDisplay.cmp",
                                                                  false, nullptr);
            } catch (const std::exception&) {
                fallbackDisplay.reset();
            }
            yarn::YarnDisplayProfile = fallbackDisplay.get();
        }
    }
    // A start-up that asked the program to end (a missing colour profile or
    // LAB chart) has shown its message: the program ends without its window.
    if (data::TerminateRequested) {
        yarn::DestroyDataModule();
        delete yarn::FrmMain;
        platform::SetDialogs(nullptr);
        return 1;
    }
    yarn::FrmMain->show();
    yarn::FrmMain->RebuildYarn();
    // A yarn file named on the command line (the desktop entry passes one).
    yarn::FrmMain->OpenCommandLine(QCoreApplication::arguments());
    // The start-up benchmark measures up to here.
    if (qEnvironmentVariableIsSet("VEXO_QUIT_WHEN_SHOWN"))
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); }); // no close question
    const int result = app.exec();

    yarn::DestroyDataModule();
    yarn::ReleaseColourToolData();
    reports::PendingPrintOutput.clear();
    reports::ReleasePrinter();
    if (yarn::YarnDisplayProfile == fallbackDisplay.get())
        yarn::YarnDisplayProfile = nullptr;
    delete yarn::FrmMain;
    platform::SetDialogs(nullptr);
    return result;
}
