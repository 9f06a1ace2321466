// Routines on 32-bit pictures: fast and transparent copies with the index
// picture, their stretches, flip, mirror, clear, fills and the wrapping line.

#include "imaging/Dib32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace imaging;

namespace {

// Px and Ix reach pixel x of picture row y through ScanLine, so the row order of the storage does
// not matter; Px is for 32-bit pixels, Ix for 16-bit index pixels.
uint32_t& Px(TDibImage& d, int x, int y) { return reinterpret_cast<uint32_t*>(d.ScanLine(y))[x]; }
uint16_t& Ix(TDibImage& d, int x, int y) { return reinterpret_cast<uint16_t*>(d.ScanLine(y))[x]; }

// Seeded values make the pictures repeatable. Odd values, or all values when allOpaque is set, get
// a top byte of 0xFF, which is what the transparent copies take.
void Random32(TDibImage& d, int w, int h, uint32_t seed, bool allOpaque = false)
{
    ASSERT_TRUE(NewDib32(&d, w, h));
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = rng();
            if (allOpaque || (v & 1))
                v |= 0xFF000000u;
            Px(d, x, y) = v;
        }
}

// The thread count is global, so this guard sets it for one scope and puts it back to 1
// afterwards; without the reset every later test would run threaded.
struct TBlitThreads {
    explicit TBlitThreads(int n) { BlitThreadCount = n; }
    ~TBlitThreads() { BlitThreadCount = 1; }
};

} // namespace

// The transparent copy takes only source pixels whose fourth byte is 255. It writes them with that
// byte replaced by the given alpha and sets the index picture to the given index at the same spot.
TEST(Dib32, TransparentCopyWithAlphaAndIndex)
{
    TDibImage src, dst, idx;
    ASSERT_TRUE(NewDib32(&src, 4, 2));
    ASSERT_TRUE(NewDib32(&dst, 6, 3));
    ASSERT_TRUE(NewDib16(&idx, 6, 3));
    Px(src, 0, 0) = 0xFF102030; // bytes 48, 32, 16, 255
    Px(src, 1, 0) = 0xFE405060; // fourth byte 254: not taken
    Px(dst, 2, 1) = 0x11111111;
    Ix(idx, 2, 1) = 7;
    TDibImage* ip = &idx;
    // Source origin (0,0), destination (1,1), 4 x 2 pixels, alpha 17, index 300: source (0,0)
    // lands on destination (1,1).
    TransBltDibToDib32FastAlphaIndex(&dst, &src, 0, 0, 1, 1, 4, 2, 17, 300, ip);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&Px(dst, 1, 1));
    EXPECT_EQ(p[0], 48);
    EXPECT_EQ(p[1], 32);
    EXPECT_EQ(p[2], 16);
    EXPECT_EQ(p[3], 17);
    EXPECT_EQ(Ix(idx, 1, 1), 300);
    // Source (1,0) was not taken, so destination (2,1) and its index keep their earlier values.
    EXPECT_EQ(Px(dst, 2, 1), 0x11111111u);
    EXPECT_EQ(Ix(idx, 2, 1), 7);

    // DestX = -3 starts at source column SrcX + 3, written at column 0.
    Px(src, 3, 1) = 0xFFABCDEF;
    TransBltDibToDib32FastAlphaIndex(&dst, &src, 0, 0, -3, 0, 4, 2, 5, 9, ip);
    // Source (3,1) reaches destination (0,1) with its top byte replaced by alpha 5.
    EXPECT_EQ(Px(dst, 0, 1), 0x05ABCDEFu);
    EXPECT_EQ(Ix(idx, 0, 1), 9);

    // An index picture that is too small or not 16-bit: nothing is done.
    TDibImage small16, wide8;
    ASSERT_TRUE(NewDib16(&small16, 5, 3));
    ASSERT_TRUE(wide8.NewImage(6, 3, 8, BI_RGB, 0, 0, false, nullptr));
    TDibImage* none = nullptr;
    // A 5-wide index picture is narrower than the 6-wide destination, 8 bits are the wrong depth,
    // and null is refused. The copy and the stretch must both leave the destination unchanged in
    // each case.
    for (TDibImage* bad : {&small16, &wide8, none}) {
        Px(dst, 1, 1) = 0;
        TransBltDibToDib32FastAlphaIndex(&dst, &src, 0, 0, 1, 1, 4, 2, 17, 300, bad);
        TransStretchBltDibToDib32FastAlphaIndex(&dst, &src, 0, 0, 4, 2, 0, 0, 6, 3, 17, 300, bad);
        EXPECT_EQ(Px(dst, 1, 1), 0u);
    }
}

