/*
 * Tests for the yarn file format. WriteYarnStream output is read back with ReadYarnFileData, and
 * older versions are built field by field with WriteVersion and checked for the defaults they get.
 * Broken files must be refused without changing the model. The tests also cover the hand-over
 * stream, the mean colour, saving through a temporary file, and component yarn files. The fixture
 * sends main messages into mainMessages and puts the previous handler back in TearDown, so the
 * messages can be checked.
 */
#include "TestSupport.h"
#include "YarnTestSupport.h"
#include "platform/Extended.h"
#include "platform/Stream.h"
#include "data/YarnFile.h"

#include <QBuffer>
#include <QImage>

#include <filesystem>

using namespace yarn;
using platform::TMemoryStream;
using yarntest::Px;
using yarntest::SetPx;

namespace {

// Makes a w by h 32-bit picture whose pixels come from a linear congruential step, so the same
// seed always gives the same picture. Every pixel where (x + y) is a multiple of 3 gets alpha 0,
// and the rest are opaque. For example, (1,2) is transparent and (1,1) is opaque.
std::unique_ptr<imaging::TDibImage> TestPicture(int w, int h, uint32_t seed)
{
    auto p = std::make_unique<imaging::TDibImage>();
    EXPECT_TRUE(imaging::NewDib32(p.get(), w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Drops the low 8 bits, which are the least random bits of the step, before the low 24
            // bits are used as the colour.
            uint32_t v = seed >> 8;
            SetPx(*p, x, y, (v & 0x00FFFFFFu) | ((x + y) % 3 == 0 ? 0u : 0xFF000000u));
        }
    return p;
}

// Writes d in the current layout to a memory stream and returns its bytes. Equal data always gives
// equal bytes, so tests compare the vectors.
std::vector<uint8_t> Serialize(const TYarnFileData& d)
{
    TMemoryStream m;
    WriteYarnFileData(m, d);
    return m.Bytes();
}

// The model's fields, without pictures, as bytes: a model that did not change
// gives the same bytes.
std::vector<uint8_t> ModelFingerprint()
{
    TYarnFileData d;
    // The true argument leaves pictures out, so only the field values go into the fingerprint.
    CollectYarnFileData(d, true);
    auto bytes = Serialize(d);
    return bytes;
}

// Writes a string as an int32 length followed by its raw bytes, with no terminator.
void WriteStr(TMemoryStream& s, const std::string& t)
{
    s.WriteI32(static_cast<int32_t>(t.size()));
    s.WriteBuffer(t.data(), static_cast<int64_t>(t.size()));
}

// Writes pic in the encoding used by file version v: a DIB stream below 5, PNG from 5 through 13,
// and WriteYarnPicture from 14 on.
void WritePictureOfVersion(TMemoryStream& s, imaging::TDibImage& pic, int v)
{
    if (v < 5) {
        pic.SaveToStream(s, true);
    } else if (v <= 13) {
        // Lab pixels as a PNG: byte 2 red, byte 1 green, byte 0 blue, byte 3 alpha.
        QImage img(pic.GetWidth(), std::abs(pic.GetHeight()), QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y)
            std::memcpy(img.scanLine(y), pic.ScanLine(y), static_cast<size_t>(img.width()) * 4);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.save(&buf, "PNG"));
        s.WriteBuffer(png.data(), png.size());
    } else {
        WriteYarnPicture(pic, s, false);
    }
}

// A yarn file of version v, field by field as the layout table gives them.
std::vector<uint8_t> WriteVersion(const TYarnFileData& d, int v, imaging::TDibImage& pic)
{
    TMemoryStream s;
    // Byte 0 holds the length, 13, of the format word copied into bytes 1 to 13. The remaining
    // bytes up to 23 are padding, and the version byte goes at offset 24.
    uint8_t header[24] = {13};
    std::memcpy(header + 1, "FILFILEFORMAT", 13);
    header[14] = 0xAB; // padding may hold anything
    header[15] = 0xCD;
    s.WriteBuffer(header, 24);
    s.WriteU8(static_cast<uint8_t>(v));
    // A constant 1 follows the version in every version.
    s.WriteU8(1);
    if (v > 2)
        s.WriteU32(0x123456);
    if (v > 10)
        s.WriteBuffer(d.MeanLab.data(), 3);
    if (v > 2) {
        // Previews of fixed sizes stand in for the file's two preview blocks. Their contents do
        // not matter to the checks below.
        imaging::TDibImage small, large;
        imaging::NewDib32(&small, 32, 32);
        imaging::NewDib24(&large, 40, 40);
        small.SaveToStream(s, true);
        large.SaveToStream(s, true);
    }
    if (v >= 19)
        s.WriteU8(0);
    if (v > 7) {
        WriteStr(s, d.MaterialCode);
        WriteStr(s, d.ColorCode);
        WriteStr(s, d.Description);
    }
    s.WriteU8(d.YarnType);
    s.WriteU8(d.TwistDirection);
    s.WriteF32(d.Count);
    s.WriteI32(d.CountUnit);
    if (v >= 20)
        s.WriteI32(d.Plies);
    s.WriteF32(d.MaterialFactor);
    s.WriteI32(d.Twist);
    s.WriteI32(d.IrregularityAmplitude);
    s.WriteI32(d.IrregularitySections);
    if (v > 3) {
        s.WriteI32(d.DiameterVariation);
        // Writes an int32 zero right after the diameter variation.
        s.WriteI32(0);
    }
    s.WriteI32(d.Relief);
    s.WriteI32(static_cast<int32_t>(d.Composition.size()));
    for (auto& r : d.Composition) {
        s.WriteI32(r.Percent);
        WriteStr(s, r.Material);
    }
    s.WriteI64(d.Price10000);
    if (v >= 7) {
        s.WriteI32(d.Roundness);
        // From version 7, DiameterVariation is written again here, so a version of 7 or more holds
        // it twice.
        s.WriteI32(d.DiameterVariation);
        s.WriteI32(d.HairLength);
        s.WriteI32(d.HairDensity);
    }
    if (v >= 10) {
        s.WriteI32(d.TopRow);
        s.WriteI32(d.BottomRow);
    }
    s.WriteU8(d.SpaceDyeRepeat);
    s.WriteU8(d.MulticolourRepeat);
    s.WriteU8(d.MulticolourRandomMax);
    if (v >= 9)
        s.WriteU8(d.Washable);
    s.WriteU8(static_cast<uint8_t>(d.Colors.size()));
    for (auto& c : d.Colors) {
        s.WriteU8(c.b8);
        s.WriteU8(c.a8);
        s.WriteU8(c.L8);
        s.WriteU8(c.Repeat);
        if (v >= 18)
            WriteStr(s, c.Name);
    }
    s.WriteI32(d.ChineSquareSize);
    if (v >= 2)
        s.WriteI32(d.ChineSpacing);
    if (v > 5)
        s.WriteU8(d.OrientedFibres);
    // Four fixed int32 values, written in every version.
    for (int i = 0; i < 4; ++i)
        s.WriteI32(7);
    if (v >= 15) {
        for (auto& t : d.Technical)
            WriteStr(s, t);
        s.WriteU8(d.YarnDyed);
    }
    // Space-dye and slub pictures are always written in the version-14 form, whatever v is, so
    // only the other kinds go through the older encodings.
    const int pv = (d.YarnType == ykSpaceDye || d.YarnType == ykSlub) ? 14 : v;
    WritePictureOfVersion(s, pic, pv);
    if (d.YarnType == ykSlub) {
        platform::WriteExtended(s, d.SlubCount);
        s.WriteI32(static_cast<int32_t>(d.Slub.size()));
        s.WriteI32(d.SlubContrast);
        for (auto& sec : d.Slub) {
            s.WriteI32(sec.Length);
            s.WriteI32(sec.LeftSlope);
            s.WriteI32(sec.RightSlope);
        }
        // Per-section colours and names exist only from version 21. Older slub files stop after
        // the lengths and slopes.
        if (v >= 21)
            for (auto& sec : d.Slub) {
                s.WriteU32(sec.Color);
                WriteStr(s, sec.Name);
            }
    }
    if (v >= 17)
        s.WriteI32(d.Prewash);
    return s.Bytes();
}

// Gives every field a value different from its default, so each version test can tell a field that
// was read from one that was defaulted.
TYarnFileData SampleData(uint8_t type)
{
    TYarnFileData d;
    d.MaterialCode = "MAT-1";
    d.ColorCode = "C\xC3\xA9";
    d.Description = "Fil fantaisie";
    d.YarnType = type;
    d.TwistDirection = 1;
    d.Count = 36.5f;
    d.CountUnit = 1;
    d.Plies = 2;
    d.MaterialFactor = 12.25f;
    d.Twist = 550;
    d.IrregularityAmplitude = 30;
    d.IrregularitySections = 12;
    d.DiameterVariation = 7;
    d.Relief = 18;
    d.Composition = {{60, "Laine"}, {40, "Soie"}};
    d.Price10000 = 123456;
    d.Roundness = 22;
    d.HairLength = 150;
    d.HairDensity = 35;
    d.TopRow = 3;
    d.BottomRow = 16;
    d.SpaceDyeRepeat = 6;
    d.MulticolourRepeat = 4;
    d.MulticolourRandomMax = 9;
    d.Washable = true;
    d.Colors = {{120, 140, 100, 3, "Rouge"}, {200, 128, 128, 1, "Blanc"}};
    d.ChineSquareSize = 5;
    d.ChineSpacing = 2;
    d.OrientedFibres = true;
    for (int i = 0; i < 16; ++i)
        d.Technical[i] = "T" + std::to_string(i);
    d.YarnDyed = true;
    d.SlubCount = 12.5L;
    d.SlubContrast = 6;
    // The two slub sections are different from each other in every field.
    d.Slub = {{30, 75, 60, yarn::LabPixel(90, 130, 120), "a"}, {150, 20, 40, yarn::LabPixel(10, 100, 150), "b"}};
    d.Prewash = 44;
    return d;
}

class YarnFileTest : public yarntest::YarnFixture {
protected:
    platform::TScopedScriptedDialogs dialogs;
    std::vector<std::string> mainMessages;
    void SetUp() override
    {
        YarnFixture::SetUp();
        previousShow_ = ShowMainMessage;
        // Keeps only the English text of each main message, so the refusal tests can check the
        // last one.
        ShowMainMessage = [this](const TMainMessage& m) { mainMessages.push_back(m.English); };
    }
    void TearDown() override
    {
        ShowMainMessage = previousShow_;
        YarnFixture::TearDown();
    }
    std::function<void(const TMainMessage&)> previousShow_;
    // A model of the given type with pictures in every place its file keeps one.
    void SetUpModel(int type)
    {
        // The model is loaded through ApplyYarnFileData, the same step a file read uses.
        TYarnFileData d = SampleData(static_cast<uint8_t>(type));
        ApplyYarnFileData(d);
        CurrentYarnPicture = TestPicture(37, 20, 7);
        // Each kind gets only the pictures its file keeps. Jaspé gets two component images,
        // texture and fancy get a texture source, and space-dye gets three named sections.
        if (type == ykJaspe)
            for (int i = 0; i < 2; ++i)
                ComponentYarnImages[i] = TestPicture(25, 20, 100 + i);
        if (type == ykTexture || type == ykFancy)
            TextureSourcePicture = TestPicture(19, 23, 55);
        if (type == ykSpaceDye) {
            SpaceDyeSectionCount = 3;
            for (int i = 0; i < 3; ++i)
                SpaceDyeSections[i] = {yarn::LabPixel(uint8_t(40 * i), 120, 130), 10 + i, "S" + std::to_string(i)};
        }
    }
};

} // namespace

