/*
 * Shared helpers for the exporters. They read a prepared page's shown objects as positioned texts
 * or rendered picture bitmaps, group texts into lines or a row and column grid, render a whole
 * page to an image, and write output. PageTexts takes memo and rich views, and PagePictures takes
 * every other shown object; PageGrid builds on PageTexts by merging nearby left and top edges into
 * columns and rows. TZipWriter builds a ZIP archive in memory: Add appends each entry with its
 * local header, and Finish appends the central directory and returns the bytes.
 */
#include "reports/export/frxExportUtils.h"

#include "reports/engine/frxPreparedPages.h"
#include "reports/engine/frxRes.h"

#include <QBuffer>
#include <QPainter>
#include <QSaveFile>
#include <QTextDocument>

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace frx::exportutils {

namespace {

// Only objects that are both visible and printable reach PageTexts and PagePictures; RenderPage
// does not apply this check.
bool Shown(const TfrxView& v) { return v.Visible && v.Printable; }

// Left and top edges closer than this are one column or row.
constexpr double EdgeTolerance = UnitsPerMm;

// Sorts the values and keeps one per cluster, dropping any value less than EdgeTolerance above the
// last kept edge. With tolerance T, the values 0, 0.6T and 1.2T give the edges 0 and 1.2T.
std::vector<double> Edges(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::vector<double> out;
    for (double x : v)
        if (out.empty() || x - out.back() >= EdgeTolerance)
            out.push_back(x);
    return out;
}

// Finds the last edge at most half a tolerance above x. With edges {0, 10T}, x = 9.6T maps to 10T,
// while x = 9.4T maps to 0.
int EdgeIndex(const std::vector<double>& edges, double x)
{
    // The last edge at or before x (within the tolerance).
    int i = int(std::upper_bound(edges.begin(), edges.end(), x + EdgeTolerance / 2) - edges.begin()) - 1;
    // An x more than half a tolerance below the first edge would give -1, so the index is clamped
    // to 0.
    return std::max(i, 0);
}

} // namespace

std::vector<TTextItem> PageTexts(const TfrxPreparedPage& Page)
{
    std::vector<TTextItem> out;
    // Memo views supply their text, font, colour and alignment. Rich views supply only plain text
    // and the default font, keeping TTextItem's defaults for colour and alignment. Every other
    // object is skipped here and handled by PagePictures.
    for (const auto& o : Page.Objects) {
        if (!Shown(*o))
            continue;
        TTextItem t;
        t.Rect = QRectF(o->Left, o->Top, o->Width, o->Height);
        if (const auto* m = dynamic_cast<const TfrxMemoView*>(o.get())) {
            t.Text = m->Text;
            t.Font = m->Font;
            t.Color = m->FontColor;
            t.HAlign = m->HAlign;
        } else if (const auto* r = dynamic_cast<const TfrxRichView*>(o.get())) {
            t.Text = r->RichText().toPlainText();
            t.Font = r->RichText().defaultFont();
        } else
            continue;
        // CR LF pairs are replaced before lone CRs, so a CR LF becomes one line break rather than
        // two; afterwards every exporter splits lines on \n alone.
        t.Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.Text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // Texts made only of whitespace are dropped.
        if (t.Text.trimmed().isEmpty())
            continue;
        out.push_back(std::move(t));
    }
    // Puts texts in reading order: tops that differ by at least half a tolerance are ordered by
    // top, and closer tops by left. stable_sort keeps the object order for ties.
    std::stable_sort(out.begin(), out.end(), [](const TTextItem& a, const TTextItem& b) {
        if (std::abs(a.Rect.top() - b.Rect.top()) >= EdgeTolerance / 2)
            return a.Rect.top() < b.Rect.top();
        return a.Rect.left() < b.Rect.left();
    });
    return out;
}

std::vector<TPictureItem> PagePictures(const TfrxPreparedPage& Page, double Dpi)
{
    std::vector<TPictureItem> out;
    const double scale = Dpi / UnitsPerInch;
    for (const auto& o : Page.Objects) {
        // Every shown object that is not text becomes a picture, lines and shapes included.
        if (!Shown(*o) || dynamic_cast<const TfrxMemoView*>(o.get()) || dynamic_cast<const TfrxRichView*>(o.get()))
            continue;
        // Lines may have no width or height: a pen's width around them.
        QRectF r = QRectF(o->Left, o->Top, o->Width, o->Height).normalized();
        // normalized() first flips negative sizes. A line thinner than one unit is then widened by
        // one unit on each side, so its pen has room to draw.
        if (r.width() < 1)
            r.adjust(-1, 0, 1, 0);
        if (r.height() < 1)
            r.adjust(0, -1, 0, 1);
        // Bitmap size is the rect times Dpi/UnitsPerInch, rounded up and clamped to 1..20000
        // pixels per side.
        const int w = std::clamp(int(std::ceil(r.width() * scale)), 1, 20000);
        const int h = std::clamp(int(std::ceil(r.height() * scale)), 1, 20000);
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // These flags are set on the page's own object and stay set after drawing.
            o->IsPrinting = true;
            o->IsDesigning = false;
            // The offset moves r's top-left corner to pixel (0, 0) of the bitmap.
            o->Draw(p, scale, scale, -r.left() * scale, -r.top() * scale);
        }
        // The painter's scope has already closed, so painting is finished before the image is
        // moved into the list.
        out.push_back({r, std::move(img)});
    }
    return out;
}

