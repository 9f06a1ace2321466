/*
 * Routes data-side messages, progress and alerts to the main window's sinks; when the main window
 * has installed no message sink, messages go to the platform dialogs instead. ProgressStep
 * forwards progress at most once a second through the shared LastProgressTick, going through DM
 * when it exists. The alert functions collect text in AlertWindow and show it only when something
 * was added since the last clear.
 */
#include "data/Messages.h"

#include "data/DM.h"
#include "platform/Dialogs.h"
#include "platform/Tick.h"
#include "resources/Messages.h"

#include <QApplication>

namespace data {

IAlertWindow* AlertWindow = nullptr;
bool AlertPending = false;
uint32_t LastProgressTick = 0;
std::function<void(int Step, int Count)> ProgressObserver;

TMainWindowSinks& MainWindowSinks()
{
    static TMainWindowSinks sinks;
    return sinks;
}

void SetMainWindowSinks(TMainWindowSinks sinks) { MainWindowSinks() = std::move(sinks); }

void ShowMsg(const std::string& Text)
{
    if (MainWindowSinks().DisplayMessage)
        MainWindowSinks().DisplayMessage(Text);
    else
        platform::Dialogs().MessageBox(Text, "Vexo-Yarn", platform::mkInformation, platform::mbOK);
}

std::string TextById(const std::string& Id)
{
    return resources::MessageText(DataMessageTable, Id);
}

void ProgressStep(int Step, int Count)
{
    if (ProgressObserver)
        ProgressObserver(Step, Count);
    if (Count == 0)
        return;
    uint32_t t = platform::GetTickCount();
    // The unsigned difference read as signed survives tick wrap-around: a last tick of 4294967000
    // and a current tick of 800 give 1096, which forwards.
    if (static_cast<int32_t>(t - LastProgressTick) > 1000) {
        // Computed in 64 bits so large steps cannot overflow; step 3 of 8 gives 37.
        int percent = static_cast<int>(static_cast<int64_t>(Step) * 100 / Count);
        if (DM)
            DM->SetProgress(percent);
        else if (MainWindowSinks().SetProgress)
            MainWindowSinks().SetProgress(percent);
        LastProgressTick = t;
    }
    platform::ProcessMessages();
}

void ShowAlertText(const std::string& Text)
{
    if (!AlertWindow)
        return;
    // Pending tells ShowPendingAlert that there is something new to show.
    AlertPending = true;
    AlertWindow->AddMessage(Text);
}

void ClearAlertMessages()
{
    if (!AlertWindow)
        return;
    AlertPending = false;
    AlertWindow->ClearMessages();
}

void ShowPendingAlert()
{
    if (AlertWindow && AlertPending)
        AlertWindow->Show();
}

} // namespace data

void TDM::SetProgress(int Percent)
{
    if (data::MainWindowSinks().SetProgress)
        data::MainWindowSinks().SetProgress(Percent);
}

void TDM::StepProgress()
{
    if (data::MainWindowSinks().StepProgress)
        data::MainWindowSinks().StepProgress();
}

void TDM::ResetProgress()
{
    if (data::MainWindowSinks().ResetProgress)
        data::MainWindowSinks().ResetProgress();
}

void TDM::ProfileLoadProgress(void* /*Sender*/, int Percent)
{
    if (data::MainWindowSinks().StartupProgress)
        data::MainWindowSinks().StartupProgress(Percent);
    // Count 100 makes the forwarded percentage equal Percent.
    data::ProgressStep(Percent, 100);
}

void TDM::AlertWindowShowMessage(void* /*Sender*/)
{
    // The error sound of the system.
    QApplication::beep();
}
