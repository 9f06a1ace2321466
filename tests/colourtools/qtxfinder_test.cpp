// The multi-instrument search ("QTX"): the finder's rules on QTX and ".clr"
// files, its window offscreen through scripted dialogs, the picker's kept
// chosen colours, and both reports to PDF read back with pdftotext.

#include "PickerLibraryFixture.h"
#include "reports/ReportTestSupport.h"

#include "colour/CMProfile_colorimetry.h"
#include "colour/SpectralReferences.h"
#include "colourtools/PickerWidgets.h"
#include "colourtools/UnitCloseQTXColorsFinderForm.h"
#include "platform/Folders.h"
#include "reports/ColorLibraryReports.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdlib>
#include <fstream>

using namespace colourtools;

namespace {

// A QTX colour with a flat reflectance of Percent over 400..700 nm, tilted by
// Tilt percent from the first to the last point.
std::string QTXColour(const std::string& Name, double Percent, double Tilt = 0)
{
    // Writes 31 points, 400 to 700 nm in steps of 10. Point i is Percent + Tilt * i / 30, so the
    // last point is Percent + Tilt; every value but the first is preceded by a comma.
    std::string r;
    for (int i = 0; i < 31; ++i) {
        char v[32];
        std::snprintf(v, sizeof v, "%s%.3f", i ? "," : "", Percent + Tilt * i / 30.0);
        r += v;
    }
    // Each colour is its own STANDARD_DATA section with CRLF line ends, so concatenated results
    // form a file of several colours.
    return "[STANDARD_DATA " + Name + "]\r\nSTD_NAME=" + Name +
           "\r\nSTD_REFLPOINTS=31\r\nSTD_REFLINTERVAL=10\r\nSTD_REFLLOW=400\r\nSTD_R=" + r + "\r\n";
}

void WriteText(const std::string& Path, const std::string& Text)
{
    // Binary mode writes the CRLF line ends exactly as given.
    std::ofstream(Path, std::ios::binary) << Text;
}

std::string FinderText(const char* Id)
{
    // Expected texts come from the finder's own French message table by id, so the tests follow
    // the table rather than fixed wording.
    return resources::MessageText(QTXFinderMessageTable, Id, resources::lgFrench);
}

// Builds on the picker library fixture, which supplies the temporary folder, the scripted dialogs
// and the picker form used by the tests below.
class QTXFinder : public pickertest::Library {
protected:
    void SetUp() override
    {
        pickertest::Library::SetUp();
        // When the base fixture skips the test, nothing else is prepared, and TearDown only has to
        // restore the environment.
        if (IsSkipped())
            return;
        // Lab values computed from the QTX spectra depend on these references and on D65 with the
        // 2 degree observer, which the window's label reports.
        colour::BuildSpectralReferences();
        colour::InitWeightingMode();
        colour::SelectIlluminant(colour::ilD65, 2);
        // XDG_CONFIG_HOME is saved, then pointed into the temporary folder for the test's
        // duration; TearDown restores it, or removes it if it was not set.
        if (const char* v = std::getenv("XDG_CONFIG_HOME"))
            savedConfig_ = v, hadConfig_ = true;
        ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);

