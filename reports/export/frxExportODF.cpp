/*
 * Exports a report as an OpenDocument spreadsheet or text document, each packed as a ZIP archive
 * by Package. The spreadsheet export turns each page into a table and places the page's texts on
 * the row and column grid from PageGrid. The text export puts every picture and text of each page
 * into a frame anchored to that page at the object's own position, with one paragraph style per
 * distinct font, colour and alignment. Both build content.xml and styles.xml as strings. Package
 * then adds mimetype, meta.xml, any pictures and the manifest, and WriteWholeFile writes the
 * archive, reporting failure through Errors.
 */
#include "reports/export/frxExport.h"

#include "reports/engine/frxPreparedPages.h"
#include "reports/engine/frxReport.h"
#include "reports/export/frxExportUtils.h"

#include <map>
#include <tuple>

namespace frx {

using namespace exportutils;

namespace {

// Namespace declarations and the document version, used as the root attributes of content.xml,
// styles.xml and meta.xml alike.
const char* const NsDecl =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\" office:version=\"1.2\"";

// Converts report units to an ODF length in millimetres with two decimals; for example, a value of
// 25 × UnitsPerMm gives "25.00mm".
QString Mm(double units) { return QString::number(units / UnitsPerMm, 'f', 2) + QLatin1String("mm"); }

// Lines of a text as paragraphs.
QString Paragraphs(const QString& text, const QString& style)
{
    // Each line, empty ones included, becomes its own paragraph, so "a\n\nb" gives three
    // paragraphs and an empty text gives one empty paragraph. The style attribute is left out when
    // style is empty.
    QString out;
    const QString attr = style.isEmpty() ? QString() : QStringLiteral(" text:style-name=\"%1\"").arg(style);
    for (const QString& line : text.split(QLatin1Char('\n')))
        out += QStringLiteral("<text:p%1>%2</text:p>").arg(attr, XmlEscape(line));
    return out;
}

QByteArray Manifest(const QString& mime, const QStringList& pictures)
{
    // The manifest lists the package root with the document's MIME type, the three XML parts, and
    // every picture as PNG; the mimetype entry itself is not listed.
    QString m = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                               "manifest:version=\"1.2\">\n");
    m += QStringLiteral(" <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
                        "manifest:media-type=\"%1\"/>\n")
             .arg(mime);
    for (const char* f : {"content.xml", "styles.xml", "meta.xml"})
        m += QStringLiteral(" <manifest:file-entry manifest:full-path=\"%1\" manifest:media-type=\"text/xml\"/>\n")
                 .arg(QLatin1String(f));
    for (const QString& p : pictures)
        m += QStringLiteral(" <manifest:file-entry manifest:full-path=\"%1\" manifest:media-type=\"image/png\"/>\n")
                 .arg(p);
    m += QStringLiteral("</manifest:manifest>\n");
    return m.toUtf8();
}

QByteArray Meta(const QString& title)
{
    // meta.xml holds a fixed generator name and the escaped title.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta %1>"
                          "<office:meta><meta:generator>Vexo-Yarn</meta:generator><dc:title>%2</dc:title>"
                          "</office:meta></office:document-meta>\n")
        .arg(QLatin1String(NsDecl), XmlEscape(title))
        .toUtf8();
}

// The package: "mimetype" first and stored, so that its type can be read at
// a fixed place; then the parts, deflated.
QByteArray Package(const QString& mime, const QByteArray& content, const QByteArray& styles, const QString& title,
                   const std::vector<std::pair<QString, QByteArray>>& pictures)
{
    TZipWriter z;
    z.Add(QStringLiteral("mimetype"), mime.toLatin1(), false);
    z.Add(QStringLiteral("content.xml"), content, true);
    z.Add(QStringLiteral("styles.xml"), styles, true);
    z.Add(QStringLiteral("meta.xml"), Meta(title), true);
    QStringList names;
    for (const auto& p : pictures) {
        // Pictures are stored rather than deflated, because PNG data is already compressed.
        z.Add(p.first, p.second, false);
        names << p.first;
    }
    // The manifest goes last because it needs the picture names gathered in the loop; Finish then
    // appends the central directory.
    z.Add(QStringLiteral("META-INF/manifest.xml"), Manifest(mime, names), true);
    return z.Finish();
}

// An empty ReportTitle falls back to the report's Name.
QString TitleOf(const TfrxReport& r) { return !r.ReportTitle.isEmpty() ? r.ReportTitle : r.Name; }

} // namespace

