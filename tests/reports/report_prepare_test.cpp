// The preparation: master and detail bands over the article tables, events once
// per printed occurrence, template state after the run, functions and errors.

#include "ReportTestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <map>

#include <gtest/gtest.h>

using namespace frx;

namespace {

// Texts of the prepared memos, page after page, top to bottom.
QStringList MemoTexts(const TfrxReport& r)
{
    // Walks the prepared pages in order and keeps only the memo objects, skipping pictures and any
    // other type through the failed dynamic_cast, so the list reads page by page in the order the
    // engine stored the objects.
    QStringList out;
    for (int p = 0; p < r.PreparedPages.Count(); ++p)
        for (const auto& o : r.PreparedPages.Page(p).Objects)
            if (auto* m = dynamic_cast<TfrxMemoView*>(o.get()))
                out << m->Text;
    return out;
}

// The "Memory" database with an article, its warp and weft yarns.
class MemoryTables {
public:
    // Opens an SQLite connection named "Memory" on a fresh in-memory database. Article 0 has two
    // warp yarns and one weft, article 1 has one warp and two wefts, and article 2 has none, so it
    // exercises an empty detail. The weft rows are inserted out of VarNumber order, which leaves
    // the sorting to the datasets' ORDER BY.
    MemoryTables()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("Memory"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* sql :
             {"CREATE TABLE Article (VarNumber INTEGER, Colorway TEXT, HeddlesSetting BLOB)",
              "CREATE TABLE Warp (VarNumber INTEGER, YarnNumber INTEGER, WarpName TEXT)",
              "CREATE TABLE Weft (VarNumber INTEGER, YarnNumber INTEGER, WeftName TEXT)",
              "INSERT INTO Article VALUES (0, 'Navy', X'00FF'), (1, 'Sand', NULL), (2, 'Empty', NULL)",
              "INSERT INTO Warp VALUES (0, 0, 'W0a'), (0, 1, 'W0b'), (1, 0, 'W1a')",
              "INSERT INTO Weft VALUES (1, 0, 'F1a'), (1, 1, 'F1b'), (0, 0, 'F0a')"})
            EXPECT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
    }
    // Declared first inside the test's block, this object is destroyed last, after the report and
    // datasets that read from the connection it removes.
    ~MemoryTables() { QSqlDatabase::removeDatabase(QStringLiteral("Memory")); }
};

// Each memo is 200 units wide and 18 high, placed at the band's top and shifted right by left, so
// two memos on one band don't overlap.
TfrxMemoView* AddMemo(TfrxComponent* band, const QString& name, const QString& text, double left = 0)
{
    auto* m = frxCreateObject<TfrxMemoView>(band, name);
    m->SetBounds(left, 0, 200, 18);
    m->Text = text;
    return m;
}

} // namespace

