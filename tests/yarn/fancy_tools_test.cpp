// The fancy-yarn wizard's painting and colouring tools over small pictures
// with known pixels. Through the identity display profile the Lab bytes
// (L, a8, b8) show as R = L, G = a8, B = b8, so shaded colours can be read
// straight from the pixels.

#include "yarn/FancyTools.h"

#include "IdentityGrid.h"
#include "YarnTestSupport.h"
#include "imaging/ZDataBitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace yarn;

namespace {

using yarntest::Px;
using yarntest::SetPx;

// Pixel values as B, G, R, A bytes: Bgra(r, g, b, a).
constexpr uint32_t Bgra(uint8_t R, uint8_t G, uint8_t B, uint8_t A)
{
    return uint32_t(B) | (uint32_t(G) << 8) | (uint32_t(R) << 16) | (uint32_t(A) << 24);
}
// Windows colours ($00BBGGRR).
constexpr int32_t WinColor(uint8_t R, uint8_t G, uint8_t B) { return int32_t(R) | (int32_t(G) << 8) | (int32_t(B) << 16); }


// A bottom-up 32-bit picture, as the wizard keeps them, filled with Fill.
std::unique_ptr<imaging::TZDataBitMap> Picture(int32_t w, int32_t h, uint32_t Fill)
{
    auto p = std::make_unique<imaging::TZDataBitMap>();
    p->CreateMemoryImage(w, h, imaging::pf32bit, false);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            SetPx(*p, x, y, Fill);
    return p;
}

// The picture as rows of characters: '.' for a pixel equal to Base, '#' else.
std::vector<std::string> Map(const imaging::TZBitmap& p, uint32_t Base)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < p.Height(); ++y) {
        std::string r;
        for (int32_t x = 0; x < p.Width(); ++x)
            r += Px(p, x, y) == Base ? '.' : '#';
        rows.push_back(r);
    }
    return rows;
}

class FancyTools : public ::testing::Test {
protected:
    void SetUp() override { Ramp.Build(Lab[1], Lab[2], Profile.get()); }
    std::unique_ptr<colour::TCMProfile> Profile = testsupport::IdentityDisplayProfile();
    TLabBytes Lab{100, 140, 90};
    TLightnessRamp Ramp;
};

} // namespace

TEST_F(FancyTools, GreyValuesAndSkeleton)
{
    EXPECT_EQ(FancyGrey(255, 255, 255), 255);
    EXPECT_EQ(FancyGrey(255, 0, 0), 60);
    EXPECT_EQ(FancyGrey(0, 255, 0), 173);
    EXPECT_EQ(FancyGrey(0, 0, 255), 20);
    EXPECT_EQ(FancyGrey(0, 0, 0), 0);

    auto p = Picture(3, 2, Bgra(9, 9, 9, 0));
    SetPx(*p, 0, 0, Bgra(255, 0, 0, 255));
    SetPx(*p, 1, 0, Bgra(0, 255, 0, 255));
    SetPx(*p, 2, 1, Bgra(0, 0, 255, 128));
    EXPECT_EQ(MakeGreySkeleton(*p), (60 + 173 + 20) / 3);
    EXPECT_EQ(Px(*p, 0, 0), Bgra(60, 60, 60, 255));
    EXPECT_EQ(Px(*p, 1, 0), Bgra(173, 173, 173, 255));
    EXPECT_EQ(Px(*p, 2, 1), Bgra(20, 20, 20, 128));
    EXPECT_EQ(Px(*p, 2, 0), Bgra(255, 255, 255, 0)) << "background turns white, stays transparent";

    auto empty = Picture(2, 2, Bgra(1, 2, 3, 0));
    EXPECT_EQ(MakeGreySkeleton(*empty), 0) << "no yarn pixel: no mean, no division by zero";
    imaging::TZDataBitMap none;
    EXPECT_EQ(MakeGreySkeleton(none), 0);
}

