// The picker's "Bibliotheque" and "Gamme de couleurs" tabs offscreen, driven
// through scripted dialogs, with the shipped screen and printer profiles.

#include "colour/CMProfile.h"
#include "colour/CMProfile_curves.h"
#include "colour/ColorLib.h"
#include "colourtools/ColorLibEdit.h"
#include "colourtools/ColorChart.h"
#include "colourtools/PickerWidgets.h"
#include "colourtools/cpicker.h"
#include "colourtools/cpickerHueRange.h"
#include "colourtools/cpickerLibrary.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "data/YarnModel.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "resources/Messages.h"

#include "PickerLibraryFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QToolBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace colourtools;

using namespace pickertest;

// Exercises the picker's library and hue-range tabs through the Library fixture. Open() returns
// the library tab, Check() ticks a row's box, and the scripted dialogs hand out queued answers,
// inputs and file names in order while recording each message and prompt. Each test then compares
// the global data::ColorLibrary, the ColorLibraryModified flag, the tab's clipboard and the
// settings file with what the list widget shows. Library entries may carry a Curve, so several
// tests assert that deleting, renaming, cutting and pasting keep the curves of the colours that
// survive, while the hue-range copies carry none.
TEST_F(Library, ListsTheLibraryWithItsToolbar)
{
    TLibraryTab& t = Open();
    // The list mirrors the library in library order, and every row is 16 pixels high.
    EXPECT_EQ(ListNames(t.ColorList), LibraryNames());
    EXPECT_EQ(t.ColorList->sizeHintForRow(0), 16);
    EXPECT_EQ(t.SaveFileName, data::ColorLibraryFile);
    // Each pair ties an action to its French caption, and the loop also requires a non-empty
    // tooltip on every action.
    const std::vector<std::pair<QAction*, const char*>> captions = {
        {t.ActAddColor, "Ajouter"},      {t.ActDelete, "Supprimer"}, {t.ActRename, "Renomer"},
        {t.ActSort, "Trier"},            {t.ActCopy, "Copier"},      {t.ActCut, "Couper"},
        {t.ActPaste, "Coller"},          {t.ActFindColor, "Chercher"}, {t.ActSortByhue, "Tri Tonal"},
        {t.ActNew, "Nouveau"},           {t.ActOpen, "Ouvrir"},      {t.ActSave, "Sauver"},
        {t.ActSaveAs, "Sauver en"},      {t.ActCustomizePrinting, "Personnaliser"},
        {t.ActGradient, "Dégradés"},     {t.ActPrint, "Imprimer"},   {t.ActFindMultiInstrument, "QTX"}};
    for (const auto& [action, caption] : captions) {
        EXPECT_EQ(action->text().toStdString(), caption);
        EXPECT_FALSE(action->toolTip().isEmpty()) << caption;
    }
    // The two toolbars together hold the 17 actions plus two separators, hence the subtraction of
    // 2.
    EXPECT_EQ(t.ToolBar->actions().size() + t.ToolBar2->actions().size() - 2, 17); // and two separators
    // Enabling: copy and cut with checked colours, paste with a clipboard,
    // find with items, the chart search with a selection.
    EXPECT_FALSE(t.ActCopy->isEnabled());
    EXPECT_FALSE(t.ActCut->isEnabled());
    EXPECT_FALSE(t.ActPaste->isEnabled());
    EXPECT_TRUE(t.ActFindColor->isEnabled());
    EXPECT_FALSE(form->ActFindInchart->isEnabled());
    // Ticking row 1 (Bleu nuit) sets HasCheckedColors, and that flag is what enables copy and cut.
    Check(t, 1);
    EXPECT_TRUE(t.HasCheckedColors);
    EXPECT_TRUE(t.ActCopy->isEnabled());
    EXPECT_TRUE(t.ActCut->isEnabled());
    // Copying fills the clipboard, and that is the condition for paste.
    t.ActCopyExecute();
    EXPECT_TRUE(t.ActPaste->isEnabled());
    // Selecting a row reports its index to the form through SelectedLibraryColor and enables the
    // chart search there.
    t.ColorList->setCurrentRow(0);
    EXPECT_TRUE(form->ActFindInchart->isEnabled());
    EXPECT_EQ(form->SelectedLibraryColor, 0);
}

