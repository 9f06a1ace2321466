// The slub-yarn wizard: the section profile (flanks, fill, thickness, wash),
// the twist stripes, the refusals before a build, and the window's drop,
// divisor, build and validation.
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imaging/Dib.h"
#include "resources/Messages.h"
#include "yarn/ColorListBox.h"
#include "yarn/MainF.h"
#include "yarn/SlubF.h"

#include "YarnTestSupport.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTableWidget>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <algorithm>

using namespace yarn;
using yarntest::YarnFixture;

namespace {

// Opaque pixels per column of a profile.
std::vector<int> ColumnCounts(const imaging::TZDataBitMap& pic)
{
    std::vector<int> counts(size_t(pic.Width()), 0);
    for (int x = 0; x < pic.Width(); ++x)
        for (int y = 0; y < pic.Height(); ++y)
            counts[size_t(x)] += (GetLabPx(pic, x, y) >> 24) == 255;
    return counts;
}

std::vector<TSlubSectionRecord> PlainAndSlub(int plain, int slub, double left, double right, int thickness)
{
    TSlubSectionRecord a;
    a.Length = plain;
    a.Color = LabPixel(200, 128, 128);
    TSlubSectionRecord b;
    b.Length = slub;
    b.IsSlub = 1;
    b.LeftSlope = left;
    b.RightSlope = right;
    b.Thickness = thickness;
    b.Color = LabPixel(100, 150, 110);
    return {a, b, a};
}

} // namespace

TEST(SlubProfile, SlopesOf75GiveFlanksOfAQuarter)
{
    // 30 and 150 pixels, the slub 40 thick; a plain section after it closes the outline.
    std::unique_ptr<imaging::TZDataBitMap> pic;
    const auto sections = PlainAndSlub(30, 150, 75, 75, 40);
    ASSERT_GE(DrawSectionProfile(sections, false, 4, 0, pic), 0);
    const auto c = ColumnCounts(*pic);
    EXPECT_EQ(c[10], 20);
    EXPECT_EQ(c[200], 20);
    const int full = *std::max_element(c.begin(), c.end());
    EXPECT_GE(full, 40);
    const int first = int(std::find(c.begin(), c.end(), full) - c.begin());
    const int last = int(c.rend() - std::find(c.rbegin(), c.rend(), full)) - 1;
    // Each flank takes a quarter of the 150 pixels (round(112.5) = 113 for
    // the slope, so the flank ends at 30 + 37): the Bézier meets the slub's
    // edge there, flattening as it comes.
    EXPECT_LE(first, 67);
    EXPECT_GE(first, 30 + 37 / 2);
    EXPECT_GE(last, 180 - 37 - 1);
    EXPECT_LE(last, 180 - 37 / 2);
    EXPECT_EQ(first - 30, 180 - 1 - last);
    EXPECT_GT(c[30 + 9], 20);
    EXPECT_LT(c[30 + 9], full);
    EXPECT_LT(c[30], c[30 + 9]);
    // The flanks rise steadily.
    for (int x = 30; x < first; ++x)
        EXPECT_LE(c[size_t(x)], c[size_t(x + 1)]) << x;
    // Every drawn and filled pixel has its section's colour; outside is transparent white.
    EXPECT_EQ(GetLabPx(*pic, 100, pic->Height() / 2), sections[1].Color);
    EXPECT_EQ(GetLabPx(*pic, 10, 0), LabPixel(255, 127, 127, 0));
}

