// The main window's commands around the yarn, on the offscreen platform with
// scripted dialogs: the colour library and its list, drops on the colour
// grid, the jaspé double-click, re-saving yarn files, technical data, default
// folders and the data export.
#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "data/YarnFile.h"
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "platform/Dialogs.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"
#include "resources/Cursors.h"
#include "resources/Messages.h"
#include "yarn/ColorListBox.h"
#include "yarn/DataExport.h"
#include "yarn/DataF.h"
#include "yarn/MainF.h"
#include "yarn/PrefF.h"

#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace yarn;

namespace {

// Builds one library colour from a name and its L, a and b values; the caller owns the result and
// hands it to the list it fills.
std::unique_ptr<colour::TColorLib> Colour(const char* name, long double L, long double a, long double b)
{
    auto c = std::make_unique<colour::TColorLib>();
    c->Name = name;
    c->L = L;
    c->A = a;
    c->B = b;
    return c;
}

// Gives every test a main window over an empty colour library, a data folder with a Yarns
// subfolder under a temporary home, French texts, and scripted dialogs. TearDown clears the shared
// model state again.
class YarnCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.SetHome(home.Path());
        RunRegistrationTools = false;
        // The tests compare French texts such as the find prompt and the technical-data title, so
        // the language is set before any window is made.
        resources::SetActiveLanguage(resources::lgFrench);
        // The library starts empty in each test: the first test expects the find command to be
        // disabled before any library is opened.
        data::ColorLibrary.clear();
        data::ColorLibraryFile.clear();
        // File dialogs are expected to start in DataFolder + "/Yarns", and the component yarn is
        // saved there. The folder is created so that those saves have somewhere to go.
        data::DataFolder = home.Path() + "/designs";
        data::YarnFolderName = "Yarns";
        platform::ForceDirectories(data::DataFolder + "/Yarns");
        // The window is made last, once the language, library and folders are in place.
        window = std::make_unique<TFrmMain>();
        // A fixed size gives the colour grid room on screen, so that Cell() finds real positions
        // for the drop tests.
        window->resize(1200, 800);
    }
    void TearDown() override
    {
        // The window goes first, and the posted deferred deletes are run at once. Objects it
        // scheduled for deletion are then gone before the globals are cleared and the next test
        // builds its own window.
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        data::ColorLibrary.clear();
        data::ColorLibraryFile.clear();
        data::DataFolder.clear();
        data::YarnFolderName.clear();
        // Tests set these shared pictures and streams directly. Without this reset, a picture from
        // one test would still be there in the next.
        CurrentYarnPicture.reset();
        ExportYarnPicture.reset();
        SimulationYarnPicture.reset();
        YarnHandOverStream.reset();
        for (auto& p : ComponentYarnImages)
            p.reset();
    }
    // The colours are always written in this order, and the tests rely on it. "Bleu Nuit" is row 1
    // for the find test, and colour 0 (L 50, a 60, b 40) is the one dragged.
    std::string Library(const std::string& name)
    {
        colour::TColorLibList list;
        list.push_back(Colour("Rouge Vif", 50, 60, 40));
        list.push_back(Colour("Bleu Nuit", 20, 10, -45));
        list.push_back(Colour("Vert Amande", 80, -30, 25));
        const std::string file = home.File(name);
        colour::SaveColorLibList(list, file);
        return file;
    }
    // Reads the list box's texts in row order, so that they can be compared with the library as
    // written.
    std::vector<std::string> ListItems() const
    {
        std::vector<std::string> items;
        for (int i = 0; i < window->ColorListBox->count(); ++i)
            items.push_back(window->ColorListBox->item(i)->text().toStdString());
        return items;
    }
    // Looks up a message of the "Main" section in the active language. Tests match shown messages
    // against it rather than against literal text.
    std::string Text(const char* id) { return resources::MessageText("Main", id); }
    // The centre of a colour-grid cell in viewport coordinates.
    QPoint Cell(int row, int column) { return window->ColorGrid->visualRect(window->ColorGrid->model()->index(row, column)).center(); }

    testsupport::TempDir home;
    // Answers dialogs from its queues (fileNames, inputs, folders, fileNameLists) and records
    // messages and prompts. The tests treat an empty queue as a cancelled dialog.
    platform::TScopedScriptedDialogs dialogs;
    std::unique_ptr<TFrmMain> window;

