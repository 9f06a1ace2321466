/*
 * Checks the yarn table helpers against fixed expectations: default yarn parameters derived from a
 * count, the lazily filled warp and weft default tables, splitting a yarn picture into body and
 * edge strips, picture blocks in streams and temporary files, pixel scrambling, generated yarn
 * pictures, PNG blocks and bitmap copies. Several tests touch shared globals (WarpYarns,
 * WeftYarns, platform::RandSeed and the yarn colour slots), so each test that depends on them
 * releases the tables or sets the seed first. Test pictures come from Picture, whose pixels encode
 * their own coordinates, so a moved or copied pixel shows where it came from.
 */
#include "data/YarnStream.h"
#include "data/YarnTables.h"
#include "TestSupport.h"
#include "yarn/YarnTestSupport.h"
#include "data/YarnUnit.h"
#include "data/Messages.h"
#include "imaging/ZBitMap.h"
#include "platform/Dialogs.h"
#include "platform/Stream.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <tuple>

using namespace data;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Builds a w × h 32-bit picture whose pixel at (x, y) holds L = y, a = x, b = x·y truncated to a
// byte, and alpha 255; for example (2, 5) holds L 5, a 2, b 10. Rows and columns under 256 can
// therefore be read back from L and a.
std::unique_ptr<imaging::TDibImage> Picture(int w, int h)
{
    auto p = std::make_unique<imaging::TDibImage>();
    imaging::NewDib32(p.get(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            yarntest::SetPx(*p, x, y, yarn::LabPixel(uint8_t(y), uint8_t(x), uint8_t(x * y), 255));
    return p;
}

TEST(YarnTables, DefaultYarnFromCount)
{
    // One row per count unit: the unit code, the plies, the count in that unit, and the expected
    // Nm per ply, twist and label. The expected Nm is the count converted to Nm and divided by the
    // plies, so 20 Tex/2 gives 1000 / 20 / 2 = 25. Every twist is 8 × Nm rounded, so Ne 36/3 at
    // 61/3 ≈ 20.33 Nm expects 162.67 → 163.
    struct Case {
        int unit, plies;
        long double count;
        double nm;
        int twist;
        const char* text;
    } cases[] = {
        {0, 1, 40, 40, 320, "Nm 40"},
        {1, 2, 20, 25, 200, "20 Tex/2"},
        {2, 1, 100, 100, 800, "100 Decitex"},
        {3, 1, 90, 100, 800, "90 Denier"},
        {4, 3, 36, 61.0 / 3, 163, "Ne 36/3"},
        {0, 1, 0, 0, 0, "Nm 0"}, // a zero count does not divide
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh record for each case, so no value carries over from the previous unit.
        TParamYarnImage r;
        InitYarnFromCount(r, c.unit, c.plies, 0xFFFFFF, "Coton", c.count);
        EXPECT_NEAR(double(r.NmCount), c.nm, 1e-9);
        EXPECT_EQ(r.Twist, c.twist);
        EXPECT_EQ(r.CountText, c.text);
        EXPECT_TRUE(r.Generated);
        EXPECT_EQ(r.Colors[9], yarn::LabPixel(255, 128, 128, 255)); // white without a profile
        EXPECT_EQ(r.ColorRepeats[0], 1);
        EXPECT_EQ(r.ColorRepeats[1], 0);
        EXPECT_EQ(r.Materials[0].Name, "Coton");
        // Price and BodyBottom do not depend on the unit; BodyBottom 19 is the last row of the
        // 20-row generated picture, which SplitByBodyRows shows is left whole.
        EXPECT_EQ(r.Price, 60000);
        EXPECT_EQ(r.BodyBottom, 19);
    }
}

// The default yarns reach a colourway when it is first used: a table costs
// nothing until then, a made colourway is filled at once, and freeing
// pictures makes no colourway.
TEST(YarnTables, DefaultYarnsFillColourwaysOnFirstUse)
{
    // Both tables are released first so that rows made by earlier tests do not count, and the seed
    // fixes the random colours drawn for the defaults.
    WarpYarns.Release();
    WeftYarns.Release();
    platform::RandSeed = 77;
    WarpYarns[3][0].Picture = std::make_unique<TDibImage>(); // made before the defaults
    // InitDefaultYarns fills the one row already made at once but makes no new rows; other
    // colourways stay unmade until they are read.
    InitDefaultYarns();
    EXPECT_EQ(WarpYarns.MadeRows(), 1);
    EXPECT_EQ(WeftYarns.MadeRows(), 0);
    EXPECT_TRUE(WarpYarns[3][0].Picture); // parameters only
    EXPECT_EQ(double(WarpYarns[3][0].NmCount), 40.0);
    // Freeing pictures clears the picture of the made row without making or dropping any row.
    FreeYarnPictures(false, false);
    EXPECT_FALSE(WarpYarns[3][0].Picture);
    EXPECT_EQ(WarpYarns.MadeRows(), 1);
    EXPECT_EQ(WeftYarns.MadeRows(), 0);
    // Drawn in the same order as before: the same colours for every colourway
    // and both tables, whenever they are first used.
    for (int c : {0, 57, 99})
        for (int k : {0, 7, 15}) {
            // Reading three weft colourways makes exactly those three rows, each filled with the
            // same 40 Nm cotton yarns and the same colours as warp row 3.
            EXPECT_EQ(double(WeftYarns[c][k].NmCount), 40.0);
            EXPECT_EQ(WeftYarns[c][k].Materials[0].Name, "Coton");
            EXPECT_EQ(WeftYarns[c][k].Colors, WarpYarns[3][k].Colors);
        }
    EXPECT_EQ(WeftYarns.MadeRows(), 3);
    // Slot 16 lies past the default slots, so it is not generated even in a made row.
    EXPECT_FALSE(WarpYarns[5][16].Generated); // past the used slots: empty
    WarpYarns.Release();
    // After Release, reading a row gives an ungenerated yarn: the defaults are no longer applied.
    EXPECT_FALSE(WarpYarns[0][0].Generated); // released: no more defaults
    // Released again so later tests start from empty tables.
    WarpYarns.Release();
    WeftYarns.Release();
}

TEST(YarnTables, SplitByBodyRows)
{
    // Each case gives the picture height, the inclusive body rows, the expected split flag, the
    // body height and the strip heights. For {30, 5, 24}, body rows 5..24 give 20, rows 0..4 give
    // a top strip of 5 and rows 25..29 a bottom strip of 5. The 30-row case with body 0..29 still
    // expects a split, with both strips empty.
    struct Case {
        int h, top, bottom;
        bool split;
        int body, topRows, bottomRows;
    } cases[] = {
        {20, 0, 19, false, 20, 0, 0},
        {20, 1, 18, true, 18, 1, 1},
        {20, 0, 18, true, 19, 0, 1},
        {30, 5, 24, true, 20, 5, 5},
        {30, 0, 29, true, 30, 0, 0},
        // Rows outside the picture are not trusted: the picture stays whole.
        {20, -3, 16, false, 20, 0, 0},
        {20, 5, 40, false, 20, 0, 0},
        {20, 9, 4, false, 20, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.top << " " << c.bottom);
        TParamYarnImage r;
        // An untouched copy to compare against, since SplitYarnPicture replaces r.Picture with the
        // body.
        auto src = Picture(3, c.h);
        r.Picture = Picture(3, c.h);
        r.BodyTop = c.top;
        r.BodyBottom = c.bottom;
        SplitYarnPicture(r);
        EXPECT_EQ(r.Split, c.split);
        EXPECT_EQ(std::abs(r.Picture->GetHeight()), c.body);
        if (!c.split)
            continue;
        // Because L encodes the row, this checks that the body starts at source row top.
        EXPECT_EQ(yarntest::Px(*r.Picture, 2, 0), yarntest::Px(*src, 2, c.top));
        // A strip with no image counts as zero rows.
        EXPECT_EQ(r.TopPicture->HasImage() ? std::abs(r.TopPicture->GetHeight()) : 0, c.topRows);
        EXPECT_EQ(r.BottomPicture->HasImage() ? std::abs(r.BottomPicture->GetHeight()) : 0, c.bottomRows);
        if (c.bottomRows) {
            // The bottom strip begins right after the last body row.
            EXPECT_EQ(yarntest::Px(*r.BottomPicture, 1, 0), yarntest::Px(*src, 1, c.bottom + 1));
        }
    }
}

TEST(YarnTables, PictureBlockAndTemporaryFiles)
{
    auto p = Picture(7, 5);
    platform::TMemoryStream s;
    // A leading byte makes the block start at offset 1, and Remaining 0 after reading shows that
    // the reader consumes exactly the written block.
    s.WriteU8(42);
    WriteYarnPictureBlock(*p, s);
    s.SetPosition(1);
    imaging::TDibImage back;
    ReadYarnPictureBlock(back, s, false);
    EXPECT_EQ(s.Remaining(), 0);
    EXPECT_EQ(yarntest::Bytes(back), yarntest::Bytes(*p));

    // The store returns the temporary file's name, which is expected to contain KVF.
    const std::string name = StoreYarnPictureTemp(*p);
    ASSERT_FALSE(name.empty());
    EXPECT_NE(name.find("KVF"), std::string::npos);
    imaging::TDibImage fromFile;
    EXPECT_TRUE(LoadYarnPictureTemp(fromFile, name));
    EXPECT_EQ(yarntest::Bytes(fromFile), yarntest::Bytes(*p));
    std::filesystem::remove(name);
    // Once the file is removed, loading reports false rather than throwing; three junk bytes
    // likewise give false.
    EXPECT_FALSE(LoadYarnPictureTemp(fromFile, name));
    TempDir dir;
    WriteFile(dir.File("bad.fmp"), {1, 2, 3});
    EXPECT_FALSE(LoadYarnPictureTemp(fromFile, dir.File("bad.fmp")));
}

TEST(YarnTables, Scramble)
{
    auto src = Picture(30, 20);
    imaging::TDibImage target;
    // A fixed seed makes the scramble repeatable.
    platform::RandSeed = 7;
    // With a last argument of 0 the copy is exact even at radius 6; with radius 2 and a last
    // argument of 20 the pixels move.
    ScrambleDibPixels(*src, target, 6, 0);
    EXPECT_EQ(yarntest::Bytes(target), yarntest::Bytes(*src));
    ScrambleDibPixels(*src, target, 2, 20);
    EXPECT_NE(yarntest::Bytes(target), yarntest::Bytes(*src));
    // Every pixel comes from within the radius (the picture's values encode x and y).
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const uint32_t p = yarntest::Px(target, x, y);
            // L gives the source row and a gives the source column, so each offset must be at most
            // 2.
            EXPECT_LE(std::abs(int(yarntest::L8(p)) - y), 2);
            EXPECT_LE(std::abs(int(yarntest::A8(p)) - x), 2);
        }
}

} // namespace

