// The simulate command as a designer meets it, on the offscreen platform: the
// program's main window and data module, a typed yarn, Simulate.
#include "colourtools/cpicker.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/YarnModel.h"
#include "data/YarnTables.h"
#include "data/YarnUnit.h"
#include "platform/Dialogs.h"
#include "reports/PagePreview.h"
#include "reports/PrintLayer.h"
#include "reports/PrnUtils.h"
#include "reports/selimpf.h"
#include "simulation/PrintOutputs.h"
#include "simulation/SimulationOutputs.h"
#include "resources/Messages.h"
#include "simulation/Ruler.h"
#include "simulation/SimulationDriver.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/simulf.h"
#include "yarn/DobbyWF.h"
#include "yarn/MainF.h"
#include "yarn/UnitSpin.h"
#include "yarn/UnitFormProgress.h"
#include "yarn/ColorListBox.h"
#include "yarn/libF.h"
#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "data/LabChart.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <filesystem>
#include <optional>
#include <stdexcept>

using namespace yarn;

namespace {

// What the driver had decided when it reached the screen output.
struct TSeen {
    int Calls = 0;
    int64_t OutputWidth = 0, OutputHeight = 0;
    int32_t DisplayWidth = 0, DisplayHeight = 0;
    double InvZoom = 0;
    int32_t Resolution = 0;
    int32_t Target = -1;
    bool Busy = false;
    std::map<std::string, bool> Enabled;
};

class SimulateCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.SetHome(home.Path());
        // The shipped profiles the build makes beside the program.
        const std::string system = QCoreApplication::applicationDirPath().toStdString() + "/../system";
        if (std::filesystem::exists(system + "/OldDisplay.cmp"))
            env.Set("VEXO_SYSTEM_FOLDER", system);
        RunRegistrationTools = false;
        resources::SetActiveLanguage(resources::lgEnglish);
        data::RequestTerminate = nullptr;

        window = std::make_unique<TFrmMain>();
        window->resize(1200, 800);
        window->show();
        CreateDataModule();
        ASSERT_NE(DM, nullptr);
        ASSERT_FALSE(data::TerminateRequested) << dialogs.LastText();
        resources::SetActiveLanguage(resources::lgEnglish); // the start-up read French
        // A yarn typed in: two colours, a red and a blue.
        static_cast<QDoubleSpinBox*>(window->Editors.at("fil_nbcolor"))->setValue(2);
        YarnColors[0] = MakeYarnColorSlot(LabPixel(128, 128 + 60, 128 + 45), YarnEditors.ContrastEdit);
        YarnColors[1] = MakeYarnColorSlot(LabPixel(100, 128 + 20, 128 - 60), YarnEditors.ContrastEdit);
        // The screen output records what the driver decided.
        simulation::SimulationDriverHooks().Outputs[0] = [this] { Record(); };
        // The weave wizard of the first simulation answers OK unless told otherwise.
        savedWizardExec_ = DobbyWizardExec;
        DobbyWizardExec = [this](TDobbyWizardFrom& w) {
            ++wizardRuns;
            if (wizardAnswer)
                wizardAnswer(w);
            else
                w.OkBtn->click();
            return w.result();
        };
        dialogs.messages.clear();
    }
    void TearDown() override
    {
        simulation::SimulationDriverHooks().Outputs[0] = nullptr;
        DobbyWizardExec = savedWizardExec_;
        DestroyDataModule();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resources::SetActiveLanguage(resources::lgFrench);
        YarnDisplayProfile = nullptr;
        CurrentYarnPicture.reset();
        SimulationYarnPicture.reset();
        YarnHandOverStream.reset();
        YarnZoomPercent = 100;
        data::TerminateRequested = false;
    }

    void Record()
    {
        ++seen.Calls;
        seen.OutputWidth = simulation::OutputWidth;
        seen.OutputHeight = simulation::OutputHeight;
        seen.DisplayWidth = simulation::DisplayWidth;
        seen.DisplayHeight = simulation::DisplayHeight;
        seen.InvZoom = simulation::InvZoom;
        seen.Resolution = simulation::SimulationResolution;
        seen.Target = simulation::SimulationTarget;
        seen.Busy = window->Busy();
        for (QAction* a : {window->ActSimulate, window->ActOpen, window->ActSave, window->ActSaveAs, window->ActPrint,
                           window->HistoryMenu->menuAction()})
            seen.Enabled[a->objectName().isEmpty() ? "HistoryMenu" : a->objectName().toStdString()] = a->isEnabled();
        if (during)
            during();
    }

    void SetZoom(int Percent)
    {
        auto* zoom = window->findChild<QComboBox*>("ZoomCb");
        ASSERT_NE(zoom, nullptr);
        const int i = zoom->findData(Percent);
        ASSERT_GE(i, 0);
        zoom->setCurrentIndex(i);
        ASSERT_EQ(YarnZoomPercent, Percent);
    }

    testsupport::TempDir home;
    platform::TScopedScriptedDialogs dialogs;
    std::unique_ptr<TFrmMain> window;
    TSeen seen;
    std::function<void()> during;
    int wizardRuns = 0;
    std::function<void(TDobbyWizardFrom&)> wizardAnswer;