TEST(SlubProfile, SlopeOf100IsVerticalAndSlopeOf0SpansTheSection)
{
    std::unique_ptr<imaging::TZDataBitMap> pic;
    ASSERT_GE(DrawSectionProfile(PlainAndSlub(30, 100, 100, 100, 40), false, 4, 0, pic), 0);
    auto c = ColumnCounts(*pic);
    EXPECT_EQ(c[29], 20);
    EXPECT_GE(c[30], 40); // the first column of the slub is already full
    EXPECT_GE(c[129], 40);
    // The right flank's vertical Bézier ends the slub on the next section's
    // first column.
    EXPECT_GE(c[130], 40);
    EXPECT_EQ(c[131], 20);

    // Left slope 0: the rising Bézier runs over the whole section.
    ASSERT_GE(DrawSectionProfile(PlainAndSlub(30, 100, 0, 100, 40), false, 4, 0, pic), 0);
    c = ColumnCounts(*pic);
    for (int x = 30; x < 129; ++x)
        EXPECT_LE(c[size_t(x)], c[size_t(x + 1)]) << x;
    EXPECT_GT(c[80], 20);
    EXPECT_LT(c[80], c[129]);
    EXPECT_LT(c[31], c[80]);

    // Slopes beyond 0..100 (a grid cell takes any whole number) draw as 0 and
    // 100: a flank never leaves its section, and a huge one draws in bounded time.
    std::unique_ptr<imaging::TZDataBitMap> steep, beyond;
    const int32_t m = DrawSectionProfile(PlainAndSlub(30, 100, 100, 0, 40), false, 4, 0, steep);
    ASSERT_EQ(DrawSectionProfile(PlainAndSlub(30, 100, 2000000000, -2000000000, 40), false, 4, 0, beyond), m);
    EXPECT_EQ(ColumnCounts(*beyond), ColumnCounts(*steep));
}

TEST(SlubProfile, APlainYarnOf20RowsHasAMeanThicknessOf21)
{
    std::unique_ptr<imaging::TZDataBitMap> pic;
    TSlubSectionRecord plain;
    plain.Length = 57;
    EXPECT_EQ(DrawSectionProfile({plain}, false, 4, 0, pic), 21);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Width(), 57);
    EXPECT_EQ(pic->Height(), 20 + 31);
    // A slub as thin as the yarn changes nothing.
    EXPECT_EQ(DrawSectionProfile(PlainAndSlub(30, 40, 50, 50, 20), false, 4, 0, pic), 21);
    // No length, no picture.
    plain.Length = 0;
    EXPECT_EQ(DrawSectionProfile({plain}, false, 4, 0, pic), -1);
    EXPECT_FALSE(pic);
}

TEST(SlubProfile, TheWashBrightensOnlyWhenOnWithAPrewash)
{
    const auto sections = PlainAndSlub(40, 60, 75, 75, 40);
    std::unique_ptr<imaging::TZDataBitMap> base, pic;
    ASSERT_GE(DrawSectionProfile(sections, false, 4, 50, base), 0);
    auto same = [&](const imaging::TZDataBitMap& a, const imaging::TZDataBitMap& b) {
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                if (GetLabPx(a, x, y) != GetLabPx(b, x, y))
                    return false;
        return true;
    };
    ASSERT_GE(DrawSectionProfile(sections, true, 4, 0, pic), 0);
    EXPECT_TRUE(same(*base, *pic));
    ASSERT_GE(DrawSectionProfile(sections, true, 4, 50, pic), 0);
    EXPECT_FALSE(same(*base, *pic));
    const int y = pic->Height() / 2;
    // The slub's middle is raised by round(50 x 2.55) = 128 (clamped), the
    // plain section's by 128 / 4 = 32 at most.
    EXPECT_EQ(GetLabPx(*pic, 70, y) & 0xFF, 228u);
    EXPECT_EQ(GetLabPx(*pic, 0, y) & 0xFF, 200u); // the sine is 0 at the range's start
    EXPECT_LE((GetLabPx(*pic, 20, y) & 0xFF), 200u + 32u);
    EXPECT_GT((GetLabPx(*pic, 20, y) & 0xFF), 200u);
    // Transparent pixels are not washed.
    EXPECT_EQ(GetLabPx(*pic, 20, 0), LabPixel(255, 127, 127, 0));
    // A first section of one pixel has a range of no width: skipped.
    auto tiny = sections;
    tiny[0].Length = 1;
    EXPECT_GE(DrawSectionProfile(tiny, true, 4, 50, pic), 0);
}

