// The general pattern layout: threading section texts, drafting sections,
// the weight caption, the layout's size, the warp table's cells, groups,
// repeats and remainder, and the per-end tables as they were after drawing.

#include "reports/GeneralPatternLayout.h"

#include "ReportTestSupport.h"
#include "data/DM.h"
#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/YarnTables.h"
#include "reports/GeneralPegPlanBlock.h"
#include "resources/Messages.h"

#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

using namespace reports;

namespace {

using reporttest::TextRecorder;

class GeneralLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        dm.SetDefaultFabric();
        resources::SetActiveLanguage(resources::lgFrench);
        data::SelvedgesIndependent = false;
        data::WarpYarnBeams.fill(0);
        savedFactor = data::WeightUnitFactor;
        data::WeightUnitFactor = data::WeightUnitFactors[0];
        for (int i = 0; i < 3; ++i) {
            data::WarpYarnFiles[0][size_t(i)].clear();
            data::WarpYarns[0][size_t(i)].CountText = "Nm " + std::to_string(20 + i);
        }
    }
    void TearDown() override { data::WeightUnitFactor = savedFactor; }
    void Shafts(const std::vector<int32_t>& S)
    {
        for (size_t i = 0; i < S.size(); ++i)
            Threading[i] = S[i];
    }
    // Warp A B B as 3(1A2B) across Ends ends.
    void ThreeEndWarp(int32_t Ends)
    {
        WarpSequenceLength = 3;
        WarpSequence[0] = 0;
        WarpSequence[1] = WarpSequence[2] = 1;
        TotalEnds = Ends;
        LeftSelvedgeEnds = RightSelvedgeEnds = 0;
    }
    TDM dm;
    long double savedFactor = 0;
};

struct TDrawnText {
    QPointF At;
    QString Text;
};

std::vector<TDrawnText> Texts(const TGeneralPatternOptions& O, const TGeneralPatternRecords& R)
{
    QPicture picture;
    {
        QPainter p(&picture);
        DrawGeneralPatternLayout(p, O, R);
    }
    TextRecorder recorder;
    {
        QPainter p(&recorder);
        p.drawPicture(0, 0, picture);
    }
    std::vector<TDrawnText> out;
    for (const auto& t : recorder.engine.Texts)
        out.push_back({t.first, t.second});
    return out;
}

// Texts whose base line lies in table row Row (20 units a row) and between
// Left and Right.
QStringList InCell(const std::vector<TDrawnText>& Texts, int Row, int Left, int Right)
{
    QStringList out;
    for (const auto& t : Texts)
        if (t.At.y() > Row * 20 && t.At.y() <= Row * 20 + 20 && t.At.x() >= Left && t.At.x() < Right)
            out << t.Text;
    return out;
}

} // namespace

TEST_F(GeneralLayout, ThreadingSectionTexts)
{
    const struct {
        std::vector<int32_t> Shafts;
        const char* Text;
    } cases[] = {
        {{0, 1, 0, 1}, "2(1,2)"},
        {{0, 1, 2, 3}, "1,2,3,4"},
        {{1, 1, 1}, "3x2"},
        {{0}, " 1 "},
        {{2}, " 3 "},                               // a single end keeps its own shaft
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "11x2"}, // a run of 11 is not a run of 1
        {{0, 0, 2, 2, 2}, "2x1,3x3"},
    };
    for (const auto& c : cases) {
        Shafts(c.Shafts);
        EXPECT_EQ(ThreadingSectionText(0, int32_t(c.Shafts.size()) - 1), c.Text) << c.Text;
    }
}

TEST_F(GeneralLayout, DraftingSectionsByEndsPerDentAndEmptyDentsBeyondAHundred)
{
    // Straight draft, two ends a dent, empty dents after the fourth end.
    ThreadingRepeat = DentingRepeat = 8;
    for (int i = 0; i < 8; ++i) {
        Threading[size_t(i)] = i % 4;
        DentMarkers[size_t(i)] = uint8_t((i / 2) % 2);
        EmptyDents[size_t(i)] = 0;
    }
    EmptyDents[3] = 2;
    std::vector<TDraftingString> s;
    int32_t count = 0;
    DraftingSections(s, count);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(s[0].Threading, "1,2,3,4");
    EXPECT_EQ(s[0].Dents, "2/||");
    EXPECT_EQ(s[1].Threading, "----");
    EXPECT_EQ(s[1].Dents, "2" + data::TextById("IDS_1263"));
    EXPECT_EQ(s[2].Threading, "1,2,3,4");

    // Dents of one and two ends in turn over 600 ends: 400 sections.
    ThreadingRepeat = DentingRepeat = 600;
    uint8_t marker = 0;
    for (int i = 0, k = 0; i < 600; ++k) {
        const int ends = k % 2 ? 2 : 1;
        for (int e = 0; e < ends && i < 600; ++e, ++i) {
            DentMarkers[size_t(i)] = marker;
            Threading[size_t(i)] = i % 4;
            EmptyDents[size_t(i)] = 0;
        }
        marker = uint8_t(1 - marker);
    }
    const auto markers = DentMarkers;
    DraftingSections(s, count);
    EXPECT_EQ(count, 400);
    EXPECT_EQ(s.size(), 400u);
    EXPECT_EQ(s[399].Dents, "2/||");
    // Only the ends of the repeat were looked at.
    EXPECT_TRUE(std::equal(markers.begin(), markers.begin() + 600, DentMarkers.begin()));
}

