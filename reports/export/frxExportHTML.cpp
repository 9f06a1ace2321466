/*
 * Builds one HTML page file for the prepared report: a shared style block, then one fixed-size
 * page block per prepared page, with pictures and texts placed inside it by absolute position.
 * Each picture is written first as its own PNG file in the page file's folder, and the page refers
 * to it by its bare name. The page file is written last, once all the pictures have been written.
 */
#include "reports/export/frxExport.h"

#include "reports/engine/frxPreparedPages.h"
#include "reports/engine/frxReport.h"
#include "reports/export/frxExportUtils.h"

#include <QFileInfo>

namespace frx {

using namespace exportutils;

namespace {
// One decimal place, in the page units as given, for example 12.345 becomes "12.3px".
QString Px(double units) { return QString::number(units, 'f', 1) + QLatin1String("px"); }
} // namespace

bool TfrxHTMLExport::DoExport(const TfrxReport& Report)
{
    // completeBaseName keeps every dot except the last, so "out.v2.htm" gives "out.v2" as the
    // picture prefix.
    const QFileInfo fi(FileName);
    const QString base = fi.completeBaseName();
    const QString dir = fi.absolutePath();
    const QString title = !Report.ReportTitle.isEmpty() ? Report.ReportTitle : Report.Name;
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n")
             .arg(XmlEscape(title));
    h += QStringLiteral("<style>\nbody { background: #808080; margin: 0; }\n"
                        ".page { position: relative; background: #fff; margin: 10px auto; overflow: hidden; }\n"
                        ".page div, .page img { position: absolute; }\n"
                        ".page div { white-space: pre-wrap; overflow: hidden; }\n</style>\n</head>\n<body>\n");
    // Numbered across the whole report, not per page, so "report.htm" gets "report_1.png",
    // "report_2.png" and so on.
    int pictureNo = 0;
    for (int i = 0; i < Report.PreparedPages.Count(); ++i) {
        const TfrxPreparedPage& page = Report.PreparedPages.Page(i);
        h += QStringLiteral("<div class=\"page\" id=\"page%1\" style=\"width:%2;height:%3\">\n")
                 .arg(i + 1)
                 .arg(Px(page.WidthUnits()), Px(page.HeightUnits()));
        // Pictures are rendered at no less than 96 pixels per inch, so a Resolution of 72 still
        // renders at 96.
        for (const TPictureItem& p : PagePictures(page, std::max(Resolution, 96.0))) {
            const QString name = QStringLiteral("%1_%2.png").arg(base).arg(++pictureNo);
            // A failed picture write stops the export before the page file is written; pictures
            // written before it are not removed here.
            if (!WriteWholeFile(dir + QLatin1Char('/') + name, PngBytes(p.Image), Errors))
                return false;
            h += QStringLiteral("<img src=\"%1\" alt=\"\" style=\"left:%2;top:%3;width:%4;height:%5\">\n")
                     .arg(XmlEscape(name), Px(p.Rect.left()), Px(p.Rect.top()), Px(p.Rect.width()),
                          Px(p.Rect.height()));
        }
        for (const TTextItem& t : PageTexts(page)) {
            // Block alignment maps to justify, and anything not right, center or block falls back
            // to left.
            const char* align = t.HAlign == haRight ? "right" : t.HAlign == haCenter ? "center"
                                : t.HAlign == haBlock                          ? "justify"
                                                                                : "left";
            // Bold and italic add their declarations only when set; the font family and the text
            // are escaped before they go into the markup.
            h += QStringLiteral("<div style=\"left:%1;top:%2;width:%3;height:%4;font-family:'%5';font-size:%6pt;"
                                "color:%7;text-align:%8%9%10\">%11</div>\n")
                     .arg(Px(t.Rect.left()), Px(t.Rect.top()), Px(t.Rect.width()), Px(t.Rect.height()),
                          XmlEscape(t.Font.family()), QString::number(t.Font.pointSizeF(), 'f', 1),
                          t.Color.name(), QLatin1String(align),
                          t.Font.bold() ? QStringLiteral(";font-weight:bold") : QString(),
                          t.Font.italic() ? QStringLiteral(";font-style:italic") : QString(), XmlEscape(t.Text));
        }
        h += QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body>\n</html>\n");
    return WriteWholeFile(FileName, h.toUtf8(), Errors);
}

} // namespace frx
