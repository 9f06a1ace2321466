// Yarn strips: Lanczos resizing of yarn pictures, tiling, turning and the
// random start.

#include "simulation/YarnStrips.h"

#include "data/Settings.h"
#include "platform/PasRandom.h"
#include "simulation/SimThreads.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace simulation;

namespace {

// Builds a 32-bit picture where pixel (x, y) holds y in the high 16 bits and x in the low 16 bits,
// so any moved pixel shows where it came from. For example, pixel (3, 2) holds 0x00020003.
std::unique_ptr<TDibImage> Picture(int32_t w, int32_t h)
{
    auto p = std::make_unique<TDibImage>();
    imaging::NewDib32(p.get(), w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = uint32_t(y) << 16 | uint32_t(x);
            std::memcpy(p->ScanLine(y) + x * 4, &v, 4);
        }
    return p;
}

// Reads the 4 bytes at column x of scan line y as one native-endian word, the same way Picture
// wrote them.
uint32_t At(const TDibImage& d, int32_t x, int32_t y)
{
    uint32_t v;
    std::memcpy(&v, d.ScanLine(y) + x * 4, 4);
    return v;
}

// Tiling makes the width w + extra, and column x repeats source column x % w. With w = 7 and extra
// = 3, the new columns 7, 8 and 9 repeat columns 0, 1 and 2. With w = 1, every column repeats
// column 0.
TEST(YarnStrips, TileMakesWholeCopiesThenTheFirstColumns)
{
    struct {
        int32_t w, extra;
    } cases[] = {{100, 250}, {100, 0}, {1, 5}, {7, 3}};
    for (auto c : cases) {
        auto p = Picture(c.w, 3);
        ASSERT_TRUE(TileYarnPicture(p, c.extra));
        ASSERT_EQ(p->GetWidth(), c.w + c.extra);
        ASSERT_EQ(p->GetHeight(), 3);
        ASSERT_EQ(p->GetBitCount(), 32);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < c.w + c.extra; ++x)
                ASSERT_EQ(At(*p, x, y), uint32_t(y) << 16 | uint32_t(x % c.w)) << c.w << "+" << c.extra << " " << x;
    }
    // Refusals leave the picture as it was.
    auto p = Picture(4, 2);
    // The raw pointer is kept so the test can check that a refusal leaves the same object in
    // place, not a replacement.
    TDibImage* before = p.get();
    EXPECT_FALSE(TileYarnPicture(p, -1));
    EXPECT_EQ(p.get(), before);
    // A width of 4 plus INT32_MAX cannot be held in an int32_t, so this case covers a result width
    // that overflows.
    EXPECT_FALSE(TileYarnPicture(p, INT32_MAX));
    EXPECT_EQ(p.get(), before);
    std::unique_ptr<TDibImage> none;
    EXPECT_FALSE(TileYarnPicture(none, 10));
    auto empty = std::make_unique<TDibImage>();
    EXPECT_FALSE(TileYarnPicture(empty, 10)); // no pixels: nothing to tile
    auto p24 = std::make_unique<TDibImage>();
    imaging::NewDib24(p24.get(), 4, 2);
    // Only 32-bit pictures are tiled. A 24-bit picture of the same size is refused.
    EXPECT_FALSE(TileYarnPicture(p24, 10));
}

