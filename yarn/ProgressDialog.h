#pragma once
// TProgressDialog: shows a modeless progress window (TForm_Progress) for long
// work and reports whether the user cancelled it.
#include <string>

class QWidget;

namespace yarn {

class TProgressDialog {
public:
    // The animation of the window; the only one is the file copy.
    enum TCommonAvi { aviNone = 0, aviCopyFile = 1 };

    TProgressDialog();

    std::string Caption;
    int CommonAvi = aviCopyFile;
    int MinProgress = 0;
    int MaxProgress = 100;
    std::string Status1;
    std::string Status2;
    std::string CancelBtnCaption = "Annuler";

    // Opens the window (centred on Owner when given, else the active window).
    void Execute(QWidget* Owner = nullptr);
    // Processes pending window events; when the window is open, shows Position
    // and the two lines, and closes the window once Position reaches the
    // bar's maximum.
    void UpdateProgress(int Position, const std::string& S1, const std::string& S2);
    bool Cancelled() const;
    bool Active() const;
};

} // namespace yarn