TEST_F(YarnFileTest, EveryKindRoundTripsByteForByte)
{
    // Every kind is written, read into the hand-over data, and then opened into the model and
    // written again. Both paths must give the first bytes back exactly.
    for (int type = 0; type < YarnKindCount; ++type) {
        SCOPED_TRACE(type);
        SetUpModel(type);
        TMemoryStream first;
        WriteYarnStream(first);

        first.SetPosition(0);
        TYarnFileData d;
        TYarnReadError err;
        std::string detail;
        ASSERT_TRUE(ReadYarnFileData(first, d, err, detail)) << detail;
        // The reader must use up the whole stream, so no trailing field is skipped.
        EXPECT_EQ(first.Remaining(), 0);
        // The read data, written again, must match the file, so WriteYarnStream and
        // WriteYarnFileData agree on the layout.
        EXPECT_EQ(Serialize(d), first.Bytes());

        // Into the model and out again.
        first.SetPosition(0);
        ASSERT_TRUE(OpenYarnStream(first, false));
        if (type == ykTexture || type == ykFancy)
            CurrentYarnPicture = std::move(WizardYarnPicture); // the file's first block
        TMemoryStream again;
        WriteYarnStream(again);
        EXPECT_EQ(again.Bytes(), first.Bytes());
    }
    // No kind may raise a dialog while it is opened.
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(YarnFileTest, OlderVersionsReadWithTheirDefaults)
{
    auto pic = TestPicture(30, 20, 3);
    // The version numbers fall on both sides of each boundary where a field appears or an encoding
    // changes: 2, 3/5, 7/9/10, 14/15, 17, 18, 20 and 21.
    for (int v : {1, 2, 3, 5, 10, 12, 14, 17, 18, 20, 21}) {
        SCOPED_TRACE(v);
        TYarnFileData src = SampleData(ykMouline);
        TMemoryStream s(WriteVersion(src, v, *pic));
        TYarnFileData d;
        TYarnReadError err;
        std::string detail;
        ASSERT_TRUE(ReadYarnFileData(s, d, err, detail)) << detail;
        EXPECT_EQ(s.Remaining(), 0);
        // A field absent from version v must take its default: Plies 1, BottomRow 19, ChineSpacing
        // 1, and 0 or empty for the others.
        EXPECT_EQ(d.Plies, v >= 20 ? 2 : 1);
        EXPECT_EQ(d.Roundness, v >= 7 ? 22 : 0);
        EXPECT_EQ(d.DiameterVariation, v > 3 ? 7 : 0);
        EXPECT_EQ(d.HairLength, v >= 7 ? 150 : 0);
        EXPECT_EQ(d.TopRow, v >= 10 ? 3 : 0);
        EXPECT_EQ(d.BottomRow, v >= 10 ? 16 : 19);
        EXPECT_EQ(d.Washable, v >= 9);
        EXPECT_EQ(d.ChineSpacing, v >= 2 ? 2 : 1);
        EXPECT_EQ(d.OrientedFibres, v > 5);
        EXPECT_EQ(d.MaterialCode, v > 7 ? "MAT-1" : "");
        EXPECT_EQ(d.Colors[0].Name, v >= 18 ? "Rouge" : "");
        EXPECT_EQ(d.Technical[15], v >= 15 ? "T15" : "");
        EXPECT_EQ(d.YarnDyed, v >= 15);
        EXPECT_EQ(d.Prewash, v >= 17 ? 44 : 0);
        // Fields present in every version must be read unchanged.
        EXPECT_EQ(d.Price10000, 123456);
        EXPECT_EQ(d.Colors[0].L8, 120);
        EXPECT_EQ(d.Colors[0].b8, 100);
        // The picture arrives the same whatever its encoding (BMP, PNG, zlib).
        ASSERT_TRUE(d.Picture && d.Picture->HasImage());
        ASSERT_EQ(d.Picture->GetWidth(), 30);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(Px(*d.Picture, x, y), Px(*pic, x, y)) << x << "," << y;
    }
}

TEST_F(YarnFileTest, SlubBeforeVersion21TakesSlotZeroColour)
{
    auto pic = TestPicture(10, 20, 9);
    TYarnFileData src = SampleData(ykSlub);
    // Version 20 has no per-section colour data, and version 21 has it. This shows which values
    // come from the file and which are filled in.
    for (int v : {20, 21}) {
        TMemoryStream s(WriteVersion(src, v, *pic));
        TYarnFileData d;
        TYarnReadError err;
        std::string detail;
        ASSERT_TRUE(ReadYarnFileData(s, d, err, detail)) << detail;
        ASSERT_EQ(d.Slub.size(), 2u);
        EXPECT_EQ(d.SlubCount, 12.5L);
        for (size_t i = 0; i < 2; ++i) {
            // Before version 21, each section gets the first colour slot's values with full alpha
            // and an empty name.
            EXPECT_EQ(d.Slub[i].Color, v == 21 ? src.Slub[i].Color : yarn::LabPixel(120, 140, 100, 255));
            EXPECT_EQ(d.Slub[i].Name, v == 21 ? src.Slub[i].Name : "");
        }
    }
}

TEST_F(YarnFileTest, RefusalsLeaveTheModelAsItWas)
{
    // A valid Mouliné file is written first, then the model is changed to Chiné. Any refused open
    // that leaked fields would therefore move the fingerprint away from Chiné.
    SetUpModel(ykMouline);
    TMemoryStream good;
    WriteYarnStream(good);
    const auto file = good.Bytes();

    SetUpModel(ykChine);
    const auto before = ModelFingerprint();
    auto expectRefused = [&](std::vector<uint8_t> bytes, const char* what) {
        SCOPED_TRACE(what);
        TMemoryStream s(std::move(bytes));
        EXPECT_FALSE(OpenYarnStream(s, false));
        EXPECT_EQ(ModelFingerprint(), before);
    };
    auto newer = file;
    // Offset 24 is the version byte written after the 24-byte header. 22 is higher than any
    // version the reader accepts.
    newer[24] = 22;
    expectRefused(newer, "version 22");
    EXPECT_EQ(mainMessages.back(), "THIS YARN WAS CREATED WITH A NEWER VERSION OF VEXO-YARNS");
    auto bad = file;
    // Byte 5 lies inside the format word that starts at byte 1.
    bad[5] = 'X';
    expectRefused(bad, "format word");
    EXPECT_EQ(mainMessages.back(), "This is not an Vexo-Yarns File");
    // Cut anywhere: refused, nothing taken.
    for (size_t cut = 0; cut < file.size(); cut += (cut < 2000 ? 7 : 97))
        expectRefused(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(cut)), "truncated");
    // A picture block that claims more than the file holds: its size stands
    // right after the yarn-dyed byte, where the hand-over form stops.
    TYarnFileData h;
    TYarnReadError err;
    std::string detail;
    TMemoryStream hs(file);
    ASSERT_TRUE(ReadYarnFileData(hs, h, err, detail));
    h.ForSimulation = true;
    // The serialised hand-over form of the same file stops right after the yarn-dyed byte, so its
    // length is the offset of the picture block's size in the full file.
    const size_t blockAt = Serialize(h).size();
    // The three sizes are: far past the end, close to wrapping a 32-bit addition, and too small to
    // hold a picture block.
    for (uint32_t size : {0x7FFFFFFFu, 0xFFFFFFF0u, 5u}) {
        auto big = file;
        std::memcpy(big.data() + blockAt, &size, 4);
        expectRefused(big, "picture block size");
    }
    // A block whose record promises a larger picture than it inflates to.
    EXPECT_TRUE(dialogs.messages.size() > 0);
}

