// The colour-library report of 1,000 colours (names in 3 columns, a colour tile
// beside each, page header and "Page n of N" footer) prepared and written to a
// PDF, beside Qt's QTextDocument printing an HTML table of the same cells
// (name and colour tile) to QPdfWriter.

#include "reports/engine/frxReport.h"
#include "reports/engine/frxDataSet.h"
#include "reports/engine/frxRegistry.h"

#include <QDir>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace {

constexpr int Colours = 1000;

// Made once on the first call and never deleted. argc and argv are static because QGuiApplication
// keeps references to them for its whole life. The platform variable is set before construction,
// so no display is needed.
QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "bench_report_pdf";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

// Hue steps by 37 degrees, saturation cycles through 200, 215, 230 and 245, and value runs from
// 120 to 240 in steps of 30. For example, i = 10 gives hue 10, saturation 230 and value 120.
QColor ColourOf(int i) { return QColor::fromHsv((i * 37) % 360, 200 + (i % 4) * 15, 120 + (i % 5) * 30); }
// Numbers start at 1 and are padded to four digits: i = 0 gives Colour 0001 and i = 999 gives
// Colour 1000.
QString NameOf(int i) { return QStringLiteral("Colour %1").arg(i + 1, 4, 10, QLatin1Char('0')); }

void BM_ReportToPdf(benchmark::State& state)
{
    App();
    using namespace frx;
    QTemporaryDir dir;
    TfrxUserDataSet ds;
    ds.UserName = QStringLiteral("ColorXDataset");
    ds.RangeEndCount = Colours;
    TfrxReport report;
    report.AddDataSet(&ds);
    TfrxReportPage* page = report.AddPage();
    auto* header = frxCreateObject<TfrxPageHeader>(page, QStringLiteral("PageHeader1"));
    header->SetBounds(0, 0, page->PrintableWidth(), 60);
    frxCreateObject<TfrxMemoView>(header, QStringLiteral("Memo2"))->Text = QStringLiteral("Date : [DATE]");
    // The date memo is the header's only child, so index 0 is Memo2.
    header->Objects()[0]->SetBounds(0, 10, 300, 20);
    auto* master = frxCreateObject<TfrxMasterData>(page, QStringLiteral("MasterData1"));
    master->SetBounds(0, 100, page->PrintableWidth(), 60);
    master->Columns = 3;
    // Each of the 3 columns is 222 wide, which leaves room for the 150-wide name and for the tile
    // spanning 150 to 200.
    master->ColumnWidth = 222;
    master->DataSetName = ds.UserName;
    auto* cell = frxCreateObject<TfrxMemoView>(master, QStringLiteral("Memo1"));
    cell->SetBounds(0, 0, 150, 22);
    cell->Text = QStringLiteral("[Cell]");
    auto* tile = frxCreateObject<TfrxPictureView>(master, QStringLiteral("Picture1"));
    tile->SetBounds(150, 5, 50, 50);
    tile->KeepAspectRatio = false;
    auto* footer = frxCreateObject<TfrxPageFooter>(page, QStringLiteral("PageFooter1"));
    footer->SetBounds(0, 200, page->PrintableWidth(), 30);
    auto* pageText = frxCreateObject<TfrxMemoView>(footer, QStringLiteral("Memo3"));
    pageText->SetBounds(400, 5, 300, 20);
    pageText->Text = QStringLiteral("Page [PAGE#] of [TOTALPAGES#]");
    // Fills the [Cell] field of Memo1 with the name of the dataset's current record; the field
    // name is compared without regard to case.
    report.OnGetValue = [&](const QString& name, QVariant& v) {
        if (name.compare(QLatin1String("Cell"), Qt::CaseInsensitive) == 0)
            v = NameOf(ds.RecNo());
    };
    // Before each tile prints, a 10 x 10 image in the current record's colour replaces its
    // picture, so every tile gets its own colour.
    report.OnBeforePrint = [&](TfrxComponent* c) {
        if (c == tile) {
            QImage img(10, 10, QImage::Format_RGB32);
            img.fill(ColourOf(ds.RecNo()));
            tile->Picture.SetBitmap(img);
        }
    };
    const QString file = dir.filePath(QStringLiteral("library.pdf"));
    for (auto _ : state) {
        // Pages from the previous pass are cleared, so each pass prepares the report from nothing.
        report.PreparedPages.Clear();
        if (!report.PrepareReport() || !report.ExportPdf(file))
            state.SkipWithError("the report failed");
    }
    // The page count of the last pass.
    state.counters["pages"] = report.PreparedPages.Count();
}
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond);

void BM_QTextDocumentHtmlTableToPdf(benchmark::State& state)
{
    App();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("table.pdf"));
    for (auto _ : state) {
        // The HTML is built inside the loop, so its construction is timed together with layout and
        // printing.
        QString html = QStringLiteral("<p>Date : %1</p><table cellspacing=\"4\">").arg(QDate::currentDate().toString());
        for (int i = 0; i < Colours; ++i) {
            if (i % 3 == 0)
                html += QStringLiteral("<tr>");
            html += QStringLiteral("<td width=\"150\">%1</td><td width=\"50\" height=\"50\" bgcolor=\"%2\"></td>")
                        .arg(NameOf(i), ColourOf(i).name());
            // 1,000 cells make 333 full rows plus a last row holding one cell (i = 999), and the
            // second test closes that row.
            if (i % 3 == 2 || i == Colours - 1)
                html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table>");
        QTextDocument doc;
        doc.setHtml(html);
        QPdfWriter pdf(file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setResolution(1200);
        doc.print(&pdf);
        benchmark::DoNotOptimize(doc.pageCount());
    }
}
BENCHMARK(BM_QTextDocumentHtmlTableToPdf)->Unit(benchmark::kMillisecond);

} // namespace