TEST_F(FancyTools, LightnessRampFollowsTheProfile)
{
    for (int L : {0, 37, 128, 255}) {
        EXPECT_EQ(Ramp.RGB[size_t(L) * 3], L);
        EXPECT_EQ(Ramp.RGB[size_t(L) * 3 + 1], 140);
        EXPECT_EQ(Ramp.RGB[size_t(L) * 3 + 2], 90);
    }
    EXPECT_EQ(LabToWindowsColor(Lab, Profile.get()), WinColor(100, 140, 90));
    // Without a profile the sRGB fallback: white is white.
    EXPECT_EQ(LabToWindowsColor({255, 128, 128}, nullptr), WinColor(255, 255, 255));
}

TEST_F(FancyTools, ShadedLightnessClampsAndKeepsTheMeanAtL8)
{
    struct Case {
        int32_t Grey, BaseGrey, Offset;
        int Expected;
    } cases[] = {
        {128, 128, 0, 100},   // a pixel of exactly the mean grey gets the chosen L8
        {138, 128, 0, 110},   // lighter than the mean by 10
        {128, 128, 25, 125},  // the offset lightens
        {128, 128, -255, 0},  // clamped below
        {255, 20, 255, 255},  // clamped above
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShadedLightness(c.Grey, 100, c.BaseGrey, c.Offset), c.Expected)
            << c.Grey << " " << c.BaseGrey << " " << c.Offset;
}

TEST_F(FancyTools, BrushRadiusAndRectangle)
{
    struct Case {
        double Size;
        int32_t Radius;
    } cases[] = {{11, 5}, {1, 0}, {0, 0}, {2.9, 1}, {3.9, 1}, {100, 50}, {-4, 0},
                 {std::numeric_limits<double>::quiet_NaN(), 0}, {1e300, 500000}};
    for (const auto& c : cases)
        EXPECT_EQ(BrushRadius(c.Size), c.Radius) << c.Size;
    EXPECT_EQ(BrushRect(10, 20, 5), imaging::Rect(5, 15, 15, 25));
}

TEST_F(FancyTools, PlainBrushDiscs)
{
    const uint32_t base = Bgra(1, 2, 3, 255);
    struct Case {
        const char* Name;
        int32_t X, Y, Radius;
        std::vector<std::string> Expected;
        imaging::TRect Changed;
    } cases[] = {
        {"single pixel for r = 0", 2, 1, 0, {".....", "..#..", ".....", ".....", "....."}, {2, 1, 2, 1}},
        {"disc of diameter 5", 2, 2, 2, {"..#..", ".###.", "#####", ".###.", "..#.."}, {0, 0, 4, 4}},
        {"clipped at the corner", 0, 0, 2, {"###..", "##...", "#....", ".....", "....."}, {0, 0, 2, 2}},
        {"clipped at the far edge", 5, 4, 2, {".....", ".....", ".....", "....#", "...##"}, {3, 2, 4, 4}},
    };
    for (const auto& c : cases) {
        auto p = Picture(5, 5, base);
        imaging::TRect changed;
        ASSERT_TRUE(PaintBrushDisc(*p, c.X, c.Y, c.Radius, WinColor(200, 100, 50), 255, &changed)) << c.Name;
        EXPECT_EQ(Map(*p, base), c.Expected) << c.Name;
        EXPECT_EQ(changed, c.Changed) << c.Name;
    }
    // Drawing gives the colour with alpha 255, cleaning the background colour
    // with alpha 0.
    auto p = Picture(5, 5, Bgra(1, 2, 3, 0));
    PaintBrushDisc(*p, 2, 2, 1, WinColor(200, 100, 50), 255);
    EXPECT_EQ(Px(*p, 2, 2), Bgra(200, 100, 50, 255));
    PaintBrushDisc(*p, 2, 2, 0, WinColor(7, 8, 9), 0);
    EXPECT_EQ(Px(*p, 2, 2), Bgra(7, 8, 9, 0));
    EXPECT_EQ(Px(*p, 2, 1), Bgra(200, 100, 50, 255));
    // Wholly outside: nothing.
    EXPECT_FALSE(PaintBrushDisc(*p, -3, 2, 2, 0, 255));
    EXPECT_FALSE(PaintBrushDisc(*p, 2, 7, 2, 0, 255));
    imaging::TZDataBitMap none;
    EXPECT_FALSE(PaintBrushDisc(none, 0, 0, 3, 0, 255));
}

