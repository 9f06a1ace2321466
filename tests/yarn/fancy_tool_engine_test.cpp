// The fancy-yarn wizard's tools driven through their mouse events, with the
// undo brackets recorded, and the colouring steps.

#include "yarn/FancyToolEngine.h"

#include "IdentityGrid.h"
#include "YarnTestSupport.h"
#include "data/YarnModel.h"
#include "imaging/ZDataBitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace yarn;
using platform::mbLeft;
using platform::ssLeft;

namespace {

using yarntest::Px;
using yarntest::SetPx;

// Packs the channels so that blue sits in the low byte and alpha in the high byte, the B, G, R, A
// byte order of a 32-bit pixel; for example Bgra(90, 105, 50, 255) gives 0xFF5A6932.
constexpr uint32_t Bgra(uint8_t R, uint8_t G, uint8_t B, uint8_t A)
{
    return uint32_t(B) | (uint32_t(G) << 8) | (uint32_t(R) << 16) | (uint32_t(A) << 24);
}

// Copies the whole pixel block so that two states of a picture can be compared byte for byte, for
// instance to show that a click changed nothing.
std::vector<uint8_t> Bytes(const imaging::TZBitmap& p)
{
    return std::vector<uint8_t>(p.Bits(), p.Bits() + p.PixelBlockSize());
}

// Every pixel is derived from its coordinates: R = 40 + 10x, G = 100 + y, B = 50, opaque. The
// engine's callbacks only record what they are given. Log gains "U" for each undo save and "R" for
// each redo save, Rects and Dirty keep each invalidation, and Overlays counts overlay repaints.
class FancyToolEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At the last column, x = 19, R = 40 + 190 = 230, so no channel wraps past 255.
        Work.CreateMemoryImage(20, 10, imaging::pf32bit, false);
        for (int32_t y = 0; y < 10; ++y)
            for (int32_t x = 0; x < 20; ++x)
                SetPx(Work, x, y, Bgra(uint8_t(40 + 10 * x), uint8_t(100 + y), 50, 255));
        E.Profile = Profile.get();
        E.SaveUndoState = [this] { Log += "U"; };
        E.SaveRedoState = [this] { Log += "R"; };
        E.InvalidateImageRect = [this](const imaging::TRect& r, bool pixels) {
            Rects.push_back(r);
            Dirty.push_back(pixels);
        };
        E.RepaintOverlays = [this] { ++Overlays; };
        // The limit tools write these shared values, so they are reset here to keep one test's
        // limit clicks out of another's expectations.
        CoreLimitUp = 0;
        CoreLimitDown = 0;
    }
    // The work and shown pictures are the same bitmap, so what a tool paints can be read straight
    // back; tests that need a shade or fill reference add it to a copy of this set.
    TFancyToolPictures Pics()
    {
        TFancyToolPictures p;
        p.WorkPicture = &Work;
        p.ShownPicture = &Work;
        return p;
    }
    // The release passes 0 as the shift state because the button is no longer held.
    void Click(double x, double y)
    {
        E.MouseDown(Pics(), mbLeft, ssLeft, x, y);
        E.MouseUp(Pics(), mbLeft, 0, x, y);
    }
    std::unique_ptr<colour::TCMProfile> Profile = testsupport::IdentityDisplayProfile();
    imaging::TZDataBitMap Work;
    TFancyToolEngine E;
    std::string Log;
    std::vector<imaging::TRect> Rects;
    std::vector<bool> Dirty; // whether each rectangle's pixels changed
    int Overlays = 0;
};

} // namespace

TEST_F(FancyToolEngineTest, ToolsAreExclusive)
{
    E.ToggleTool(TFancyTool::Crayon);
    EXPECT_EQ(E.Tool, TFancyTool::Crayon);
    E.ToggleTool(TFancyTool::Fill);
    EXPECT_EQ(E.Tool, TFancyTool::Fill) << "checking one unchecks the other";
    E.ToggleTool(TFancyTool::Fill);
    EXPECT_EQ(E.Tool, TFancyTool::None) << "clicking the checked one unchecks it";

    imaging::TZDataBitMap empty;
    // The shadow-keeping switch is offered only for a picture that exists and holds an image.
    EXPECT_FALSE(TFancyToolEngine::KeepShadowsEnabled(nullptr));
    EXPECT_FALSE(TFancyToolEngine::KeepShadowsEnabled(&empty));
    EXPECT_TRUE(TFancyToolEngine::KeepShadowsEnabled(&Work));
}