        // DataColor measurements: greys of 10 to 60 %, one of them named in
        // capitals, and one without a namesake in the reference library.
        WriteText(dir.File("datacolor.qtx"), QTXColour("ROUGE 12", 20) + QTXColour("Gris 30", 30) +
                                                 QTXColour("Gris 40", 40) + QTXColour("Orphelin", 22) +
                                                 QTXColour("Gris 60", 60) + QTXColour("Gris 10", 8));
        // The Eye-One reference library of the same colours (other values).
        colour::TColorLibList reference;
        // Order matters: "Rouge 12" at index 1 is the first namesake of "ROUGE 12", ahead of
        // "rouge 12" at index 5, and later checks expect index 1. Index 4 is "Gris 60".
        for (auto [name, L] : std::vector<std::pair<const char*, double>>{
                 {"Gris 10", 38}, {"Rouge 12", 52}, {"Gris 30", 62}, {"Gris 40", 70}, {"Gris 60", 82}, {"rouge 12", 1}})
            reference.push_back(pickertest::Color(name, L, 1, -1));
        colour::SaveColorLibList(reference, dir.File("eyeone.clr"));
        // The wanted colour is one grey at 21 %. two.qtx holds two colours, so it is refused as a
        // wanted file.
        WriteText(dir.File("wanted.qtx"), QTXColour("Demande", 21));
        WriteText(dir.File("two.qtx"), QTXColour("A", 21) + QTXColour("B", 40));
    }
    void TearDown() override
    {
        if (hadConfig_)
            ::setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        // Both hooks are set by the report test, and the report output lambda captures a local of
        // that test by reference, so they must be cleared before the next test.
        PrintQTXFinderReport = nullptr;
        reports::ColorReportOutput = nullptr;
        pickertest::Library::TearDown();
    }
    // Writes the settings file the finder reads at setup: the reference library path under one
    // section and the QTX library path under the other.
    void WriteSettings(const std::string& Reference, const std::string& QTX)
    {
        const std::string folder = platform::ProductSettingsFolder();
        platform::ForceDirectories(folder);
        WriteText(folder + "/morvane.ini",
                  "[Base Color Lib]\r\nName=" + Reference + "\r\n[QTX Color Lib]\r\nName=" + QTX + "\r\n");
    }
    // A finder set up from the settings, the wanted colour file answered.
    std::unique_ptr<TCloseQTXColorsFinderForm> OpenFinder(const std::string& Wanted,
                                                    const colour::TColorLibList& Chosen = {})
    {
        // The queued file name answers the dialog that asks for the wanted colour during setup; an
        // empty name gives a finder with no wanted colour.
        auto f = std::make_unique<TCloseQTXColorsFinderForm>(resources::lgFrench);
        dialogs.fileNames = {Wanted};
        SetUpCloseQTXColorsFinder(*f, Chosen);
        return f;
    }
    static std::vector<std::string> Names(const QListWidget* List) { return pickertest::ListNames(List); }

    std::string savedConfig_;
    bool hadConfig_ = false;
};

} // namespace

TEST(QTXFinderText, NumbersAndFileNames)
{
    // A comma is the decimal separator, at most two decimals are kept and trailing zeros are
    // dropped; -0.001 rounds to "0", not "-0".
    EXPECT_EQ(QTXFinderNumber(12.346), "12,35");
    EXPECT_EQ(QTXFinderNumber(-0.001), "0");
    EXPECT_EQ(QTXFinderNumber(50), "50");
    EXPECT_EQ(QTXFinderNumber(2.5), "2,5");
    // The three values are separated by " ; ", with a space before the closing parenthesis.
    EXPECT_EQ(QTXFinderLabText("DataColor Lab ", 50.126, -3.2, 0), "DataColor Lab (50,13 ; -3,2 ; 0 )");
    EXPECT_EQ(WithClrExtension("/tmp/choix"), "/tmp/choix.clr");
    // The extension is recognised whatever its case; "/tmp/clr" has no dot, so it still gains
    // ".clr".
    EXPECT_EQ(WithClrExtension("/tmp/CHOIX.CLR"), "/tmp/CHOIX.CLR");
    EXPECT_EQ(WithClrExtension("/tmp/choix.Clr"), "/tmp/choix.Clr");
    EXPECT_EQ(WithClrExtension("/tmp/clr"), "/tmp/clr.clr");
}

TEST_F(QTXFinder, NoSettingsFileOpensWithEmptyLists)
{
    const std::string folder = platform::ProductSettingsFolder();
    ASSERT_FALSE(platform::FileExists(folder + "/morvane.ini"));
    auto f = OpenFinder("");
    // The settings folder is created, but the settings file is not.
    EXPECT_TRUE(platform::FileExists(folder) || std::filesystem::is_directory(folder)) << "folder made";
    EXPECT_FALSE(platform::FileExists(folder + "/morvane.ini")) << "the settings file is never written";
    EXPECT_TRUE(f->Finder.ReferenceColors.empty());
    EXPECT_TRUE(f->Finder.QTXLibrary.Colors.empty());
    EXPECT_EQ(f->ColorList->count(), 0);
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(f->windowTitle().toStdString(), "Recherche dans les coloris existants");
    EXPECT_EQ(f->LabelParamCoul->text().toStdString(),
              FinderText("IDS_2") + " : D65   " + FinderText("IDS_3") + " : 2 " + FinderText("IDS_4"));
}

