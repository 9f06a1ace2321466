// Sequence texts: run items, the folding into repeat groups, the threading
// with its short runs as shaft numbers, the denting with its empty dents, the
// warp remainder and the stored warp pattern.

#include "data/SequenceTexts.h"

#include "data/DM.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/Tables.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

using namespace data;

// Checks the functions that turn the warp, selvedge, threading and denting globals into sequence
// texts, and the storing of the warp text in the current database record. Items are counted runs
// such as 1A or 2-; FoldItems groups repeated runs of items, FoldedText writes them out, and
// SequenceText, ThreadingText and DentingText apply this to the globals filled by the fixture
// helpers Warp, Threads and Dents. Before each test the fixture resets the fabric tables and the
// default fabric, and afterwards it restores SelvedgesIndependent; the database test closes its
// tables and clears ArticleCursor itself. Split turns each character of a string into a one-letter
// item.
std::vector<std::string> Split(const std::string& letters)
{
    std::vector<std::string> items;
    for (char c : letters)
        items.emplace_back(1, c);
    return items;
}

class SequenceTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitDefaultFabricTables();
        dm.SetDefaultFabric();
        savedIndependent = SelvedgesIndependent;
    }
    void TearDown() override { SelvedgesIndependent = savedIndependent; }

    static void Warp(const std::vector<int>& yarns)
    {
        // The length comes from the vector size, so an empty vector gives a zero-length warp.
        WarpSequenceLength = static_cast<int32_t>(yarns.size());
        for (size_t i = 0; i < yarns.size(); ++i)
            WarpSequence[i] = static_cast<uint8_t>(yarns[i]);
    }
    static void Threads(const std::vector<int>& shafts)
    {
        // Only the repeat count is set; shaft values, including -1, are copied as they are.
        ThreadingRepeat = static_cast<int32_t>(shafts.size());
        for (size_t i = 0; i < shafts.size(); ++i)
            Threading[i] = shafts[i];
    }
    // Dents given as ends per dent; empty[i] empty dents after end i.
    static void Dents(const std::vector<int>& endsPerDent, const std::vector<std::pair<int, int>>& empty = {})
    {
        // All ends in one dent share a marker, and the marker flips between dents, so dent
        // boundaries lie where it changes; for example {2, 3} gives markers 0, 0, 1, 1, 1.
        int end = 0;
        uint8_t marker = 0;
        for (int n : endsPerDent) {
            for (int k = 0; k < n; ++k)
                DentMarkers[static_cast<size_t>(end++)] = marker;
            marker ^= 1;
        }
        // Both repeats are set to the number of ends so the threading and the denting cover the
        // same ends.
        DentingRepeat = end;
        ThreadingRepeat = end;
        // Counts are cleared over the whole repeat before the given ones are set, so values from
        // an earlier case do not remain.
        for (int i = 0; i < end; ++i)
            EmptyDents[static_cast<size_t>(i)] = 0;
        for (auto [at, count] : empty)
            EmptyDents[static_cast<size_t>(at)] = count;
    }

    TDM dm;
    bool savedIndependent = true;
};

TEST_F(SequenceTexts, Symbols)
{
    // Indices are zero-based letters (3 is D); from 26 on, the one-based number is written in
    // braces (26 gives {27}, 254 gives {255}), 255 gives @ and -1 gives an empty string.
    EXPECT_EQ(IndexSymbol(3), "D");
    EXPECT_EQ(IndexSymbol(255), "@");
    EXPECT_EQ(IndexSymbol(26), "{27}");
    EXPECT_EQ(IndexSymbol(254), "{255}");
    EXPECT_EQ(IndexSymbol(-1), "");
}