TEST_F(Library, DoubleClickTakesTheColour)
{
    TLibraryTab& t = Open();
    // No row is current yet, so a double click only shows the IDS_47 message.
    t.ColorListDblClick();
    EXPECT_EQ(dialogs.LastText(), Fr("IDS_47"));
    t.ColorList->setCurrentRow(1);
    t.ColorListDblClick();
    // Row 1 is Bleu nuit: the form takes its name, L 25, a 10, b -40 and its 36-value curve, and
    // PickerLab follows at once, before OK.
    EXPECT_EQ(form->Edit1->text().toStdString(), "Bleu nuit");
    EXPECT_EQ(form->LabL, 25);
    EXPECT_EQ(form->LabA, 10);
    EXPECT_EQ(form->LabB, -40);
    EXPECT_EQ(form->Spectrum->count, 36);
    EXPECT_EQ(yarn::PickerLab, LabToBytes(25, 10, -40));
    // Rouge has no curve, so taking it empties the spectrum that Bleu nuit left.
    t.ColorList->setCurrentRow(0);
    t.ColorListDblClick();
    EXPECT_EQ(form->Spectrum->count, 0);
    // OK hands it on.
    form->okbtnClick();
    EXPECT_EQ(yarn::PickerColorName, "Rouge");
    EXPECT_EQ(yarn::PickerLab, LabToBytes(45, 60, 40));
}

TEST_F(Library, AddAndReplace)
{
    TLibraryTab& t = Open();
    // The current name already exists, so adding asks a yes/no question. The queued No keeps Rouge
    // at L 45, leaves the modified flag clear and adds no row.
    form->Edit1->setText("Rouge");
    form->SetCurrentColor(70, 1, 2);
    dialogs.answers = {platform::idNo};
    t.ActAddColorExecute();
    EXPECT_EQ(dialogs.LastText(), Fr("IDS_48") + "Rouge");
    EXPECT_EQ(dialogs.messages.back().buttons, platform::mbYesNo);
    EXPECT_EQ(data::ColorLibrary[0]->L, 45);
    EXPECT_FALSE(ColorLibraryModified);
    EXPECT_EQ(t.ColorList->count(), 3);

    // Yes overwrites the existing entry in place with the current L 70, and this marks the library
    // modified.
    dialogs.answers = {platform::idYes};
    t.ActAddColorExecute();
    EXPECT_EQ(data::ColorLibrary[0]->L, 70);
    EXPECT_TRUE(ColorLibraryModified);

    form->Edit1->setText("rouge"); // case counts: a new colour
    // Counting the messages first shows that the new name is appended without any question.
    const size_t shown = dialogs.messages.size();
    t.ActAddColorExecute();
    EXPECT_EQ(dialogs.messages.size(), shown);
    EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Rouge", "Bleu nuit", "Vert", "rouge"}));
    EXPECT_EQ(ListNames(t.ColorList), LibraryNames());
}

