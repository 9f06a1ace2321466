/*
 * Implements the data set cursor over a list of records that a range filter may narrow, and its
 * two data sources. First, Next, Value and SetRange work only through RawCount and RawValue, so a
 * subclass supplies unfiltered records only. Physical maps the cursor position to a raw record
 * through FRange while a range is set. The database data set copies the whole query result into
 * memory in Open, which must succeed before any value is read.
 */
#include "reports/engine/frxDataSet.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace frx {

void TfrxDataSet::First() { FRecNo = 0; }
void TfrxDataSet::Next()
{
    // Next stops at Eof, so extra calls leave RecNo at RecordCount.
    if (!Eof())
        ++FRecNo;
}

int TfrxDataSet::RecordCount() const { return FRanged ? int(FRange.size()) : RawCount(); }

int TfrxDataSet::Physical(int RecNo) const { return FRanged ? FRange[size_t(RecNo)] : RecNo; }

QVariant TfrxDataSet::Value(const QString& Field, bool* Found) const
{
    bool found = false;
    QVariant v;
    // Past the end, or on an empty set, the value is invalid but found is still true for a known
    // field name, so an expression read at Eof gives empty text instead of an error.
    if (FRecNo >= 0 && FRecNo < RecordCount())
        v = RawValue(Physical(FRecNo), Field, &found);
    else
        found = FieldNames().contains(Field, Qt::CaseInsensitive);
    if (Found)
        *Found = found;
    return v;
}

void TfrxDataSet::SetRange(const QString& Field, const QVariant& Value)
{
    FRange.clear();
    FRanged = !Field.isEmpty();
    // The cursor restarts at the first record whether the range is being set or cleared.
    FRecNo = 0;
    if (!FRanged)
        return;
    const int n = RawCount();
    for (int i = 0; i < n; ++i) {
        bool found = false;
        const QVariant v = RawValue(i, Field, &found);
        // Values are compared as text, so an integer 5 and the string "5" match.
        if (found && v.toString() == Value.toString())
            FRange.push_back(i);
    }
}

QVariant TfrxUserDataSet::RawValue(int Record, const QString& Field, bool* Found) const
{
    (void)Record;
    *Found = Fields.isEmpty() || Fields.contains(Field, Qt::CaseInsensitive);
    // With an empty Fields list every name counts as found; without OnGetValue a found field still
    // gives an invalid value.
    if (!*Found || !OnGetValue)
        return {};
    return OnGetValue(Field);
}

static QString QuoteIdentifier(const QString& s)
{
    QString q = s;
    // Doubling inner quotes keeps the whole name one identifier: my"t becomes "my""t".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

bool TfrxDBDataset::Open()
{
    FFields.clear();
    FRows.clear();
    ErrorText.clear();
    if (!QSqlDatabase::contains(ConnectionName)) {
        ErrorText = QStringLiteral("no database connection \"%1\"").arg(ConnectionName);
        return false;
    }
    // The false argument keeps Qt from opening the connection here, so a closed one is reported
    // below instead.
    QSqlDatabase db = QSqlDatabase::database(ConnectionName, false);
    if (!db.isOpen()) {
        ErrorText = QStringLiteral("the database \"%1\" is not open").arg(ConnectionName);
        return false;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    const QString sql = SQL.isEmpty() ? QStringLiteral("SELECT * FROM ") + QuoteIdentifier(TableName) : SQL;
    if (!q.exec(sql)) {
        ErrorText = q.lastError().text();
        return false;
    }
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        FFields << rec.fieldName(i);
    // Every row is copied into FRows because a forward-only query cannot be revisited once the
    // cursor moves on.
    while (q.next()) {
        std::vector<QVariant> row;
        row.reserve(size_t(rec.count()));
        for (int i = 0; i < rec.count(); ++i)
            row.push_back(q.value(i));
        FRows.push_back(std::move(row));
    }
    First();
    return true;
}

QVariant TfrxDBDataset::RawValue(int Record, const QString& Field, bool* Found) const
{
    // This is a linear, case-blind search; with duplicate column names the first one wins.
    for (int f = 0; f < FFields.size(); ++f)
        if (FFields[f].compare(Field, Qt::CaseInsensitive) == 0) {
            *Found = true;
            return FRows[size_t(Record)][size_t(f)];
        }
    *Found = false;
    return {};
}

} // namespace frx