namespace {

TEST(YarnTables, GeneratedPictures)
{
    // Scripted dialogs catch any message instead of opening a window.
    platform::TScopedScriptedDialogs dialogs;
    yarn::YarnDisplayProfile = nullptr;
    // The slots and count are saved to show that RebuildYarnPicture leaves the shared yarn colour
    // slots alone.
    const auto savedSlots = yarn::YarnColors;
    const int32_t count = yarn::YarnColorCount;
    // Fifteen combinations of yarn type and twist direction, each with three colours repeated 1, 2
    // and 1 times, spacing, multicolour and fades set, and the seed reset to 5 so each result is
    // repeatable.
    for (int kind : {0, 1, 2, 3, 8}) {
        for (int twist : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << kind << " " << twist);
            TParamYarnImage r;
            InitYarnFromCount(r, 0, 1, 0x3366CC, "Coton", 40);
            r.YarnType = uint8_t(kind);
            r.TwistDirection = uint8_t(twist);
            r.ColorCount = 3;
            r.Colors[1] = yarn::LabPixel(200, 100, 150);
            r.Colors[2] = yarn::LabPixel(30, 160, 90);
            r.ColorRepeats[1] = 2;
            r.ColorRepeats[2] = 1;
            r.SpaceRepeat = 3;
            r.MulticolourRepeat = 2;
            r.MulticolourRandomMax = 3;
            r.Fades = true;
            r.FadeWave = 20;
            uint32_t rgb = 0;
            platform::RandSeed = 5;
            RebuildYarnPicture(r, rgb);
            EXPECT_TRUE(r.Generated);
            ASSERT_TRUE(r.Picture && r.Picture->HasImage());
            // Height 20 matches the default BodyBottom 19, so the picture is not split.
            EXPECT_EQ(std::abs(r.Picture->GetHeight()), 20);
            EXPECT_FALSE(r.Split);
            EXPECT_LE(r.Picture->GetWidth(), MaxGeneratedYarnWidth + int32_t(yarn::MaxIrregularYarnWidth));
            // The returned colour must be the RGB of the picture's average Lab.
            EXPECT_EQ(rgb, LabBytesToRgb(r.AverageLab[0], r.AverageLab[1], r.AverageLab[2]));
        }
    }
    // The main window's savedSlots are left as they were.
    EXPECT_EQ(yarn::YarnColorCount, count);
    EXPECT_EQ(yarn::YarnColors[1].Base, savedSlots[1].Base);