TEST(Dib32, FastCopyIsExactAndClipped)
{
    TDibImage src, dst;
    Random32(src, 9, 7, 1);
    ASSERT_TRUE(NewDib32(&dst, 8, 8));
    // Source origin (2,1), destination (-1,3), asking for 20 x 20. Destination column x reads
    // source column x + 3 and row y reads y - 2. Copying stops at the source's 9 columns, at its 7
    // rows and at the bottom of the destination.
    BltDibToDib32Fast(&dst, &src, 2, 1, -1, 3, 20, 20);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool in = y >= 3 && x < 6 && y - 3 + 1 < 7; // source column x + 3, row y - 2
            EXPECT_EQ(Px(dst, x, y), in ? Px(src, x + 3, y - 2) : 0u) << x << "," << y;
        }
    TDibImage d24;
    ASSERT_TRUE(NewDib24(&d24, 8, 8));
    BltDibToDib32Fast(&d24, &src, 0, 0, 0, 0, 8, 8); // not 32-bit: nothing
    for (uint32_t i = 0; i < d24.BitsSize; ++i)
        ASSERT_EQ(d24.Bits[i], 0);
}

TEST(Dib32, StretchColumnsAreExact)
{
    // 50 onto 100 repeats every pixel twice.
    TDibImage src, dst;
    Random32(src, 50, 2, 2);
    ASSERT_TRUE(NewDib32(&dst, 100, 4));
    // Both axes double, so destination row 3 reads source row 1 and column x reads x / 2.
    StretchBltDibToDib32Fast(&dst, &src, 0, 0, 50, 2, 0, 0, 100, 4);
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ(Px(dst, x, 3), Px(src, x / 2, 1));

    // Scale 1/3 and 0.3: column i reads i * SrcWidth / DestWidth, without drift
    // (0.3 onto 3,000 columns ends on source column 899).
    for (auto [sw, dw] : {std::pair{10, 30}, std::pair{900, 3000}, std::pair{7, 3}}) {
        TDibImage s, d;
        ASSERT_TRUE(NewDib32(&s, sw, 1));
        ASSERT_TRUE(NewDib32(&d, dw, 1));
        for (int x = 0; x < sw; ++x)
            Px(s, x, 0) = uint32_t(x);
        StretchBltDibToDib32Fast(&d, &s, 0, 0, sw, 1, 0, 0, dw, 1);
        for (int i = 0; i < dw; ++i)
            ASSERT_EQ(Px(d, i, 0), uint32_t(int64_t(i) * sw / dw)) << sw << "->" << dw << " at " << i;
    }
}

// A stretch placed at (-7,-5) on a smaller picture must equal a window of the unclipped stretch
// shifted by (7,5). This shows that clipping keeps the same source mapping for pixels and indices
// alike.
TEST(Dib32, ClippedStretchesMatchTheUnclippedOnes)
{
    TDibImage src, whole, clipped, iw, ic;
    Random32(src, 13, 11, 3);
    ASSERT_TRUE(NewDib32(&whole, 40, 30));
    ASSERT_TRUE(NewDib32(&clipped, 30, 25));
    StretchBltDibToDib32Fast(&whole, &src, 0, 0, 13, 11, 0, 0, 40, 30);
    StretchBltDibToDib32Fast(&clipped, &src, 0, 0, 13, 11, -7, -5, 40, 30);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(Px(clipped, x, y), Px(whole, x + 7, y + 5));

    // Both destinations are made again, so the transparent stretch is compared on zeroed pictures
    // instead of on what the first stretch left.
    ASSERT_TRUE(NewDib32(&whole, 40, 30));
    ASSERT_TRUE(NewDib32(&clipped, 30, 25));
    ASSERT_TRUE(NewDib16(&iw, 40, 30));
    ASSERT_TRUE(NewDib16(&ic, 30, 25));
    TDibImage* pw = &iw;
    TDibImage* pc = &ic;
    TransStretchBltDibToDib32FastAlphaIndex(&whole, &src, 0, 0, 13, 11, 0, 0, 40, 30, 3, 4, pw);
    TransStretchBltDibToDib32FastAlphaIndex(&clipped, &src, 0, 0, 13, 11, -7, -5, 40, 30, 3, 4, pc);
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(Px(clipped, x, y), Px(whole, x + 7, y + 5));
            ASSERT_EQ(Ix(ic, x, y), Ix(iw, x + 7, y + 5));
        }
}

