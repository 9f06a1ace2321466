// The article export (one row per colourway, read back with Python's csv),
// the "Export" table and the care-symbol image lists.

#include "TestSupport.h"

#include "data/ArticleExport.h"
#include "data/CareSymbols.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/Tables.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

// Answers every question with Answer and keeps the texts shown.
class ScriptedDialogs : public platform::IDialogs {
public:
    // The value every MessageBox call returns; the tests switch it between idYes and idNo to
    // answer the replace question.
    int Answer = platform::idYes;
    // Each text passed to MessageBox, in order, so a test can check which question or error was
    // shown.
    std::vector<std::string> Texts;
    int MessageBox(const std::string& text, const std::string&, platform::TMsgKind, platform::TMsgButtons) override
    {
        Texts.push_back(text);
        return Answer;
    }
    std::string OpenFileName(const std::string&, const std::string&, const std::vector<platform::TFileFilter>&) override
    {
        // The file dialogs answer with an empty name, so nothing here picks a file; the export
        // tests set FileName themselves.
        return {};
    }
    std::string SaveFileName(const std::string&, const std::string&, const std::vector<platform::TFileFilter>&) override
    {
        return {};
    }
    void SetCursor(int) override {}
};

// Runs Python's csv reader on the file and prints its rows as JSON, so quoting, embedded commas
// and UTF-8 are checked by an independent parser; the delimiter is passed as the second argument.
// If Python fails or times out after 60 s, the output is not a JSON array, the result is empty,
// and the row-count assertions then fail.
QList<QStringList> ReadCsv(const QString& file, const char* delimiter = ",")
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import csv, sys, json\n"
                            "print(json.dumps(list(csv.reader(open(sys.argv[1], encoding='utf-8', newline=''), "
                            "delimiter=sys.argv[2]))))"),
             file, QLatin1String(delimiter)});
    p.waitForFinished(60000);
    QList<QStringList> rows;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput());
    for (const QJsonValue& r : doc.array()) {
        QStringList row;
        for (const QJsonValue& v : r.toArray())
            row << v.toString();
        rows << row;
    }
    return rows;
}

class ArticleExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // DM is global; it is saved here and pointed at this fixture's module, so the export reads
        // the tables created below, and TearDown restores it.
        savedDm_ = DM;
        DM = &dm_;
        // Settings go to the temporary folder, so an ini file written by a test is the one the
        // export reads.
        data::SettingsFolder = tmp_.File("") ;
        dm_.CreateTables();
        // The yarn and colourway counts are globals; they are saved here and restored in TearDown
        // so other tests see their old values.
        saved_ = {WarpYarnCount, WeftYarnCount, ColourwayCount};
        WarpYarnCount = 3;
        WeftYarnCount = 2;
        ColourwayCount = 2;
        // The weight marker is cleared because the first test expects the stored weights; only the
        // marker test sets it.
        data::MirandouxMarker = false;
        QSqlQuery q(QSqlDatabase::database(data::MemoryConnection));
        // Two articles, VarNumber 1 and 2, each with 3 warp yarns and 2 weft yarns, to match the
        // counts set above.
        for (int v = 1; v <= 2; ++v) {
            q.prepare(QStringLiteral("INSERT INTO Article (Name, VarNumber, Colorway, RawWidth, ReedSpace, WeavingIn1, "
                                     "WeightMl, WeightM2, WeftSequenceRepeat, RawWeftDensity, Price, Text1, Contexture) "
                                     "VALUES (?, ?, ?, 150, 160, 10, 321.5, 214.3, 4, 20, 125000, ?, 'Plain')"));
            // A name holding a comma and double quotes, which the CSV writer must quote and escape
            // for the reader to return it whole.
            q.addBindValue(QStringLiteral("Oxford, \"light\""));
            q.addBindValue(v);
            q.addBindValue(QStringLiteral("Colourway %1").arg(v));
            // Accented text checks that the file is written as UTF-8.
            q.addBindValue(QStringLiteral("Coton été"));
            ASSERT_TRUE(q.exec());
            for (int y = 1; y <= 3; ++y) {
                q.prepare(QStringLiteral("INSERT INTO Warp (VarNumber, YarnNumber, Colorway, WarpName, RepeatThreads, "
                                         "TotalThreads, NmValue, Price) VALUES (?, ?, 'c', ?, 10, 1000, 50, 20000)"));
                q.addBindValue(v);
                q.addBindValue(y);
                q.addBindValue(QStringLiteral("Warp %1.%2").arg(v).arg(y));
                ASSERT_TRUE(q.exec());
            }
            for (int y = 1; y <= 2; ++y) {
                q.prepare(QStringLiteral("INSERT INTO Weft (VarNumber, YarnNumber, Colorway, WeftName, RepeatThreads, "
                                         "NmValue) VALUES (?, ?, 'c', ?, 2, 40)"));
                q.addBindValue(v);
                q.addBindValue(y);
                q.addBindValue(QStringLiteral("Weft %1.%2").arg(v).arg(y));
                ASSERT_TRUE(q.exec());
            }
        }
        platform::SetDialogs(&dialogs_);
    }
    void TearDown() override
    {
        // The dialogs pointer is cleared before dialogs_ is destroyed with the fixture.
        platform::SetDialogs(nullptr);
        data::CloseTables();
        WarpYarnCount = saved_[0];
        WeftYarnCount = saved_[1];
        ColourwayCount = saved_[2];
        data::MirandouxMarker = false;
        DM = savedDm_;
    }
    testsupport::TempDir tmp_;
    TDM dm_;
    TDM* savedDm_ = nullptr;
    std::array<int32_t, 3> saved_{};
    ScriptedDialogs dialogs_;
};

} // namespace

