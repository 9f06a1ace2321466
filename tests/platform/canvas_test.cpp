#include "platform/Canvas.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

using namespace platform;

namespace {

struct Surface {
    QImage image;
    TCanvas canvas;
    explicit Surface(int w = 20, int h = 20, uint32_t fill = 0xFFFFFFFF)
        : image(w, h, QImage::Format_RGB32), canvas(&(image.fill(fill), image))
    {
    }
    bool Set(int x, int y, uint32_t rgb = 0xFF000000) const { return image.pixel(x, y) == rgb; }
    std::set<std::pair<int, int>> Changed(uint32_t background = 0xFFFFFFFF) const
    {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != background)
                    s.insert({x, y});
        return s;
    }
};

using Points = std::set<std::pair<int, int>>;

} // namespace

TEST(Canvas, ColoursAreBGRValues)
{
    EXPECT_EQ(ColorToRGB(0x0000FF), 0xFFFF0000u);
    EXPECT_EQ(ColorToRGB(0x123456), 0xFF563412u);
    EXPECT_EQ(RGBToColor(0xFF563412u), 0x123456);
}

// Thin lines leave out their end pixel and step like the classic integer walk.
TEST(Canvas, LinesLeaveOutTheEndPixel)
{
    struct {
        int x1, y1, x2, y2;
        Points expected;
    } cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {3, 3, 3, 6, {{3, 3}, {3, 4}, {3, 5}}},
        {5, 5, 2, 2, {{5, 5}, {4, 4}, {3, 3}}},
        {7, 7, 7, 7, {}},
        {-3, 1, 2, 1, {{0, 1}, {1, 1}}}, // clipped at the left edge
    };
    for (const auto& c : cases) {
        Surface s;
        s.canvas.MoveTo(c.x1, c.y1);
        s.canvas.LineTo(c.x2, c.y2);
        EXPECT_EQ(s.Changed(), c.expected) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
        EXPECT_EQ(s.canvas.PenPos, (TCanvasPoint{c.x2, c.y2}));
    }
}

// LineDDA walks only what lies in the clip, at the cost of what is visible,
// and the points are those of the whole walk.
TEST(Canvas, LineDDAWalksOnlyTheClippedPart)
{
    const TCanvasRect clip{10, 10, 60, 40};
    Points full, clipped;
    LineDDA(-37, -11, 143, 77, [&](int x, int y, intptr_t) {
        if (x >= 10 && x < 60 && y >= 10 && y < 40)
            full.insert({x, y});
    }, 0, nullptr);
    LineDDA(-37, -11, 143, 77, [&](int x, int y, intptr_t d) {
        EXPECT_EQ(d, 42);
        clipped.insert({x, y});
    }, 42, &clip);
    EXPECT_FALSE(full.empty());
    EXPECT_EQ(clipped, full);

    // A line a billion pixels long crossing the clip visits about its width.
    int count = 0;
    LineDDA(-1000000000, 20, 1000000000, 21, [&](int, int, intptr_t) { ++count; }, 0, &clip);
    EXPECT_EQ(count, 50);
    count = 0;
    LineDDA(-1000000000, -1000000000, 1000000000, 1000000000, [&](int x, int y, intptr_t) {
        EXPECT_EQ(x, y);
        ++count;
    }, 0, &clip);
    EXPECT_EQ(count, 30);
}

// Segments ending in the clip, on its last row or column, or one past it:
// in every direction the clipped walk is the full walk less the points
// outside, in the same order.
TEST(Canvas, LineDDANearTheClipEdges)
{
    const TCanvasRect clip{0, 0, 100, 100};
    const int ends[][2] = {{90, 57}, {10, 43}, {63, 95}, {37, 4},  {50, 51}, {51, 90}, {99, 0},
                           {0, 99},  {77, 50}, {100, 57}, {43, 100}, {-1, 20}, {20, -1}, {100, 100}};
    for (const auto& e : ends) {
        std::vector<std::pair<int, int>> expected, clipped;
        LineDDA(50, 50, e[0], e[1], [&](int x, int y, intptr_t) {
            if (x >= 0 && x < 100 && y >= 0 && y < 100)
                expected.push_back({x, y});
        }, 0, nullptr);
        LineDDA(50, 50, e[0], e[1], [&](int x, int y, intptr_t) { clipped.push_back({x, y}); }, 0, &clip);
        EXPECT_EQ(clipped, expected) << e[0] << "," << e[1];
    }
}

// Rectangle covers its left and top edge, not its right and bottom; FillRect
// likewise, with the brush only.
TEST(Canvas, RectangleAndFillRectEdges)
{
    Surface s;
    s.canvas.Brush.Color = clRed;
    s.canvas.Rectangle(2, 3, 12, 13);
    EXPECT_TRUE(s.Set(2, 3));
    EXPECT_TRUE(s.Set(11, 12));
    EXPECT_TRUE(s.Set(11, 3));
    EXPECT_TRUE(s.Set(12, 13, 0xFFFFFFFF));
    EXPECT_TRUE(s.Set(5, 5, 0xFFFF0000)); // brush inside
    EXPECT_TRUE(s.Set(12, 5, 0xFFFFFFFF));
    EXPECT_EQ(s.Changed().size(), 100u);

    Surface f;
    f.canvas.Brush.Color = clBlack;
    f.canvas.FillRect({2, 3, 11, 12});
    EXPECT_EQ(f.Changed().size(), 81u);
    EXPECT_TRUE(f.Set(10, 11));
    EXPECT_TRUE(f.Set(11, 11, 0xFFFFFFFF));
}