private:
    testsupport::ScopedEnv env;
};

} // namespace

// A good library fills the list, the captions and the setting; a damaged one
// keeps all of them and says why.
TEST_F(YarnCommands, OpeningALibraryKeepsTheOldOneWhenTheNewOneIsDamaged)
{
    const std::string good = Library("good.clr");
    // Find has nothing to search until a library is loaded.
    EXPECT_FALSE(window->ActfindColor->isEnabled());
    dialogs.fileNames = {good};
    window->ActOpenPalette->trigger();
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"Rouge Vif", "Bleu Nuit", "Vert Amande"}));
    EXPECT_EQ(data::ColorLibrary.size(), 3u);
    // The caption shows only the file's name, while the setting below keeps the full path.
    EXPECT_EQ(window->LibraryFilename->text().toStdString(), "good.clr");
    // Only the leading digit of the count caption is checked, so any wording after the number is
    // allowed.
    EXPECT_EQ(window->ColorCountTxt->text().left(1).toStdString(), "3");
    EXPECT_TRUE(window->ActShowPalette->isChecked());
    EXPECT_TRUE(window->ActfindColor->isEnabled());
    platform::TIniFile ini(SettingsFolder + data::SettingsFileName);
    EXPECT_EQ(ini.ReadString("Color Lib", "Name", ""), good);

    // Cut inside the second colour, and a file that is no library at all.
    std::vector<uint8_t> bytes = testsupport::ReadFile(good);
    // Keeping half the bytes leaves a file that starts like a library but ends inside a colour
    // record.
    bytes.resize(bytes.size() / 2);
    const std::string damaged = home.File("damaged.clr");
    testsupport::WriteFile(damaged, bytes);
    const std::string other = home.File("other.clr");
    testsupport::WriteFile(other, {0x7F, 0x01, 0x02});
    for (const std::string& bad : {damaged, other}) {
        dialogs.messages.clear();
        dialogs.fileNames = {bad};
        window->ActOpenPalette->trigger();
        // Each bad file gives exactly one message, and the list, the library, its file name, the
        // caption and the stored setting all still show the good library.
        ASSERT_EQ(dialogs.messages.size(), 1u) << bad;
        // The message is the IDS_621 text followed directly by the path that failed.
        EXPECT_NE(dialogs.LastText().find(Text("IDS_621") + bad), std::string::npos);
        EXPECT_EQ(ListItems().size(), 3u);
        EXPECT_EQ(data::ColorLibrary.size(), 3u);
        EXPECT_EQ(data::ColorLibraryFile, good);
        EXPECT_EQ(window->LibraryFilename->text().toStdString(), "good.clr");
        EXPECT_EQ(platform::TIniFile(SettingsFolder + data::SettingsFileName).ReadString("Color Lib", "Name", ""), good);
    }
    // Cancel changes nothing.
    dialogs.messages.clear();
    // The fileNames queue is now empty, so this open is a cancel and must show nothing.
    window->ActOpenPalette->trigger();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(data::ColorLibrary.size(), 3u);
}

// The start-up's list update reaches the panel through the sink.
TEST_F(YarnCommands, TheDataModulesLibraryUpdateFillsThePanel)
{
    // Loads the library without the window, so only the data module's update can fill the list.
    data::LoadColorLibrary(Library("start.clr"));
    ASSERT_EQ(data::ColorLibrary.size(), 3u);
    TDM dm;
    dm.UpdateColorLibraryList();
    EXPECT_EQ(ListItems().size(), 3u);
    EXPECT_EQ(window->LibraryFilename->text().toStdString(), "start.clr");
}

