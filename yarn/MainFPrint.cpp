// The main window's print commands: the printer set-up, and the print command's
// dialogs (the print dialog, then the print area on a picture of the page).

#include "yarn/MainF.h"

#include "data/DM.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/FabricModel.h"
#include "data/YarnModel.h"
#include "reports/PrintLayer.h"
#include "reports/selimpf.h"
#include "resources/Messages.h"
#include "simulation/SimulationGlobals.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QStyle>

#include <exception>
#include <new>

namespace yarn {

std::function<void()> PrintSimulationArea;

void TFrmMain::BuildPrintCommands()
{
    ActPrinterSetup = new QAction(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon), QString(), this);
    ActPrinterSetup->setObjectName("ActPrinterSetup");
    // The caption is the print layer's; it follows the language with the others.
    BindText("IDS_505", [a = ActPrinterSetup](const QString&) {
        a->setText(QString::fromStdString(resources::MessageText(reports::PrintingMessageTable, "PRINTER_SETUP")));
    });
    QObject::connect(ActPrinterSetup, &QAction::triggered, this, [this] { ActPrinterSetupExecute(); });
    QObject::connect(ActPrint, &QAction::triggered, this, [this] { ActPrintExecute(); });
}

void TFrmMain::AddPrintCommandsToMenu()
{
    ApplicationMenu->addAction(ActPrint);
    ApplicationMenu->addAction(ActPrinterSetup);
}

void TFrmMain::ActPrinterSetupExecute()
{
    const auto& setup = reports::PrintDialogs().Setup;
    if (!setup || !setup(reports::Printer()))
        return;
    if (DM)
        DM->LoadPrinterProfile();
}

void TFrmMain::ActPrintExecute()
{
    // The print renders with the simulation driver, which is not re-entrant.
    if (Busy() || Simulating() || !DM)
        return;
    QPrinter& printer = reports::Printer();
    const auto& print = reports::PrintDialogs().Print;
    if (!print || !print(printer))
        return;
    // The fabric is woven in a weave the designer has chosen.
    if (NoWeaveDefined && !ActDobbyWizardExecute())
        return;
    QPointer<reports::TSelImp> dialog = new reports::TSelImp(this, &printer);
    reports::SelImp = dialog;
    // The colourway chosen for printing does not stay current, whatever the
    // dialog's end.
    auto restore = qScopeGuard([] { CurrentColourway = reports::SavedColourway; });
    const bool ok = dialog->exec() == QDialog::Accepted;
    reports::SelImp = nullptr;
    if (ok && PrintSimulationArea)
        PrintSimulationArea();
}

void TFrmMain::PrintAreaNow()
{
    if (simulating_ || !DM)
        return;
    BeginLongWork();
    simulating_ = true;
    struct TEnd {
        TFrmMain& w;
        ~TEnd()
        {
            w.simulating_ = false;
            w.EndLongWork();
        }
    } end{*this};
    try {
        platform::TBusyCursor busy(901);
        simulation::SimulationFailed = false;
        simulation::SimulationTarget = 13;
        // The picture of the yarn as it stands; a refused build has said why.
        if (!BuildAndShowYarn())
            return;
        simulation::SimulationResolution = data::PrinterResolution;
        const long double width = reports::PrintArea.X2 - reports::PrintArea.X1;
        const long double height = reports::PrintArea.Y2 - reports::PrintArea.Y1;
        DM->SimulateFabric(data::YarnSize, true, width, height, 0, 0, false);
    } catch (const std::bad_alloc&) {
        simulation::SimulationFailed = true;
        data::ShowMsg(data::TextById("IDS_1176"));
    } catch (const std::exception& e) {
        simulation::SimulationFailed = true;
        data::ShowMsg(resources::MessageText("Main", "SIMULATE_FAILED") + e.what());
    }
}

} // namespace yarn
