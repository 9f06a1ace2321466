// The printed colour chart's rules against values worked by hand: patch
// colours of both chart kinds, chart codes and the nearest-patch search.

#include "colour/CMProfile.h"
#include "colourtools/ColorChart.h"
#include "data/LabChart.h"
#include "data/Settings.h"

#include "IdentityGrid.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace colourtools;

namespace {

// Chooses the chart kind for one test and puts the settings back.
class ChartKind {
public:
    explicit ChartKind(bool Optimized, std::vector<uint8_t> Chart = {})
        : optimized_(data::ChartOptimized), chart_(data::LabChart)
    {
        data::ChartOptimized = Optimized;
        data::LabChart = std::move(Chart);
    }
    ~ChartKind()
    {
        data::ChartOptimized = optimized_;
        data::LabChart = chart_;
    }

private:
    bool optimized_;
    std::vector<uint8_t> chart_;
};

// A whole LAB chart of one colour, patches set by page, column and row.
std::vector<uint8_t> PlainChart(uint8_t L8, uint8_t A8, uint8_t B8)
{
    std::vector<uint8_t> chart(size_t(data::LabChartSize));
    for (size_t i = 0; i < chart.size(); i += 3) {
        chart[i] = L8;
        chart[i + 1] = A8;
        chart[i + 2] = B8;
    }
    return chart;
}
void SetPatch(std::vector<uint8_t>& Chart, int Page, int Column, int Row, std::array<uint8_t, 3> Bytes)
{
    const size_t at = size_t((Page * 256 + Row * 16 + Column) * 3);
    Chart[at] = Bytes[0];
    Chart[at + 1] = Bytes[1];
    Chart[at + 2] = Bytes[2];
}

} // namespace

