// The program's start-up and the main window shell, on the offscreen platform.
#include "data/DM.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "imaging/Dib.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "platform/Tick.h"
#include "resources/Messages.h"
#include "yarn/AlertWindow.h"
#include "yarn/MainF.h"
#include "yarn/fancyf.h"
#include "imageview/ZBasLayer.h"
#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"
#include "yarn/SlubF.h"
#include "yarn/SpaceDF.h"
#include "data/YarnFile.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "yarn/aboutf.h"

#include "TestSupport.h"
#include "YarnTestSupport.h"

#include <QAction>
#include <QCollator>
#include <QFontDatabase>
#include <QFontInfo>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace yarn;

namespace {

// A temporary home with its own XDG folders, scripted dialogs, and a main
// window created in it.
class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.SetHome(home.Path());
        RunRegistrationTools = false;
        ClosingForUpdate = false;
        IsColorLibraryModified = nullptr;
        resources::SetActiveLanguage(resources::lgFrench);
        data::LastProgressTick = 0;
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        resources::SetActiveLanguage(resources::lgFrench);
        data::SettingsHooks().LoadReportLanguage = nullptr;
        platform::SetTickSource(nullptr);
        IsColorLibraryModified = nullptr;
        ClosingForUpdate = false;
        YarnDisplayProfile = nullptr;
        CurrentYarnPicture.reset();
        SimulationYarnPicture.reset();
        YarnHandOverStream.reset();
    }
    void Create() { window = std::make_unique<TFrmMain>(); }

    testsupport::TempDir home;
    platform::TScopedScriptedDialogs dialogs;
    std::unique_ptr<TFrmMain> window;

private:
    testsupport::ScopedEnv env;
};

} // namespace

