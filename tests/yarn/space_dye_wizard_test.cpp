// The space-dye wizard: sections and transitions against a computation of
// their own, the wrap of the last transition, the scatter, the refusals, and
// the window's drop, build and validation.
#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imaging/Dib.h"
#include "platform/PasRandom.h"
#include "yarn/ColorListBox.h"
#include "yarn/SpaceDF.h"

#include "YarnTestSupport.h"

#include <QDoubleSpinBox>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace yarn;
using yarntest::YarnFixture;

namespace {

// 1000 Nm and a material factor of 1: a diameter of 1 mm, 20 pixels a millimetre.
TSpaceDyeParams Plain()
{
    TSpaceDyeParams p;
    // With Count 1000 and MaterialFactor 1 the diameter sqrt(1000 / Count) / MaterialFactor is 1
    // mm, which at 20 pixels a millimetre gives the 20-pixel width and the 20-rows-per-mm lengths
    // the tests below check.
    p.Count = 1000;
    p.MaterialFactor = 1;
    p.Twist = 400;
    p.TwistDirection = 2; // no stripes
    p.Roundness = 0;      // no shading
    p.Transition = 1;     // 20 pixels: r = 10
    return p;
}

// Returns column 0 of every row, and on the way expects columns 1 to 19 to equal it, so each row
// must be one flat colour; a row that differs across x is reported with its y.
std::vector<uint32_t> Column0(const imaging::TZDataBitMap& pic)
{
    std::vector<uint32_t> v;
    for (int y = 0; y < pic.Height(); ++y) {
        for (int x = 1; x < 20; ++x)
            EXPECT_EQ(GetLabPx(pic, x, y), GetLabPx(pic, 0, y)) << y;
        v.push_back(GetLabPx(pic, 0, y));
    }
    return v;
}

// The rows the build should give, computed per channel in floating point:
// weight w of the colour before the joint, 255 less (x - start) * 255 / (2r)
// truncated; the channel b + (f - b) * k / 256 with k = (w + 1) * 255 / 256
// truncated, rounded half up.
std::vector<uint32_t> Expected(const std::vector<int>& rows, const std::vector<uint32_t>& colours, int r)
{
    // First lays every section out flat, repeating its colour rows[k] times with the alpha byte
    // forced to 0xFF, so out has one entry per picture row.
    std::vector<uint32_t> out;
    for (size_t k = 0; k < rows.size(); ++k)
        out.insert(out.end(), size_t(rows[k]), colours[k] | 0xFF000000u);
    // e is the running end of section k, the joint; f is read r rows before it and b r rows after,
    // wrapped modulo n. With rows {40, 60, 20, 40} and r = 10, n is 160 and the last joint e = 160
    // takes f from row 150 (colour 3) and b from row 10 (colour 0), so its blend covers rows
    // 150..159 and then 0..9.
    const int n = int(out.size());
    int e = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        e += rows[k];
        const uint32_t f = out[size_t(((e - r) % n + n) % n)];
        const uint32_t b = out[size_t(((e + r) % n + n) % n)];
        for (int i = 0; i < 2 * r; ++i) {
            // The weight falls from 255 at the first blended row towards 0: with r = 10, i = 0
            // gives 255, i = 10 gives 255 - floor(127.5) = 128 and i = 19 gives 255 -
            // floor(242.25) = 13.
            const int w = 255 - int(std::floor(i * 255.0 / (2 * r)));
            uint32_t v = 0;
            // All four bytes go through the same formula; the alpha bytes of f and b are both
            // 0xFF, so alpha stays 255.
            for (int c = 0; c < 4; ++c) {
                const double fc = (f >> (8 * c)) & 0xFF, bc = (b >> (8 * c)) & 0xFF;
                // kk rescales w: w = 255 gives 256 * 255 / 256 = 255, w = 128 gives 32895 / 256
                // truncated to 128. For f = 200, b = 30 and w = 255 the channel is floor(30 + 170
                // * 255 / 256 + 0.5) = floor(199.84) = 199.
                const int kk = ((w + 1) * 255) / 256;
                const double value = w == 0 ? bc : std::floor(bc + (fc - bc) * kk / 256.0 + 0.5);
                v |= uint32_t(value) << (8 * c);
            }
            // The blend is written over 2r rows centred on the joint, wrapping past the end into
            // the first rows.
            out[size_t(((e - r + i) % n + n) % n)] = v;
        }
    }
    return out;
}

} // namespace