TEST_F(ArticleExport, OneRowPerColourwayWithTheMappedColumns)
{
    {
        // The inner block ends the ini file's lifetime before the export runs; the entry maps the
        // Text1 column heading to "Fibre".
        platform::TIniFile ini(data::SettingsFolder + data::SettingsFileName);
        ini.WriteString("Fields", "Text1", "Fibre");
    }
    data::TExportFabric e;
    e.FileName = tmp_.File("article.csv");
    ASSERT_TRUE(e.Execute());
    const QList<QStringList> rows = ReadCsv(QString::fromStdString(tmp_.File("article.csv")));
    // One header row, then one row per colourway.
    ASSERT_EQ(rows.size(), 3);
    // 65 + 27 + 12 columns.
    for (const QStringList& r : rows)
        EXPECT_EQ(r.size(), 104);
    const QStringList& head = rows[0];
    // A mapped column takes the name from the ini file; an unmapped one, such as Text2, keeps its
    // field name.
    EXPECT_EQ(head[39], QStringLiteral("Fibre"));
    EXPECT_EQ(head[40], QStringLiteral("Text2"));
    EXPECT_EQ(head[62], QStringLiteral("Contexture"));
    EXPECT_EQ(e.GetFieldLength(1), 2);
    EXPECT_EQ(e.GetFieldLength(63), 2);
    EXPECT_EQ(e.GetFieldLength(0), 40);  // Name
    EXPECT_EQ(e.GetFieldLength(66), 40); // WarpName
    for (int r = 1; r <= 2; ++r) {
        const QStringList& row = rows[r];
        SCOPED_TRACE(r);
        EXPECT_EQ(row[0], QStringLiteral("Oxford, \"light\""));
        // Column 1 holds the same 2 in both rows, while column 2 holds each row's VarNumber.
        EXPECT_EQ(row[1], QStringLiteral("2"));
        EXPECT_EQ(row[2], QString::number(r));
        EXPECT_EQ(row[3], QStringLiteral("Colourway %1").arg(r));
        // Without the weight marker the stored weights.
        EXPECT_EQ(row[26], QStringLiteral("321.5"));
        EXPECT_EQ(row[27], QStringLiteral("214.3"));
        // The stored 125000 comes out as 12.5, and the warp price of 20000 comes out as 2 further
        // down: a division by 10000.
        EXPECT_EQ(row[30], QStringLiteral("12.5")); // Price, a currency
        EXPECT_EQ(row[39], QStringLiteral("Coton été"));
        EXPECT_EQ(row[62], QStringLiteral("Plain"));
        // Columns 63 and 64 give 3 and 2, the warp and weft yarn counts set in SetUp.
        EXPECT_EQ(row[63], QStringLiteral("3"));
        EXPECT_EQ(row[64], QStringLiteral("2"));
        // The warp yarns follow the 65 article columns at 9 columns each, with YarnNumber first
        // and the name second, so yarn 3's name is at 65 + 9 × 2 + 1 = 84.
        EXPECT_EQ(row[65], QStringLiteral("1"));                   // YarnNumber
        EXPECT_EQ(row[66], QStringLiteral("Warp %1.1").arg(r));   // WarpName
        EXPECT_EQ(row[65 + 9 * 2 + 1], QStringLiteral("Warp %1.3").arg(r));
        EXPECT_EQ(row[65 + 8], QStringLiteral("2"));               // warp Price
        // The weft yarns start at 65 + 27 = 92 with 6 columns each, so weft yarn 2's name is at 92
        // + 6 + 1 = 99.
        EXPECT_EQ(row[92], QStringLiteral("1"));
        EXPECT_EQ(row[93], QStringLiteral("Weft %1.1").arg(r));
        EXPECT_EQ(row[98 + 1], QStringLiteral("Weft %1.2").arg(r));
    }
}