TEST_F(MainWindowFixture, MainWindowIsCreatedBeforeTheDataModule)
{
    ASSERT_EQ(DM, nullptr);
    Create();
    EXPECT_EQ(FrmMain, window.get());
    EXPECT_EQ(window->CreationSteps, (std::vector<int>{1, 2, 3, 6, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(DM, nullptr); // the window's creation ran without a data module
    EXPECT_EQ(window->windowTitle().toStdString(), "Vexo-Yarn");
    // The window's sinks are in place for the data module.
    ASSERT_TRUE(data::MainWindowSinks().SetProgress);
    window->show();
    CreateDataModule();
    ASSERT_NE(DM, nullptr);
    DM->SetProgress(40);
    EXPECT_EQ(window->ProgressBar1->value(), 40);
    DM->StepProgress();
    EXPECT_EQ(window->ProgressBar1->value(), 41);
    DM->ResetProgress();
    EXPECT_EQ(window->ProgressBar1->value(), 0);
    // Start-up progress goes to the splash while it is open.
    aboutForm = new TaboutForm;
    window->StartupProgress(30);
    EXPECT_EQ(aboutForm->pb->value(), 30);
    EXPECT_EQ(window->ProgressBar1->value(), 0);
    aboutForm->close();
    EXPECT_EQ(aboutForm, nullptr);
    window->StartupProgress(70);
    EXPECT_EQ(window->ProgressBar1->value(), 70);
    // Messages keep their Unicode text.
    data::ShowMsg("Échec 中文");
    EXPECT_EQ(dialogs.LastText(), "Échec 中文");
    DestroyDataModule();
    EXPECT_EQ(DM, nullptr);
}

// The alert strip of the main window: the start-up remembers it; messages
// gathered while reading wait until shown, showing sounds the error beep and
// blocks nothing; clearing hides it; it is forgotten with the window.
TEST_F(MainWindowFixture, AlertStripShowsPendingMessages)
{
    Create();
    window->show();
    TAlertWindow* alert = window->findChild<TAlertWindow*>("AdvAlertWindow1");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(window->AdvAlertWindow1, alert);
    EXPECT_FALSE(alert->isVisible());
    CreateDataModule();
    EXPECT_EQ(data::AlertWindow, alert);
    data::ClearAlertMessages();
    data::ShowAlertText("Fil 3 : fichier introuvable");
    data::ShowAlertText("Fil 5 : fichier introuvable");
    EXPECT_FALSE(alert->isVisible()); // pending until shown
    data::ShowPendingAlert();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->ShownText().toStdString(), "Fil 3 : fichier introuvable\nFil 5 : fichier introuvable");
    EXPECT_FALSE(alert->isModal());
    data::ClearAlertMessages();
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(alert->Messages().empty());
    DestroyDataModule();
    window.reset();
    EXPECT_EQ(data::AlertWindow, nullptr);
}

// The window takes the model's message and kind hooks while it lives and gives
// them back when it goes: afterwards a wizard's kind still leaves the current
// kind checked and its message still reaches the dialogs.
TEST_F(MainWindowFixture, ClosingTheWindowGivesTheModelItsHooksBack)
{
    Create();
    window.reset();
    dialogs.messages.clear();
    ActChineExecute(0);
    ActChineExecute(8);
    EXPECT_TRUE(YarnKindChecked[0]);
    EXPECT_FALSE(YarnKindChecked[8]);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.LastText(), MsgUseTheWizards.French);
}

TEST_F(MainWindowFixture, FoldersAreCreatedInTheUsersHome)
{
    Create();
    const std::string config = home.Path() + "/config";
    EXPECT_EQ(SettingsFolder, config + "/MORVANE/");
    EXPECT_EQ(ProductFolder, config + "/MORVANE/Vexo-Yarn/");
    EXPECT_EQ(RegistryFileName(), config + "/MORVANE/Registry.ini");
    EXPECT_TRUE(QFileInfo(QString::fromStdString(ProductFolder)).isDir());
    EXPECT_FALSE(UnicodeCaptions);
    EXPECT_EQ(MainProgramFolder.back(), '/');
    window.reset();
    testsupport::WriteFile(config + "/MORVANE/unicode.txt", {'1'});
    Create();
    EXPECT_TRUE(UnicodeCaptions);
    // Dialogs start in the user's documents when no data folder is set.
    data::DataFolder.clear();
    ASSERT_TRUE(platform::ForceDirectories(home.Path() + "/Documents"));
    EXPECT_EQ(window->YarnDialogFolder(), home.Path() + "/Documents");
}

TEST_F(MainWindowFixture, LanguagesDispatchInOrderAndSetTheGridFonts)
{
    Create();
    // Italian and Portuguese are not offered.
    std::vector<std::string> offered;
    for (QAction* a : window->LanguageMenu->actions())
        offered.push_back(a->objectName().toStdString());
    EXPECT_EQ(offered, (std::vector<std::string>{"French", "English", "German", "Spanish", "Turkish", "Chinese"}));

    std::vector<int> dispatched, reports;
    const int h = resources::AddLanguageListener([&](int l) { dispatched.push_back(l); });
    data::SettingsHooks().LoadReportLanguage = [&](int l) { reports.push_back(l); };
    const struct {
        int tag;
        std::vector<int> order;
        const char* font;
        const char* colourHeader;
    } cases[] = {
        {7, {2, 7}, "Tahoma", "Renk"},
        {8, {2, 8}, "Simsun", "颜色"},
        {3, {3}, "Tahoma", "Farbe"},
        {1, {1}, "Tahoma", "Couleur"},
    };
    for (const auto& c : cases) {
        dispatched.clear();
        reports.clear();
        window->FrenchExecute(c.tag);
        EXPECT_EQ(dispatched, c.order) << c.tag;
        EXPECT_EQ(reports, std::vector<int>{c.tag});
        EXPECT_TRUE(window->LanguageActions[c.tag]->isChecked());
        EXPECT_EQ(window->ColorGrid->horizontalHeader()->font().family().toStdString(), c.font);
        EXPECT_EQ(window->ColorGrid->horizontalHeaderItem(1)->text().toStdString(), c.colourHeader);
        platform::TIniFile ini(SettingsFolder + "Vexo.ini");
        EXPECT_EQ(ini.ReadString("Langue", "Langage", ""), std::to_string(c.tag));
    }
    // After a change the composition grid shows the percentage header.
    EXPECT_EQ(window->GrilleMatiere->horizontalHeaderItem(0)->text().toStdString(), "Qtité (%)");
    EXPECT_EQ(window->Ribbon->tabText(1).toStdString(), "Propriétés");
    resources::RemoveLanguageListener(h);
}

// The language chosen in the menu is the one the next start reads, and the
// menu shows it checked after that start; a language not offered checks none.
TEST_F(MainWindowFixture, ChosenLanguageIsKeptForTheNextStart)
{
    Create();
    window->FrenchExecute(resources::lgEnglish);
    window.reset();
    // The next start: the process begins in French, the window before the data module.
    resources::SetActiveLanguage(resources::lgFrench);
    Create();
    CreateDataModule();
    EXPECT_EQ(resources::ActiveLanguage(), resources::lgEnglish);
    EXPECT_EQ(data::SettingsFolder, home.Path() + "/config/MORVANE/");
    for (auto& [tag, action] : window->LanguageActions)
        EXPECT_EQ(action->isChecked(), tag == resources::lgEnglish) << tag;
    EXPECT_EQ(window->Ribbon->tabText(1).toStdString(), "Properties");
    DestroyDataModule();
    resources::SetActiveLanguage(resources::lgItalian);
    for (auto& [tag, action] : window->LanguageActions)
        EXPECT_FALSE(action->isChecked()) << tag;
}

// Qt's own dialog texts follow the active language through Qt's translations,
// switched with every language change; the Chinese headers resolve to a font
// with Chinese glyphs.
TEST_F(MainWindowFixture, QtTextsAndFontsFollowTheLanguage)
{
    Create();
    const struct {
        int tag;
        const char* cancel;
    } cases[] = {
        {resources::lgGerman, "Abbrechen"}, {resources::lgEnglish, "Cancel"}, {resources::lgFrench, "Annuler"},
        {resources::lgSpanish, "Cancelar"}, {resources::lgChinese, "取消"},    {resources::lgEnglish, "Cancel"},
    };
    for (const auto& c : cases) {
        window->FrenchExecute(c.tag);
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), c.cancel) << c.tag;
    }
    window->FrenchExecute(resources::lgChinese);
    const QFontInfo header(window->ColorGrid->horizontalHeader()->font());
    EXPECT_TRUE(QFontDatabase::writingSystems(header.family()).contains(QFontDatabase::SimplifiedChinese))
        << header.family().toStdString();
    window->FrenchExecute(resources::lgFrench);
}