TEST_F(Library, DeleteKeepsTheCurvesOfTheOthers)
{
    TLibraryTab& t = Open();
    // With no current row and nothing checked, delete only shows IDS_47.
    t.ActDeleteExecute();
    EXPECT_EQ(dialogs.LastText(), Fr("IDS_47"));
    EXPECT_FALSE(ColorLibraryModified);
    t.ColorList->setCurrentRow(0);
    t.ActDeleteExecute();
    EXPECT_TRUE(ColorLibraryModified);
    // Removing Rouge must leave the survivors' data alone: both keep a Curve, and Vert keeps its
    // Extra2 field.
    ASSERT_EQ(LibraryNames(), (std::vector<std::string>{"Bleu nuit", "Vert"}));
    EXPECT_TRUE(data::ColorLibrary[0]->Curve);
    EXPECT_TRUE(data::ColorLibrary[1]->Curve);
    EXPECT_EQ(data::ColorLibrary[1]->Extra2, "kept");
    EXPECT_EQ(ListNames(t.ColorList), LibraryNames());

    // Checked colours go, whatever the selection.
    data::ColorLibrary.push_back(Color("Jaune", 90, 0, 80));
    // Jaune is pushed straight into the library, so FillColorList must rebuild the widget before
    // rows 1 and 2 can be checked.
    t.FillColorList();
    t.ColorList->setCurrentRow(0);
    // Rows 1 and 2 are Vert and Jaune. The current row 0, Bleu nuit, survives because checked rows
    // decide what goes.
    Check(t, 1);
    Check(t, 2);
    t.ActDeleteExecute();
    EXPECT_EQ(LibraryNames(), std::vector<std::string>{"Bleu nuit"});
    EXPECT_TRUE(data::ColorLibrary[0]->Curve);
}

TEST_F(Library, RenameMarksTheLibraryEvenWhenCancelled)
{
    TLibraryTab& t = Open();
    t.ColorList->setCurrentRow(2);
    t.ActRenameExecute(); // no input queued: cancel
    // The flag is set although the rename was cancelled and the name stayed Vert. The prompt is
    // the IDS_50 caption and the IDS_51 text joined by a bar.
    EXPECT_TRUE(ColorLibraryModified);
    EXPECT_EQ(data::ColorLibrary[2]->Name, "Vert");
    EXPECT_EQ(dialogs.prompts.back(), Fr("IDS_50") + "|" + Fr("IDS_51"));
    // The queued input renames both the library entry and list row 2, and the curve is kept.
    dialogs.inputs = {"Vert sapin"};
    t.ActRenameExecute();
    EXPECT_EQ(data::ColorLibrary[2]->Name, "Vert sapin");
    EXPECT_EQ(t.ColorList->item(2)->text().toStdString(), "Vert sapin");
    EXPECT_TRUE(data::ColorLibrary[2]->Curve);
}

TEST_F(Library, SortsDoNotMarkTheLibrary)
{
    TLibraryTab& t = Open();
    t.ColorList->setCurrentRow(0);
    // The name sort puts Bleu nuit first. Row 0 was Rouge, and the current item is still Rouge
    // after the sort, now in row 1.
    t.ActSortExecute();
    EXPECT_EQ(ListNames(t.ColorList), (std::vector<std::string>{"Bleu nuit", "Rouge", "Vert"}));
    EXPECT_EQ(t.ColorList->currentItem()->text().toStdString(), "Rouge"); // the selection follows its colour
    t.ActSortByhueExecute();
    // Rouge at about 34 degrees, Vert at 143, Bleu nuit at 284.
    EXPECT_EQ(ListNames(t.ColorList), (std::vector<std::string>{"Rouge", "Vert", "Bleu nuit"}));
    // Neither sort touches the modified flag, so only content changes count as edits.
    EXPECT_FALSE(ColorLibraryModified);
}

