// Code texts of the peg plan and the drafting, their reader, the grid
// fitting and the warp tables a drafting works on.

#include "TwillFabric.h"

#include "platform/Dialogs.h"
#include "reports/PegPlanCodes.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace reports;
using reporttest::TwillFabric;

namespace {

// A straight draft of eight ends on four shafts, one end a dent.
void StraightDraft()
{
    ThreadingRepeat = DentingRepeat = WarpSequenceLength = 8;
    TotalEnds = 8;
    for (int i = 0; i < MaxTableEntries; ++i) {
        Threading[size_t(i)] = i % 4;
        DentMarkers[size_t(i)] = uint8_t(i % 2);
        EmptyDents[size_t(i)] = 0;
    }
}

} // namespace

TEST_F(TwillFabric, PickCodesListIdenticalPicksOnceAndRunsAsGroups)
{
    EXPECT_EQ(PickCode(0, false), "S0|0|NNYYE");
    EXPECT_EQ(PickCode(1, true), "S0|0|1|YNNYE");
    std::string text;
    PegPlanCodeText(4, false, true, text);
    EXPECT_EQ(text, "1<1>1<2>1<3>1<4>");

    struct Case {
        int Picks;
        bool Alternate, Merge;
        const char* Text;
    } cases[] = {
        {4, true, true, "2(1<1>1<2>)"},
        {3, false, true, "3(1<1>)"},
        {3, false, false, "1<1>1<2>1<3>"},
        {1, false, true, "1<1>"},
        {0, true, false, "1<1>"},
    };
    for (const Case& c : cases) {
        reporttest::SetLifts(std::max(c.Picks, 1), c.Alternate);
        PegPlanCodeText(c.Picks, false, c.Merge, text);
        EXPECT_EQ(text, c.Text) << c.Picks << " picks";
    }
    // A flag or a density zone makes a pick a code of its own.
    reporttest::SetLifts(4, false);
    PickFlags[2] = 1;
    PegPlanCodeText(4, false, true, text);
    EXPECT_EQ(text, "2(1<1>)1<3>1<1>");
}

TEST_F(TwillFabric, EndCodesNameYarnDentShaftKindAndEmptyDents)
{
    TDraftingEnd end;
    end.Yarn = 1;
    end.DentMarker = 1;
    end.Shaft = 2;
    EXPECT_EQ(EndCode(end, true), "S1|1|2ME");
    EXPECT_EQ(EndCode(end, false), "S1|2ME");
    end.EmptyDents = 3;
    EXPECT_EQ(EndCode(end, false), "S1|2M|3\xC3\x98" "E");
    end.Kind = TEndKind::LeftSelvedge;
    EXPECT_EQ(EndCode(end, false), "S1|2LE");
}

TEST_F(TwillFabric, DraftingTextsPlaceEmptyDentsWhereTheyLieInTheReed)
{
    StraightDraft();
    const TDraftingTables tables(false);
    std::string text;
    DraftingCodeText(8, false, false, false, text);
    EXPECT_EQ(text, "2(1<1>1<2>1<3>1<4>)");
    DraftingCodeText(1, false, false, false, text);
    EXPECT_EQ(text, "1<1>");

    // One empty dent after the fourth end.
    EmptyDents[3] = 1;
    std::vector<TEndCode> codes;
    DraftingCodeText(8, false, false, false, text, &codes);
    EXPECT_EQ(text, "1<1>1<2>1<3>1<4>1<\xC3\x98>1<5>1<2>1<3>1<4>");
    ASSERT_EQ(codes.size(), 5u);
    EXPECT_EQ(codes[4].First, 4);
    EXPECT_EQ(codes[4].Shaft, 0);
    EXPECT_EQ(codes[4].EmptyDents, 1);
    EXPECT_EQ(codes[4].DentIndex, 5);
    // The same empty dent counts in the reed's dents.
    TDM dm;
    EXPECT_EQ(BodyDentStep(4), dm.CountReedDents(4) - dm.CountReedDents(3));

    // Counted from the right edge the empty dent stands between the fifth
    // and the fourth end, again between the fourth and the fifth item.
    DraftingCodeText(8, false, true, false, text, &codes);
    EXPECT_EQ(text, "1<1>1<2>1<3>1<4>1<\xC3\x98>1<5>1<2>1<3>1<4>");
    EXPECT_EQ(codes[0].Shaft, 3);
}