TEST_F(YarnCommands, FindSelectsTheFirstNameThatContainsTheTextInAnyCase)
{
    dialogs.fileNames = {Library("lib.clr")};
    window->ActOpenPalette->trigger();
    // Upper case "NUIT" still finds "Bleu Nuit" at row 1: matching is by containment, ignoring
    // case.
    dialogs.inputs = {"NUIT"};
    window->ActfindColor->trigger();
    ASSERT_EQ(dialogs.prompts.size(), 1u);
    // The prompt is recorded as title and label joined by "|".
    EXPECT_EQ(dialogs.prompts[0], "Recherche de coloris|Nom : ");
    EXPECT_EQ(window->ColorListBox->currentRow(), 1);
    dialogs.inputs = {"a"}; // "Vert Amande" is the first with an "a"
    window->ActfindColor->trigger();
    EXPECT_EQ(window->ColorListBox->currentRow(), 2);
    // A name that matches nothing shows a message and leaves the selection on row 2.
    dialogs.inputs = {"jaune"};
    window->ActfindColor->trigger();
    EXPECT_EQ(dialogs.LastText(), "Pas de nom de coloris ressemblant !");
    EXPECT_EQ(window->ColorListBox->currentRow(), 2);
    // Cancelled: nothing.
    dialogs.messages.clear();
    // With no input queued, the prompt counts as cancelled: no message follows.
    window->ActfindColor->trigger();
    EXPECT_TRUE(dialogs.messages.empty());
}

// A drag of library colour 0 sets the drag state and its cursor; a drop on
// column 1 of a colour row takes it; anywhere else nothing changes.
TEST_F(YarnCommands, DroppingALibraryColourOnlyOnAColourCell)
{
    dialogs.fileNames = {Library("lib.clr")};
    window->ActOpenPalette->trigger();
    window->show();
    // Two colours: grid rows 0 and 1 are shown, and row 2 is beyond the count.
    static_cast<QDoubleSpinBox*>(window->Editors.at("fil_nbcolor"))->setValue(2);
    // Lets the value change reach the grid before cells are located.
    QCoreApplication::processEvents();

    // Index 3 is past the three library colours, so no drag is prepared.
    EXPECT_FALSE(TColorListBox::PrepareDrag(3));
    ASSERT_TRUE(TColorListBox::PrepareDrag(0));
    // a and b are stored offset by 128: 60 + 128 = 188 and 40 + 128 = 168.
    EXPECT_EQ(DragLab, (std::array<uint8_t, 3>{128, 188, 168})); // 50 x 2.55 = 127.5 rounds to 128
    EXPECT_EQ(PickerColorName, "Rouge Vif");
    EXPECT_TRUE(resources::HasScreenCursor(999));

    std::unique_ptr<QMimeData> mime(MakeLibraryColorMime(DragLab, PickerColorName));
    // Snapshots taken so that every refused drop can be shown to change nothing.
    const auto before = YarnColors;
    const auto namesBefore = YarnColorNames;
    // Column 0 and 2 of a colour row, column 1 of a hidden row, other data.
    EXPECT_FALSE(window->ColorGridDrop(Cell(0, 0), mime.get()));
    EXPECT_FALSE(window->ColorGridDrop(Cell(1, 2), mime.get()));
    // A point outside the viewport hits no cell.
    EXPECT_FALSE(window->ColorGridDrop(QPoint(-5, -5), mime.get()));
    // Plain text mime data is refused even on the one valid cell.
    QMimeData text;
    text.setText("Rouge Vif");
    EXPECT_FALSE(window->ColorGridDrop(Cell(1, 1), &text));
    window->ColorGrid->setRowHidden(2, false); // a row beyond the count, shown by mistake
    EXPECT_FALSE(window->ColorGridDrop(Cell(2, 1), mime.get()));
    EXPECT_EQ(YarnColors[0].Base, before[0].Base);
    EXPECT_EQ(YarnColors[1].Base, before[1].Base);
    EXPECT_EQ(YarnColorNames, namesBefore);

    // Column 1 of shown colour row 1 accepts: the slot takes the dragged Lab with full alpha and
    // the library name, and its light shade is derived from the base with YarnContrast.
    EXPECT_TRUE(window->ColorGridDrop(Cell(1, 1), mime.get()));
    EXPECT_EQ(YarnColors[1].Base, LabPixel(128, 188, 168, 255));
    EXPECT_EQ(YarnColors[1].Light, LighterPixel(YarnColors[1].Base, YarnContrast));
    EXPECT_EQ(YarnColorNames[1], "Rouge Vif");
    EXPECT_EQ(window->ColorGrid->item(1, 1)->text().toStdString(), "Rouge Vif");
    // Only the target slot changes; slot 0 keeps its colour.
    EXPECT_EQ(YarnColors[0].Base, before[0].Base);
    EXPECT_TRUE(window->YarnModified);
}