TEST(ColorChart, LabBytesRoundHalfToEvenAndStopAtTheirEnds)
{
    struct Case {
        long double L, A, B;
        std::array<uint8_t, 3> bytes;
    } cases[] = {
        {50, 0, 0, {128, 128, 128}},       // 127.5 to even
        {10, -0.5L, 0.5L, {26, 128, 128}}, // 25.5 to 26, 127.5 and 128.5 to 128
        {100, 127, -128, {255, 255, 0}},
        {54, 13, 29, {138, 141, 157}},
        // Beyond the bytes' range: the nearest byte, never a wrapped one.
        {120, 135, -200, {255, 255, 0}},
        {-3, 300, 135, {0, 255, 255}},
        {NAN, 0, 0, {0, 128, 128}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabToBytes(c.L, c.A, c.B), c.bytes) << double(c.L) << " " << double(c.A) << " " << double(c.B);
    const TLab back = BytesToLab(138, 141, 157);
    EXPECT_NEAR(double(back.L), 54.1176, 1e-4);
    EXPECT_EQ(back.A, 13);
    EXPECT_EQ(back.B, 29);
}

TEST(ColorChart, StandardAndGreyPatchesWorkedByHand)
{
    const ChartKind standard(false);
    struct Case {
        int page, column, row;
        long double L, A, B;
    } cases[] = {
        {0, 0, 0, 92, 11, 0},     // hue 0: C = 127 / 12
        {0, 11, 11, 8, 127, 0},   // the last row: L = trunc(100 / 13 + 0.5)
        {11, 2, 5, 54, 13, 29},   // 12CF: hue 66, C = 31.75
        {15, 0, 0, 92, 0, 11},    // hue 90: cos just below 0 still gives 0
        {30, 5, 0, 92, -63, 0},   // hue 180: trunc(-63.5 + 0.5) cuts toward zero
        {60, 0, 0, 100, 0, 0},    // the 12 x 12 grey page of the search
        {60, 11, 11, 0, 0, 0},
        {60, 1, 0, 99, 0, 0},     // (143 - 1) x 100 / 143 = 99.3
    };
    for (const Case& c : cases) {
        const TLab lab = ChartPatchLab(c.page, c.column, c.row);
        EXPECT_EQ(lab.L, c.L) << ChartCode(c.page, c.column, c.row);
        EXPECT_EQ(lab.A, c.A) << ChartCode(c.page, c.column, c.row);
        EXPECT_EQ(lab.B, c.B) << ChartCode(c.page, c.column, c.row);
    }
    // The grey page entered as a code is the 16 x 16 ramp on either chart.
    EXPECT_EQ(ChartCodeLab(60, 0, 0).L, 100);
    EXPECT_EQ(ChartCodeLab(60, 15, 15).L, 0);
    EXPECT_EQ(ChartCodeLab(61, 15, 15).L, 0);
    EXPECT_EQ(ChartCodeLab(60, 11, 11).L, 27); // trunc(68 x 100 / 255 + 0.5)
    EXPECT_NEAR(double(ThroughBytes(ChartCodeLab(60, 11, 11)).L), 27.0588, 1e-4);
    // Drawn at N = 12, hue page 6 shows printed page 2.
    for (int row = 0; row < 12; ++row)
        for (int column = 0; column < 12; ++column) {
            const TLab drawn = StandardPatchLab(6, 12, column, row), printed = ChartPatchLab(1, column, row);
            EXPECT_EQ(drawn.L, printed.L);
            EXPECT_EQ(drawn.A, printed.A);
            EXPECT_EQ(drawn.B, printed.B);
        }
    // The drawn grey ramp at N = 7: L 100 at the top left, 0 at the bottom right.
    EXPECT_EQ(GreyPatchLab(7, 0, 0).L, 100);
    EXPECT_EQ(GreyPatchLab(7, 6, 6).L, 0);
    EXPECT_EQ(GreyPatchLab(7, 3, 3).L, 50); // (7 x 4 - 4) x 100 / 48
}

TEST(ColorChart, OptimizedChartReadsTheStoredPatches)
{
    std::vector<uint8_t> chart = PlainChart(10, 128, 128);
    SetPatch(chart, 0, 0, 0, {200, 100, 160});
    SetPatch(chart, 11, 2, 5, {77, 140, 90});
    const ChartKind optimized(true, chart);
    ASSERT_TRUE(ChartIsOptimized());
    const TLab first = ChartCodeLab(0, 0, 0);
    EXPECT_NEAR(double(first.L), 200 / 2.55, 1e-9);
    EXPECT_EQ(first.A, -28);
    EXPECT_EQ(first.B, 32);
    EXPECT_EQ(LabToBytes(ChartCodeLab(11, 2, 5).L, ChartCodeLab(11, 2, 5).A, ChartCodeLab(11, 2, 5).B),
              (std::array<uint8_t, 3>{77, 140, 90}));
    EXPECT_EQ(ChartCodeLab(60, 0, 0).L, 100);
    EXPECT_EQ(ChartCodeLab(61, 15, 15).L, 0);
    {
        // A chart file cut short is no optimised chart.
        const ChartKind cut(true, std::vector<uint8_t>(100, 0));
        EXPECT_FALSE(ChartIsOptimized());
        EXPECT_EQ(StoredPatchBytes(0, 0, 0), (std::array<uint8_t, 3>{0, 128, 128}));
    }
}

TEST(ColorChart, CodesReadAndWritten)
{
    struct Case {
        const char* text;
        bool optimized;
        TChartCodeStatus status;
        TChartPatch patch;
    } cases[] = {
        {"1AA", true, ccOk, {0, 0, 0}},
        {"12CF", false, ccOk, {11, 2, 5}},
        {"12cf", false, ccOk, {11, 2, 5}},
        {" 12cf ", true, ccOk, {11, 2, 5}},
        {"61AA", false, ccOk, {60, 0, 0}},
        {"61PP", false, ccOk, {60, 15, 15}},
        {"62PP", true, ccOk, {61, 15, 15}},
        {"60PP", true, ccOk, {59, 15, 15}},
        {"63AA", true, ccWrongValue, {}},
        {"0AA", false, ccWrongValue, {}},
        {"-1AA", false, ccWrongValue, {}},
        {"12AQ", true, ccWrongValue, {}},
        {"12QA", false, ccWrongValue, {}},
        // The standard chart's colour pages have 12 steps.
        {"12AM", false, ccWrongValue, {}},
        {"12PA", false, ccWrongValue, {}},
        {"12AM", true, ccOk, {11, 0, 12}},
        {"12LL", false, ccOk, {11, 11, 11}},
        {"AA", false, ccNoParse, {}},
        {"XYZ", false, ccNoParse, {}},
        {"1 2AA", false, ccNoParse, {}},
        {"+AA", false, ccNoParse, {}},
        {"99999999999999999999AA", false, ccWrongValue, {}},
        {"", false, ccEmpty, {}},
        {"   ", true, ccEmpty, {}},
    };
    for (const Case& c : cases) {
        const TChartCode code = ParseChartCode(c.text, c.optimized);
        EXPECT_EQ(code.Status, c.status) << c.text;
        if (c.status == ccOk) {
            EXPECT_EQ(code.Patch, c.patch) << c.text;
        }
    }
    EXPECT_STREQ(ParseChartCode("63AA", true).MessageId(), "IDS_93");
    EXPECT_STREQ(ParseChartCode("XYZ", true).MessageId(), "IDS_97");
    EXPECT_STREQ(ParseChartCode("1AA", true).MessageId(), "");
    EXPECT_EQ(ChartCode(11, 2, 5), "12CF");
    EXPECT_EQ(ChartCode({60, 15, 15}), "61PP");
}

TEST(ColorChart, NearestPatchOnTheStandardChart)
{
    const ChartKind standard(false);
    // Every patch is its own nearest; the grey page is searched as 12 x 12.
    const TLab cf = ChartPatchLab(11, 2, 5);
    EXPECT_EQ(FindNearestChartPatch(cf.L, cf.A, cf.B, false, nullptr), (TChartPatch{11, 2, 5}));
    EXPECT_EQ(FindNearestChartPatch(0, 0, 0, false, nullptr), (TChartPatch{60, 11, 11}));
    EXPECT_EQ(FindNearestChartPatch(100, 0, 0, false, nullptr), (TChartPatch{60, 0, 0}));
    // Through a printer that only reproduces bytes away from the ends.
    auto printer = testsupport::IdentityDisplayProfile();
    const std::optional<TChartPatch> printable = FindNearestChartPatch(0, 0, 0, true, printer.get());
    ASSERT_TRUE(printable);
    const TLab p = ChartPatchLab(printable->Page, printable->Column, printable->Row);
    EXPECT_TRUE(printer->IsReproducible(float(p.L), float(p.A), float(p.B)));
    EXPECT_GT(p.L, 0);
}

TEST(ColorChart, NearestPatchOnASmallLabChart)
{
    auto printer = testsupport::IdentityDisplayProfile();
    std::vector<uint8_t> chart = PlainChart(10, 128, 128);
    SetPatch(chart, 3, 7, 4, {200, 100, 160});
    SetPatch(chart, 5, 0, 0, {200, 100, 160}); // equal, later in storage order
    SetPatch(chart, 2, 1, 1, {255, 60, 200});  // exact, but a byte at the end: not printable
    SetPatch(chart, 9, 3, 2, {252, 60, 200});
    const ChartKind optimized(true, chart);
    const TLab target = BytesToLab(200, 100, 160);
    EXPECT_EQ(FindNearestChartPatch(target.L, target.A, target.B, false, printer.get()), (TChartPatch{3, 7, 4}));
    const TLab bright = BytesToLab(255, 60, 200);
    EXPECT_EQ(FindNearestChartPatch(bright.L, bright.A, bright.B, false, printer.get()), (TChartPatch{2, 1, 1}));
    EXPECT_EQ(FindNearestChartPatch(bright.L, bright.A, bright.B, true, printer.get()), (TChartPatch{9, 3, 2}));
    // The grey page is not searched on the optimised chart.
    const std::optional<TChartPatch> black = FindNearestChartPatch(0, 0, 0, false, printer.get());
    ASSERT_TRUE(black);
    EXPECT_LT(black->Page, 60);
    EXPECT_EQ(ChartCode(*FindNearestChartPatch(target.L, target.A, target.B, true, printer.get())), "4HE");
}

TEST(ColorChart, NoPrintablePatchFindsNone)
{
    auto printer = testsupport::IdentityDisplayProfile();
    const ChartKind optimized(true, PlainChart(255, 255, 255));
    EXPECT_FALSE(FindNearestChartPatch(50, 0, 0, true, printer.get()));
    EXPECT_TRUE(FindNearestChartPatch(50, 0, 0, false, printer.get()));
}