TEST_F(FancyTools, ShadedBrushLeavesBackgroundAlone)
{
    // The skeleton: a grey yarn band on rows 1 to 3, background elsewhere.
    auto shade = Picture(5, 5, Bgra(255, 255, 255, 0));
    for (int32_t y = 1; y <= 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            SetPx(*shade, x, y, Bgra(uint8_t(120 + 4 * x), uint8_t(120 + 4 * x), uint8_t(120 + 4 * x), 255));
    auto work = Picture(5, 5, Bgra(1, 2, 3, 0));
    for (int32_t y = 1; y <= 3; ++y)
        for (int32_t x = 0; x < 5; ++x)
            SetPx(*work, x, y, Bgra(10, 20, 30, 255));
    SetPx(*work, 2, 2, Bgra(10, 20, 30, 77)); // alpha stays as it is

    ASSERT_TRUE(PaintShadedDisc(*work, *shade, 2, 2, 2, Lab[0], Ramp, 128, 0));
    EXPECT_EQ(Px(*work, 2, 0), Bgra(1, 2, 3, 0)) << "background inside the disc untouched";
    EXPECT_EQ(Px(*work, 2, 4), Bgra(1, 2, 3, 0));
    // Grey 128 at column 2 is the mean: L = L8.
    EXPECT_EQ(Px(*work, 2, 2), Bgra(100, 140, 90, 77));
    EXPECT_EQ(Px(*work, 0, 2), Bgra(100 - 8, 140, 90, 255));
    EXPECT_EQ(Px(*work, 4, 2), Bgra(100 + 8, 140, 90, 255));
    EXPECT_EQ(Px(*work, 0, 1), Bgra(10, 20, 30, 255)) << "outside the disc";

    // A skeleton smaller than the picture (made before the picture grew):
    // pixels beyond it are left alone instead of read past its end.
    auto small = Picture(2, 2, Bgra(128, 128, 128, 255));
    auto work2 = Picture(5, 5, Bgra(1, 2, 3, 255));
    ASSERT_TRUE(PaintShadedDisc(*work2, *small, 2, 2, 2, Lab[0], Ramp, 128, 0));
    EXPECT_EQ(Px(*work2, 1, 1), Bgra(100, 140, 90, 255));
    EXPECT_EQ(Px(*work2, 2, 2), Bgra(1, 2, 3, 255));
}

TEST_F(FancyTools, CoreCleaningFillsEveryColumnOfAJump)
{
    const uint32_t yarn = Bgra(50, 60, 70, 255);
    const int32_t fond = WinColor(255, 255, 255);
    struct Case {
        const char* Name;
        int32_t From, To, Y;
        bool Above;
        std::vector<std::string> Expected;
    } cases[] = {
        {"above, jump right", 1, 4, 1, true, {".####..", ".####..", ".......", "......."}},
        {"above, jump left", 4, 1, 1, true, {".####..", ".####..", ".......", "......."}},
        {"below", 2, 3, 2, false, {".......", ".......", "..##...", "..##..."}},
        {"clipped to the picture", -5, 20, 0, true, {"#######", ".......", ".......", "......."}},
    };
    for (const auto& c : cases) {
        auto p = Picture(7, 4, yarn);
        imaging::TRect changed;
        ASSERT_TRUE(CleanCoreColumns(*p, c.From, c.To, c.Y, c.Above, fond, &changed)) << c.Name;
        EXPECT_EQ(Map(*p, yarn), c.Expected) << c.Name;
    }
    auto p = Picture(7, 4, yarn);
    imaging::TRect changed;
    CleanCoreColumns(*p, 1, 4, 1, true, fond, &changed);
    EXPECT_EQ(changed, imaging::Rect(1, 0, 4, 1));
    EXPECT_EQ(Px(*p, 3, 0), Bgra(255, 255, 255, 0));
    // A row outside the picture or columns all outside: nothing.
    EXPECT_FALSE(CleanCoreColumns(*p, 1, 4, 4, true, fond));
    EXPECT_FALSE(CleanCoreColumns(*p, 1, 4, -1, false, fond));
    EXPECT_FALSE(CleanCoreColumns(*p, 8, 9, 1, true, fond));
}

TEST_F(FancyTools, BackgroundFillWithTolerance)
{
    // Row 0: yarn of nearly one colour, not connected to each other; row 1:
    // another colour and a pixel already of the background colour.
    auto make = [] {
        auto p = Picture(5, 2, Bgra(200, 0, 0, 255));
        SetPx(*p, 0, 0, Bgra(100, 100, 100, 255));
        SetPx(*p, 2, 0, Bgra(109, 91, 100, 255));
        SetPx(*p, 4, 0, Bgra(110, 100, 100, 255));
        SetPx(*p, 0, 1, Bgra(255, 255, 255, 255));
        return p;
    };
    const uint32_t filled = Bgra(255, 255, 255, 0);
    struct Case {
        const char* Name;
        int32_t X, Y, Tolerance;
        int64_t Count;
        std::vector<std::string> Expected; // '#' filled
    } cases[] = {
        {"tolerance 10: strictly less per channel", 0, 0, 10, 2, {"#.#..", "....."}},
        {"tolerance 11 takes the difference of 10", 0, 0, 11, 3, {"#.#.#", "....."}},
        {"tolerance 0 fills nothing", 0, 0, 0, 0, {".....", "....."}},
        {"the whole picture, connected or not", 1, 0, 1, 6, {".#.#.", ".####"}},
        {"a pixel of the background colour: nothing", 0, 1, 255, 0, {".....", "....."}},
        {"outside the picture: nothing", 5, 0, 255, 0, {".....", "....."}},
    };
    for (const auto& c : cases) {
        auto p = make();
        EXPECT_EQ(BackgroundFill(*p, c.X, c.Y, c.Tolerance, WinColor(255, 255, 255)), c.Count) << c.Name;
        std::vector<std::string> got;
        for (int32_t y = 0; y < 2; ++y) {
            std::string r;
            for (int32_t x = 0; x < 5; ++x)
                r += Px(*p, x, y) == filled ? '#' : '.';
            got.push_back(r);
        }
        EXPECT_EQ(got, c.Expected) << c.Name;
    }
}

TEST_F(FancyTools, FlatAndShadedFillsTouchOnlyYarnPixels)
{
    // Row 0: yarn of colour c, one pixel of c that is background, one yarn
    // pixel of another colour; row 1 the same colours with other alphas.
    auto make = [] {
        auto p = Picture(4, 2, Bgra(40, 40, 40, 255));
        SetPx(*p, 1, 0, Bgra(40, 40, 40, 0));
        SetPx(*p, 2, 0, Bgra(90, 40, 40, 255));
        SetPx(*p, 3, 1, Bgra(42, 38, 40, 200));
        return p;
    };
    {
        auto p = make();
        EXPECT_EQ(FlatFill(*p, 0, 0, 5, WinColor(1, 2, 3)), 6);
        EXPECT_EQ(Px(*p, 0, 0), Bgra(1, 2, 3, 255));
        EXPECT_EQ(Px(*p, 1, 0), Bgra(40, 40, 40, 0)) << "background left alone";
        EXPECT_EQ(Px(*p, 2, 0), Bgra(90, 40, 40, 255)) << "outside the tolerance";
        EXPECT_EQ(Px(*p, 3, 1), Bgra(1, 2, 3, 200)) << "alpha unchanged";
        EXPECT_EQ(FlatFill(*p, 0, 0, 0, WinColor(9, 9, 9)), 0) << "tolerance 0";
        EXPECT_EQ(FlatFill(*p, -1, 0, 50, WinColor(9, 9, 9)), 0) << "outside";
    }
    {
        // The reference: a grey copy whose column x has grey 120 + 4x.
        auto p = make();
        auto ref = Picture(4, 2, 0);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 4; ++x)
                SetPx(*ref, x, y, Bgra(uint8_t(120 + 4 * x), uint8_t(120 + 4 * x), uint8_t(120 + 4 * x), 255));
        // Mean 128, offset 4: column 2 (grey 128) gets L8 + 4.
        EXPECT_EQ(ShadedFill(*p, *ref, 0, 0, 5, Lab[0], Ramp, 128, 4), 6);
        EXPECT_EQ(Px(*p, 0, 0), Bgra(100 - 8 + 4, 140, 90, 255));
        EXPECT_EQ(Px(*p, 3, 1), Bgra(100 + 4 + 4, 140, 90, 200));
        EXPECT_EQ(Px(*p, 1, 0), Bgra(40, 40, 40, 0));
        EXPECT_EQ(Px(*p, 2, 0), Bgra(90, 40, 40, 255));
        // A reference smaller than the picture: the pixels beyond it stay.
        auto q = make();
        auto small = Picture(1, 1, Bgra(128, 128, 128, 255));
        ShadedFill(*q, *small, 0, 0, 5, Lab[0], Ramp, 128, 0);
        EXPECT_EQ(Px(*q, 0, 0), Bgra(100, 140, 90, 255));
        EXPECT_EQ(Px(*q, 0, 1), Bgra(40, 40, 40, 255));
    }
}