TEST(TwistStripes, StripesShadingAndDirection)
{
    // "Sans": only the roundness shading, nothing at all without roundness.
    TStripePicture none = MakeTwistStripes(60, 25, 0, 2);
    for (uint32_t p : none.Pixels)
        EXPECT_EQ(p & 0xFF, 128u);
    TStripePicture shaded = MakeTwistStripes(60, 25, 30, 2);
    EXPECT_EQ(shaded.At(0, 5) & 0xFF, 158u);  // 128 + 30
    EXPECT_EQ(shaded.At(19, 5) & 0xFF, 101u); // 128 - 27
    EXPECT_EQ(shaded.At(10, 5) & 0xFF, 128u);
    // "S": both greys appear; "Z" is its mirror.
    const TStripePicture s = MakeTwistStripes(60, 25, 0, 0);
    const TStripePicture z = MakeTwistStripes(60, 25, 0, 1);
    int low = 0, high = 0;
    for (int y = 0; y < s.Height; ++y)
        for (int x = 0; x < 20; ++x) {
            low += (s.At(x, y) & 0xFF) == 103;
            high += (s.At(x, y) & 0xFF) == 153;
            EXPECT_EQ(s.At(x, y), z.At(19 - x, y));
        }
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
    // Laid over a picture: L8 raised by 128 - stripe, clamped, only in the 20 columns.
    auto pic = NewLabPicture(30, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 30; ++x)
            SetLabPx(*pic, x, y, LabPixel(250, 1, 2));
    LayTwistStripes(*pic, 5, shaded);
    EXPECT_EQ(GetLabPx(*pic, 4, 0), LabPixel(250, 1, 2));
    EXPECT_EQ(GetLabPx(*pic, 5, 0), LabPixel(220, 1, 2));  // 250 - 30
    EXPECT_EQ(GetLabPx(*pic, 24, 0), LabPixel(255, 1, 2)); // 250 + 27, clamped
}

// The stripes drawn the plain way, every line of both families one after
// the other with the line routine: the lower grey first, the higher over it.
TStripePicture StripesLineByLine(int32_t P, int32_t Contrast, int32_t Roundness, int32_t Direction)
{
    TStripePicture s;
    s.Height = s.Period = P;
    s.Pixels.assign(size_t(P) * 20, 0x80808080u);
    auto line = [&](int x0, int y0, int x1, int y1, uint32_t g) {
        TraceLine(x0, y0, x1, y1, [&](int x, int y) {
            if (x >= 0 && x < 20 && y >= 0 && y < P)
                s.At(x, y) = 0x80000000u | g | (g << 8) | (g << 16);
        });
    };
    if (Direction != 2) {
        const int n = P / 5, f = n * 4 - 8;
        for (int j = 0; j < n; ++j) {
            line(0, j - P, 19, j, uint32_t(128 - Contrast));
            line(0, j, 19, j + P, uint32_t(128 - Contrast));
        }
        for (int j = 0; j < n; ++j) {
            line(0, f + j - P, 19, f + j, uint32_t(128 + Contrast));
            line(0, f + j, 19, f + j + P, uint32_t(128 + Contrast));
        }
    }
    for (int y = 0; y < P; ++y)
        for (int x = 0; x < 20; ++x)
            s.At(x, y) = RaiseL8(s.At(x, y), -(Roundness * (x - 10) / 10));
    if (Direction == 1)
        for (int y = 0; y < P; ++y)
            std::reverse(s.Pixels.begin() + y * 20, s.Pixels.begin() + (y + 1) * 20);
    return s;
}

TEST(TwistStripes, SameAsDrawingEveryLine)
{
    // Shallow, diagonal and steep lines, periods around the fifths, both
    // directions, with and without shading.
    for (int P : {1, 4, 5, 6, 9, 10, 13, 19, 20, 21, 38, 39, 40, 41, 57, 100, 199, 1001, 2503}) {
        for (int dir : {0, 1}) {
            for (int round : {0, 15}) {
                const TStripePicture want = StripesLineByLine(P, 25, round, dir);
                const TStripePicture got = MakeTwistStripes(P, 25, round, dir);
                EXPECT_EQ(got.Height, P);
                EXPECT_EQ(got.Period, P);
                EXPECT_EQ(got.Pixels, want.Pixels) << "P " << P << " direction " << dir << " roundness " << round;
                // Fewer rows: the same first rows.
                const TStripePicture part = MakeTwistStripes(P, 25, round, dir, P / 3 + 1);
                ASSERT_EQ(part.Height, std::min(P, P / 3 + 1));
                EXPECT_EQ(part.Period, P);
                EXPECT_TRUE(std::equal(part.Pixels.begin(), part.Pixels.end(), want.Pixels.begin())) << P;
            }
        }
    }
}

