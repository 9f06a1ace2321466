// The yarn picture builder and the texture routines.

#include "YarnTestSupport.h"

#include "TestSupport.h"
#include "colour/CMProfile.h"
#include "data/FabricModel.h"
#include "colour/TripletInterp.h"

#include <cmath>
#include <set>
#include <tuple>

using namespace yarn;
using namespace yarntest;
using imaging::TDibImage;

namespace {

// A plain 32-bit picture of one colour.
std::unique_ptr<TDibImage> Plain(int32_t w, int32_t h, uint32_t color)
{
    // Allocates the picture empty and gives it a 32-bit buffer through NewDib32. A failed
    // allocation is reported without stopping the test. Every pixel is then written one at a time,
    // so the whole picture holds the one colour.
    auto p = std::make_unique<TDibImage>();
    EXPECT_TRUE(imaging::NewDib32(p.get(), w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            SetPx(*p, x, y, color);
    return p;
}


// Rounds k times y in double precision with nearbyint, which in the default rounding mode sends
// halves to the even neighbour. Tests use it to undo the slant of a twisted picture: column c of
// the unslanted pattern sits at x = (c + Shift(k, y)) % L in row y. Example: k = 3.615 and y = 10
// give 36.15, so 36, and y = 19 gives 68.685, so 69.
int32_t Shift(float k, int32_t y) { return static_cast<int32_t>(std::nearbyint(static_cast<double>(k) * y)); }

} // namespace

TEST_F(YarnFixture, WorkedExampleOfTheDerivedSizes)
{
    // The fixture's default settings must give these sizes. W5 and P5 come out five times D and P
    // here: 5 x 1.844 = 9.22 and 5 x 10 = 50.
    TYarnGeometry g;
    ASSERT_TRUE(ComputeYarnGeometry(g));
    EXPECT_DOUBLE_EQ(g.s, 4.0);
    EXPECT_NEAR(g.d, 6.455, 0.0005);
    EXPECT_NEAR(g.D, 1.844, 0.0005);
    EXPECT_DOUBLE_EQ(g.P, 10.0);
    EXPECT_NEAR(g.W5, 9.22, 0.005);
    EXPECT_DOUBLE_EQ(g.P5, 50.0);
    EXPECT_NEAR(g.k, 3.615, 0.0005);

    // Roundness 0 and irregularity length 0 leave the single repeat undisturbed. Its width, 108,
    // agrees with round(10 x 100 / 9.22) = round(108.46), the same form the two-colour test below
    // gives with 20.
    YarnEditors.RondeurEdit = 0;
    YarnEditors.fil_irregularite_Longueur = 0;
    ASSERT_TRUE(BuildYarnImage());
    EXPECT_EQ(CurrentYarnPicture->GetWidth(), 108);
    EXPECT_EQ(CurrentYarnPicture->GetHeight(), 20);
    EXPECT_EQ(CurrentYarnPicture->GetBitCount(), 32);

    // Counts in other units come to Nm; zoom scales the picture.
    EXPECT_DOUBLE_EQ(CountToNm(20, 1), 50.0);
    // Each unit code is turned into Nm by CountToNm. The checks pin one pair per code, for example
    // 90 in code 3 gives 100 Nm.
    EXPECT_DOUBLE_EQ(CountToNm(100, 2), 100.0);
    EXPECT_DOUBLE_EQ(CountToNm(90, 3), 100.0);
    EXPECT_DOUBLE_EQ(CountToNm(36, 4), 61.0);
    // A zoom of 200 percent doubles P5 from 50 to 100. SimulationZoom is the percentage divided by
    // 100 and is updated by ComputeYarnGeometry alone as well as by a full build (30 percent gives
    // 0.3).
    YarnZoomPercent = 200;
    ASSERT_TRUE(ComputeYarnGeometry(g));
    EXPECT_DOUBLE_EQ(g.P5, 100.0);
    // The simulation follows the same zoom.
    EXPECT_DOUBLE_EQ(SimulationZoom, 2.0);
    YarnZoomPercent = 30;
    ASSERT_TRUE(BuildYarnImage());
    EXPECT_DOUBLE_EQ(SimulationZoom, 0.3);
}

TEST_F(YarnFixture, OneColourPliedYarnHasTheStripesOfItsTwist)
{
    SetSlot(0, 128, 140, 120);
    YarnEditors.RondeurEdit = 0; // no roundness shading
    YarnEditors.fil_irregularite_Longueur = 0;
    ASSERT_TRUE(BuildYarnImage());
    const TDibImage& pic = *CurrentYarnPicture;
    const int32_t L = pic.GetWidth();
    ASSERT_EQ(L, 108);
    TYarnGeometry g;
    ComputeYarnGeometry(g);
    const TYarnColorSlot s = YarnColors[0];
    const int e = 14; // round(108 / 3) = 36, at most twice the third of 20 rows
    // Expected bands in the unslanted frame, with e = 14. Rows 0 to 6: the first e columns base,
    // the rest light. Rows 7 to 13: the first e dark, the last e light, base between. Rows 14 to
    // 19: the last e base, the rest dark.
    for (int32_t y = 0; y < 20; ++y) {
        for (int32_t c = 0; c < L; ++c) {
            uint32_t want;
            if (y < 7)
                want = c < e ? s.Base : s.Light;
            else if (y <= 13)
                want = c < e ? s.Dark : (c >= L - e ? s.Light : s.Base);
            else
                want = c >= L - e ? s.Base : s.Dark;
            // The expected pattern is stated without the twist, so each column is moved by the
            // row's shift, wrapping at L. In row 10 the shift is 36, so unslanted column 0 is read
            // at x = 36.
            ASSERT_EQ(Px(pic, (c + Shift(g.k, y)) % L, y), want) << "row " << y << " column " << c;
        }
    }
    // The export copy is the picture as drawn.
    EXPECT_EQ(Bytes(*ExportYarnPicture), Bytes(pic));
    EXPECT_TRUE(YarnActions.ExportPicture && YarnActions.Save && YarnActions.Print);
}

TEST_F(YarnFixture, UntwistedYarnFollowsTheRoundness)
{
    SetSlot(0, 128, 140, 120);
    // Direction 2 draws no twist stripes, so every checked column of a row shares one colour. The
    // picture is 100 wide here against 108 for the twisted yarn.
    YarnEditors.RG_sens_fil = 2;
    YarnEditors.RondeurEdit = 30;
    YarnEditors.fil_irregularite_Longueur = 0;
    for (bool shiny : {false, true}) {
        data::ShinyYarns = shiny;
        ASSERT_TRUE(BuildYarnImage());
        const TDibImage& pic = *CurrentYarnPicture;
        ASSERT_EQ(pic.GetWidth(), 100);
        ASSERT_EQ(pic.GetHeight(), 20);
        for (int32_t y = 0; y < 20; ++y) {
            int want;
            if (!shiny) {
                // Integer division truncates toward zero. Row 0 gives 128 + 30 = 158, row 5 gives
                // 128 + 15 = 143, and row 19 gives 128 - 27 = 101.
                want = 128 - 30 * (y - 10) / 10;
            } else {
                // The shiny profile is folded about the middle rows 9 and 10. Those rows get i =
                // 0, so 128 + 30 = 158. Rows 0 and 19 get i = 9, so 128 - 24 = 104.
                const int i = y <= 9 ? 9 - y : y - 10;
                want = 128 - 30 * (i - 5) / 5; // from row 0 as it was drawn
            }
            // Only columns 0, 33, 66 and 99 are sampled, since the rows are expected to be
            // uniform.
            for (int32_t x = 0; x < 100; x += 33)
                ASSERT_EQ(Px(pic, x, y), LabPixel(static_cast<uint8_t>(want), 140, 120)) << shiny << " row " << y;
        }
    }
}

TEST_F(YarnFixture, ZTwistIsTheSTwistMirrored)
{
    YarnEditors.fil_irregularite_Longueur = 0;
    // SetUp is called again for each kind so settings from the previous kind do not carry over.
    // The irregularity is switched off again after it, because SetUp resets the editors.
    for (int kind : {0, 1, 3}) {
        SetUp();
        YarnEditors.fil_irregularite_Longueur = 0;
        YarnType = kind;
        SetSlot(0, 150, 100, 160);
        YarnEditors.RG_sens_fil = 0;
        // Both builds start from the same seed, so any random choices repeat. The only difference
        // between the two pictures is then the twist direction.
        platform::RandSeed = 99;
        ASSERT_TRUE(BuildYarnImage());
        const std::vector<uint8_t> s = Bytes(*CurrentYarnPicture);
        const int32_t w = CurrentYarnPicture->GetWidth();
        YarnEditors.RG_sens_fil = 1;
        platform::RandSeed = 99;
        ASSERT_TRUE(BuildYarnImage());
        const TDibImage& z = *CurrentYarnPicture;
        ASSERT_EQ(z.GetWidth(), w);
        std::vector<uint8_t> mirrored(s.size());
        // Builds the expected Z picture by reversing the 4-byte pixels of each of the 20 rows of
        // the S picture.
        for (int32_t row = 0; row < 20; ++row)
            for (int32_t x = 0; x < w; ++x)
                std::memcpy(&mirrored[(static_cast<size_t>(row) * w + x) * 4],
                            &s[(static_cast<size_t>(row) * w + (w - 1 - x)) * 4], 4);
        EXPECT_EQ(Bytes(z), mirrored) << "kind " << kind;
    }
}

TEST_F(YarnFixture, RepeatsTwoToOnePutTheBoundaryAtTwoThirds)
{
    SetColours(2);
    SetRepeat(0, 2);
    SetRepeat(1, 1);
    YarnEditors.fil_irregularite_Longueur = 0;
    ASSERT_TRUE(BuildYarnImage());
    // The export picture is read here because the current picture may have been scattered
    // afterwards.
    const TDibImage& pic = *ExportYarnPicture; // as drawn, before the scatter
    const int32_t L = pic.GetWidth();
    ASSERT_EQ(L, 217); // round(20 x 100 / 9.22)
    // round(434 / 3) = round(144.67) = 145. Unslanted columns before it belong to the first slot
    // (repeat 2) and the rest to the second (repeat 1).
    const int32_t boundary = static_cast<int32_t>(std::nearbyint(2.0 * L / 3)); // 145
    TYarnGeometry g;
    ComputeYarnGeometry(g);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t c = 0; c < L; ++c)
            ASSERT_EQ(A8(Px(pic, (c + Shift(g.k, y)) % L, y)), c < boundary ? 100 : 110) << y << " " << c;
}

TEST_F(YarnFixture, JaspeRepeatsTheSequenceAlongLongComponents)
{
    // Count 10 Nm and material factor 10: W5 = 20, P5 = 50, so one sequence of
    // two colours is O = round(20 x 100 / 20) = 100 pixels long.
    YarnType = ykJaspe;
    // Each component picture encodes its own row in L (100 + y), its column in A (x mod 256) and
    // its slot in B. From this an output pixel shows which component, row and column it was copied
    // from.
    SetColours(2);
    YarnEditors.fil_titre = 10;
    YarnEditors.fil_densite = 10;
    YarnEditors.fil_irregularite_Longueur = 0;
    for (int j = 0; j < 2; ++j) {
        ComponentYarnImages[j] = Plain(330, 20, 0);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 330; ++x)
                SetPx(*ComponentYarnImages[j], x, y,
                      LabPixel(static_cast<uint8_t>(100 + y), static_cast<uint8_t>(x % 256), static_cast<uint8_t>(j)));
    }
    ComponentYarnTwist[1] = 1; // Z: its picture is used upside down

