/*
 * Export is the shared entry point: it clears Errors, refuses an empty FileName, prepares the
 * report only when it holds no prepared pages, then calls the format's DoExport.
 * ExportFilterForExtension picks a filter from a file-name extension. The XML, plain-text and CSV
 * exporters here each build the whole output in memory and hand it to WriteWholeFile in one call.
 */
#include "reports/export/frxExport.h"

#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"
#include "reports/export/frxExportUtils.h"
#include "platform/CsvField.h"

namespace frx {

using namespace exportutils;

TfrxCustomExportFilter::~TfrxCustomExportFilter() = default;

bool TfrxCustomExportFilter::Export(TfrxReport& Report)
{
    Errors.clear();
    if (FileName.isEmpty()) {
        Errors = frxResources::Get(QStringLiteral("frxExportNoFile"), QStringLiteral("No file name to export to"));
        return false;
    }
    // Pages that are already prepared are exported as they are, without preparing the report
    // again.
    if (Report.PreparedPages.Count() == 0 && !Report.PrepareReport()) {
        Errors = Report.Errors;
        return false;
    }
    if (DoExport(Report))
        return true;
    // A DoExport that fails without setting Errors still leaves a message naming the file.
    if (Errors.isEmpty())
        Errors = QStringLiteral("%1: %2").arg(FileName, frxResources::Get(QStringLiteral("frxExportFailed"),
                                                                          QStringLiteral("the export failed")));
    return false;
}

std::unique_ptr<TfrxCustomExportFilter> ExportFilterForExtension(const QString& Extension)
{
    // Lower-casing lets ".PDF" match, but the dot is required: "pdf" returns no filter.
    const QString e = Extension.toLower();
    if (e == QLatin1String(".pdf"))
        return std::make_unique<TfrxPDFExport>();
    if (e == QLatin1String(".rtf"))
        return std::make_unique<TfrxRTFExport>();
    if (e == QLatin1String(".htm") || e == QLatin1String(".html"))
        return std::make_unique<TfrxHTMLExport>();
    if (e == QLatin1String(".bmp"))
        return std::make_unique<TfrxBMPExport>();
    if (e == QLatin1String(".jpg") || e == QLatin1String(".jpeg"))
        return std::make_unique<TfrxJPEGExport>();
    if (e == QLatin1String(".tif") || e == QLatin1String(".tiff"))
        return std::make_unique<TfrxTIFFExport>();
    if (e == QLatin1String(".gif"))
        return std::make_unique<TfrxGIFExport>();
    if (e == QLatin1String(".xls"))
        return std::make_unique<TfrxXLSExport>();
    if (e == QLatin1String(".xml"))
        return std::make_unique<TfrxXMLExport>();
    if (e == QLatin1String(".csv"))
        return std::make_unique<TfrxCSVExport>();
    if (e == QLatin1String(".txt"))
        return std::make_unique<TfrxSimpleTextExport>();
    if (e == QLatin1String(".ods"))
        return std::make_unique<TfrxODSExport>();
    if (e == QLatin1String(".odt"))
        return std::make_unique<TfrxODTExport>();
    return nullptr;
}

// ---- XML: the engine's prepared-report format ---------------------------------

bool TfrxXMLExport::DoExport(const TfrxReport& Report)
{
    return WriteWholeFile(FileName, Report.SavePreparedPagesToStream(), Errors);
}

// ---- plain text --------------------------------------------------------------------

bool TfrxSimpleTextExport::DoExport(const TfrxReport& Report)
{
    QString out;
    for (int i = 0; i < Report.PreparedPages.Count(); ++i) {
        // The form feed goes between pages only, never after the last one.
        if (i > 0)
            out += QLatin1Char('\f');
        for (const auto& line : ReadingLines(PageTexts(Report.PreparedPages.Page(i)))) {
            QString l;
            for (const TTextItem& t : line) {
                // Items on one reading line are joined by a single space, so "Total" and "42"
                // become "Total 42".
                if (!l.isEmpty())
                    l += QLatin1Char(' ');
                l += t.Text;
            }
            out += l + QLatin1Char('\n');
        }
    }
    return WriteWholeFile(FileName, out.toUtf8(), Errors);
}

// ---- CSV -------------------------------------------------------------------------------

bool TfrxCSVExport::DoExport(const TfrxReport& Report)
{
    QString out;
    for (int i = 0; i < Report.PreparedPages.Count(); ++i) {
        const TGrid g = PageGrid(Report.PreparedPages.Page(i));
        // Rows of every page follow one another with nothing marking where a page ends; every row
        // ends with CRLF.
        for (int r = 0; r < g.Rows; ++r) {
            for (int c = 0; c < g.Cols; ++c) {
                if (c > 0)
                    out += Separator;
                // Each cell goes through CsvField together with the separator in use.
                out += platform::CsvField(g.At(r, c), Separator);
            }
            out += QStringLiteral("\r\n");
        }
    }
    return WriteWholeFile(FileName, out.toUtf8(), Errors);
}

} // namespace frx
