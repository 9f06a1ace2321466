// Irregular waves in memory and through files.

#include "data/EffectSettings.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"
#include "platform/TempFiles.h"
#include "resources/Messages.h"
#include "simulation/WaveDistort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sys/stat.h>

using namespace simulation;
namespace fs = std::filesystem;

namespace {

// Pixel (x, y) = x + 256 × y + byte 3 = 255, every pixel its own.
imaging::TBitmap32 Numbered(int32_t W, int32_t H)
{
    // x goes in byte 0 and y in byte 1, so pixels are distinct only while both sizes stay at most
    // 256.
    imaging::TBitmap32 b(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            b.SetPixel(x, y, 0xFF000000u | uint32_t(x) | (uint32_t(y) << 8));
    return b;
}

// Pictures of different sizes are unequal; otherwise every pixel is compared.
bool Same(const imaging::TBitmap32& A, const imaging::TBitmap32& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int32_t y = 0; y < A.Height(); ++y)
        for (int32_t x = 0; x < A.Width(); ++x)
            if (A.Pixel(x, y) != B.Pixel(x, y))
                return false;
    return true;
}

class WaveDistortTest : public ::testing::Test {
protected:
    // Each test gets a new folder named with a GUID, and data::TempFolder is pointed at a "temp"
    // folder inside it, where the file form writes its wave.bmp.
    void SetUp() override
    {
        resources::SetActiveLanguage(2);
        // Scripted dialogs record shown messages instead of displaying them, so tests can read
        // dialogs.messages.
        platform::SetDialogs(&dialogs);
        folder = fs::path(platform::TempFolder()) / ("vexo-waves-" + platform::NewGuidString());
        fs::create_directories(folder);
        savedTemp = data::TempFolder;
        data::TempFolder = (folder / "temp").string();
        fs::create_directories(data::TempFolder);
        ::DefaultEffectSettings();
    }
    void TearDown() override
    {
        data::TempFolder = savedTemp;
        platform::SetDialogs(nullptr);
        ::DefaultEffectSettings();
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(folder, ec);
    }
    std::string PictureFile() const { return (folder / "JQW1-2.bmp").string(); }
    // Used to check that the file form leaves no temporary wave.bmp behind.
    bool WaveFileLeft() const { return fs::exists(fs::path(data::TempFolder) / "wave.bmp"); }