TEST(TwistStripes, ALongPeriodIsMadeOnlyForTheRowsItCovers)
{
    // A few turns a metre on a fine count: a period of 300,000 pixels. Drawn
    // line by line this is 2.4e11 pixel steps; traced once it is P.
    const int32_t P = 300000;
    const TStripePicture all = MakeTwistStripes(P, 25, 10, 0);
    ASSERT_EQ(all.Height, P);
    const TStripePicture part = MakeTwistStripes(P, 25, 10, 0, 5000);
    ASSERT_EQ(part.Height, 5000);
    EXPECT_EQ(part.Period, P);
    EXPECT_TRUE(std::equal(part.Pixels.begin(), part.Pixels.end(), all.Pixels.begin()));
    int low = 0, high = 0;
    for (int y = 0; y < P; ++y) {
        // Column 5 is shaded by +5: the greys 128 - 25 and 128 + 25 become 108 and 158.
        low += (all.At(5, y) & 0xFF) == 108;
        high += (all.At(5, y) & 0xFF) == 158;
    }
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);

    // Rows the stripes were not made for are left alone; the others take row i mod P.
    const TStripePicture s = MakeTwistStripes(7, 0, 10, 2, 3);
    auto pic = NewLabPicture(20, 10, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            SetLabPx(*pic, x, y, LabPixel(100, 1, 2));
    LayTwistStripes(*pic, 0, s);
    for (int y = 0; y < 10; ++y) {
        const bool made = y % 7 < 3;
        EXPECT_EQ(GetLabPx(*pic, 0, y), made ? LabPixel(90, 1, 2) : LabPixel(100, 1, 2)) << y;
    }
}

TEST(TwistStripes, LinesLeaveTheirEndPointOutAndStayConnected)
{
    std::vector<std::pair<int, int>> pts;
    TraceLine(0, 0, 5, 2, [&](int x, int y) { pts.push_back({x, y}); });
    ASSERT_EQ(pts.size(), 5u);
    EXPECT_EQ(pts.front(), std::make_pair(0, 0));
    for (size_t i = 1; i < pts.size(); ++i) {
        EXPECT_LE(std::abs(pts[i].first - pts[i - 1].first), 1);
        EXPECT_LE(std::abs(pts[i].second - pts[i - 1].second), 1);
    }
    pts.clear();
    TraceLine(3, 3, 3, 3, [&](int x, int y) { pts.push_back({x, y}); });
    EXPECT_TRUE(pts.empty());
}

