#include <QImage>

#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "ViewTestSupport.h"
#include "platform/MulDiv.h"

using namespace viewtest;

namespace {

std::unique_ptr<TZBitmap> Target(int w, int h, uint32_t fill = 0xFF123456)
{
    auto b = std::make_unique<TZBitmap>();
    b->CreateImage(imaging::mmMemory, "", w, h, imaging::pf32bit, true);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(b->Rows()[size_t(y)]);
        std::fill(row, row + w, fill);
    }
    return b;
}

uint32_t At(TZBitmap& b, int x, int y) { return reinterpret_cast<uint32_t*>(b.Rows()[size_t(y)])[x] & 0xFFFFFFu; }

constexpr TColor kStart = 0x0000FF; // red
constexpr TColor kEnd = 0xFF0000;   // blue

} // namespace

TEST(ZBackground, HorizontalStripesOverA512WideTarget)
{
    TZBackground bg;
    bg.SetStyle(gsHorizontal);
    bg.SetEndColor(kEnd);
    auto t = Target(512, 4);
    bg.Paint(t.get(), TRect{0, 0, 512, 4}, kStart);
    EXPECT_EQ(At(*t, 0, 0), 0xFF0000u);
    EXPECT_EQ(At(*t, 1, 3), 0xFF0000u);
    EXPECT_EQ(At(*t, 510, 0), 0x0000FFu);
    EXPECT_EQ(At(*t, 511, 2), 0x0000FFu);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(At(*t, 2 * k, 1), At(*t, 2 * k + 1, 1)) << k;
        const uint32_t red = 255 + uint32_t(platform::MulDiv(k, -255, 255));
        EXPECT_EQ(At(*t, 2 * k, 1), (red << 16) | uint32_t(platform::MulDiv(k, 255, 255))) << k;
    }
    // Only Rect is painted.
    auto u = Target(512, 4);
    bg.Paint(u.get(), TRect{100, 1, 200, 2}, kStart);
    EXPECT_EQ(At(*u, 99, 1), 0x123456u);
    EXPECT_EQ(At(*u, 150, 0), 0x123456u);
    EXPECT_NE(At(*u, 150, 1), 0x123456u);
}

TEST(ZBackground, CentredAndRectangleGradients)
{
    TZBackground bg;
    bg.SetEndColor(kEnd);
    bg.SetStyle(gsVerticalCenter);
    auto t = Target(3, 10);
    bg.Paint(t.get(), TRect{0, 0, 3, 10}, kStart);
    EXPECT_EQ(At(*t, 0, 0), 0xFF0000u);
    EXPECT_EQ(At(*t, 0, 9), 0xFF0000u);
    EXPECT_EQ(At(*t, 1, 4), 0x0000FFu);
    EXPECT_EQ(At(*t, 1, 5), 0x0000FFu);
    EXPECT_EQ(At(*t, 1, 1), At(*t, 1, 8));

    bg.SetStyle(gsRectangle);
    auto r = Target(510, 510);
    bg.Paint(r.get(), TRect{0, 0, 510, 510}, kStart);
    EXPECT_EQ(At(*r, 0, 0), 0x123456u); // the outer margin is left as it was
    EXPECT_EQ(At(*r, 509, 200), 0x123456u);
    EXPECT_EQ(At(*r, 1, 1), 0xFF0000u);
    EXPECT_EQ(At(*r, 255, 255), (2u << 16) | 253u); // step 253 is the innermost one that covers it

    // Targets under two pixels get the plain colour, as does gsNone.
    for (TGradientStyle s : {gsVerticalCenter, gsHorizontalCenter, gsRectangle, gsNone}) {
        bg.SetStyle(s);
        auto one = Target(1, 1);
        bg.Paint(one.get(), TRect{0, 0, 1, 1}, kStart);
        EXPECT_EQ(At(*one, 0, 0), 0xFF0000u) << int(s);
    }
}

TEST(ZBackground, TiledPictureFromFileAndResource)
{
    testsupport::TempDir dir;
    QImage tile(40, 30, QImage::Format_RGB32);
    tile.fill(0xFF00FF00);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            tile.setPixel(x, y, 0xFFFF0000);
    const std::string file = dir.File("tile.bmp");
    ASSERT_TRUE(tile.save(QString::fromStdString(file), "BMP"));

    TZBackground bg;
    bg.SetScale(0);
    EXPECT_EQ(bg.Scale(), 1.0f);
    bg.SetBitmapName(file);
    bg.SetStyle(gsFileBitmap);
    ASSERT_NE(bg.Picture(), nullptr);
    EXPECT_EQ(bg.Picture()->size(), QSize(40, 30));
    bg.SetScale(0.5f);
    auto t = Target(50, 40);
    bg.Paint(t.get(), TRect{0, 0, 50, 40}, kStart);
    for (auto [x, y] : {std::pair{0, 0}, {20, 0}, {40, 15}, {0, 30}})
        EXPECT_EQ(At(*t, x, y), 0xFF0000u) << x << "," << y;
    EXPECT_EQ(At(*t, 1, 1), 0x00FF00u);
    EXPECT_EQ(At(*t, 21, 16), 0x00FF00u);

    // Tiles under two pixels, a missing file and a file that is no picture
    // paint the plain colour; nothing is thrown.
    bg.SetScale(0.01f);
    bg.Paint(t.get(), TRect{0, 0, 50, 40}, kStart);
    EXPECT_EQ(At(*t, 7, 7), 0xFF0000u);
    const std::string junk = dir.File("junk.bmp");
    std::ofstream(junk) << "BM this is not a picture";
    for (const std::string& name : {dir.File("missing.bmp"), junk}) {
        bg.SetBitmapName(name);
        EXPECT_EQ(bg.Picture(), nullptr) << name;
        auto u = Target(8, 8);
        bg.Paint(u.get(), TRect{0, 0, 8, 8}, kStart);
        EXPECT_EQ(At(*u, 3, 3), 0xFF0000u);
    }

    // An embedded raw picture is read from memory.
    bg.SetScale(1);
    bg.SetStyle(gsResourceBitmap);
    bg.SetBitmapName("CR_UP");
    ASSERT_NE(bg.Picture(), nullptr);
    EXPECT_GT(bg.Picture()->width(), 1);
    bg.SetBitmapName("NO_SUCH_PICTURE");
    EXPECT_EQ(bg.Picture(), nullptr);
}

