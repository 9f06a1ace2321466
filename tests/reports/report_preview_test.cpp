// The preview window and printing through the print layer's hooks.

#include "reports/engine/frxPreview.h"

#include "ReportTestSupport.h"
#include "TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <cmath>

using namespace frx;

namespace {
// Restores the print hooks at the end of a test.
struct HooksGuard {
    // PrintHooks() returns shared state that outlives the test. The copy taken at construction is
    // written back on destruction, so lambdas capturing this test's locals are not left behind.
    TfrxReport::TPrintHooks saved = TfrxReport::PrintHooks();
    ~HooksGuard() { TfrxReport::PrintHooks() = saved; }
};
} // namespace

TEST(ReportPrint, PageNumbersAsTheDialogTakesThem)
{
    using V = std::vector<int>;
    // Dialog text is 1-based and the result is 0-based indices. Empty text selects every page, "2
    // -" runs to the last page, and "5-9" of 6 is clipped to indices 4 and 5. Zero, reversed,
    // non-numeric, doubled or open-start ranges give an empty list.
    EXPECT_EQ(TfrxReport::ParsePageNumbers({}, 3), (V{0, 1, 2}));
    EXPECT_EQ(TfrxReport::ParsePageNumbers(QStringLiteral("1,3-5"), 6), (V{0, 2, 3, 4}));
    EXPECT_EQ(TfrxReport::ParsePageNumbers(QStringLiteral(" 2 - "), 4), (V{1, 2, 3}));
    EXPECT_EQ(TfrxReport::ParsePageNumbers(QStringLiteral("5-9"), 6), (V{4, 5}));
    for (const char* bad : {"0", "3-1", "x", "1-2-3", "-2"})
        EXPECT_TRUE(TfrxReport::ParsePageNumbers(QString::fromLatin1(bad), 6).empty()) << bad;
}

TEST(ReportPrint, JobsBeginThroughThePrintLayerWithTheDialogsRangeAndCopies)
{
    HooksGuard guard;
    testsupport::TempDir dir;
    const QString out = QString::fromStdString(dir.File("printed.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out);
    int begun = 0, dialogs = 0;
    TfrxReport::PrintHooks().Printer = [&] { return &printer; };
    // The dialog hook sees the 6 pages of 250 records and selects pages 2 to 3, like a user's
    // range choice.
    TfrxReport::PrintHooks().PrintDialog = [&](QPrinter& p, int pages) {
        ++dialogs;
        EXPECT_EQ(pages, 6);
        p.setFromTo(2, 3);
        return true;
    };
    TfrxReport::PrintHooks().BeginPrintJob = [&](QPainter& painter, QPrinter& p) {
        ++begun;
        return painter.begin(&p);
    };
    reporttest::ColourLibraryReport r(250);
    r.Report.PrintOptions.Copies = 2;
    ASSERT_TRUE(r.Report.Print()) << r.Report.Errors.toStdString();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(begun, 1);
    // A printer that handles copies itself gets each page once. Otherwise the report repeats them,
    // which gives 2 pages × 2 copies = 4 pages.
    const int copies = printer.supportsMultipleCopies() ? 1 : 2;
    ASSERT_EQ(reporttest::PdfPageCount(out), 2 * copies);
    const QString text = reporttest::Run(QStringLiteral("pdftotext"), {out, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Page 2 of 6")));
    EXPECT_TRUE(text.contains(QStringLiteral("Page 3 of 6")));
    EXPECT_FALSE(text.contains(QStringLiteral("Page 1 of 6")));

    // A cancelled dialog prints nothing.
    TfrxReport::PrintHooks().PrintDialog = [](QPrinter&, int) { return false; };
    EXPECT_FALSE(r.Report.Print());
    // The cancelled dialog leaves the counter at 1, so no print job was begun.
    EXPECT_EQ(begun, 1);
}

TEST(ReportPreview, PagesZoomAndTheOwnersButtons)
{
    reporttest::ColourLibraryReport r(250);
    ASSERT_TRUE(r.Report.PrepareReport());
    int exported = 0;
    {
        // With no OnExport handler set, the export and mail actions are hidden.
        TfrxPreviewForm plain(r.Report);
        EXPECT_FALSE(plain.ExportAction->isVisible());
        EXPECT_FALSE(plain.MailAction->isVisible());
    }
    r.Report.OnExport = [&](TfrxReport& rep) {
        EXPECT_EQ(&rep, &r.Report);
        ++exported;
    };
    TfrxPreviewForm form(r.Report);
    form.resize(800, 900);
    form.show();
    // Processing events lets the shown window lay out before its state is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(form.PageCount(), 6);
    EXPECT_EQ(form.PageNo(), 0);
    EXPECT_FALSE(form.PriorAction->isEnabled());
    form.NextAction->trigger();
    EXPECT_EQ(form.PageNo(), 1);
    form.LastAction->trigger();
    EXPECT_EQ(form.PageNo(), 5);
    EXPECT_FALSE(form.NextAction->isEnabled());
    form.SetZoom(1.0);
    const double z = form.Zoom();
    form.ZoomInAction->trigger();
    EXPECT_GT(form.Zoom(), z);
    // A zoom between the listed ones shows in the zoom box all the same.
    const QComboBox* zoomBox = form.findChild<QComboBox*>();
    ASSERT_NE(zoomBox, nullptr);
    // Index −1 means no listed entry matches. The placeholder then shows the rounded percentage,
    // so a zoom of 1.1 would read "110 %".
    EXPECT_EQ(zoomBox->currentIndex(), -1);
    EXPECT_EQ(zoomBox->placeholderText(), QString("%1 %").arg(std::lround(form.Zoom() * 100)));
    EXPECT_EQ(form.PageNo(), 5) << "zoom keeps the page";
    form.ZoomToPage();
    form.SetPageNo(2);
    EXPECT_EQ(form.PageNo(), 2);
    form.ExportAction->trigger();
    EXPECT_EQ(exported, 1);
    // The page shows: the tiles' colours are on the screen.
    const QImage shot = form.grab().toImage();
    int coloured = 0;
    for (int y = 0; y < shot.height(); y += 4)
        for (int x = 0; x < shot.width(); x += 4) {
            const QColor c = shot.pixelColor(x, y);
            coloured += c.saturation() > 150 && c.value() > 100;
        }
    EXPECT_GT(coloured, 200);
}