// The composition grid offers the materials sorted; the colour grid writes a
// colour's name in its complementary colour.
TEST_F(MainWindowFixture, MaterialsAreSortedAndNamesAreWrittenInTheComplementaryColour)
{
    Create();
    ASSERT_GE(window->MatiereCb.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(window->MatiereCb.begin(), window->MatiereCb.begin() + 3),
              (std::vector<std::string>{"Abaca", "Acétate", "Acrylique"}));
    QCollator french{QLocale(QLocale::French)};
    for (size_t i = 1; i < window->MatiereCb.size(); ++i)
        EXPECT_LT(french.compare(QString::fromStdString(window->MatiereCb[i - 1]),
                                 QString::fromStdString(window->MatiereCb[i])),
                  0)
            << window->MatiereCb[i];
    EXPECT_NE(std::find(window->MatiereCb.begin(), window->MatiereCb.end(), "Coton"), window->MatiereCb.end());
    YarnColors[0] = MakeYarnColorSlot(LabPixel(128, 128 + 60, 128 + 45), YarnEditors.ContrastEdit);
    window->RefreshFromModel();
    const QColor back = window->ColorGrid->item(0, 1)->background().color();
    const QColor text = window->ColorGrid->item(0, 1)->foreground().color();
    EXPECT_EQ(text, QColor(255 - back.red(), 255 - back.green(), 255 - back.blue()));
}

// The window is never smaller than the size at which every ribbon label and
// button reads whole; before that, the ribbon's buttons shrink to icons.
TEST_F(MainWindowFixture, RibbonShrinksToIconsAndTheWindowKeepsAMinimumSize)
{
    Create();
    window->show();
    auto readsWhole = [this](const char* where) {
        QCoreApplication::processEvents();
        for (int i = 0; i < window->Ribbon->count(); ++i) {
            if (!window->Ribbon->isTabVisible(i))
                continue;
            window->Ribbon->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QWidget* page = window->Ribbon->widget(i);
            EXPECT_GE(page->width(), page->minimumSizeHint().width()) << where << " page " << i;
            for (QLabel* l : page->findChildren<QLabel*>()) {
                if (l->isVisible()) {
                    EXPECT_GE(l->width(), l->sizeHint().width()) << where << " " << l->text().toStdString();
                }
            }
            for (QToolButton* b : page->findChildren<QToolButton*>()) {
                if (b->isVisible()) {
                    EXPECT_GE(b->width(), b->sizeHint().width()) << where << " " << b->text().toStdString();
                }
            }
        }
        window->Ribbon->setCurrentIndex(0);
    };
    window->resize(1400, 860);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->RibbonCompact());
    readsWhole("wide");
    EXPECT_GE(window->minimumWidth(), 600);
    window->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(window->size(), window->minimumSize());
    EXPECT_TRUE(window->RibbonCompact());
    readsWhole("smallest");
    // Longer texts after a language change still read whole.
    window->FrenchExecute(resources::lgGerman);
    window->resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->RibbonCompact());
    readsWhole("smallest, German");
    window->resize(1600, 900);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->RibbonCompact());
    window->FrenchExecute(resources::lgFrench);
}

TEST_F(MainWindowFixture, ClosingAsksTheQuestionUnlessAnUpdateRuns)
{
    Create();
    const struct {
        bool update, modified;
        int answer;
        bool closes;
        const char* asked; // nullptr: nothing asked
    } cases[] = {
        {false, false, platform::idOK, true, "Voulez vous Quitter l'application ?"},
        {false, false, platform::idCancel, false, "Voulez vous Quitter l'application ?"},
        {false, true, platform::idOK, true,
         "Voulez vous Quitter l'application sans enregistrer la bibliotheque de couleur?"},
        {false, true, platform::idCancel, false,
         "Voulez vous Quitter l'application sans enregistrer la bibliotheque de couleur?"},
        {true, true, platform::idCancel, true, nullptr},
    };
    for (const auto& c : cases) {
        dialogs.messages.clear();
        dialogs.answers = {c.answer};
        ClosingForUpdate = c.update;
        IsColorLibraryModified = [&c] { return c.modified; };
        EXPECT_EQ(window->FormCloseQuery(), c.closes);
        if (c.asked) {
            ASSERT_EQ(dialogs.messages.size(), 1u);
            EXPECT_EQ(dialogs.messages[0].text, c.asked);
            EXPECT_EQ(dialogs.messages[0].buttons, platform::mbOKCancel);
        } else {
            EXPECT_TRUE(dialogs.messages.empty());
        }
    }
    // Through the window: Cancel keeps it open, OK closes it and frees the
    // hand-over picture.
    ClosingForUpdate = false;
    IsColorLibraryModified = nullptr;
    window->show();
    ASSERT_TRUE(SimulationYarnPicture);
    dialogs.answers = {platform::idCancel};
    window->close();
    EXPECT_TRUE(window->isVisible());
    dialogs.answers = {platform::idOK};
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(SimulationYarnPicture);
}

TEST_F(MainWindowFixture, RecentFilesKeepTheTenNewest)
{
    Create();
    for (int i = 1; i <= 12; ++i)
        window->AddRecentFile(home.Path() + "/yarn" + std::to_string(i) + ".fil");
    window->AddRecentFile(home.Path() + "/yarn5.fil"); // again: moves to the top
    const auto& items = window->RecentMenu1.Items();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items.front(), home.Path() + "/yarn5.fil");
    EXPECT_EQ(items[1], home.Path() + "/yarn12.fil");
    EXPECT_EQ(items.back(), home.Path() + "/yarn3.fil");
    // Kept in the registry file, found again by the next start.
    TRecentFiles reloaded;
    reloaded.Load();
    EXPECT_EQ(reloaded.Items(), items);
    platform::TIniFile reg(RegistryFileName());
    EXPECT_EQ(reg.ReadString(RecentFilesKey, "File1", ""), home.Path() + "/yarn5.fil");
    // The menu shows the names with the hint.
    resources::SetActiveLanguage(resources::lgEnglish);
    const auto actions = window->HistoryMenu->actions();
    ASSERT_EQ(actions.size(), 10);
    EXPECT_EQ(actions[0]->text().toStdString(), "yarn5.fil");
    EXPECT_EQ(actions[0]->statusTip().toStdString(), "Opens " + home.Path() + "/yarn5.fil");
    // Choosing one opens it through the yarn-file command.
    std::string opened;
    OpenYarnFileCommand = [&](const std::string& f) {
        opened = f;
        return true;
    };
    actions[3]->trigger();
    OpenYarnFileCommand = nullptr;
    EXPECT_EQ(opened, home.Path() + "/yarn10.fil");
    EXPECT_EQ(window->RecentMenu1.Items().front(), opened);
}