TEST(SpaceDyeBuild, FourSectionsMatchAComputationOfTheirOwn)
{
    const std::vector<uint32_t> colours{LabPixel(200, 128, 128), LabPixel(60, 180, 90), LabPixel(120, 40, 200),
                                        LabPixel(30, 128, 250)};
    std::vector<TSpaceDyeRow> rows;
    // At 20 pixels a millimetre, 2, 3, 1 and 2 mm give 40, 60, 20 and 40 rows, 160 in all, which
    // is the height checked below.
    const int mm[4] = {2, 3, 1, 2};
    for (int k = 0; k < 4; ++k)
        rows.push_back({std::to_string(mm[k]), colours[size_t(k)]});
    std::unique_ptr<imaging::TZDataBitMap> pic;
    ASSERT_TRUE(BuildSpaceDyePicture(Plain(), rows, pic).IsOk());
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Width(), 20);
    EXPECT_EQ(pic->Height(), 160);
    EXPECT_EQ(Column0(*pic), Expected({40, 60, 20, 40}, colours, 10));
    // The last transition runs into the first rows: row 0 lies between the
    // last colour and the first.
    const uint32_t first = GetLabPx(*pic, 0, 0);
    EXPECT_NE(first, colours[0] | 0xFF000000u);
    EXPECT_NE(first, colours[3] | 0xFF000000u);
    // The wrapped blend covers rows 150..159 and 0..9, so row 10 is the first row of colour 0 left
    // untouched.
    EXPECT_EQ(GetLabPx(*pic, 0, 10), colours[0] | 0xFF000000u);
    // With an S twist the stripes are laid over every row.
    TSpaceDyeParams p = Plain();
    p.TwistDirection = 0;
    std::unique_ptr<imaging::TZDataBitMap> striped;
    ASSERT_TRUE(BuildSpaceDyePicture(p, rows, striped).IsOk());
    // The striped picture must equal the plain one raised in L by 128 less the low byte of the
    // stripe pixel; the stripe rows repeat, hence y modulo their height, and every seventh row is
    // sampled.
    const TStripePicture s = MakeTwistStripes(TwistPeriod(1, 400), p.Relief, 0, 0);
    for (int y = 0; y < 160; y += 7)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(GetLabPx(*striped, x, y), RaiseL8(GetLabPx(*pic, x, y), 128 - int(s.At(x, y % s.Height) & 0xFF)));
}

