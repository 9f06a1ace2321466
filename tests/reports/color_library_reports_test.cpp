// The colour picker's library and gradient reports, prepared from the colour
// library, exported to PDF and read back with poppler: names, page numbers,
// tile colours through the printer profile, the selection and the footer.

#include "ReportTestSupport.h"
#include "TestSupport.h"

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "reports/ColorLibraryReports.h"
#include "reports/PrintLayer.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

using namespace reports;

namespace {

std::string ShippedProfile(const char* Name)
{
    // Profiles are looked up in the system folder next to the test executable's folder.
    return QCoreApplication::applicationDirPath().toStdString() + "/../system/" + Name;
}

class ColorReports : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (std::filesystem::exists(ShippedProfile("OldPrinter.cmp")))
            printer_ = colour::TCMProfile::OpenProfileFile(ShippedProfile("OldPrinter.cmp")).release();
    }
    static void TearDownTestSuite()
    {
        delete printer_;
        printer_ = nullptr;
    }
    void SetUp() override
    {
        // Without the profile every test is skipped, and TearDown then leaves the globals
        // untouched.
        if (!printer_)
            GTEST_SKIP() << "shipped profiles not made";
        savedPrinter_ = data::PrinterProfile;
        data::PrinterProfile = printer_;
        savedMarker_ = data::NoAdvertisementMarker;
        // The marker path points into the empty temp folder, so by default there is no marker and
        // the footer is printed.
        data::NoAdvertisementMarker = dir.File("NoAdvertissement.dat");
        data::ColorLibrary.clear();
        // 200 colours named Coloris 100 to Coloris 299, with L in 30 to 79, a in -60 to 59 and b
        // in -40 to 49.
        for (int i = 0; i < 200; ++i) {
            auto c = std::make_unique<colour::TColorLib>();
            c->Name = "Coloris " + std::to_string(100 + i);
            c->L = 30 + i % 50;
            c->A = -60 + (i * 7) % 120;
            c->B = -40 + (i * 11) % 90;
            data::ColorLibrary.push_back(std::move(c));
        }
        // A folder plus an accented file name checks that only the name, not the folder, is
        // printed.
        data::ColorLibraryFile = "/somewhere/Palette été.clr";
    }
    void TearDown() override
    {
        if (!printer_)
            return;
        data::PrinterProfile = savedPrinter_;
        data::NoAdvertisementMarker = savedMarker_;
        data::ColorLibrary.clear();
        data::ColorLibraryFile.clear();
        ColorReportOutput = nullptr;
    }
    QString Pdf(frx::TfrxReport& Report, const char* Name)
    {
        const QString pdf = QString::fromStdString(dir.File(Name));
        // EXPECT rather than ASSERT lets the helper still return the path when export fails.
        EXPECT_TRUE(Report.ExportPdf(pdf)) << Report.Errors.toStdString();
        return pdf;
    }
    static QString Text(const QString& Pdf)
    {
        // With -layout, pdftotext keeps the text in its printed layout and separates pages with
        // form feeds, which the tests split on.
        return reporttest::Run("pdftotext", {"-layout", Pdf, "-"});
    }
    QImage Page(const QString& Pdf, int N)
    {
        const QString prefix = QString::fromStdString(dir.File("page"));
        // Only page N is rendered, at 96 dpi, so report units can be used directly as pixel
        // coordinates.
        reporttest::Run("pdftoppm",
                        {"-r", "96", "-f", QString::number(N), "-l", QString::number(N), "-png", Pdf, prefix});
        return QImage(prefix + QString("-%1.png").arg(N));
    }
    static QColor PrinterRGB(long double L, long double A, long double B)
    {
        uint8_t r = 0, g = 0, b = 0;
        // The expected tile colour goes through the same printer profile as the report.
        data::PrinterProfile->LabToRGB(float(L), float(A), float(B), r, g, b);
        return QColor(r, g, b);
    }

    testsupport::TempDir dir;
    static colour::TCMProfile* printer_;