TEST_F(MainWindowFixture, FileTypeRegistrationIsIdempotent)
{
    const std::string program = home.Path() + "/my programs/vexo$yarn";
    const auto first = RegisterYarnFileType(program);
    EXPECT_EQ(first.size(), 3u);
    const std::string desktop = home.Path() + "/data/applications/vexo-yarn.desktop";
    const auto before = testsupport::ReadFile(desktop);
    const auto second = RegisterYarnFileType(program);
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(testsupport::ReadFile(desktop), before);
    const std::string text(before.begin(), before.end());
    EXPECT_NE(text.find("Exec=\"" + home.Path() + "/my programs/vexo\\\\$yarn\" %f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=application/x-vexo-yarn;\n"), std::string::npos);
    const auto xml = testsupport::ReadFile(home.Path() + "/data/mime/packages/vexo-yarn.xml");
    EXPECT_NE(std::string(xml.begin(), xml.end()).find("<glob pattern=\"*.fil\"/>"), std::string::npos);
    // A changed program path rewrites only the desktop entry.
    EXPECT_EQ(RegisterYarnFileType(program + "2"), std::vector<std::string>{desktop});
}

TEST_F(MainWindowFixture, ReportProgressIsThrottledToOneForwardPerSecond)
{
    std::vector<int> forwarded;
    data::TMainWindowSinks sinks;
    sinks.SetProgress = [&](int v) { forwarded.push_back(v); };
    data::SetMainWindowSinks(sinks);
    uint32_t now = 0;
    platform::SetTickSource([&] { return now; });
    const struct {
        uint32_t tick;
        int step, count;
    } calls[] = {{500, 1, 10}, {1000, 2, 10}, {1001, 3, 10}, {1500, 4, 10},
                 {2001, 5, 10}, {2002, 6, 10}, {5000, 7, 0}, {5000, 7, 8}};
    for (const auto& c : calls) {
        now = c.tick;
        ReportProgress(c.step, c.count);
    }
    // 1001 and 2002 are the first ticks more than a second after the last
    // forward; 2001 is exactly one second after it.
    EXPECT_EQ(forwarded, (std::vector<int>{30, 60, 87}));
    data::SetMainWindowSinks({});
}

TEST_F(MainWindowFixture, SplashShowsTheVersionAndClosesOnce)
{
    EXPECT_EQ(VersionLabelText({5, 1, 2, 3}), "Version : 5.123");
    EXPECT_EQ(VersionLabelText({10, 0, 0, 12}), "Version : 10.0012");
    SplashClosedOnce = false;
    aboutForm = new TaboutForm;
    EXPECT_EQ(aboutForm->versionlabel->text().toStdString(), VersionLabelText(ProgramVersion()));
    EXPECT_EQ(aboutForm->Label1->text().toStdString(), "Démarrage de l'application... veuillez patienter...");
    EXPECT_FALSE(aboutForm->Timer1->isActive());
    EXPECT_FALSE(aboutForm->pb->isHidden());
    EXPECT_EQ(aboutForm->pb->text().toStdString(), "0%");
    aboutForm->close();
    EXPECT_TRUE(SplashClosedOnce);
    EXPECT_EQ(aboutForm, nullptr);
    // Shown again as the about window, it closes by itself.
    aboutForm = new TaboutForm;
    EXPECT_TRUE(aboutForm->Timer1->isActive());
    EXPECT_TRUE(aboutForm->pb->isHidden());
    aboutForm->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(aboutForm, nullptr);
}

