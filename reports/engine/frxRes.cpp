/*
 * Keeps one process-wide table of texts keyed by Id, filled from an XML resource file and read
 * through Get with a fallback. Loading parses into a fresh table and swaps it in only when the
 * whole document parses, so a failed load leaves the current texts in place.
 */
#include "reports/engine/frxRes.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

namespace frx {

namespace {
QHash<QString, QString>& Texts()
{
    // Function-local static, so the table exists on first use and is shared by every frxResources
    // call.
    static QHash<QString, QString> t;
    return t;
}
constexpr qint64 MaxResourceFile = 4 * 1024 * 1024;
} // namespace

QString frxResources::Get(const QString& Id, const QString& Fallback)
{
    const auto it = Texts().constFind(Id);
    return it == Texts().constEnd() ? Fallback : it.value();
}

void frxResources::Reset() { Texts().clear(); }
int frxResources::Count() { return int(Texts().size()); }

bool frxResources::LoadFromFile(const QString& FileName, QString* Error)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = QStringLiteral("%1: %2").arg(FileName, f.errorString());
        return false;
    }
    // Files above 4 MiB are refused before reading.
    if (f.size() > MaxResourceFile) {
        if (Error)
            *Error = QStringLiteral("%1: the file is too large").arg(FileName);
        return false;
    }
    return LoadFromData(f.readAll(), FileName, Error);
}

// <Resources Language="English"><Text Id="..." Value="..."/>...</Resources>
bool frxResources::LoadFromData(const QByteArray& Data, const QString& FileName, QString* Error)
{
    QHash<QString, QString> texts;
    QXmlStreamReader x(Data);
    bool root = false;
    while (!x.atEnd()) {
        x.readNext();
        // A DTD token stops the parse with an error.
        if (x.tokenType() == QXmlStreamReader::DTD) {
            x.raiseError(QStringLiteral("document type declarations are not accepted"));
            break;
        }
        if (!x.isStartElement())
            continue;
        // The first element must be Resources; each later element seen is a direct child of it,
        // since every one is skipped whole after being looked at.
        if (!root) {
            if (x.name() != QLatin1String("Resources")) {
                x.raiseError(QStringLiteral("not a resource file"));
                break;
            }
            root = true;
            continue;
        }
        if (x.name() == QLatin1String("Text")) {
            const QString id = x.attributes().value(QLatin1String("Id")).toString();
            // Text elements without an Id are ignored; a repeated Id keeps the last Value.
            if (!id.isEmpty())
                texts.insert(id, x.attributes().value(QLatin1String("Value")).toString());
        }
        x.skipCurrentElement();
    }
    if (!x.hasError() && !root)
        x.raiseError(QStringLiteral("not a resource file"));
    if (x.hasError()) {
        if (Error)
            *Error = QStringLiteral("%1, line %2: %3").arg(FileName).arg(x.lineNumber()).arg(x.errorString());
        return false;
    }
    Texts().swap(texts);
    return true;
}

} // namespace frx