private:
    std::function<int(TDobbyWizardFrom&)> savedWizardExec_;
    testsupport::ScopedEnv env;
};

QMdiSubWindow* SimulationSubWindow(TFrmMain& w)
{
    for (QMdiSubWindow* s : w.MdiArea->subWindowList())
        if (s->widget() == simulation::SimulForm)
            return s;
    return nullptr;
}

} // namespace

// Simulate opens the "Simulation" window in the main window's MDI area and
// renders the typed yarn for it at the display resolution; zoom 200 % renders
// half as much fabric into the same window; a closed window comes back new.
TEST_F(SimulateCommand, SimulateShowsTheWindowAtTheZoomsScale)
{
    ASSERT_TRUE(window->ActSimulate->isEnabled());
    EXPECT_EQ(simulation::SimulForm, nullptr);
    window->ActSimulate->trigger();
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
    ASSERT_EQ(seen.Calls, 1);
    ASSERT_NE(simulation::SimulForm, nullptr);
    EXPECT_TRUE(simulation::SimulFormOpen);
    EXPECT_EQ(simulation::SimulForm->windowTitle().toStdString(), "Simulation");
    QMdiSubWindow* sub = SimulationSubWindow(*window);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(window->MdiArea->activeSubWindow(), sub);
    EXPECT_FALSE(simulation::SimulationFailed);
    EXPECT_EQ(seen.Target, 0);
    EXPECT_EQ(seen.Resolution, data::DisplayResolution);
    // The picture control's size is the delivered size.
    EXPECT_EQ(seen.DisplayWidth, simulation::SimulForm->Image1->width());
    EXPECT_EQ(seen.DisplayHeight, simulation::SimulForm->Image1->height());
    EXPECT_GT(seen.DisplayWidth, 100);
    EXPECT_DOUBLE_EQ(seen.InvZoom, 1.0);
    // The yarn went over to warp and weft yarn 0 of colourway 0 with its picture.
    ASSERT_TRUE(data::WarpYarns[0][0].Picture && data::WarpYarns[0][0].Picture->HasImage());
    ASSERT_TRUE(data::WeftYarns[0][0].Picture && data::WeftYarns[0][0].Picture->HasImage());
    EXPECT_EQ(data::WarpYarns[0][0].Picture->GetHeight(), CurrentYarnPicture->GetHeight());
    EXPECT_TRUE(data::ScissorCut); // at 100 %
    const TSeen at100 = seen;
    const int rulerAt100 = simulation::SimulForm->RsRuler1->Scale();

    // 200 %: the same window, twice the ruler scale, half the fabric rendered.
    SetZoom(200);
    simulation::TSimulForm* first = simulation::SimulForm;
    window->ActSimulate->trigger();
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
    ASSERT_EQ(seen.Calls, 2);
    EXPECT_EQ(simulation::SimulForm, first);
    EXPECT_DOUBLE_EQ(SimulationZoom, 2.0);
    EXPECT_DOUBLE_EQ(seen.InvZoom, 0.5);
    EXPECT_EQ(seen.DisplayWidth, at100.DisplayWidth);
    EXPECT_NEAR(double(seen.OutputWidth), at100.OutputWidth / 2.0, at100.OutputWidth * 0.05);
    EXPECT_NEAR(double(seen.OutputHeight), at100.OutputHeight / 2.0, at100.OutputHeight * 0.05);
    EXPECT_NEAR(simulation::SimulForm->RsRuler1->Scale(), 2 * rulerAt100, 1);
    EXPECT_FALSE(data::ScissorCut);

    // Enlarged: more fabric at the same scale.
    SimulationSubWindow(*window)->resize(600, 500);
    QCoreApplication::processEvents();
    const TSeen small = seen;
    window->ActSimulate->trigger();
    ASSERT_EQ(seen.Calls, 3);
    EXPECT_GT(seen.DisplayWidth, small.DisplayWidth + 200);
    EXPECT_GT(seen.OutputWidth, small.OutputWidth * 2);
    EXPECT_DOUBLE_EQ(seen.InvZoom, 0.5);

    // Closed, then Simulate: a new window.
    SimulationSubWindow(*window)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(simulation::SimulForm, nullptr);
    EXPECT_FALSE(simulation::SimulFormOpen);
    EXPECT_TRUE(window->MdiArea->subWindowList().isEmpty());
    window->ActSimulate->trigger();
    ASSERT_EQ(seen.Calls, 4);
    ASSERT_NE(simulation::SimulForm, nullptr);
    EXPECT_NE(SimulationSubWindow(*window), nullptr);
    EXPECT_EQ(window->MdiArea->subWindowList().size(), 1);
}