// Only the clicks that change pixels bracket themselves with an undo save and then a redo save
// ("UR"). Limit, pipette and no-tool clicks, and fills outside the picture, leave the log empty.
// After every click the bracket must be closed again.
TEST_F(FancyToolEngineTest, ClicksThatRecordNothingLeaveTheUndoRingAlone)
{
    struct Case {
        TFancyTool Tool;
        double X, Y;
        const char* Log;
    } cases[] = {
        {TFancyTool::LimitUp, 3.7, 4.9, ""},
        {TFancyTool::LimitDown, 3, 8, ""},
        {TFancyTool::Pipette, 5, 5, ""},
        {TFancyTool::Fill, 25, 5, ""},          // outside the picture
        {TFancyTool::ShadowedFill, 5, -1, ""},  // outside the picture
        {TFancyTool::None, 5, 5, ""},
        {TFancyTool::Fill, 5, 5, "UR"},
        {TFancyTool::Crayon, 5, 5, "UR"},
        {TFancyTool::CleanUp, 5, 5, "UR"},
    };
    for (const auto& c : cases) {
        // Clearing the log for each case makes every expectation see only that case's saves.
        Log.clear();
        E.Tool = c.Tool;
        Click(c.X, c.Y);
        EXPECT_EQ(Log, c.Log) << int(c.Tool);
        EXPECT_FALSE(E.UndoOpen());
    }
    EXPECT_EQ(CoreLimitUp, 4) << "truncated toward zero";
    EXPECT_EQ(CoreLimitDown, 8);
    // The pipette ran before the later fill, crayon and cleaning cases changed the pixel at (5,5),
    // so it reads the fixture's original colour there.
    EXPECT_EQ(E.PinceauColor, 0x0032695A) << "R 90, G 105, B 50 as 0x00BBGGRR";
}

// Moving with a limit tool stores the cursor row even outside the picture, but asks for an overlay
// repaint only while that row lies on the 10-row picture.
TEST_F(FancyToolEngineTest, LimitToolsFollowTheCursorRow)
{
    E.Tool = TFancyTool::LimitUp;
    E.MouseMove(Pics(), 0, 3, 6.5);
    EXPECT_EQ(E.CursorRow, 6);
    EXPECT_EQ(Overlays, 1);
    E.MouseMove(Pics(), 0, 3, 12);
    EXPECT_EQ(E.CursorRow, 12);
    EXPECT_EQ(Overlays, 1) << "below the picture: no repaint";
    E.MouseMove(Pics(), 0, 3, -0.5);
    EXPECT_EQ(E.CursorRow, 0) << "-0.5 truncates toward zero";
}

// The press at (2, 5) only records its column. The single move to (9, 4) is expected to clean
// columns 2 through 9 from the top down to row 4, while row 5 of the press stays as it was.
TEST_F(FancyToolEngineTest, CleaningStrokeCleansEveryColumnItJumps)
{
    E.Tool = TFancyTool::CleanUp;
    E.FondColor = 0x00FFFFFF;
    E.MouseDown(Pics(), mbLeft, ssLeft, 2, 5);
    EXPECT_EQ(E.LastCleanColumn, 2);
    E.MouseMove(Pics(), ssLeft, 9, 4);   // jumps seven columns at once
    E.MouseMove(Pics(), ssLeft, 9, 8);   // same column: nothing
    E.MouseMove(Pics(), 0, 14, 4);       // button up: nothing
    E.MouseUp(Pics(), mbLeft, 0, 14, 4);
    EXPECT_EQ(Log, "UR");
    // Releasing forgets the column, so a later stroke does not join up with this one.
    EXPECT_EQ(E.LastCleanColumn, -1);
    for (int32_t x = 0; x < 20; ++x)
        for (int32_t y = 0; y < 10; ++y) {
            const bool cleaned = x >= 2 && x <= 9 && y <= 4;
            // A cleaned pixel takes FondColor 0x00FFFFFF with alpha 0, which as B, G, R, A is
            // white and transparent.
            EXPECT_EQ(Px(Work, x, y) == Bgra(255, 255, 255, 0), cleaned) << x << "," << y;
        }
    ASSERT_FALSE(Rects.empty());
    EXPECT_EQ(Rects.front(), imaging::Rect(2, 0, 9, 4));
    EXPECT_TRUE(Dirty.front());

    // Below the core, going left.
    E.Tool = TFancyTool::CleanDown;
    // Below the core, the press at column 15 and the move to column 12 are expected to clean
    // column 13 from row 7 down. Row 6 keeps R = 40 + 130 and G = 106, and column 16, right of the
    // press, keeps R = 200 and G = 109.
    E.MouseDown(Pics(), mbLeft, ssLeft, 15, 7);
    E.MouseMove(Pics(), ssLeft, 12, 7);
    E.MouseUp(Pics(), mbLeft, 0, 12, 7);
    EXPECT_EQ(Px(Work, 13, 9), Bgra(255, 255, 255, 0));
    EXPECT_EQ(Px(Work, 13, 6), Bgra(40 + 130, 106, 50, 255));
    EXPECT_EQ(Px(Work, 16, 9), Bgra(40 + 160, 109, 50, 255));
}

