// The progress dialog and its window.
#include "yarn/ProgressDialog.h"
#include "yarn/UnitFormProgress.h"

#include <QKeyEvent>
#include <QPointer>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace yarn;

namespace {
// Deletes objects queued with deleteLater, so a QPointer shows whether the window was really
// destroyed.
void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
} // namespace

TEST(ProgressDialog, ShowsUpdatesAndClosesAtTheMaximum)
{
    TProgressDialog d;
    EXPECT_FALSE(d.Active());
    EXPECT_FALSE(d.Cancelled());
    d.Caption = "Gamme de fils";
    d.Status1 = "Fil 1";
    // Non-ASCII text checks that the status reaches the label unchanged.
    d.Status2 = "é 中";
    d.MinProgress = 0;
    d.MaxProgress = 20;
    d.Execute();
    ASSERT_TRUE(d.Active());
    ASSERT_NE(FormProgress, nullptr);
    EXPECT_EQ(FormProgress->windowTitle().toStdString(), "Gamme de fils");
    EXPECT_EQ(FormProgress->Label_ProcessStatus2->text().toStdString(), "é 中");
    // With no caption set, the button shows this French text.
    EXPECT_EQ(FormProgress->Bitbtn_Cancel->text().toStdString(), "Annuler");
    EXPECT_EQ(FormProgress->ProgressBar_StatusIndicator->maximum(), 20);

    d.UpdateProgress(5, "a", "b");
    ASSERT_TRUE(d.Active());
    EXPECT_EQ(FormProgress->ProgressBar_StatusIndicator->value(), 5);
    EXPECT_EQ(FormProgress->Label_ProcessStatus1->text().toStdString(), "a");

    QPointer<TForm_Progress> window = FormProgress;
    // Reaching MaxProgress (20) ends the run without setting Cancelled.
    d.UpdateProgress(20, "c", "d");
    EXPECT_FALSE(d.Active());
    EXPECT_FALSE(d.Cancelled());
    Flush();
    EXPECT_TRUE(window.isNull()); // hidden and deleted, not only forgotten
    // A later call only processes messages.
    d.UpdateProgress(10, "e", "f");
    EXPECT_FALSE(d.Active());
    Flush();
}

TEST(ProgressDialog, CancelButtonSetsTheFlagAndCloses)
{
    TProgressDialog d;
    d.CancelBtnCaption = "Cancel";
    d.Execute();
    ASSERT_TRUE(d.Active());
    EXPECT_EQ(FormProgress->Bitbtn_Cancel->text().toStdString(), "Cancel");
    QPointer<TForm_Progress> window = FormProgress;
    // One click both sets Cancelled and ends the run.
    FormProgress->Bitbtn_Cancel->click();
    EXPECT_TRUE(d.Cancelled());
    EXPECT_FALSE(d.Active());
    Flush();
    EXPECT_TRUE(window.isNull());
    // Escape closes it as well.
    d.Execute();
    window = FormProgress;
    // Escape is sent straight to the form. It closes the form just as the button does.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(FormProgress, &escape);
    Flush();
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(d.Active());
    // A new run clears the flag.
    d.Execute();
    EXPECT_FALSE(d.Cancelled());
    // The value 100 ends this run with the default bounds.
    d.UpdateProgress(100, "", "");
    EXPECT_FALSE(d.Active());
    Flush();
}
