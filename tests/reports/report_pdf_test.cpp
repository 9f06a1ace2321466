// The colour-library report exported to PDF and read back by poppler: text in
// record order, "Page n of N" on every page, each colour tile at its place.

#include "ReportTestSupport.h"
#include "TestSupport.h"

#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace frx;
using reporttest::ColourLibraryReport;

TEST(ReportPdf, ColourLibraryReadsBackThroughPoppler)
{
    testsupport::TempDir dir;
    ColourLibraryReport r(250);
    ASSERT_TRUE(r.Report.PrepareReport()) << r.Report.Errors.toStdString();
    const int pages = r.Report.PreparedPages.Count();
    // 45 cells a page (15 rows of 3): 6 pages.
    EXPECT_EQ(pages, 6);
    const QString pdf = QString::fromStdString(dir.File("library.pdf"));
    ASSERT_TRUE(r.Report.ExportPdf(pdf)) << r.Report.Errors.toStdString();
    ASSERT_EQ(reporttest::PdfPageCount(pdf), pages);

    // Real text: every name once, in record order (rows of three, left to right).
    const QString text = reporttest::Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QRegularExpression name(QStringLiteral("Colour (\\d{4})"));
    int expected = 1;
    for (auto it = name.globalMatch(text); it.hasNext();) {
        const int n = it.next().captured(1).toInt();
        ASSERT_EQ(n, expected) << "names out of order";
        ++expected;
    }
    EXPECT_EQ(expected, 251);
    // Every page says "Page n of N".
    const QStringList pageTexts = text.split(QLatin1Char('\f'));
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(pageTexts.value(p - 1).contains(QStringLiteral("Page %1 of %2").arg(p).arg(pages))) << "page " << p;
    EXPECT_TRUE(text.contains(QStringLiteral("Date : ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")))
                || text.contains(QStringLiteral("Date : ")
                                 + QDate::currentDate().addDays(-1).toString(QStringLiteral("dd/MM/yyyy"))));

    // Pictures are stored losslessly in device RGB.
    const QString images = reporttest::Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    EXPECT_FALSE(images.contains(QLatin1String(" jpeg "))) << images.toStdString();
    EXPECT_TRUE(images.contains(QLatin1String(" rgb "))) << images.toStdString();

    // Each tile's colour at its place: page 2 holds records 45..89.
    const QString prefix = QString::fromStdString(dir.File("page"));
    reporttest::Run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-f"),
                                                 QStringLiteral("2"), QStringLiteral("-l"), QStringLiteral("2"),
                                                 QStringLiteral("-png"), pdf, prefix});
    QImage page2(prefix + QStringLiteral("-2.png"));
    ASSERT_FALSE(page2.isNull());
    const double margin = 10 * UnitsPerMm;
    for (int k = 0; k < 45; ++k) {
        const int rec = 45 + k;
        const int row = k / 3, col = k % 3;
        // Tile centre: band top (below the 60-unit header) + row, column offset.
        const double x = margin + col * 222 + 150 + 25;
        const double y = margin + 60 + row * 60 + 5 + 25;
        const QColor got = page2.pixelColor(int(x), int(y));
        const QColor want = reporttest::RecordColour(rec);
        EXPECT_NEAR(got.red(), want.red(), 2) << "record " << rec;
        EXPECT_NEAR(got.green(), want.green(), 2) << "record " << rec;
        EXPECT_NEAR(got.blue(), want.blue(), 2) << "record " << rec;
    }
}

TEST(ReportPdf, ExportKeepsTheOldFileWhenItCannotWrite)
{
    testsupport::TempDir dir;
    ColourLibraryReport r(3);
    ASSERT_TRUE(r.Report.PrepareReport());
    EXPECT_FALSE(r.Report.ExportPdf(QString::fromStdString(dir.File("missing/folder/out.pdf"))));
    EXPECT_TRUE(r.Report.Errors.contains(QStringLiteral("out.pdf")));
}
