// The report-template chooser and its file list, and the colour tools'
// library report with a template chosen in it.

#include "reports/ChoixImpF.h"

#include "imageview/FlCtrlEx.h"
#include "data/Settings.h"
#include "reports/ColorLibraryReports.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace reports;

namespace {

// An ASSERT in a void helper only returns from the helper, so the calling test keeps running after
// a failed open.
void Touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Points the chooser at two folders of a test and back at the end.
struct Folders {
    testsupport::TempDir dir;
    QString Program, Templates;
    // The printer folder is saved by the member initializer, before the constructor points it at
    // the test's templates folder.
    std::string savedPrinter = data::PrinterFolder;
    Folders()
    {
        Program = QString::fromStdString(dir.File("program"));
        Templates = QString::fromStdString(dir.File("templates"));
        QDir().mkpath(Program);
        QDir().mkpath(Templates);
        ReportProgramFolder = Program;
        data::PrinterFolder = Templates.toStdString();
    }
    ~Folders()
    {
        ReportProgramFolder.clear();
        data::PrinterFolder = savedPrinter;
        // Clearing the exec hook and the selected file keeps one test's dialog behaviour from
        // reaching the next.
        ChoixImpExec = nullptr;
        SelectedReportFile.clear();
    }
};

} // namespace

TEST(ChoixImp, NoTemplatesMeansNoDialog)
{
    Folders f;
    // A folder holding only a non-template file counts as having no report files. The chooser then
    // returns false without running the dialog hook or the loader.
    Touch(f.Program + QStringLiteral("/readme.txt"));
    int shown = 0;
    ChoixImpExec = [&](TChoixImpForm&) {
        ++shown;
        return int(QDialog::Accepted);
    };
    bool loaded = false;
    EXPECT_FALSE(ChooseReportTemplate(nullptr, [&](const QString&, QString&) { return loaded = true; }));
    EXPECT_FALSE(HasReportFiles);
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(loaded);
}

TEST(ChoixImp, ProgramTemplatesFirstThenSavedOnesAndOkOnlyWithASelection)
{
    Folders f;
    Touch(f.Program + QStringLiteral("/Library.fr3"));
    Touch(f.Templates + QStringLiteral("/Mine.fr3"));
    TChoixImpForm form;
    EXPECT_TRUE(HasReportFiles);
    EXPECT_EQ(form.windowTitle(), ChoixImpCaption());
    EXPECT_EQ(form.RxLabel1->text(), QStringLiteral("Fiches d'impression"));
    EXPECT_EQ(form.BitBtn1->text(), QStringLiteral("Standard"));
    // Templates from the program folder are listed before those from the templates folder.
    ASSERT_EQ(form.FileListBox1->count(), 2);
    EXPECT_EQ(form.FileListBox1->item(0)->text(), QStringLiteral("Library.fr3"));
    EXPECT_EQ(form.FileListBox1->item(1)->text(), QStringLiteral("Mine.fr3"));
    EXPECT_FALSE(form.OkBtn->isEnabled());
    // The form is shown so the list has real item rectangles for the mouse click to hit.
    form.show();
    QListWidget* list = form.FileListBox1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_TRUE(form.OkBtn->isEnabled());
    QTest::mouseClick(form.OkBtn, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    // The selection is stored as a full path inside the folder the item came from.
    EXPECT_EQ(SelectedReportFile, f.Templates + QStringLiteral("/Mine.fr3"));
}

TEST(ChoixImp, StandardAfterASelectionStoresTheFileButCancels)
{
    Folders f;
    Touch(f.Program + QStringLiteral("/Library.fr3"));
    bool loaded = false;
    ChoixImpExec = [](TChoixImpForm& form) {
        form.FileListBox1->setCurrentRow(0);
        // The Standard button does not accept the dialog, yet the file picked before it is still
        // stored, and the loader is never called.
        form.BitBtn1->click();
        return form.result();
    };
    EXPECT_FALSE(ChooseReportTemplate(nullptr, [&](const QString&, QString&) { return loaded = true; }));
    EXPECT_EQ(SelectedReportFile, f.Program + QStringLiteral("/Library.fr3"));
    EXPECT_FALSE(loaded);
    // OK hands the file to the loader.
    ChoixImpExec = [](TChoixImpForm& form) {
        form.FileListBox1->setCurrentRow(0);
        form.OkBtn->click();
        return form.result();
    };
    QString got;
    EXPECT_TRUE(ChooseReportTemplate(nullptr, [&](const QString& file, QString&) {
        got = file;
        return true;
    }));
    EXPECT_EQ(got, f.Program + QStringLiteral("/Library.fr3"));
}