TEST_F(MainWindowFixture, EditorsDriveTheModelAndTheTypeInterface)
{
    Create();
    auto* colours = static_cast<QDoubleSpinBox*>(window->Editors.at("fil_nbcolor"));
    colours->setValue(3);
    EXPECT_EQ(YarnEditors.fil_nbcolor, 3);
    int shown = 0;
    for (int r = 0; r < window->ColorGrid->rowCount(); ++r)
        shown += window->ColorGrid->isRowHidden(r) ? 0 : 1;
    EXPECT_EQ(shown, 3);
    // The artificial page follows the type.
    const int page = window->Ribbon->indexOf(window->ArtificialPage);
    EXPECT_FALSE(window->Ribbon->isTabVisible(page));
    window->TypeActions[ykChine]->trigger();
    EXPECT_EQ(YarnType, ykChine);
    EXPECT_TRUE(window->Ribbon->isTabVisible(page));
    EXPECT_FALSE(window->ChineToolbar->isHidden());
    EXPECT_TRUE(window->MulticoToolbar->isHidden());
    window->TypeActions[ykImprime]->trigger();
    EXPECT_TRUE(window->ChineToolbar->isHidden());
    EXPECT_FALSE(window->MulticoToolbar->isHidden());
    EXPECT_TRUE(window->TypeActions[ykImprime]->isChecked());
    window->TypeActions[ykMouline]->trigger();
    EXPECT_FALSE(window->Ribbon->isTabVisible(page));
    // Later commands are present but off.
    for (QAction* a : window->LaterCommands)
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(MainWindowFixture, GrabbedWindowShowsTheYarnInTheStrip)
{
    Create();
    window->resize(1200, 800);
    window->show();
    data::ScreenCalibrationWidth = 50;
    // Two colours: a red and a blue, typed into the model as the editors would.
    static_cast<QDoubleSpinBox*>(window->Editors.at("fil_nbcolor"))->setValue(2);
    YarnColors[0] = MakeYarnColorSlot(LabPixel(128, 128 + 60, 128 + 45), YarnEditors.ContrastEdit);
    YarnColors[1] = MakeYarnColorSlot(LabPixel(100, 128 + 20, 128 - 60), YarnEditors.ContrastEdit);
    window->RebuildYarn();
    ASSERT_TRUE(CurrentYarnPicture && CurrentYarnPicture->HasImage());
    QCoreApplication::processEvents();

    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    // Drawn: far more than a handful of colours.
    QSet<QRgb> distinct;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            distinct.insert(shot.pixel(x, y));
    EXPECT_GT(distinct.size(), 50);
    // The yarn strip holds reddish and bluish yarn pixels.
    const QRect strip(window->ImageEn1->mapTo(window.get(), QPoint(0, 0)), window->ImageEn1->size());
    int red = 0, blue = 0;
    for (int y = strip.top(); y < strip.bottom(); ++y)
        for (int x = strip.left(); x < strip.right(); x += 2) {
            const QColor c = QColor::fromRgb(shot.pixel(x, y));
            if (c.red() > c.green() + 40 && c.red() > c.blue() + 40)
                ++red;
            if (c.blue() > c.red() + 40 && c.blue() > c.green() + 20)
                ++blue;
        }
    EXPECT_GT(red, 200);
    EXPECT_GT(blue, 200);
    // The colour grid shows the chosen colour.
    const QColor cell = window->ColorGrid->item(0, 1)->background().color();
    EXPECT_GT(cell.red(), cell.green() + 40);
}

// The yarn file's refusals reach the user in the active language, through the
// window's message hook and the message tables.
TEST_F(MainWindowFixture, YarnFileMessagesFollowTheLanguage)
{
    Create();
    const std::string good = home.Path() + "/good.fil", junk = home.Path() + "/junk.fil",
                      cut = home.Path() + "/cut.fil", missing = home.Path() + "/none.fil";
    SetYarnModelDefaults();
    ASSERT_TRUE(SaveYarnFile(good));
    auto bytes = testsupport::ReadFile(good);
    testsupport::WriteFile(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40));
    testsupport::WriteFile(junk, std::vector<uint8_t>(64, 'x'));
    const struct {
        int language;
        const char *notYarn, *readError, *cannotOpen, *cannotCreate;
    } cases[] = {
        {resources::lgEnglish, "This is not an Vexo-Yarns File", "Stream read error", "Cannot open the file ",
         "Cannot create the file "},
        {resources::lgGerman, "Dies ist keine Vexo-Yarns-Datei", "Fehler beim Lesen der Datei",
         "Die Datei kann nicht geöffnet werden: ", "Die Datei kann nicht erstellt werden: "},
        {resources::lgFrench, "Ce n'est pas un fichier Vexo-Yarns", "Erreur de lecture du fichier",
         "Impossible d'ouvrir le fichier ", "Impossible de créer le fichier "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        resources::SetActiveLanguage(c.language);
        dialogs.messages.clear();
        window->RecentMenu1Click(junk);
        window->RecentMenu1Click(cut);
        window->RecentMenu1Click(missing);
        EXPECT_FALSE(SaveYarnFile(home.Path() + "/no/such/folder.fil"));
        ASSERT_EQ(dialogs.messages.size(), 4u);
        EXPECT_EQ(dialogs.messages[0].text, c.notYarn);
        EXPECT_EQ(dialogs.messages[1].text, c.readError);
        EXPECT_EQ(dialogs.messages[2].text, c.cannotOpen + missing);
        EXPECT_EQ(dialogs.messages[3].text, std::string(c.cannotCreate) + home.Path() + "/no/such/folder.fil");
    }
}

// Edits are never lost silently: opening another file and quitting ask
// save / discard / cancel, and cancel keeps everything.
TEST_F(MainWindowFixture, UnsavedChangesAreAskedAboutFirst)
{
    Create();
    window->show();
    const std::string a = home.Path() + "/a.fil", b = home.Path() + "/b.fil";
    SetYarnModelDefaults();
    ASSERT_TRUE(SaveYarnFile(a));
    ASSERT_TRUE(SaveYarnFile(b));
    auto* colours = static_cast<QDoubleSpinBox*>(window->Editors.at("fil_nbcolor"));
    const std::string question = resources::MessageText("Main", "IDS_592");

    window->RecentMenu1Click(a); // nothing edited: nothing asked
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
    EXPECT_FALSE(window->YarnModified);
    colours->setValue(3);
    EXPECT_TRUE(window->YarnModified);

    // Cancel: the edit stays, the other file is not opened.
    dialogs.answers = {platform::idCancel};
    window->RecentMenu1Click(b);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, question);
    EXPECT_EQ(dialogs.messages[0].buttons, platform::mbYesNoCancel);
    EXPECT_EQ(YarnEditors.fil_nbcolor, 3);
    EXPECT_EQ(YarnFileName, a);
    // Discard: the other file opens.
    dialogs.answers = {platform::idNo};
    window->RecentMenu1Click(b);
    EXPECT_EQ(YarnFileName, b);
    EXPECT_EQ(YarnEditors.fil_nbcolor, 1);
    EXPECT_FALSE(window->YarnModified);
    // Save: written to the present file, then the other one opens.
    colours->setValue(2);
    dialogs.answers = {platform::idYes};
    window->RecentMenu1Click(a);
    EXPECT_EQ(YarnFileName, a);
    dialogs.messages.clear();
    window->RecentMenu1Click(b);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(YarnEditors.fil_nbcolor, 2);

    // Quitting: cancel stays; discard closes without the general question;
    // with the colour library modified its own question follows.
    colours->setValue(4);
    dialogs.messages.clear();
    dialogs.answers = {platform::idCancel};
    EXPECT_FALSE(window->FormCloseQuery());
    dialogs.answers = {platform::idNo};
    EXPECT_TRUE(window->FormCloseQuery());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, question);
    IsColorLibraryModified = [] { return true; };
    dialogs.messages.clear();
    dialogs.answers = {platform::idNo, platform::idCancel};
    EXPECT_FALSE(window->FormCloseQuery());
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, resources::MessageText("Main", "IDS_72"));
    EXPECT_EQ(YarnEditors.fil_nbcolor, 4);
}

