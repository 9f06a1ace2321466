/*
 * Holds the process-wide IDialogs pointer through which every message box, file dialog and cursor
 * change passes; it starts at a silent object that logs to stderr and never blocks.
 * TScriptedDialogs answers from queues a test fills beforehand and records what was asked.
 * TScopedScriptedDialogs installs itself for its lifetime and then restores what it found.
 * TBusyCursor keeps the current cursor id in a module variable and reports each change to whatever
 * dialogs are installed.
 */
#include "platform/Dialogs.h"

#include <cstdio>

namespace platform {

namespace {
class TSilentDialogs : public IDialogs {
public:
    int MessageBox(const std::string& text, const std::string& caption, TMsgKind,
                   TMsgButtons buttons) override
    {
        std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", text.c_str());
        // Yes/No questions get idYes so confirmations proceed; OK and OK/Cancel boxes get idOK.
        return (buttons == mbYesNo || buttons == mbYesNoCancel) ? idYes : idOK;
    }
    std::string OpenFileName(const std::string&, const std::string&, const std::vector<TFileFilter>&) override { return {}; }
    std::string SaveFileName(const std::string&, const std::string&, const std::vector<TFileFilter>&) override { return {}; }
    void SetCursor(int) override {}
};

// A static instance keeps the installed pointer from ever being null.
TSilentDialogs gSilent;

// When the queue is empty, out is left unchanged and false is returned, which the scripted methods
// treat as a cancel.
template <class T>
bool TakeFront(std::vector<T>& queue, T& out)
{
    if (queue.empty())
        return false;
    out = std::move(queue.front());
    queue.erase(queue.begin());
    return true;
}
IDialogs* gDialogs = &gSilent;
int gCursor = 0;
} // namespace

// A cancelled single-file dialog gives an empty list, not a list holding one empty name.
std::vector<std::string> IDialogs::OpenFileNames(const std::string& title, const std::string& folder,
                                                 const std::vector<TFileFilter>& filters)
{
    std::string one = OpenFileName(title, folder, filters);
    if (one.empty())
        return {};
    return {one};
}

// The defaults behave as if the user cancelled.
bool IDialogs::InputQuery(const std::string&, const std::string&, std::string&) { return false; }
std::string IDialogs::SelectDirectory(const std::string&, const std::string&) { return {}; }
bool IDialogs::ChooseColor(uint32_t, uint32_t&) { return false; }

IDialogs& Dialogs() { return *gDialogs; }
void SetDialogs(IDialogs* d) { gDialogs = d ? d : &gSilent; }

void ShowMessage(const std::string& text) { Dialogs().MessageBox(text, "", mkInformation, mbOK); }

int TScriptedDialogs::MessageBox(const std::string& text, const std::string& caption, TMsgKind kind,
                                 TMsgButtons buttons)
{
    messages.push_back({text, caption, kind, buttons});
    // An empty queue answers idOK even for Yes/No boxes, unlike the silent default.
    if (answers.empty())
        return idOK;
    int a = answers.front();
    answers.erase(answers.begin());
    return a;
}

std::string TScriptedDialogs::OpenFileName(const std::string&, const std::string& start, const std::vector<TFileFilter>&)
{
    fileDialogStarts.push_back(start);
    if (fileNames.empty())
        return {};
    std::string n = fileNames.front();
    fileNames.erase(fileNames.begin());
    return n;
}

// Saves share the file-name queue and start list with opens, so a test scripts both in one
// combined order.
std::string TScriptedDialogs::SaveFileName(const std::string& t, const std::string& f, const std::vector<TFileFilter>& fl)
{
    return OpenFileName(t, f, fl);
}

std::vector<std::string> TScriptedDialogs::OpenFileNames(const std::string&, const std::string& start,
                                                         const std::vector<TFileFilter>&)
{
    fileDialogStarts.push_back(start);
    std::vector<std::string> names;
    TakeFront(fileNameLists, names);
    return names;
}

bool TScriptedDialogs::InputQuery(const std::string& title, const std::string& prompt, std::string& value)
{
    // The prompt is recorded even when no input is queued and the query reports cancel.
    prompts.push_back(title + "|" + prompt);
    return TakeFront(inputs, value);
}

std::string TScriptedDialogs::SelectDirectory(const std::string&, const std::string& start)
{
    fileDialogStarts.push_back(start);
    std::string folder;
    TakeFront(folders, folder);
    return folder;
}

bool TScriptedDialogs::ChooseColor(uint32_t, uint32_t& chosen) { return TakeFront(colors, chosen); }

// Each scope restores the dialogs it found, so nested scopes must end in reverse order of
// creation.
TScopedScriptedDialogs::TScopedScriptedDialogs() : previous_(&Dialogs()) { SetDialogs(this); }
TScopedScriptedDialogs::~TScopedScriptedDialogs() { SetDialogs(previous_); }

// Updating gCursor as well as the dialogs lets CurrentCursor follow nesting; e.g. inside a(5),
// b(7) sets 7 and its end restores 5.
TBusyCursor::TBusyCursor(int cursorId) : previous_(gCursor)
{
    gCursor = cursorId;
    Dialogs().SetCursor(cursorId);
}

TBusyCursor::~TBusyCursor()
{
    gCursor = previous_;
    Dialogs().SetCursor(previous_);
}

int CurrentCursor() { return gCursor; }

} // namespace platform