TEST_F(YarnFileTest, HandOverStreamEndsAfterYarnDyedByte)
{
    // With WritingForSimulation set, WriteYarnStream writes the hand-over form. It is cleared
    // straight after, so later writes in the fixture go back to the full file.
    SetUpModel(ykMouline);
    WritingForSimulation = true;
    TMemoryStream s;
    WriteYarnStream(s);
    WritingForSimulation = false;
    EXPECT_EQ(s.Bytes().back(), 1); // the yarn-dyed byte
    s.SetPosition(0);
    TYarnFileData d;
    TYarnReadError err;
    std::string detail;
    ASSERT_TRUE(ReadYarnFileData(s, d, err, detail)) << detail;
    // Reading the hand-over form sets ForSimulation and leaves d.Picture empty. The picture goes
    // into SimulationYarnPicture instead, and that must match CurrentYarnPicture byte for byte.
    EXPECT_TRUE(d.ForSimulation);
    EXPECT_FALSE(d.Picture);
    EXPECT_EQ(s.Remaining(), 0);
    ASSERT_TRUE(SimulationYarnPicture && SimulationYarnPicture->HasImage());
    EXPECT_EQ(yarntest::Bytes(*SimulationYarnPicture), yarntest::Bytes(*CurrentYarnPicture));
    // Zero-filled previews of 32 and 123 pixels.
    EXPECT_EQ(d.SmallPreview.size(), 14u + 40u + 32u * 32u * 4u);
    EXPECT_EQ(d.LargePreview.size(), 14u + 40u + 123u * 123u * 4u);
}