// A jaspé slot takes a component yarn; its cell shows the file's name and the
// component's mean colour. Other kinds go to the colour picker with the cell's
// name.
TEST_F(YarnCommands, DoubleClickLoadsAComponentYarnOrOpensThePicker)
{
    // A red component yarn.
    ExportYarnPicture = std::make_unique<TDibImage>();
    // A 40-pixel-wide strip at the yarn strip height. Every pixel gets the same reddish Lab, so
    // the mean colour is that Lab.
    ASSERT_TRUE(ExportYarnPicture->NewImage(40, YarnStripHeight, 32, 0, 0, 0, false, nullptr));
    for (int y = 0; y < YarnStripHeight; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint32_t px = LabPixel(120, 190, 170, 255);
            std::memcpy(ExportYarnPicture->ScanLine(y) + 4 * x, &px, 4);
        }
    // The file's name without folder or extension becomes the slot's colour name.
    const std::string y2t = data::DataFolder + "/Yarns/Rouge ply.y2t";
    ASSERT_TRUE(SaveComponentYarn(y2t, 0));
    // Only the jaspé kind makes the double-click load a component file.
    window->TypeActions[ykJaspe]->trigger();
    ASSERT_EQ(YarnType, ykJaspe);
    dialogs.fileNames = {y2t};
    // Double-clicking slot 0 in column 1 uses the queued file.
    emit window->ColorGrid->cellDoubleClicked(0, 1);
    ASSERT_TRUE(ComponentYarnImages[0] && ComponentYarnImages[0]->HasImage()) << dialogs.LastText();
    EXPECT_EQ(dialogs.fileDialogStarts.back(), data::DataFolder + "/Yarns");
    EXPECT_EQ(YarnColorNames[0], "Rouge ply");
    EXPECT_EQ(window->ColorGrid->item(0, 1)->text().toStdString(), "Rouge ply");
    const QColor cell = window->ColorGrid->item(0, 1)->background().color();
    // The cell background is the component's mean colour, so red must clearly exceed green.
    EXPECT_GT(cell.red(), cell.green() + 60);
    // Cancelled: nothing more.
    emit window->ColorGrid->cellDoubleClicked(0, 1);
    EXPECT_EQ(YarnColorNames[0], "Rouge ply");

    // A plied yarn: the picker gets the slot's colour and the cell's name.
    window->TypeActions[ykMouline]->trigger();
    // The name is put into the model and shown, so that the picker can be checked to receive the
    // cell's name.
    YarnColorNames[0] = "Ancien";
    window->RefreshFromModel();
    std::string seenName;
    std::array<uint8_t, 3> seenLab{};
    const uint32_t base = YarnColors[0].Base;
    // Stands in for the colour picker. It sees the slot's name and PickerLab, then returns true
    // with a new Lab and name, which the slot takes.
    ChooseYarnColor = [&](uint32_t& lab, std::string& name) {
        seenName = name;
        seenLab = PickerLab;
        lab = LabPixel(200, 100, 90, 255);
        name = "Nouveau";
        return true;
    };
    emit window->ColorGrid->cellDoubleClicked(0, 1);
    // The hook captures locals by reference; clearing it keeps later code from calling into a
    // finished test.
    ChooseYarnColor = nullptr;
    EXPECT_EQ(seenName, "Ancien");
    // PickerLab holds the low three bytes of the base pixel, lowest byte first.
    EXPECT_EQ(seenLab, (std::array<uint8_t, 3>{uint8_t(base), uint8_t(base >> 8), uint8_t(base >> 16)}));
    EXPECT_EQ(YarnColors[0].Base, LabPixel(200, 100, 90, 255));
    EXPECT_EQ(YarnColorNames[0], "Nouveau");
}

