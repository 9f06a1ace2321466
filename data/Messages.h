#pragma once
// Messages and progress of the data side. The data side owns no window: it
// reports to the user and to the progress bar only through the main window's
// sinks, which the main window installs when it is created. Until then (and in
// tests) messages go to the dialogs of platform/Dialogs.h and progress goes
// nowhere.

#include <cstdint>
#include <functional>
#include <string>

namespace data {

class IAlertWindow;

// The main window's side of messages and progress.
struct TMainWindowSinks {
    std::function<void(const std::string& text)> DisplayMessage; // a message box with OK
    std::function<void(int percent)> SetProgress;
    std::function<void()> StepProgress;
    std::function<void()> ResetProgress;
    std::function<void(int percent)> StartupProgress;             // the splash's progress
    IAlertWindow* AlertWindow = nullptr;                          // remembered by the start-up
};
TMainWindowSinks& MainWindowSinks();
void SetMainWindowSinks(TMainWindowSinks sinks);

// The main window's alert window: a list of messages shown on demand.
class IAlertWindow {
public:
    virtual ~IAlertWindow() = default;
    virtual void AddMessage(const std::string& text) = 0;
    virtual void ClearMessages() = 0;
    virtual void Show() = 0;
    // Called each time the window shows its messages.
    virtual void SetShowMessageEvent(std::function<void()> Event) { (void)Event; }
};
// Remembered at start-up; nullptr when there is none.
extern IAlertWindow* AlertWindow;
extern bool AlertPending;

// Tick of the last forwarded progress value; shared with the main window's
// own throttled progress so that both throttle against the same forward.
extern uint32_t LastProgressTick;

// Shows Text in a message box and returns when the user has closed it.
void ShowMsg(const std::string& Text);
// The data module's message Id ("IDS_" + number) in the active language (the
// French text when that language has none; "" for an unknown id).
std::string TextById(const std::string& Id);
// Name of the data module's message table.
inline constexpr const char* DataMessageTable = "Datas";

// Forwards Step of Count as a percentage when more than 1000 ms have passed
// since the last forward; processes pending window events on every call
// (Count 0: returns at once).
void ProgressStep(int Step, int Count);
// Sees every ProgressStep call, before the throttle (tests; empty otherwise).
extern std::function<void(int Step, int Count)> ProgressObserver;

void ShowAlertText(const std::string& Text);
void ClearAlertMessages();
void ShowPendingAlert();

} // namespace data