    platform::TScriptedDialogs dialogs;
    fs::path folder;
    std::string savedTemp;
};

TEST_F(WaveDistortTest, BilinearReadsMixTheFourPixelsAndTakeTheOuterColourOutside)
{
    imaging::TBitmap32 s(2, 2);
    s.SetPixel(0, 0, 0x00000000u);
    s.SetPixel(1, 0, 0x00000080u);
    s.SetPixel(0, 1, 0x00008000u);
    s.SetPixel(1, 1, 0x000080FFu);
    EXPECT_EQ(ReadBilinear(s, 1, 1, 7), 0x000080FFu);
    // Half-way between 0x00 and 0x80 in byte 0 gives 0x40; the other bytes stay 0.
    EXPECT_EQ(ReadBilinear(s, 0.5, 0, 7), 0x00000040u);
    EXPECT_EQ(ReadBilinear(s, 0, 0.5, 7), 0x00004000u);
    // Half-way between 0 and the outer colour $FF.
    EXPECT_EQ(ReadBilinear(s, -0.5, 0, 0xFFu), 0x00000080u);
    // A coordinate past the last column, NaN or hugely negative reads only the outer colour.
    EXPECT_EQ(ReadBilinear(s, 2.0, 0, 0x11u), 0x11u);
    EXPECT_EQ(ReadBilinear(s, NAN, 0, 0x11u), 0x11u);
    EXPECT_EQ(ReadBilinear(s, 0, -1e300, 0x11u), 0x11u);
}

TEST_F(WaveDistortTest, AmplitudeZeroOrAPictureOnePixelAcrossCopies)
{
    const imaging::TBitmap32 s = Numbered(9, 7);
    imaging::TBitmap32 t;
    // Amplitude 0 must give an exact copy in both directions.
    WaveDistort(t, s, 0);
    EXPECT_TRUE(Same(t, s));
    WaveDistortHorizontal(t, s, 0);
    EXPECT_TRUE(Same(t, s));
    const imaging::TBitmap32 column = Numbered(1, 7), row = Numbered(9, 1);
    // A column one pixel wide for the vertical wave, or a row one pixel high for the horizontal
    // one, is copied unchanged.
    WaveDistort(t, column, 5);
    EXPECT_TRUE(Same(t, column));
    WaveDistortHorizontal(t, row, 5);
    EXPECT_TRUE(Same(t, row));
    // An empty source empties the target of the vertical wave, leaves that of the horizontal one.
    WaveDistortHorizontal(t, imaging::TBitmap32(), 5);
    EXPECT_TRUE(Same(t, row));
    WaveDistort(t, imaging::TBitmap32(), 5);
    EXPECT_TRUE(t.Empty());
}

// Amplitude 2 over 5 columns: sin(2π × x / 4) is 0, 1, 0, −1, 0, so columns 1
// and 3 move by whole rows; the others stay.
TEST_F(WaveDistortTest, TheVerticalWaveMovesEachColumnByItsSine)
{
    const imaging::TBitmap32 s = Numbered(5, 6);
    imaging::TBitmap32 t;
    WaveDistort(t, s, 2);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            // Target (x, y) reads source row y + shift, so (1, 5) would read row 7, which is
            // outside and gives WaveOuterColour.
            const int32_t shift = x == 1 ? 2 : x == 3 ? -2 : 0;
            const int32_t from = y + shift;
            const uint32_t expected = from >= 0 && from < 6 ? s.Pixel(x, from) : WaveOuterColour;
            // sin(π) and sin(2π) are a rounding error off 0: the pixel itself.
            EXPECT_EQ(t.Pixel(x, y), expected) << x << "," << y;
        }
    imaging::TBitmap32 h;
    WaveDistortHorizontal(h, Numbered(6, 5), 2);
    // In the horizontal wave row 1 reads two columns right and row 3 two columns left, so (5, 1)
    // falls outside.
    EXPECT_EQ(h.Pixel(0, 1), Numbered(6, 5).Pixel(2, 1));
    EXPECT_EQ(h.Pixel(5, 1), WaveOuterColour);
    EXPECT_EQ(h.Pixel(3, 3), Numbered(6, 5).Pixel(1, 3));
}

