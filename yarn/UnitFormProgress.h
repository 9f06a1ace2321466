#pragma once
// TForm_Progress: the modeless progress window of TProgressDialog: an
// animation, two status lines, a bar and the cancel button.
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace yarn {

class TForm_Progress : public QDialog {
public:
    explicit TForm_Progress(QWidget* parent = nullptr);
    ~TForm_Progress() override;

    QLabel* Label_ProcessStatus1 = nullptr;
    QLabel* Label_ProcessStatus2 = nullptr;
    QLabel* Animate_SelectedAvi = nullptr;
    QProgressBar* ProgressBar_StatusIndicator = nullptr;
    QPushButton* Bitbtn_Cancel = nullptr;

    // The animation: a small turning picture drawn here.
    void SetAnimationActive(bool active);
    int CommonAvi = 0;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void DrawFrame();
    QTimer* animTimer_ = nullptr;
    int frame_ = 0;
};

// The one open progress window; nullptr when none is open.
extern TForm_Progress* FormProgress;
// Set when the user pressed the cancel button.
extern bool ProgressCancelled;

} // namespace yarn