// Three yarn files of an older version, the second damaged: the good ones are
// rewritten in the present version, the damaged one stays byte for byte and
// is named once.
TEST_F(YarnCommands, UpdateRewritesGoodFilesAndLeavesTheDamagedOne)
{
    const std::string dir = data::DataFolder + "/Yarns/";
    const std::string a = dir + "a.fil", b = dir + "b.fil", c = dir + "c.fil";
    for (const std::string& f : {a, b, c}) {
        SetYarnModelDefaults();
        // Each file stores its own path here, which shows afterwards which yarn the window loaded
        // last.
        YarnTechnicalData[2] = f; // each its own yarn
        ASSERT_TRUE(SaveYarnFile(f));
        std::vector<uint8_t> bytes = testsupport::ReadFile(f);
        // Byte 24 holds the format version; the saver writes 21.
        ASSERT_EQ(bytes[24], 21);
        bytes[24] = 20; // the layout of a version-20 plied yarn is the same
        if (f == b)
            bytes.resize(bytes.size() - bytes.size() / 3);
        testsupport::WriteFile(f, bytes);
    }
    const std::vector<uint8_t> damaged = testsupport::ReadFile(b);
    dialogs.fileNameLists = {{a, b, c}};
    // Three files are chosen; the return counts the two that were rewritten.
    EXPECT_EQ(window->ActUpdateExecute(), 2);
    EXPECT_EQ(dialogs.fileDialogStarts.back(), data::DataFolder + "/Yarns");
    EXPECT_EQ(testsupport::ReadFile(b), damaged);
    for (const std::string& f : {a, c}) {
        const std::vector<uint8_t> bytes = testsupport::ReadFile(f);
        ASSERT_GT(bytes.size(), 24u);
        // The rewritten files carry the present version again.
        EXPECT_EQ(bytes[24], 21) << f;
    }
    // Counts the messages that begin with the IDS_77 text: exactly one, naming b's path, and it is
    // the last message shown.
    int named = 0;
    for (const auto& m : dialogs.messages)
        named += m.text.rfind(Text("IDS_77"), 0) == 0 ? 1 : 0;
    EXPECT_EQ(named, 1);
    EXPECT_EQ(dialogs.messages.back().text, Text("IDS_77") + b);
    // The yarn of the last file is the one shown.
    EXPECT_EQ(YarnTechnicalData[2], c);
    // Loading files for rewriting leaves the shown yarn unmodified.
    EXPECT_FALSE(window->YarnModified);
}

