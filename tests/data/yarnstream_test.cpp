/*
 * Tests reading of yarn streams in every layout version. WriteOld builds a stream of a given
 * version with known values, ReadYarnStream reads it into a TParamYarnImage, and the tests check
 * each field and the defaults used when an older version lacks a field. They also cover refusals
 * of damaged streams, the ten-material limit, the hand-over stream that takes the global
 * simulation picture, and low-memory storage, in which pictures go to temporary files that
 * RestoreYarnPictures reads back and FreeYarnPictures deletes. The fixture switches to English so
 * message texts can be compared, and it resets the global yarn slots and storage flags around each
 * test.
 */
#include "data/DM.h"
#include "data/Settings.h"
#include "data/YarnStream.h"
#include "data/YarnTables.h"
#include "resources/Messages.h"
#include "data/FabricModel.h"
#include "data/YarnFile.h"
#include "data/YarnModel.h"
#include "TestSupport.h"
#include "yarn/YarnTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>

using namespace data;
using testsupport::TempDir;
using testsupport::WriteFile;
using platform::TMemoryStream;

namespace {

// Each pixel's Lab values depend on x and y (L is 10y + x), so a row can be identified after the
// picture is split or copied.
std::unique_ptr<imaging::TDibImage> TestPicture(int w, int h)
{
    auto p = std::make_unique<imaging::TDibImage>();
    imaging::NewDib32(p.get(), w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            yarntest::SetPx(*p, x, y, yarn::LabPixel(uint8_t(10 * y + x), uint8_t(100 + x), uint8_t(50 + y), 255));
    return p;
}

// Writes a 32-bit length followed by the raw characters, with no terminator.
void Str(TMemoryStream& s, const std::string& t)
{
    s.WriteI32(static_cast<int32_t>(t.size()));
    s.WriteBuffer(t.data(), static_cast<int64_t>(t.size()));
}

void Bmp(TMemoryStream& s, imaging::TDibImage& pic) { pic.SaveToStream(s, true); }

// Converts the DIB to PNG through a QImage. The height is taken as an absolute value because a DIB
// height can be negative. The PNG bytes are written with no length in front of them.
void Png(TMemoryStream& s, imaging::TDibImage& pic)
{
    QImage q(pic.GetWidth(), std::abs(pic.GetHeight()), QImage::Format_ARGB32);
    for (int y = 0; y < q.height(); ++y)
        for (int x = 0; x < q.width(); ++x)
            q.setPixel(x, y, yarntest::Px(pic, x, y));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    q.save(&buf, "PNG");
    s.WriteBuffer(bytes.constData(), bytes.size());
}

// Version 21 is the newest layout written. BodyTop and BodyBottom mark rows 1..20 of the 22-row
// test picture.
struct TOld {
    int Version = 21;
    bool HandOver = false;
    int Materials = 2;
    int BodyTop = 1, BodyBottom = 20; // picture of 22 rows
    uint32_t Mean = 0x204060;
};

// A yarn stream in the layout of the given version, with known values.
std::vector<uint8_t> WriteOld(const TOld& o, imaging::TDibImage& pic)
{
    const int v = o.Version;
    TMemoryStream s;
    // A length byte of 13, the 13 format letters, then zeros up to 24 bytes. The version byte that
    // follows sits at offset 24, which the refusal test overwrites.
    uint8_t header[24] = {13, 'F', 'I', 'L', 'F', 'I', 'L', 'E', 'F', 'O', 'R', 'M', 'A', 'T'};
    s.WriteBuffer(header, 24);
    s.WriteU8(static_cast<uint8_t>(v));
    s.WriteU8(1);
    auto thumb = TestPicture(2, 2);
    // From version 3 the stream carries an RGB mean colour and two thumbnails. From version 11 it
    // also carries a Lab mean of 70, 140, 90.
    if (v >= 3) {
        s.WriteU32(o.Mean);
        if (v >= 11) {
            s.WriteU8(70);
            s.WriteU8(140);
            s.WriteU8(90);
        }
        Bmp(s, *thumb);
        Bmp(s, *thumb);
    }
    if (v >= 19)
        s.WriteU8(o.HandOver ? 1 : 0);
    if (v >= 8) {
        Str(s, "M1");
        Str(s, "C1");
        Str(s, "a note");
    }
    s.WriteU8(0);     // plied
    s.WriteU8(1);     // Z
    // A count of 40 in unit 1 (Tex). From version 20 a ply count of 2 follows, so the expected Nm
    // drops from 1000 / 40 = 25 to 12.5.
    s.WriteF32(40.0f);
    s.WriteI32(1);    // Tex
    if (v >= 20)
        s.WriteI32(2);
    s.WriteF32(12.5f);
    s.WriteI32(300);  // twist
    s.WriteI32(30);   // irregularity
    s.WriteI32(7);    // irregularity length
    // From version 4 the diameter variation is stored here, so versions 4 to 6 read 5. Version 7
    // and later overwrite it with 6.
    if (v >= 4) {
        s.WriteI32(5);
        s.WriteI32(0);
    }
    s.WriteI32(33);   // relief
    // Material i has share 10 + i. Material 1 has an empty name, which the reader turns into
    // "Coton".
    s.WriteI32(o.Materials);
    for (int i = 0; i < o.Materials; ++i) {
        s.WriteI32(10 + i);
        Str(s, i == 1 ? "" : "Mat" + std::to_string(i));
    }
    s.WriteI64(123456);
    if (v >= 7) {
        s.WriteI32(11); // roundness
        s.WriteI32(6);  // diameter variation
        s.WriteI32(3);
        s.WriteI32(4);
    }
    // Before version 10 there are no body rows in the stream, and the reader uses rows 0..19.
    if (v >= 10) {
        s.WriteI32(o.BodyTop);
        s.WriteI32(o.BodyBottom);
    }
    s.WriteU8(8);
    s.WriteU8(9);
    s.WriteU8(10);
    if (v >= 9)
        s.WriteU8(1);
    // Two colours, each stored as b, a, L and a repeat, so colour 1 reads back as LabPixel(41,
    // 131, 121) with repeat 4.
    s.WriteU8(2);
    for (int i = 0; i < 2; ++i) {
        s.WriteU8(uint8_t(120 + i)); // b8
        s.WriteU8(uint8_t(130 + i)); // a8
        s.WriteU8(uint8_t(40 + i));  // L8
        s.WriteU8(uint8_t(3 + i));
        if (v >= 18)
            Str(s, "colour");
    }
    // Before version 2 no spacing is stored, and the reader uses 1.
    s.WriteI32(4); // mottle size
    if (v >= 2)
        s.WriteI32(2);
    if (v >= 6)
        s.WriteU8(1);
    for (int i = 0; i < 4; ++i)
        s.WriteI32(0);
    if (v >= 15) {
        for (int i = 0; i < 16; ++i)
            Str(s, "t");
        s.WriteU8(0);
    }
    // A hand-over stream of version 19 or later carries no picture. Otherwise the picture is
    // stored as BMP before version 5, as PNG up to version 13, and as a picture block from version
    // 14.
    if (!(o.HandOver && v >= 19)) {
        if (v < 5)
            Bmp(s, pic);
        else if (v <= 13)
            Png(s, pic);
        else
            WriteYarnPictureBlock(pic, s);
        if (v >= 17)
            s.WriteI32(0);
    }
    return s.Bytes();
}

class YarnStreamTest : public yarntest::YarnFixture {
protected:
    void SetUp() override
    {
        YarnFixture::SetUp();
        savedLanguage = resources::ActiveLanguage();
        // English is set so that the texts dialogs records match the literal strings below.
        resources::SetActiveLanguage(resources::lgEnglish);
        LowMemoryYarnStorage = false;
        MappedYarnPictures = false;
    }
    void TearDown() override
    {
        // Frees any yarn pictures and temporary files a test left in the global slots.
        FreeYarnPictures(true, false);
        LowMemoryYarnStorage = false;
        WarpYarnCount = WeftYarnCount = 0;
        resources::SetActiveLanguage(savedLanguage);
        YarnFixture::TearDown();
    }
    int savedLanguage = 0;
};

TEST_F(YarnStreamTest, ReadsEveryVersion)
{
    auto pic = TestPicture(6, 22);
    // The versions fall on each side of the thresholds WriteOld uses (2, 4, 7, 9, 10, 11, 14, 19,
    // 20), so each optional field is read both present and absent.
    for (int v : {2, 4, 7, 10, 11, 14, 19, 21}) {
        SCOPED_TRACE(v);
        TMemoryStream s(WriteOld({v}, *pic));
        TParamYarnImage r;
        uint32_t colour = 0;
        ASSERT_TRUE(ReadYarnStream("x", s, r, colour)) << dialogs.LastText();
        EXPECT_FALSE(r.Generated);
        EXPECT_EQ(r.Note, v >= 8 ? "a note" : "");
        EXPECT_EQ(r.TwistDirection, 1);
        EXPECT_EQ(r.CountUnit, 1);
        EXPECT_EQ(r.Plies, v >= 20 ? 2 : 1);
        EXPECT_EQ(r.CountText, v >= 20 ? "40 Tex/2" : "40 Tex");
        EXPECT_DOUBLE_EQ(double(r.NmCount), v >= 20 ? 12.5 : 25.0);
        EXPECT_DOUBLE_EQ(double(r.MaterialFactor), 12.5);
        EXPECT_EQ(r.Twist, 300);
        EXPECT_EQ(r.Irregularity, 30);
        EXPECT_EQ(r.IrregularityLength, 7);
        EXPECT_EQ(r.Relief, 33);
        EXPECT_EQ(r.MaterialCount, 2);
        EXPECT_EQ(r.Materials[0].Name, "Mat0");
        EXPECT_EQ(r.Materials[1].Name, "Coton");
        EXPECT_EQ(r.Materials[1].Share, 11);
        EXPECT_EQ(r.Price, 123456);
        EXPECT_EQ(r.Roundness, v >= 7 ? 11 : 0);
        EXPECT_EQ(r.DiameterVariation, v >= 7 ? 6 : v >= 4 ? 5 : 0);
        EXPECT_EQ(r.HairDensity, v >= 7 ? 4 : 0);
        EXPECT_EQ(r.SpaceRepeat, 8);
        EXPECT_EQ(r.MulticolourRepeat, 9);
        EXPECT_EQ(r.MulticolourRandomMax, 10);
        EXPECT_EQ(r.Fades, v >= 9);
        EXPECT_EQ(r.ColorCount, 2);
        EXPECT_EQ(r.Colors[1], yarn::LabPixel(41, 131, 121, 255));
        EXPECT_EQ(r.ColorRepeats[1], 4);
        EXPECT_EQ(r.MottleSize, 4);
        EXPECT_EQ(r.MottleSpacing, v >= 2 ? 2 : 1);
        EXPECT_EQ(r.FibreLines, v >= 6);
        // Old files have a 20-row body from the top: the 22 rows are split 0..19.
        const int top = v >= 10 ? 1 : 0, bottom = v >= 10 ? 20 : 19;
        EXPECT_EQ(r.BodyTop, top);
        EXPECT_EQ(r.BodyBottom, bottom);
        // The 22-row picture is split into a 20-row body plus top and bottom strips of 2 rows
        // together. Picture32 keeps all 22 rows.
        ASSERT_TRUE(r.Split);
        ASSERT_TRUE(r.Picture && r.Picture->HasImage());
        EXPECT_EQ(std::abs(r.Picture->GetHeight()), 20);
        EXPECT_EQ(yarntest::Px(*r.Picture, 3, 0), yarntest::Px(*pic, 3, top));
        EXPECT_EQ(std::abs(r.TopPicture->GetHeight()) + std::abs(r.BottomPicture->GetHeight()), 2);
        ASSERT_TRUE(r.Picture32 && r.Picture32->HasImage());
        EXPECT_EQ(std::abs(r.Picture32->GetHeight()), 22);
        // Mean colour: stored Lab from version 11, else the stored RGB through the printer side.
        uint8_t L, a, b;
        if (v >= 11) {
            EXPECT_EQ(r.AverageLab, (std::array<uint8_t, 3>{70, 140, 90}));
            EXPECT_EQ(colour, LabBytesToRgb(70, 140, 90));
        } else if (v >= 3) {
            // For versions 3 to 10, the expected Lab is the stored RGB converted with the flag
            // true, and the returned colour is that RGB unchanged.
            RgbToLabBytes(0x204060, true, L, a, b);
            EXPECT_EQ(r.AverageLab, (std::array<uint8_t, 3>{L, a, b}));
            EXPECT_EQ(colour, 0x204060u);
        } else {
            // No stored mean colour: taken from the picture, never left unset.
            yarn::AverageYarnColorLab(pic.get(), 2, 0, L, a, b);
            EXPECT_EQ(r.AverageLab, (std::array<uint8_t, 3>{L, a, b}));
        }
    }
}

TEST_F(YarnStreamTest, RefusesOtherFormatsNewerVersionsAndDamage)
{
    auto pic = TestPicture(4, 20);
    auto good = WriteOld({14}, *pic);
    TParamYarnImage r;
    uint32_t colour;
    auto other = good;
    // Byte 3 is the second letter of the format word, so this stream no longer carries the right
    // format word.
    other[3] = 'X';
    TMemoryStream s1(other);
    EXPECT_FALSE(ReadYarnStream("x", s1, r, colour));
    EXPECT_EQ(dialogs.LastText(), "THIS IS NOT AN Vexo-Yarns FILE");
    auto newer = good;
    // Version 22 is above the newest layout written here, and it is refused with a "NOT SUPPORTED"
    // message.
    newer[24] = 22;
    TMemoryStream s2(newer);
    EXPECT_FALSE(ReadYarnStream("x", s2, r, colour));
    EXPECT_NE(dialogs.LastText().find("NOT SUPPORTED"), std::string::npos);
    // Every cut of a stream is refused with a message, never thrown.
    for (size_t n = 0; n < good.size(); n += 7) {
        TMemoryStream s(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
        EXPECT_FALSE(ReadYarnStream("x", s, r, colour)) << n;
    }
}

TEST_F(YarnStreamTest, MaterialsKeepTenAndDefaultToCotton)
{
    auto pic = TestPicture(4, 20);
    TParamYarnImage r;
    uint32_t colour;
    // Only the version is set; the other fields keep their defaults.
    TOld o{14};
    o.Materials = 12;
    TMemoryStream s(WriteOld(o, *pic));
    ASSERT_TRUE(ReadYarnStream("x", s, r, colour));
    // Twelve materials are written but ten are kept. The read still succeeds, so the two extra
    // entries are passed over.
    EXPECT_EQ(r.MaterialCount, 10);
    EXPECT_EQ(r.Materials[9].Name, "Mat9");
    o.Materials = 0;
    TMemoryStream s0(WriteOld(o, *pic));
    ASSERT_TRUE(ReadYarnStream("x", s0, r, colour));
    // With no materials, a single "Coton" at share 100 is used, and slot 1 is left with an empty
    // name.
    EXPECT_EQ(r.MaterialCount, 1);
    EXPECT_EQ(r.Materials[0].Name, "Coton");
    EXPECT_EQ(r.Materials[0].Share, 100);
    EXPECT_EQ(r.Materials[1].Name, "");
}

TEST_F(YarnStreamTest, HandOverStreamTakesTheSimulationPicture)
{
    auto pic = TestPicture(5, 20);
    // Under the name "Yarn Simulation", the picture comes from this global rather than from the
    // stream, which carries none.
    yarn::SimulationYarnPicture = TestPicture(7, 20);
    TOld o{21};
    o.HandOver = true;
    o.BodyTop = 0;
    o.BodyBottom = 19;
    TMemoryStream s(WriteOld(o, *pic));
    uint32_t c1 = 0, c2 = 0;
    TParamYarnImage& warp = WarpYarns[0][0];
    TParamYarnImage& weft = WeftYarns[0][0];
    // The same stream serves the warp and the weft read, and both slots come out with equal
    // colour, text, materials and picture.
    ASSERT_TRUE(ReadYarnStream("Yarn Simulation", s, warp, c1));
    ASSERT_TRUE(ReadYarnStream("Yarn Simulation", s, weft, c2));
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(warp.AverageLab, (std::array<uint8_t, 3>{70, 140, 90}));
    EXPECT_FALSE(warp.Split);
    EXPECT_EQ(yarntest::Bytes(*warp.Picture), yarntest::Bytes(*yarn::SimulationYarnPicture));
    EXPECT_EQ(yarntest::Bytes(*weft.Picture), yarntest::Bytes(*warp.Picture));
    EXPECT_EQ(warp.CountText, weft.CountText);
    EXPECT_EQ(warp.Colors, weft.Colors);
    EXPECT_EQ(warp.Materials[0].Name, weft.Materials[0].Name);

    // The same bytes as a file on disk do not take the program's picture.
    TempDir dir;
    WriteFile(dir.File("h.fil"), s.Bytes());
    TParamYarnImage r;
    uint32_t c;
    EXPECT_TRUE(LoadYarnFile(dir.File("h.fil"), r, c));
    EXPECT_FALSE(r.Picture->HasImage());
    EXPECT_NE(dialogs.LastText().find("bad yarn picture"), std::string::npos);
    EXPECT_FALSE(LoadYarnFile(dir.File("none.fil"), r, c));
}

TEST_F(YarnStreamTest, HandOverFromTheModel)
{
    yarn::SetYarnModelDefaults();
    // The simulation writes the current yarn model and reads it back into warp and weft slot 0.
    SetColours(2);
    yarn::BuildYarnImage();
    ASSERT_TRUE(yarn::CurrentYarnPicture && yarn::CurrentYarnPicture->HasImage());
    // Both flags are set before the run and are expected to be cleared by it.
    LowMemoryYarnStorage = true;
    ScissorCut = true;
    yarn::RunYarnSimulation(false);
    EXPECT_FALSE(ScissorCut);
    EXPECT_FALSE(LowMemoryYarnStorage);
    EXPECT_FALSE(yarn::WritingForSimulation);
    EXPECT_TRUE(dialogs.messages.empty()) << dialogs.LastText();
    const TParamYarnImage& warp = WarpYarns[0][0];
    const TParamYarnImage& weft = WeftYarns[0][0];
    ASSERT_TRUE(warp.Picture && warp.Picture->HasImage());
    EXPECT_EQ(warp.ColorCount, 2);
    EXPECT_EQ(yarntest::Bytes(*warp.Picture), yarntest::Bytes(*weft.Picture));
    EXPECT_EQ(WarpYarnColors[0][0], WeftYarnColors[0][0]);
}

TEST_F(YarnStreamTest, LowMemoryStoresRestoresAndFrees)
{
    auto pic = TestPicture(6, 22);
    LowMemoryYarnStorage = true;
    TMemoryStream s(WriteOld({21}, *pic));
    TParamYarnImage& r = WeftYarns[0][0];
    uint32_t c;
    // With low-memory storage, the three pictures are written to temporary files and the pointers
    // stay empty.
    ASSERT_TRUE(ReadYarnStream("x", s, r, c));
    EXPECT_FALSE(r.Picture);
    EXPECT_FALSE(r.TopPicture);
    EXPECT_FALSE(r.BottomPicture);
    const std::vector<std::string> names{r.PictureTempName, r.TopTempName, r.BottomTempName};
    for (const auto& n : names)
        EXPECT_TRUE(std::filesystem::exists(n)) << n;

    WeftYarnCount = 1;
    WarpYarnCount = 0;
    CurrentWeftColourway = CurrentWarpColourway = 0;
    int32_t index = -1;
    bool warp = true;
    // An index of -1 going in leaves nothing to report. Every slot counted for the current
    // colourways is read back from its files.
    ASSERT_TRUE(RestoreYarnPictures(index, warp));
    ASSERT_TRUE(r.Picture && r.TopPicture && r.BottomPicture);
    // Body row 0 is source row 1 because BodyTop is 1. The bottom strip starts at source row 21.
    EXPECT_EQ(yarntest::Px(*r.Picture, 2, 0), yarntest::Px(*pic, 2, 1));
    EXPECT_EQ(yarntest::Px(*r.BottomPicture, 2, 0), yarntest::Px(*pic, 2, 21));

    // Freeing deletes the temporary files and clears the stored names.
    FreeYarnPictures(true, false);
    EXPECT_FALSE(r.Picture);
    for (const auto& n : names)
        EXPECT_FALSE(std::filesystem::exists(n)) << n;
    EXPECT_TRUE(r.PictureTempName.empty());

    // A missing file names its slot and side; the check reports the same flag.
    WarpYarnCount = 2;
    WarpYarns[0][0].PictureTempName = names[0];
    WeftYarnCount = 0;
    ASSERT_TRUE(ReadYarnStream("x", s, WarpYarns[0][0], c));
    WarpYarns[0][1].PictureTempName = "/nonexistent/KVF.fmp";
    EXPECT_FALSE(RestoreYarnPictures(index, warp));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(warp);
    EXPECT_EQ(dialogs.LastText(), "Cannot read temporary compressed yarn file !");
    LowMemoryYarnStorage = false;
    // Storage is switched off and slot 1 has no picture, so CheckYarnPictures reports the same
    // slot and side.
    WarpYarns[0][1].Picture.reset();
    TDM dm;
    EXPECT_FALSE(dm.CheckYarnPictures(index, warp));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(warp);
}

} // namespace