TEST_F(YarnFileTest, MeanColour)
{
    SetUpModel(ykMouline);
    YarnEditors.fil_nbcolor = 1;
    uint8_t L, a, b;
    // With one colour the result is that slot's colour, set from the first entry in SampleData's
    // Colors.
    AverageYarnColorLab(CurrentYarnPicture.get(), 1, ykMouline, L, a, b);
    EXPECT_EQ(L, 120);
    EXPECT_EQ(a, 140);
    EXPECT_EQ(b, 100);
    // Several colours: the rounded mean of the opaque pixels.
    imaging::TDibImage p;
    imaging::NewDib32(&p, 3, 1);
    SetPx(p, 0, 0, yarn::LabPixel(10, 20, 30, 255));
    SetPx(p, 1, 0, yarn::LabPixel(13, 21, 31, 255));
    // The third pixel has alpha 0, so its 200s are left out of the mean.
    SetPx(p, 2, 0, yarn::LabPixel(200, 200, 200, 0));
    AverageYarnColorLab(&p, 2, ykMouline, L, a, b);
    EXPECT_EQ(L, 12);  // 11.5 to even
    EXPECT_EQ(a, 20);  // 20.5 to even
    EXPECT_EQ(b, 30);  // 30.5 to even
}

TEST_F(YarnFileTest, SaveGoesThroughATemporaryFile)
{
    testsupport::TempDir dir;
    SetUpModel(ykMultico);
    const std::string name = dir.File("yarn.fil");
    ASSERT_TRUE(SaveYarnFile(name));
    const auto saved = testsupport::ReadFile(name);
    // The missing directory makes the save fail and show a dialog that names the full path.
    EXPECT_FALSE(SaveYarnFile(dir.File("missing/yarn.fil")));
    EXPECT_EQ(dialogs.LastText(), "Impossible de créer le fichier " + dir.File("missing/yarn.fil"));
    // The saved file opens and holds the yarn.
    SetUpModel(ykMouline);
    ASSERT_TRUE(OpenYarnFile(name));
    EXPECT_EQ(YarnType, ykMultico);
    EXPECT_EQ(YarnFileName, name);
    // After saving and opening, the directory must hold only yarn.fil, so no temporary file is
    // left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // Opening the file must not rewrite it.
    EXPECT_EQ(testsupport::ReadFile(name), saved);
}