    // The default 40 Nm yarn: d = sqrt(25) / 13, t = 5000 / 320, width round(16 * 20 / 5d).
    TParamYarnImage r;
    InitYarnFromCount(r, 0, 1, 0xFFFFFF, "Coton", 40);
    // Irregularity is switched off so that the width is expected to match the formula exactly.
    r.IrregularityLength = 0;
    imaging::TDibImage pic;
    GenerateYarnPicture(r, pic);
    // 16 × 20 / (5 × 5/13) = 320 × 13 / 25 = 166.4, which rounds to 166.
    EXPECT_EQ(pic.GetWidth(), 166);
    // Column 80 of 166 and row 10 of 20 lie inside the yarn, so the pixel is opaque.
    EXPECT_EQ(yarntest::Alpha(yarntest::Px(pic, 80, 10)), 255);

    // Impossible counts, factors and twists still give a picture of bounded width.
    for (auto [count, factor, twist] : {std::tuple{0.0f, 13.0L, 320}, {40.0f, 0.0L, 320}, {1e-30f, 1.0L, 1},
                                        {40.0f, 13.0L, -5}}) {
        TParamYarnImage z;
        InitYarnFromCount(z, 0, 1, 0x808080, "Coton", 40);
        // The fields are overwritten after InitYarnFromCount, so the generator sees the broken
        // values directly.
        z.CountValue = count;
        z.MaterialFactor = factor;
        z.Twist = twist;
        imaging::TDibImage p;
        GenerateYarnPicture(z, p);
        ASSERT_TRUE(p.HasImage());
        EXPECT_LE(p.GetWidth(), int32_t(yarn::MaxIrregularYarnWidth));
    }
}

} // namespace