TEST_F(Library, CopyCutAndPaste)
{
    TLibraryTab& t = Open();
    Check(t, 0);
    Check(t, 2);
    // Rows 0 and 2 are cut, which leaves Bleu nuit and puts Rouge and Vert in the clipboard in
    // list order, Vert's curve included.
    t.ActCutExecute();
    EXPECT_EQ(LibraryNames(), std::vector<std::string>{"Bleu nuit"});
    ASSERT_EQ(t.ColorClipboard.size(), 2u);
    EXPECT_TRUE(t.ColorClipboard[1]->Curve);
    // Paste appends the clipboard after the existing entries, and the curve travels with Vert to
    // index 2.
    t.ActPasteExecute();
    EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Bleu nuit", "Rouge", "Vert"}));
    EXPECT_TRUE(data::ColorLibrary[2]->Curve);
    // Pasting again asks for each name: No keeps, Yes overwrites.
    data::ColorLibrary[1]->L = 1;
    data::ColorLibrary[2]->L = 1;
    // One answer is used for each name, in clipboard order. No for Rouge keeps its altered L 1,
    // Yes for Vert restores L 60, and no duplicate is added.
    dialogs.answers = {platform::idNo, platform::idYes};
    t.ActPasteExecute();
    EXPECT_EQ(data::ColorLibrary.size(), 3u);
    EXPECT_EQ(data::ColorLibrary[1]->L, 1);
    EXPECT_EQ(data::ColorLibrary[2]->L, 60);
    // Copy resizes the clipboard to the checked colours.
    Check(t, 0);
    t.ActCopyExecute();
    ASSERT_EQ(t.ColorClipboard.size(), 1u);
    EXPECT_EQ(t.ColorClipboard[0]->Name, "Bleu nuit");
}

TEST_F(Library, FindTakesTheFirstMatch)
{
    TLibraryTab& t = Open();
    // The search ignores case and matches inside the name: "NUIT" finds Bleu nuit at row 1 and
    // loads it into the form.
    dialogs.inputs = {"NUIT"};
    t.ActFindColorExecute();
    EXPECT_EQ(dialogs.prompts.back(), Fr("IDS_112") + "|" + Fr("IDS_113"));
    EXPECT_EQ(t.ColorList->currentRow(), 1);
    EXPECT_EQ(form->Edit1->text().toStdString(), "Bleu nuit");
    EXPECT_EQ(form->LabA, 10);
    // A name with no match shows IDS_114 and leaves row 1 current.
    dialogs.inputs = {"violet"};
    t.ActFindColorExecute();
    EXPECT_EQ(dialogs.LastText(), Fr("IDS_114"));
    EXPECT_EQ(t.ColorList->currentRow(), 1);
}

TEST_F(Library, NewEmptiesAfterConfirmation)
{
    TLibraryTab& t = Open();
    const std::string file = data::ColorLibraryFile;
    // Cancel on the IDS_83 confirmation keeps all three colours.
    dialogs.answers = {platform::idCancel};
    t.ActNewExecute();
    EXPECT_EQ(dialogs.LastText(), Fr("IDS_83"));
    EXPECT_EQ(data::ColorLibrary.size(), 3u);
    dialogs.answers = {platform::idOK};
    // OK empties the library and the list and marks them modified. It clears SaveFileName but
    // leaves data::ColorLibraryFile as it was, and find turns off because the list is empty.
    t.ActNewExecute();
    EXPECT_TRUE(data::ColorLibrary.empty());
    EXPECT_EQ(t.ColorList->count(), 0);
    EXPECT_TRUE(ColorLibraryModified);
    EXPECT_TRUE(t.SaveFileName.empty());
    EXPECT_EQ(data::ColorLibraryFile, file);
    EXPECT_FALSE(t.ActFindColor->isEnabled());
}