// Source rectangles reaching past the source picture read nothing outside it.
TEST(Dib32, StretchSourceStaysInsideTheSource)
{
    TDibImage src, dst, idx;
    // All source pixels are opaque, so the transparent stretch writes wherever it has a source
    // pixel.
    Random32(src, 6, 6, 4, true);
    ASSERT_TRUE(NewDib32(&dst, 12, 12));
    ASSERT_TRUE(NewDib16(&idx, 12, 12));
    TDibImage* ip = &idx;
    // Both 6 x 6 source rectangles reach past the 6 x 6 source, by 3 on the far side here and on
    // the near side below. Each doubles onto 12 x 12, so only half of each axis has source pixels.
    StretchBltDibToDib32Fast(&dst, &src, 3, 3, 6, 6, 0, 0, 12, 12);
    TransStretchBltDibToDib32FastAlphaIndex(&dst, &src, -3, -3, 6, 6, 0, 0, 12, 12, 1, 2, ip);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            if (x < 6 && y < 6) {
                // second stretch: source -3 + x / 2 exists from x = 6 on only
                EXPECT_EQ(Px(dst, x, y), Px(src, 3 + x / 2, 3 + y / 2));
            } else if (x >= 6 && y >= 6) {
                // The transparent stretch keeps the low 24 bits and writes alpha 1 and index 2.
                EXPECT_EQ(Px(dst, x, y), (Px(src, x / 2 - 3, y / 2 - 3) & 0xFFFFFFu) | 0x01000000u);
                EXPECT_EQ(Ix(idx, x, y), 2);
            } else {
                // Neither stretch has a source pixel for the other two quarters, so they stay
                // zero.
                EXPECT_EQ(Px(dst, x, y), 0u);
            }
        }
}

