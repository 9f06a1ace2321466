/*
 * Builds a modeless progress window from the public fields when Execute runs. UpdateProgress then
 * advances the window and pumps window events so the program stays responsive during long work.
 * Active and Cancelled report on the window and the cancel flag.
 */
#include "yarn/ProgressDialog.h"

#include "platform/Tick.h"
#include "yarn/UnitFormProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace yarn {

TProgressDialog::TProgressDialog() { ProgressCancelled = false; }

void TProgressDialog::Execute(QWidget* Owner)
{
    if (!Owner)
        Owner = QApplication::activeWindow();
    // Any window still open is closed first, so that only one progress window shows.
    if (FormProgress) {
        FormProgress->close();
        FormProgress = nullptr;
    }
    auto* f = new TForm_Progress(Owner);
    ProgressCancelled = false;
    f->Bitbtn_Cancel->setText(QString::fromStdString(CancelBtnCaption));
    f->setWindowTitle(QString::fromStdString(Caption));
    f->CommonAvi = CommonAvi;
    f->Animate_SelectedAvi->setVisible(CommonAvi != aviNone);
    f->SetAnimationActive(CommonAvi != aviNone);
    f->Label_ProcessStatus1->setText(QString::fromStdString(Status1));
    f->Label_ProcessStatus2->setText(QString::fromStdString(Status2));
    f->ProgressBar_StatusIndicator->setMaximum(MaxProgress);
    f->ProgressBar_StatusIndicator->setMinimum(MinProgress);
    f->ProgressBar_StatusIndicator->setValue(MinProgress);
    if (Owner) {
        const QRect r = Owner->frameGeometry();
        // Centres the window on its owner: a 300 by 100 window over an owner centred at (500, 400)
        // moves to (350, 350). With no owner, the window keeps its default position.
        f->move(r.center() - QPoint(f->width() / 2, f->height() / 2));
    }
    f->show();
}

void TProgressDialog::UpdateProgress(int Position, const std::string& S1, const std::string& S2)
{
    // This runs before the null check, so events are processed even when no window is open.
    platform::ProcessMessages();
    TForm_Progress* f = FormProgress;
    if (!f)
        return;
    f->ProgressBar_StatusIndicator->setValue(Position);
    f->Label_ProcessStatus1->setText(QString::fromStdString(S1));
    f->Label_ProcessStatus2->setText(QString::fromStdString(S2));
    // With MaxProgress 100, a Position of 100 or more closes the window.
    if (Position >= f->ProgressBar_StatusIndicator->maximum())
        f->close();
}

bool TProgressDialog::Cancelled() const { return ProgressCancelled; }

bool TProgressDialog::Active() const { return FormProgress != nullptr; }

} // namespace yarn
