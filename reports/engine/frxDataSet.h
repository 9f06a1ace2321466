#pragma once
// Report data sets: a cursor over records whose fields are read by name. The
// user data set asks its owner for values; the database data set reads a query
// of a Qt Sql connection (the in-memory "Memory" database) into memory.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace frx {

class TfrxDataSet {
public:
    virtual ~TfrxDataSet() = default;
    QString UserName; // the name expressions use: <UserName."Field">

    // The cursor. A range filter (SetRange) hides records whose field differs.
    void First();
    void Next();
    bool Eof() const { return FRecNo >= RecordCount(); }
    // Index of the current record among those the range lets through.
    int RecNo() const { return FRecNo; }
    int RecordCount() const;
    // The current record's field (case-blind); found false for an unknown one.
    QVariant Value(const QString& Field, bool* Found = nullptr) const;
    virtual QStringList FieldNames() const = 0;
    // Shows only the records whose Field equals Value; an empty Field shows all.
    void SetRange(const QString& Field, const QVariant& Value);
    // Opens the data (a query runs here); false with ErrorText on failure.
    virtual bool Open() { return true; }
    QString ErrorText;

protected:
    virtual int RawCount() const = 0;
    virtual QVariant RawValue(int Record, const QString& Field, bool* Found) const = 0;

private:
    int Physical(int RecNo) const;
    int FRecNo = 0;
    QString FRangeField;
    std::vector<int> FRange; // physical record numbers, when a range is set
    bool FRanged = false;
};

// Records counted by RangeEndCount; values from OnGetValue(field) for the
// current record (RecNo).
class TfrxUserDataSet : public TfrxDataSet {
public:
    QStringList Fields;
    int RangeEndCount = 0;
    std::function<QVariant(const QString& Field)> OnGetValue;
    QStringList FieldNames() const override { return Fields; }

protected:
    int RawCount() const override { return RangeEndCount < 0 ? 0 : RangeEndCount; }
    QVariant RawValue(int Record, const QString& Field, bool* Found) const override;
};

// A query of a Qt Sql connection; blobs come as bytes.
class TfrxDBDataset : public TfrxDataSet {
public:
    QString ConnectionName = QStringLiteral("Memory");
    QString TableName; // when SQL is empty: every row of this table
    QString SQL;
    bool Open() override;
    QStringList FieldNames() const override { return FFields; }

protected:
    int RawCount() const override { return int(FRows.size()); }
    QVariant RawValue(int Record, const QString& Field, bool* Found) const override;

private:
    QStringList FFields;
    std::vector<std::vector<QVariant>> FRows;
};

} // namespace frx