TEST_F(ArticleExport, WeightMarkerReplacesColumns26And27)
{
    data::MirandouxMarker = true;
    data::TExportFabric e;
    e.FileName = tmp_.File("article.txt");
    ASSERT_TRUE(e.Execute());
    // The .txt file is read back with a tab delimiter.
    const QList<QStringList> rows = ReadCsv(QString::fromStdString(tmp_.File("article.txt")), "\t");
    ASSERT_EQ(rows.size(), 3);
    // D = 3 × 1000 × 1.1 / 50 = 66; F = 2 × 20 × 160 / 40 × 2 / 4 = 80.
    EXPECT_EQ(rows[1][26], QStringLiteral("146"));
    EXPECT_NEAR(rows[1][27].toDouble(), 146.0 / 150 * 100, 1e-9);
}

TEST_F(ArticleExport, ReplaceQuestionAndError)
{
    const std::string file = tmp_.File("article.csv");
    // An existing file brings up the replace question.
    testsupport::WriteFile(file, {'o', 'l', 'd'});
    // Answering No makes Execute fail after exactly one question, which names the file, and the
    // old bytes stay.
    dialogs_.Answer = platform::idNo;
    data::TExportFabric e;
    e.FileName = file;
    EXPECT_FALSE(e.Execute());
    ASSERT_EQ(dialogs_.Texts.size(), 1u);
    EXPECT_NE(dialogs_.Texts[0].find(file), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(file), (std::vector<uint8_t>{'o', 'l', 'd'}));
    dialogs_.Answer = platform::idYes;
    // FileName must be set again, because a successful export clears it.
    e.FileName = file;
    EXPECT_TRUE(e.Execute());
    EXPECT_TRUE(e.FileName.empty()); // cleared by the end of the export
    // A folder that does not exist makes the write fail, and message IDS_712 is the last text
    // shown.
    e.FileName = tmp_.File("no/such/folder.csv");
    dialogs_.Texts.clear();
    EXPECT_FALSE(e.Execute());
    ASSERT_FALSE(dialogs_.Texts.empty());
    EXPECT_EQ(dialogs_.Texts.back(), data::TextById("IDS_712"));
}

TEST_F(ArticleExport, ExportTableJoinsTheArticleWithSixteenYarnsEachWay)
{
    const std::vector<std::string> cols = data::ExportTableColumns();
    // 124 article fields, 16 × 16 warp fields, 16 × 13 weft fields.
    ASSERT_EQ(cols.size(), 124u + 256u + 208u);
    EXPECT_EQ(cols[0], "Name");
    // The warp columns start right after the 124 article fields, 16 per thread, with Colorway
    // first and Composition last at offset 15; the weft columns start at 124 + 256 = 380.
    EXPECT_EQ(cols[124], "Thread_1_Colorway");
    EXPECT_EQ(cols[124 + 15], "Thread_1_Composition");
    EXPECT_EQ(cols[124 + 16], "Thread_2_Colorway");
    EXPECT_EQ(cols[124 + 256], "Pick_1_Colorway");
    EXPECT_EQ(cols.back(), "Pick_16_Composition");
}

TEST(CareSymbols, ListsCentreEachPictureInAWhiteCell)
{
    TDM dm;
    dm.BuildCareSymbolLists();
    EXPECT_EQ(data::ImageWashing.size(), 12u);
    EXPECT_EQ(data::ImageBleaching.size(), 3u);
    EXPECT_EQ(data::ImageIroning.size(), 4u);
    EXPECT_EQ(data::ImageProfCare.size(), 9u);
    EXPECT_EQ(data::ImageTumbler.size(), 3u);
    EXPECT_EQ(data::PVCollection().size(), 20u);
    EXPECT_EQ(data::ProfCareCollection()[7].Name, "Very mild professional wet-cleaning ");
    for (const QImage& cell : data::ImageWashing)
        EXPECT_EQ(cell.size(), QSize(30, 25));
    // A 20 × 20 picture lands at (5, 2).
    QImage red(20, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // A 20 × 20 picture is offset by (30 − 20) / 2 = 5 and by (25 − 20) / 2 = 2.5, truncated to 2,
    // so it covers x 5..24 and y 2..21, and the rest of the cell stays white.
    const QImage cell = data::CareCell(red);
    EXPECT_EQ(QColor(cell.pixel(4, 2)), QColor(Qt::white));
    EXPECT_EQ(QColor(cell.pixel(5, 1)), QColor(Qt::white));
    EXPECT_EQ(QColor(cell.pixel(5, 2)), QColor(Qt::red));
    EXPECT_EQ(QColor(cell.pixel(24, 21)), QColor(Qt::red));
    EXPECT_EQ(QColor(cell.pixel(25, 22)), QColor(Qt::white));
    // A picture wider than the cell starts left of it (truncated toward 0).
    QImage wide(33, 10, QImage::Format_ARGB32);
    wide.fill(Qt::blue);
    // For the 33 × 10 picture the x offset is (30 − 33) / 2 = −1.5, truncated to −1, and the y
    // offset is (25 − 10) / 2 = 7.5, truncated to 7, so cell pixel (0, 7) shows picture column 1
    // and is blue.
    EXPECT_EQ(QColor(data::CareCell(wide).pixel(0, 7)), QColor(Qt::blue));
}