TEST(ReportPrepare, MasterDetailOverTheArticleTablesWithEventsOncePerOccurrence)
{
    // Keyed by component name, both maps are read after the block closes. That way the counts
    // cover the whole preparation, including anything fired while the report is torn down.
    std::map<QString, int> before, after;
    {
        MemoryTables tables;
        TfrxDBDataset article, warp, weft;
        article.UserName = QStringLiteral("frxArticle");
        article.TableName = QStringLiteral("Article");
        warp.UserName = QStringLiteral("frxWarp");
        warp.SQL = QStringLiteral("SELECT * FROM Warp ORDER BY VarNumber, YarnNumber");
        weft.UserName = QStringLiteral("frxWeft");
        weft.SQL = QStringLiteral("SELECT * FROM Weft ORDER BY VarNumber, YarnNumber");
        TfrxReport r;
        for (TfrxDataSet* d : std::initializer_list<TfrxDataSet*>{&article, &warp, &weft})
            r.AddDataSet(d);
        TfrxReportPage* page = r.AddPage();
        auto* master = frxCreateObject<TfrxMasterData>(page, QStringLiteral("MasterData1"));
        master->SetBounds(0, 10, 700, 20);
        master->DataSetName = QStringLiteral("frxArticle");
        // [LINE#] numbers the master rows from 1, which gives "Navy #1", "Sand #2" and "Empty #3".
        auto* colourway = AddMemo(master, QStringLiteral("Colourway"), QStringLiteral("[<frxArticle.\"Colorway\">] #[LINE#]"));
        auto* warpBand = frxCreateObject<TfrxDetailData>(page, QStringLiteral("DetailData1"));
        warpBand->SetBounds(0, 40, 700, 20);
        warpBand->DataSetName = QStringLiteral("frxWarp");
        // MasterField ties each detail row to the master record with the same VarNumber. That is
        // why "W1a" prints only under "Sand".
        warpBand->MasterField = QStringLiteral("VarNumber");
        // With an empty Text, this memo prints the bound DataField value, and after the run its
        // Text must still be empty.
        auto* warpName = AddMemo(warpBand, QStringLiteral("WarpName"), {});
        warpName->DataSetName = QStringLiteral("frxWarp");
        warpName->DataField = QStringLiteral("WarpName");
        auto* weftBand = frxCreateObject<TfrxDetailData>(page, QStringLiteral("DetailData2"));
        weftBand->SetBounds(0, 70, 700, 20);
        weftBand->DataSetName = QStringLiteral("frxWeft");
        weftBand->MasterField = QStringLiteral("VarNumber");
        AddMemo(weftBand, QStringLiteral("WeftName"), QStringLiteral("weft [<frxWeft.\"WeftName\">]"));

        // The handler prepends "CW " to the current Text. Each printed line shows a single "CW "
        // because the template text is restored between occurrences; had it accumulated, the
        // second line would read "CW CW Sand #2".
        r.OnBeforePrint = [&](TfrxComponent* c) {
            ++before[c->Name];
            // What the handler sets is what prints.
            if (c == colourway)
                colourway->Text = QStringLiteral("CW ") + colourway->Text;
        };
        r.OnAfterPrint = [&](TfrxComponent* c) { ++after[c->Name]; };
        ASSERT_TRUE(r.PrepareReport()) << r.Errors.toStdString();
        // For each article the expected order is the master line, then its warp lines, then its
        // weft lines. "Empty" contributes only its master line.
        EXPECT_EQ(MemoTexts(r), (QStringList{"CW Navy #1", "W0a", "W0b", "weft F0a", "CW Sand #2", "W1a", "weft F1a",
                                             "weft F1b", "CW Empty #3"}));
        // Back to the template.
        EXPECT_EQ(colourway->Text, QStringLiteral("[<frxArticle.\"Colorway\">] #[LINE#]"));
        EXPECT_EQ(warpName->Text, QString());
    }
    // Each count is 3 for a different reason: three articles for Colourway and MasterData1, the
    // yarns W0a, W0b and W1a for WarpName, and F0a, F1a and F1b for WeftName.
    EXPECT_EQ(before[QStringLiteral("Colourway")], 3);
    EXPECT_EQ(before[QStringLiteral("MasterData1")], 3);
    EXPECT_EQ(before[QStringLiteral("WarpName")], 3);
    EXPECT_EQ(before[QStringLiteral("WeftName")], 3);
    // Equal maps mean every component that got a before-print event also got exactly one
    // after-print event.
    EXPECT_EQ(before, after);
}

TEST(ReportPrepare, PagesBreakWithHeaderAndFooterOnEachAndTheTemplateComesBack)
{
    // With 100 records at 45 tiles a page, the report fills 45, 45 and 10, which makes three
    // pages.
    reporttest::ColourLibraryReport r(100);
    const QString cellText = r.Cell->Text;
    int tiles = 0;
    // The fixture's own handler is copied and called first, so whatever it prints still happens
    // before the width override.
    auto inner = r.Report.OnBeforePrint;
    r.Report.OnBeforePrint = [&](TfrxComponent* c) {
        inner(c);
        if (c == r.Tile) {
            ++tiles;
            // The prepared copies show 40 (checked below), while the template keeps its 50.
            r.Tile->Width = 40; // what prints, not what stays
        }
    };
    ASSERT_TRUE(r.Report.PrepareReport()) << r.Report.Errors.toStdString();
    EXPECT_EQ(tiles, 100);
    ASSERT_EQ(r.Report.PreparedPages.Count(), 3);
    // The template's picture stays empty. Only the prepared copies carry each record's picture.
    EXPECT_TRUE(r.Tile->Picture.IsEmpty());
    EXPECT_EQ(r.Tile->Width, 50);
    EXPECT_EQ(r.Cell->Text, cellText);
    for (int p = 0; p < 3; ++p) {
        int dates = 0, footers = 0, pictures = 0;
        for (const auto& o : r.Report.PreparedPages.Page(p).Objects) {
            if (auto* m = dynamic_cast<TfrxMemoView*>(o.get())) {
                dates += m->Text.startsWith(QLatin1String("Date : "));
                footers += m->Text == QStringLiteral("Page %1 of 3").arg(p + 1);
            }
            if (auto* pic = dynamic_cast<TfrxPictureView*>(o.get())) {
                ++pictures;
                EXPECT_EQ(pic->Width, 40);
                EXPECT_FALSE(pic->Picture.IsEmpty());
                // A tile's bottom must stay above the footer band. That limit is the 297 mm page
                // less the 10 mm margin, converted to units, minus the 30-unit footer; 1e-6
                // absorbs floating-point error.
                EXPECT_LE(pic->Top + pic->Height, (297 - 10) * UnitsPerMm - 30 + 1e-6) << "into the footer";
            }
        }
        EXPECT_EQ(dates, 1);
        EXPECT_EQ(footers, 1);
        // The last page holds 100 − 2 × 45 = 10 tiles.
        EXPECT_EQ(pictures, p < 2 ? 45 : 10);
    }
}