TEST(SpaceDyeBuild, ShortTransitionsAndSameColoursBlendNothing)
{
    // 1 Nm, material 1: 0.63 pixels a millimetre; a 1 mm transition is r = 0.
    TSpaceDyeParams p = Plain();
    p.Count = 1;
    std::vector<TSpaceDyeRow> rows{{"20", LabPixel(200, 128, 128)}, {"30", LabPixel(40, 150, 100)}};
    std::unique_ptr<imaging::TZDataBitMap> pic;
    ASSERT_TRUE(BuildSpaceDyePicture(p, rows, pic).IsOk());
    const double d = std::sqrt(1000.0);
    // The diameter here is sqrt(1000) ≈ 31.62 mm, so a millimetre is 20 / 31.62 ≈ 0.632 pixels: 20
    // mm rounds to 13 rows, 30 mm to 19 and the 50 mm yarn to 32.
    const int m0 = int(std::nearbyint(20 * 20 / d)), m1 = int(std::nearbyint(30 * 20 / d));
    ASSERT_EQ(pic->Height(), int(std::nearbyint(50 * 20 / d)));
    const auto c = Column0(*pic);
    for (int y = 0; y < m0; ++y)
        EXPECT_EQ(c[size_t(y)], rows[0].Color | 0xFF000000u) << y;
    // The bound guards against the two rounded sections running past the rounded height; here 13 +
    // 19 is exactly 32.
    for (int y = m0; y < std::min(m0 + m1, pic->Height()); ++y)
        EXPECT_EQ(c[size_t(y)], rows[1].Color | 0xFF000000u) << y;
    // Two sections of one colour: no seam anywhere.
    p = Plain();
    rows = {{"2", LabPixel(90, 100, 110)}, {"3", LabPixel(90, 100, 110)}};
    ASSERT_TRUE(BuildSpaceDyePicture(p, rows, pic).IsOk());
    for (uint32_t v : Column0(*pic))
        EXPECT_EQ(v, LabPixel(90, 100, 110));
}

TEST(SpaceDyeBuild, Refusals)
{
    // Two 10 mm sections; the colour plays no part in the refusals.
    std::vector<TSpaceDyeRow> rows{{"10", 0}, {"10", 0}};
    struct Case {
        const char* what;
        std::function<void(TSpaceDyeParams&, std::vector<TSpaceDyeRow>&)> change;
        TWizardCheck::TCode code;
    } cases[] = {
        {"count 0", [](auto& p, auto&) { p.Count = 0; }, TWizardCheck::NotPositive},
        {"count below 0", [](auto& p, auto&) { p.Count = -3; }, TWizardCheck::NotPositive},
        {"material 0", [](auto& p, auto&) { p.MaterialFactor = 0; }, TWizardCheck::NotPositive},
        {"twist 0", [](auto& p, auto&) { p.Twist = 0; }, TWizardCheck::NotPositive},
        {"no length", [](auto&, auto& r) { r[0].Length = "0"; r[1].Length = "?"; }, TWizardCheck::ZeroLength},
        {"twist too high", [](auto& p, auto&) { p.Twist = 30000; }, TWizardCheck::TwistTooHigh},
        {"too long", [](auto&, auto& r) { r[0].Length = "90000"; }, TWizardCheck::TooLarge},
        {"twist period too long",
         [](auto& p, auto& r) {
             // A count of 1e10 makes the diameter about 0.0003 mm; with one turn a metre the case
             // expects the build to refuse on size even though the yarn is only 1 mm long.
             p.Count = 1e10, p.Twist = 1;
             r[0].Length = "1", r[1].Length = "0";
         },
         TWizardCheck::TooLarge},
    };
    // Each case starts from a fresh copy of Plain and of the rows and changes only what it names.
    for (const auto& c : cases) {
        TSpaceDyeParams p = Plain();
        auto r = rows;
        c.change(p, r);
        std::unique_ptr<imaging::TZDataBitMap> pic;
        EXPECT_EQ(BuildSpaceDyePicture(p, r, pic).Code, c.code) << c.what;
        // A refused build leaves the output pointer empty.
        EXPECT_FALSE(pic) << c.what;
    }
}