    ASSERT_TRUE(BuildYarnImage());
    const TDibImage& pic = *ExportYarnPicture;
    // The output is 300 wide: three sequences of 100 pixels, each colour taking 50 columns in
    // turn.
    ASSERT_EQ(pic.GetWidth(), 300);
    TYarnGeometry g;
    ComputeYarnGeometry(g);
    const int32_t y = 10, shift = Shift(g.k, y);
    for (int32_t c = 0; c < 300; ++c) {
        const int32_t x = (c + shift) % 300;
        // The unslanted column decides the slot: columns 0 to 49 are slot 0, columns 50 to 99 are
        // slot 1, and so on.
        const int slot = (c / 50) % 2;
        const uint32_t p = Px(pic, x, y);
        ASSERT_EQ(B8(p), slot) << c;
        // The component's column equals the output column x, so the sample is taken at the same
        // position along the yarn, after the slant.
        ASSERT_EQ(A8(p), x % 256) << c;
        if (c % 50 >= 14 && c % 50 < 36) { // between the stripes: the sample itself
            // Slot 0 shows its own row 10 (L = 110). Slot 1, flagged as Z at 188, is read upside
            // down, so row 10 shows its row 19 - 10 = 9 (L = 109).
            ASSERT_EQ(L8(p), slot == 1 ? 100 + 9 : 100 + 10) << c;
        }
    }

