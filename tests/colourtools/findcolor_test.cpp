// The picker's nearest-colour finder ("Recherche") offscreen, over the
// picker's library fixture: the search and its settings, taking a colour, and
// printing a checked selection through the library report to PDF.

#include "PickerLibraryFixture.h"
#include "reports/ReportTestSupport.h"

#include "colourtools/FindColorF.h"
#include "reports/ColorLibraryReports.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

using namespace colourtools;

namespace {

std::string FindText(const char* Id)
{
    return resources::MessageText(FindColorMessageTable, Id, resources::lgFrench);
}

// Dark greys "G01".."G30" at L* 2 + k, stored farthest first so that library
// indices and ranks differ; the target is L* 2.
class FindColor : public pickertest::Library {
protected:
    void SetUp() override
    {
        pickertest::Library::SetUp();
        if (IsSkipped())
            return;
        data::ColorLibrary.clear();
        for (int k = 30; k >= 1; --k) {
            char name[16];
            std::snprintf(name, sizeof name, "G%02d", k);
            data::ColorLibrary.push_back(pickertest::Color(name, 2 + k, 0, 0));
        }
        Open();
        form->SetCurrentColor(2, 0, 0);
    }
    void TearDown() override
    {
        finder.reset();
        reports::ColorReportOutput = nullptr;
        pickertest::Library::TearDown();
    }
    TFindColorForm& Finder()
    {
        finder = std::make_unique<TFindColorForm>(*form);
        return *finder;
    }
    static std::vector<std::string> Names(const TFindColorForm& f)
    {
        return pickertest::ListNames(f.FindListBox);
    }
    static std::string Name(int k)
    {
        char name[16];
        std::snprintf(name, sizeof name, "G%02d", k);
        return name;
    }
    static double Distance(int k) { return colour::TCMProfile::DeltaE2000(2, 0, 0, 2 + k, 0, 0, 1, 1, 1); }
    std::unique_ptr<TFindColorForm> finder;
};

} // namespace

TEST_F(FindColor, ListsTheNearestAndRerunsOnEveryThresholdSetting)
{
    EXPECT_TRUE(form->FindBtn->isEnabled());
    TFindColorForm& f = Finder();
    EXPECT_EQ(f.windowTitle().toStdString(), "Recherche de couleurs");
    EXPECT_EQ(f.NBColorEdit->value(), 20);
    EXPECT_DOUBLE_EQ(f.DEmaxEdit->value(), 5.0);
    EXPECT_EQ(f.TargetL, 2);

    // Threshold off: the 20 nearest, however far the last ones are.
    ASSERT_GT(Distance(20), 5);
    std::vector<std::string> nearest;
    for (int k = 1; k <= 20; ++k)
        nearest.push_back(Name(k));
    EXPECT_EQ(Names(f), nearest);
    EXPECT_EQ(f.FoundCount, 20);
    ASSERT_EQ(f.FoundColors.size(), 20u);
    EXPECT_EQ(f.FoundIndices[0], 29);
    EXPECT_EQ(f.FoundColors[0]->Name, "G01");
    EXPECT_EQ(double(f.FoundColors[0]->L), 3);

    // Ticking "Seuiller la recherche", then a new threshold: at once.
    f.UseDeltaEThresholdCB->click();
    const auto within = [](double threshold) {
        int n = 0;
        while (n < 30 && Distance(n + 1) < threshold)
            ++n;
        return n;
    };
    EXPECT_EQ(f.FoundCount, within(5.0));
    f.DEmaxEdit->setValue(2.5);
    EXPECT_EQ(f.FoundCount, within(2.5));
    EXPECT_LT(within(2.5), within(5.0));

    // "Masquer les coloris hors gamut": only what the printer reproduces.
    f.DEmaxEdit->setValue(9);
    f.GamutCB->click();
    std::vector<std::string> reproducible;
    for (int k = 1; k <= within(9); ++k)
        if (data::PrinterProfile->IsReproducible(float(2 + k), 0, 0))
            reproducible.push_back(Name(k));
    EXPECT_EQ(Names(f), reproducible);

    // A larger maximum than the library holds: every colour.
    f.UseDeltaEThresholdCB->click();
    f.NBColorEdit->setValue(5000);
    f.FindBtn->click();
    EXPECT_EQ(f.FoundCount, 30);
}

