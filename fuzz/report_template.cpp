// Feeds arbitrary bytes to the report-template reader and the prepared-report
// reader. A refusal must come with a message; what is read must save, read back
// and save again to the same bytes, and a prepared page must draw.

#include "reports/engine/frxReport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_report_template";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    frx::TfrxReport report;
    if (report.LoadFromStream(bytes, QStringLiteral("fuzz.fr3"))) {
        const QByteArray once = report.SaveToStream();
        frx::TfrxReport again;
        if (!again.LoadFromStream(once, QStringLiteral("once.fr3")))
            std::abort();
        if (again.SaveToStream() != once)
            std::abort();
    } else if (report.Errors.isEmpty()) {
        std::abort();
    }

    frx::TfrxReport prepared;
    if (prepared.LoadPreparedPagesFromStream(bytes, QStringLiteral("fuzz.fp3"))) {
        const QByteArray once = prepared.SavePreparedPagesToStream();
        frx::TfrxReport again;
        if (!again.LoadPreparedPagesFromStream(once) || again.SavePreparedPagesToStream() != once)
            std::abort();
        if (prepared.PreparedPages.Count() > 0) {
            QImage page(64, 90, QImage::Format_RGB32);
            QPainter p(&page);
            prepared.PreparedPages.DrawPage(0, p, 64 / (210 * frx::UnitsPerMm), 0, 0, false);
        }
    } else if (prepared.Errors.isEmpty()) {
        std::abort();
    }
    return 0;
}