TEST(ZTransition, FrameCounts)
{
    EXPECT_EQ(TZTransition::FrameSequence(tsNormal).size(), 100u);
    EXPECT_EQ(TZTransition::FrameSequence(tsFast).size(), 20u);
    const auto slow = TZTransition::FrameSequence(tsSlow);
    ASSERT_EQ(slow.size(), 500u);
    EXPECT_EQ(std::count(slow.begin(), slow.end(), 0), 4);
    EXPECT_EQ(std::count(slow.begin(), slow.end(), 37), 5);
    EXPECT_EQ(std::count(slow.begin(), slow.end(), 100), 1);
    EXPECT_EQ(slow.back(), 100);
}

// A slide at 50 % on a 200 x 100 view rectangle copies the left half of the
// new image, unscaled, onto the left half.
TEST(ZTransition, SlideAtHalfWay)
{
    THost host(200, 100);
    TZBitmapControl v(&host);
    v.SetBounds(0, 0, 200, 100);
    TCanvas* c = v.GetCanvas();
    ASSERT_NE(c, nullptr);
    c->Brush = platform::TBrush{0, platform::bsSolid};
    c->FillRect({0, 0, 200, 100});
    TZTransition& tr = *v.Transition();
    tr.Effect = trLSlide;
    tr.NextView = std::make_unique<TZDataBitMap>();
    tr.NextView->CreateImage(imaging::mmMemory, "", 200, 100, imaging::pf32bit, true);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            reinterpret_cast<uint32_t*>(tr.NextView->Rows()[size_t(y)])[x] = 0xFF000000u | uint32_t(x);
    tr.ViewRect = TRect{0, 0, 200, 100};
    tr.Progress = 50;
    tr.DrawFrame();
    c->Release();
    EXPECT_EQ(Px(v, 0, 0), 0u);
    EXPECT_EQ(Px(v, 99, 99), 99u);
    EXPECT_EQ(Px(v, 100, 50), 0u); // still the previous picture
    tr.Effect = trLStretch;
    tr.DrawFrame(); // the whole new image squeezed into the left half
    c->Release();
    EXPECT_EQ(Px(v, 99, 50), 198u);
    tr.Progress = -1;
}

// SetBitmap plays the transition frame by frame; a new picture or the window
// closing ends it at once.
TEST(ZTransition, RunAndItsEnds)
{
    THost host(120, 80);
    auto* v = new TZBitmapControl(&host);
    v->SetBounds(0, 0, 120, 80);
    auto a = Picture(60, 40, 0xFF0000FF), b = Picture(60, 40, 0xFFFF0000), c = Picture(30, 30, 0xFF00FF00);
    v->SetBitmap(a.get());
    v->Transition()->Effect = trRSlide;
    v->Transition()->Speed = tsFast;
    std::vector<int> frames;
    v->Transition()->OnFrame = [&](int p) { frames.push_back(p); };
    host.onRefresh = [&] { PaintAll(*v); };
    v->SetBitmap(b.get());
    EXPECT_EQ(frames.size(), 20u);
    EXPECT_EQ(frames.back(), 100);
    EXPECT_FALSE(v->Transition()->Running());
    EXPECT_EQ(v->Bitmap(), b.get());
    PaintAll(*v);
    EXPECT_EQ(Px(*v, 60, 40), 0xFF0000u);

    // A new picture during the run: the last one asked for is shown.
    frames.clear();
    bool swapped = false;
    host.onRefresh = [&] {
        PaintAll(*v);
        if (!swapped && host.refreshes > 25) {
            swapped = true;
            v->SetBitmap(c.get());
        }
    };
    v->SetBitmap(a.get());
    EXPECT_EQ(v->Bitmap(), c.get());
    EXPECT_FALSE(v->Transition()->Running());

    // The window closing during the run: nothing is touched afterwards.
    host.onRefresh = [&] {
        if (v) {
            delete v;
            v = nullptr;
        }
    };
    TZBitmapControl* doomed = v;
    doomed->SetBitmap(b.get());
    EXPECT_EQ(v, nullptr);
}