TEST(ReportPrepare, FunctionsGetTheirUpperCasedNameAndParameters)
{
    TfrxReport r;
    // The declaration is parsed for the function's name and parameter list. A "procedure" is
    // refused, and the second form shows that a function without brackets or a space before the
    // colon is accepted.
    ASSERT_TRUE(r.AddFunction(QStringLiteral("function GetReedOccupation(AirGap:extended): extended"),
                              QStringLiteral("Weaving Functions"), QStringLiteral("Return Fabric Weavability")));
    ASSERT_TRUE(r.AddFunction(QStringLiteral("function GetMediumDenting:extended")));
    EXPECT_FALSE(r.AddFunction(QStringLiteral("procedure Nope")));
    ASSERT_EQ(r.Functions().size(), 2u);
    EXPECT_EQ(r.Functions()[0].Params, QStringList{QStringLiteral("AirGap")});
    QString called;
    QVariantList params;
    // The handler receives the upper-cased name. Only GETREEDOCCUPATION sets a result, 1.25 × 2 =
    // 2.5, so GetMediumDenting leaves its result untouched and prints as nothing between the angle
    // brackets.
    r.OnUserFunction = [&](const QString& name, const QVariantList& p, QVariant& result) {
        called = name;
        params = p;
        if (name == QLatin1String("GETREEDOCCUPATION"))
            result = p.value(0).toDouble() * 2;
    };
    TfrxReportPage* page = r.AddPage();
    auto* band = frxCreateObject<TfrxReportTitle>(page, QStringLiteral("ReportTitle1"));
    band->SetBounds(0, 0, 700, 40);
    // The lower-case call in the memo still reaches the handler, since names are compared after
    // upper-casing.
    AddMemo(band, QStringLiteral("Reed"), QStringLiteral("[getreedoccupation(1.25)] %"));
    AddMemo(band, QStringLiteral("Denting"), QStringLiteral("<[GetMediumDenting]>"), 300);
    ASSERT_TRUE(r.PrepareReport()) << r.Errors.toStdString();
    EXPECT_EQ(MemoTexts(r), (QStringList{"2.5 %", "<>"}));
    // A name without brackets calls the function with no parameter.
    EXPECT_EQ(called, QStringLiteral("GETMEDIUMDENTING"));
    EXPECT_TRUE(params.isEmpty());
}

TEST(ReportPrepare, AnExpressionThatFailsStopsThePreparationNamingObjectAndExpression)
{
    struct Case {
        const char* text;
        const char* mention;
    } cases[] = {
        {"[NoSuchName]", "NoSuchName"},
        {"[1 +]", "1 +"},
        {"[<Nope.\"Field\">]", "Nope"},
        {"[UnknownFunction(1)]", "UnknownFunction"},
        {"[10 div 0]", "10 div 0"},
        {"[IIF(1, 2)]", "IIF"},
    };
    for (const Case& c : cases) {
        // A fresh report for each case keeps one failure's errors and state out of the next.
        reporttest::ColourLibraryReport r(60);
        // Placed on the tile's band, the bad memo is evaluated with the first record, so the
        // failure happens mid-preparation.
        auto* bad = frxCreateObject<TfrxMemoView>(r.Tile->Band(), QStringLiteral("BadMemo"));
        bad->SetBounds(0, 30, 100, 20);
        bad->Text = QString::fromLatin1(c.text);
        bool ended = false;
        // OnEndDoc must still fire when preparation fails.
        r.Report.OnEndDoc = [&] { ended = true; };
        EXPECT_FALSE(r.Report.PrepareReport()) << c.text;
        EXPECT_TRUE(r.Report.Errors.contains(QStringLiteral("BadMemo"))) << r.Report.Errors.toStdString();
        EXPECT_TRUE(r.Report.Errors.contains(QString::fromLatin1(c.mention))) << r.Report.Errors.toStdString();
        EXPECT_EQ(r.Report.PreparedPages.Count(), 0) << "nothing half-printed";
        EXPECT_TRUE(ended);
        EXPECT_TRUE(r.Tile->Picture.IsEmpty()) << "the template comes back after a failure too";
    }
}

// With 50 records the report needs two pages (45 + 5). OnProgress gets the 1-based page number
// between the start and stop events.
TEST(ReportPrepare, EventsRunInDocumentOrder)
{
    reporttest::ColourLibraryReport r(50);
    QStringList log;
    r.Report.OnBeginDoc = [&] { log << "begin"; };
    r.Report.OnProgressStart = [&] { log << "start"; };
    r.Report.OnProgress = [&](int page) { log << QStringLiteral("page %1").arg(page); };
    r.Report.OnProgressStop = [&] { log << "stop"; };
    r.Report.OnEndDoc = [&] { log << "end"; };
    ASSERT_TRUE(r.Report.PrepareReport());
    EXPECT_EQ(log, (QStringList{"begin", "start", "page 1", "page 2", "stop", "end"}));
}
