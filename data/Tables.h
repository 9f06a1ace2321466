#pragma once
// The article tables of the data module: "Article", "Warp", "Weft" and
// "MultiFabric", created empty at every start-up in an in-memory SQLite
// database (Qt Sql connection "Memory") and open until shut-down. No file is
// written for them. The report run and the data export read them.
//
// Field kinds map onto SQLite column types as follows: String(n) VARCHAR(n),
// Integer INTEGER, Float DOUBLE, Currency CURRENCY (an integer: the amount
// scaled by 10^4), Date DATE, Memo TEXT, FmtMemo FMTTEXT, Largeint BIGINT,
// Graphic GRAPHIC, Blob BLOB.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QSqlRecord;

namespace data {

inline constexpr const char* MemoryConnection = "Memory";

enum class TFieldKind { String, Integer, Float, Currency, Date, Memo, FmtMemo, Largeint, Graphic, Blob };

struct TFieldDef {
    std::string Name;
    TFieldKind Kind;
    int Size = 0; // characters of a String field
};

struct TTableDef {
    std::string Name;
    std::vector<TFieldDef> Fields;
    std::vector<std::string> IndexFields; // the unnamed primary, unique index
};

// The four tables in creation order: Warp, Weft, Article, MultiFabric.
const std::vector<TTableDef>& ArticleTableDefs();
const TTableDef& TableDef(const std::string& Name);
// SQLite column type of a field.
std::string SqlType(const TFieldDef& Field);

// Properties given to each table at creation (kept with the definitions: the
// SQLite engine has no full-text settings of its own per table).
struct TTableProperties {
    std::string Description;
    std::vector<std::string> StopWords;
    std::string SpaceChars;   // 45 characters
    std::string IncludeChars; // 347 bytes
};
const TTableProperties& ArticleTableProperties();

// Currency fields hold the amount scaled by 10^4, rounded half to even.
int64_t CurrencyToStored(long double Amount);
long double StoredToCurrency(int64_t Stored);

// True while the tables are created and open.
bool TablesOpen();
// Closes the tables and the "Memory" connection (nothing when not open).
void CloseTables();

// ---- handlers of the weave and drafting tables --------------------------------
enum class TDataAction { Fail, Abort, Retry };
enum class TTableErrorKind { Delete, Edit, Post };
// Shows "IDS_0", "IDS_1" or "IDS_2" and abandons the operation.
TDataAction WeaveTableError(TTableErrorKind Kind);
// A new drafting record gets the fabric's shaft count, threading and denting repeats.
void DraftTableAfterInsert(QSqlRecord& Record);
// The drafting record's Identity: the CRC-32 of its drafting blob (0 .. 2^32 - 1).
int64_t DraftingIdentity(const std::vector<uint8_t>& Blob);

} // namespace data
