/*
 * Exports a report to RTF with one section per page, placing each picture and text in an
 * absolutely positioned frame at its page coordinates. DoExport builds the body first and collects
 * fonts and colours into lists as it meets them. Only after every page has been walked does it
 * write the header, with the font table, colour table and default paper size, in front of the
 * body. Pictures are embedded as hex-encoded PNG, and texts pass through RtfText.
 */
#include "reports/export/frxExport.h"

#include "reports/engine/frxPreparedPages.h"
#include "reports/engine/frxReport.h"
#include "reports/export/frxExportUtils.h"

#include <QStringList>

#include <cmath>

namespace frx {

using namespace exportutils;

namespace {

// Report units (96 an inch) to twips (1440 an inch).
long Twips(double units) { return std::lround(units * 15.0); }

// Text as RTF: control characters escaped, lines broken with \line, every
// character outside ASCII as \uN with "?" for readers that skip it.
QByteArray RtfText(const QString& s)
{
    QByteArray out;
    for (QChar c : s) {
        const ushort u = c.unicode();
        // Carriage return and the other control characters below 0x20 become spaces; only line
        // feed and tab keep a meaning.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n')
            out += "\\line ";
        else if (u == '\t')
            out += "\\tab ";
        else if (u < 0x20)
            out += ' ';
        else if (u < 0x80)
            out += char(u);
        else
            out += "\\u" + QByteArray::number(int(short(u))) + '?';
    }
    return out;
}

QByteArray FrameStart(const QRectF& r)
{
    // Opens a frame group that the caller must close with "\par}". The position is measured from
    // the page's edges (\pvpg\phpg). Width and height are at least one twip, and the minus sign
    // before the height makes it an exact height.
    return "{\\pard\\plain\\pvpg\\phpg\\posx" + QByteArray::number(qlonglong(Twips(r.left()))) + "\\posy" +
           QByteArray::number(qlonglong(Twips(r.top()))) + "\\absw" +
           QByteArray::number(qlonglong(std::max(1L, Twips(r.width())))) + "\\absh-" +
           QByteArray::number(qlonglong(std::max(1L, Twips(r.height())))) + "\\nowrap";
}

} // namespace

bool TfrxRTFExport::DoExport(const TfrxReport& Report)
{
    const auto& pages = Report.PreparedPages;
    QStringList fonts;
    QList<QColor> colours;
    // Returns the 0-based index of a font family, appending it on first use; the same index is
    // written after \f in the body and in the font table.
    auto fontNo = [&](const QString& f) {
        int i = int(fonts.indexOf(f));
        if (i < 0) {
            fonts << f;
            i = int(fonts.size()) - 1;
        }
        return i;
    };
    // Colours get the same first-use numbering, shifted by one to match the empty first entry
    // written by "\colortbl;".
    auto colourNo = [&](const QColor& c) {
        int i = int(colours.indexOf(c));
        if (i < 0) {
            colours << c;
            i = int(colours.size()) - 1;
        }
        return i + 1; // 0 is the reader's default colour
    };
    QByteArray body;
    for (int i = 0; i < pages.Count(); ++i) {
        const TfrxPreparedPage& page = pages.Page(i);
        // Every page after the first closes the previous section with \sect before opening its
        // own.
        body += i == 0 ? "\\sectd" : "\\sect\\sectd";
        // Each section takes its own page size in twips, so pages of different sizes keep their
        // size. Margins are zero because frames carry absolute positions.
        body += "\\pgwsxn" + QByteArray::number(qlonglong(Twips(page.WidthUnits()))) + "\\pghsxn" +
                QByteArray::number(qlonglong(Twips(page.HeightUnits())));
        if (page.PaperWidth > page.PaperHeight)
            body += "\\lndscpsxn";
        body += "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\n";
        // Pictures are rendered at no less than 96 dpi. \picw and \pich give the bitmap's pixel
        // size, while \picwgoal and \pichgoal give its size on paper in twips.
        for (const TPictureItem& p : PagePictures(page, std::max(Resolution, 96.0))) {
            body += FrameStart(p.Rect) + "{\\pict\\pngblip\\picw" + QByteArray::number(p.Image.width()) + "\\pich" +
                    QByteArray::number(p.Image.height()) + "\\picwgoal" +
                    QByteArray::number(qlonglong(Twips(p.Rect.width()))) + "\\pichgoal" +
                    QByteArray::number(qlonglong(Twips(p.Rect.height()))) + "\n";
            // The PNG bytes go into the file as hex, split into lines of 128 characters.
            const QByteArray hex = PngBytes(p.Image).toHex();
            for (qsizetype k = 0; k < hex.size(); k += 128)
                body += hex.mid(k, 128) + '\n';
            body += "}\\par}\n";
        }
        for (const TTextItem& t : PageTexts(page)) {
            body += FrameStart(t.Rect);
            body += t.HAlign == haRight ? "\\qr" : t.HAlign == haCenter ? "\\qc" : t.HAlign == haBlock ? "\\qj" : "\\ql";
            // \fs counts half-points, so a 10.5 pt font gives 21. Fonts with no point size are
            // written as 10 pt, giving 20.
            body += "\\f" + QByteArray::number(fontNo(t.Font.family())) + "\\fs" +
                    QByteArray::number(qlonglong(std::lround((t.Font.pointSizeF() > 0 ? t.Font.pointSizeF() : 10) * 2))) +
                    "\\cf" + QByteArray::number(colourNo(t.Color));
            if (t.Font.bold())
                body += "\\b";
            if (t.Font.italic())
                body += "\\i";
            if (t.Font.underline())
                body += "\\ul";
            // The space ends the last control word, and "\par}" closes both the paragraph and the
            // group opened by FrameStart.
            body += ' ' + RtfText(t.Text) + "\\par}\n";
        }
    }
    // The header is built only now, because the fonts and colours were collected while the body
    // was written.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\n{\\fonttbl";
    // With no text in the report, Arial becomes font 0, so \deff0 still names an existing entry.
    if (fonts.isEmpty())
        fonts << QStringLiteral("Arial");
    for (int i = 0; i < fonts.size(); ++i)
        out += "{\\f" + QByteArray::number(i) + "\\fnil " + RtfText(fonts[i]) + ";}";
    // Colours are listed in first-use order, matching the numbers colourNo handed out.
    out += "}\n{\\colortbl;";
    for (const QColor& c : colours)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    out += "}\n";
    // The document-wide paper size follows the first page; an empty report leaves it out.
    if (pages.Count() > 0)
        out += "\\paperw" + QByteArray::number(qlonglong(Twips(pages.Page(0).WidthUnits()))) + "\\paperh" +
               QByteArray::number(qlonglong(Twips(pages.Page(0).HeightUnits()))) + "\\margl0\\margr0\\margt0\\margb0\n";
    out += body + "}\n";
    return WriteWholeFile(FileName, out, Errors);
}

} // namespace frx