// A dotted XOR frame drawn twice leaves the picture as it was; each corner is
// changed once.
TEST(Canvas, XorFrameIsUndoneByDrawingItAgain)
{
    Surface s(30, 30, 0xFF102030);
    const QImage before = s.image.copy();
    s.canvas.Pen = TPen{clWhite, 1, psDot, pmXor};
    s.canvas.Brush.Style = bsClear;
    s.canvas.Rectangle(3, 4, 25, 20);
    EXPECT_EQ(s.image.pixel(3, 4), 0xFFEFDFCFu);
    EXPECT_EQ(s.image.pixel(4, 4), 0xFFEFDFCFu);
    EXPECT_EQ(s.image.pixel(6, 4), 0xFF102030u); // dots 3 on, 3 off
    EXPECT_EQ(s.image.pixel(10, 10), 0xFF102030u);
    s.canvas.Rectangle(3, 4, 25, 20);
    EXPECT_EQ(s.image, before);
}

TEST(Canvas, FloodFillSurfaceAndBorder)
{
    Surface s;
    s.canvas.Brush.Style = bsClear;
    s.canvas.Rectangle(2, 2, 10, 10); // black frame 2..9
    s.canvas.Brush = TBrush{clRed, bsSolid};
    s.canvas.FloodFill(5, 5, clWhite, fsSurface);
    EXPECT_EQ(s.image.pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(s.image.pixel(8, 8), 0xFFFF0000u);
    EXPECT_EQ(s.image.pixel(12, 12), 0xFFFFFFFFu);
    // Bounded by black: the outside (everything but the frame and its inside).
    s.canvas.Brush.Color = clLime;
    s.canvas.FloodFill(0, 0, clBlack, fsBorder);
    EXPECT_EQ(s.image.pixel(19, 19), 0xFF00FF00u);
    EXPECT_EQ(s.image.pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(s.image.pixel(2, 2), 0xFF000000u);
    // Filling a colour with itself ends.
    s.canvas.FloodFill(0, 0, clLime, fsSurface);
}

// A five-pointed star filled by alternation leaves its centre empty.
TEST(Canvas, PolygonFillsByAlternation)
{
    Surface s(60, 60);
    s.canvas.Pen.Style = psClear;
    s.canvas.Brush.Color = clBlack;
    s.canvas.Polygon({{30, 2}, {47, 55}, {3, 21}, {57, 21}, {13, 55}});
    EXPECT_TRUE(s.Set(30, 31, 0xFFFFFFFF));
    EXPECT_TRUE(s.Set(30, 10));
    EXPECT_TRUE(s.Set(10, 22));
}

// Arcs run counter-clockwise from the first ray to the second.
TEST(Canvas, PieRunsCounterClockwise)
{
    Surface s(40, 40);
    s.canvas.Brush.Color = clBlack;
    s.canvas.Pie(0, 0, 40, 40, 40, 20, 20, 0); // from 3 o'clock to 12 o'clock
    EXPECT_TRUE(s.Set(28, 12));                // upper right quarter
    EXPECT_TRUE(s.Set(12, 28, 0xFFFFFFFF));
    EXPECT_TRUE(s.Set(12, 12, 0xFFFFFFFF));
    Surface t(40, 40);
    t.canvas.Brush.Color = clBlack;
    t.canvas.Pie(0, 0, 40, 40, 20, 0, 40, 20); // the other three quarters
    EXPECT_TRUE(t.Set(28, 12, 0xFFFFFFFF));
    EXPECT_TRUE(t.Set(12, 28));
    EXPECT_TRUE(t.Set(12, 12));
}

TEST(Canvas, TextPixelsAndStretch)
{
    Surface s(80, 30);
    s.canvas.Brush.Style = bsClear;
    s.canvas.TextOut(2, 2, "Hello");
    const TCanvasPoint ext = s.canvas.TextExtent("Hello");
    EXPECT_GT(ext.X, 10);
    EXPECT_GT(ext.Y, 5);
    EXPECT_EQ(s.canvas.PenPos.X, 2 + ext.X);
    EXPECT_FALSE(s.Changed().empty());
    s.canvas.Release();

    Surface p;
    p.canvas.SetPixel(4, 5, 0x336699);
    EXPECT_EQ(p.canvas.GetPixel(4, 5), 0x336699);
    EXPECT_EQ(p.canvas.GetPixel(-1, 5), -1);
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, 0xFF000000);
    two.setPixel(1, 0, 0xFFFF0000);
    p.canvas.StretchDraw({0, 0, 8, 2}, two);
    p.canvas.Release();
    EXPECT_EQ(p.image.pixel(3, 1), 0xFF000000u);
    EXPECT_EQ(p.image.pixel(4, 0), 0xFFFF0000u);
    EXPECT_EQ(p.image.pixel(8, 0), 0xFFFFFFFFu);
}
