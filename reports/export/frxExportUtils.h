#pragma once
// What the exporters share: the texts and pictures of a prepared page in
// reading order, the texts placed in a grid of rows and columns, a page drawn
// into a picture, and writing a whole file through a temporary file.

#include "reports/engine/frxClass.h"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

namespace frx {

struct TfrxPreparedPage;

namespace exportutils {

struct TTextItem {
    QRectF Rect; // report units from the paper's top-left corner
    QString Text;
    QFont Font;
    QColor Color = Qt::black;
    TfrxHAlign HAlign = haLeft;
};

struct TPictureItem {
    QRectF Rect;
    QImage Image; // the object as drawn, at the export resolution
};

// The visible texts of a page (text and rich-text objects), top to bottom,
// then left to right.
std::vector<TTextItem> PageTexts(const TfrxPreparedPage& Page);
// The pictures, shapes and lines of a page, each drawn on white at Dpi.
std::vector<TPictureItem> PagePictures(const TfrxPreparedPage& Page, double Dpi);

// The texts of a page in reading order: lines of texts whose tops are close,
// each line left to right.
std::vector<std::vector<TTextItem>> ReadingLines(const std::vector<TTextItem>& Texts);

// The texts placed in rows and columns: one column per distinct left edge,
// one row per distinct top edge (edges closer than a millimetre are one).
struct TGrid {
    int Rows = 0, Cols = 0;
    std::vector<QString> Cells; // Rows x Cols, row after row
    const QString& At(int r, int c) const { return Cells[size_t(r) * size_t(Cols) + size_t(c)]; }
};
TGrid PageGrid(const TfrxPreparedPage& Page);

// The whole page drawn on white, Dpi pixels per inch, opaque RGB32.
QImage RenderPage(const TfrxPreparedPage& Page, double Dpi);

// PNG bytes of a picture.
QByteArray PngBytes(const QImage& Image);

// Writes Data to FileName through a temporary file and rename. False with
// Error naming the file.
bool WriteWholeFile(const QString& FileName, const QByteArray& Data, QString& Error);

// XML text escaping (& < > " ').
QString XmlEscape(const QString& s);

// A ZIP archive in memory: entries in the order added, each stored or
// deflated.
class TZipWriter {
public:
    void Add(const QString& Name, const QByteArray& Data, bool Compress);
    // The archive with its central directory.
    QByteArray Finish();

private:
    struct Entry {
        QByteArray Name;
        uint32_t Crc = 0, CompSize = 0, Size = 0, Offset = 0;
        uint16_t Method = 0;
    };
    QByteArray FOut;
    std::vector<Entry> FEntries;
};

} // namespace exportutils
} // namespace frx
