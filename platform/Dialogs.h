#pragma once
// Message boxes, file dialogs and busy cursors reach the screen through this
// small interface. The program installs one that shows Qt dialogs; tests install
// a scripted one, so that no test ever waits on a modal window.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Button sets and answers, numbered as the classic message-box results.
enum TMsgButtons { mbOK = 0, mbOKCancel = 1, mbYesNoCancel = 3, mbYesNo = 4 };
enum TMsgResult { idOK = 1, idCancel = 2, idYes = 6, idNo = 7 };
enum TMsgKind { mkInformation = 0, mkWarning = 1, mkError = 2, mkQuestion = 3 };

struct TFileFilter {
    std::string description; // "Yarn files"
    std::string patterns;     // "*.fil;*.y2t"
};

class IDialogs {
public:
    virtual ~IDialogs() = default;
    // Shows text; returns one of TMsgResult.
    virtual int MessageBox(const std::string& text, const std::string& caption,
                           TMsgKind kind, TMsgButtons buttons) = 0;
    // Empty result when the user cancels.
    virtual std::string OpenFileName(const std::string& title, const std::string& folder,
                                     const std::vector<TFileFilter>& filters) = 0;
    virtual std::string SaveFileName(const std::string& title, const std::string& fileName,
                                     const std::vector<TFileFilter>& filters) = 0;
    // Cursor ids as the system numbers them (0 the default cursor).
    virtual void SetCursor(int cursorId) = 0;
    // Several files at once; empty when the user cancels. The default offers
    // the single-file dialog.
    virtual std::vector<std::string> OpenFileNames(const std::string& title, const std::string& folder,
                                                   const std::vector<TFileFilter>& filters);
    // A one-line text; false (value unchanged) when the user cancels.
    virtual bool InputQuery(const std::string& title, const std::string& prompt, std::string& value);
    // A folder, starting in start; empty when the user cancels.
    virtual std::string SelectDirectory(const std::string& title, const std::string& start);
    // A screen colour ($00BBGGRR); false when the user cancels.
    virtual bool ChooseColor(uint32_t initial, uint32_t& chosen);
};

// The dialogs in force. Until the program installs its own, a silent recorder
// answers OK/Yes and writes messages to stderr.
IDialogs& Dialogs();
// Installs d (not owned); nullptr restores the silent default.
void SetDialogs(IDialogs* d);

// Shorthand for a plain information box.
void ShowMessage(const std::string& text);

// A recording implementation for tests: messages are kept, answers and file
// names are taken from queues (default idOK / empty name when a queue is empty).
class TScriptedDialogs : public IDialogs {
public:
    struct Shown {
        std::string text, caption;
        TMsgKind kind;
        TMsgButtons buttons;
    };
    std::vector<Shown> messages;
    std::vector<int> answers;          // consumed from the front
    std::vector<std::string> fileNames; // consumed from the front
    std::vector<int> cursors;          // every cursor set, in order
    std::vector<std::string> fileDialogStarts; // the folder or file each file dialog started with
    std::vector<std::vector<std::string>> fileNameLists; // OpenFileNames, consumed from the front
    std::vector<std::string> inputs;    // InputQuery answers; none left = cancel
    std::vector<std::string> prompts;   // every InputQuery's title and prompt, joined by "|"
    std::vector<std::string> folders;   // SelectDirectory answers; none left = cancel
    std::vector<uint32_t> colors;       // ChooseColor answers; none left = cancel

    int MessageBox(const std::string& text, const std::string& caption, TMsgKind kind,
                   TMsgButtons buttons) override;
    std::string OpenFileName(const std::string&, const std::string&, const std::vector<TFileFilter>&) override;
    std::string SaveFileName(const std::string&, const std::string&, const std::vector<TFileFilter>&) override;
    void SetCursor(int cursorId) override { cursors.push_back(cursorId); }
    std::vector<std::string> OpenFileNames(const std::string&, const std::string&,
                                           const std::vector<TFileFilter>&) override;
    bool InputQuery(const std::string& title, const std::string& prompt, std::string& value) override;
    std::string SelectDirectory(const std::string& title, const std::string& start) override;
    bool ChooseColor(uint32_t initial, uint32_t& chosen) override;
    std::string LastText() const { return messages.empty() ? std::string() : messages.back().text; }
};

// Installs a TScriptedDialogs for the lifetime of the object.
class TScopedScriptedDialogs : public TScriptedDialogs {
public:
    TScopedScriptedDialogs();
    ~TScopedScriptedDialogs() override;

private:
    IDialogs* previous_;
};

// Sets a busy cursor and restores the previous one when it goes out of scope.
class TBusyCursor {
public:
    explicit TBusyCursor(int cursorId = -11);
    ~TBusyCursor();

private:
    int previous_;
};
int CurrentCursor();

} // namespace platform
