// Feeds arbitrary bytes to the picture recogniser and reader of the report
// objects' blob fields (with and without the 8-byte prefix of a stored object)
// and to the 2-D simulation's picture. Either a picture within the pixel cap
// comes out, or the picture is empty; nothing may crash, over-read or hang.

#include "reports/FRx_PVCode.h"
#include "reports/FRx_Simul2D.h"

#include <QGuiApplication>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_report_blob_picture";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    qsizetype start = -1;
    const reports::TBlobPictureFormat format = reports::RecognizeBlobPicture(bytes, &start);
    if (start != 0 && start != 8)
        std::abort();
    frx::TfrxPicture picture;
    const bool loaded = reports::LoadBlobPicture(bytes, picture);
    if (loaded == picture.IsEmpty())
        std::abort();
    if (loaded && (format == reports::TBlobPictureFormat::None ||
                   qint64(picture.Bitmap.width()) * picture.Bitmap.height() > (qint64(1) << 26)))
        std::abort();

    reports::Tfrx_PerformanceCodeView view;
    view.SetBounds(0, 0, 40, 30);
    view.SetPicture(picture);
    QImage canvas(48, 40, QImage::Format_RGB32);
    {
        QPainter p(&canvas);
        view.IsPrinting = true;
        view.Draw(p, 1, 1, 0, 0);
    }

    reports::TfrxMorvanePicture morvane;
    morvane.LoadFromBytes(bytes);
    if (morvane.GetEmpty() != morvane.SaveToBytes().isEmpty())
        std::abort();
    return 0;
}