std::vector<std::vector<TTextItem>> ReadingLines(const std::vector<TTextItem>& Texts)
{
    // Expects texts sorted by top, as PageTexts returns them. lineTop and lineHeight belong to the
    // first text of the current line.
    std::vector<std::vector<TTextItem>> lines;
    double lineTop = 0, lineHeight = 0;
    for (const TTextItem& t : Texts) {
        // A text joins the line when its top lies within the first half of
        // the line's first text.
        if (lines.empty() || t.Rect.top() > lineTop + std::max(lineHeight / 2, EdgeTolerance / 2)) {
            // Example: a line that starts at top 100 with height 20 takes texts up to top 110, as
            // long as half the tolerance is below 10; a text at top 111 starts a new line.
            lines.emplace_back();
            lineTop = t.Rect.top();
            lineHeight = t.Rect.height();
        }
        lines.back().push_back(t);
    }
    // Within each line, texts run left to right.
    for (auto& l : lines)
        std::stable_sort(l.begin(), l.end(),
                         [](const TTextItem& a, const TTextItem& b) { return a.Rect.left() < b.Rect.left(); });
    return lines;
}

TGrid PageGrid(const TfrxPreparedPage& Page)
{
    // Example: two texts with lefts 0 and 50 on the same top give one row and two columns. A page
    // with no texts gives a 0 × 0 grid with no cells.
    const std::vector<TTextItem> texts = PageTexts(Page);
    std::vector<double> lefts, tops;
    for (const TTextItem& t : texts) {
        lefts.push_back(t.Rect.left());
        tops.push_back(t.Rect.top());
    }
    const std::vector<double> cols = Edges(lefts), rows = Edges(tops);
    TGrid g;
    g.Rows = int(rows.size());
    g.Cols = int(cols.size());
    // Cells are stored row by row, so cell (r, c) sits at r × Cols + c.
    g.Cells.assign(size_t(g.Rows) * size_t(g.Cols), QString());
    for (const TTextItem& t : texts) {
        QString& cell = g.Cells[size_t(EdgeIndex(rows, t.Rect.top())) * size_t(g.Cols) +
                                size_t(EdgeIndex(cols, t.Rect.left()))];
        // Texts that land in the same cell are joined with a space, in PageTexts order.
        if (!cell.isEmpty())
            cell += QLatin1Char(' ');
        cell += t.Text;
    }
    return g;
}

QImage RenderPage(const TfrxPreparedPage& Page, double Dpi)
{
    // Pixel size is the page size in units times Dpi/UnitsPerInch, rounded and clamped to 1..30000
    // per side.
    const double scale = Dpi / UnitsPerInch;
    const int w = std::clamp(int(std::lround(Page.WidthUnits() * scale)), 1, 30000);
    const int h = std::clamp(int(std::lround(Page.HeightUnits() * scale)), 1, 30000);
    QImage img(w, h, QImage::Format_RGB32);
    // A null image means the bitmap could not be allocated; the image exporter reports this as
    // lack of memory.
    if (img.isNull())
        return img;
    img.fill(Qt::white);
    // The resolution is stored in dots per metre: 96 dpi gives lround(3779.53) = 3780.
    img.setDotsPerMeterX(int(std::lround(Dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(Dpi / 0.0254)));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Every object is drawn in list order, with no Visible/Printable check. save and restore keep
    // one object's painter changes from reaching the next.
    for (const auto& o : Page.Objects) {
        o->IsPrinting = true;
        o->IsDesigning = false;
        p.save();
        o->Draw(p, scale, scale, 0, 0);
        p.restore();
    }
    return img;
}

QByteArray PngBytes(const QImage& Image)
{
    // Encodes into memory; the ODT and RTF exporters embed these bytes.
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    Image.save(&b, "PNG");
    return out;
}

bool WriteWholeFile(const QString& FileName, const QByteArray& Data, QString& Error)
{
    // QSaveFile writes to a temporary file, and commit() moves it into place, so an existing file
    // is replaced only after all bytes are written.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(Data) != Data.size() || !f.commit()) {
        Error = QStringLiteral("%1: %2").arg(FileName, f.errorString());
        // cancelWriting discards the temporary file, leaving the target as it was.
        f.cancelWriting();
        return false;
    }
    return true;
}

