/*
 * Defines the four article tables as lists of typed fields, turns those definitions into SQLite
 * statements and creates the tables in an in-memory connection. ArticleTableDefs builds the
 * definitions once. TDM::CreateTables walks them, maps each field through SqlType and Quoted, and
 * runs the statements through Exec, which raises on the first engine error. A file-level flag
 * records whether the tables are open; CloseTables clears it and drops the connection. The file
 * also holds the table properties, the currency scaling and small handlers of the weave and
 * drafting tables.
 */
#include "data/Tables.h"

#include "data/DM.h"
#include "data/Messages.h"
#include "imaging/CRC32.h"
#include "platform/PasMath.h"
#include "data/FabricModel.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <stdexcept>

namespace data {

namespace {

using K = TFieldKind;

// Each builder returns one field definition; only S takes a size, and the others store 0.
TFieldDef S(const char* n, int size) { return {n, K::String, size}; }
TFieldDef I(const char* n) { return {n, K::Integer, 0}; }
TFieldDef F(const char* n) { return {n, K::Float, 0}; }
TFieldDef C(const char* n) { return {n, K::Currency, 0}; }
TFieldDef M(const char* n) { return {n, K::Memo, 0}; }
TFieldDef FM(const char* n) { return {n, K::FmtMemo, 0}; }

// Groups 1 to 10 of "Article"; withItemIndex inserts ItemIndex after Name.
std::vector<TFieldDef> ArticleBody(bool withItemIndex)
{
    // The order of the push_back calls is the column order of the created table.
    std::vector<TFieldDef> f;
    f.push_back(S("Name", 40));
    if (withItemIndex)
        f.push_back(I("ItemIndex"));
    f.push_back(I("VarNumber"));
    f.push_back(S("Colorway", 40));
    f.push_back(S("WeaveName", 40));
    f.push_back(S("DesignName", 40));
    for (const char* n : {"RawWidth", "ReedSpace", "FinishedWidth", "ReedNumber"})
        f.push_back(F(n));
    for (const char* n : {"Denting", "Dents", "WarpNBYarn", "SelvedgesLeft", "SelvedgesRight", "SelvedgesDenting"})
        f.push_back(I(n));
    for (const char* n : {"WarpDensity", "WeavingIn1", "WarpLoss1", "WarpLength1", "FinishedLength", "WeftWaste",
                          "WeftDensity", "TotalWarpWeight", "TotalWeftWeight", "TotalWeight", "WeightMl", "WeightM2"})
        f.push_back(F(n));
    f.push_back(M("WarpPattern"));
    f.push_back(M("WeftPattern"));
    f.push_back(C("Price"));
    f.push_back(M("BarCode"));
    for (const char* n : {"WarpSequenceRepeat", "WeftSequenceRepeat", "ThreadingRepeat", "PegPlanRepeat"})
        f.push_back(I(n));
    f.push_back(F("WarpFinishedDensity"));
    f.push_back(F("WeftFinishedDensity"));
    f.push_back({"Date", K::Date, 0});
    // Ten 100-character fields, Text1 to Text10.
    for (int i = 1; i <= 10; ++i)
        f.push_back({"Text" + std::to_string(i), K::String, 100});
    for (const char* n : {"ThreadlingMemo", "WeavingMemo", "FinishingMemo", "WarpingMemo"})
        f.push_back(M(n));
    for (const char* n : {"WeavingIn2", "WarpLoss2", "WarpLength2"})
        f.push_back(F(n));
    for (const char* n : {"WarpNBYarn1", "WarpNBYarn2", "WarpSequenceRepeat1", "WarpSequenceRepeat2"})
        f.push_back(I(n));
    f.push_back(F("Shrinkage"));
    f.push_back(S("Composition", 100));
    f.push_back(S("Drafting", 40));
    // Adds 28 fields, a loss then a weaving-in for each i; for i of 3 and 15 the loss prefix is
    // "WapLoss", giving WapLoss3 and WapLoss15, and "WarpLoss" for every other i.
    for (int i = 3; i <= 16; ++i) {
        const std::string loss = (i == 3 || i == 15) ? "WapLoss" : "WarpLoss";
        f.push_back({loss + std::to_string(i), K::Float, 0});
        f.push_back({"WeavingIn" + std::to_string(i), K::Float, 0});
    }
    for (int i = 1; i <= 16; ++i)
        f.push_back({"WarpWaste" + std::to_string(i), K::Float, 0});
    f.push_back(I("NBShafts"));
    for (const char* n : {"HeddlesSetting", "DensitySetting", "WarpOfBeamCount"})
        f.push_back(FM(n));
    f.push_back(S("Contexture", 100));
    return f;
}

std::vector<TTableDef> MakeDefs()
{
    // The push order is the order that ArticleTableDefs returns and CreateTables follows: Warp,
    // Weft, Article, MultiFabric.
    std::vector<TTableDef> defs;
    defs.push_back({"Warp",
                    {I("VarNumber"), I("YarnNumber"), S("Colorway", 40), S("WarpName", 40), I("RepeatThreads"),
                     I("DesignThreads"), I("SelvedgesThread"), I("TotalThreads"), F("Percentage"), F("Consumption"),
                     C("Price"), S("Title", 20), I("NBColors"), S("Description", 40), F("UnitPrice"), F("NmValue"),
                     I("WarpColor"), S("Composition", 100)},
                    {"VarNumber", "YarnNumber"}});
    defs.push_back({"Weft",
                    {I("VarNumber"), I("YarnNumber"), S("Colorway", 40), S("WeftName", 40), I("RepeatThreads"),
                     F("Percentage"), F("Consumption"), C("Price"), S("Title", 20), I("NBColors"),
                     S("Description", 40), F("UnitPrice"), F("NmValue"), I("WeftColor"), S("Composition", 100)},
                    {"VarNumber", "YarnNumber"}});
    // Article is the body without ItemIndex plus twelve cost fields and RawWeftDensity; its key is
    // VarNumber alone.
    TTableDef article{"Article", ArticleBody(false), {"VarNumber"}};
    // Each of the six names gives a currency field and a float coefficient, for example
    // "WarpingCost" and "WarpingCostCoeff".
    for (const char* n : {"Warping", "Weaving", "Dying", "Drafting", "Finishing", "Visiting"}) {
        article.Fields.push_back({std::string(n) + "Cost", K::Currency, 0});
        article.Fields.push_back({std::string(n) + "CostCoeff", K::Float, 0});
    }
    article.Fields.push_back(F("RawWeftDensity"));
    defs.push_back(std::move(article));
    // MultiFabric keeps the body with ItemIndex and is keyed by ItemIndex and VarNumber, so one
    // VarNumber can appear under several item indexes.
    defs.push_back({"MultiFabric", ArticleBody(true), {"ItemIndex", "VarNumber"}});
    return defs;
}

// Identifiers come from the fixed definitions above only; quoted all the same.
QString Quoted(const std::string& name) { return "\"" + QString::fromStdString(name) + "\""; }

// Set only after every table has been created; CloseTables clears it.
bool tablesOpen = false;

void Exec(QSqlDatabase& db, const QString& sql)
{
    // Raises std::runtime_error with the driver's text on the first failed statement, so
    // CreateTables stops at that table.
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw std::runtime_error(q.lastError().text().toStdString());
}

} // namespace

const std::vector<TTableDef>& ArticleTableDefs()
{
    // Built on first use and shared; callers get a reference.
    static const std::vector<TTableDef> defs = MakeDefs();
    return defs;
}

const TTableDef& TableDef(const std::string& Name)
{
    // Linear search by exact, case-sensitive name; a name that is not one of the four raises
    // std::out_of_range.
    for (const auto& d : ArticleTableDefs())
        if (d.Name == Name)
            return d;
    throw std::out_of_range("no table " + Name);
}

std::string SqlType(const TFieldDef& Field)
{
    switch (Field.Kind) {
    // For example, S("Colorway", 40) gives "VARCHAR(40)".
    case K::String: return "VARCHAR(" + std::to_string(Field.Size) + ")";
    case K::Integer: return "INTEGER";
    case K::Float: return "DOUBLE";
    case K::Currency: return "CURRENCY";
    case K::Date: return "DATE";
    case K::Memo: return "TEXT";
    case K::FmtMemo: return "FMTTEXT";
    case K::Largeint: return "BIGINT";
    case K::Graphic: return "GRAPHIC";
    case K::Blob: return "BLOB";
    }
    // Reached only for a value outside the enumerators.
    return "BLOB";
}

const TTableProperties& ArticleTableProperties()
{
    static const TTableProperties props = [] {
        TTableProperties p;
        p.Description = "Warp Yarns";
        p.StopWords = {"A",  "AN",   "AND",  "BE", "FOR", "HOW",  "IN",   "IS",    "IT",  "OF",   "ON",
                       "OR", "THAT", "THE", "THIS", "TO", "WAS", "WHAT", "WHEN", "WHICH", "WHY", "WILL"};
        // Control codes 1 to 31, plus the 14 characters appended next, make up the 45 space
        // characters.
        for (int c = 1; c <= 31; ++c)
            p.SpaceChars.push_back(char(c));
        p.SpaceChars += " *+,-./:;<=>\\`";
        // 63 digits, letters and underscore; the loop below appends more bytes.
        p.IncludeChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
        static const char* hex =
            "E282ACC23F3FE2809AC692E2809EE280A6E280A0E280A1CB86E280B0C5A0E280B9C592C23F3FC5BDC23F3FC23F3FE28098"
            "E28099E2809CE2803F3FE280A2E28093E2803F3FCB9CE284A2C5A1E280BAC593C23F3FC5BEC5B8C2A0C2A1C2A2C2A3C2A4"
            "C2A5C2A6C2A7C2A8C2A9C2AAC2ABC2ACC2ADC2AEC2AFC2B0C2B1C2B2C2B3C2B4C2B5C2B6C2B7C2B8C2B9C2BAC2BBC2BC"
            "C2BDC2BEC2BFC380C33F3FC382C383C384C385C386C387C388C389C38AC38BC38CC33F3FC38EC33F3FC33F3FC391C392"
            "C393C33F3FC395C396C397C398C399C39AC39BC39CC33F3FC39EC39FC3A0C3A1C3A2C3A3C3A4C3A5C3A6C3A7C3A8C3A9"
            "C3AAC3ABC3ACC3ADC3AEC3AFC3B0C3B1C3B2C3B3C3B4C3B5C3B6C3B7C3B8C3B9C3BAC3BBC3BCC3BDC3BE";
        // Each pair of hex digits becomes one byte; the loop stops when fewer than two digits
        // remain.
        for (const char* h = hex; h[0] && h[1]; h += 2)
            p.IncludeChars.push_back(char(std::stoi(std::string(h, 2), nullptr, 16)));
        return p;
    }();
    return props;
}

// For example, 12.34567 becomes 123456.7 and rounds to 123457.
int64_t CurrencyToStored(long double Amount) { return platform::Round(Amount * 10000.0L); }
// 123457 gives back 12.3457; four decimal places survive a round trip.
long double StoredToCurrency(int64_t Stored) { return static_cast<long double>(Stored) / 10000.0L; }

bool TablesOpen() { return tablesOpen; }

void CloseTables()
{
    // Skips the close when the connection was never added, so a second call only clears the flag.
    if (QSqlDatabase::contains(MemoryConnection)) {
        {
            // The handle lives in its own block so that it is destroyed before removeDatabase; Qt
            // warns when a connection is removed while a QSqlDatabase object still refers to it.
            QSqlDatabase db = QSqlDatabase::database(MemoryConnection, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(MemoryConnection);
    }
    tablesOpen = false;
}

TDataAction WeaveTableError(TTableErrorKind Kind)
{
    // Delete maps to "IDS_0", Edit to "IDS_1", and any other kind to "IDS_2".
    const char* id = Kind == TTableErrorKind::Delete ? "IDS_0" : Kind == TTableErrorKind::Edit ? "IDS_1" : "IDS_2";
    ShowMsg(TextById(id));
    // Always Abort, after the message.
    return TDataAction::Abort;
}

void DraftTableAfterInsert(QSqlRecord& Record)
{
    // Copies the current ShaftCount, ThreadingRepeat and DentingRepeat into the new record's
    // fields NBShaft, DraftingRepeat and ReedRepeat.
    Record.setValue("NBShaft", ShaftCount);
    Record.setValue("DraftingRepeat", ThreadingRepeat);
    Record.setValue("ReedRepeat", DentingRepeat);
}

int64_t DraftingIdentity(const std::vector<uint8_t>& Blob)
{
    // Widened to int64_t so that a CRC at or above 2^31 stays positive; the same bytes always give
    // the same identity.
    return static_cast<int64_t>(imaging::ComputeCRC32(Blob.data(), Blob.size()));
}

} // namespace data

// Creates the four article tables anew in the in-memory database and opens
// them. Engine errors raise (std::runtime_error with the engine's text).
void TDM::CreateTables()
{
    // Drops any earlier connection and clears the open flag first, so a repeated call starts from
    // an empty database and a failure below leaves TablesOpen false.
    data::CloseTables();
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", data::MemoryConnection);
    // ":memory:" gives SQLite a database that lives only as long as the connection, so nothing
    // reaches disk.
    db.setDatabaseName(":memory:");
    if (!db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    for (const auto& def : data::ArticleTableDefs()) {
        // A table that already exists is kept as it is instead of raising an error.
        if (db.tables().contains(QString::fromStdString(def.Name)))
            continue;
        // Builds, for example, CREATE TABLE "Warp" ("VarNumber" INTEGER, ..., PRIMARY KEY
        // ("VarNumber", "YarnNumber")); the ", " after each field separates it from the next field
        // or from the key clause.
        QString sql = "CREATE TABLE " + data::Quoted(def.Name) + " (";
        for (const auto& f : def.Fields)
            sql += data::Quoted(f.Name) + " " + QString::fromStdString(data::SqlType(f)) + ", ";
        sql += "PRIMARY KEY (";
        for (size_t i = 0; i < def.IndexFields.size(); ++i)
            sql += (i ? ", " : "") + data::Quoted(def.IndexFields[i]);
        sql += "))";
        data::Exec(db, sql);
    }
    // Reached only when every statement succeeded; the export table is created after the flag is
    // set.
    data::tablesOpen = true;
    CreateExportTable();
}