TEST_F(QTXFinder, FindsTheReferenceNamesakesOfTheNearestMeasurements)
{
    WriteSettings(dir.File("eyeone.clr"), dir.File("datacolor.qtx"));
    auto f = OpenFinder(dir.File("wanted.qtx"));
    EXPECT_EQ(f->LabelNomCLRRef->text().toStdString(), "eyeone.clr");
    EXPECT_EQ(f->LabelNomQTXRef->text().toStdString(), "datacolor.qtx");
    ASSERT_TRUE(f->Finder.AskedSpectrum);
    // Nearest to 21 %: Orphelin (22 %, no namesake: dropped), ROUGE 12
    // (20 %), Gris 30, Gris 40, Gris 10 (8 %), Gris 60. ROUGE 12 finds
    // Rouge 12, the first of its namesakes.
    EXPECT_EQ(Names(f->ColorList), (std::vector<std::string>{"Rouge 12", "Gris 30", "Gris 40", "Gris 10", "Gris 60"}));
    // The first close colour is reference index 1 ("Rouge 12"), not index 5 ("rouge 12").
    EXPECT_EQ(f->Finder.CloseIndices.front(), 1);
    EXPECT_FALSE(f->PanelAskedColor->isHidden());
    EXPECT_TRUE(f->LabelLabAskedCol->text().startsWith("DataColor Lab ("));
    EXPECT_TRUE(f->LabelLabAskedCol->text().contains(','));

    // The maximum count and the threshold rerun at once.
    f->SE_NbMaxCol->setValue(3);
    // The maximum of 3 is applied before namesakes are matched: "Orphelin" takes one of the three
    // places and is then dropped, so only two names show.
    EXPECT_EQ(Names(f->ColorList), (std::vector<std::string>{"Rouge 12", "Gris 30"}));
    EXPECT_TRUE(f->se_DE_Threshold->isHidden());
    f->SE_NbMaxCol->setValue(10);
    f->CB_UseSeuil->click();
    EXPECT_FALSE(f->se_DE_Threshold->isHidden());
    // The threshold starts at 2.0, which keeps only "Rouge 12" among the close colours.
    EXPECT_EQ(f->se_DE_Threshold->value(), 2.0);
    EXPECT_EQ(Names(f->ColorList), (std::vector<std::string>{"Rouge 12"}));
    f->se_DE_Threshold->setValue(0.01);
    EXPECT_EQ(f->ColorList->count(), 0);

    // Selecting a close colour shows its Eye-One values and the difference
    // between its DataColor measurement and the wanted colour.
    f->se_DE_Threshold->setValue(50);
    f->ColorList->setCurrentRow(0);
    f->ListMouseUp(f->ColorList);
    // SelectedColor points at the reference colour object itself.
    ASSERT_EQ(f->SelectedColor, f->Finder.ReferenceColors[1].get());
    // Shows the reference values 52, 1 and -1 in the finder's number format, not the DataColor
    // measurement.
    EXPECT_EQ(f->LabelLabEyeOneSelectedExistingCol->text().toStdString(), "EyeOne Lab (52 ; 1 ; -1 )");
    EXPECT_FALSE(f->LabelLabSelectedExistingCol->isHidden());
    double d = 0;
    ASSERT_TRUE(f->Finder.DeltaEToAsked("Rouge 12", d));
    EXPECT_GT(d, 0);
    EXPECT_EQ(f->PanelSelectedExistingCol->Caption().toStdString(), "DeltaE " + QTXFinderNumber(d));
    const uint32_t c = f->PanelSelectedExistingCol->Color();
    // The font colour is the bitwise complement of the panel colour within 24 bits: a panel of
    // 0x000000 gets 0xFFFFFF.
    EXPECT_EQ(f->PanelSelectedExistingCol->FontColor(), (~c) & 0xFFFFFFu);
}