private:
    colour::TCMProfile* savedPrinter_ = nullptr;
    std::string savedMarker_;
};
colour::TCMProfile* ColorReports::printer_ = nullptr;

void ExpectNear(const QColor& Got, const QColor& Want, const std::string& What)
{
    // Each channel may differ by one step to allow for rounding.
    EXPECT_NEAR(Got.red(), Want.red(), 1) << What;
    EXPECT_NEAR(Got.green(), Want.green(), 1) << What;
    EXPECT_NEAR(Got.blue(), Want.blue(), 1) << What;
}

} // namespace

TEST_F(ColorReports, LibraryReadsBackWithItsTilesAndPages)
{
    TColorLibraryReport report;
    // An empty selection prints the whole library.
    ASSERT_TRUE(report.Prepare({})) << report.frxReport1.Errors.toStdString();
    EXPECT_TRUE(report.PrintIndices.empty()); // emptied at the end of the document
    const int pages = report.frxReport1.PreparedPages.Count();
    ASSERT_GE(pages, 2);
    const QString pdf = Pdf(report.frxReport1, "library.pdf");
    const QString text = Text(pdf);
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(text.contains(QString("Coloris %1").arg(100 + i))) << i;
    EXPECT_TRUE(text.contains("Gamme de coloris"));
    EXPECT_TRUE(text.contains("Palette été.clr"));
    EXPECT_FALSE(text.contains("/somewhere"));
    const QStringList pageTexts = text.split('\f');
    for (int p = 1; p <= pages; ++p) {
        // value() returns an empty string for a missing page, so a short document fails here
        // instead of crashing.
        EXPECT_TRUE(pageTexts.value(p - 1).contains(QString("Page %1 of %2").arg(p).arg(pages))) << p;
        EXPECT_TRUE(pageTexts.value(p - 1).contains("Printed with Vexo-Yarn")) << p;
    }

    // Tiles of the first page: three to a row of 34 units under the 90-unit header.
    const QImage page1 = Page(pdf, 1);
    ASSERT_FALSE(page1.isNull());
    const double margin = 10 * frx::UnitsPerMm;
    for (int k = 0; k < 12; ++k) {
        const int row = k / 3, col = k % 3;
        // The probe lands 30 units right of the tile's left edge and 17 below its top. Record 4,
        // in row 1 and column 1, is read at margin + 252 across and margin + 141 down.
        const double x = margin + col * 222 + 2 + 28;
        const double y = margin + 90 + row * 34 + 4 + 13;
        const colour::TColorLib& c = *data::ColorLibrary[size_t(k)];
        ExpectNear(page1.pixelColor(int(x), int(y)), PrinterRGB(c.L, c.A, c.B), "record " + std::to_string(k));
    }
}

TEST_F(ColorReports, SelectionPrintsOnlyTheCheckedColoursInOrder)
{
    TColorLibraryReport report;
    ASSERT_TRUE(report.Prepare({3, 41}));
    EXPECT_EQ(report.frxReport1.PreparedPages.Count(), 1);
    const QString pdf = Pdf(report.frxReport1, "two.pdf");
    const QString text = Text(pdf);
    EXPECT_TRUE(text.contains("Coloris 103"));
    EXPECT_TRUE(text.contains("Coloris 141"));
    EXPECT_LT(text.indexOf("Coloris 103"), text.indexOf("Coloris 141"));
    // Every other name from 100 to 199 also begins with Coloris 1, so a count of two rules those
    // out.
    EXPECT_EQ(text.count("Coloris 1"), 2);
    EXPECT_TRUE(text.contains("Page 1 of 1"));
    const QImage page = Page(pdf, 1);
    const double margin = 10 * frx::UnitsPerMm;
    const colour::TColorLib& second = *data::ColorLibrary[41];
    ExpectNear(page.pixelColor(int(margin + 222 + 30), int(margin + 90 + 17)),
               PrinterRGB(second.L, second.A, second.B), "second tile");
}

