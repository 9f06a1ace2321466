// Feeds arbitrary bytes to the RTF reader of the rich-text objects and lays the
// document out. A refusal leaves the document empty.

#include "reports/engine/frxRtf.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_report_rtf";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("old"));
    const bool ok = frx::ReadRtf(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), doc);
    if (!ok && !doc.isEmpty())
        std::abort();
    doc.setTextWidth(300);
    (void)doc.size();
    return 0;
}