// Moves with the button held but no press on the layer first must neither paint nor open an undo
// bracket, for every painting tool.
TEST_F(FancyToolEngineTest, DragEnteringWithTheButtonDownPaintsNothing)
{
    const auto before = Bytes(Work);
    for (TFancyTool t : {TFancyTool::CleanUp, TFancyTool::Crayon, TFancyTool::Clean}) {
        E.Tool = t;
        E.MouseMove(Pics(), ssLeft, 5, 5);
        E.MouseMove(Pics(), ssLeft, 9, 5);
    }
    EXPECT_EQ(Bytes(Work), before);
    EXPECT_EQ(Log, "");
}

TEST_F(FancyToolEngineTest, BrushStrokesPaintAndMoveTheOutline)
{
    E.Tool = TFancyTool::Crayon;
    E.BrushSize = 5; // radius 2
    E.PinceauColor = 0x00030201;
    E.MouseMove(Pics(), 0, 10, 5);
    // The outline is the cursor position plus or minus the radius 2: (10 ± 2, 5 ± 2).
    EXPECT_EQ(E.BrushRectangle, imaging::Rect(8, 3, 12, 7));
    EXPECT_EQ(Px(Work, 10, 5), Bgra(140, 105, 50, 255)) << "moving without the button paints nothing";
    E.MouseDown(Pics(), mbLeft, ssLeft, 10, 5);
    E.MouseMove(Pics(), ssLeft, 10, 5);
    E.MouseMove(Pics(), ssLeft, 12, 5);
    E.MouseUp(Pics(), mbLeft, 0, 12, 5);
    // PinceauColor 0x00030201 is R 1, G 2, B 3 as 0x00BBGGRR. The disc centred at (12, 5) reaches
    // (14, 5) and (12, 3), but not (12, 2), which keeps R = 160 and G = 102.
    EXPECT_EQ(Px(Work, 10, 5), Bgra(1, 2, 3, 255));
    EXPECT_EQ(Px(Work, 14, 5), Bgra(1, 2, 3, 255));
    EXPECT_EQ(Px(Work, 12, 3), Bgra(1, 2, 3, 255));
    EXPECT_EQ(Px(Work, 12, 2), Bgra(160, 102, 50, 255));
    EXPECT_EQ(Log, "UR");
    // The last repaint covers the outline's old and new rectangles.
    ASSERT_GE(Rects.size(), 2u);
    EXPECT_EQ(Rects[Rects.size() - 2], imaging::Rect(8, 3, 12, 7));
    EXPECT_FALSE(Dirty[Dirty.size() - 2]) << "the old outline: overlays only";
    EXPECT_EQ(Rects.back(), imaging::Rect(10, 3, 14, 7));
    EXPECT_TRUE(Dirty.back());
    // A move without the button makes the last invalidation cover only the outline, with no pixel
    // change.
    E.MouseMove(Pics(), 0, 4, 4);
    EXPECT_FALSE(Dirty.back()) << "moving without painting repaints the outline only";

    // Cleaning with the brush: background colour, transparent.
    E.Tool = TFancyTool::Clean;
    E.FondColor = 0x00090807;
    E.BrushSize = 1; // one pixel
    // With brush size 1 the move to (0.9, 0.9) still falls on pixel (0, 0). That pixel takes
    // FondColor 0x00090807 (R 7, G 8, B 9) with alpha 0, while (1, 0) keeps R = 50 and G = 100.
    E.MouseDown(Pics(), mbLeft, ssLeft, 0, 0);
    E.MouseMove(Pics(), ssLeft, 0.9, 0.9);
    E.MouseUp(Pics(), mbLeft, 0, 0, 0);
    EXPECT_EQ(Px(Work, 0, 0), Bgra(7, 8, 9, 0));
    EXPECT_EQ(Px(Work, 1, 0), Bgra(50, 100, 50, 255));
}

