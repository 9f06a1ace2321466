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

class ColorAdjustCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char* old = std::getenv(v);
            saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
        }
        setenv("HOME", home.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home.Path() + "/data").c_str(), 1);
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CurrentYarnPicture.reset();
        ExportYarnPicture.reset();
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    QAction* Adjust() const { return window->findChild<QAction*>("ActAdjustColor"); }

    testsupport::TempDir home;
    platform::TScopedScriptedDialogs dialogs;
    std::unique_ptr<TFrmMain> window;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::function<int(colourtools::TADjustForm&)> previousExec_;
};

TEST_F(ColorAdjustCommand, FollowsSaveAndRecoloursTheSlotsOnOk)
{
    QAction* adjust = Adjust();
    ASSERT_NE(adjust, nullptr);
    window->ActSave->setEnabled(false);
    window->UpdateCommandStates();
    EXPECT_FALSE(adjust->isEnabled());
    window->ActSave->setEnabled(true);
    window->UpdateCommandStates();
    EXPECT_TRUE(adjust->isEnabled());

    YarnType = ykMouline;
    YarnColors[0] = MakeYarnColorSlot(LabPixel(128, 128, 128), YarnContrast);
    window->RefreshFromModel();
    const QColor before = window->ColorGrid->item(0, 1)->background().color();

    // Cancel: nothing moves.
    colourtools::ADjustFormExec = [](colourtools::TADjustForm& f) {
        f.LFound->setText("60");
        f.reject();
        return int(f.result());
    };
    adjust->trigger();
    EXPECT_EQ(YarnColors[0].Base, LabPixel(128, 128, 128));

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
    EXPECT_EQ(YarnColors[0].Dark, MakeYarnColorSlot(LabPixel(123, 128, 128), YarnContrast).Dark);
    EXPECT_NE(window->ColorGrid->item(0, 1)->background().color(), before);
    EXPECT_TRUE(window->YarnModified);
}

} // namespace