TEST(SlubBuild, RefusalsBeforeBuilding)
{
    auto rows = [] {
        return std::vector<TSlubRow>{{"30", "", "", LabPixel(200, 128, 128)}, {"20", "75", "75", LabPixel(90, 140, 120)}};
    };
    struct Case {
        const char* what;
        std::function<void(TSlubParams&, std::vector<TSlubRow>&)> change;
        TWizardCheck::TCode code;
    } cases[] = {
        {"count 0", [](TSlubParams& p, auto&) { p.Count = 0; }, TWizardCheck::NotPositive},
        {"slub count 0", [](TSlubParams& p, auto&) { p.SlubCount = 0; }, TWizardCheck::NotPositive},
        {"material 0", [](TSlubParams& p, auto&) { p.MaterialFactor = 0; }, TWizardCheck::NotPositive},
        {"twist 0", [](TSlubParams& p, auto&) { p.Twist = 0; }, TWizardCheck::NotPositive},
        {"twist rounding to 0", [](TSlubParams& p, auto&) { p.Twist = 0.4; }, TWizardCheck::NotPositive},
        {"no length", [](TSlubParams&, auto& r) { r[0].Length = "0"; r[1].Length = "x"; }, TWizardCheck::ZeroLength},
        {"twist too high", [](TSlubParams& p, auto&) { p.Twist = 100000; }, TWizardCheck::TwistTooHigh},
        {"slope not a number", [](TSlubParams&, auto& r) { r[1].RightSlope = "7.5"; }, TWizardCheck::BadCell},
        {"negative length", [](TSlubParams&, auto& r) { r[1].Length = "-3"; }, TWizardCheck::BadCell},
        {"too long", [](TSlubParams&, auto& r) { r[0].Length = "2000000"; }, TWizardCheck::TooLarge},
        {"slubs too thick", [](TSlubParams& p, auto&) { p.SlubCount = 0.00001; }, TWizardCheck::TooLarge},
        {"twist period too long",
         [](TSlubParams& p, auto& r) {
             p.Count = 1e10, p.SlubCount = 2.5e9, p.MaterialFactor = 1, p.Twist = 1;
             r[0].Length = "1", r[1].Length = "1";
         },
         TWizardCheck::TooLarge},
    };
    for (const auto& c : cases) {
        TSlubParams p;
        auto r = rows();
        c.change(p, r);
        TSlubBuild out;
        const TWizardCheck check = BuildSlubYarn(p, r, out);
        EXPECT_EQ(check.Code, c.code) << c.what;
        EXPECT_FALSE(out.Picture) << c.what;
        EXPECT_FALSE(WizardCheckText(check).empty()) << c.what;
    }
    // The bad cell is named by row and column.
    TSlubParams p;
    auto r = rows();
    r[1].LeftSlope = "abc";
    const TWizardCheck check = CheckSlubInput(p, r, false);
    EXPECT_EQ(check.Row, 2);
    EXPECT_EQ(check.Column, 3);
    resources::SetActiveLanguage(resources::lgEnglish);
    EXPECT_EQ(WizardCheckText(check), "Row 2, column 3: \"abc\" is not a whole number of 0 or more.");
    resources::SetActiveLanguage(resources::lgFrench);
    // An unreadable length counts 0 at a build; at a validation it is refused.
    r = rows();
    r[0].Length = "";
    EXPECT_TRUE(CheckSlubInput(p, r, false).IsOk());
    EXPECT_EQ(CheckSlubInput(p, r, true).Code, TWizardCheck::BadCell);
}

TEST(SlubBuild, BuildsTheTurnedPictureWithStripesAndTheMeanCount)
{
    TSlubParams p; // 24 Nm, material 14, twist 400
    p.TwistDirection = 2;
    p.Roundness = 0;
    std::vector<TSlubRow> rows{{"20", "", "", LabPixel(200, 128, 128)}, {"10", "50", "50", LabPixel(90, 140, 120)}};
    TSlubBuild out;
    ASSERT_TRUE(BuildSlubYarn(p, rows, out).IsOk());
    const double d = std::sqrt(1000 / 24.0) / 14;
    const int l0 = int(std::nearbyint(20 * 20 / d)), l1 = int(std::nearbyint(10 * 20 / d));
    ASSERT_EQ(out.Sections.size(), 2u);
    EXPECT_EQ(out.Sections[0].Length, l0);
    EXPECT_EQ(out.Sections[1].Length, l1);
    EXPECT_EQ(out.Sections[1].Thickness, int(std::nearbyint(std::sqrt(1000 / 10.0) / 14 * 20 / d)));
    EXPECT_EQ(out.Period, int(std::nearbyint(20000 / d)) / 400);
    // The yarn runs from top to bottom: as high as the sections are long.
    ASSERT_TRUE(out.Picture);
    EXPECT_EQ(out.Picture->Height(), l0 + l1);
    EXPECT_EQ(out.Picture->Width(), out.Sections[1].Thickness + 31);
    // Mean count from the mean thickness: between the slub's and the yarn's counts.
    EXPECT_GT(out.MeanCount, 10);
    EXPECT_LT(out.MeanCount, 24);
    const double t = out.MeanThickness / 20.0 * d;
    EXPECT_NEAR(out.MeanCount, 1000 / (14 * t * 14 * t), 1e-9);
    EXPECT_EQ(FormatMeanCount(12.345, 0), "12.35 Nm");
    EXPECT_NEAR(NmToCount(20, 4), 20 * 36.0 / 61, 1e-12);
    EXPECT_DOUBLE_EQ(NmToCount(20, 1), 50);
    EXPECT_DOUBLE_EQ(DividedSlubCount(24, 1.5), 16);
    EXPECT_DOUBLE_EQ(DividedSlubCount(10, 3), 3.3);
    // Turned back for the yarn picture: as wide as the profile.
    TDibImage yarnPic;
    ASSERT_TRUE(ProfileToYarnPicture(*out.Picture, yarnPic));
    EXPECT_EQ(yarnPic.GetWidth(), l0 + l1);
    EXPECT_EQ(yarnPic.GetHeight(), out.Picture->Width());
    const int W = out.Picture->Width();
    EXPECT_EQ(yarntest::Px(yarnPic, 3, 7), GetLabPx(*out.Picture, W - 1 - 7, 3));
}

