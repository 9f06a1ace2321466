// Printing the prepared pages through the program's print layer.

#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

namespace frx {

TfrxReport::TPrintHooks& TfrxReport::PrintHooks()
{
    // One set of hooks serves the whole program and is created on first use. Each hook left unset
    // falls back to Qt's printer, print dialog or QPainter::begin.
    static TPrintHooks h;
    return h;
}

// Turns a 1-based list into 0-based indexes; empty text means every page, and one malformed part
// empties the whole result. Example with Count 10: "2-3,9-" gives 1, 2, 8, 9.
std::vector<int> TfrxReport::ParsePageNumbers(const QString& PageNumbers, int Count)
{
    std::vector<int> out;
    const QString t = PageNumbers.trimmed();
    if (t.isEmpty()) {
        for (int i = 0; i < Count; ++i)
            out.push_back(i);
        return out;
    }
    for (const QString& part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(QLatin1Char('-'));
        bool ok1 = false, ok2 = true;
        const int a = ends.value(0).trimmed().toInt(&ok1);
        int b = a;
        if (ends.size() == 2) {
            const QString e = ends[1].trimmed();
            // An open end runs to the last page.
            b = e.isEmpty() ? Count : e.toInt(&ok2);
        }
        // A non-number, a second dash, a page below 1 or a reversed range rejects the whole list.
        if (!ok1 || !ok2 || ends.size() > 2 || a < 1 || b < a)
            return {};
        // Pages past Count are dropped, duplicates are kept, and no more than 100000 indexes are
        // collected.
        for (int p = a; p <= std::min(b, Count) && out.size() < 100000; ++p)
            out.push_back(p - 1);
    }
    return out;
}

bool TfrxReport::Print()
{
    if (PreparedPages.Count() == 0 && !PrepareReport())
        return false;
    TPrintHooks& hooks = PrintHooks();
    // Without a printer from the hooks, one high-resolution printer is made on first need and kept
    // across calls, so its settings carry over.
    static std::unique_ptr<QPrinter> own;
    QPrinter* printer = hooks.Printer ? hooks.Printer() : nullptr;
    if (!printer) {
        if (!own)
            own = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer = own.get();
    }
    if (!PrintOptions.Printer.isEmpty())
        printer->setPrinterName(PrintOptions.Printer);
    printer->setCopyCount(std::max(1, PrintOptions.Copies));
    printer->setDocName(ReportTitle.isEmpty() ? Name : ReportTitle);
    // Clearing the range lets the check after the dialog tell whether the user picked one.
    printer->setFromTo(0, 0);
    std::vector<int> pages = ParsePageNumbers(PrintOptions.PageNumbers, PreparedPages.Count());
    if (PrintOptions.ShowDialog) {
        bool accepted = false;
        if (hooks.PrintDialog) {
            accepted = hooks.PrintDialog(*printer, PreparedPages.Count());
        } else {
            QPrintDialog dlg(printer);
            dlg.setMinMax(1, PreparedPages.Count());
            accepted = dlg.exec() == QDialog::Accepted;
        }
        if (!accepted)
            return false;
        // A range picked in the dialog replaces the PrintOptions list; a to-page below the
        // from-page, such as 3 to 0, prints "3-3".
        if (printer->fromPage() > 0)
            pages = ParsePageNumbers(QStringLiteral("%1-%2").arg(printer->fromPage()).arg(std::max(printer->fromPage(), printer->toPage())),
                                     PreparedPages.Count());
    }
    if (pages.empty()) {
        Errors = frxResources::Get(QStringLiteral("frxNoPages"), QStringLiteral("No page to print"));
        return false;
    }
    // Copies the printer cannot make itself are printed one after the other.
    std::vector<int> job;
    // Example: 2 copies on a printer without multiple-copy support make the job list the pages
    // twice.
    const int copies = printer->supportsMultipleCopies() ? 1 : std::max(1, printer->copyCount());
    for (int c = 0; c < copies; ++c)
        job.insert(job.end(), pages.begin(), pages.end());
    QPainter painter;
    const bool ok = PreparedPages.PrintTo(*printer, painter, job, [&](QPainter& p) {
        // By the time this runs, the printer already has the first page's layout.
        return hooks.BeginPrintJob ? hooks.BeginPrintJob(p, *printer) : p.begin(printer);
    });
    if (!ok)
        Errors = frxResources::Get(QStringLiteral("frxPrintFailed"), QStringLiteral("The report could not be printed"));
    return ok;
}

} // namespace frx