    // A slot without a component picture is refused.
    ComponentYarnImages[1].reset();
    // The refusal is reported through the dialog stub, and the last message shown must be the
    // French text of MsgAffectAllYarnPictures.
    EXPECT_FALSE(BuildYarnImage());
    EXPECT_EQ(dialogs.LastText(), MsgAffectAllYarnPictures.French);
}

TEST_F(YarnFixture, ChineRowsAndPools)
{
    YarnColorCount = 2;
    YarnColorRepeats[0] = 2;
    YarnColorRepeats[1] = 1;
    YarnColors[0] = MakeYarnColorSlot(LabPixel(10, 0, 0), 0);
    YarnColors[1] = MakeYarnColorSlot(LabPixel(20, 0, 0), 0);

    // With argument 0 every one of the 20 rows repeats the slot repeat counts {2, 1}.
    ASSERT_TRUE(BuildChineRows(0));
    ASSERT_EQ(ChineRowCount, 20);
    for (auto& row : ChineRows)
        EXPECT_EQ(row, (std::vector<int32_t>{2, 1}));

    // With argument 2 the table shrinks to 8 rows. Rows 2 and 3 have their first count lowered to
    // 1.
    ASSERT_TRUE(BuildChineRows(2));
    const std::vector<std::vector<int32_t>> want{{2, 1}, {2, 1}, {1, 1}, {1, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 1}};
    EXPECT_EQ(ChineRows, want);
    EXPECT_EQ(ChineRowCount, 8);

    // The pool sizes match the counts of the rows just built: row 2 is {1, 1}, giving 2 entries,
    // and row 0 is {2, 1}, giving 3. In the 3-entry pool, entries 1 and 2 are slots 0 and 1.
    FillChinePool(2);
    ASSERT_EQ(ChinePoolCount, 2);
    EXPECT_EQ(ChinePool[0].Base, YarnColors[0].Base);
    EXPECT_EQ(ChinePool[1].Base, YarnColors[1].Base);
    FillChinePool(0);
    ASSERT_EQ(ChinePoolCount, 3);
    EXPECT_EQ(ChinePool[1].Base, YarnColors[0].Base);
    EXPECT_EQ(ChinePool[2].Base, YarnColors[1].Base);

    // A spacing that would make millions of rows is refused, not allocated.
    YarnColorRepeats[0] = 100;
    // The refusal also leaves the row count at 0 rather than at the earlier 8.
    EXPECT_FALSE(BuildChineRows(2000000000));
    EXPECT_EQ(ChineRowCount, 0);
}

// Chiné fibres drawn the plain way: one wrapping line per column, in order,
// with the end point left out.
void NaiveChineLines(TDibImage& pic, int32_t X, int32_t Len, float Slope, int32_t Size, int32_t H)
{
    // Reference drawing for DrawChineLines. Every coordinate is wrapped with ((v % n) + n) % n so
    // that negative positions from a left-leaning slope land inside the picture.
    const int32_t w = pic.GetWidth(), h = pic.GetHeight();
    // Integer line stepping along the longer axis. Exactly max(dx, dy) pixels are set, so the end
    // point is never drawn. The error term starts at 0 and the minor axis steps when it passes the
    // major length.
    auto draw = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t col) {
        const int64_t dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
        const int64_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
        int64_t x = x1, y = y1, err = 0;
        for (int64_t i = 0; i < std::max(dx, dy); ++i) {
            SetPx(pic, static_cast<int32_t>(((x % w) + w) % w), static_cast<int32_t>(((y % h) + h) % h), col);
            if (dx >= dy) {
                x += sx;
                if ((err += 2 * dy) > dx) {
                    y += sy;
                    err -= 2 * dx;
                }
            } else {
                y += sy;
                if ((err += 2 * dx) > dy) {
                    x += sx;
                    err -= 2 * dy;
                }
            }
        }
    };
    // Draws from the pool with platform::Random, in the same order as the fast routine, so both
    // must consume the seeded sequence identically for their pixels to match.
    auto pick = [] { return ChinePool[platform::Random(ChinePoolCount)].Base; };
    uint32_t col = pick();
    int32_t counter = 0;
    // The counter cycles through 0 to Size, and a new colour is drawn whenever it equals Size. For
    // Size 4, new colours start at columns 4, 9 and 14, so the first colour covers 4 columns and
    // each later one 5. Size 0 draws a colour for every column.
    for (int32_t c = 0; c < Len; ++c) {
        if (counter == Size)
            col = pick();
        // Each fibre runs from row 0 to row H, with its ends offset by the shifts of rows 1 and H
        // - 1. For slope 3.615 and H = 20 these are 4 and 69, so dx = 65 and dy = 20, and 65
        // pixels are drawn along x.
        draw(X + c + Shift(Slope, 1), 0, X + c + Shift(Slope, H - 1), H, col);
        counter = counter + 1 > Size ? 0 : counter + 1;
    }
}