TEST_F(QTXFinder, WantedColourMustBeOneMeasuredColour)
{
    WriteSettings(dir.File("eyeone.clr"), dir.File("datacolor.qtx"));
    auto f = OpenFinder(dir.File("wanted.qtx"));
    const std::vector<std::string> before = Names(f->ColorList);
    ASSERT_FALSE(before.empty());
    WriteText(dir.File("damaged.qtx"), "[STANDARD_DATA x]\r\nSTD_NAME=x\r\nSTD_REFLPOINTS=abc\r\n");
    WriteText(dir.File("nospectrum.qtx"), "[STANDARD_DATA x]\r\nSTD_NAME=x\r\n");
    // Two colours, an unreadable point count, no spectrum and a missing file all give the same
    // IDS_6 message and keep the previous result.
    for (const char* file : {"two.qtx", "damaged.qtx", "nospectrum.qtx", "missing.qtx"}) {
        dialogs.messages.clear();
        dialogs.fileNames = {dir.File(file)};
        f->LoadAskedColExecute();
        EXPECT_EQ(dialogs.LastText(), FinderText("IDS_6")) << file;
        EXPECT_EQ(Names(f->ColorList), before) << file << ": the previous wanted colour stays";
    }
    // Cancelled: nothing said, nothing changed.
    dialogs.messages.clear();
    // No file name is queued, so the dialog counts as cancelled.
    f->LoadAskedColExecute();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(Names(f->ColorList), before);
}

TEST_F(QTXFinder, DamagedLibrariesAreNamedAndLeftEmpty)
{
    // The explicit length 13 writes the embedded zero bytes; a std::string built from the pointer
    // alone would stop at the first zero.
    WriteText(dir.File("damaged.clr"), std::string("\x04\x00\x05\x00\x00\x00garbage", 13));
    WriteText(dir.File("damaged.qtx"), "[STANDARD_DATA x]\r\nSTD_REFLPOINTS=abc\r\n");
    WriteSettings(dir.File("damaged.clr"), dir.File("damaged.qtx"));
    auto f = OpenFinder("");
    // The QTX library is reported first, then the reference library.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_NE(dialogs.messages[0].text.find("damaged.qtx"), std::string::npos);
    EXPECT_NE(dialogs.messages[1].text.find("damaged.clr"), std::string::npos);
    EXPECT_TRUE(f->Finder.ReferenceColors.empty());
    EXPECT_TRUE(f->Finder.QTXLibrary.Colors.empty());
}

TEST_F(QTXFinder, CollectsChosenColoursOnceAndRemovesAnyNumber)
{
    WriteSettings(dir.File("eyeone.clr"), dir.File("datacolor.qtx"));
    auto f = OpenFinder(dir.File("wanted.qtx"));
    // Rows hold "Rouge 12", "Gris 30", "Gris 40", "Gris 10" and "Gris 60", in that order.
    ASSERT_EQ(f->ColorList->count(), 5);
    // Dropping the same close colour twice adds it once; drops from
    // anywhere but the other list are refused.
    f->ColorList->setCurrentRow(1);
    f->ColChoisisListDragDrop(f->ColorList);
    f->ColChoisisListDragDrop(f->ColorList);
    f->ColChoisisListDragDrop(f->ColChoisisList);
    EXPECT_EQ(Names(f->ColChoisisList), (std::vector<std::string>{"Gris 30"}));
    // The selected and the checked close colours.
    f->ColorList->setCurrentRow(0);
    f->ColorList->item(3)->setCheckState(Qt::Checked);
    f->ColorList->item(1)->setCheckState(Qt::Checked);
    // Adds the selected row 0 ("Rouge 12") and the checked rows 1 and 3; "Gris 30" is already
    // chosen and is skipped, leaving three.
    f->ActAddColToChoice->trigger();
    EXPECT_EQ(Names(f->ColChoisisList), (std::vector<std::string>{"Gris 30", "Rouge 12", "Gris 10"}));
    // ">>": the checked ones.
    f->ColorList->item(4)->setCheckState(Qt::Checked);
    // Rows 1, 3 and 4 are now checked; only "Gris 60" is new, giving four.
    f->TntBitBtn1->click();
    EXPECT_EQ(f->ColChoisisList->count(), 4);

    // Removing: the checked ones, whatever their number, else the selected one.
    f->ColChoisisList->item(0)->setCheckState(Qt::Checked);
    f->ColChoisisList->item(2)->setCheckState(Qt::Checked);
    f->ColChoisisList->item(3)->setCheckState(Qt::Checked);
    // The chosen list is "Gris 30", "Rouge 12", "Gris 10", "Gris 60"; removing the checked rows 0,
    // 2 and 3 leaves "Rouge 12".
    f->RemColFromChoice->trigger();
    EXPECT_EQ(Names(f->ColChoisisList), (std::vector<std::string>{"Rouge 12"}));
    // Adding 1500 colours to the finder directly checks that removing does not depend on how many
    // are checked; Refresh rebuilds the list widget from the finder.
    for (int i = 0; i < 1500; ++i) {
        auto c = pickertest::Color("C" + std::to_string(i), 50, 0, 0);
        f->Finder.AddChosen(*c);
    }
    f->Refresh();
    for (int i = 0; i < f->ColChoisisList->count(); ++i)
        f->ColChoisisList->item(i)->setCheckState(i == 0 ? Qt::Unchecked : Qt::Checked);
    f->RemColFromChoice->trigger();
    EXPECT_EQ(Names(f->ColChoisisList), (std::vector<std::string>{"Rouge 12"}));
    // A drop on the close list removes the selected chosen colour.
    f->ColChoisisList->setCurrentRow(0);
    f->ColorListDragDrop(f->ColChoisisList);
    EXPECT_EQ(f->ColChoisisList->count(), 0);

    // Emptying asks first.
    for (int i = 0; i < f->ColorList->count(); ++i)
        f->ColorList->item(i)->setCheckState(i == 0 ? Qt::Checked : Qt::Unchecked);
    f->TntBitBtn1->click();
    // The queued answer replies to the confirmation; No keeps the list.
    dialogs.answers = {platform::idNo};
    f->ActClearColChoisis->trigger();
    EXPECT_EQ(dialogs.LastText(), FinderText("IDS_16"));
    EXPECT_EQ(f->ColChoisisList->count(), 1);
    dialogs.answers = {platform::idYes};
    f->ActClearColChoisis->trigger();
    EXPECT_EQ(f->ColChoisisList->count(), 0);
}

