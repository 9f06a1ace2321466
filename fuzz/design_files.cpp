// Feeds arbitrary bytes to every reader of the design-format registry, as a
// picture and as a preview, and to Qt's image reader on a buffer, once for
// each registered extension and once by content. A refusal must come with an
// error text; a picture read must not be empty.

#include "data/DesignFormats.h"
#include "data/DesignImagePlugin.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_design_files";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    data::RegisterDesignFormats();
    // Small pictures only: the limits are what is fuzzed, not the memory.
    data::MaxDesignPicturePixels = int64_t(1) << 18;

    for (const auto& f : data::DesignFormats()) {
        for (bool preview : {false, true}) {
            platform::TReadOnlyMemoryStream s(data, int64_t(size));
            QImage picture;
            data::TDesignPictureParams params;
            std::string error;
            int last = -1;
            const bool ok = f.Read(s, picture, params, [&](int32_t p) { last = p; }, preview, error);
            if (!ok && error.empty())
                std::abort();
            if (ok && !preview && picture.isNull())
                std::abort();
            if (last > 100)
                std::abort();
        }
    }
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    for (const auto& f : data::DesignFormats()) {
        for (const auto& ext : data::DesignFormatExtensions(f)) {
            buffer.seek(0);
            QImageReader reader(&buffer, QByteArray::fromStdString(ext));
            const QSize full = reader.size();
            (void)full;
            const QImage img = reader.read();
            (void)img;
            buffer.seek(0);
            QImageReader small(&buffer, QByteArray::fromStdString(ext));
            small.setScaledSize(QSize(32, 32));
            (void)small.read();
        }
    }
    platform::TReadOnlyMemoryStream s(data, int64_t(size));
    (void)data::FindDesignFormatByContent(s, "fuzz.pat");
    return 0;
}