TEST_F(Library, OpenAndSaveThroughTheDialogs)
{
    TLibraryTab& t = Open();
    // The settings file in the temp folder records the remembered library path under Color Lib /
    // Name.
    const std::string settings = dir.File(data::SettingsFileName);
    // Save goes to the library's own file while it exists.
    t.ColorList->setCurrentRow(0);
    t.ActDeleteExecute();
    // SaveFileName still names the library file, so Save writes there without a file dialog. The
    // reread list holds the two survivors, with their curves.
    t.ActSaveExecute();
    EXPECT_TRUE(dialogs.fileDialogStarts.empty());
    colour::TColorLibList reread;
    ASSERT_TRUE(colour::LoadColorLibList(reread, data::ColorLibraryFile));
    EXPECT_EQ(reread.size(), 2u);
    EXPECT_TRUE(reread[0]->Curve);
    EXPECT_TRUE(ColorLibraryModified); // saving does not clear it

    // Save as, the extension added; the setting follows.
    dialogs.fileNames = {dir.File("copy")};
    t.ActSaveAsExecute();
    EXPECT_TRUE(std::filesystem::exists(dir.File("copy.clr")));
    EXPECT_EQ(t.SaveFileName, dir.File("copy.clr"));
    EXPECT_EQ(platform::TIniFile(settings).ReadString("Color Lib", "Name", ""), dir.File("copy.clr"));

    // A truncated file: a message naming it, nothing lost.
    auto bytes = testsupport::ReadFile(dir.File("copy.clr"));
    bytes.resize(bytes.size() - 5);
    testsupport::WriteFile(dir.File("cut.clr"), bytes);
    dialogs.fileNames = {dir.File("cut.clr")};
    t.ActOpenExecute();
    EXPECT_NE(dialogs.LastText().find(dir.File("cut.clr")), std::string::npos);
    EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Bleu nuit", "Vert"}));
    EXPECT_EQ(t.ColorList->count(), 2);
    EXPECT_EQ(t.SaveFileName, dir.File("copy.clr"));
    EXPECT_EQ(platform::TIniFile(settings).ReadString("Color Lib", "Name", ""), dir.File("copy.clr"));

    // A cancelled dialog changes nothing; a good file replaces the library.
    t.ActOpenExecute();
    EXPECT_EQ(t.ColorList->count(), 2);
    const std::string start = dir.File("start.clr");
    colour::TColorLibList original;
    original.push_back(Color("Seul", 50, 0, 0));
    // A one-colour file written by SaveColorLibList replaces the library and becomes the library
    // file, the save target and the setting.
    colour::SaveColorLibList(original, start);
    dialogs.fileNames = {start};
    t.ActOpenExecute();
    EXPECT_EQ(LibraryNames(), std::vector<std::string>{"Seul"});
    EXPECT_EQ(ListNames(t.ColorList), LibraryNames());
    EXPECT_EQ(data::ColorLibraryFile, start);
    EXPECT_EQ(t.SaveFileName, start);
    EXPECT_EQ(platform::TIniFile(settings).ReadString("Color Lib", "Name", ""), start);

    // A save that fails: a message, the setting unchanged.
    t.SaveFileName.clear();
    // The folder missing/folder is never created, so the write fails.
    dialogs.fileNames = {dir.File("missing/folder/x.clr")};
    t.ActSaveAsExecute();
    EXPECT_NE(dialogs.LastText().find(dir.File("missing/folder/x.clr")), std::string::npos);
    EXPECT_EQ(platform::TIniFile(settings).ReadString("Color Lib", "Name", ""), start);
}