QString XmlEscape(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        // Quotes are escaped too, so the result also fits inside attribute values.
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default:
            // Control characters other than tab and line feed are not XML.
            if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
                out += QLatin1Char(' ');
            else
                out += c;
        }
    }
    return out;
}

// ---- ZIP ----------------------------------------------------------------------

namespace {
// Numbers are written little-endian, as ZIP stores them: Put16(b, 0x1234) appends 0x34 and then
// 0x12.
void Put16(QByteArray& b, uint32_t v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void Put32(QByteArray& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// 1 January 2000, 00:00, in DOS form: a fixed stamp keeps the output the same
// from run to run.
constexpr uint16_t DosTime = 0;
// DOS dates pack year − 1980 into bits 9–15, the month into bits 5–8 and the day into bits 0–4.
constexpr uint16_t DosDate = (20 << 9) | (1 << 5) | 1;

QByteArray RawDeflate(const QByteArray& in)
{
    // Negative window bits produce a raw deflate stream with no zlib header or checksum, which is
    // what ZIP method 8 expects.
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out;
    // deflateBound sizes the buffer so that one Z_FINISH call can finish the stream. Any other
    // outcome returns a null array.
    out.resize(qsizetype(deflateBound(&z, uLong(in.size()))));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const qsizetype n = qsizetype(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        return {};
    out.resize(n);
    return out;
}
} // namespace

void TZipWriter::Add(const QString& Name, const QByteArray& Data, bool Compress)
{
    // Writes one local header and its data straight into FOut and keeps an Entry for the central
    // directory. Sizes and offsets are held as 32-bit values.
    Entry e;
    e.Name = Name.toUtf8();
    // The CRC-32 is computed over the uncompressed data.
    e.Crc = uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(Data.constData()), uInt(Data.size())));
    e.Size = uint32_t(Data.size());
    // Offset of this entry's local header, which its central-directory record points back to.
    e.Offset = uint32_t(FOut.size());
    QByteArray body = Data;
    if (Compress) {
        QByteArray d = RawDeflate(Data);
        // Deflated data is kept only when it is smaller. Otherwise, or when deflate fails, the
        // data is stored as is and Method keeps its initial value.
        if (!d.isNull() && d.size() < Data.size()) {
            body = d;
            e.Method = 8;
        }
    }
    e.CompSize = uint32_t(body.size());
    // Local file header: signature, version 2.0 needed, flags, method, time, date, CRC, compressed
    // and uncompressed sizes, name length, and an empty extra field.
    Put32(FOut, 0x04034b50);
    Put16(FOut, 20);
    Put16(FOut, 0x0800); // names in UTF-8
    Put16(FOut, e.Method);
    Put16(FOut, DosTime);
    Put16(FOut, DosDate);
    Put32(FOut, e.Crc);
    Put32(FOut, e.CompSize);
    Put32(FOut, e.Size);
    Put16(FOut, uint32_t(e.Name.size()));
    Put16(FOut, 0);
    FOut += e.Name;
    FOut += body;
    FEntries.push_back(e);
}

QByteArray TZipWriter::Finish()
{
    // The central directory starts right after the last entry's data.
    const uint32_t dirStart = uint32_t(FOut.size());
    for (const Entry& e : FEntries) {
        // One central record per entry, in the order added. It repeats the local fields and adds
        // zeroed comment, disk and attribute fields plus the local header's offset.
        Put32(FOut, 0x02014b50);
        Put16(FOut, 20);
        Put16(FOut, 20);
        Put16(FOut, 0x0800);
        Put16(FOut, e.Method);
        Put16(FOut, DosTime);
        Put16(FOut, DosDate);
        Put32(FOut, e.Crc);
        Put32(FOut, e.CompSize);
        Put32(FOut, e.Size);
        Put16(FOut, uint32_t(e.Name.size()));
        Put16(FOut, 0);
        Put16(FOut, 0);
        Put16(FOut, 0);
        Put16(FOut, 0);
        Put32(FOut, 0);
        Put32(FOut, e.Offset);
        FOut += e.Name;
    }
    const uint32_t dirSize = uint32_t(FOut.size()) - dirStart;
    // End record: the entry count on this disk and in total, the directory's size and start, and
    // no comment.
    Put32(FOut, 0x06054b50);
    Put16(FOut, 0);
    Put16(FOut, 0);
    Put16(FOut, uint32_t(FEntries.size()));
    Put16(FOut, uint32_t(FEntries.size()));
    Put32(FOut, dirSize);
    Put32(FOut, dirStart);
    Put16(FOut, 0);
    // Swapping out the buffer and clearing the entries leaves the writer empty, ready for a new
    // archive.
    QByteArray out;
    out.swap(FOut);
    FEntries.clear();
    return out;
}

} // namespace frx::exportutils