TEST_F(GeneralLayout, WeightCaptionAndEmptyPicks)
{
    const std::string weight = data::TextById("IDS_457");
    const struct {
        long double Factor;
        std::string Caption;
    } cases[] = {{0.001L, weight + " g"}, {1, weight + " Kg"}, {0.4535L, weight + " lbs"},
                 {0.02835L, weight + "Oz"}, {0.5L, weight}};
    for (const auto& c : cases) {
        data::WeightUnitFactor = c.Factor;
        EXPECT_EQ(WeightCaption(), c.Caption);
    }
    WeftSequenceLength = 5;
    for (int i = 0; i < 5; ++i)
        WeftSequence[size_t(i)] = i % 2 ? 255 : 0;
    EXPECT_EQ(CountEmptyPicks(), 2);
}

TEST_F(GeneralLayout, OnlyThePegPlanGivesItsSizeAndTheTablesAddUp)
{
    ThreeEndWarp(12);
    TGeneralPatternRecords r;
    r.WarpPattern = "3(1A2B)";
    TGeneralPatternOptions o;
    o.UseWarpSequence = o.UseWeftSequence = o.UseDrafting = false;
    const QSize block = GeneralPegPlanBlockSize(o.WeaveZoom);
    EXPECT_EQ(GeneralPatternLayoutSize(o, r), QSize(block.width(), block.height() + 10));
    o.UsePegPlan = false;
    EXPECT_EQ(GeneralPatternLayoutSize(o, r), QSize(10, 20));
    // Warp table: (2 yarns + 5) rows, 2 columns + 10 + 12 cells.
    o.UseWarpSequence = true;
    EXPECT_EQ(GeneralPatternLayoutSize(o, r), QSize(20 * 24 + 10, 7 * 20));
    // A stored text of more runs than any warp holds is read up to that many.
    std::string huge;
    for (int k = 0; k < 60000; ++k)
        huge += "1A";
    r.WarpPattern = huge;
    EXPECT_EQ(GeneralPatternLayoutSize(o, r).width(), 20 * (MaxTableEntries + 22) + 10);
    r.WarpPattern = "3(1A2B)";
    // A jacquard fabric has neither peg plan nor drafting strip.
    IsJacquard = true;
    o.UsePegPlan = o.UseDrafting = true;
    o.UseWarpSequence = false;
    EXPECT_EQ(GeneralPatternLayoutSize(o, r), QSize(10, 20));
}

TEST_F(GeneralLayout, WarpTableCellsGroupsRepeatsAndRemainder)
{
    ThreeEndWarp(12);
    TGeneralPatternRecords r;
    r.WarpPattern = "3(1a2b)";
    r.WarpConsumption = {0.0125L, 0.5L};
    TGeneralPatternOptions o;
    o.UseWeftSequence = o.UseDrafting = o.UsePegPlan = false;
    // Entries past the repeat that are not its extension come back.
    WarpSequence[3] = 7;
    const auto before = WarpSequence;
    std::vector<TDrawnText> t = Texts(o, r);
    EXPECT_EQ(WarpSequence, before);
    const int col0 = 200, col1 = 220, totals = 240;
    EXPECT_EQ(InCell(t, 1, col0, col1), QStringList{"1"});
    EXPECT_TRUE(InCell(t, 1, col1, totals).isEmpty());
    EXPECT_EQ(InCell(t, 2, col1, totals), QStringList{"2"});
    EXPECT_EQ(InCell(t, 4, col0 - 20, totals), QStringList{"3 x"}); // outer group row
    EXPECT_EQ(InCell(t, 5, col0 - 20, totals), QStringList{"4 x"}); // repeats across the width
    // Per yarn: ends in the repeat, selvedges, width, weight in grams.
    EXPECT_EQ(InCell(t, 1, totals, totals + 240), (QStringList{"1", "0", "4", "12.5"}));
    EXPECT_EQ(InCell(t, 2, totals, totals + 240), (QStringList{"2", "0", "8", "500"}));
    EXPECT_EQ(InCell(t, 5, totals, totals + 240), (QStringList{"3", "0", "12", "512"})); // 512.5 to even
    EXPECT_EQ(InCell(t, 0, totals + 180, totals + 240), QStringList{QString::fromStdString(WeightCaption())});
    bool remainderCaption = false;
    for (const auto& x : t)
        remainderCaption |= x.Text == QStringLiteral("Fils restants");
    EXPECT_FALSE(remainderCaption);

    // 13 ends: one A left, in a column of its own after the repeat.
    ThreeEndWarp(13);
    t = Texts(o, r);
    EXPECT_EQ(InCell(t, 1, 240, 260), QStringList{"1"});
    remainderCaption = false;
    for (const auto& x : t)
        remainderCaption |= x.Text == QStringLiteral("Fils restants");
    EXPECT_TRUE(remainderCaption);
    EXPECT_EQ(InCell(t, 5, 240, 260), QStringList{"1"}); // the remainder count
}