TEST_F(SequenceTexts, Folding)
{
    // The first case's run items are 1A, 2B three times and then 1C, so they fold to 3(1A2B)1C.
    struct Case {
        std::vector<std::string> items;
        std::string text;
    } cases[] = {
        {RunItems({0, 1, 1, 0, 1, 1, 0, 1, 1, 2}), "3(1A2B)1C"},
        {Split("ABCABCAB"), "2(ABC)AB"},
        {Split("XYXYZXYXYZ"), "2(2(XY)Z)"},
        {{"2-", "2-", "2-", "2-"}, "2(2-2-)"},
        {Split("AAA"), "AAA"}, // groups of one item are never formed
        {Split("A"), "A"},
        {Split("ABAB"), "2(AB)"},
        {Split("ABCDABCDABCDE"), "3(ABCD)E"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        const auto folded = FoldItems(c.items);
        EXPECT_EQ(FoldedText(folded), c.text);
    }
    // The first pass of X Y X Y Z X Y X Y Z, by hand: 2(XY) Z 2(XY) Z.
    const auto twice = FoldItems(Split("XYXYZXYXYZ"));
    // Folding is repeated until nothing changes, so the two groups of 2(XY)Z become a single
    // top-level group.
    EXPECT_EQ(twice.size(), 1u);
}

TEST_F(SequenceTexts, WarpAndSelvedgeSequences)
{
    SelvedgesIndependent = true;
    std::string text;
    Warp({0, 1, 1, 0, 1, 1, 0, 1, 1, 2});
    // The second argument true keeps the text out of the database, as the last test shows.
    SequenceText(false, true, text);
    EXPECT_EQ(text, "3(1A2B)1C");
    Warp(std::vector<int>(16, 0));
    SequenceText(false, true, text);
    EXPECT_EQ(text, "16A");
    Warp({});
    SequenceText(false, true, text);
    // An empty warp still gives one end of the first yarn, 1A.
    EXPECT_EQ(text, "1A");
    Warp({30, 30, 1});
    SequenceText(false, true, text);
    // Yarn 30 has no letter, so it is written as {31}.
    EXPECT_EQ(text, "2{31}1B");

    // Yarns 2, 3, 2, 3 give 2(1C1D).
    LeftSelvedgeEnds = 4;
    for (int i = 0; i < 4; ++i)
        LeftSelvedgeYarns[static_cast<size_t>(i)] = uint8_t(i % 2 ? 3 : 2);
    LeftSelvedgeSequenceText(text);
    EXPECT_EQ(text, "2(1C1D)");
    // Zero right selvedge ends gives 1A, the same as an empty warp.
    RightSelvedgeEnds = 0;
    RightSelvedgeSequenceText(text);
    EXPECT_EQ(text, "1A");
}

TEST_F(SequenceTexts, WarpRemainder)
{
    Warp({0, 0, 1, 1, 1});
    SelvedgesIndependent = false;
    // With dependent selvedges, TotalEnds is used: 100 is 20 repeats of 5, giving "0", while 103
    // leaves 3 ends, the first three of the repeat, A A B, giving 2A1B.
    TotalEnds = 100;
    WarpRemainderSequenceText();
    EXPECT_EQ(WarpRemainderText, "0"); // a whole number of repeats
    TotalEnds = 103;
    WarpRemainderSequenceText();
    EXPECT_EQ(WarpRemainderText, "2A1B");
    // The warp sequence is extended past its repeat by copying it, so index 5 equals index 0 and
    // index 7 equals index 2.
    EXPECT_EQ(WarpSequence[5], 0); // extended first
    EXPECT_EQ(WarpSequence[7], 1);

    SelvedgesIndependent = true;
    // With independent selvedges, BodyEnds is used instead: 101 leaves 1 end, giving 1A.
    BodyEnds = 101;
    WarpRemainderSequenceText();
    EXPECT_EQ(WarpRemainderText, "1A");

    Warp({0});
    // A one-end warp gives an empty text, unlike the "0" written for a whole number of repeats
    // above.
    WarpRemainderSequenceText();
    EXPECT_EQ(WarpRemainderText, "");
}

TEST_F(SequenceTexts, Threading)
{
    struct Case {
        std::vector<int> shafts;
        std::string text;
    } cases[] = {
        {{0, 1, 2, 3}, "1,2,3,4"},            // straight draft
        {{0, 1, 0, 1}, "2(1,2)"},
        {{2, 2, 0, 0, 0, 0}, "3,3,4A"},       // four ends keep the letter
        {{0}, "1"},                           // one end
        {{}, "1"},
        {{-1, -1, -1, 0, 1, 2, 3}, "31,2,3,4"}, // no shaft: the count alone
        {{0, 1, 2, 0, 1, 2, 3, 3, 3, 3, 3}, "2(1,2,3)5D"},
        {{27, 27}, "28,28"},                 // no letter: numbered all the same
    };
    for (const auto& c : cases) {
        Threads(c.shafts);
        std::string text;
        ThreadingText(text);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(SequenceTexts, ExpandShortRunsOnText)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"1A1B1C1D", "1,2,3,4"},
        {"2(1A1B)", "2(1,2)"},
        {"2C", "3,3"},
        {"4A3B", "4A2,2,2"},
        {"1A", "1"},
        {"2(1A4B)3C", "2(1,4B)3,3,3"},
        {"2{28}", "28,28"},
        {"12A", "12A"},
        {"3", "3"},
    };
    for (const auto& c : cases) {
        std::string t = c.in;
        ExpandShortRuns(t);
        EXPECT_EQ(t, c.out) << c.in;
    }
}