TEST_F(YarnCommands, TechnicalDataRoundTrip)
{
    // Entry i holds "v" + i, so each row's text tells which entry it shows.
    for (int i = 0; i < YarnTechnicalDataCount; ++i)
        YarnTechnicalData[size_t(i)] = "v" + std::to_string(i);
    YarnDyed = false;
    TDataForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Données techniques spécifiques");
    ASSERT_EQ(form.Grid1->rowCount(), 20);
    ASSERT_EQ(form.Grid1->columnCount(), 2);
    // Labels and the texts they show, in the grid's order.
    EXPECT_EQ(form.Grid1->item(0, 0)->text().toStdString(), "Description");
    EXPECT_EQ(form.Grid1->item(0, 1)->text().toStdString(), "v2");
    EXPECT_EQ(form.Grid1->item(1, 1)->text().toStdString(), "v0");
    EXPECT_EQ(form.Grid1->item(2, 1)->text().toStdString(), "v1");
    EXPECT_EQ(form.Grid1->item(3, 0)->text().toStdString(), "Code Barre");
    EXPECT_EQ(form.Grid1->item(3, 1)->text().toStdString(), "v3");
    EXPECT_EQ(form.Grid1->item(12, 0)->text().toStdString(), "Fil teint");
    EXPECT_EQ(form.Grid1->item(12, 1)->text().toStdString(), "Non");
    EXPECT_EQ(form.Grid1->item(13, 1)->text().toStdString(), "v12");
    EXPECT_EQ(form.Grid1->item(19, 0)->text().toStdString(), "Type de l'article");
    EXPECT_EQ(form.Grid1->item(19, 1)->text().toStdString(), "v18");
    // Labels are read-only. Values are editable, except the dyed cell, which is changed through
    // its check state.
    EXPECT_FALSE(form.Grid1->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(form.Grid1->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(form.Grid1->item(12, 1)->flags() & Qt::ItemIsEditable);

    form.Grid1->item(0, 1)->setText("Fil d'été, 2/28");
    form.Grid1->item(19, 1)->setText("Tissu");
    // Checking the dyed cell changes its text to "Oui" right away.
    form.Grid1->item(12, 1)->setCheckState(Qt::Checked);
    EXPECT_EQ(form.Grid1->item(12, 1)->text().toStdString(), "Oui");
    // OK writes every value row back to its entry; untouched entries keep their texts.
    form.OKClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(YarnTechnicalData[2], "Fil d'été, 2/28");
    EXPECT_EQ(YarnTechnicalData[18], "Tissu");
    EXPECT_EQ(YarnTechnicalData[0], "v0");
    EXPECT_TRUE(YarnDyed);
    // Saved and read back through a yarn file.
    const std::string f = home.File("data.fil");
    ASSERT_TRUE(SaveYarnFile(f));
    // The model is cleared so that only the file can bring the values back.
    YarnTechnicalData = {};
    YarnDyed = false;
    ASSERT_TRUE(OpenYarnFile(f));
    EXPECT_EQ(YarnTechnicalData[2], "Fil d'été, 2/28");
    EXPECT_TRUE(YarnDyed);
    // In English, and cancelled: nothing is written.
    resources::SetActiveLanguage(resources::lgEnglish);
    TDataForm english;
    EXPECT_EQ(english.Grid1->item(12, 1)->text().toStdString(), "Yes");
    EXPECT_EQ(english.Grid1->item(14, 0)->text().toStdString(), "Stock unit code");
    english.Grid1->item(0, 1)->setText("changed");
    // Rejecting leaves the edited text unwritten.
    english.reject();
    EXPECT_EQ(YarnTechnicalData[2], "Fil d'été, 2/28");
}

TEST_F(YarnCommands, DefaultFoldersStoreTheYarnFolderRelativeToTheDataFolder)
{
    // Inside the data folder: "Yarns". A sibling folder climbs with "..". The same folder, with or
    // without a trailing slash, is ".".
    EXPECT_EQ(RelativeFolder("/d/designs", "/d/designs/Yarns"), "Yarns");
    EXPECT_EQ(RelativeFolder("/d/designs", "/d/other/Yarns"), "../other/Yarns");
    EXPECT_EQ(RelativeFolder("/d/designs/", "/d/designs"), ".");

    TPrefFrom form;
    // The form shows full paths, built from the stored folder name.
    EXPECT_EQ(form.DEMain->text().toStdString(), data::DataFolder);
    EXPECT_EQ(form.DEYarns->text().toStdString(), data::DataFolder + "/Yarns");
    // The yarn folder chosen through the browse button, outside the data folder.
    const std::string outside = home.Path() + "/shared/fils";
    // Queued folder for the browse dialog: home/shared/fils is outside home/designs.
    dialogs.folders = {outside};
    form.DEYarnsBrowse->click();
    EXPECT_EQ(form.DEYarns->text().toStdString(), outside);
    form.OKClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // Stored relative to the data folder: from home/designs to home/shared/fils is
    // "../shared/fils".
    EXPECT_EQ(data::YarnFolderName, "../shared/fils");
    platform::TIniFile ini(SettingsFolder + data::SettingsFileName);
    EXPECT_EQ(ini.ReadString("Datas", "Folder", ""), data::DataFolder);
    EXPECT_EQ(ini.ReadString("Datas", "Yarns", ""), "../shared/fils");
    // The next time the dialog shows what was stored.
    TPrefFrom again;
    // A new form turns the relative setting back into the full path.
    EXPECT_EQ(again.DEYarns->text().toStdString(), outside);
    // A cancelled browse keeps the text.
    again.DEMainBrowse->click();
    EXPECT_EQ(again.DEMain->text().toStdString(), data::DataFolder);
}

// The one record as CSV: every column, quoting where needed.
TEST_F(YarnCommands, ExportWritesTheRecordAsCsv)
{
    // Fields are quoted only for a comma, a quote or a line break, and inner quotes are doubled.
    EXPECT_EQ(CsvField("plain"), "plain");
    EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
    EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");

    SetYarnModelDefaults();
    // The name column takes the file name without folder or extension. Its comma makes it quoted.
    YarnFileName = "/somewhere/Rouge, 2 bouts.fil";
    YarnType = ykMouline;
    YarnEditors.fil_titre = 28.5;
    YarnEditors.TitreCb = 0;
    YarnEditors.fil_prix = 12.5;
    YarnEditors.fil_torsion = 450;
    YarnEditors.fil_nbcolor = 2;
    YarnEditors.RG_sens_fil = 1;
    // The first row is the grid's header. The others become "60 Coton|40 Laine".
    GrilleMatiereCells = {{"Qtité", "Matiere"}, {"60", "Coton"}, {"40", "Laine"}};
    for (int i = 0; i < YarnTechnicalDataCount; ++i)
        YarnTechnicalData[size_t(i)] = "t" + std::to_string(i);
    // A quote in an entry makes its field quoted, with the quotes doubled.
    YarnTechnicalData[12] = "dit \"fin\"";
    YarnDyed = true;
    CurrentYarnPicture.reset();
    // The twist direction text is item 1 of the list, matching RG_sens_fil = 1.
    const std::string twist = TwistDirectionItems.at(1);
    const std::string expected =
        "Name,Type,Twist Direction,Count,Count Unit,Price,NB Colors,Material Code,Color Code,Description,Twist,"
        "Composition,Lab color,BarCode,Color Description,Colour Recipe Code,Colour Recipe Designation,"
        "Commercial Yarn Count,Composition Code,Composition Designation,Family Code,Family Designation,Yarn Dyed,"
        "Observations,Storage Unit Code,Storage Unit Designation,Structure Designation,Technical Observation,"
        "Yarn Type\r\n"
        "\"Rouge, 2 bouts\"," + YarnTypeName(ykMouline) + "," + twist + ",28.5,Nm,12.50,2,t0,t1,t2,450,"
        "60 Coton|40 Laine,16777215,t3,t4,t5,t6,t7,t8,t9,t10,t11,True,\"dit \"\"fin\"\"\",t13,t14,t16,t17,t18\r\n";
    const std::string file = home.File("export.csv");
    std::string error;
    // An empty selection writes every column: a header line, then the one record, each ending in
    // CRLF.
    ASSERT_TRUE(WriteExportCsv(file, {}, error)) << error;
    const std::vector<uint8_t> bytes = testsupport::ReadFile(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);

    // Chosen columns only, through the dialog.
    TDataExportForm form;
    EXPECT_EQ(form.Columns->rowCount(), ExportColumnCount);
    std::vector<bool> some(ExportColumnCount, false);
    // Columns 0, 3 and 22 are Name, Count and Yarn Dyed, in header order.
    some[0] = some[3] = some[22] = true;
    form.SetSelection(some);
    EXPECT_EQ(form.Selection(), some);
    ASSERT_TRUE(WriteExportCsv(file, form.Selection(), error));
    const std::vector<uint8_t> chosen = testsupport::ReadFile(file);
    EXPECT_EQ(std::string(chosen.begin(), chosen.end()), "Name,Count,Yarn Dyed\r\n\"Rouge, 2 bouts\",28.5,True\r\n");
    // With no column chosen, the export button is disabled.
    form.SetSelection(std::vector<bool>(ExportColumnCount, false));
    EXPECT_FALSE(form.ExportBtn->isEnabled());
    // A folder that does not exist: refused, nothing left behind.
    EXPECT_FALSE(WriteExportCsv(home.Path() + "/missing/x.csv", {}, error));
    EXPECT_FALSE(error.empty());
}

// Commands that follow others: on the ribbon and off with their leaders.
TEST_F(YarnCommands, CommandsFollowTheirLeaders)
{
    ExportYarnPicture.reset();
    // The export-image command is enabled only while an export picture exists; the state is read
    // again after each change.
    window->UpdateCommandStates();
    EXPECT_FALSE(window->ActExportImage->isEnabled());
    ExportYarnPicture = std::make_unique<TDibImage>();
    ASSERT_TRUE(ExportYarnPicture->NewImage(4, 20, 32, 0, 0, 0, false, nullptr));
    window->UpdateCommandStates();
    EXPECT_TRUE(window->ActExportImage->isEnabled());
    // The data export follows Save As, and the data import follows Simulate, with no explicit
    // update call.
    window->ActSaveAs->setEnabled(false);
    EXPECT_FALSE(window->ActExportDatas->isEnabled());
    window->ActSaveAs->setEnabled(true);
    EXPECT_TRUE(window->ActExportDatas->isEnabled());
    window->ActSimulate->setEnabled(false);
    EXPECT_FALSE(window->ActImportDatas->isEnabled());
    window->ActSimulate->setEnabled(true);
    EXPECT_TRUE(window->ActImportDatas->isEnabled());
    // No colour-picker action exists on the window.
    EXPECT_EQ(window->findChild<QAction*>("ActColorPicker"), nullptr);
    // The panels' own close buttons uncheck their commands.
    window->show();
    window->ActShowPalette->setChecked(true);
    EXPECT_TRUE(window->ColorsWindow->isVisible());
    // Closing a panel by its own button unchecks its command; checking the command shows the panel
    // again.
    window->ColorsWindow->close();
    EXPECT_FALSE(window->ActShowPalette->isChecked());
    ASSERT_TRUE(window->ActShowColorGrid->isChecked());
    window->ColorGridPanel->close();
    EXPECT_FALSE(window->ActShowColorGrid->isChecked());
    window->ActShowColorGrid->setChecked(true);
    EXPECT_TRUE(window->ColorGridPanel->isVisible());
    // Exporting the picture: the name chosen gets its extension.
    dialogs.fileNames = {data::DataFolder + "/Yarns/brin"};
    // Four 32-bit pixels per row are 16 bytes. Each is filled with 0x80 so the picture has content
    // to write.
    for (int y = 0; y < 20; ++y)
        std::memset(ExportYarnPicture->ScanLine(y), 0x80, 16);
    window->ActExportImage->trigger();
    // The saved file gets the .y2t extension added to the name chosen.
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(data::DataFolder + "/Yarns/brin.y2t"))) << dialogs.LastText();
}
