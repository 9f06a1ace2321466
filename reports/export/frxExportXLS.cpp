/*
 * Writes the prepared report as an XML spreadsheet workbook, with one worksheet per prepared page
 * built from that page's text grid. Each non-empty cell is typed Number when IsNumber accepts its
 * text and String otherwise, and its text is escaped. The whole document is built in memory and
 * written in one go by WriteWholeFile, which puts any failure message into Errors.
 */
#include "reports/export/frxExport.h"

#include "reports/engine/frxReport.h"
#include "reports/export/frxExportUtils.h"

#include <QRegularExpression>

namespace frx {

using namespace exportutils;

namespace {
// A number typed as one: decimal digits with an optional minus and point,
// no leading zero (codes such as "007" stay texts).
bool IsNumber(const QString& s)
{
    // Up to 15 integer digits and 15 decimals with a point: "-12.5" and "0.75" are numbers, while
    // "007", "1e5", "+5", "1." and "3,5" stay strings.
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]{0,14})(\\.[0-9]{1,15})?$"));
    return re.match(s).hasMatch();
}
} // namespace

bool TfrxXLSExport::DoExport(const TfrxReport& Report)
{
    QString x;
    x += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
                        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                        "xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
                        "xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
                        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n");
    for (int i = 0; i < Report.PreparedPages.Count(); ++i) {
        const TGrid g = PageGrid(Report.PreparedPages.Page(i));
        // Sheets are named from 1, so the first prepared page becomes "Page 1".
        x += QStringLiteral("<Worksheet ss:Name=\"Page %1\">\n<Table>\n").arg(i + 1);
        for (int r = 0; r < g.Rows; ++r) {
            x += QStringLiteral("<Row>");
            for (int c = 0; c < g.Cols; ++c) {
                const QString& v = g.At(r, c);
                // An empty cell is still written as an element because no cell index is given, so
                // the cells after it keep their columns.
                if (v.isEmpty())
                    x += QStringLiteral("<Cell/>");
                else
                    x += QStringLiteral("<Cell><Data ss:Type=\"%1\">%2</Data></Cell>")
                             .arg(IsNumber(v) ? QLatin1String("Number") : QLatin1String("String"), XmlEscape(v));
            }
            x += QStringLiteral("</Row>\n");
        }
        x += QStringLiteral("</Table>\n</Worksheet>\n");
    }
    x += QStringLiteral("</Workbook>\n");
    // False when the file cannot be written, with Errors naming it.
    return WriteWholeFile(FileName, x.toUtf8(), Errors);
}

} // namespace frx
