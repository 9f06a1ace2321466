// The main window's colour adjustment: the dialog's correction recolours the
// yarn's slots and the colour grid.
#include "colourtools/ADjustF.h"
#include "data/Settings.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imageview/TntFloatSpinEdit.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "resources/Messages.h"
#include "yarn/MainF.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace yarn;

namespace {

// Each test gets a temporary home, French messages and a new main window. The dialog runner
// ADjustFormExec is saved so a test can script the adjustment form, and TearDown puts the previous
// runner back.
class ColorAdjustCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.SetHome(home.Path());
        RunRegistrationTools = false;
        resources::SetActiveLanguage(resources::lgFrench);
        window = std::make_unique<TFrmMain>();
        previousExec_ = colourtools::ADjustFormExec;
        AskColorCorrection = AskColorCorrectionDialog;
    }
    void TearDown() override
    {
        colourtools::ADjustFormExec = previousExec_;
        window.reset();
        // Deletions the window posted while closing are run now, before the shared pictures are
        // dropped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CurrentYarnPicture.reset();
        ExportYarnPicture.reset();
    }
    QAction* Adjust() const { return window->findChild<QAction*>("ActAdjustColor"); }

    testsupport::TempDir home;
    platform::TScopedScriptedDialogs dialogs;
    std::unique_ptr<TFrmMain> window;

private:
    testsupport::ScopedEnv env;
    std::function<int(colourtools::TADjustForm&)> previousExec_;
};

TEST_F(ColorAdjustCommand, FollowsSaveAndRecoloursTheSlotsOnOk)
{
    QAction* adjust = Adjust();
    ASSERT_NE(adjust, nullptr);
    // After UpdateCommandStates, the adjust command is enabled exactly when the save command is.
    window->ActSave->setEnabled(false);
    window->UpdateCommandStates();
    EXPECT_FALSE(adjust->isEnabled());
    window->ActSave->setEnabled(true);
    window->UpdateCommandStates();
    EXPECT_TRUE(adjust->isEnabled());

    YarnType = ykMouline;
    YarnColors[0] = MakeYarnColorSlot(LabPixel(128, 128, 128), YarnContrast);
    window->RefreshFromModel();
    // The grid cell's colour is captured so the test can see that an accepted correction repaints
    // it.
    const QColor before = window->ColorGrid->item(0, 1)->background().color();

    // Cancel: nothing moves.
    colourtools::ADjustFormExec = [](colourtools::TADjustForm& f) {
        f.LFound->setText("60");
        f.reject();
        return int(f.result());
    };
    adjust->trigger();
    EXPECT_EQ(YarnColors[0].Base, LabPixel(128, 128, 128));

    // With proportional mode off, origin L 50, found L 54 and coefficient 0.5, the test expects
    // the base L to go from 128 to 123 while a and b stay at 128.
    colourtools::ADjustFormExec = [](colourtools::TADjustForm& f) {
        f.LOrigin->setText("50");
        f.LFound->setText("54");
        f.PropCB->setChecked(false);
        f.CoeffL->setText("0.5");
        f.okbtnClick();
        return int(f.result());
    };
    adjust->trigger();
    EXPECT_EQ(YarnColors[0].Base, LabPixel(123, 128, 128));
    // The dark shade is rebuilt from the new base with YarnContrast, the same as a freshly made
    // slot.
    EXPECT_EQ(YarnColors[0].Dark, MakeYarnColorSlot(LabPixel(123, 128, 128), YarnContrast).Dark);
    EXPECT_NE(window->ColorGrid->item(0, 1)->background().color(), before);
    EXPECT_TRUE(window->YarnModified);
}

} // namespace
