/*
 * Writes each prepared page of a report to its own image file through the platform image encoder
 * chosen by MimeType(). DoExport first checks that such an encoder exists and that Resolution is
 * in range. Then, page by page, it renders a bitmap with RenderPage, wraps its pixels in a view
 * that carries the resolution and JpegQuality, and passes it to SaveImageToFile under the name
 * from PageFileName. The first failure sets Errors and ends the export.
 */
#include "reports/export/frxExport.h"

#include "imaging/GdipImageIO.h"
#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"
#include "reports/export/frxExportUtils.h"

#include <QFileInfo>

namespace frx {

QString TfrxImageExport::PageFileName(int Index) const
{
    // The first page keeps FileName unchanged, so a one-page report gives exactly the requested
    // file.
    if (Index == 0)
        return FileName;
    // For later pages, "_" and the 1-based page number go before the suffix: "out.png" at index 1
    // gives "out_2.png", and a name with no suffix such as "out" gives "out_2".
    const QFileInfo fi(FileName);
    const QString suffix = fi.suffix();
    QString base = FileName;
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    return QStringLiteral("%1_%2%3").arg(base).arg(Index + 1).arg(suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

bool TfrxImageExport::DoExport(const TfrxReport& Report)
{
    imaging::TGuid clsid;
    if (imaging::GetEncoderClsid(MimeType(), clsid) < 0) {
        Errors = QStringLiteral("%1: no encoder").arg(FileName);
        return false;
    }
    // Only resolutions in (0, 2400] are accepted, and this is checked once before any file is
    // written.
    if (Resolution <= 0 || Resolution > 2400) {
        Errors = QStringLiteral("%1: resolution %2").arg(FileName).arg(Resolution);
        return false;
    }
    for (int i = 0; i < Report.PreparedPages.Count(); ++i) {
        const QString name = PageFileName(i);
        QImage img = exportutils::RenderPage(Report.PreparedPages.Page(i), Resolution);
        // RenderPage gives a null image when the bitmap cannot be allocated.
        if (img.isNull()) {
            Errors = QStringLiteral("%1: %2").arg(name, frxResources::Get(QStringLiteral("frxOutOfMemory"),
                                                                         QStringLiteral("not enough memory")));
            return false;
        }
        // The view points straight into img's pixel rows, so img has to stay alive until
        // SaveImageToFile returns.
        imaging::TPixelView v;
        v.FirstRow = img.bits();
        v.Stride = img.bytesPerLine();
        v.Width = img.width();
        v.Height = img.height();
        v.Format = imaging::TViewFormat::RGB32;
        v.DpiX = v.DpiY = float(Resolution);
        v.Quality = JpegQuality;
        const int32_t status = imaging::SaveImageToFile(v, name.toStdString(), clsid);
        // Files for the pages before a failing page stay on disk.
        if (status != imaging::StatusOk) {
            Errors = QStringLiteral("%1: %2 (%3)")
                         .arg(name, frxResources::Get(QStringLiteral("frxPictureFailed"),
                                                      QStringLiteral("the picture could not be written")))
                         .arg(status);
            return false;
        }
    }
    return true;
}

} // namespace frx
