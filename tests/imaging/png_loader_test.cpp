// PNG loading into 32-bit bitmaps: every colour type and bit depth, with and
// without tRNS, against the pixel values the fixtures were written with
// (tests/imaging/data/png/make_fixtures.py).

#include "imaging/PngBitmap32Loader.h"
#include "platform/Stream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace imaging;

namespace {

TBitmap32 Load(const std::string& name, bool* ok = nullptr, std::string* error = nullptr)
{
    auto bytes = testsupport::ReadFile(testsupport::DataPath("imaging/data/png/" + name));
    platform::TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
    TBitmap32 bmp;
    bool r = LoadPngStreamToBitmap32(s, bmp, error);
    if (ok)
        *ok = r;
    return bmp;
}

struct PngCase {
    const char* file;
    int width, height;
    std::vector<TColor32> pixels; // row by row
};

class PngPixels : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngPixels, LoadsTheTableValues)
{
    const PngCase& c = GetParam();
    bool ok = false;
    std::string error;
    TBitmap32 bmp = Load(c.file, &ok, &error);
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(bmp.Width(), c.width);
    ASSERT_EQ(bmp.Height(), c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(bmp.Pixel(x, y), c.pixels[size_t(y * c.width + x)])
                << std::hex << c.file << " at " << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    AllTypes, PngPixels,
    ::testing::Values(
        // 1-bit grey, 3 wide: 0xA0 gives white, black, white.
        PngCase{"g1.png", 3, 1, {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
        // 2-bit grey 0x1B: the four greys in order, 171 not 170.
        PngCase{"g2.png", 4, 1, {0xFF000000, 0xFF555555, 0xFFABABAB, 0xFFFFFFFF}},
        PngCase{"g2_trns.png", 4, 1, {0xFF000000, 0xFF555555, 0x00ABABAB, 0xFFFFFFFF}},
        // 4-bit grey, odd width: the last pixel from the high nibble of the next byte.
        PngCase{"g4.png", 3, 1, {0xFF000000, 0xFFFFFFFF, 0xFF777777}},
        // 8-bit grey with a tRNS grey of 0: alpha 0 exactly on black.
        PngCase{"g8_trns.png", 4, 1, {0x00000000, 0xFF808080, 0x00000000, 0xFFFFFFFF}},
        PngCase{"g16.png", 2, 1, {0xFF121212, 0xFFABABAB}},
        // 16-bit key: both bytes must match.
        PngCase{"g16_trns.png", 2, 1, {0x00121212, 0xFF121212}},
        PngCase{"ga8.png", 2, 1, {0x140A0A0A, 0xFFC8C8C8}},
        PngCase{"ga16.png", 1, 1, {0x40808080}},
        PngCase{"rgb8.png", 2, 2, {0xFF010203, 0xFF040506, 0xFF070809, 0xFFFAFBFC}},
        PngCase{"rgb8_trns.png", 2, 1, {0xFF010203, 0x00040506}},
        PngCase{"rgb16_trns.png", 2, 1, {0x00010305, 0xFF010305}},
        PngCase{"rgba8.png", 1, 1, {0x280A141E}},
        PngCase{"rgba16.png", 1, 1, {0x280A141E}},
        // Two palette entries: index 5 is opaque black.
        PngCase{"p8.png", 3, 1, {0xFFFF0000, 0xFF00FF00, 0xFF000000}},
        // 9 wide 1-bit indices, entry 0 fully transparent, entry 1 opaque.
        PngCase{"p1_trns.png", 9, 1,
                {0xFF28323C, 0x000A141E, 0xFF28323C, 0x000A141E, 0xFF28323C, 0x000A141E,
                 0xFF28323C, 0x000A141E, 0xFF28323C}},
        PngCase{"p2.png", 5, 1, {0xFF010101, 0xFF020202, 0xFF030303, 0xFF040404, 0xFF040404}},
        // tRNS shorter than the palette: later entries opaque.
        PngCase{"p4_trns.png", 3, 1, {0x80090909, 0xFF080808, 0xFF070707}}));

TEST(PngLoader, InterlacedMatchesPlain)
{
    TBitmap32 plain = Load("rgb8_5x5.png");
    TBitmap32 inter = Load("rgb8_5x5_adam7.png");
    ASSERT_EQ(plain.Width(), 5);
    ASSERT_EQ(inter.Width(), 5);
    ASSERT_EQ(inter.Height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(plain.Pixel(x, y), Color32(uint8_t(x * 40), uint8_t(y * 50), uint8_t(x + y)));
            EXPECT_EQ(inter.Pixel(x, y), plain.Pixel(x, y));
        }
}

TEST(PngLoader, BrokenFilesGiveAnErrorAndLeaveTheBitmap)
{
    for (const char* name : {"truncated.png", "huge.png"}) {
        auto bytes = testsupport::ReadFile(testsupport::DataPath(std::string("imaging/data/png/") + name));
        platform::TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
        TBitmap32 bmp(2, 2);
        bmp.Clear(0x12345678);
        std::string error;
        EXPECT_FALSE(LoadPngStreamToBitmap32(s, bmp, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(bmp.Width(), 2);
        EXPECT_EQ(bmp.Pixel(1, 1), 0x12345678u);
    }
    TPNGObject png;
    const uint8_t junk[] = {1, 2, 3};
    EXPECT_FALSE(png.LoadFromMemory(junk, sizeof junk));
    EXPECT_TRUE(png.Empty());
}

TEST(PngLoader, EmptyPngOrNoBitmapLeavesThingsAlone)
{
    TPNGObject empty;
    TBitmap32 bmp(3, 2);
    int changes = 0;
    bmp.OnChange = [&](TBitmap32*) { ++changes; };
    PngToBitmap32(&empty, &bmp);
    PngToBitmap32(nullptr, &bmp);
    EXPECT_EQ(bmp.Width(), 3);
    EXPECT_EQ(changes, 0);
    TPNGObject png;
    auto bytes = testsupport::ReadFile(testsupport::DataPath("imaging/data/png/g1.png"));
    ASSERT_TRUE(png.LoadFromMemory(bytes.data(), bytes.size()));
    PngToBitmap32(&png, nullptr);
}

TEST(PngLoader, ReadsFromTheStreamsCurrentPosition)
{
    auto bytes = testsupport::ReadFile(testsupport::DataPath("imaging/data/png/g1.png"));
    std::vector<uint8_t> padded(7 + bytes.size(), 0xEE);
    std::copy(bytes.begin(), bytes.end(), padded.begin() + 7);
    platform::TReadOnlyMemoryStream s(padded.data(), int64_t(padded.size()));
    s.SetPosition(7);
    TBitmap32 bmp;
    ASSERT_TRUE(LoadPngStreamToBitmap32(s, bmp));
    EXPECT_EQ(bmp.Width(), 3);
}

} // namespace
