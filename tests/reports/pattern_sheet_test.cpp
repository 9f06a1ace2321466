// The warp and weft pattern sheet of the report run: header lines and
// patches, rows of runs and of the stored pattern with its brackets, list
// columns and truncation, millimetre lengths, totals, and the warp tables
// and stored pattern as they were after a reversed warp.

#include "reports/PatternSheet.h"

#include "ReportTestSupport.h"
#include "TestSupport.h"
#include "data/DM.h"
#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "data/LabChart.h"
#include "data/Messages.h"
#include "data/SequenceTexts.h"
#include "data/Settings.h"
#include "data/Tables.h"
#include "data/YarnTables.h"
#include "reports/DataModuleReport.h"
#include "reports/FRx_Common.h"
#include "reports/FRx_GeneralGrid.h"
#include "reports/engine/frxReport.h"
#include "reports/FRx_Sequence.h"
#include "reports/WarpBeams.h"
#include "resources/Messages.h"

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QSqlDatabase>
#include <QRegularExpression>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace reports;

namespace {

using reporttest::TextRecorder;

// Entries of a sequence from letters, "@" for a pick without weft.
int32_t SetSequence(std::array<uint8_t, MaxTableEntries>& Table, const std::string& Letters)
{
    // Each letter becomes its slot ('A' is 0, 'C' is 2), and '@' becomes 255, the pick without
    // weft. Entries past the letters keep whatever the table held, so the returned length must be
    // stored as the sequence length.
    for (size_t i = 0; i < Letters.size(); ++i)
        Table[i] = Letters[i] == '@' ? 255 : uint8_t(Letters[i] - 'A');
    return int32_t(Letters.size());
}

// One drawing kept three ways: the recorded picture, the texts with their base-line positions, and
// a raster for pixel checks. All three come from the same picture, so positions and pixels agree.
struct Drawn {
    QPicture Picture;
    bool Complete = true;
    std::vector<std::pair<QPointF, QString>> Texts;
    QImage Image;

    // The first text containing Part, or null.
    const std::pair<QPointF, QString>* Find(const QString& Part) const
    {
        // Searches in draw order. The pointer points into Texts, so it lives only as long as this
        // Drawn, and a test that reassigns its Drawn must look texts up again.
        for (const auto& t : Texts)
            if (t.second.contains(Part))
                return &t;
        return nullptr;
    }
};

// The sheet is drawn only once, into a picture. The painter's block must close before the picture
// is replayed, since QPicture holds the commands only once its painter has ended. The replay into
// TextRecorder yields the texts and the replay into the image yields the pixels.
Drawn Draw(QSize Size, const TPatternSheetOptions& O, const std::string& Stored)
{
    Drawn d;
    {
        QPainter p(&d.Picture);
        // The tests read false as a sheet that was cut, as when rows did not fit or no column was
        // asked for.
        d.Complete = DrawPatternSheet(p, Size, O, Stored);
    }
    TextRecorder recorder;
    {
        QPainter p(&recorder);
        p.drawPicture(0, 0, d.Picture);
    }
    d.Texts = recorder.engine.Texts;
    d.Image = QImage(Size, QImage::Format_RGB32);
    // A gray background keeps pixels that no drawing touched from being taken for the red, yellow,
    // blue or green patches the tests check.
    d.Image.fill(Qt::gray);
    QPainter p(&d.Image);
    p.drawPicture(0, 0, d.Picture);
    return d;
}

// Gives a default fabric, French texts and yarn names 'Warp a' to 'Weft d', so each row can be
// found by its name. It also sets two colours a side, puts every yarn on beam 0 and sets 20 ends
// and picks a centimetre.
class PatternSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetDefaultFabric();
        resources::SetActiveLanguage(resources::lgFrench);
        for (int i = 0; i < 4; ++i) {
            data::WarpYarnFiles[0][size_t(i)].clear();
            data::WeftYarnFiles[0][size_t(i)].clear();
            data::WarpYarns[0][size_t(i)].CountText = "Warp " + std::string(1, char('a' + i));
            data::WeftYarns[0][size_t(i)].CountText = "Weft " + std::string(1, char('a' + i));
        }
        // The low byte is red, as the pixel checks bear out: weft A's 0xFF0000 reads back as
        // qRgb(0, 0, 255).
        data::WarpYarnColors[0][0] = 0x0000FF; // red
        data::WarpYarnColors[0][1] = 0x00FF00; // green
        data::WeftYarnColors[0][0] = 0xFF0000; // blue
        data::WeftYarnColors[0][1] = 0x00FF00;
        data::WarpYarnBeams.fill(0);
        data::SelvedgesIndependent = false;
        WeftFinishedDensity = 20;
        WarpFinishedDensity = 20;
        // WeightUnitFactor is global, so it is saved here and restored in TearDown so that other
        // tests keep their unit.
        savedFactor = data::WeightUnitFactor;
        data::WeightUnitFactor = data::WeightUnitFactors[0]; // grams
    }
    // Clearing the article cursor and closing the tables keeps the in-memory Article rows of one
    // test from reaching the next.
    void TearDown() override
    {
        data::WeightUnitFactor = savedFactor;
        data::ArticleCursor = {};
        if (data::TablesOpen())
            data::CloseTables();
    }
    TDM dm;
    long double savedFactor = 0;
};

} // namespace