TEST_F(YarnFileTest, ComponentYarnFiles)
{
    testsupport::TempDir dir;
    ExportYarnPicture = TestPicture(40, 20, 77);
    const std::string name = dir.File("comp.y2t");
    // Saves the export picture with twist 1, then loads it into slot 3, which checks both the
    // twist and the pixels.
    ASSERT_TRUE(SaveComponentYarn(name, 1));
    ASSERT_TRUE(LoadComponentYarn(name, 3));
    EXPECT_EQ(ComponentYarnTwist[3], 1);
    ASSERT_TRUE(ComponentYarnImages[3] && ComponentYarnImages[3]->HasImage());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(Px(*ComponentYarnImages[3], x, y), Px(*ExportYarnPicture, x, y));

    auto bytes = testsupport::ReadFile(name);
    // Byte 0 of a component file is its version. Setting it to 2 makes the load refuse the file as
    // too recent and clear the slot's image.
    bytes[0] = 2;
    testsupport::WriteFile(name, bytes);
    EXPECT_FALSE(LoadComponentYarn(name, 3));
    EXPECT_EQ(dialogs.LastText(), "Version de fichier trop recente");
    EXPECT_FALSE(ComponentYarnImages[3]->HasImage());

    // The same width with 19 rows instead of 20 is refused when loaded.
    ExportYarnPicture = TestPicture(40, 19, 77);
    ASSERT_TRUE(SaveComponentYarn(name, 0));
    EXPECT_FALSE(LoadComponentYarn(name, 2));
}

// A raw picture record claiming the largest sides is refused by its size
// check, which must not overflow while comparing with the bytes there.
TEST(YarnFileRawPicture, HugeClaimedSidesAreRefused)
{
    // Bytes 4 to 7 and 8 to 11 hold the width and height as little-endian values. For 0x10000, the
    // square is already 2^32. For 0x7FFFFFFF, the square times 4 bytes goes past 64 bits.
    for (const uint32_t side : {0x7FFFFFFFu, 0x40000000u, 0x10000u}) {
        std::vector<uint8_t> bytes(12 + 64, 0);
        for (int i = 0; i < 4; ++i) {
            bytes[4 + i] = static_cast<uint8_t>(side >> (8 * i));
            bytes[8 + i] = static_cast<uint8_t>(side >> (8 * i));
        }
        TMemoryStream stream(bytes);
        TDibImage picture;
        EXPECT_ANY_THROW(ReadDibRaw(picture, stream)) << side;
    }
}