TEST_F(FindColor, CheckAllAndShowDeltaE)
{
    TFindColorForm& f = Finder();
    f.ActCheckAll->trigger();
    EXPECT_EQ(f.CheckedRows().size(), 20u);
    f.ActUncheckAll->trigger();
    EXPECT_TRUE(f.CheckedRows().empty());
    EXPECT_EQ(f.ActCheckAll->text().toStdString(), "Tout cocher");
    EXPECT_EQ(f.ActUncheckAll->text().toStdString(), "Tout décocher");
    EXPECT_TRUE(f.dELabel->isHidden());
    f.ShowDECB->click();
    EXPECT_FALSE(f.dELabel->isHidden());
    // The list draws with the differences shown.
    f.resize(600, 400);
    const QImage shot = f.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST_F(FindColor, OkOffersTheSelectedColour)
{
    TFindColorForm& f = Finder();
    form->Edit1->setText("avant");
    // Nothing selected: no question, closed with OK.
    f.OkBtnClick();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(f.result(), QDialog::Accepted);

    TFindColorForm& g = Finder();
    g.FindListBox->setCurrentRow(2);
    dialogs.answers = {platform::idNo};
    g.OkBtnClick();
    EXPECT_EQ(dialogs.LastText(), pickertest::Fr("IDS_99") + "G03" + pickertest::Fr("IDS_100"));
    EXPECT_EQ(form->Edit1->text().toStdString(), "avant");
    EXPECT_EQ(form->LabL, 2);

    TFindColorForm& h = Finder();
    h.FindListBox->setCurrentRow(2);
    dialogs.answers = {platform::idYes};
    h.OkBtnClick();
    EXPECT_EQ(form->Edit1->text().toStdString(), "G03");
    EXPECT_EQ(form->LabL, 5);
    EXPECT_EQ(h.result(), QDialog::Accepted);
}

TEST_F(FindColor, PrintsTheCheckedColoursThroughTheLibraryReport)
{
    TFindColorForm& f = Finder();
    std::vector<std::vector<int>> printed;
    PrintColorLibrary = [&](QWidget*, const std::vector<int>& indices) { printed.push_back(indices); };
    f.PrintBtnClick();
    EXPECT_EQ(dialogs.LastText(), FindText("NO_CHECKED"));
    EXPECT_TRUE(printed.empty());

    // A stale check in the picker's list is cleared first.
    form->Library->ColorList->item(0)->setCheckState(Qt::Checked);
    for (int row : {0, 3, 7})
        f.FindListBox->item(row)->setCheckState(Qt::Checked);
    f.PrintBtnClick();
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], (std::vector<int>{22, 26, 29})); // G08, G04, G01
    EXPECT_TRUE(form->Library->HasCheckedColors);

    // The same through the real report, to PDF.
    const std::string pdf = dir.File("selection.pdf");
    PrintColorLibrary = [](QWidget* parent, const std::vector<int>& indices) {
        reports::PrintColorLibraryReport(parent, indices);
    };
    bool exported = false;
    reports::ColorReportOutput = [&](frx::TfrxReport& r) { exported = r.ExportPdf(QString::fromStdString(pdf)); };
    f.PrintBtnClick();
    ASSERT_TRUE(exported);
    const QString text = reporttest::Run("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    for (const char* name : {"G01", "G04", "G08"})
        EXPECT_TRUE(text.contains(name)) << name << "\n" << text.toStdString();
    for (const char* name : {"G02", "G03", "G30"})
        EXPECT_FALSE(text.contains(name)) << name;
}