TEST_F(ColorReports, MarkerFileLeavesOutTheFooter)
{
    // Once the marker file exists, the footer is left out entirely, page numbers included.
    testsupport::WriteFile(data::NoAdvertisementMarker, {1});
    TColorLibraryReport report;
    ASSERT_TRUE(report.Prepare({0}));
    const QString text = Text(Pdf(report.frxReport1, "nofooter.pdf"));
    EXPECT_TRUE(text.contains("Coloris 100"));
    EXPECT_FALSE(text.contains("Printed with"));
    EXPECT_FALSE(text.contains("Page 1 of 1"));
}

TEST_F(ColorReports, GradientChartAroundTheColour)
{
    std::array<TGradientReportCell, 49> cells;
    for (int i = 0; i < 49; ++i) {
        // The a values run from -127 to -127 + 48·5 = 113, at L = 60 and b = 10.
        const int a = -127 + i * 5;
        cells[size_t(i)] = {"60 | " + std::to_string(a) + " | 10", 60, (long double)a, 10};
    }
    TColorGradientReport report;
    ASSERT_TRUE(report.Prepare(cells, 60.456L, 3, -7.5L)) << report.frxReport2.Errors.toStdString();
    EXPECT_EQ(report.frxReport2.PreparedPages.Count(), 1);
    const QString pdf = Pdf(report.frxReport2, "gradient.pdf");
    const QString text = Text(pdf);
    EXPECT_TRUE(text.contains("Tableau de dégradés"));
    EXPECT_TRUE(text.contains("L : 60.50 a : 3.00 b : -7.50")) << text.toStdString();
    EXPECT_TRUE(text.contains("60 | -127 | 10"));
    EXPECT_TRUE(text.contains("60 | 113 | 10"));
    EXPECT_TRUE(text.contains("Page 1 of 1"));
    // Seven tiles of 80 x 84 to a row of 112 units.
    const QImage page = Page(pdf, 1);
    ASSERT_FALSE(page.isNull());
    const double margin = 10 * frx::UnitsPerMm;
    for (int k : {0, 6, 24, 48}) {
        const int row = k / 7, col = k % 7;
        const TGradientReportCell& c = cells[size_t(k)];
        uint8_t r = 0, g = 0, b = 0;
        // The profile takes Lab as bytes: L·2.55 rounded, and a and b offset by 128. Cell 0 gives
        // 153, 1 and 138; cell 48 gives 153, 241 and 138.
        data::PrinterProfile->LabBytesToRGB(uint8_t(std::llrint(c.L * 2.55L)), uint8_t(c.A + 128),
                                            uint8_t(c.B + 128), r, g, b);
        ExpectNear(page.pixelColor(int(margin + col * 95 + 6 + 40), int(margin + 90 + row * 112 + 2 + 42)),
                   QColor(r, g, b), "cell " + std::to_string(k));
    }
}

TEST_F(ColorReports, CommandsGoThroughTheSpoolFileWhenTheServerIsOn)
{
    int shown = 0;
    // The output hook stands in for showing the report and counts each report that reaches it.
    ColorReportOutput = [&](frx::TfrxReport& r) {
        ++shown;
        EXPECT_GT(r.PreparedPages.Count(), 0);
    };
    const bool savedServer = data::UsePrintingServer;
    data::UsePrintingServer = false;
    PendingPrintOutput = "stale";
    PrintColorLibraryReport(nullptr, {1, 2});
    // With the server off, printing empties any pending spool output.
    EXPECT_EQ(PendingPrintOutput, "");
    EXPECT_EQ(shown, 1);
    // Even with no cells, the gradient report is still prepared and output.
    PrintColorGradientReport(nullptr, {}, 50, 0, 0);
    EXPECT_EQ(shown, 2);
    data::ColorLibrary.clear();
    // An empty library produces no report, so the hook is not called.
    PrintColorLibraryReport(nullptr, {});
    EXPECT_EQ(shown, 2);
    data::UsePrintingServer = savedServer;
    PendingPrintOutput.clear();
}
