// Any bytes as the simulation's band picture file and as a bitmap file for
// the chunked printer: the band-file check never accepts a file shorter than
// its rows, and the chunked printer never reads outside the file, whatever
// its offsets, sizes and colour counts say.

#include "reports/ChunkDIBUnit.h"
#include "reports/FRx_Simul.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_print_bmp_chunks";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;

    reports::TBandFileInfo info;
    std::string error;
    if (reports::CheckBandFileHeader(data, size, int64_t(size), info, error)) {
        if (info.Width < 1 || info.Height < 1 || int64_t(size) < 54 + int64_t(info.Width) * info.Height * 4)
            std::abort();
    } else if (error.empty()) {
        std::abort();
    }

    // A small page; the destination and chunk size from the first bytes.
    QImage page(64, 48, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    const int32_t w = size > 0 ? 1 + data[0] % 80 : 10;
    const int32_t h = size > 1 ? 1 + data[1] % 60 : 10;
    const int64_t chunk = size > 2 ? int64_t(data[2]) * 16 : 0;
    reports::PrintBmpBytesInChunks(data, size, painter, -4, -4, w, h, chunk, size > 3 && (data[3] & 1));
    return 0;
}