namespace {

// A PNG with known red, green, blue and alpha samples, made by Qt's writer.
std::string PngBytes(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgba(10 * x, 20 * y, 7, 100 + x + y));
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return out.toStdString();
}

} // namespace

TEST(YarnTables, PngPictureBlocks)
{
    platform::TScopedScriptedDialogs dialogs;
    // The target starts at 3 × 2, so the read must replace its size.
    auto target = Picture(3, 2);
    const std::string png = PngBytes(5, 4);
    platform::TReadOnlyMemoryStream good(png.data(), png.size());
    ReadPngYarnPicture(*target, good);
    ASSERT_EQ(target->GetWidth(), 5);
    ASSERT_EQ(std::abs(target->GetHeight()), 4);
    ASSERT_EQ(target->GetBitCount(), 32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            // Each pixel is stored as blue, green, red, alpha, with alpha kept as written; at (4,
            // 3) that is 7, 60, 40, 107.
            const uint8_t* p = target->ScanLine(y) + 4 * x;
            EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}),
                      (std::array<int, 4>{7, 20 * y, 10 * x, 100 + x + y}))
                << x << "," << y;
        }
    EXPECT_TRUE(dialogs.messages.empty());

    // A damaged block: IDS_1089, the picture as it was.
    const std::string broken = png.substr(0, png.size() / 2);
    platform::TReadOnlyMemoryStream bad(broken.data(), broken.size());
    ReadPngYarnPicture(*target, bad);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.LastText(), TextById("IDS_1089"));
    EXPECT_EQ(target->GetWidth(), 5);
    // Pixel (4, 3) still has the alpha 107 from the good read.
    EXPECT_EQ(target->ScanLine(3)[4 * 4 + 3], 100 + 4 + 3);
}

TEST(YarnTables, ZBitmapCopiesKeepSizeFormatPaletteAndPixels)
{
    imaging::TZBitmap source;
    imaging::TPalArray palette(256);
    for (int i = 0; i < 256; ++i)
        palette[i] = imaging::TPalEntry{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
    // An 8-bit 7 × 3 image with a 256-entry palette whose entries differ by index, so a lost or
    // reordered palette fails the comparison.
    source.CreateMemoryImage(7, 3, imaging::pf8bit, false, palette);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            source.SetPixel8(x, y, uint8_t(x * 31 + y));
    imaging::TZBitmap target;
    // The target starts at 2 × 2 and 32 bits, so the copy must change its size, format and
    // palette.
    target.CreateMemoryImage(2, 2, imaging::pf32bit, true);
    CopyZBitmap(source, target);
    ASSERT_EQ(target.Width(), 7);
    ASSERT_EQ(target.Height(), 3);
    EXPECT_EQ(target.PixelFormat(), imaging::pf8bit);
    EXPECT_EQ(target.GetPalette(), palette);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(target.GetPixel8(x, y), uint8_t(x * 31 + y));
    // The copy is its own: changing it leaves the source alone; a copy onto
    // itself changes nothing.
    target.SetPixel8(0, 0, 200);
    EXPECT_EQ(source.GetPixel8(0, 0), 0);
    // Copying a bitmap onto itself must keep its pixels, so (6, 2) stays 188.
    CopyZBitmapBits(source, source);
    EXPECT_EQ(source.GetPixel8(6, 2), uint8_t(6 * 31 + 2));
}