// ---- the window -------------------------------------------------------------------------

class SlubWindow : public YarnFixture {
protected:
    void SetUp() override
    {
        YarnFixture::SetUp();
        SlubSectionCount = 2;
        SlubSections[0] = {30, 0, 0, LabPixel(200, 128, 128), "Ecru"};
        SlubSections[1] = {20, 75, 75, LabPixel(90, 150, 110), "Rouge"};
        YarnColors[0].Base = LabPixel(120, 130, 140);
    }
    QMimeData* Drag(uint8_t L, uint8_t a, uint8_t b, const std::string& name)
    {
        return MakeLibraryColorMime({L, a, b}, name);
    }
};

TEST_F(SlubWindow, CreatesFromTheTablesAndTakesDropsOnTheColourColumn)
{
    TSlubForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Assistant fils flammés");
    EXPECT_EQ(form.RowEdit->value(), 2);
    EXPECT_EQ(form.Grid1->rowCount(), 4);
    EXPECT_EQ(form.Grid1->item(1, 1)->text().toStdString(), "30");
    EXPECT_EQ(form.Grid1->item(2, 3)->text().toStdString(), "75");
    EXPECT_EQ(form.Grid1->item(2, 2)->checkState(), Qt::Checked);
    EXPECT_EQ(form.Grid1->item(3, 1)->text().toStdString(), "50"); // the footer's sum
    EXPECT_EQ(form.Grid1->item(2, 5)->text().toStdString(), "Rouge");
    EXPECT_EQ(SlubYarnColor, (std::array<uint8_t, 3>{120, 130, 140}));
    std::unique_ptr<QMimeData> drag(Drag(50, 100, 200, "Bleu"));
    EXPECT_FALSE(form.GridDrop(1, 1, drag.get())); // not the colour column
    EXPECT_FALSE(form.GridDrop(3, 5, drag.get())); // the footer
    EXPECT_FALSE(form.GridDrop(0, 5, drag.get())); // the header
    QMimeData other;
    other.setText("Bleu");
    EXPECT_FALSE(form.GridDrop(1, 5, &other));
    EXPECT_TRUE(form.GridDrop(1, 5, drag.get()));
    EXPECT_EQ(SlubSections[0].Color, LabPixel(50, 100, 200, 255));
    EXPECT_EQ(SlubSections[0].Name, "Bleu");
    EXPECT_EQ(form.Grid1->item(1, 5)->text().toStdString(), "Bleu");
    // More rows come from the tables.
    SlubSections[2] = {40, 0, 0, 0, ""};
    form.RowEdit->setValue(4);
    EXPECT_EQ(SlubSectionCount, 4);
    EXPECT_EQ(form.Grid1->rowCount(), 6);
    EXPECT_EQ(form.Grid1->item(3, 1)->text().toStdString(), "40");
}