TEST(PatternEntries, TextIsCutAtLettersAndBrackets)
{
    // The entries come in order: Open 2, Open 3, Run 1A, Run 2B, Close, Run 12@, Close, Run 1C.
    // Letters come back upper case, '@' gets slot 255 and 'c' gets slot 2.
    const std::vector<TPatternEntry> e = PatternEntries("2(3(1a2B)12@)1c");
    ASSERT_EQ(e.size(), 8u);
    EXPECT_EQ(e[0].Kind, TPatternEntry::Open);
    EXPECT_EQ(e[0].Count, "2");
    EXPECT_EQ(e[1].Count, "3");
    EXPECT_EQ(e[2].Kind, TPatternEntry::Run);
    EXPECT_EQ(e[2].Slot, 0);
    EXPECT_EQ(e[2].Letter, "A");
    EXPECT_EQ(e[4].Kind, TPatternEntry::Close);
    EXPECT_EQ(e[5].Count, "12");
    EXPECT_EQ(e[5].Slot, 255);
    EXPECT_EQ(e[7].Slot, 2);
    // A count with no letter after it makes no entry.
    EXPECT_TRUE(PatternEntries("0").empty());
}

// Each case gives a count and picks a centimetre, and the expected text is count ÷ density
// centimetres in tenths of a millimetre. For example, 120 ÷ 12.5 = 9.6 cm = 960 tenths, which
// shows as 96.
TEST(PatternEntries, LengthsInTenthsOfAMillimetreAtLeastOneTenth)
{
    const struct {
        int64_t Count;
        long double Density;
        const char* Text;
    } cases[] = {
        {3, 20, "1.5"},      // 3 picks at 20 a cm: 1.5 mm
        {1, 2000, "0.1"},    // 0.05 mm shows 0.1 mm
        {5, 200, "0.2"},     // 2.5 tenths round half to even
        {120, 12.5L, "96"},  // whole millimetres without decimals
        {5, 0, ""},          // no finished density: no length
        {5, -3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PatternLength(c.Count, c.Density).toStdString(), c.Text) << c.Count << " at " << double(c.Density);
}

// "AA@B" gives the runs 2A, 1@ and 1B. The header lists A and B with their picks, then the no-pick
// line, and header texts start at x 150, right of A's patch near x 75.
TEST_F(PatternSheet, WeftWithPicksWithoutYarnHasTheNoPickLineAndRedYellowPatches)
{
    WeftSequenceLength = SetSequence(WeftSequence, "AA@B");
    TPatternSheetOptions o;
    o.Weft = true;
    o.ShowRepeat = false;
    const Drawn d = Draw(QSize(1000, 800), o, "");
    EXPECT_TRUE(d.Complete);
    const auto* a = d.Find(QStringLiteral("Trame A : Weft a     2 duites"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->first.x(), 150);
    ASSERT_NE(d.Find(QStringLiteral("Trame B : Weft b     1 duites")), nullptr);
    const auto* none = d.Find(QString::fromUtf8("Duite à vide : 1 duites"));
    ASSERT_NE(none, nullptr);
    // The third header line, then the patches of no yarn.
    EXPECT_GT(none->first.y(), 100);
    EXPECT_LT(none->first.y(), 150);
    EXPECT_EQ(d.Image.pixel(50, 120), qRgb(255, 0, 0));
    EXPECT_EQ(d.Image.pixel(100, 120), qRgb(255, 255, 0));
    EXPECT_EQ(d.Image.pixel(75, 20), qRgb(0, 0, 255)); // weft A's patch
    // Rows below the header (2 yarns × 50 + 80), from row 1: the run of no
    // yarn names IDS_781 and has the red and yellow patch.
    const auto* row = d.Find(QString::fromUtf8("1 @   Duite à vide"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->first.x(), 100);
    // The header is 2 × 50 + 80 = 180 high, and two 40-unit rows more give 260. At 18 units below
    // that lies the no-yarn run's patch, red at x 20 and yellow at x 60.
    const int rowTop = 180 + 2 * 40;
    EXPECT_EQ(d.Image.pixel(20, rowTop + 18), qRgb(255, 0, 0));
    EXPECT_EQ(d.Image.pixel(60, rowTop + 18), qRgb(255, 255, 0));
    ASSERT_NE(d.Find(QStringLiteral("2 A   Weft a")), nullptr);
    // The repeat total counts the empty pick too: 2 + 1 + 1 = 4.
    ASSERT_NE(d.Find(QStringLiteral("4 cps/rapport")), nullptr);
}

TEST_F(PatternSheet, MillimetreModeShowsLengthsAndCountsWithoutADensity)
{
    WeftSequenceLength = SetSequence(WeftSequence, "ABBB");
    TPatternSheetOptions o;
    o.Weft = true;
    o.ShowRepeat = false;
    o.Millimetres = true;
    o.DontShowName = true;
    // One pick is 0.05 mm: shown as 0.1 mm; three are 0.15 mm.
    WeftFinishedDensity = 200;
    Drawn d = Draw(QSize(1000, 800), o, "");
    // Run A is 1 pick, 0.05 mm, raised to 0.1. Run B is 3 picks, 0.15 mm = 1.5 tenths, which
    // rounds to the even 2 and shows as 0.2 mm.
    EXPECT_NE(d.Find(QStringLiteral("0.1 mm A")), nullptr);
    EXPECT_NE(d.Find(QStringLiteral("0.2 mm B")), nullptr);
    EXPECT_NE(d.Find(QStringLiteral("0.2 mm")), nullptr);
    // With DontShowName a row ends at its letter, so the three spaces before a yarn name never
    // follow it.
    EXPECT_EQ(d.Find(QStringLiteral("0.1 mm A   ")), nullptr); // DontShowName
    // With no density the lengths are empty, so the rows fall back to counts and the total stays
    // in picks.
    WeftFinishedDensity = 0;
    d = Draw(QSize(1000, 800), o, "");
    EXPECT_NE(d.Find(QStringLiteral("1 A")), nullptr);
    EXPECT_NE(d.Find(QStringLiteral("3 B")), nullptr);
    EXPECT_NE(d.Find(QStringLiteral("4 cps/rapport")), nullptr);
}

TEST_F(PatternSheet, SecondColumnContinuesAtTheTopAndAFullSheetIsCut)
{
    WeftSequenceLength = SetSequence(WeftSequence, "ABABAB");
    TPatternSheetOptions o;
    o.Weft = true;
    o.ShowRepeat = false;
    o.ShowHeader = false;
    o.NBColumn = 2;
    // (200 div 40) - 1 = 4 rows a column.
    Drawn d = Draw(QSize(1000, 200), o, "");
    EXPECT_TRUE(d.Complete);
    std::vector<QPointF> rows;
    // Rows are told apart by the three spaces before the yarn name. Header lines put ' : ' before
    // the name, so they are left out.
    for (const auto& t : d.Texts)
        if (t.second.contains(QStringLiteral("   Weft ")))
            rows.push_back(t.first);
    ASSERT_EQ(rows.size(), 6u);
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(rows[size_t(r)].x(), 100) << r;
    // The 1000 width is split in two columns, so the second starts 500 further on, at 600, back at
    // the first row's height.
    EXPECT_EQ(rows[4].x(), 600);
    EXPECT_EQ(rows[4].y(), rows[0].y());
    EXPECT_EQ(rows[5].y(), rows[1].y());

    // One column of four rows for six runs: cut after the fourth, no total.
    o.NBColumn = 1;
    // Only four rows fit for six runs, so the drawing reports false and the repeat total is left
    // out.
    d = Draw(QSize(1000, 200), o, "");
    EXPECT_FALSE(d.Complete);
    int drawn = 0;
    for (const auto& t : d.Texts)
        drawn += t.second.contains(QStringLiteral("   Weft "));
    EXPECT_EQ(drawn, 4);
    EXPECT_EQ(d.Find(QStringLiteral("cps/rapport")), nullptr);

    // No column at all is no division by zero.
    o.NBColumn = 0;
    EXPECT_FALSE(Draw(QSize(1000, 200), o, "").Complete);
}

// The repeat has 10 ends, and 23 across the width is 2 whole repeats plus 3 more ends, A B B. So A
// has 3 ends in the repeat and 3 × 2 + 1 = 7 in the width, while C has 1 and 2.
TEST_F(PatternSheet, WarpGroupsBracketsBeamsTotalsAndRemainder)
{
    // A B B three times, then C: 10 ends; 23 ends across the width, C on beam 1.
    WarpSequenceLength = SetSequence(WarpSequence, "ABBABBABBC");
    TotalEnds = 23;
    // Yarn C, slot 2, goes to beam 1, which the header shows as 'chaine 2'. The beam colour reads
    // low byte red, as the yarn colours do.
    data::WarpYarnBeams[2] = 1;
    data::BeamColors[1] = {0, 0, 255, 0}; // red
    TPatternSheetOptions o;
    o.BracketColor = QColor(0, 128, 0);
    const Drawn d = Draw(QSize(1500, 1500), o, "3(1A2B)1C");
    EXPECT_TRUE(d.Complete);
    // Header: ends in the repeat, across the width, beam.
    EXPECT_NE(d.Find(QStringLiteral("Fil A : Warp a     3 fils  |  7 fils dans la chaine 1")), nullptr);
    EXPECT_NE(d.Find(QStringLiteral("Fil C : Warp c     1 fils  |  2 fils dans la chaine 2")), nullptr);
    // Rows and the group's count left of them.
    const auto* a = d.Find(QStringLiteral("1 A   Warp a"));
    const auto* c = d.Find(QStringLiteral("1 C   Warp c"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    // Warp rows start at 200, not at 100 as weft rows do, which leaves room for the group's count
    // and bracket to their left.
    EXPECT_EQ(a->first.x(), 200);
    const std::pair<QPointF, QString>* count = nullptr;
    // The loop keeps the last text that is exactly '3', the group's count, which must lie left of
    // x 100.
    for (const auto& t : d.Texts)
        if (t.second == QStringLiteral("3"))
            count = &t;
    ASSERT_NE(count, nullptr);
    EXPECT_LT(count->first.x(), 100);
    // The bracket in its colour left of the rows; C's row in its beam's colour.
    bool bracket = false;
    // Scans the column at x 55 from the top for the bracket colour; a single pixel is enough.
    for (int y = 0; y < d.Image.height() && !bracket; ++y)
        bracket = d.Image.pixel(100 - 45, y) == qRgb(0, 128, 0);
    EXPECT_TRUE(bracket);
    // Totals: 9 ends on the main beam twice, 1 on beam 1; the width's main
    // beam ends (21) are 2 × 9 + 3: the remainder A B B is listed.
    EXPECT_NE(d.Find(QStringLiteral("9 fils x 2")), nullptr);
    EXPECT_NE(d.Find(QStringLiteral("1 fils x 2")), nullptr);
    EXPECT_NE(d.Find(QStringLiteral(" + 3 fils = 21 fils")), nullptr);
    EXPECT_NE(d.Find(QStringLiteral(" + 0 fils = 2 fils")), nullptr);
    const auto* rest = d.Find(QStringLiteral("2 B   Warp b"));
    ASSERT_NE(rest, nullptr);
    int restRows = 0;
    // One '2 B' row comes from the stored pattern and one from the remainder A B B.
    for (const auto& t : d.Texts)
        restRows += t.second.startsWith(QStringLiteral("2 B"));
    EXPECT_EQ(restRows, 2); // once in the pattern, once in the remainder

    // Whole repeats: no remainder, " = " and the width.
    TotalEnds = 20;
    data::WarpYarnBeams[2] = 0;
    const Drawn whole = Draw(QSize(1500, 1500), o, "3(1A2B)1C");
    EXPECT_NE(whole.Find(QStringLiteral(" = 20 fils")), nullptr);
    EXPECT_NE(whole.Find(QStringLiteral("10 fils x 2")), nullptr);
    // BeamColors is global and TearDown does not reset it.
    data::BeamColors[1] = {};
}

// The warp sequence is AAAB and the Article row read through frxArticle stores 3A1B. With
// ReverseWarpPattern the list starts with 1 B and then 3 A, while the warp table and the stored
// text must stay as they were and no message may be shown.
TEST_F(PatternSheet, ReversedWarpIsListedFromItsOwnTextAndTheTablesAndRecordStay)
{
    WarpSequenceLength = SetSequence(WarpSequence, "AAAB");
    TotalEnds = 8;
    const auto before = WarpSequence;
    dm.CreateTables();
    QSqlQuery q(QSqlDatabase::database(data::MemoryConnection));
    ASSERT_TRUE(q.exec("INSERT INTO \"Article\" (\"VarNumber\", \"WarpPattern\") VALUES (0, '3A1B')"));
    data::ArticleCursor.ArticleVarNumber = 0;
    auto& sets = DataModuleDataSets();
    ASSERT_TRUE(sets.frxArticle.Open());
    sets.frxArticle.First();

    RegisterCadObjects();
    TfrxSequenceView view;
    view.Width = 400;
    view.Height = 400;
    view.ReverseWarpPattern = true;
    std::vector<std::string> shown;
    // The sinks are global; this copy puts them back so that later messages don't go into this
    // test's vector.
    auto sinks = data::MainWindowSinks();
    data::MainWindowSinks().DisplayMessage = [&](const std::string& t) { shown.push_back(t); };
    PreparePatternSheet(view);
    data::MainWindowSinks() = sinks;
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(WarpSequence, before);

    TextRecorder recorder;
    {
        QPainter p(&recorder);
        p.drawPicture(0, 0, view.Picture.Metafile);
    }
    // The reversed warp B A A A comes first.
    QStringList rows;
    // Header lines such as 'Fil A : Warp a' also hold 'Warp ', so those starting with 'Fil ' are
    // left out.
    for (const auto& t : recorder.engine.Texts)
        if (t.second.contains(QStringLiteral("   Warp ")) && !t.second.startsWith(QStringLiteral("Fil ")))
            rows << t.second;
    ASSERT_GE(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("1 B"))) << rows.join('|').toStdString();
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("3 A"))) << rows.join('|').toStdString();

    // The stored pattern is read back from the table itself, not from the view.
    ASSERT_TRUE(q.exec("SELECT \"WarpPattern\" FROM \"Article\" WHERE \"VarNumber\" = 0"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("3A1B"));
}

// Ten alternating picks give ten runs. A view 60 high leaves no room below the header, so the
// sheet is cut and IDS_345 reaches the sink exactly once, while the picture still holds what was
// drawn.
TEST_F(PatternSheet, TruncationIsShownOnceAfterThePreparation)
{
    WeftSequenceLength = SetSequence(WeftSequence, "ABABABABAB");
    RegisterCadObjects();
    TfrxSequenceView view;
    view.Width = 300;
    view.Height = 60; // 158 tenths of a millimetre: no room below the header
    view.Pattern = ptWeft;
    view.ShowRepeat = false;
    std::vector<std::string> shown;
    auto sinks = data::MainWindowSinks();
    data::MainWindowSinks().DisplayMessage = [&](const std::string& t) { shown.push_back(t); };
    PreparePatternSheet(view);
    data::MainWindowSinks() = sinks;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], data::TextById("IDS_345"));
    EXPECT_FALSE(view.Picture.IsEmpty());
}

// A whole report is loaded from XML, prepared against the Article row and exported to PDF.
// pdftotext then checks the warp sheet, the weft sheet and the general layout together.
TEST_F(PatternSheet, FabricSheetExportShowsBracketCountsHeadersAndTotals)
{
    WarpSequenceLength = SetSequence(WarpSequence, "ABBABBABBC");
    TotalEnds = 20;
    WeftSequenceLength = SetSequence(WeftSequence, "AAB@");
    dm.CreateTables();
    QSqlQuery q(QSqlDatabase::database(data::MemoryConnection));
    ASSERT_TRUE(q.exec("INSERT INTO \"Article\" (\"VarNumber\", \"WarpPattern\", \"WeftPattern\") "
                       "VALUES (0, '3(1A2B)1C', '2A1B1@')"));
    // The consumptions 0.25, 0.5 and 0.125 add up to 0.875, which shows as 875 under 'Poids g'
    // with the gram factor.
    ASSERT_TRUE(q.exec("INSERT INTO \"Warp\" (\"VarNumber\", \"YarnNumber\", \"Consumption\") "
                       "VALUES (0, 0, 0.25), (0, 1, 0.5), (0, 2, 0.125)"));
    auto& sets = DataModuleDataSets();
    ASSERT_TRUE(sets.frxArticle.Open());
    sets.frxArticle.First();

    RegisterCadObjects();
    frx::TfrxReport report;
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<VexoReport Version="1">
 <TfrxReport Name="frxReport1">
  <TfrxReportPage Name="Page1" PaperWidth="210" PaperHeight="297">
   <TfrxMasterData Name="MasterData1" Top="20" Width="700" Height="1000" DataSet="frxArticle">
    <TfrxSequenceView Name="Warp1" Top="0" Width="600" Height="300" Pattern="ptWarp" NBColumn="2"/>
    <TfrxSequenceView Name="Weft1" Top="310" Width="600" Height="200" Pattern="ptWeft" NBColumn="2"/>
    <TfrxGeneralGridView Name="Layout1" Top="520" Width="700" Height="300" UsePegPlan="False"/>
   </TfrxMasterData>
  </TfrxReportPage>
 </TfrxReport>
</VexoReport>
)";
    ASSERT_TRUE(report.LoadFromStream(xml)) << report.Errors.toStdString();
    InstallDataModuleReport(report);
    ASSERT_TRUE(report.PrepareReport()) << report.Errors.toStdString();
    testsupport::TempDir dir;
    const QString pdf = QString::fromStdString(dir.File("sheet.pdf"));
    ASSERT_TRUE(report.ExportPdf(pdf)) << report.Errors.toStdString();
    const QString text = reporttest::Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Spaces are dropped on both sides because the layout output spaces texts by their positions.
    // The 20 ends are 2 repeats, so A has 3 × 2 = 6 ends across the width.
    for (const char* t : {"Fil A : Warp a", "3 fils | 6 fils dans la chaine 1", "1 A Warp a", "2 B Warp b",
                          "10 fils x 2", "= 20 fils", "Trame A : Weft a", "Duite à vide : 1 duites", "4 cps/rapport",
                          "Nom des fils Chaine", "Nom des fils Trame", "3 x", "2 x", "Poids g", "875"})
        EXPECT_TRUE(QString(text).remove(QLatin1Char(' ')).contains(QString::fromUtf8(t).remove(QLatin1Char(' '))))
            << t << "\n" << text.toStdString();
    // The warp sheet's bracket count "3" stands on a line of its own left of the rows.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("(^|\\n)\\s*3\\s+1 A")).match(text).hasMatch()) << text.toStdString();
}