TEST_F(YarnFixture, ChineFibresAreTheLinesDrawnInOrder)
{
    // Four slots with repeats 1 to 4 make a pool of several entries, so a different draw from
    // Random usually gives a visibly different colour.
    YarnColorCount = 4;
    for (int j = 0; j < 4; ++j) {
        YarnColors[j] = MakeYarnColorSlot(LabPixel(static_cast<uint8_t>(40 * j + 10), 128, 128), 0);
        YarnColorRepeats[j] = j + 1;
    }
    ASSERT_TRUE(BuildChineRows(0));
    FillChinePool(0);
    struct {
        int32_t w, h, X, Len;
        float slope;
        int32_t size, H;
    } cases[] = {
        {400, 20, 0, 108, 3.615f, 4, 20},    // a section of a long picture
        {108, 20, 0, 108, 3.615f, 4, 20},    // one section as wide as the picture
        {50, 20, 30, 120, 3.615f, 1, 20},    // more fibres than columns
        {300, 20, 17, 90, 40.5f, 7, 20},     // steep twist: long lines wrapping
        {80, 20, 5, 60, 0.3f, 0, 20},        // nearly upright fibres
        {90, 25, 10, 40, -2.5f, 3, 20},      // leaning the other way, taller picture
        {37, 20, 0, 37, 123.0f, 20, 20},     // lines many times the picture wide
    };
    for (auto& c : cases) {
        // The background's fourth byte is 0, so any pixel that only one routine draws shows up as
        // a byte difference.
        auto fast = Plain(c.w, c.h, LabPixel(1, 2, 3, 0));
        auto naive = Plain(c.w, c.h, LabPixel(1, 2, 3, 0));
        // Both routines restart from seed 555, so equal pictures mean the same colours were chosen
        // for the same columns.
        platform::RandSeed = 555;
        DrawChineLines(*fast, c.X, c.Len, c.slope, c.size, c.H);
        platform::RandSeed = 555;
        NaiveChineLines(*naive, c.X, c.Len, c.slope, c.size, c.H);
        EXPECT_EQ(Bytes(*fast), Bytes(*naive)) << c.w << " " << c.Len << " " << c.slope;
    }
}

TEST_F(YarnFixture, ChineSquaresAreTheLargeTilingShrunk)
{
    YarnColorCount = 3;
    for (int j = 0; j < 3; ++j) {
        YarnColors[j] = MakeYarnColorSlot(LabPixel(static_cast<uint8_t>(50 * j + 20), 128, 128), 0);
        YarnColorRepeats[j] = 2;
    }
    ASSERT_TRUE(BuildChineRows(0));
    FillChinePool(0);
    for (auto [len, size, X] : {std::tuple{108, 4, 0}, {50, 1, 13}, {37, 20, 90}, {20, 3, 5}}) {
        auto pic = Plain(120, 20, 0);
        platform::RandSeed = 77;
        DrawChineSquares(*pic, X, len, size);
        // The reference: a picture four times as large tiled with squares,
        // column by column, then sampled at every fourth pixel.
        platform::RandSeed = 77;
        // The reference picture is four times larger each way. A square of size s therefore covers
        // s / 4 output pixels: size 4 gives one pixel and size 20 gives five.
        const int tw = 4 * len, th = 80;
        std::vector<uint32_t> big(static_cast<size_t>(tw) * th);
        // The bounds use <=, so a partial or even empty last column and row of squares is still
        // visited. Each visit consumes one random draw, which keeps the colour sequence aligned
        // with DrawChineSquares. For len 108 and size 4 that is 109 x 21 draws.
        for (int ci = 0; ci <= tw / size; ++ci)
            for (int ri = 0; ri <= th / size; ++ri) {
                const uint32_t col = ChinePool[platform::Random(ChinePoolCount)].Base;
                for (int y = ri * size; y < std::min(th, (ri + 1) * size); ++y)
                    for (int x = ci * size; x < std::min(tw, (ci + 1) * size); ++x)
                        big[static_cast<size_t>(y) * tw + x] = col;
            }
        // Only every fourth reference pixel is compared. The output is written from column X and
        // wraps at the picture's 120 columns.
        for (int y = 0; y < 20; ++y)
            for (int c = 0; c < len; ++c)
                ASSERT_EQ(Px(*pic, (X + c) % 120, y), big[static_cast<size_t>(4 * y) * tw + 4 * c])
                    << len << " " << size << " at " << c << "," << y;
    }
}

TEST_F(YarnFixture, UntwistedAndGradientSections)
{
    YarnContrast = 20;
    YarnColors[0] = MakeYarnColorSlot(LabPixel(100, 0, 200), 20);
    YarnColors[1] = MakeYarnColorSlot(LabPixel(200, 100, 100), 20);

    auto pic = Plain(30, 20, 0);
    // Rows 0 to 4 take the light colour, rows 16 to 19 the dark one, and the middle rows the base.
    // Column 5, just past the wrapped section, must stay at the background 0.
    DrawStraightSection(*pic, 25, 10, 0, 20); // wraps to columns 25..29 and 0..4
    for (int y = 0; y < 20; ++y) {
        const uint32_t want = y < 5 ? YarnColors[0].Light : (y > 15 ? YarnColors[0].Dark : YarnColors[0].Base);
        EXPECT_EQ(Px(*pic, 27, y), want) << y;
        EXPECT_EQ(Px(*pic, 4, y), want) << y;
        EXPECT_EQ(Px(*pic, 5, y), 0u) << y;
    }

    // From slot 0 at the first column to slot 1 at the last.
    DrawGradientSection(*pic, 0, 11, 1, 0, 20);
    EXPECT_EQ(Px(*pic, 0, 10), YarnColors[0].Base);
    EXPECT_EQ(Px(*pic, 10, 10), YarnColors[1].Base);
    // The middle of 11 columns is the halfway blend of each byte: (100 + 200) / 2 = 150, (0 + 100)
    // / 2 = 50, and (200 + 100) / 2 = 150.
    EXPECT_EQ(Px(*pic, 5, 10), LabPixel(150, 50, 150));
    // Rows away from the middle move the first byte by the contrast of 20: row 0 reaches 170 and
    // row 19 reaches 130.
    EXPECT_EQ(Px(*pic, 5, 0), LabPixel(170, 50, 150));
    EXPECT_EQ(Px(*pic, 5, 19), LabPixel(130, 50, 150));

    // The twisted gradient: lighter on top, darker below, with its stripes.
    auto tw = Plain(60, 20, 0);
    // A 30-column twisted gradient with slope 0 over a 60-column picture. Column 30, outside it,
    // must stay at the background 0.
    DrawTwistedGradientSection(*tw, 0, 30, 0.0f, 1, 0, 20);
    EXPECT_EQ(Px(*tw, 0, 10), DarkerPixel(YarnColors[0].Base, 20)); // first stripe column, made darker
    EXPECT_EQ(Px(*tw, 29, 10), LighterPixel(YarnColors[1].Base, 20)); // last stripe column, made lighter
    EXPECT_EQ(Px(*tw, 29, 2), LighterPixel(YarnColors[1].Base, 20));
    EXPECT_EQ(Px(*tw, 0, 2), YarnColors[0].Base); // top stripe: the light body made darker
    EXPECT_EQ(Px(*tw, 29, 18), YarnColors[1].Base); // bottom stripe: the dark body made lighter
    EXPECT_EQ(Px(*tw, 30, 10), 0u);

    // The stripes of a chiné section on a plain picture (e = 10 for 30 columns).
    const uint32_t g = LabPixel(100, 128, 128);
    for (int mode : {0, 2}) {
        auto st = Plain(40, 20, g);
        // Stripe width e = round(30 / 3) = 10, the same band layout as the one-colour test. Mode 2
        // leaves the middle rows unshaded.
        ShadeTwistStripes(*st, 0, 30, 0.0f, mode, 20);
        EXPECT_EQ(Px(*st, 9, 3), g);
        EXPECT_EQ(Px(*st, 10, 3), LighterPixel(g, 20));
        EXPECT_EQ(Px(*st, 29, 3), LighterPixel(g, 20));
        EXPECT_EQ(Px(*st, 30, 3), g);
        EXPECT_EQ(Px(*st, 0, 10), mode == 2 ? g : DarkerPixel(g, 20));
        EXPECT_EQ(Px(*st, 15, 10), g);
        EXPECT_EQ(Px(*st, 25, 10), mode == 2 ? g : LighterPixel(g, 20));
        EXPECT_EQ(Px(*st, 25, 17), g);
    }
}