bool TfrxODSExport::DoExport(const TfrxReport& Report)
{
    // Each page becomes one sheet named "Page N", with N counting from 1.
    QString c = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content %1>\n"
                               "<office:body><office:spreadsheet>\n")
                    .arg(QLatin1String(NsDecl));
    for (int i = 0; i < Report.PreparedPages.Count(); ++i) {
        const TGrid g = PageGrid(Report.PreparedPages.Page(i));
        c += QStringLiteral("<table:table table:name=\"Page %1\">\n").arg(i + 1);
        // A table must declare at least one column, so a page with no texts still declares one.
        c += QStringLiteral("<table:table-column table:number-columns-repeated=\"%1\"/>\n").arg(std::max(g.Cols, 1));
        // A page with no texts also gets one row holding one empty cell, so no table is left
        // without rows.
        if (g.Rows == 0)
            c += QStringLiteral("<table:table-row><table:table-cell/></table:table-row>\n");
        for (int r = 0; r < g.Rows; ++r) {
            c += QStringLiteral("<table:table-row>");
            for (int col = 0; col < g.Cols; ++col) {
                // Cells are read row by row from PageGrid. One cell may hold several texts joined
                // by a space, and line breaks inside it become separate paragraphs.
                const QString& v = g.At(r, col);
                // Empty cells carry no value type.
                if (v.isEmpty())
                    c += QStringLiteral("<table:table-cell/>");
                else
                    c += QStringLiteral("<table:table-cell office:value-type=\"string\">%1</table:table-cell>")
                             .arg(Paragraphs(v, {}));
            }
            c += QStringLiteral("</table:table-row>\n");
        }
        c += QStringLiteral("</table:table>\n");
    }
    c += QStringLiteral("</office:spreadsheet></office:body></office:document-content>\n");
    // The spreadsheet uses no styles, so styles.xml holds an empty style list.
    const QByteArray styles = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles %1>"
                                             "<office:styles/></office:document-styles>\n")
                                  .arg(QLatin1String(NsDecl))
                                  .toUtf8();
    // The spreadsheet package holds no pictures: only texts reach the grid.
    return WriteWholeFile(
        FileName,
        Package(QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"), c.toUtf8(), styles, TitleOf(Report), {}),
        Errors);
}