TEST_F(FancyTools, RecolouringFromTheSkeleton)
{
    auto work = Picture(3, 1, Bgra(5, 5, 5, 255));
    SetPx(*work, 2, 0, Bgra(5, 5, 5, 0));
    auto shade = Picture(3, 1, Bgra(255, 255, 255, 0));
    SetPx(*shade, 0, 0, Bgra(128, 128, 128, 255));
    SetPx(*shade, 1, 0, Bgra(200, 200, 200, 255));

    RecolourFromSkeleton(*work, *shade, Lab[0], Ramp, 128, 0);
    EXPECT_EQ(Px(*work, 0, 0), Bgra(100, 140, 90, 255)) << "the mean grey with offset 0 gives L8";
    EXPECT_EQ(Px(*work, 1, 0), Bgra(172, 140, 90, 255));
    EXPECT_EQ(Px(*work, 2, 0), Bgra(5, 5, 5, 0)) << "background of the skeleton left alone";

    RecolourFromSkeleton(*work, *shade, Lab[0], Ramp, 128, -50);
    EXPECT_EQ(Px(*work, 0, 0), Bgra(50, 140, 90, 255));
    RecolourFromSkeleton(*work, *shade, Lab[0], Ramp, 128, 255);
    EXPECT_EQ(Px(*work, 1, 0), Bgra(255, 140, 90, 255)) << "clamped";
}