TEST_F(SequenceTexts, Denting)
{
    std::string text;
    // Four dents of two ends fold to 2(2-2-).
    Dents({2, 2, 2, 2});
    DentingText(text);
    EXPECT_EQ(text, "2(2-2-)");
    Dents({1});
    DentingText(text);
    EXPECT_EQ(text, "1-");
    // With ThreadingRepeat at zero, the one-dent text is still 1-.
    ThreadingRepeat = 0;
    DentingText(text);
    EXPECT_EQ(text, "1-");
    // An empty dent after the second dent and two after the last end.
    Dents({2, 3, 2}, {{4, 1}, {6, 2}});
    DentingText(text);
    EXPECT_EQ(text, "2-3-0-2-0-0-");
    // Empty dents between regular dents fold with them.
    Dents({2, 2, 2, 2}, {{1, 1}, {5, 1}});
    DentingText(text);
    EXPECT_EQ(text, "2(2-0-2-)");
}

TEST_F(SequenceTexts, StoresWarpPatternInTheCurrentRecord)
{
    // Creates the tables on the in-memory connection that the query below uses.
    dm.CreateTables();
    ASSERT_TRUE(TablesOpen());
    QSqlQuery q(QSqlDatabase::database(MemoryConnection));
    // Two Article rows with VarNumber 0 and 1 and two MultiFabric rows with ItemIndex 0 and 1, so
    // each write can be traced to its row.
    ASSERT_TRUE(q.exec("INSERT INTO \"Article\" (\"VarNumber\") VALUES (0), (1)"));
    ASSERT_TRUE(q.exec("INSERT INTO \"MultiFabric\" (\"ItemIndex\", \"VarNumber\") VALUES (0, 0), (1, 0)"));
    Warp({0, 1, 0, 1});
    std::string text;

    ArticleCursor = {};
    SequenceText(false, false, text); // no current record: nothing stored, no failure
    EXPECT_EQ(text, "2(1A1B)");

    // With ArticleVarNumber 1 the text 2(1A1B) is written into Article row 1.
    ArticleCursor.ArticleVarNumber = 1;
    SequenceText(false, false, text);
    ArticleCursor.MultiFabricItemIndex = 1;
    ArticleCursor.MultiFabricVarNumber = 0;
    Warp({2, 2});
    // A first argument of true writes into the MultiFabric row chosen by ItemIndex 1 and VarNumber
    // 0, here 2C.
    SequenceText(true, false, text);
    Warp({3});
    ArticleCursor.ArticleVarNumber = 0;
    SequenceText(false, true, text); // NoStore

    ASSERT_TRUE(q.exec("SELECT \"VarNumber\", \"WarpPattern\" FROM \"Article\" ORDER BY 1"));
    std::vector<std::string> article;
    while (q.next())
        article.push_back(q.value(1).toString().toStdString());
    // Article row 0 stays empty even though the cursor pointed at it during the NoStore call.
    EXPECT_EQ(article, (std::vector<std::string>{"", "2(1A1B)"}));
    ASSERT_TRUE(q.exec("SELECT \"WarpPattern\" FROM \"MultiFabric\" ORDER BY \"ItemIndex\""));
    std::vector<std::string> multi;
    while (q.next())
        multi.push_back(q.value(0).toString().toStdString());
    EXPECT_EQ(multi, (std::vector<std::string>{"", "2C"}));
    // Clears the cursor and closes the tables so later tests start without a current record.
    ArticleCursor = {};
    CloseTables();
}

} // namespace
