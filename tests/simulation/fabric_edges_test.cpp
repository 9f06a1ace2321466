// Fabric edges: scaling for screen and print, tinting, drawing into bands.

#include "simulation/FabricEdges.h"

#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"
#include "data/DataModule.h"
#include "data/EffectSettings.h"
#include "data/Settings.h"
#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"
#include "tests/IdentityGrid.h"
#include "simulation/TintLabImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace simulation;

namespace {

uint32_t Px(const imaging::TDibImage& p, int x, int y) { return reinterpret_cast<const uint32_t*>(p.ScanLine(y))[x]; }
void SetPx(imaging::TDibImage& p, int x, int y, uint32_t v) { reinterpret_cast<uint32_t*>(p.ScanLine(y))[x] = v; }

// Picture W x H whose pixel (x, y) is Tag + x + 16 y in its low bytes, byte 3 255.
void Make(imaging::TDibImage& p, int w, int h, uint32_t tag)
{
    ASSERT_TRUE(imaging::NewDib32(&p, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPx(p, x, y, 0xFF000000u | (tag + uint32_t(x) + 16u * uint32_t(y)));
}

class FabricEdges : public ::testing::Test {
protected:
    void SetUp() override
    {
        data::ScreenCalibrationWidth = 50;
        BackgroundColour = 0xFFFFFF;
        Make(data::FabricEdgePictures[EdgeUp], 256, 16, 0x100000);
        Make(data::FabricEdgePictures[EdgeDown], 256, 16, 0x200000);
        Make(data::FabricEdgePictures[EdgeLeft], 16, 256, 0x300000);
        Make(data::FabricEdgePictures[EdgeRight], 16, 256, 0x400000);
    }
    void TearDown() override
    {
        for (auto& p : data::FabricEdgePictures)
            p.FreeImage();
        BackgroundColour = 0xFFFFFF;
        data::PrinterProfile = nullptr;
    }
    static const imaging::TDibImage& Scaled(int slot) { return data::FabricEdgePictures[size_t(ScaledEdges + slot)]; }
    static std::pair<int, int> SizeOf(int slot)
    {
        return {Scaled(slot).HasImage() ? Scaled(slot).GetWidth() : 0,
                Scaled(slot).HasImage() ? std::abs(Scaled(slot).GetHeight()) : 0};
    }
};

TEST(FabricEdgeSize, SidesAndEndsExchangeTheirNumbers)
{
    struct Case { int w, h; bool side; float sx, sy; bool ok; int nw, nh; };
    const Case cases[] = {
        {16, 256, true, 600, 600, true, 146, 2340},   // 16 x 3.9 / 256 x 600 = 146.25
        {256, 16, false, 600, 600, true, 2340, 146},
        {16, 256, true, 152.4f, 152.4f, true, 37, 594},
        {16, 256, true, 2, 600, false, 0, 0},         // 0.49 rounds to no column: not drawn
        {16, 256, true, 600, 0.1f, false, 0, 0},      // no row
        {16, 256, true, INFINITY, 600, false, 0, 0},  // a zero-sized print rectangle
        {16, 256, true, NAN, 600, false, 0, 0},
        {16, 256, true, 1e12f, 1e12f, false, 0, 0},   // absurd scale: left out, not allocated
        {0, 256, true, 600, 600, false, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t nw = -1, nh = -1;
        EXPECT_EQ(ScaledEdgeSize(c.w, c.h, c.side, c.sx, c.sy, nw, nh), c.ok) << c.sx << " " << c.sy;
        EXPECT_EQ(nw, c.nw) << c.sx;
        EXPECT_EQ(nh, c.nh) << c.sx;
    }
}

TEST_F(FabricEdges, ScreenAndPrintScalingStretchTheWholePicture)
{
    // Screen: D = 3810 / 50 = 76.2; a band 200 wide and 100 high shown in a
    // 100 x 50 rectangle: sx = sy = 152.4.
    ScaleEdgesForScreen(imaging::Rect(0, 0, 100, 50), 200, 100);
    EXPECT_EQ(SizeOf(EdgeLeft), std::make_pair(37, 594));
    EXPECT_EQ(SizeOf(EdgeRight), std::make_pair(37, 594));
    EXPECT_EQ(SizeOf(EdgeUp), std::make_pair(594, 37));
    EXPECT_EQ(SizeOf(EdgeDown), std::make_pair(594, 37));
    // Nearest source pixel of the whole picture: corners stay corners.
    const auto& left = Scaled(EdgeLeft);
    EXPECT_EQ(Px(left, 0, 0), Px(data::FabricEdgePictures[EdgeLeft], 0, 0));
    EXPECT_EQ(Px(left, 36, 593), Px(data::FabricEdgePictures[EdgeLeft], 15, 255));
    EXPECT_EQ(Px(left, 18, 297), Px(data::FabricEdgePictures[EdgeLeft], 18 * 16 / 37, 297 * 256 / 594));

    // Print: 240 x 120 pixels over 10 x 5 cm: sx = 240 / 4 = 60, sy = 120 / 2 = 60.
    ScaleEdgesForPrint(240, 120, 5.0, 10.0);
    EXPECT_EQ(SizeOf(EdgeLeft), std::make_pair(15, 234)); // 14.625, 234
    EXPECT_EQ(SizeOf(EdgeUp), std::make_pair(234, 15));

    // A scale that rounds an edge to nothing leaves it empty; a zero print size too.
    ScaleEdgesForPrint(2, 120, 5.0, 10.0);
    EXPECT_EQ(SizeOf(EdgeLeft), std::make_pair(0, 0));
    ScaleEdgesForPrint(240, 120, 0.0, 0.0);
    EXPECT_EQ(SizeOf(EdgeUp), std::make_pair(0, 0));
    FreeScaledEdges();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Scaled(i).HasImage());
}

TEST_F(FabricEdges, ABackgroundColourTintsCopiesNotTheOriginals)
{
    // A profile whose grid maps RGB (r, g, b) to Lab bytes (r, g, b).
    colour::TCMProfile profile;
    profile.RGBToLabInterp = testsupport::IdentityGrid();
    profile.SelectConverters();
    data::PrinterProfile = &profile;
    uint8_t L = 0, a = 0, b = 0;
    profile.RGBToLabBytes(0x33, 0x99, 0xCC, L, a, b);

    BackgroundColour = 0xCC9933; // red 0x33 in the low byte
    const uint32_t original = Px(data::FabricEdgePictures[EdgeLeft], 5, 7);
    ScaleEdgesForPrint(240, 120, 5.0, 10.0);
    ASSERT_TRUE(Scaled(EdgeLeft).HasImage());
    const uint32_t tinted = Px(Scaled(EdgeLeft), 0, 0);
    const uint32_t source = Px(data::FabricEdgePictures[EdgeLeft], 0, 0);
    EXPECT_EQ(tinted & 0xFF, (source & 0xFF) * L / 255);
    EXPECT_EQ((tinted >> 8) & 0xFF, a);
    EXPECT_EQ((tinted >> 16) & 0xFF, b);
    EXPECT_EQ(tinted >> 24, 255u);
    EXPECT_EQ(Px(data::FabricEdgePictures[EdgeLeft], 5, 7), original);

    // Plain white: the pictures as they are.
    BackgroundColour = 0xFFFFFF;
    ScaleEdgesForPrint(240, 120, 5.0, 10.0);
    EXPECT_EQ(Px(Scaled(EdgeLeft), 0, 0), source);

    // Without a profile nothing is tinted.
    imaging::TDibImage p;
    Make(p, 2, 2, 0x10);
    EXPECT_FALSE(TintLabImage(p, 0x123456, nullptr));
    EXPECT_EQ(Px(p, 1, 1), 0xFF000000u | (0x10u + 1 + 16));
}

TEST_F(FabricEdges, DrawnIntoBandsAtTheirPlaces)
{
    // Small scaled edges put in place directly: left and right 2 x 3, up and
    // down 3 x 2; one transparent pixel in the left picture.
    auto& pics = data::FabricEdgePictures;
    Make(pics[ScaledEdges + EdgeLeft], 2, 3, 0x300000);
    Make(pics[ScaledEdges + EdgeRight], 2, 3, 0x400000);
    Make(pics[ScaledEdges + EdgeUp], 3, 2, 0x100000);
    Make(pics[ScaledEdges + EdgeDown], 3, 2, 0x200000);
    SetPx(pics[ScaledEdges + EdgeLeft], 1, 1, 0x00300011u);

    // Fabric rows 0..9 (OutputHeight 10 given as the last row); a band of rows 5..9, 8 wide.
    const uint32_t blank = 0xEE000000u;
    for (bool economic : {false, true}) {
        imaging::TBitmap32 band(8, 5);
        band.Clear(blank);
        DrawEdges(band, 5, 10, economic);
        // Left picture row (5 + i) mod 3 from column 0.
        EXPECT_EQ(band.Pixel(0, 0), 0xFF300000u + 0 + 16 * 2); // row 5 -> picture row 2
        EXPECT_EQ(band.Pixel(1, 1), 0xFF300000u + 1 + 16 * 0); // row 6 -> picture row 0
        EXPECT_EQ(band.Pixel(1, 2), blank);                    // row 7 -> row 1: byte 3 is 0
        EXPECT_EQ(band.Pixel(2, 0), blank);
        // Right picture: its last column on the band's last column, unless economic view.
        EXPECT_EQ(band.Pixel(7, 0), economic ? blank : 0xFF400000u + 1 + 16 * 2);
        EXPECT_EQ(band.Pixel(6, 1), economic ? blank : 0xFF400000u + 0 + 16 * 0);
        // Down picture: its last row on row 10 (outside this band), row 0 on row 9,
        // repeated every 3 columns across the band.
        EXPECT_EQ(band.Pixel(3, 4), 0xFF200000u + 0);
        EXPECT_EQ(band.Pixel(4, 4), 0xFF200000u + 1);
        EXPECT_EQ(band.Pixel(6, 4), 0xFF200000u + 0);
        EXPECT_EQ(band.Pixel(3, 3), blank);
    }
    // The first band takes the up picture on its first rows, across the band.
    imaging::TBitmap32 first(8, 5);
    first.Clear(blank);
    DrawEdges(first, 0, 10, false);
    EXPECT_EQ(first.Pixel(4, 0), 0xFF100000u + 1);
    EXPECT_EQ(first.Pixel(5, 1), 0xFF100000u + 2 + 16);
    EXPECT_EQ(first.Pixel(4, 2), blank);

    // The same through a bottom-up DIB band: rows are counted from the top.
    imaging::TDibImage dib;
    ASSERT_TRUE(imaging::NewDib32(&dib, 8, 5));
    DrawEdges(dib, 0, 10, false);
    EXPECT_EQ(Px(dib, 4, 0), 0xFF100000u + 1);

    // An edge scaled to nothing draws nothing (and ends).
    pics[ScaledEdges + EdgeUp].FreeImage();
    first.Clear(blank);
    DrawEdges(first, 0, 10, false);
    EXPECT_EQ(first.Pixel(4, 0), blank);
}

} // namespace