// While the simulation renders (the event loop runs under it), nothing starts
// another or touches its buffers: simulate, open, save, print and the recent
// files are off, and asking again does nothing; everything comes back after.
// Closing the simulation window meanwhile drops the picture, and closing the
// main window waits for the end.
TEST_F(SimulateCommand, CommandsAreOffWhileTheSimulationRuns)
{
    int nested = 0;
    bool closedDuring = false;
    during = [&] {
        ++nested;
        window->ActSimulExecute(); // refused: one simulation at a time
        window->ActSimulate->trigger();
        window->ActOpen->trigger();
        EXPECT_TRUE(window->Simulating());
        if (closedDuring)
            return;
        closedDuring = true;
        // The simulation window closed under the render.
        SimulationSubWindow(*window)->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        imaging::TBitmap32 P;
        ASSERT_TRUE(P.SetSize(8, 8));
        simulation::DeliverScreenPicture(P); // dropped, no window
        EXPECT_EQ(simulation::SimulForm, nullptr);
    };
    window->ActSimulate->trigger();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(seen.Calls, 1);
    EXPECT_TRUE(seen.Busy);
    for (const auto& [name, enabled] : seen.Enabled)
        EXPECT_FALSE(enabled) << name << " is on during the simulation";
    EXPECT_TRUE(dialogs.fileDialogStarts.empty()); // the open command did not run
    EXPECT_FALSE(window->Busy());
    EXPECT_FALSE(window->Simulating());
    EXPECT_TRUE(window->ActSimulate->isEnabled());
    EXPECT_TRUE(window->ActOpen->isEnabled());
    EXPECT_TRUE(window->ActSave->isEnabled());
    EXPECT_FALSE(window->ActPrint->isEnabled()); // stays as it was
    EXPECT_EQ(simulation::SimulForm, nullptr);
    EXPECT_EQ(platform::CurrentCursor(), 0);

    // Simulate again: a new window.
    window->ActSimulate->trigger();
    EXPECT_EQ(seen.Calls, 2);
    EXPECT_NE(simulation::SimulForm, nullptr);

    // Saving renders the fabric preview: Simulate is off meanwhile.
    {
        const auto saved = SaveYarnFileCommand;
        bool simulateOn = true;
        SaveYarnFileCommand = [&](const std::string&) {
            simulateOn = window->ActSimulate->isEnabled();
            window->ActSimulExecute();
            return true;
        };
        dialogs.fileNames = {home.File("red.fil")};
        EXPECT_TRUE(window->SaveCommand(true));
        SaveYarnFileCommand = saved;
        EXPECT_FALSE(simulateOn);
        EXPECT_EQ(seen.Calls, 2);
        EXPECT_TRUE(window->ActSimulate->isEnabled());
    }

    // The main window asked to close during the render closes after it.
    during = [&] {
        window->close();
        EXPECT_TRUE(window->isVisible());
    };
    dialogs.answers = {platform::idOK};
    window->ActSimulate->trigger();
    EXPECT_EQ(seen.Calls, 3);
    EXPECT_TRUE(window->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
}

// A refused simulation or one that raises restores the cursor and the
// commands; the refusal's message is the driver's; an exception is shown.
TEST_F(SimulateCommand, FailuresRestoreTheCursorAndTheCommands)
{
    NoWeaveDefined = false; // the weave wizard would give a reed
    ReedNumber = 0;
    window->ActSimulate->trigger();
    EXPECT_EQ(seen.Calls, 0);
    EXPECT_TRUE(simulation::SimulationFailed);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.LastText(), data::TextById("IDS_1167"));
    EXPECT_EQ(platform::CurrentCursor(), 0);
    EXPECT_TRUE(window->ActSimulate->isEnabled());
    EXPECT_TRUE(std::find(dialogs.cursors.begin(), dialogs.cursors.end(), 901) != dialogs.cursors.end());
    DM->SetDefaultFabric();

    dialogs.messages.clear();
    during = [] { throw std::runtime_error("disk full"); };
    window->ActSimulate->trigger();
    EXPECT_EQ(seen.Calls, 1);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.LastText(), "The simulation failed: disk full");
    EXPECT_EQ(platform::CurrentCursor(), 0);
    EXPECT_TRUE(window->ActSimulate->isEnabled());
    EXPECT_FALSE(window->Busy());

    // A yarn the builder refuses (no colour repeats) is not simulated: its
    // message is the only one.
    dialogs.messages.clear();
    during = nullptr;
    for (int r = 1; r <= 2; ++r)
        ColorGridCells[size_t(r)][2] = "0";
    window->ActSimulate->trigger();
    EXPECT_EQ(seen.Calls, 1);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(platform::CurrentCursor(), 0);
    EXPECT_TRUE(window->ActSimulate->isEnabled());
}