TEST_F(FancyTools, BackgroundColourAndPipette)
{
    auto p = Picture(2, 1, Bgra(10, 20, 30, 255));
    SetPx(*p, 1, 0, Bgra(1, 1, 1, 0));
    SetBackgroundColor(*p, WinColor(7, 8, 9));
    EXPECT_EQ(Px(*p, 0, 0), Bgra(10, 20, 30, 255));
    EXPECT_EQ(Px(*p, 1, 0), Bgra(7, 8, 9, 0));
    EXPECT_EQ(PixelWindowsColor(*p, 0, 0), WinColor(10, 20, 30));
    EXPECT_EQ(PixelWindowsColor(*p, 2, 0), 0);
    // Rows count from the top whatever the storage order.
    auto td = std::make_unique<imaging::TZDataBitMap>();
    td->CreateMemoryImage(1, 2, imaging::pf32bit, true);
    SetPx(*td, 0, 0, Bgra(1, 2, 3, 255));
    SetPx(*td, 0, 1, Bgra(4, 5, 6, 255));
    EXPECT_EQ(PixelWindowsColor(*td, 0, 1), WinColor(4, 5, 6));
    EXPECT_EQ(td->Bits()[0], 3) << "a top-down picture stores its top row first";
    auto bu = Picture(1, 2, Bgra(1, 2, 3, 255));
    SetPx(*bu, 0, 1, Bgra(4, 5, 6, 255));
    EXPECT_EQ(bu->Bits()[0], 6) << "a bottom-up one its bottom row";
}