// Three kinds of copy run once on one thread and once on three; every destination and index byte
// must agree. Afterwards no blit thread may still be counted as running.
TEST(Dib32, ThreadedCopiesGiveTheSamePixels)
{
    TDibImage src;
    Random32(src, 37, 29, 5);
    std::vector<uint32_t> results[2];
    for (int pass = 0; pass < 2; ++pass) {
        TBlitThreads threads(pass == 0 ? 1 : 3);
        TDibImage a, b, c, ia, ic;
        ASSERT_TRUE(NewDib32(&a, 30, 30));
        ASSERT_TRUE(NewDib32(&b, 30, 30));
        ASSERT_TRUE(NewDib32(&c, 30, 30));
        ASSERT_TRUE(NewDib16(&ia, 30, 30));
        ASSERT_TRUE(NewDib16(&ic, 30, 30));
        TDibImage* pa = &ia;
        TDibImage* pc = &ic;
        BltDibToDib32Fast(&a, &src, 1, 2, 3, 4, 30, 30);
        TransBltDibToDib32FastAlphaIndex(&b, &src, 0, 0, 0, 0, 30, 30, 9, 10, pa);
        // The stretch to 45 x 40 at (-2,1) is clipped by the 30 x 30 destination on every side.
        TransStretchBltDibToDib32FastAlphaIndex(&c, &src, 0, 0, 37, 29, -2, 1, 45, 40, 11, 12, pc);
        for (TDibImage* d : {&a, &b, &c, &ia, &ic})
            results[pass].insert(results[pass].end(), d->Bits, d->Bits + d->BitsSize);
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(RunningBlitThreads.load(), 0);
}

TEST(Dib32, FlipMirrorClearFill)
{
    TDibImage d, ref;
    // The same seed gives two equal pictures, so ref keeps the original for comparison.
    Random32(d, 5, 7, 6);
    Random32(ref, 5, 7, 6);
    FlipDib32Vertical(&d);
    EXPECT_EQ(Px(d, 2, 3), Px(ref, 2, 3)); // middle row of an odd height stays
    // After a vertical flip row 0 holds row 6 of the 7.
    EXPECT_EQ(Px(d, 1, 0), Px(ref, 1, 6));
    FlipDib32Vertical(&d);
    // A second flip restores every byte.
    EXPECT_EQ(std::memcmp(d.Bits, ref.Bits, d.BitsSize), 0);
    MirrorDib32Horizontal(&d);
    // A mirror moves column 4 to column 0; the middle column of 5 stays.
    EXPECT_EQ(Px(d, 0, 4), Px(ref, 4, 4));
    EXPECT_EQ(Px(d, 2, 4), Px(ref, 2, 4));

    // On a 32-bit picture the colour is written as it is into every pixel.
    ClearDib(&d, 0x00FFFFFF);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x)
            ASSERT_EQ(Px(d, x, y), 0x00FFFFFFu);
    TDibImage g;
    ASSERT_TRUE(g.NewImage(3, 2, 8, BI_RGB, 256, 0, false, nullptr));
    std::memset(g.Bits, 9, g.BitsSize);
    // The 8-bit picture was set to 9 throughout, yet pixel (2,1) becomes 0 even though the colour
    // is 0xFFFFFFFF.
    ClearDib(&g, 0xFFFFFFFF);
    EXPECT_EQ(g.ScanLine(1)[2], 0);

    ClearDib(&d, 0);
    // The rectangle is left, top, right, bottom with right and bottom excluded: -10..2 by -10..3
    // clips to columns 0-1 and rows 0-2.
    FillRectDib32Clipped(&d, -10, -10, 2, 3, 0xABCDEF01);
    FillRectDib32Clipped(&d, 3, 3, 3, 10, 0x12345678); // empty
    // Clipped to the 5 x 7 picture this leaves the one pixel (4,6).
    FillRectDib32Clipped(&d, 4, 6, 100, 100, 0x22);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 5; ++x) {
            uint32_t want = (x < 2 && y < 3) ? 0xABCDEF01u : (x == 4 && y == 6) ? 0x22u : 0u;
            ASSERT_EQ(Px(d, x, y), want) << x << "," << y;
        }
    // The unclipped fill refuses a right edge past the width of 5 and writes nothing.
    FillRectDib32(&d, 0, 0, 6, 1, 0x33); // past the right edge: refused
    EXPECT_EQ(Px(d, 4, 0), 0u);
}

TEST(Dib32, LineWrapsAndLeavesItsEndPoint)
{
    TDibImage d;
    ASSERT_TRUE(NewDib32(&d, 10, 6));
    // From (8,0) to (12,4) on a 10-wide picture, x wraps: 10 and 11 become columns 0 and 1. The
    // end point (12,4) is not drawn, so four points are set.
    DrawLineDib32(&d, 8, 0, 12, 4, 0xFF00FF00);
    std::vector<std::pair<int, int>> on;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            if (Px(d, x, y) != 0)
                on.push_back({x, y});
    EXPECT_EQ(on, (std::vector<std::pair<int, int>>{{8, 0}, {9, 1}, {0, 2}, {1, 3}}));

    ClearDib(&d, 0);
    DrawLineDib32(&d, 0, -1, 0, -4, 5); // rows -1, -2, -3 wrap to 5, 4, 3
    // The end row -4 would wrap to row 2, and it is left out like any end point.
    EXPECT_EQ(Px(d, 0, 5), 5u);
    EXPECT_EQ(Px(d, 0, 3), 5u);
    EXPECT_EQ(Px(d, 0, 2), 0u);

    // Shallow line: one point per column, the row stepping once half-way.
    std::vector<std::pair<int, int>> pts;
    // From (0,0) to (4,1) there are four points, because the end (4,1) is excluded.
    LineDDA(0, 0, 4, 1, [&](int32_t x, int32_t y) { pts.push_back({x, y}); });
    EXPECT_EQ(pts, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
}
