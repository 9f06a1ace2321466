/*
 * Holds the prepared pages and renders them. DrawPage paints one page's white paper and its
 * objects onto any painter. PrintTo walks a list of page indexes over a paged device, sizing each
 * device page from that page's own paper before drawing it. WritePdf runs PrintTo on a PDF writer
 * over a save file, so a failed write leaves the old file in place. PrintTo starts the painter
 * once, on the first page in range, and ends it itself.
 */
#include "reports/engine/frxPreparedPages.h"

#include "reports/engine/frxRes.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace frx {

TfrxPreparedPage& TfrxPreparedPages::AddPage()
{
    // Pages are held by unique_ptr, so the returned reference stays valid when later pages are
    // added and the vector grows.
    FPages.push_back(std::make_unique<TfrxPreparedPage>());
    return *FPages.back();
}

void TfrxPreparedPages::DrawPage(int i, QPainter& Canvas, double Scale, double OffsetX, double OffsetY,
                                 bool Printing) const
{
    const TfrxPreparedPage& p = Page(i);
    Canvas.fillRect(QRectF(OffsetX, OffsetY, p.WidthUnits() * Scale, p.HeightUnits() * Scale), Qt::white);
    for (const auto& o : p.Objects) {
        // The flags are set on every draw, so the same objects can be drawn for the preview and
        // for printing in turn.
        o->IsPrinting = Printing;
        o->IsDesigning = false;
        // Save and restore keep one object's pen, brush, clip or transform changes from reaching
        // the next.
        Canvas.save();
        o->Draw(Canvas, Scale, Scale, OffsetX, OffsetY);
        Canvas.restore();
    }
}

static QPageLayout LayoutOf(const TfrxPreparedPage& p)
{
    // The page size is given as printed; the layout wants it upright.
    const bool landscape = p.PaperWidth > p.PaperHeight;
    // Example: a 297 x 210 mm page counts as landscape and gives an upright size of 210 x 297 with
    // Landscape orientation.
    const QSizeF upright = landscape ? QSizeF(p.PaperHeight, p.PaperWidth) : QSizeF(p.PaperWidth, p.PaperHeight);
    return QPageLayout(QPageSize(upright, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool TfrxPreparedPages::PrintTo(QPagedPaintDevice& Device, QPainter& Painter, const std::vector<int>& Pages,
                                const std::function<bool(QPainter&)>& Begin) const
{
    // Begin runs only after the first page's layout is set, so that page opens on the device with
    // its own size.
    auto begin = [&] { return Begin ? Begin(Painter) : Painter.begin(&Device); };
    std::vector<int> list = Pages;
    if (list.empty())
        for (int i = 0; i < Count(); ++i)
            list.push_back(i);
    bool first = true;
    for (int i : list) {
        // Indexes outside the prepared pages are skipped without failing.
        if (i < 0 || i >= Count())
            continue;
        const TfrxPreparedPage& p = Page(i);
        if (!Device.setPageLayout(LayoutOf(p)))
            Device.setPageSize(QPageSize(QSizeF(p.PaperWidth, p.PaperHeight), QPageSize::Millimeter));
        if (first) {
            if (!begin())
                return false;
            first = false;
        } else if (!Device.newPage()) {
            Painter.end();
            return false;
        }
        Painter.setRenderHint(QPainter::Antialiasing, true);
        Painter.setRenderHint(QPainter::TextAntialiasing, true);
        Painter.setRenderHint(QPainter::LosslessImageRendering, true);
        // The device's full page (no margins), in its pixels.
        const double scale = Device.logicalDpiX() / 96.0;
        Painter.save();
        DrawPage(i, Painter, scale, 0, 0, true);
        Painter.restore();
    }
    if (first) {
        // Nothing to print: an empty document is still a valid one.
        if (!begin())
            return false;
    }
    return Painter.end();
}

bool TfrxPreparedPages::WritePdf(const QString& FileName, const std::function<void(QPdfWriter&)>& Describe,
                                 QString& Errors) const
{
    // QSaveFile writes to a temporary file; the named file is replaced only at commit.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        Errors = QStringLiteral("%1: %2").arg(FileName, file.errorString());
        return false;
    }
    bool ok = false;
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(1200);
        if (Describe)
            Describe(pdf);
        QPainter painter;
        // No page list is given, so every page is written.
        ok = PrintTo(pdf, painter);
    }
    if (!ok) {
        file.cancelWriting();
        Errors = QStringLiteral("%1: %2").arg(FileName, frxResources::Get(QStringLiteral("frxPdfFailed"),
                                                                         QStringLiteral("the PDF could not be written")));
        return false;
    }
    if (!file.commit()) {
        Errors = QStringLiteral("%1: %2").arg(FileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace frx