// IDS_770 must come out of the PDF as Chinese text, which needs a font with those glyphs. The
// language goes back to French right after drawing.
TEST_F(PatternSheet, ChineseTextsFindAnInstalledFontWithTheirGlyphs)
{
    WeftSequenceLength = SetSequence(WeftSequence, "AB@");
    resources::SetActiveLanguage(resources::lgChinese);
    testsupport::TempDir dir;
    const QString pdf = QString::fromStdString(dir.File("zh.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(254); // one unit a tenth of a millimetre
        QPainter p(&writer);
        TPatternSheetOptions o;
        o.Weft = true;
        o.ShowRepeat = false;
        DrawPatternSheet(p, QSize(1500, 800), o, "");
    }
    resources::SetActiveLanguage(resources::lgFrench);
    const QString text = reporttest::Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QString::fromStdString(resources::MessageText(data::DataMessageTable, "IDS_770", resources::lgChinese)).trimmed()))
        << text.toStdString();
    // The Latin texts in Arial's stand-in, the Chinese ones in a font that has them.
    const QString fonts = reporttest::Run(QStringLiteral("pdffonts"), {pdf});
    // pdffonts prints two heading lines and then one line a font, so at least four lines means at
    // least two fonts.
    EXPECT_GE(fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 4) << fonts.toStdString();
}
