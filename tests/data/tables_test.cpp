// The article tables: fields, types and indexes as SQLite sees them.

#include "data/DM.h"
#include "data/Messages.h"
#include "data/Tables.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// One row of SQLite's table_info: the column name, its declared type, and pk, which is the 1-based
// position in the primary key or 0 for a column outside it.
struct Column {
    std::string name, type;
    int pk;
};

std::vector<Column> Columns(const std::string& table)
{
    QSqlQuery q(QSqlDatabase::database(data::MemoryConnection));
    EXPECT_TRUE(q.exec(QString::fromStdString("PRAGMA table_info(\"" + table + "\")")));
    std::vector<Column> cols;
    while (q.next())
        cols.push_back({q.value(1).toString().toStdString(), q.value(2).toString().toStdString(), q.value(5).toInt()});
    return cols;
}

// SQLite keeps a declared type as text exactly as written, so names such as CURRENCY and FMTTEXT
// are checked verbatim. CreateTables must also work on a fresh TDM without a full start-up.
TEST(Tables, FourTablesWithTheirFieldsTypesAndPrimaryIndexes)
{
    TDM dm;
    dm.CreateTables();
    ASSERT_TRUE(data::TablesOpen());
    struct Expect {
        const char* table;
        size_t fields;
        std::vector<std::string> key;
        std::vector<std::pair<int, std::string>> spots; // position, "Name TYPE"
    } expects[] = {
        {"Warp", 18, {"VarNumber", "YarnNumber"},
         {{0, "VarNumber INTEGER"}, {10, "Price CURRENCY"}, {11, "Title VARCHAR(20)"}, {17, "Composition VARCHAR(100)"}}},
        {"Weft", 15, {"VarNumber", "YarnNumber"},
         {{3, "WeftName VARCHAR(40)"}, {7, "Price CURRENCY"}, {13, "WeftColor INTEGER"}}},
        {"Article", 124, {"VarNumber"},
         {{0, "Name VARCHAR(40)"}, {27, "WarpPattern TEXT"}, {29, "Price CURRENCY"}, {37, "Date DATE"},
          {38, "Text1 VARCHAR(100)"}, {62, "WapLoss3 DOUBLE"}, {63, "WeavingIn3 DOUBLE"}, {86, "WapLoss15 DOUBLE"},
          {88, "WarpLoss16 DOUBLE"}, {106, "NBShafts INTEGER"}, {107, "HeddlesSetting FMTTEXT"},
          {110, "Contexture VARCHAR(100)"}, {111, "WarpingCost CURRENCY"}, {122, "VisitingCostCoeff DOUBLE"},
          {123, "RawWeftDensity DOUBLE"}}},
        {"MultiFabric", 112, {"ItemIndex", "VarNumber"},
         {{0, "Name VARCHAR(40)"}, {1, "ItemIndex INTEGER"}, {2, "VarNumber INTEGER"}, {111, "Contexture VARCHAR(100)"}}},
    };
    for (const auto& e : expects) {
        SCOPED_TRACE(e.table);
        const auto cols = Columns(e.table);
        ASSERT_EQ(cols.size(), e.fields);
        for (const auto& [pos, text] : e.spots)
            EXPECT_EQ(cols[pos].name + " " + cols[pos].type, text);
        // Placing each key column by its pk position checks the order of a composite key, not just
        // its members; at() throws if a pk exceeds the expected key length.
        std::vector<std::string> key(e.key.size());
        for (const auto& c : cols)
            if (c.pk > 0)
                key.at(c.pk - 1) = c.name;
        EXPECT_EQ(key, e.key);
        // Empty, and the primary index is unique.
        QSqlQuery q(QSqlDatabase::database(data::MemoryConnection));
        ASSERT_TRUE(q.exec(QString("SELECT COUNT(*) FROM \"%1\"").arg(e.table)));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), 0);
        // Builds an insert of 1 into every key column; the second identical insert must then fail
        // on the unique primary key.
        QString cols2, vals;
        for (size_t i = 0; i < e.key.size(); ++i) {
            cols2 += QString(i ? "," : "") + QString::fromStdString(e.key[i]);
            vals += i ? ",1" : "1";
        }
        const QString ins = QString("INSERT INTO \"%1\" (%2) VALUES (%3)").arg(e.table, cols2, vals);
        EXPECT_TRUE(q.exec(ins));
        EXPECT_FALSE(q.exec(ins));
    }
    // Creating again starts from empty tables.
    dm.CreateTables();
    QSqlQuery q(QSqlDatabase::database(data::MemoryConnection));
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM \"Warp\""));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    data::CloseTables();
    EXPECT_FALSE(data::TablesOpen());
    // CloseTables also removes the named connection, not just closes it.
    EXPECT_FALSE(QSqlDatabase::contains(data::MemoryConnection));
}

TEST(Tables, PropertiesCurrencyAndDraftingIdentity)
{
    const auto& p = data::ArticleTableProperties();
    EXPECT_EQ(p.Description, "Warp Yarns");
    EXPECT_EQ(p.StopWords.size(), 22u);
    EXPECT_EQ(p.StopWords.back(), "WILL");
    EXPECT_EQ(p.SpaceChars.size(), 45u);
    EXPECT_EQ(p.IncludeChars.size(), 347u);
    EXPECT_EQ(p.IncludeChars.substr(63, 3), "\xE2\x82\xAC"); // the euro sign comes first
    EXPECT_EQ(p.IncludeChars.substr(345), "\xC3\xBE");
    // Amounts are stored with four decimals as an integer, so 12.345 becomes 123450. 0.00005 gives
    // 0.5 and 0.00015 gives 1.5, and ties go to the even neighbour: 0 and 2.
    EXPECT_EQ(data::CurrencyToStored(12.345L), 123450);
    EXPECT_EQ(data::CurrencyToStored(0.00005L), 0); // half to even
    EXPECT_EQ(data::CurrencyToStored(0.00015L), 2);
    // The reflected CRC-32 of the check string "123456789" with initial value 0
    // and no final inversion (the standard check value 0xCBF43926 uses both).
    const std::string s = "123456789";
    const std::vector<uint8_t> blob(s.begin(), s.end());
    EXPECT_EQ(data::DraftingIdentity(blob), 0x2DFD2D88);
}

} // namespace