TEST(SpaceDyeBuild, ALowTwistOnAFineCountBuildsItsStripesOnce)
{
    // 0.5625 Nm with a material factor of 256 and 2 turns a metre: a twist
    // period of 60,715 pixels over a picture of 9,107 rows. Drawing every
    // stripe line took some 3e9 pixel steps here.
    TSpaceDyeParams p;
    p.Count = 0.5625;
    p.MaterialFactor = 255.99609375;
    p.Twist = 2.1953125;
    p.TwistDirection = 0;
    p.Transition = 0;
    p.Relief = 2.1953125;
    p.Roundness = 0;
    // d = sqrt(1000 / 0.5625) / 255.996 ≈ 42.164 / 255.996 ≈ 0.1647 mm.
    const double d = std::sqrt(1000 / p.Count) / p.MaterialFactor;
    const int32_t P = TwistPeriod(d, p.Twist);
    ASSERT_EQ(P, 60715);
    std::vector<TSpaceDyeRow> rows{{"75", LabPixel(120, 128, 128)}};
    std::unique_ptr<imaging::TZDataBitMap> pic;
    ASSERT_TRUE(BuildSpaceDyePicture(p, rows, pic).IsOk());
    // 75 mm at 20 / 0.1647 pixels a millimetre is about 9107.2, rounded to 9107 rows.
    ASSERT_EQ(pic->Height(), 9107);
    // The stripes of the first rows of the period, laid over the section's colour.
    const TStripePicture s = MakeTwistStripes(P, p.Relief, 0, 0, 9107);
    for (int y = 0; y < 9107; y += 97)
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(GetLabPx(*pic, x, y), RaiseL8(LabPixel(120, 128, 128, 255), 128 - int(s.At(x, y) & 0xFF)));
}

TEST(SpaceDyeScatter, StaysWithinItsReachAndRepeatsWithASeed)
{
    auto coded = [] {
        // Each pixel stores its own x in the low byte and its y in the next 16 bits, so after the
        // scatter a pixel tells where it was taken from.
        auto pic = NewLabPicture(20, 300, 0);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 20; ++x)
                SetLabPx(*pic, x, y, uint32_t(x) | (uint32_t(y) << 8) | 0xFF000000u);
        return pic;
    };
    auto a = coded();
    // The seed is set before each of the two runs so that both draw the same random sequence.
    platform::RandSeed = 2024;
    ScatterSpaceDyePicture(*a);
    int moved = 0, far = 0;
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 20; ++x) {
            const uint32_t v = GetLabPx(*a, x, y);
            const int sx = int(v & 0xFF), sy = int((v >> 8) & 0xFFFF);
            moved += sx != x || sy != y;
            const int dx = sx - x, dy = sy - y;
            // -4 .. +3, or clamped at the edges.
            EXPECT_TRUE((dx >= -4 && dx <= 3) && (dy >= -4 && dy <= 3)) << x << "," << y;
            EXPECT_TRUE(sx >= 0 && sx < 20 && sy >= 0 && sy < 300);
            // Counts the pixels moved by the full reach of 4, to show the lower end of the range
            // is reached.
            far += dx == -4 || dy == -4;
        }
    }
    // About 4 in 20 of the 6000 pixels move (some onto themselves).
    EXPECT_GT(moved, 900);
    EXPECT_LT(moved, 1400);
    EXPECT_GT(far, 0);
    // A second picture scattered from the same seed must match the first pixel for pixel.
    auto b = coded();
    platform::RandSeed = 2024;
    ScatterSpaceDyePicture(*b);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(GetLabPx(*a, x, y), GetLabPx(*b, x, y));
}

// ---- the window -------------------------------------------------------------------------

class SpaceDyeWindow : public YarnFixture {
protected:
    void SetUp() override
    {
        YarnFixture::SetUp();
        // Three sections of 10, 20 and 15 mm, 45 mm in all, read by the window when it opens.
        SpaceDyeSectionCount = 3;
        SpaceDyeSections[0] = {LabPixel(200, 128, 128), 10, "Ecru"};
        SpaceDyeSections[1] = {LabPixel(90, 150, 110), 20, "Rouge"};
        SpaceDyeSections[2] = {LabPixel(60, 110, 90), 15, "Vert"};
    }
};

