/*
 * Writes the articles of the in-memory database as delimited text, one row per colourway: 65
 * article columns, then a block of 9 columns per warp yarn and a block of 6 per weft yarn. Execute
 * drives the export in this order. BeginExport loads the custom captions and the article records.
 * GetExportInfo gives the row and column counts. GetFieldName fills the header and GetExportData
 * fills each row. Export reports progress and EndExport clears up. GetExportData reads the records
 * BeginExport stored in a file-level vector, so BeginExport must run first. The same file also
 * builds the "Export" table's schema and computes the marker weights.
 */
#include "data/ArticleExport.h"

#include "data/DM.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/DataModule.h"
#include "data/Tables.h"
#include "platform/CsvField.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <stdexcept>

namespace data {

// Filled by TDM::GetCustomField; they head export columns 39 to 48.
std::array<std::string, 10> CustomFieldCaptions;

namespace {

constexpr int ArticleColumns = 65;
constexpr int WarpColumns = 9;
constexpr int WeftColumns = 6;

// The connection is fetched without being opened, so every caller checks isOpen.
QSqlDatabase Memory() { return QSqlDatabase::database(MemoryConnection, false); }

// The records of a table for one colourway (all when VarNumber < 0), in index
// order.
std::vector<QSqlRecord> Records(const QString& Table, int VarNumber, const QString& Order)
{
    std::vector<QSqlRecord> out;
    QSqlDatabase db = Memory();
    // A closed database or a missing table gives an empty list, not an error; only a failing query
    // throws. Order is pasted into the SQL, so callers pass quoted names.
    if (!db.isOpen() || !db.tables().contains(Table))
        return out;
    QSqlQuery q(db);
    QString sql = QStringLiteral("SELECT * FROM \"%1\"").arg(Table);
    if (VarNumber >= 0)
        sql += QStringLiteral(" WHERE \"VarNumber\" = ?");
    sql += QStringLiteral(" ORDER BY ") + Order;
    q.prepare(sql);
    if (VarNumber >= 0)
        q.addBindValue(VarNumber);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
    while (q.next())
        out.push_back(q.record());
    return out;
}

// at throws std::out_of_range for an index past the table's definition; Execute's catch turns that
// into its error message.
const TFieldDef& FieldOf(const char* Table, int Index) { return TableDef(Table).Fields.at(size_t(Index)); }

// The table field that feeds column Index (nullptr for the count columns and
// columns past the end); Table names its table.
const TFieldDef* ColumnField(int Index, const char*& Table)
{
    // Column 0 maps to Article field 0, columns 2..61 to fields 1..60, and 62 to field 110.
    // Columns 1, 63 and 64 are counts with no field.
    Table = "Article";
    if (Index == 0)
        return &FieldOf("Article", 0);
    if (Index >= 2 && Index <= 61)
        return &FieldOf("Article", Index - 1);
    if (Index == 62)
        return &FieldOf("Article", 110);
    if (Index < ArticleColumns)
        return nullptr;
    const int warpEnd = ArticleColumns + WarpColumns * WarpYarnCount;
    if (Index < warpEnd) {
        // Offset 0 in a block is field 1; offsets k of 1 and above are field k + 2, so field 2 is
        // never exported. Example: column 67 gives k 2, which is Warp field 4.
        const int k = (Index - ArticleColumns) % WarpColumns;
        Table = "Warp";
        return &FieldOf("Warp", k == 0 ? 1 : k + 2);
    }
    // k is computed before the range check; any column past the last weft block gives nullptr.
    const int k = (Index - warpEnd) % WeftColumns;
    if (Index - warpEnd >= WeftColumns * WeftYarnCount)
        return nullptr;
    Table = "Weft";
    return &FieldOf("Weft", k == 0 ? 1 : k + 2);
}

// A stored value as the export writes it.
QVariant Exported(const QSqlRecord& r, const TFieldDef& f)
{
    const QVariant v = r.value(QString::fromStdString(f.Name));
    if (v.isNull())
        return {};
    // Currency is stored as an integer and exported as the double StoredToCurrency gives.
    if (f.Kind == TFieldKind::Currency)
        return double(StoredToCurrency(v.toLongLong()));
    return v;
}

QString Text(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

QString Field(const QString& s, QChar sep)
{
    if (sep == QLatin1Char('\t')) {
        // Tab-separated text has no quoting: tabs and line breaks become blanks.
        QString t = s;
        for (QChar& c : t)
            if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                c = QLatin1Char(' ');
        return t;
    }
    return platform::CsvField(s, sep);
}

// Set by BeginExport and read by GetExportData; empty until an export begins.
std::vector<QSqlRecord> ArticleRecords;

} // namespace

void TExportFabric::BeginExport()
{
    // Captions are re-read from the settings file at each export. Articles are ordered by
    // VarNumber, and FArticleRecNo 0 means before the first.
    if (DM)
        DM->GetCustomField();
    ArticleRecords = Records(QStringLiteral("Article"), -1, QStringLiteral("\"VarNumber\""));
    FArticleRecNo = 0;
}

void TExportFabric::GetExportInfo(int& RecordCount, int& Fields) const
{
    RecordCount = ColourwayCount;
    Fields = ArticleColumns + WarpColumns * WarpYarnCount + WeftColumns * WeftYarnCount;
}

std::string TExportFabric::GetFieldName(int Index) const
{
    // Columns 0..37 use IDS_396..IDS_433, columns 39..48 the custom captions, and columns 49..61
    // use IDS_435..IDS_447.
    if (Index < 0)
        return {};
    if (Index <= 37)
        return TextById("IDS_" + std::to_string(396 + Index));
    if (Index == 38)
        return TextById("IDS_140");
    if (Index <= 48)
        return CustomFieldCaptions[size_t(Index - 39)];
    if (Index <= 61)
        return TextById("IDS_" + std::to_string(435 + Index - 49));
    if (Index == 62)
        return "Contexture";
    if (Index == 63)
        return TextById("IDS_448");
    if (Index == 64)
        return TextById("IDS_449");
    const int warpEnd = ArticleColumns + WarpColumns * WarpYarnCount;
    if (Index < warpEnd) {
        const int k = (Index - ArticleColumns) % WarpColumns;
        // Within a warp block, offset 0 uses IDS_450, offset 8 IDS_426 and the others IDS_450 + k;
        // offset 3, for example, uses IDS_453.
        return TextById(k == 0 ? "IDS_450" : k == 8 ? "IDS_426" : "IDS_" + std::to_string(450 + k));
    }
    static const char* const weft[WeftColumns] = {"IDS_450", "IDS_451", "IDS_452", "IDS_456", "IDS_457", "IDS_426"};
    if (Index - warpEnd >= WeftColumns * WeftYarnCount)
        return {};
    return TextById(weft[(Index - warpEnd) % WeftColumns]);
}

int TExportFabric::GetFieldLength(int Index) const
{
    // The three count columns have a fixed length of 2; columns with no field have length 0.
    if (Index == 1 || Index == 63 || Index == 64)
        return 2;
    const char* table = nullptr;
    const TFieldDef* f = ColumnField(Index, table);
    return f ? f->Size : 0;
}

std::vector<QVariant> TExportFabric::GetExportData(int Index)
{
    int records = 0, fields = 0;
    GetExportInfo(records, fields);
    // Cells left unset stay invalid QVariants, which Text writes as empty.
    std::vector<QVariant> v(size_t(std::max(fields, 0)));
    // The article table moves on while its record number - 1 < Index.
    while (FArticleRecNo - 1 < Index && FArticleRecNo < int(ArticleRecords.size()))
        ++FArticleRecNo;
    const QSqlRecord* art = FArticleRecNo > 0 ? &ArticleRecords[size_t(FArticleRecNo - 1)] : nullptr;
    v[1] = ColourwayCount;
    v[63] = WarpYarnCount;
    v[64] = WeftYarnCount;
    // -1 when no article exists, which the warp and weft queries are never run with.
    FVarNumber = art ? art->value(QStringLiteral("VarNumber")).toInt() : -1;
    std::vector<QSqlRecord> warp, weft;
    if (art) {
        for (int c = 0; c <= 62; ++c) {
            const char* table = nullptr;
            if (const TFieldDef* f = ColumnField(c, table))
                v[size_t(c)] = Exported(*art, *f);
        }
        warp = Records(QStringLiteral("Warp"), FVarNumber, QStringLiteral("\"YarnNumber\""));
        weft = Records(QStringLiteral("Weft"), FVarNumber, QStringLiteral("\"YarnNumber\""));
    }
    // Yarns beyond the count or missing from the table leave their block empty.
    for (int w = 0; w < WarpYarnCount && w < int(warp.size()); ++w)
        for (int k = 0; k < WarpColumns; ++k)
            v[size_t(ArticleColumns + WarpColumns * w + k)] = Exported(warp[size_t(w)], FieldOf("Warp", k == 0 ? 1 : k + 2));
    const int warpEnd = ArticleColumns + WarpColumns * WarpYarnCount;
    for (int f = 0; f < WeftYarnCount && f < int(weft.size()); ++f)
        for (int k = 0; k < WeftColumns; ++k)
            v[size_t(warpEnd + WeftColumns * f + k)] = Exported(weft[size_t(f)], FieldOf("Weft", k == 0 ? 1 : k + 2));
    double ml = 0, m2 = 0;
    // When MirandouxMarker is set and the weights compute, they replace columns 26 and 27.
    if (art && MirandouxMarker && MarkerWeights(FVarNumber, ml, m2)) {
        v[26] = ml;
        v[27] = m2;
    }
    return v;
}

// Warp adds threads × (1 + weaving-in / 100) / Nm for each yarn. Example: 4000 threads, weaving-in
// 5, Nm 40 gives 105. Weft adds density × reed space / Nm × repeat threads / sequence repeat. The
// area figure is the sum / raw width × 100, so 105 over a raw width of 150 gives 70.
bool MarkerWeights(int VarNumber, double& WeightMl, double& WeightM2)
{
    const std::vector<QSqlRecord> arts = Records(QStringLiteral("Article"), VarNumber, QStringLiteral("\"VarNumber\""));
    if (arts.empty())
        return false;
    const QSqlRecord& a = arts.front();
    auto num = [](const QSqlRecord& r, const char* name) { return r.value(QLatin1String(name)).toDouble(); };
    double d = 0, f = 0;
    const std::vector<QSqlRecord> warp = Records(QStringLiteral("Warp"), VarNumber, QStringLiteral("\"YarnNumber\""));
    for (int w = 0; w < WarpYarnCount && w < int(warp.size()); ++w) {
        const double nm = num(warp[size_t(w)], "NmValue");
        // A yarn without a count weighs nothing (no division by zero).
        if (nm > 0)
            d += num(warp[size_t(w)], "TotalThreads") * (1 + num(a, "WeavingIn1") / 100) / nm;
    }
    const std::vector<QSqlRecord> weft = Records(QStringLiteral("Weft"), VarNumber, QStringLiteral("\"YarnNumber\""));
    const double repeat = num(a, "WeftSequenceRepeat");
    for (int k = 0; k < WeftYarnCount && k < int(weft.size()); ++k) {
        const double nm = num(weft[size_t(k)], "NmValue");
        // A zero sequence repeat drops every weft yarn rather than dividing by zero.
        if (nm > 0 && repeat > 0)
            f += num(a, "RawWeftDensity") * num(a, "ReedSpace") / nm * num(weft[size_t(k)], "RepeatThreads") / repeat;
    }
    const double raw = num(a, "RawWidth");
    // With no raw width the outputs are left untouched and false is returned.
    if (raw <= 0)
        return false;
    WeightMl = d + f;
    WeightM2 = (d + f) / raw * 100;
    return true;
}

void TExportFabric::Export(int Current, int Total)
{
    if (Total > 0 && DM)
        DM->SetProgress(Current * 100 / Total);
}

void TExportFabric::EndExport()
{
    if (DM)
        DM->ResetProgress();
    // The name is cleared so each Execute needs a new one.
    FileName.clear();
}

// Returns true only when the user agrees to overwrite Name.
bool TExportFabric::FileExist(const std::string& Name)
{
    return platform::Dialogs().MessageBox(TextById("IDS_711") + Name, "", platform::mkQuestion, platform::mbYesNo) ==
           platform::idYes;
}

void TExportFabric::Error() { ShowMsg(TextById("IDS_712")); }

bool TExportFabric::Execute()
{
    const QString name = QString::fromStdString(FileName);
    // An empty name, or a declined overwrite, returns false without the error message.
    if (name.isEmpty())
        return false;
    if (QFileInfo::exists(name) && !FileExist(FileName))
        return false;
    const QString ext = QFileInfo(name).suffix().toLower();
    // .txt and .tab files are tab-separated; any other extension gets commas.
    const QChar sep = ext == QLatin1String("txt") || ext == QLatin1String("tab") ? QLatin1Char('\t') : QLatin1Char(',');
    bool ok = false;
    try {
        BeginExport();
        int records = 0, fields = 0;
        GetExportInfo(records, fields);
        QString out;
        for (int c = 0; c < fields; ++c)
            out += (c ? QString(sep) : QString()) + Field(QString::fromStdString(GetFieldName(c)), sep);
        out += QStringLiteral("\r\n");
        for (int r = 0; r < records; ++r) {
            const std::vector<QVariant> v = GetExportData(r);
            for (int c = 0; c < fields; ++c)
                out += (c ? QString(sep) : QString()) + Field(Text(v[size_t(c)]), sep);
            out += QStringLiteral("\r\n");
            Export(r + 1, records);
        }
        // QSaveFile replaces the target only on commit, so a failed write leaves an existing file
        // as it was.
        QSaveFile f(name);
        const QByteArray bytes = out.toUtf8();
        ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
    } catch (const std::exception&) {
        ok = false;
    }
    EndExport();
    if (!ok)
        Error();
    return ok;
}

// ---- the "Export" table ------------------------------------------------------------

void CreateExportTable()
{
    // The columns are every Article field, then Warp and Weft fields from index 2 on, repeated for
    // yarns 1..16 under names such as Thread_3_<field> and Pick_3_<field>. The primary key is the
    // article's index fields.
    QSqlDatabase db = Memory();
    if (!db.isOpen())
        return;
    const TTableDef& article = TableDef("Article");
    QString sql = QStringLiteral("CREATE TABLE IF NOT EXISTS \"Export\" (");
    for (const TFieldDef& f : article.Fields)
        sql += QStringLiteral("\"%1\" %2, ").arg(QString::fromStdString(f.Name), QString::fromStdString(SqlType(f)));
    for (const auto& [table, prefix] : {std::pair{"Warp", "Thread_"}, std::pair{"Weft", "Pick_"}}) {
        const TTableDef& def = TableDef(table);
        // The table always has 16 blocks, whatever WarpYarnCount is; fields 0 and 1 of each yarn
        // table are skipped.
        for (int n = 1; n <= 16; ++n)
            for (size_t i = 2; i < def.Fields.size(); ++i)
                sql += QStringLiteral("\"%1%2_%3\" %4, ")
                           .arg(QLatin1String(prefix))
                           .arg(n)
                           .arg(QString::fromStdString(def.Fields[i].Name), QString::fromStdString(SqlType(def.Fields[i])));
    }
    sql += QStringLiteral("PRIMARY KEY (");
    for (size_t i = 0; i < article.IndexFields.size(); ++i)
        sql += (i ? QStringLiteral(", ") : QString()) + QStringLiteral("\"%1\"").arg(QString::fromStdString(article.IndexFields[i]));
    sql += QStringLiteral("))");
    QSqlQuery q(db);
    // A failure leaves the table as it is: it is still used when it exists.
    if (!q.exec(sql))
        ShowMsg(q.lastError().text().toStdString());
}

std::vector<std::string> ExportTableColumns()
{
    std::vector<std::string> out;
    QSqlDatabase db = Memory();
    if (!db.isOpen())
        return out;
    // A missing table gives an empty record and so an empty list.
    const QSqlRecord r = db.record(QStringLiteral("Export"));
    for (int i = 0; i < r.count(); ++i)
        out.push_back(r.fieldName(i).toStdString());
    return out;
}

} // namespace data

void TDM::GetCustomField()
{
    platform::TIniFile ini(data::SettingsFolder + data::SettingsFileName);
    for (int i = 0; i < 10; ++i) {
        // Keys Text1..Text10 of section Fields; a missing key defaults to its own name, so an
        // unset caption reads "Text3".
        const std::string key = "Text" + std::to_string(i + 1);
        data::CustomFieldCaptions[size_t(i)] = ini.ReadString("Fields", key, key);
    }
}

void TDM::CreateExportTable() { data::CreateExportTable(); }