// "Save as" adds ".fil" to a name without extension; both dialogs start in
// the yarn folder, the save dialog with the present file's name.
TEST_F(MainWindowFixture, SaveAsAddsTheExtensionAndDialogsStartInTheYarnFolder)
{
    EXPECT_EQ(WithYarnExtension("/y/rouge-bleu"), "/y/rouge-bleu.fil");
    EXPECT_EQ(WithYarnExtension("/y/rouge-bleu.fil"), "/y/rouge-bleu.fil");
    EXPECT_EQ(WithYarnExtension("/y/old.FIL"), "/y/old.FIL");
    EXPECT_EQ(WithYarnExtension(""), "");
    Create();
    const std::string yarns = home.Path() + "/designs/Yarns";
    ASSERT_TRUE(platform::ForceDirectories(yarns));
    data::DataFolder = home.Path() + "/designs";
    data::YarnFolderName = "Yarns";
    EXPECT_EQ(window->YarnDialogFolder(), yarns);
    dialogs.fileNames = {yarns + "/rouge-bleu"};
    EXPECT_TRUE(window->SaveCommand(true));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(yarns + "/rouge-bleu.fil")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(yarns + "/rouge-bleu")));
    dialogs.fileNames = {};
    window->SaveCommand(true);
    window->OpenCommand();
    EXPECT_EQ(dialogs.fileDialogStarts,
              (std::vector<std::string>{yarns + "/", yarns + "/rouge-bleu.fil", yarns}));
    data::DataFolder.clear();
    data::YarnFolderName.clear();
    // No data folder and no documents folder: the home folder.
    EXPECT_EQ(window->YarnDialogFolder(), home.Path());
}

// The file named on the command line opens after start-up, with the open
// command's refusals.
TEST_F(MainWindowFixture, CommandLineFileOpens)
{
    const struct {
        QStringList args;
        std::string file;
    } cases[] = {
        {{"vexo-yarn"}, ""},
        {{"vexo-yarn", "-style", "/tmp/a b.fil"}, "/tmp/a b.fil"},
        {{"vexo-yarn", "file:///tmp/c%20d.fil"}, "/tmp/c d.fil"},
        {{"vexo-yarn", "/tmp/x/../e.fil"}, "/tmp/e.fil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLineYarnFile(c.args), c.file) << c.args.join(' ').toStdString();
    Create();
    const std::string good = home.Path() + "/chine.fil", junk = home.Path() + "/junk.fil";
    SetYarnModelDefaults();
    YarnType = ykChine;
    ASSERT_TRUE(SaveYarnFile(good));
    SetYarnModelDefaults();
    testsupport::WriteFile(junk, std::vector<uint8_t>(64, 'x'));
    EXPECT_FALSE(window->OpenCommandLine({"vexo-yarn", QString::fromStdString(junk)}));
    EXPECT_EQ(dialogs.LastText(), resources::MessageText("Main", "IDS_593"));
    dialogs.messages.clear();
    EXPECT_TRUE(window->OpenCommandLine({"vexo-yarn", QString::fromStdString(good)})) << dialogs.LastText();
    EXPECT_EQ(YarnType, ykChine);
    EXPECT_TRUE(window->TypeActions[ykChine]->isChecked());
    EXPECT_FALSE(window->ImageEn1->picture.isNull());
    EXPECT_EQ(window->RecentMenu1.Items().front(), good);
}

namespace {
// The share of a picture's opaque pixels in which the channel Which (0 red,
// 1 green, 2 blue) leads the other two by 40.
double ShareLedBy(const QImage& img, int which)
{
    int lead = 0, opaque = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAlpha(p) < 128)
                continue;
            ++opaque;
            const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
            if (c[which] > c[(which + 1) % 3] + 40 && c[which] > c[(which + 2) % 3] + 40)
                ++lead;
        }
    return opaque ? double(lead) / opaque : 0;
}
} // namespace