TEST_F(SpaceDyeWindow, GridRowsAndDrops)
{
    TSpaceDyeForm form;
    EXPECT_EQ(form.windowTitle().toStdString(), "Assistant fils imprimés");
    // Row 0 is followed by one row a section and a last row holding the total, 10 + 20 + 15 = 45.
    EXPECT_EQ(form.Grid1->rowCount(), 5);
    EXPECT_EQ(form.Grid1->item(2, 0)->text().toStdString(), "20");
    EXPECT_EQ(form.Grid1->item(4, 0)->text().toStdString(), "45");
    EXPECT_EQ(form.Grid1->item(3, 1)->text().toStdString(), "Vert");
    EXPECT_EQ(form.RowEdit->value(), 4);
    // A row added by the editor starts at 10 mm.
    form.RowEdit->setValue(5);
    // The two new rows hold 10 mm each and the total becomes 45 + 10 + 10 = 65.
    EXPECT_EQ(form.Grid1->rowCount(), 7);
    EXPECT_EQ(form.Grid1->item(4, 0)->text().toStdString(), "10");
    EXPECT_EQ(form.Grid1->item(5, 0)->text().toStdString(), "10");
    EXPECT_EQ(form.Grid1->item(6, 0)->text().toStdString(), "65");
    // A drop takes the colour and the relief.
    form.ContrastEdit->setValue(37);
    YarnContrast = 5;
    std::unique_ptr<QMimeData> drag(MakeLibraryColorMime({70, 80, 90}, "Bleu"));
    // Drops on the length column and on the total row are refused, and YarnContrast keeps its
    // value.
    EXPECT_FALSE(form.GridDrop(2, 0, drag.get()));
    EXPECT_FALSE(form.GridDrop(6, 1, drag.get()));
    EXPECT_EQ(YarnContrast, 5);
    // A drop on grid row 2 fills section 1 with the colour and name and copies the contrast
    // editor's 37 into YarnContrast.
    EXPECT_TRUE(form.GridDrop(2, 1, drag.get()));
    EXPECT_EQ(YarnContrast, 37);
    EXPECT_EQ(SpaceDyeSections[1].Color, LabPixel(70, 80, 90, 255));
    EXPECT_EQ(SpaceDyeSections[1].Name, "Bleu");
    EXPECT_EQ(form.Grid1->item(2, 1)->text().toStdString(), "Bleu");
}

TEST_F(SpaceDyeWindow, CreatesAndValidatesAsTheCurrentYarn)
{
    TSpaceDyeForm form;
    // Validation stays disabled until a picture has been built.
    EXPECT_FALSE(form.ValidateYarn->isEnabled());
    // A twist of 0 is refused with one message, as in the build's refusals.
    form.TorsionEdit->setValue(0);
    EXPECT_FALSE(form.CreateYarnClick());
    EXPECT_EQ(dialogs.messages.size(), 1u);
    form.TorsionEdit->setValue(420);
    // Grid row 1 is section 0, so its length becomes 12 once the yarn is validated.
    form.Grid1->item(1, 0)->setText("12");
    ASSERT_TRUE(form.CreateYarnClick());
    ASSERT_TRUE(form.SpaceDyePicture && form.SpaceDyePicture->HasImage());
    EXPECT_TRUE(form.ValidateYarn->isEnabled());
    const int n = form.SpaceDyePicture->Height();
    ASSERT_TRUE(form.ValidateYarnClick());
    EXPECT_EQ(YarnType, ykSpaceDye);
    ASSERT_TRUE(CurrentYarnPicture && CurrentYarnPicture->HasImage());
    // The validated picture is turned a quarter: its width is the built height and its height the
    // 20-pixel width.
    EXPECT_EQ(CurrentYarnPicture->GetWidth(), n);
    EXPECT_EQ(CurrentYarnPicture->GetHeight(), 20);
    EXPECT_EQ(SpaceDyeSectionCount, 3);
    EXPECT_EQ(SpaceDyeSections[0].Length, 12);
    EXPECT_EQ(YarnEditors.fil_torsion, 420);
    EXPECT_EQ(YarnEditors.RetorsEdit, 1.0);
}