bool TfrxODTExport::DoExport(const TfrxReport& Report)
{
    const auto& pages = Report.PreparedPages;
    // One paragraph style per distinct font.
    std::map<std::tuple<QString, double, bool, bool, bool, QString, int>, QString> fontStyles;
    // autoStyles collects the paragraph styles, and frames collects every frame of every page in
    // order; both are placed into content.xml once all pages are done.
    QString autoStyles, frames;
    std::vector<std::pair<QString, QByteArray>> pictures;
    // frameNo numbers every frame across all pages, pictures and texts alike, and serves as both
    // draw:name and draw:z-index, so each frame lies above the ones written before it.
    int frameNo = 0;
    for (int i = 0; i < pages.Count(); ++i) {
        const TfrxPreparedPage& page = pages.Page(i);
        // Objects that are not text are rendered to bitmaps at the export resolution, but never
        // below 96 dpi.
        for (const TPictureItem& p : PagePictures(page, std::max(Resolution, 96.0))) {
            // Picture names count up over the whole document (picture1.png, picture2.png, …), so
            // they stay unique across pages.
            const QString name = QStringLiteral("Pictures/picture%1.png").arg(pictures.size() + 1);
            pictures.emplace_back(name, PngBytes(p.Image));
            // %1 appears twice, and QString::arg fills both places with frameNo. The frame is
            // anchored to page i+1, with its position and size given in millimetres.
            frames += QStringLiteral("<draw:frame draw:style-name=\"fr1\" draw:name=\"Object%1\" text:anchor-type=\"page\" "
                                     "text:anchor-page-number=\"%2\" svg:x=\"%3\" svg:y=\"%4\" svg:width=\"%5\" "
                                     "svg:height=\"%6\" draw:z-index=\"%1\"><draw:image xlink:href=\"%7\" "
                                     "xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>\n")
                          .arg(++frameNo)
                          .arg(i + 1)
                          .arg(Mm(p.Rect.left()), Mm(p.Rect.top()), Mm(p.Rect.width()), Mm(p.Rect.height()), name);
        }
        for (const TTextItem& t : PageTexts(page)) {
            // Two texts share a style only when family, point size, bold, italic, underline,
            // colour and alignment all match.
            const auto key = std::make_tuple(t.Font.family(), t.Font.pointSizeF(), t.Font.bold(), t.Font.italic(),
                                             t.Font.underline(), t.Color.name(), int(t.HAlign));
            // operator[] inserts an empty name for a new key, so an empty name marks a combination
            // seen for the first time.
            QString& style = fontStyles[key];
            if (style.isEmpty()) {
                // The map already holds the new key at this point, so the first style is named P1,
                // the second P2, and so on.
                style = QStringLiteral("P%1").arg(fontStyles.size());
                // Left alignment and every other value map to "start".
                const char* align = t.HAlign == haRight ? "end" : t.HAlign == haCenter ? "center"
                                    : t.HAlign == haBlock                          ? "justify"
                                                                                    : "start";
                // A font with no point size (pointSizeF ≤ 0) is written as 10 pt.
                autoStyles += QStringLiteral("<style:style style:name=\"%1\" style:family=\"paragraph\">"
                                             "<style:paragraph-properties fo:text-align=\"%2\" fo:margin-top=\"0mm\" "
                                             "fo:margin-bottom=\"0mm\"/><style:text-properties fo:font-family=\"'%3'\" "
                                             "fo:font-size=\"%4pt\" fo:font-weight=\"%5\" fo:font-style=\"%6\" "
                                             "style:text-underline-style=\"%7\" fo:color=\"%8\"/></style:style>\n")
                                  .arg(style, QLatin1String(align), XmlEscape(t.Font.family()),
                                       QString::number(t.Font.pointSizeF() > 0 ? t.Font.pointSizeF() : 10, 'f', 1),
                                       t.Font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"),
                                       t.Font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"),
                                       t.Font.underline() ? QStringLiteral("solid") : QStringLiteral("none"),
                                       t.Color.name());
            }
            // Text frames reuse the graphic style fr1 and hold the text as one paragraph per line
            // in the style chosen above.
            frames += QStringLiteral("<draw:frame draw:style-name=\"fr1\" draw:name=\"Object%1\" text:anchor-type=\"page\" "
                                     "text:anchor-page-number=\"%2\" svg:x=\"%3\" svg:y=\"%4\" svg:width=\"%5\" "
                                     "svg:height=\"%6\" draw:z-index=\"%1\"><draw:text-box>%7</draw:text-box></draw:frame>\n")
                          .arg(++frameNo)
                          .arg(i + 1)
                          .arg(Mm(t.Rect.left()), Mm(t.Rect.top()), Mm(t.Rect.width()), Mm(t.Rect.height()),
                               Paragraphs(t.Text, style));
        }
    }
    // fr1 lets frames float over the text with no border, padding or fill; Break starts a new page
    // before its paragraph.
    QString c = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content %1>\n"
                               "<office:automatic-styles>\n"
                               "<style:style style:name=\"fr1\" style:family=\"graphic\"><style:graphic-properties "
                               "style:wrap=\"run-through\" style:run-through=\"foreground\" fo:border=\"none\" "
                               "fo:padding=\"0mm\" draw:fill=\"none\" fo:background-color=\"transparent\"/></style:style>\n"
                               "<style:style style:name=\"Break\" style:family=\"paragraph\"><style:paragraph-properties "
                               "fo:break-before=\"page\"/></style:style>\n")
                    .arg(QLatin1String(NsDecl));
    c += autoStyles;
    c += QStringLiteral("</office:automatic-styles>\n<office:body><office:text>\n");
    // All frames come before the page paragraphs, and each frame names its page through
    // text:anchor-page-number.
    c += frames;
    // One empty paragraph per page holds the pages the frames stand on.
    for (int i = 0; i < std::max(pages.Count(), 1); ++i)
        c += i == 0 ? QStringLiteral("<text:p/>\n") : QStringLiteral("<text:p text:style-name=\"Break\"/>\n");
    c += QStringLiteral("</office:text></office:body></office:document-content>\n");

    // Every page uses the first page's paper size in millimetres, and an empty report gets 210 ×
    // 297. The orientation is landscape only when the width exceeds the height.
    const double w = pages.Count() > 0 ? pages.Page(0).PaperWidth : 210;
    const double h = pages.Count() > 0 ? pages.Page(0).PaperHeight : 297;
    const QByteArray styles =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles %1>"
                       "<office:automatic-styles><style:page-layout style:name=\"pm1\"><style:page-layout-properties "
                       "fo:page-width=\"%2mm\" fo:page-height=\"%3mm\" style:print-orientation=\"%4\" "
                       "fo:margin-top=\"0mm\" fo:margin-bottom=\"0mm\" fo:margin-left=\"0mm\" fo:margin-right=\"0mm\"/>"
                       "</style:page-layout></office:automatic-styles><office:master-styles>"
                       "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>"
                       "</office:master-styles></office:document-styles>\n")
            .arg(QLatin1String(NsDecl), QString::number(w, 'f', 2), QString::number(h, 'f', 2),
                 w > h ? QStringLiteral("landscape") : QStringLiteral("portrait"))
            .toUtf8();
    // Any pictures collected above go into the package next to the XML parts; failure to write is
    // reported through Errors.
    return WriteWholeFile(FileName,
                          Package(QStringLiteral("application/vnd.oasis.opendocument.text"), c.toUtf8(), styles,
                                  TitleOf(Report), pictures),
                          Errors);
}

} // namespace frx