TEST_F(FancyToolEngineTest, ShadedBrushNeedsTheSkeletonAndTheSwitch)
{
    // In the skeleton, rows 0 to 4 are background (white, transparent) and rows 5 to 9 are yarn of
    // grey 128, equal to BaseGrey.
    imaging::TZDataBitMap shade;
    shade.CreateMemoryImage(20, 10, imaging::pf32bit, false);
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            SetPx(shade, x, y, y < 5 ? Bgra(255, 255, 255, 0) : Bgra(128, 128, 128, 255));
    E.Tool = TFancyTool::Crayon;
    E.BrushSize = 3;
    E.Lab = {90, 140, 60};
    E.PinceauColor = 0x00030201;
    auto pics = Pics();
    pics.ShadeReference = &shade;
    pics.BaseGrey = 128;

    // Switch off: the plain brush.
    E.MouseDown(pics, mbLeft, ssLeft, 3, 5);
    E.MouseMove(pics, ssLeft, 3, 5);
    E.MouseUp(pics, mbLeft, 0, 3, 5);
    // With the switch off, the brush paints (3, 4) even though the skeleton marks that pixel as
    // background.
    EXPECT_EQ(Px(Work, 3, 4), Bgra(1, 2, 3, 255));

    // Switch on: the mean grey gives L8; background of the skeleton untouched.
    E.KeepShadowsChecked = true;
    E.MouseDown(pics, mbLeft, ssLeft, 10, 5);
    E.MouseMove(pics, ssLeft, 10, 5);
    E.MouseUp(pics, mbLeft, 0, 10, 5);
    // Grey 128 equals BaseGrey, so L stays at E.Lab's 90. Through the identity profile this shows
    // as R 90, G 140, B 60. Pixel (10, 4), which is background in the skeleton, keeps R = 140 and
    // G = 104.
    EXPECT_EQ(Px(Work, 10, 5), Bgra(90, 140, 60, 255));
    EXPECT_EQ(Px(Work, 10, 4), Bgra(140, 104, 50, 255));

    // Switch on but no skeleton (disabled): the plain brush.
    pics.ShadeReference = nullptr;
    E.MouseDown(pics, mbLeft, ssLeft, 16, 5);
    E.MouseMove(pics, ssLeft, 16, 5);
    E.MouseUp(pics, mbLeft, 0, 16, 5);
    EXPECT_EQ(Px(Work, 16, 4), Bgra(1, 2, 3, 255));
}