// Choosing a colour in the grid rebuilds the yarn, and the strip shows the new
// picture rather than going blank.
TEST_F(SimulateCommand, ChoosingAColourKeepsThePictureInTheStrip)
{
    auto settle = [] {
        for (int i = 0; i < 40; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    };
    settle();
    ASSERT_FALSE(window->ImageEn1->picture.isNull());
    const uint32_t chosen = LabPixel(180, 128 - 40, 128 + 70);
    ChooseYarnColor = [chosen](uint32_t& Lab, std::string&) {
        Lab = chosen;
        return true;
    };
    emit window->ColorGrid->cellDoubleClicked(0, 1);
    ChooseYarnColor = nullptr;
    settle();
    EXPECT_EQ(YarnColors[0].Base & 0xFFFFFFu, chosen & 0xFFFFFFu);
    EXPECT_FALSE(window->ImageEn1->picture.isNull()) << dialogs.LastText();
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
}

// The same through the colour picker: its colour and name go to the slot.
TEST_F(SimulateCommand, ColourFromThePickerKeepsThePictureInTheStrip)
{
    auto settle = [] {
        for (int i = 0; i < 40; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    };
    settle();
    ASSERT_FALSE(window->ImageEn1->picture.isNull());
    const uint32_t before = YarnColors[0].Base;
    QTimer::singleShot(200, [] {
        if (auto* picker = colourtools::CPickerForm) {
            picker->SetCurrentColor(60, 20, -30);
            picker->Edit1->setText("Bleu lavande");
            picker->okbtn->click();
        }
    });
    emit window->ColorGrid->cellDoubleClicked(0, 1);
    settle();
    EXPECT_NE(YarnColors[0].Base, before);
    EXPECT_EQ(YarnColors[0].Base & 0xFFFFFFu, uint32_t(153 | (148 << 8) | (98 << 16)));
    EXPECT_EQ(YarnColorNames[0], "Bleu lavande");
    EXPECT_FALSE(window->ImageEn1->picture.isNull()) << dialogs.LastText();
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
}

// The first simulation asks for the weave; a cancelled wizard simulates
// nothing; the weave command opens the wizard again with the densities given
// last, and is off while a simulation renders.
TEST_F(SimulateCommand, FirstSimulateAsksForTheWeave)
{
    ASSERT_TRUE(NoWeaveDefined);
    ASSERT_NE(window->ActDobbyWizard, nullptr);
    EXPECT_TRUE(window->ActDobbyWizard->isEnabled());
    wizardAnswer = [](TDobbyWizardFrom& w) { w.reject(); };
    window->ActSimulate->trigger();
    EXPECT_EQ(wizardRuns, 1);
    EXPECT_EQ(seen.Calls, 0);
    EXPECT_TRUE(NoWeaveDefined);
    EXPECT_TRUE(window->ActSimulate->isEnabled());

    wizardAnswer = [](TDobbyWizardFrom& w) {
        w.SetItemIndex(1);
        w.ChaineEdit->SetValue(30);
        w.OkBtn->click();
    };
    window->ActSimulate->trigger();
    EXPECT_EQ(wizardRuns, 2);
    EXPECT_EQ(seen.Calls, 1);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
    EXPECT_FALSE(NoWeaveDefined);
    EXPECT_FALSE(simulation::SimulationFailed);
    EXPECT_EQ(TotalEnds, 4500);
    EXPECT_EQ(ShaftCount, 4);
    EXPECT_EQ(LiftPlan, DobbyWeave(1));
    for (int e = 0; e < 12; ++e)
        EXPECT_EQ(Threading[size_t(e)], e % 4);

    // Asked once only.
    window->ActSimulate->trigger();
    EXPECT_EQ(wizardRuns, 2);
    EXPECT_EQ(seen.Calls, 2);

    wizardAnswer = [](TDobbyWizardFrom& w) {
        EXPECT_DOUBLE_EQ(static_cast<double>(w.ChaineEdit->Value()), 30.0);
        EXPECT_DOUBLE_EQ(static_cast<double>(w.TrameEdit->Value()), 20.0);
        w.reject();
    };
    window->ActDobbyWizard->trigger();
    EXPECT_EQ(wizardRuns, 3);
    EXPECT_FALSE(NoWeaveDefined);

    during = [&] {
        EXPECT_FALSE(window->ActDobbyWizard->isEnabled());
        EXPECT_FALSE(window->ActDobbyWizardExecute());
    };
    window->ActSimulate->trigger();
    EXPECT_EQ(seen.Calls, 3);
    EXPECT_EQ(wizardRuns, 3);
    EXPECT_TRUE(window->ActDobbyWizard->isEnabled());
}

// A range over three library colours, the middle one unticked: two yarn
// files, each simulated and saved, each opening with its colour in slot 0.
// A cancel after the first stops there; a folder that refuses files says
// "Cannot save " for each and the range ends.
TEST_F(SimulateCommand, YarnRangeMakesOneYarnPerTickedColour)
{
    data::DataFolder = home.Path();
    data::YarnFolderName = "Yarns";
    const std::string folder = home.File("Yarns");
    std::filesystem::create_directories(folder);
    data::ColorLibrary.clear();
    const struct {
        const char* name;
        double L, a, b;
    } colours[] = {{"Rouge 12", 45, 60, 40}, {"Vert", 60, -50, 30}, {"Bleu nuit", 20, 10, -45}};
    for (const auto& c : colours) {
        auto lib = std::make_unique<colour::TColorLib>();
        lib->Name = c.name;
        lib->L = c.L;
        lib->A = c.a;
        lib->B = c.b;
        data::ColorLibrary.push_back(std::move(lib));
    }
    const auto savedExec = LibraryFormExec;
    int answerPosition = 1;
    LibraryFormExec = [&](TLibraryForm& f) {
        EXPECT_EQ(f.yarnname->text().toStdString(), "Test ");
        f.yarnname->setText("Serie");
        f.ActSelectAll->trigger();
        f.ColorList->item(1)->setCheckState(Qt::Unchecked);
        (answerPosition == 1 ? f.RGAfter : f.RGBefore)->setChecked(true);
        f.OkBtn->click();
        return f.result();
    };
    ASSERT_TRUE(window->ActCreateGamme->isEnabled());
    EXPECT_EQ(window->ActCreateGammeExecute(), 2);
    EXPECT_EQ(wizardRuns, 1);
    EXPECT_EQ(seen.Calls, 2);
    for (const char* n : {"Rouge 12 Serie.fil", "Bleu nuit Serie.fil"})
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + n)) << n;
    EXPECT_FALSE(std::filesystem::exists(folder + "/Vert Serie.fil"));
    // Done: the ticks are cleared, and the yarns open with their colours.
    EXPECT_EQ(RangeSelection, (std::vector<bool>{false, false, false}));
    for (int i : {0, 2}) {
        ASSERT_TRUE(OpenYarnFileCommand(folder + "/" + colours[i].name + " Serie.fil"));
        const std::array<uint8_t, 3> lab = LibraryLabBytes(*data::ColorLibrary[size_t(i)]);
        EXPECT_EQ(YarnColors[0].Base, LabPixel(lab[0], lab[1], lab[2], 255)) << i;
    }
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
    EXPECT_TRUE(window->ActSimulate->isEnabled());
    EXPECT_TRUE(window->ActCreateGamme->isEnabled());

    // Cancelled while the first yarn is being saved: that one is the last.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    answerPosition = 0;
    const auto savedSave = SaveYarnFileCommand;
    SaveYarnFileCommand = [&](const std::string& f) {
        ProgressCancelled = true;
        return savedSave(f);
    };
    EXPECT_EQ(window->ActCreateGammeExecute(), 1);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Serie Rouge 12.fil"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Serie Bleu nuit.fil"));

    // Saves that fail (one refused, one raising, as a folder that takes no
    // file would): each yarn says so, and the range ends.
    int attempts = 0;
    SaveYarnFileCommand = [&](const std::string&) -> bool {
        if (++attempts == 1)
            return false;
        throw std::runtime_error("read-only");
    };
    dialogs.messages.clear();
    EXPECT_EQ(window->ActCreateGammeExecute(), 2);
    SaveYarnFileCommand = savedSave;
    int refused = 0;
    for (const auto& m : dialogs.messages)
        refused += m.text.rfind("Cannot save ", 0) == 0;
    EXPECT_EQ(refused, 2) << dialogs.LastText();
    EXPECT_TRUE(window->ActCreateGamme->isEnabled());
    LibraryFormExec = savedExec;
    data::ColorLibrary.clear();
}