// A file of every kind opened through the window shows its own yarn in the
// strip, never the one before it; the colours alternate so a stale strip fails.
TEST_F(MainWindowFixture, EveryKindOpenedShowsItsYarn)
{
    Create();
    window->resize(1200, 800);
    window->show();
    data::ScreenCalibrationWidth = 50;
    const uint32_t colours[3] = {LabPixel(128, 128 + 60, 128 + 45), LabPixel(140, 128 - 60, 128 + 40),
                                 LabPixel(90, 128 + 20, 128 - 70)};
    auto solid = [](uint32_t lab) {
        auto p = std::make_unique<TDibImage>();
        EXPECT_TRUE(imaging::NewDib32(p.get(), 40, 20));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                std::memcpy(p->ScanLine(y) + 4 * x, &lab, 4);
        return p;
    };
    std::vector<std::string> files;
    for (int kind = 0; kind < YarnKindCount; ++kind) {
        const uint32_t lab = colours[kind % 3] | 0xFF000000u;
        SetYarnModelDefaults();
        YarnType = kind;
        YarnColors[0] = MakeYarnColorSlot(lab & 0xFFFFFFu, YarnEditors.ContrastEdit);
        CurrentYarnPicture = solid(lab);
        ComponentYarnImages[0] = kind == ykJaspe ? solid(lab) : nullptr;
        if (kind == ykTexture || kind == ykFancy)
            TextureSourcePicture = solid(lab);
        files.push_back(home.Path() + "/kind" + std::to_string(kind) + ".fil");
        ASSERT_TRUE(SaveYarnFile(files.back())) << kind;
    }
    CurrentYarnPicture.reset();
    WizardYarnPicture.reset();
    for (int kind = 0; kind < YarnKindCount; ++kind) {
        SCOPED_TRACE(kind);
        window->RecentMenu1Click(files[size_t(kind)]);
        EXPECT_EQ(YarnType, kind);
        EXPECT_TRUE(window->TypeActions[size_t(kind)]->isChecked());
        const QImage shown = window->ImageEn1->picture;
        ASSERT_FALSE(shown.isNull());
        EXPECT_GT(ShareLedBy(shown, kind % 3 == 0 ? 0 : kind % 3 == 1 ? 1 : 2), 0.5);
    }
    for (auto& p : ComponentYarnImages)
        p.reset();
    TextureSourcePicture.reset();
    WizardYarnPicture.reset();
}

// Magnified, the strip interpolates between source pixels (triangle filter,
// centre i / scale, weights 1 - |x|): a black and a white pixel at 8 x give a
// ramp, not two hard squares.
TEST(YarnView, MagnifiedStripIsARampNotBlocks)
{
    TYarnView view(nullptr);
    QImage picture(2, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(1, 0, qRgb(255, 255, 255));
    view.resize(100, 16 + 8);
    view.SetPicture(picture);
    view.grab();
    const QImage& strip = view.Strip();
    ASSERT_EQ(strip.size(), QSize(16, 8));
    std::vector<int> row;
    for (int x = 0; x < strip.width(); ++x)
        row.push_back(qRed(strip.pixel(x, 4)));
    EXPECT_EQ(row.front(), 0);
    EXPECT_EQ(row.back(), 255);
    int steps = 0;
    for (size_t i = 1; i < row.size(); ++i) {
        EXPECT_GE(row[i], row[i - 1]) << i;
        steps += row[i] != row[i - 1];
        EXPECT_LE(row[i] - row[i - 1], 40) << i; // no jump from black to white
    }
    EXPECT_GE(steps, 7);
    EXPECT_NEAR(row[4], 128, 16); // half-way between the two centres
}

// A long yarn picture is scaled only as far as the view shows it; what shows
// is the same as scaling it whole.
TEST(YarnView, LongPictureIsScaledOnlyWhereItShows)
{
    QImage picture(3000, 20, QImage::Format_ARGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 3000; ++x)
            picture.setPixel(x, y, qRgb((x * 7) % 256, (y * 13) % 256, x % 2 ? 200 : 40));
    TYarnView whole(nullptr), view(nullptr);
    whole.resize(24000, 16 + 160);
    view.resize(400, 16 + 160);
    whole.SetPicture(picture);
    view.SetPicture(picture);
    whole.grab();
    view.grab();
    ASSERT_EQ(whole.Strip().width(), 24000);
    ASSERT_GE(view.Strip().width(), 400);
    EXPECT_LE(view.Strip().width(), 440);
    for (int y : {0, 77, 159})
        for (int x = 0; x < 400; x += 3)
            ASSERT_EQ(view.Strip().pixel(x, y), whole.Strip().pixel(x, y)) << x << "," << y;
}

// The yarn strip scales the picture to the view's height with a smooth filter,
// shows its alpha over the background, and renders again only when the picture
// or the size changes.
TEST(YarnView, StripScalesComposesAndKeepsItsRendering)
{
    TYarnView view(nullptr);
    // 8 x 40: opaque red left half, opaque blue right half, one transparent column.
    QImage picture(8, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 8; ++x)
            picture.setPixel(x, y, x == 7 ? qRgba(0, 255, 0, 0) : x < 4 ? qRgb(220, 30, 30) : qRgb(30, 30, 220));
    view.resize(300, 16 + 40 * 3); // three times the picture's height
    view.SetPicture(picture);
    view.grab();
    const QImage& strip = view.Strip();
    ASSERT_EQ(strip.size(), QSize(24, 120));
    const QRgb bg = TYarnView::Background().rgb();
    // Inside each half the colour as it is; the transparent column shows the
    // background; between red and blue a blend of the two.
    EXPECT_EQ(strip.pixel(3, 15) & 0xFFFFFF, qRgb(220, 30, 30) & 0xFFFFFF);
    EXPECT_EQ(strip.pixel(16, 15) & 0xFFFFFF, qRgb(30, 30, 220) & 0xFFFFFF);
    EXPECT_EQ(strip.pixel(23, 15) & 0xFFFFFF, bg & 0xFFFFFF);
    const QColor mid = QColor::fromRgb(strip.pixel(11, 15));
    EXPECT_GT(mid.red(), 30);
    EXPECT_LT(mid.red(), 220);
    EXPECT_GT(mid.blue(), 30);
    EXPECT_LT(mid.blue(), 220);

    const int renders = view.RenderCount();
    EXPECT_EQ(renders, 1);
    view.grab();
    EXPECT_EQ(view.RenderCount(), renders); // nothing changed: composed from the kept rendering
    EXPECT_EQ(view.Strip().pixel(3, 15) & 0xFFFFFF, qRgb(220, 30, 30) & 0xFFFFFF);
    view.resize(300, 16 + 40 * 5);
    view.grab();
    EXPECT_EQ(view.Strip().size(), QSize(40, 200));
    view.SetPicture(QImage());
    view.grab();
    EXPECT_TRUE(view.Strip().isNull());
}

// A new picture of the same size is drawn into the kept rendering: what the
// view paints is the new picture, not the background (the pixmap of the last
// paint may share the strip's pixels).
TEST(YarnView, NewPictureOfTheSameSizeIsPainted)
{
    TYarnView view(nullptr);
    view.resize(300, 16 + 20 * 4);
    auto plain = [](QRgb c) {
        QImage picture(500, 20, QImage::Format_ARGB32);
        picture.fill(c);
        return picture;
    };
    view.SetPicture(plain(qRgb(220, 30, 30)));
    QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixel(150, 8 + 40) & 0xFFFFFF, qRgb(220, 30, 30) & 0xFFFFFF);
    view.SetPicture(plain(qRgb(30, 30, 220)));
    shown = view.grab().toImage();
    EXPECT_EQ(shown.pixel(150, 8 + 40) & 0xFFFFFF, qRgb(30, 30, 220) & 0xFFFFFF);
    EXPECT_EQ(view.Strip().pixel(150, 40) & 0xFFFFFF, qRgb(30, 30, 220) & 0xFFFFFF);
}

