// The simulate and weave commands of the main window: the fabric the yarn is
// woven into, and the current yarn woven into it and shown in the simulation
// window.

#include "yarn/MainF.h"

#include "data/DM.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/YarnFile.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "resources/Messages.h"
#include "simulation/SimulationDriver.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/simulf.h"
#include "yarn/DobbyWF.h"

#include <QAction>
#include <QMdiArea>
#include <QTimer>

#include <exception>
#include <new>

namespace yarn {

void TFrmMain::InstallSimulationWindow()
{
    simulation::SimulMdiArea = [this] { return MdiArea; };
    simulation::SimulationDriverHooks().ShowSimulationWindow = simulation::ShowSimulationWindow;
}

void TFrmMain::RemoveSimulationWindow()
{
    simulation::SimulMdiArea = nullptr;
    simulation::SimulationDriverHooks().ShowSimulationWindow = nullptr;
}

bool TFrmMain::ActDobbyWizardExecute()
{
    // The renderer reads the fabric tables while a simulation runs.
    if (Busy() || simulating_ || !DM)
        return false;
    TDobbyWizardFrom wizard(this);
    if (DobbyWizardExec(wizard) != QDialog::Accepted)
        return false;
    CompleteDobbyFabric(*DM);
    NoWeaveDefined = false;
    return true;
}

void TFrmMain::ActSimulExecute()
{
    // The driver is not re-entrant: one simulation at a time, and none while
    // another long work (a yarn build, a file) runs under the event loop.
    if (Busy() || simulating_ || !DM)
        return;
    // The yarn is woven into a fabric the designer has chosen.
    if (NoWeaveDefined && !ActDobbyWizardExecute())
        return;
    SimulateNow();
}

void TFrmMain::SimulateNow()
{
    if (simulating_ || !DM || NoWeaveDefined)
        return;
    rebuildTimer_->stop();
    BeginLongWork();
    simulating_ = true;
    struct TEnd {
        TFrmMain& w;
        ~TEnd()
        {
            w.simulating_ = false;
            w.EndLongWork();
            // A yarn range closes the window itself once it has stopped.
            if (w.closeAfterWork_ && !w.ranging_) {
                w.closeAfterWork_ = false;
                QTimer::singleShot(0, &w, [&w = w] { w.close(); });
            }
        }
    } end{*this};
    try {
        // The yarn picture; a refused build has said why, and its picture is
        // not the yarn the designer sees: nothing is simulated.
        if (!BuildAndShowYarn())
            return;
        // The hand-over, under the busy cursor (restored however the call ends).
        platform::TBusyCursor busy(901);
        RunYarnSimulation(YarnZoomPercent == 100);
        simulation::SimulationFailed = false;
        simulation::SimulationTarget = 0;
        simulation::SimulationResolution = data::DisplayResolution;
        DM->SimulateFabric(data::YarnSize, true, 0, 0, simulation::SimulationStartEnd,
                           simulation::SimulationStartPick, false);
    } catch (const std::bad_alloc&) {
        simulation::SimulationFailed = true;
        data::ShowMsg(data::TextById("IDS_1176"));
    } catch (const std::exception& e) {
        simulation::SimulationFailed = true;
        data::ShowMsg(resources::MessageText("Main", "SIMULATE_FAILED") + e.what());
    }
}

} // namespace yarn