TEST_F(Library, PrintsTheCheckedColoursOrAll)
{
    TLibraryTab& t = Open();
    std::vector<std::vector<int>> printed;
    // Both print hooks are swapped for lambdas that record their arguments, so nothing reaches a
    // printer.
    PrintColorLibrary = [&](QWidget*, const std::vector<int>& indices) { printed.push_back(indices); };
    TGradientCells cells;
    PrintColorGradient = [&](QWidget*, const TGradientCells& c, long double, long double, long double) {
        cells = c;
    };
    // UpdateActions is called directly so that ActPrint's state reflects the library that was
    // opened.
    t.UpdateActions();
    EXPECT_TRUE(t.ActPrint->isEnabled());
    Check(t, 2);
    Check(t, 0);
    // Rows ticked in the order 2 then 0 still arrive as {0, 2}, in list order. With nothing
    // ticked, the second call passes an empty list, and PrintIndices is left empty afterwards.
    t.ActPrintExecute();
    t.ColorList->item(0)->setCheckState(Qt::Unchecked);
    t.ColorList->item(2)->setCheckState(Qt::Unchecked);
    t.ActPrintExecute();
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], (std::vector<int>{0, 2}));
    EXPECT_TRUE(printed[1].empty());
    EXPECT_TRUE(t.PrintIndices.empty());

    // With the current colour L 50 a 100 b 0 and a typed step of 50, cell 24 shows the current
    // values. Cells 28 to 48 are the three rows past the centre, where a would reach 150 or more,
    // and all read A 127.
    form->SetCurrentColor(50, 100, 0);
    dialogs.inputs = {"50"};
    t.ActGradientExecute();
    EXPECT_EQ(dialogs.prompts.back(), Fr("IDS_64") + "|" + Fr("IDS_65"));
    EXPECT_EQ(cells[24].Text, "50 | 100 | 0");
    for (int k = 28; k < 49; ++k)
        EXPECT_EQ(cells[size_t(k)].A, 127);
    // Cancelled: step 2.
    t.ActGradientExecute();
    // The 49 cells form a 7 × 7 grid centred on cell 24. With step 2, cell 0 lies three steps back
    // on both axes: a 100 − 6 = 94 and b 0 − 6 = −6.
    EXPECT_EQ(cells[0].A, 94);
    EXPECT_EQ(cells[0].B, -6);
}

TEST_F(Library, HueRangeListsTheColoursNearTheBox)
{
    Open();
    THueRangeTab& h = *form->HueRange;
    // The tab opens with the box at 99 and a DeltaE limit of 10.
    EXPECT_EQ(h.HSVBox1->Value(), 99);
    EXPECT_EQ(h.DEmaxEdit->value(), 10);
    EXPECT_EQ(h.ShowDECB->text().toStdString(), "Afficher DeltaE 2000 des coloris");
    // A saturated red; the library's red lies far from it, so widen the limit.
    h.HSVBox1->SetHueSaturation(0, 100);
    // The swatch panel and the box agree on the colour, and the Lab read-out is the text made from
    // HueL, HueA and HueB.
    EXPECT_EQ(ToQColor(h.PanelHSV->Color()).rgb(), h.HSVBox1->SelectedColor().rgb());
    EXPECT_GE(h.HSVBox1->SelectedColor().red(), 250);
    EXPECT_EQ(h.HSVBox1->SelectedColor().green(), 0);
    EXPECT_EQ(h.HSVLab->text().toStdString(), HueRangeLabText(h.HueL, h.HueA, h.HueB));
    EXPECT_GT(h.HueA, 40);
    h.DEmaxEdit->setValue(150);
    h.HSVBox1MouseUp();
    // At a limit of 150 all three library colours qualify, and here they appear in library order.
    EXPECT_EQ(ListNames(h.HSVListBox), (std::vector<std::string>{"Rouge", "Bleu nuit", "Vert"}));
    h.DEmaxEdit->setValue(0);
    h.HSVBox1MouseUp();
    // A limit of 0 admits none and also empties ColorRangeList.
    EXPECT_EQ(h.HSVListBox->count(), 0);
    EXPECT_TRUE(ColorRangeList.empty());
    // Only the copies: no curves.
    h.DEmaxEdit->setValue(150);
    h.HSVBox1MouseUp();
    // ColorRangeList holds copies of the matches, and the copies carry no curves.
    ASSERT_EQ(ColorRangeList.size(), 3u);
    EXPECT_FALSE(ColorRangeList[1]->Curve);
    // No row is current yet, so IDS_47 is shown. Row 2, Vert, then loads into the form.
    h.HSVListBoxDblClick();
    EXPECT_EQ(dialogs.LastText(), Fr("IDS_47"));
    h.HSVListBox->setCurrentRow(2);
    h.HSVListBoxDblClick();
    EXPECT_EQ(form->Edit1->text().toStdString(), "Vert");
    EXPECT_EQ(form->LabL, 60);
    EXPECT_EQ(form->LabA, -40);
}