TEST_F(FancyToolEngineTest, FillsThroughTheMouse)
{
    // A background of one colour round a yarn band on rows 3 to 6.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            SetPx(Work, x, y, y >= 3 && y <= 6 ? Bgra(uint8_t(100 + x), 80, 60, 255) : Bgra(10, 200, 10, 255));
    E.FondColor = 0x00FFFFFF;
    E.Tool = TFancyTool::Fill;
    E.Tolerance = 20.9;
    // The fill reaches (19, 9) although the yarn band separates it from the click, so the
    // background fill is not limited to connected pixels. The band's G differs from the clicked
    // pixel by 120, far beyond the tolerance, so the band stays.
    Click(4, 1);
    EXPECT_EQ(Px(Work, 4, 0), Bgra(255, 255, 255, 0));
    EXPECT_EQ(Px(Work, 19, 9), Bgra(255, 255, 255, 0));
    EXPECT_EQ(Px(Work, 4, 4), Bgra(104, 80, 60, 255));
    const auto after = Bytes(Work);
    Click(4, 1); // now of the background colour: nothing changes
    EXPECT_EQ(Bytes(Work), after);

    // Flat fill of the yarn within the tolerance of the clicked pixel.
    E.Tool = TFancyTool::ShadowedFill;
    E.KeepShadow = false;
    E.Lab = {30, 120, 200};
    E.Tolerance = 5;
    // The clicked pixel has R = 110. With tolerance 5, only R from 106 to 114 passes the strict
    // per-channel test, which covers columns 6 to 14. Column 15 (R 115, a difference of exactly 5)
    // stays, and the white background is not yarn, so it is skipped.
    Click(10, 4);
    EXPECT_EQ(Px(Work, 10, 6), Bgra(30, 120, 200, 255));
    EXPECT_EQ(Px(Work, 14, 6), Bgra(30, 120, 200, 255));
    EXPECT_EQ(Px(Work, 15, 6), Bgra(115, 80, 60, 255));
    EXPECT_EQ(Px(Work, 10, 0), Bgra(255, 255, 255, 0));

    // Shaded fill from the fill reference made when the tool is switched on.
    std::unique_ptr<imaging::TZDataBitMap> fill;
    int32_t fillGrey = 0;
    // The reference is built from the picture as it is after the flat fill. Column 17 (R 117) was
    // outside that fill, so its grey comes from the original colours.
    ASSERT_TRUE(PrepareFillReference(&Work, fill, fillGrey));
    auto pics = Pics();
    pics.FillReference = fill.get();
    pics.FillBaseGrey = fillGrey;
    E.KeepShadow = true;
    E.MouseDown(pics, mbLeft, ssLeft, 17, 4);
    E.MouseUp(pics, mbLeft, 0, 17, 4);
    const int32_t g = FancyGrey(117, 80, 60);
    EXPECT_EQ(Px(Work, 17, 4), Bgra(ShadedLightness(g, 30, fillGrey, 0), 120, 200, 255));
}

TEST_F(FancyToolEngineTest, ColouringTurnsTheYarnGreyOnceAndRecolours)
{
    imaging::TZDataBitMap shade;
    int32_t baseGrey = 0;
    SetPx(Work, 0, 0, Bgra(0, 0, 0, 0));
    // The black transparent pixel at (0, 0) is background. It is expected to turn white while
    // staying transparent, and the yarn pixel (1, 1), at R 50, G 101, B 50, turns to its grey.
    ASSERT_TRUE(BeginColouring(&Work, shade, baseGrey));
    // The yarn is grey now, whatever the picker answers next.
    const int32_t g11 = FancyGrey(50, 101, 50);
    EXPECT_EQ(Px(Work, 1, 1), Bgra(uint8_t(g11), uint8_t(g11), uint8_t(g11), 255));
    EXPECT_EQ(Px(Work, 0, 0), Bgra(255, 255, 255, 0));
    EXPECT_GT(baseGrey, 0);
    const auto grey = Bytes(Work);
    // A second use keeps the skeleton.
    SetPx(Work, 5, 5, Bgra(1, 1, 1, 255));
    // The second call must not grey the new pixel at (5, 5) again, and the skeleton must still
    // equal the grey picture from the first call.
    ASSERT_TRUE(BeginColouring(&Work, shade, baseGrey));
    EXPECT_EQ(Px(Work, 5, 5), Bgra(1, 1, 1, 255));
    EXPECT_EQ(Bytes(shade), grey);

    RecolourYarn(Work, shade, {77, 130, 140}, baseGrey, 0, Profile.get());
    // A pixel of the skeleton's mean grey takes L8 itself.
    bool found = false;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 20; ++x)
            if ((Px(shade, x, y) & 0xFF) == uint32_t(baseGrey) && (Px(shade, x, y) >> 24) != 0) {
                EXPECT_EQ(Px(Work, x, y), Bgra(77, 130, 140, 255));
                found = true;
            }
    EXPECT_TRUE(found);
    EXPECT_EQ(Px(Work, 0, 0), Bgra(255, 255, 255, 0));

    imaging::TZDataBitMap none;
    int32_t g0 = 0;
    // A picture without an image, or no picture at all, gives no colouring.
    EXPECT_FALSE(BeginColouring(&none, shade, g0));
    EXPECT_FALSE(BeginColouring(nullptr, shade, g0));
}