TEST_F(SlubWindow, ADragEnteringOverAnotherCellStillDropsOnTheColourColumn)
{
    TSlubForm form;
    form.resize(900, 600);
    form.show();
    QWidget* port = form.Grid1->viewport();
    auto centre = [&](int row, int column) { return form.Grid1->visualRect(form.Grid1->model()->index(row, column)).center(); };
    std::unique_ptr<QMimeData> drag(Drag(50, 100, 200, "Bleu"));
    // Enters over the length column, moves to the slub's colour, drops there.
    QDragEnterEvent enter(centre(2, 1), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent overLength(centre(2, 1), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &overLength);
    EXPECT_FALSE(overLength.isAccepted());
    QDragMoveEvent overColour(centre(2, 5), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &overColour);
    EXPECT_TRUE(overColour.isAccepted());
    QDropEvent drop(QPointF(centre(2, 5)), Qt::CopyAction, drag.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(SlubSections[1].Name, "Bleu");
    EXPECT_EQ(SlubSections[1].Color, LabPixel(50, 100, 200, 255));
    // Other data is refused from the start.
    QMimeData text;
    text.setText("Bleu");
    QDragEnterEvent other(centre(2, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(port, &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(SlubWindow, DivisorAndYarnColour)
{
    TSlubForm form;
    form.fil_titre->setValue(24);
    dialogs.inputs = {"1,5"};
    form.DivisorClick();
    EXPECT_DOUBLE_EQ(form.flamme_titre->value(), 16);
    dialogs.inputs = {"0"};
    form.DivisorClick();
    EXPECT_DOUBLE_EQ(form.flamme_titre->value(), 16);
    EXPECT_EQ(dialogs.messages.size(), 1u);
    // The colour picker's contract, through the hook.
    ChooseYarnColor = [](uint32_t& lab, std::string&) {
        EXPECT_EQ(lab & 0xFFFFFF, LabPixel(120, 130, 140) & 0xFFFFFF);
        lab = LabPixel(10, 20, 30);
        return true;
    };
    form.PanelcolorDblClick();
    ChooseYarnColor = nullptr;
    EXPECT_EQ(SlubYarnColor, (std::array<uint8_t, 3>{10, 20, 30}));
}

TEST_F(SlubWindow, CreatesAndValidatesAsTheCurrentYarn)
{
    TSlubForm form;
    form.RG_sens_fil->setCurrentIndex(1);
    form.TorsionEdit->setValue(350);
    form.ContEdit->setValue(3);
    EXPECT_FALSE(form.ValidateYarnClick()); // nothing built yet
    ASSERT_TRUE(form.CreateYarnClick());
    ASSERT_TRUE(form.SlubPicture && form.SlubPicture->HasImage());
    EXPECT_TRUE(form.ValidateYarn->isEnabled());
    EXPECT_EQ(form.Grid1->item(3, 3)->text().toStdString(), "Titre  Moyen");
    EXPECT_NE(form.Grid1->item(3, 4)->text().toStdString().find(" Nm"), std::string::npos);
    // A bad cell refuses the validation and changes nothing.
    form.Grid1->item(2, 4)->setText("x");
    const int32_t type = YarnType;
    EXPECT_FALSE(form.ValidateYarnClick());
    EXPECT_EQ(YarnType, type);
    EXPECT_FALSE(CurrentYarnPicture && CurrentYarnPicture->HasImage());
    EXPECT_EQ(SlubSections[1].RightSlope, 75);
    form.Grid1->item(2, 4)->setText("60");
    form.Grid1->item(1, 1)->setText("35");
    const int width = form.SlubPicture->Width(), height = form.SlubPicture->Height();
    ASSERT_TRUE(form.ValidateYarnClick());
    EXPECT_EQ(YarnType, ykSlub);
    ASSERT_TRUE(CurrentYarnPicture && CurrentYarnPicture->HasImage());
    EXPECT_EQ(CurrentYarnPicture->GetWidth(), height);
    EXPECT_EQ(CurrentYarnPicture->GetHeight(), width);
    EXPECT_EQ(CoreLimitUp, (width - 20) / 2);
    EXPECT_EQ(CoreLimitDown, width - CoreLimitUp);
    EXPECT_EQ(SlubSections[0].Length, 35);
    EXPECT_EQ(SlubSections[1].RightSlope, 60);
    EXPECT_EQ(YarnEditors.RG_sens_fil, 1);
    EXPECT_EQ(YarnEditors.fil_torsion, 350);
    EXPECT_EQ(YarnEditors.RetorsEdit, 1.0);
    EXPECT_EQ(YarnEditors.fil_nbcolor, 1);
    EXPECT_EQ(SlubContrast, 3);
    EXPECT_EQ(YarnColors[0].Base & 0xFFFFFF, LabPixel(120, 130, 140) & 0xFFFFFF);
    EXPECT_TRUE(form.isHidden());
}