TEST_F(QTXFinder, SavesAndLoadsTheChosenList)
{
    WriteSettings(dir.File("eyeone.clr"), dir.File("datacolor.qtx"));
    auto f = OpenFinder(dir.File("wanted.qtx"));
    f->ColorList->item(0)->setCheckState(Qt::Checked);
    f->ColorList->item(2)->setCheckState(Qt::Checked);
    f->TntBitBtn1->click();
    ASSERT_EQ(f->ColChoisisList->count(), 2);

    // "choix" gets ".clr" added, while "CHOIX.CLR" is kept as it is instead of becoming
    // "CHOIX.CLR.clr".
    dialogs.fileNames = {dir.File("choix")};
    f->ActSavCLR->trigger();
    dialogs.fileNames = {dir.File("CHOIX.CLR")};
    f->ActSavCLR->trigger();
    EXPECT_TRUE(std::filesystem::exists(dir.File("choix.clr")));
    EXPECT_TRUE(std::filesystem::exists(dir.File("CHOIX.CLR")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("CHOIX.CLR.clr")));
    EXPECT_TRUE(dialogs.messages.empty());

    // A save that fails is said, naming the file.
    dialogs.fileNames = {dir.File("no/such/folder/choix")};
    f->ActSavCLR->trigger();
    EXPECT_NE(dialogs.LastText().find(FinderText("SAVE_FAILED")), std::string::npos);
    // The message gives the path with ".clr" already added.
    EXPECT_NE(dialogs.LastText().find("no/such/folder/choix.clr"), std::string::npos);

    // Loading replaces the list; a damaged file leaves it as it was.
    f->Finder.ChosenColors.clear();
    f->Refresh();
    dialogs.fileNames = {dir.File("choix.clr")};
    f->ActLoadCLR->trigger();
    // Checked rows 0 and 2 were saved, in list order.
    EXPECT_EQ(Names(f->ColChoisisList), (std::vector<std::string>{"Rouge 12", "Gris 40"}));
    // The explicit length keeps the embedded zero bytes in the file.
    WriteText(dir.File("bad.clr"), std::string("\x04\x00\x09\x00\x00\x00", 6));
    dialogs.fileNames = {dir.File("bad.clr")};
    f->ActLoadCLR->trigger();
    EXPECT_NE(dialogs.LastText().find("bad.clr"), std::string::npos);
    EXPECT_EQ(f->ColChoisisList->count(), 2);
}