TEST_F(WaveDistortTest, PictureFilesRoundTripUprightWithTheirHeader)
{
    const imaging::TBitmap32 s = Numbered(3, 4);
    SavePictureFile(PictureFile(), s);
    std::ifstream in(PictureFile(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A 54-byte header and then 3 × 4 pixels of 4 bytes; 32-bit rows need no padding.
    ASSERT_EQ(bytes.size(), 54u + 3 * 4 * 4);
    EXPECT_EQ(bytes[0], 'B');
    // Standard BMP header fields: data offset 54, info header size 40, height 4, 32 bits a pixel.
    EXPECT_EQ(bytes[10], 54);
    EXPECT_EQ(bytes[14], 40);
    EXPECT_EQ(bytes[22], 4); // height positive: bottom-up
    EXPECT_EQ(bytes[28], 32);
    // Second pixel of the first stored row holds x = 1 and y = 3, showing that the bottom row is
    // stored first.
    EXPECT_EQ(bytes[54 + 4], 1);  // first stored row is the bottom one: pixel (1, 3)
    EXPECT_EQ(bytes[54 + 5], 3);
    imaging::TBitmap32 back;
    ASSERT_TRUE(LoadPictureFile(PictureFile(), back));
    EXPECT_TRUE(Same(back, s));
    // Short, missing and foreign files are refused.
    {
        std::ofstream out(PictureFile(), std::ios::binary | std::ios::trunc);
        // Cut to 60 bytes, the header plus six bytes, too few for the pixels.
        out.write(reinterpret_cast<const char*>(bytes.data()), 60);
    }
    EXPECT_FALSE(LoadPictureFile(PictureFile(), back));
    EXPECT_FALSE(LoadPictureFile((folder / "none.bmp").string(), back));
}

// Vertical 0: the file keeps its columns; the horizontal wave leaves row r
// from the top shifted by Hz × sin(Hz × π × (H − 1 − r) / (H − 1)).
TEST_F(WaveDistortTest, TheFileFormEndsUprightWithItsRowsShiftedFromTheBottom)
{
    constexpr int32_t W = 12, H = 7, Hz = 3;
    const imaging::TBitmap32 s = Numbered(W, H);
    SavePictureFile(PictureFile(), s);
    ASSERT_TRUE(WaveDistortFile(PictureFile(), 0, Hz));
    EXPECT_FALSE(WaveFileLeft());
    imaging::TBitmap32 out;
    ASSERT_TRUE(LoadPictureFile(PictureFile(), out));
    imaging::TBitmap32 expected(W, H);
    for (int32_t r = 0; r < H; ++r) {
        // Bottom row r = 6 gives sin 0, no shift; r = 5 gives 3 × sin(π/2) = 3; r = 4 gives
        // sin(π), about 0.
        const double shift = Hz * std::sin(Hz * std::numbers::pi * (H - 1 - r) / (H - 1));
        for (int32_t x = 0; x < W; ++x)
            expected.SetPixel(x, r, ReadBilinear(s, x + shift, r, WaveOuterColour));
    }
    EXPECT_TRUE(Same(out, expected));
    // The vertical wave alone is the in-memory one.
    SavePictureFile(PictureFile(), s);
    // With no horizontal wave, the file result must equal WaveDistort run on the loaded picture.
    ASSERT_TRUE(WaveDistortFile(PictureFile(), 4, 0));
    ASSERT_TRUE(LoadPictureFile(PictureFile(), out));
    imaging::TBitmap32 memory;
    WaveDistort(memory, s, 4);
    EXPECT_TRUE(Same(out, memory));
}

TEST_F(WaveDistortTest, AFileThatCannotBeLoadedShowsItsMessageAndLeavesNothingBehind)
{
    ASSERT_TRUE(WaveDistortFile((folder / "missing.bmp").string(), 3, 3) == false);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    // The single message must be the text of IDS_1081 in the active language.
    EXPECT_EQ(dialogs.messages[0].text, data::TextById("IDS_1081"));
    EXPECT_FALSE(WaveFileLeft());
    // A failed load must not create a file at the missing path.
    EXPECT_FALSE(fs::exists(folder / "missing.bmp"));
}

TEST_F(WaveDistortTest, AFailedWriteRaisesKeepsThePictureAndLeavesNoWaveFile)
{
    const imaging::TBitmap32 s = Numbered(6, 5);
    SavePictureFile(PictureFile(), s);
    // The temporary folder is gone: "wave.bmp" cannot be made.
    data::TempFolder = (folder / "gone").string();
    // The failure is thrown as std::runtime_error, yet the picture file must still load unchanged
    // afterwards.
    EXPECT_THROW(WaveDistortFile(PictureFile(), 3, 3), std::runtime_error);
    EXPECT_FALSE(WaveFileLeft());
    imaging::TBitmap32 back;
    ASSERT_TRUE(LoadPictureFile(PictureFile(), back));
    EXPECT_TRUE(Same(back, s));
}

TEST_F(WaveDistortTest, TheReportPictureBendsItsFileInMemory)
{
    const imaging::TBitmap32 s = Numbered(10, 8);
    SavePictureFile(PictureFile(), s);
    WaveVertical = 2;
    WaveHorizontal = 3;
    // The file is bent in place: first the vertical wave of WaveVertical, then the horizontal wave
    // of WaveHorizontal, as rebuilt in memory below.
    ASSERT_TRUE(ApplyIrregularWaves(PictureFile()));
    imaging::TBitmap32 out, bent, expected;
    ASSERT_TRUE(LoadPictureFile(PictureFile(), out));
    WaveDistort(bent, s, 2);
    WaveDistortHorizontal(expected, bent, 3);
    EXPECT_TRUE(Same(out, expected));
    EXPECT_FALSE(Same(out, s));
    // Nothing else was left in the folder.
    int files = 0;
    // Only regular files are counted, so the "temp" folder is skipped and the picture must be the
    // only file.
    for (const auto& e : fs::directory_iterator(folder))
        files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

} // namespace