TEST(YarnStrips, TurnTransposesTheStorageRows)
{
    auto p = Picture(5, 3);
    std::vector<uint32_t> old(15);
    // 5 × 3 pixels of 4 bytes each make 60 bytes, which is the whole pixel buffer, since 32-bit
    // rows need no padding.
    std::memcpy(old.data(), p->Bits, 60);
    ASSERT_TRUE(TurnYarnPicture(p));
    ASSERT_EQ(p->GetWidth(), 3);
    ASSERT_EQ(p->GetHeight(), 5);
    // now reads the turned buffer as 5 storage rows of 3 words. For example, now[1 * 3 + 2] =
    // now[5] must equal old[2 * 5 + 1] = old[11].
    const uint32_t* now = reinterpret_cast<const uint32_t*>(p->Bits);
    // New storage row c, column r = old storage row r, column c.
    for (int32_t c = 0; c < 5; ++c)
        for (int32_t r = 0; r < 3; ++r)
            EXPECT_EQ(now[c * 3 + r], old[size_t(r) * 5 + size_t(c)]) << c << "," << r;

    // A large picture (blocked copy) turned twice is itself again.
    auto big = Picture(97, 70);
    // A byte copy of the whole buffer is the reference, so two turns must bring back every byte
    // and not just the dimensions.
    std::vector<uint8_t> bytes(big->Bits, big->Bits + big->BitsSize);
    ASSERT_TRUE(TurnYarnPicture(big));
    ASSERT_TRUE(TurnYarnPicture(big));
    EXPECT_EQ(std::vector<uint8_t>(big->Bits, big->Bits + big->BitsSize), bytes);

    auto empty = std::make_unique<TDibImage>();
    EXPECT_FALSE(TurnYarnPicture(empty));
}

// RandomStart draws from the shared system generator. Setting RandSeed to 77 before both calls
// makes them draw the same value. With flip, the expected result is 350 minus that value.
TEST(YarnStrips, RandomStartFromTheSystemGenerator)
{
    for (bool flip : {false, true}) {
        platform::RandSeed = 77;
        const int32_t expected = platform::Random(350);
        platform::RandSeed = 77;
        EXPECT_EQ(RandomStart(350, flip), flip ? 350 - expected : expected);
    }
    // A range of 0 gives 0 both with and without flip.
    EXPECT_EQ(RandomStart(0, false), 0);
    EXPECT_EQ(RandomStart(0, true), 0);
}

TEST(YarnStrips, LanczosResizeKeepsTheOrientationAndMatchesTheBandedResampler)
{
    // ThreadCount is a global, so it is saved here and put back after the loop for the tests that
    // follow.
    const int saved = data::ThreadCount;
    // A bottom-up yarn picture with a gradient across and down.
    auto src = std::make_unique<TDibImage>();
    imaging::NewDib32(src.get(), 40, 20);
    // ref holds a copy of the same pixels in a TBitmap32, which is the input the banded resampler
    // takes.
    TBitmap32 ref(40, 20);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // Red rises 6 per column up to 234, green rises 12 per row up to 228, and blue is x ×
            // y kept to its low byte.
            const uint32_t v = imaging::Color32(uint8_t(x * 6), uint8_t(y * 12), uint8_t((x * y) & 255));
            std::memcpy(src->ScanLine(y) + x * 4, &v, 4);
            ref.SetPixel(x, y, v);
        }
    TBitmap32 expected(13, 7);
    // The reference shrinks the whole 40 × 20 picture to 13 × 7. LanczosResize must match it
    // exactly with 1, 3 and 8 threads, so splitting the work across threads must not change any
    // pixel.
    ResampleBanded(ref, expected, imaging::Rect(0, 0, 13, 7), imaging::Rect(0, 0, 40, 20), 1, true);
    for (int threads : {1, 3, 8}) {
        data::ThreadCount = threads;
        TDibImage target;
        imaging::NewDib32(&target, 13, 7);
        ASSERT_TRUE(LanczosResize(*src, target));
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 13; ++x)
                ASSERT_EQ(At(target, x, y), expected.Pixel(x, y)) << x << "," << y << " threads " << threads;
    }
    data::ThreadCount = saved;
    // none has no pixels and p24 is 24-bit. A refusal is expected when either one is the target,
    // and when the empty picture is the source.
    TDibImage none, p24;
    imaging::NewDib24(&p24, 4, 4);
    EXPECT_FALSE(LanczosResize(*src, none));
    EXPECT_FALSE(LanczosResize(*src, p24));
    EXPECT_FALSE(LanczosResize(none, *src));
}

} // namespace