TEST_F(QTXFinder, PickerKeepsTheChosenColoursOnOkOnly)
{
    WriteSettings(dir.File("eyeone.clr"), dir.File("datacolor.qtx"));
    // Opens the picker form supplied by the base fixture.
    Open();
    form->QTXChosenColors.push_back(pickertest::Color("Ancien", 40, 2, 2));
    auto run = [&](bool ok) {
        dialogs.fileNames = {dir.File("wanted.qtx")};
        // Trigger blocks until the modal finder closes, so a zero-delay timer runs the scripted
        // steps from inside the finder's own event loop.
        QTimer::singleShot(0, [&, ok] {
            auto* f = dynamic_cast<TCloseQTXColorsFinderForm*>(QApplication::activeModalWidget());
            ASSERT_TRUE(f);
            // The previous chosen colours are offered again.
            EXPECT_EQ(f->ColChoisisList->item(0)->text().toStdString(), "Ancien");
            f->ColorList->item(0)->setCheckState(Qt::Checked);
            f->TntBitBtn1->click();
            (ok ? f->btnok : f->btncancel)->click();
        });
        form->Library->ActFindMultiInstrument->trigger();
    };
    run(false);
    // Cancel leaves the picker's chosen colours as they were.
    ASSERT_EQ(form->QTXChosenColors.size(), 1u);
    EXPECT_EQ(form->QTXChosenColors[0]->Name, "Ancien");
    run(true);
    ASSERT_EQ(form->QTXChosenColors.size(), 2u);
    // OK appends the newly chosen "Rouge 12" after the kept "Ancien".
    EXPECT_EQ(form->QTXChosenColors[1]->Name, "Rouge 12");
}

TEST_F(QTXFinder, BothReportsToPdf)
{
    WriteSettings(dir.File("eyeone.clr"), dir.File("datacolor.qtx"));
    auto f = OpenFinder(dir.File("wanted.qtx"));
    // Copies the finder's records into the report module's record type field by field before
    // printing.
    PrintQTXFinderReport = [](QWidget* parent, const std::vector<TQTXReportRecord>& records,
                              const std::string& reference) {
        std::vector<reports::TQTXReportRecord> out;
        for (const auto& r : records)
            out.push_back({r.Name, r.L, r.A, r.B, r.DeltaE});
        reports::PrintQTXFinderReport(parent, out, reference);
    };
    QString pdfFile;
    // pdfFile is captured by reference, so each print writes to whatever pdfFile holds at that
    // moment.
    reports::ColorReportOutput = [&](frx::TfrxReport& r) { EXPECT_TRUE(r.ExportPdf(pdfFile)); };

    // Close colours: the checked ones, else all.
    pdfFile = QString::fromStdString(dir.File("close.pdf"));
    f->ColorList->item(1)->setCheckState(Qt::Checked);
    // Only the checked row 1, "Gris 30", is printed.
    f->ActPrintListeProches->trigger();
    QString close = reporttest::Run("pdftotext", {"-layout", pdfFile, "-"});
    EXPECT_TRUE(close.contains("Gamme de coloris"));
    EXPECT_TRUE(close.contains("eyeone.clr"));
    EXPECT_TRUE(close.contains("Gris 30"));
    EXPECT_FALSE(close.contains("Rouge 12"));
    EXPECT_TRUE(close.contains("DeltaE :"));
    double d = 0;
    ASSERT_TRUE(f->Finder.DeltaEToAsked("Gris 30", d));
    EXPECT_TRUE(close.contains(QString::fromStdString(QTXFinderNumber(d)))) << close.toStdString();
    // After printing the close colours, the chosen-list flag is off and no indices remain.
    EXPECT_FALSE(f->PrintChosen);
    EXPECT_TRUE(f->PrintIndices.empty());

    // Chosen colours, one not measured by the DataColor: no difference.
    f->Finder.AddChosen(*pickertest::Color("Sans mesure", 30, 5, 5));
    // Reference index 4 is "Gris 60".
    f->Finder.AddChosen(*f->Finder.ReferenceColors[4]);
    f->Refresh();
    pdfFile = QString::fromStdString(dir.File("chosen.pdf"));
    f->ActPrintListeChoisis->trigger();
    const QString chosen = reporttest::Run("pdftotext", {"-layout", pdfFile, "-"});
    EXPECT_TRUE(chosen.contains("Sans mesure"));
    EXPECT_TRUE(chosen.contains("Gris 60"));
    EXPECT_TRUE(f->PrintChosen);
}