TEST_F(TwillFabric, DraftingWithSelvedgesAndTheBusyCursor)
{
    StraightDraft();
    LeftSelvedgeEnds = RightSelvedgeEnds = 2;
    TotalEnds = 12;
    for (int k = 0; k < 2; ++k) {
        LeftSelvedgeThreading[size_t(k)] = RightSelvedgeThreading[size_t(k)] = 3 - k;
        LeftSelvedgeDentMarkers[size_t(k)] = RightSelvedgeDentMarkers[size_t(k)] = 0;
        LeftSelvedgeYarns[size_t(k)] = RightSelvedgeYarns[size_t(k)] = 1;
    }
    const TDraftingTables tables(false);
    EXPECT_EQ(DraftingEndCount(false, true, true, false), 10);
    EXPECT_EQ(DraftingEndCount(true, true, true, false), 12);
    // From the right: a repeat of 8 and the 2 right selvedge ends.
    EXPECT_EQ(DraftingEndCount(false, true, true, true), 12);

    platform::TScopedScriptedDialogs dialogs;
    const int cursor = platform::CurrentCursor();
    std::string text;
    std::vector<TEndCode> codes;
    DraftingCodeText(12, true, false, true, text, &codes);
    EXPECT_EQ(dialogs.cursors, (std::vector<int>{905, cursor}));
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[0].Code, "S1|0|3LE");
    EXPECT_TRUE(codes[0].Selvedge);
    EXPECT_EQ(codes[1].Code, "S1|0|2LE");
    EXPECT_EQ(codes[2].Code, "S0|0|0ME");
    EXPECT_FALSE(codes[2].Selvedge);
    EXPECT_EQ(DraftingEnd(10, false, true).Kind, TEndKind::RightSelvedge);
    EXPECT_EQ(DraftingEnd(0, true, true).Kind, TEndKind::RightSelvedge);
    EXPECT_EQ(DraftingEnd(0, true, true).Index, 1);
    EXPECT_EQ(DraftingEnd(2, true, true).Index, 7);
}

TEST(PegPlanCodes, ReaderGivesReferencesAndGroupsByDepth)
{
    EXPECT_EQ(ReferenceIndex("<5>"), 4);
    EXPECT_EQ(ReferenceIndex("1<12>"), 11);
    EXPECT_EQ(ReferenceIndex("2<\xC3\x98>"), -1);
    EXPECT_EQ(ReferenceIndex("<>"), -1);

    TCodeTextItems r = ReadCodeText("2(1<1>1<2>)");
    EXPECT_EQ(r.References, (std::vector<int32_t>{0, 1}));
    ASSERT_EQ(r.Groups.size(), 1u);
    EXPECT_EQ(r.Groups[0].Count, 2);
    EXPECT_EQ(r.Groups[0].First, 0);
    EXPECT_EQ(r.Groups[0].Last, 1);
    EXPECT_EQ(r.Groups[0].Depth, 0);

    r = ReadCodeText("1<1>12(3(1<2>)1<\xC3\x98>1<3>)");
    EXPECT_EQ(r.References, (std::vector<int32_t>{0, 1, -1, 2}));
    ASSERT_EQ(r.Groups.size(), 2u);
    EXPECT_EQ(r.Groups[0].Count, 3);
    EXPECT_EQ(r.Groups[0].Depth, 1);
    EXPECT_EQ(r.Groups[0].First, 1);
    EXPECT_EQ(r.Groups[0].Last, 1);
    EXPECT_EQ(r.Groups[1].Count, 12);
    EXPECT_EQ(r.Groups[1].First, 1);
    EXPECT_EQ(r.Groups[1].Last, 3);

    // Unbalanced brackets and empty groups are passed over.
    r = ReadCodeText(")2()3(1<1>");
    EXPECT_EQ(r.References, (std::vector<int32_t>{0}));
    EXPECT_TRUE(r.Groups.empty());
}

TEST(PegPlanCodes, GridFittingPicksTheNearestProportions)
{
    struct Case {
        double Height, Width;
        int Rows, Cells;
    } cases[] = {
        {2000, 1000, 12, 10}, // twice as high as wide: one column of 12 rows (1.2)
        {500, 1000, 10, 20},  // 10 rows in two columns: exactly 0.5
        {375, 1000, 8, 20},   // 0.4 and 0.35 lie as near: the larger row count
        {100, 0, 12, 10},     // no width: one column
    };
    for (const Case& c : cases) {
        int32_t rows = 0, width = 0;
        FitPegPlanGrid(rows, width, 12, c.Height, c.Width, 10);
        EXPECT_EQ(rows, c.Rows) << c.Height << " x " << c.Width;
        EXPECT_EQ(width, c.Cells) << c.Height << " x " << c.Width;
        int32_t height = 0, columns = 0;
        FitDraftingGrid(height, columns, 12, c.Width, c.Height, 10);
        EXPECT_EQ(columns, c.Rows);
        EXPECT_EQ(height, c.Cells);
    }
}

TEST_F(TwillFabric, DraftingTablesArePutBackOnEveryPath)
{
    StraightDraft();
    TotalEnds = 6;
    WarpSequence[0] = 3;
    const auto threading = Threading;
    const auto warp = WarpSequence;
    const int32_t body = BodyEnds;
    EXPECT_THROW(
        {
            const TDraftingTables tables(true);
            EXPECT_EQ(Threading[0], 1);
            EXPECT_EQ(WarpSequence[5], 3);
            throw std::runtime_error("drawing failed");
        },
        std::runtime_error);
    EXPECT_EQ(Threading, threading);
    EXPECT_EQ(WarpSequence, warp);
    EXPECT_EQ(BodyEnds, body);
}