// The colour adjustment moves every used slot of a plied yarn by the
// correction, changes nothing of a slub yarn, and simulates in both cases.
TEST_F(SimulateCommand, ColourAdjustmentCorrectsByKind)
{
    // Off without a dialog to ask.
    AskColorCorrection = nullptr;
    window->UpdateCommandStates();
    EXPECT_FALSE(window->ActAdjustColor->isEnabled());
    colour::TLabCorrection wanted;
    wanted.dL = 2; // 5 lightness bytes down
    wanted.da = -3;
    wanted.db = 1;
    int asked = 0;
    AskColorCorrection = [&](colour::TLabCorrection& c) {
        ++asked;
        c = wanted;
        return true;
    };
    window->UpdateCommandStates();
    ASSERT_TRUE(window->ActAdjustColor->isEnabled());
    const uint32_t before0 = YarnColors[0].Base, before1 = YarnColors[1].Base;
    window->ActAdjustColor->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(seen.Calls, 1);
    auto moved = [](uint32_t p) {
        return LabPixel(uint8_t((p & 0xFF) - 5), uint8_t(((p >> 8) & 0xFF) + 3), uint8_t(((p >> 16) & 0xFF) - 1), 255);
    };
    EXPECT_EQ(YarnColors[0].Base, moved(before0));
    EXPECT_EQ(YarnColors[1].Base, moved(before1));

    YarnType = ykSlub;
    const auto kept = YarnColors;
    window->ApplyColorCorrection(wanted);
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(YarnColors[i].Base, kept[i].Base);
    AskColorCorrection = AskColorCorrectionDialog;
    YarnType = ykMouline;
}

