#pragma once
// One field of a comma-separated (or other character-separated) text line:
// quoted when it holds the separator, a quote or a line break, its quotes
// doubled (RFC 4180).

#include <QString>

namespace platform {

inline QString CsvField(const QString& s, QChar Separator)
{
    if (!s.contains(Separator) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace platform