TEST_F(MainWindowFixture, FancyWizardOpensOnceAndTakesTheTexturePictureAtEveryUse)
{
    Create();
    window->show();
    ASSERT_TRUE(window->ActFancyWizard->isEnabled());
    TextureSourcePicture.reset();
    window->ActFancyWizard->trigger();
    TFancyForm* fancy = window->FancyForm;
    ASSERT_NE(fancy, nullptr);
    EXPECT_TRUE(window->ColorGridPanel->isHidden());
    EXPECT_FALSE(fancy->WorkPicture); // no texture picture: nothing to take
    EXPECT_FALSE(fancy->CanUndo);

    // With a texture picture: its RGB copy, the limits, an undo pair. The
    // printer profile maps each byte triple to itself.
    const auto printer = yarntest::IdentityProfile();
    colour::TCMProfile* const previous = YarnPrinterProfile;
    YarnPrinterProfile = printer.get();
    TextureSourcePicture = std::make_unique<TDibImage>();
    ASSERT_TRUE(imaging::NewDib32(TextureSourcePicture.get(), 6, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            std::memcpy(TextureSourcePicture->ScanLine(y) + 4 * x, "\x80\x80\x80\xFF", 4);
    YarnTopRow = 1;
    YarnBottomRow = 3;
    window->ActFancyWizard->trigger();
    EXPECT_EQ(window->FancyForm, fancy); // brought to the front, not made again
    ASSERT_TRUE(IsFancyPicture(fancy->WorkPicture.get())) << dialogs.LastText();
    EXPECT_EQ(fancy->WorkPicture->Width(), 6);
    EXPECT_EQ(fancy->WorkPicture->Height(), 5);
    EXPECT_EQ(FancyPixel(*fancy->WorkPicture, 2, 2) >> 24, 255u);
    EXPECT_EQ(CoreLimitUp, 1);
    EXPECT_EQ(CoreLimitDown, 3);
    EXPECT_TRUE(fancy->CanUndo);
    EXPECT_EQ(fancy->UndoIndex, 1);
    EXPECT_TRUE(fancy->CrayonCheckLayer->Active());
    window->MdiArea->activeSubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->FancyForm, nullptr);
    TextureSourcePicture.reset();
    YarnPrinterProfile = previous;
}

TEST_F(MainWindowFixture, SlubAndSpaceDyeWizardsOpenOnceInTheMdiArea)
{
    Create();
    window->show();
    ASSERT_TRUE(window->ActSlubWizard->isEnabled());
    ASSERT_TRUE(window->ActSpaceDyeWizard->isEnabled());
    window->ActSlubWizard->trigger();
    ASSERT_NE(window->SlubForm, nullptr);
    EXPECT_FALSE(window->ActShowColorGrid->isChecked());
    EXPECT_TRUE(window->ColorGridPanel->isHidden());
    TSlubForm* slub = window->SlubForm;
    window->ActSpaceDyeWizard->trigger();
    ASSERT_NE(window->SpaceDyeForm, nullptr);
    window->ActSlubWizard->trigger();
    EXPECT_EQ(window->SlubForm, slub); // brought to the front, not made again
    EXPECT_EQ(window->MdiArea->activeSubWindow()->widget(), slub);
    // Closing clears the reference; the next use makes a new window.
    window->MdiArea->activeSubWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->SlubForm, nullptr);
    EXPECT_NE(window->SpaceDyeForm, nullptr);
}