// Print: the simulated fabric rendered at the printer resolution into the
// area drawn on the page, printed through the print layer into a PDF, read
// back with poppler.
TEST_F(SimulateCommand, PrintPutsTheFabricInTheDrawnArea)
{
    window->ActSimulate->trigger();
    ASSERT_FALSE(simulation::SimulationFailed) << dialogs.LastText();
    simulation::InstallSimulationOutputs();
    simulation::SimulationDriverHooks().Outputs[0] = [this] { Record(); };
    reports::InstallSimulationPrinting();
    PrintSimulationArea = [this] { window->PrintAreaNow(); };
    const reports::TPrintDialogs savedDialogs = reports::PrintDialogs();
    reports::PrintDialogs().Print = [](QPrinter&) { return true; };
    const std::string pdf = home.Path() + "/printed.pdf";
    QPrinter& printer = reports::Printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setResolution(150);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    data::PrinterResolution = 150;
    dialogs.messages.clear();

    QTimer::singleShot(0, [] {
        ASSERT_NE(reports::SelImp, nullptr);
        reports::TPagePreview* page = reports::SelImp->GmPreview1;
        auto send = [page](QEvent::Type t, double x, double y, Qt::MouseButton b, Qt::MouseButtons bs) {
            const QPointF pos = page->WidgetPosition(x, y);
            QMouseEvent e(t, pos, page->mapToGlobal(pos), b, bs, Qt::NoModifier);
            QApplication::sendEvent(page, &e);
        };
        send(QEvent::MouseButtonPress, 40, 50, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, 120, 110, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, 120, 110, Qt::LeftButton, Qt::NoButton);
        reports::SelImp->okBtn->click();
    });
    window->UpdateCommandStates();
    ASSERT_TRUE(window->ActPrint->isEnabled());
    window->ActPrint->trigger();
    PrintSimulationArea = nullptr;
    reports::PrintDialogs() = savedDialogs;
    simulation::SimulationPrintHooks() = {};
    EXPECT_FALSE(simulation::SimulationFailed) << dialogs.LastText();
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_FALSE(std::filesystem::exists(simulation::PrintFileName)) << "the band file is deleted";

    // The page at 150 dpi: fabric inside the area, white paper around it.
    const std::string png = home.Path() + "/printed";
    QProcess p;
    p.start("pdftoppm", {"-r", "150", "-png", "-singlefile", QString::fromStdString(pdf), QString::fromStdString(png)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QImage img(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(img.isNull());
    auto px = [](const reports::TPrintArea&, long double mm) { return int(std::lround(double(mm) * 150 / 25.4)); };
    const reports::TPrintArea a = reports::PrintArea;
    const QRect area(px(a, a.X1), px(a, a.Y1), px(a, a.X2) - px(a, a.X1), px(a, a.Y2) - px(a, a.Y1));
    ASSERT_GT(area.width(), 100);
    int inked = 0, samples = 0;
    for (int y = area.top() + 2; y < area.bottom() - 2; y += 7)
        for (int x = area.left() + 2; x < area.right() - 2; x += 7, ++samples)
            inked += img.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(inked, samples * 9 / 10);
    for (int x = 0; x < img.width(); x += 5)
        EXPECT_EQ(img.pixel(x, area.top() - 3), qRgb(255, 255, 255)) << x;
    for (int y = area.top(); y < area.bottom(); y += 5)
        EXPECT_EQ(img.pixel(area.left() - 3, y), qRgb(255, 255, 255)) << y;
    reports::ReleasePrinter();
}
