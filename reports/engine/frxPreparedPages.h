#pragma once
// The outcome of a preparation: pages of paper, each with copies of the objects
// printed on it at their places on the paper (report units from the paper's
// top-left corner).

#include "reports/engine/frxClass.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QPdfWriter;

namespace frx {

struct TfrxPreparedPage {
    double PaperWidth = 210, PaperHeight = 297; // mm, as printed (orientation applied)
    TPrinterOrientation Orientation = poPortrait;
    std::vector<std::unique_ptr<TfrxView>> Objects;
    double WidthUnits() const { return PaperWidth * UnitsPerMm; }
    double HeightUnits() const { return PaperHeight * UnitsPerMm; }
};

class TfrxPreparedPages {
public:
    int Count() const { return int(FPages.size()); }
    TfrxPreparedPage& Page(int i) { return *FPages.at(size_t(i)); }
    const TfrxPreparedPage& Page(int i) const { return *FPages.at(size_t(i)); }
    TfrxPreparedPage& AddPage();
    void Clear() { FPages.clear(); }
    void Swap(TfrxPreparedPages& o) { FPages.swap(o.FPages); }

    // Draws page i: white paper, then every object, Scale device pixels per unit.
    void DrawPage(int i, QPainter& Canvas, double Scale, double OffsetX, double OffsetY, bool Printing) const;
    // Every page (or those of Pages, 0-based) on a paged device (PDF writer or
    // printer), each page sized from its own paper. False when the device
    // refused a page.
    // Begin starts the painter on the device (QPainter::begin when unset).
    bool PrintTo(QPagedPaintDevice& Device, QPainter& Painter, const std::vector<int>& Pages = {},
                 const std::function<bool(QPainter&)>& Begin = {}) const;
    // Every page to a PDF file at 1200 dots an inch, written to a temporary
    // file and renamed over the old one; Describe sets the document's
    // metadata. False with Errors set (the old file kept).
    bool WritePdf(const QString& FileName, const std::function<void(QPdfWriter&)>& Describe, QString& Errors) const;

private:
    std::vector<std::unique_ptr<TfrxPreparedPage>> FPages;
};

} // namespace frx