TEST_F(YarnFixture, FixedSeedGivesTheSamePictureForEveryKind)
{
    // Kinds 0 to 4 are each given component pictures, so kinds that need them can build. The same
    // seed must give byte-identical pictures on both runs.
    for (int kind = 0; kind <= 4; ++kind) {
        SetUp();
        YarnType = kind;
        SetColours(3);
        SetRepeat(1, 2);
        for (int j = 0; j < 3; ++j)
            ComponentYarnImages[j] = Plain(150, 20, LabPixel(static_cast<uint8_t>(80 + 40 * j), 128, 128));
        std::vector<uint8_t> first;
        for (int run = 0; run < 2; ++run) {
            platform::RandSeed = 2024;
            ASSERT_TRUE(BuildYarnImage()) << kind;
            if (run == 0)
                first = Bytes(*CurrentYarnPicture);
            else
                EXPECT_EQ(Bytes(*CurrentYarnPicture), first) << "kind " << kind;
        }
        EXPECT_FALSE(first.empty());
    }
}

TEST_F(YarnFixture, InvariantsHoldUnderManySeeds)
{
    // Settings vary with the seed. Seed 5, for example, gives 2 colours, repeat 3 for slot 0,
    // fibres off, spacing 2 and direction 1, with random seed 39595.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        for (int kind = 0; kind <= 3; ++kind) {
            SetUp();
            YarnType = kind;
            SetColours(1 + seed % 4);
            SetRepeat(0, 1 + seed % 3);
            YarnEditors.FibreCB = seed % 2 == 0;
            YarnEditors.EspacementEdit = seed % 3;
            YarnEditors.RG_sens_fil = seed % 2;
            platform::RandSeed = seed * 7919;
            ASSERT_TRUE(BuildYarnImage());
            const TDibImage& pic = *CurrentYarnPicture;
            // Every pixel of the finished picture must carry 255 in its fourth byte, whatever the
            // kind or settings.
            for (int32_t y = 0; y < pic.GetHeight(); ++y)
                for (int32_t x = 0; x < pic.GetWidth(); ++x)
                    ASSERT_EQ(Alpha(Px(pic, x, y)), 255) << "kind " << kind << " seed " << seed << " at " << x
                                                         << "," << y;
            if (kind == ykChine) {
                // As drawn, every chiné pixel is the base colour of a slot in use.
                std::set<uint32_t> pool;
                for (int j = 0; j < YarnColorCount; ++j)
                    pool.insert(YarnColors[j].Base);
                // The export picture is checked because it is the one as drawn, while the current
                // picture may be scattered.
                const TDibImage& drawn = *ExportYarnPicture;
                for (int32_t y = 0; y < drawn.GetHeight(); ++y)
                    for (int32_t x = 0; x < drawn.GetWidth(); ++x)
                        ASSERT_TRUE(pool.count(Px(drawn, x, y))) << seed << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(YarnFixture, ScatterTakesPixelsFromWithinItsRadius)
{
    const int32_t w = 57, h = 20;
    auto src = Plain(w, h, 0);
    // Each source pixel stores its own x in L and y in A. A destination pixel therefore shows
    // which source pixel it was taken from. The 57-column width keeps x inside one byte.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            SetPx(*src, x, y, LabPixel(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7));
    for (auto [radius, amount] : {std::pair{6, 6}, {10, 10}, {1, 20}}) {
        TDibImage dst;
        platform::RandSeed = static_cast<uint32_t>(radius * 31 + amount);
        ScatterPixels(*src, dst, radius, amount);
        ASSERT_EQ(dst.GetWidth(), w);
        int moved = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t p = Px(dst, x, y);
                // dx and dy are the offsets the scatter applied to this pixel.
                const int dx = L8(p) - x, dy = A8(p) - y;
                // R1, R2 below 2 x radius: offsets from -radius to radius - 1, clamped.
                ASSERT_GE(dx, -radius);
                ASSERT_LT(dx, radius);
                ASSERT_GE(dy, -radius);
                ASSERT_LT(dy, radius);
                moved += (dx || dy) ? 1 : 0;
            }
        EXPECT_GT(moved, 0);
        if (amount >= 20) {
            // Amount 20 at radius 1 must move more than a third of the 1140 pixels, that is more
            // than 380.
            EXPECT_GT(moved, w * h / 3);
        }
    }
    // Amount 0 copies the picture.
    TDibImage copy;
    // Amount 0 must copy the source unchanged.
    ScatterPixels(*src, copy, 6, 0);
    EXPECT_EQ(Bytes(copy), Bytes(*src));
}

TEST_F(YarnFixture, BlendColorSteps)
{
    struct {
        uint32_t a, b;
        int32_t i, n;
        uint32_t want;
    } cases[] = {
        {LabPixel(0, 0, 0, 0), LabPixel(10, 10, 10), 1, 4, LabPixel(2, 2, 2)}, // 2.5 -> 2
        {LabPixel(0, 0, 0), LabPixel(10, 10, 10), 3, 4, LabPixel(8, 8, 8)},    // 7.5 -> 8
        {LabPixel(200, 50, 9), LabPixel(100, 60, 9), 5, 10, LabPixel(150, 55, 9)},
        {LabPixel(200, 50, 9), LabPixel(100, 60, 9), 10, 10, LabPixel(100, 60, 9)},
        {LabPixel(30, 40, 50), LabPixel(90, 0, 255), 0, 0, LabPixel(30, 40, 50)}, // a gradient of one pixel
    };
    // Each byte is blended as a + (b - a) x i / n and rounded. The halves 2.5 and 7.5 go to 2 and
    // 8, which is consistent with rounding to the even neighbour. With n = 0 the first colour is
    // returned rather than dividing by zero.
    for (auto c : cases)
        EXPECT_EQ(BlendColor(c.a, c.b, c.i, c.n), c.want) << c.i << "/" << c.n;
}

TEST_F(YarnFixture, FinishingRoutines)
{
    // Half a sine wave of round(A x 2.55): 50 % gives 128 in the middle.
    auto pic = Plain(3, 2, LabPixel(20, 1, 2));
    SetPx(*pic, 1, 1, LabPixel(20, 1, 2, 0)); // background stays
    // round(50 x 2.55) = round(127.5) = 128 is added at the middle column, giving 20 + 128 = 148.
    // The edge columns, at the ends of the half wave, get nothing.
    AddSineBrightness(*pic, 50);
    EXPECT_EQ(Px(*pic, 0, 0), LabPixel(20, 1, 2));
    EXPECT_EQ(Px(*pic, 1, 0), LabPixel(148, 1, 2));
    EXPECT_EQ(Px(*pic, 2, 0), LabPixel(20, 1, 2));
    EXPECT_EQ(Px(*pic, 1, 1), LabPixel(20, 1, 2, 0));
    auto one = Plain(1, 20, LabPixel(250, 1, 2));
    AddSineBrightness(*one, 100); // one pixel wide: no division by zero
    EXPECT_EQ(L8(Px(*one, 0, 5)), 250);
    auto bright = Plain(5, 1, LabPixel(250, 1, 2));
    // 250 plus a peak of 255 is clamped to 255 at the middle of five columns.
    AddSineBrightness(*bright, 100);
    EXPECT_EQ(L8(Px(*bright, 2, 0)), 255);

    // Mirror reverses every row.
    auto m = Plain(4, 2, 0);
    for (int x = 0; x < 4; ++x)
        SetPx(*m, x, 1, LabPixel(static_cast<uint8_t>(x), 0, 0));
    // Row 1 holds 0 to 3 in L before mirroring and 3 to 0 after.
    MirrorYarnPicture(*m);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(L8(Px(*m, x, 1)), 3 - x);
}

TEST_F(YarnFixture, LengthIrregularity)
{
    // Each pixel stores its column in L and its row in A, so the stretched sections show where
    // every output pixel came from.
    auto pic = Plain(100, 20, 0);
    for (int32_t x = 0; x < 100; ++x)
        for (int32_t y = 0; y < 20; ++y)
            SetPx(*pic, x, y, LabPixel(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255));
    int32_t count = 5;
    platform::RandSeed = 7;
    // Count is passed in and out: here all 5 sections fit, so it comes back unchanged.
    ApplyLengthIrregularity(*pic, 40, count);
    EXPECT_EQ(count, 5);
    // The first section is the picture itself, each further one between 80 %
    // and 120 % of it; every section shows the whole picture stretched.
    const int32_t w = pic->GetWidth();
    EXPECT_GE(w, 100 + 4 * 80);
    EXPECT_LE(w, 100 + 4 * 120);
    for (int32_t x = 0; x < 100; ++x)
        EXPECT_EQ(L8(Px(*pic, x, 3)), x);
    EXPECT_EQ(A8(Px(*pic, w - 1, 19)), 19);
    // Column 100 starts the second section and shows source column 0. The last column shows source
    // column 99 and source row 19, so each section spans the whole picture.
    EXPECT_EQ(L8(Px(*pic, 100, 0)), 0);
    EXPECT_EQ(L8(Px(*pic, w - 1, 0)), 99);

    // Too long: fewer sections, and the count used comes back.
    auto longPic = Plain(5000, 20, LabPixel(1, 2, 3));
    count = 40;
    // 40 sections of about 5000 pixels would far exceed 60,000, so fewer are made and their number
    // is written back into count.
    ApplyLengthIrregularity(*longPic, 10, count);
    EXPECT_LT(count, 40);
    EXPECT_GE(count, 1);
    EXPECT_LE(longPic->GetWidth(), 60000);

    // A picture longer than the limit by itself is kept as it is.
    auto huge = Plain(70000, 20, LabPixel(1, 2, 3));
    count = 20;
    // The picture alone is over the limit, so it is left as it is and count becomes 1.
    ApplyLengthIrregularity(*huge, 25, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(huge->GetWidth(), 70000);
}

TEST_F(YarnFixture, IrregularityInTheBuilderUpdatesTheSectionCount)
{
    // Ten colours at 800 percent zoom make a repeat long enough that 40 sections could not fit.
    // The builder must write the lower count back into F_Irregularite.
    YarnZoomPercent = 800; // 8 times longer: 20 sections would pass 60,000 pixels
    SetColours(10);
    YarnEditors.F_Irregularite = 40;
    YarnEditors.fil_irregularite_Longueur = 100;
    ASSERT_TRUE(BuildYarnImage());
    EXPECT_LT(YarnEditors.F_Irregularite, 40);
    EXPECT_LE(CurrentYarnPicture->GetWidth(), 60000);
    EXPECT_EQ(ExportYarnPicture->GetHeight(), 20);
}

TEST_F(YarnFixture, WizardKindsKeepOrAskForTheirPicture)
{
    // A fancy yarn without a drawn picture is refused.
    YarnType = ykFancy;
    WizardYarnPicture = std::make_unique<TDibImage>();
    // An empty wizard picture counts as missing for the fancy kind.
    EXPECT_FALSE(BuildYarnImage());
    EXPECT_EQ(dialogs.LastText(), MsgCreateFancyYarn.French);

    // With one, the yarn picture is its copy, with the core limits as body rows.
    WizardYarnPicture = Plain(40, 30, LabPixel(70, 128, 128));
    CoreLimitUp = 25;
    CoreLimitDown = 4;
    // The picture is copied as it is. YarnTopRow takes CoreLimitDown (4) and YarnBottomRow takes
    // CoreLimitUp (25).
    ASSERT_TRUE(BuildYarnImage());
    EXPECT_EQ(Bytes(*CurrentYarnPicture), Bytes(*WizardYarnPicture));
    EXPECT_EQ(YarnTopRow, 4);
    EXPECT_EQ(YarnBottomRow, 25);
    EXPECT_EQ(Bytes(*ExportYarnPicture), Bytes(*WizardYarnPicture));

    // A textured yarn without a wizard picture asks for a file: cancel stops.
    YarnType = ykTexture;
    WizardYarnPicture.reset();
    const size_t shown = dialogs.messages.size();
    // No file name is queued in the dialog stub, so the file request is cancelled. The build then
    // stops without showing any further message.
    EXPECT_FALSE(BuildYarnImage());
    EXPECT_EQ(dialogs.messages.size(), shown);

    // A 24-bit file: black is background, every other colour yarn; the
    // picture is taken into Lab through the printer profile.
    auto printer = IdentityProfile();
    YarnPrinterProfile = printer.get();
    testsupport::TempDir dir;
    TDibImage bmp;
    ASSERT_TRUE(imaging::NewDib24(&bmp, 3, 2));
    bmp.ScanLine(0)[0] = 9;      // blue of (0, 0)
    bmp.ScanLine(1)[3 + 2] = 77; // red of (1, 1)
    ASSERT_TRUE(bmp.SaveToFile(dir.File("t.bmp")));
    dialogs.fileNames.push_back(dir.File("t.bmp"));
    // The queued file is loaded and converted through the identity printer profile. Black pixel
    // (1, 0) becomes background with fourth byte 0, and the two coloured pixels get 255.
    ASSERT_TRUE(BuildYarnImage());
    EXPECT_EQ(CurrentYarnPicture->GetWidth(), 3);
    EXPECT_EQ(Alpha(Px(*CurrentYarnPicture, 0, 0)), 255);
    EXPECT_EQ(Alpha(Px(*CurrentYarnPicture, 1, 0)), 0);
    EXPECT_EQ(Alpha(Px(*CurrentYarnPicture, 1, 1)), 255);
    EXPECT_EQ(Px(*CurrentYarnPicture, 0, 0), LabPixel(0, 0, 9, 255));
    EXPECT_EQ(Px(*CurrentYarnPicture, 1, 1), LabPixel(77, 0, 0, 255));
    YarnPrinterProfile = nullptr;
    // The loaded file is also kept as TextureSourcePicture, at its original width of 3.
    ASSERT_TRUE(TextureSourcePicture);
    EXPECT_EQ(TextureSourcePicture->GetWidth(), 3);

    // Space dye and slub keep the wizard's picture; without one they refuse.
    YarnType = ykSpaceDye;
    // Space dye takes its picture from CurrentYarnPicture. With none it refuses with its own
    // message, while slub keeps the 30-column picture given to it.
    CurrentYarnPicture.reset();
    EXPECT_FALSE(BuildYarnImage());
    EXPECT_EQ(dialogs.LastText(), MsgCreateSpaceDyeYarn.French);
    CurrentYarnPicture = Plain(30, 20, LabPixel(40, 128, 128));
    YarnType = ykSlub;
    ASSERT_TRUE(BuildYarnImage());
    EXPECT_EQ(CurrentYarnPicture->GetWidth(), 30);
}

TEST_F(YarnFixture, ProfileConversionsAndTheScreenCopy)
{
    auto display = IdentityProfile();
    auto printer = IdentityProfile();
    auto pic = Plain(5, 3, LabPixel(10, 20, 30, 200));
    SetPx(*pic, 4, 2, LabPixel(1, 2, 3, 0));

    YarnDisplayProfile = display.get();
    YarnPrinterProfile = printer.get();
    // With identity profiles each of the three conversions swaps bytes 0 and 2 of every pixel and
    // keeps byte 3, including a background pixel.
    for (auto convert : {&ConvertLabToDisplayRGB, &ConvertLabToPrinterRGB, &ConvertRGBToLab}) {
        TDibImage copy;
        copy.Assign(pic.get());
        ASSERT_TRUE(convert(copy));
        EXPECT_EQ(Px(copy, 0, 0), LabPixel(30, 20, 10, 200)); // byte 3 kept
        EXPECT_EQ(Px(copy, 4, 2), LabPixel(3, 2, 1, 0));
    }
    TDibImage empty;
    // A picture with no image converts successfully, doing nothing.
    EXPECT_TRUE(ConvertLabToDisplayRGB(empty));

    // The yarn view gets the picture converted for the screen.
    std::vector<uint8_t> shown;
    // The view callback receives the screen copy. It must equal the Lab picture with bytes 0 and 2
    // swapped in each pixel, while the current picture itself stays in Lab.
    ShowYarnPicture = [&](TDibImage& d) { shown = Bytes(d); };
    ASSERT_TRUE(BuildYarnImage());
    std::vector<uint8_t> want = Bytes(*CurrentYarnPicture);
    for (size_t i = 0; i < want.size(); i += 4)
        std::swap(want[i], want[i + 2]);
    EXPECT_EQ(shown, want);

    // Without a profile the conversion fails with its message.
    YarnDisplayProfile = nullptr;
    YarnPrinterProfile = nullptr;
    // With no profiles the conversion fails, shows MsgProfileConversionFailed and leaves the
    // pixels unchanged.
    EXPECT_FALSE(ConvertLabToDisplayRGB(*pic));
    EXPECT_EQ(dialogs.LastText(), MsgProfileConversionFailed.French);
    EXPECT_EQ(Px(*pic, 0, 0), LabPixel(10, 20, 30, 200));
}

TEST_F(YarnFixture, ImpossibleSettingsAreRefused)
{
    struct {
        const char* what;
        void (*set)();
        const TMainMessage* msg;
    } cases[] = {
        {"count 0", [] { YarnEditors.fil_titre = 0; }, &MsgBadYarnGeometry},
        {"negative count", [] { YarnEditors.fil_titre = -5; }, &MsgBadYarnGeometry},
        {"twist 0", [] { YarnEditors.fil_torsion = 0; }, &MsgBadYarnGeometry},
        {"material factor 0", [] { YarnEditors.fil_densite = 0; }, &MsgBadYarnGeometry},
        {"plies 0", [] { YarnEditors.RetorsEdit = 0; }, &MsgBadYarnGeometry},
        {"no calibration", [] { data::ScreenCalibrationWidth = 0; }, &MsgBadYarnGeometry},
        {"repeat 0", [] { SetRepeat(0, 0); }, &MsgNoColorRepeat},
        {"negative repeat", [] { SetRepeat(0, -4); }, &MsgNoColorRepeat},
        {"enormous picture", [] { YarnEditors.fil_torsion = 1; YarnZoomPercent = 800; YarnEditors.fil_titre = 1e9; },
         &MsgYarnPictureTooLarge},
    };
    // Each impossible setting is tried on kinds 0 to 4 from a fresh fixture. Component picture 0
    // is supplied, so the refusal must come from the setting and its own message.
    for (auto& c : cases) {
        for (int kind = 0; kind <= 4; ++kind) {
            SetUp();
            YarnType = kind;
            ComponentYarnImages[0] = Plain(50, 20, LabPixel(50, 128, 128));
            c.set();
            EXPECT_FALSE(BuildYarnImage()) << c.what << " kind " << kind;
            EXPECT_EQ(dialogs.LastText(), c.msg->French) << c.what << " kind " << kind;
        }
    }
}

TEST_F(YarnFixture, EditorRangesNeverHangOrCrash)
{
    // Every kind, every editor at its extremes (one at a time), and a few
    // extreme counts and twists at the largest zoom.
    struct TSetting {
        const char* name;
        std::function<void(double)> set;
    };
    // There are 18 settings with 48 values in all. Each value is tried on kinds 0 to 8, giving 432
    // builds, each from a fresh fixture with one setting changed.
    std::vector<std::pair<TSetting, std::vector<double>>> sweep = {
        {{"fil_nbcolor", [](double v) { YarnEditors.fil_nbcolor = v; fil_nbcolorValueChanged(); }}, {0, 1, 10, 11}},
        {{"RetorsEdit", [](double v) { YarnEditors.RetorsEdit = v; }}, {1, 10}},
        {{"ContrastEdit", [](double v) { YarnEditors.ContrastEdit = int(v); ContrastEditChange(); }}, {1, 100}},
        {{"RondeurEdit", [](double v) { YarnEditors.RondeurEdit = int(v); }}, {0, 100}},
        {{"PrelavageEdit", [](double v) { YarnEditors.DelavableCB = true; YarnEditors.PrelavageEdit = int(v); }},
         {0, 100}},
        {{"fil_irregularite_Longueur", [](double v) { YarnEditors.fil_irregularite_Longueur = int(v); }}, {0, 100}},
        {{"F_Irregularite", [](double v) { YarnEditors.F_Irregularite = int(v); }}, {0, 1, 40}},
        {{"Edit_TailleCarreau", [](double v) { YarnEditors.Edit_TailleCarreau = int(v); }}, {0, 1, 20}},
        {{"EspacementEdit", [](double v) { YarnEditors.EspacementEdit = int(v); }}, {0, 100}},
        {{"multico_random_max", [](double v) { YarnEditors.multico_random_max = int(v); }}, {0, 1, 20}},
        {{"multico_rapport", [](double v) { YarnEditors.multico_rapport = int(v); }}, {0, 1, 10}},
        {{"space_rapport", [](double v) { YarnEditors.space_rapport = int(v); }}, {0, 1, 20}},
        {{"repeats", [](double v) { for (int i = 0; i < 10; ++i) SetRepeat(i, int(v)); }}, {1, 100, 255}},
        {{"zoom", [](double v) { YarnZoomPercent = int(v); }}, {30, 800}},
        {{"count Nm", [](double v) { YarnEditors.fil_titre = v; }}, {0.01, 1000, 1e6}},
        {{"twist", [](double v) { YarnEditors.fil_torsion = int(v); }}, {1, 10000, 1000000}},
        {{"material factor", [](double v) { YarnEditors.fil_densite = v; }}, {0.01, 1e5}},
        {{"twist direction", [](double v) { YarnEditors.RG_sens_fil = int(v); }}, {0, 1, 2, 7}},
    };
    for (auto& [setting, values] : sweep) {
        for (double v : values) {
            for (int kind = 0; kind <= 8; ++kind) {
                SetUp();
                YarnType = kind;
                SetColours(3);
                for (int j = 0; j < 10; ++j)
                    ComponentYarnImages[j] = Plain(120, 20, LabPixel(90, 128, 128));
                // Kinds 5 and above are given a current picture, and every kind a wizard picture,
                // so that these kinds do not refuse for lack of a picture.
                if (kind >= 5)
                    CurrentYarnPicture = Plain(64, 20, LabPixel(90, 128, 128));
                WizardYarnPicture = Plain(64, 20, LabPixel(90, 128, 128));
                setting.set(v);
                const bool built = BuildYarnImage();
                // A build must either produce a picture within MaxYarnPictureWidth or refuse with
                // at least one message shown. Neither path may hang or crash.
                if (built) {
                    ASSERT_TRUE(CurrentYarnPicture && CurrentYarnPicture->HasImage()) << setting.name << " " << v;
                    EXPECT_LE(CurrentYarnPicture->GetWidth(), MaxYarnPictureWidth);
                } else {
                    EXPECT_FALSE(dialogs.messages.empty()) << setting.name << " " << v << " kind " << kind;
                }
            }
        }
    }
}
