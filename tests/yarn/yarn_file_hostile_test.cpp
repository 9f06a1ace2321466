// Crafted yarn files: every value is checked against its editor's range, and
// pictures against the budget, before the model or memory is touched.

#include "TestSupport.h"
#include "YarnTestSupport.h"
#include "platform/Extended.h"
#include "platform/Stream.h"
#include "data/YarnFile.h"
#include "resources/Messages.h"

#include <zlib.h>

#include <climits>
#include <filesystem>
#include <functional>

using namespace yarn;
using platform::TMemoryStream;

namespace {

std::unique_ptr<imaging::TDibImage> Picture(int w, int h)
{
    auto p = std::make_unique<imaging::TDibImage>();
    EXPECT_TRUE(imaging::NewDib32(p.get(), w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            yarntest::SetPx(*p, x, y, LabPixel(uint8_t(40 + x % 100), 120, 130, 255));
    return p;
}

std::vector<uint8_t> PreviewBmp()
{
    imaging::TDibImage p;
    EXPECT_TRUE(imaging::NewDib32(&p, 4, 4));
    TMemoryStream m;
    p.SaveToStream(m, true);
    return m.Bytes();
}

// A version-21 plied yarn with every editor value inside its range.
TYarnFileData Sample(uint8_t type = ykMouline)
{
    TYarnFileData d;
    d.SmallPreview = d.LargePreview = PreviewBmp();
    d.YarnType = type;
    d.Composition = {{100, "Coton"}};
    d.Colors = {{120, 140, 100, 3, "Rouge"}, {200, 128, 128, 1, "Blanc"}};
    d.SpaceDyeRepeat = 5;
    d.MulticolourRepeat = 3;
    d.MulticolourRandomMax = 5;
    d.IrregularitySections = 20;
    d.Picture = Picture(40, 20);
    if (type == ykJaspe)
        for (size_t i = 0; i < d.Colors.size(); ++i)
            d.ComponentPictures.push_back(Picture(30, 20));
    if (type == ykTexture || type == ykFancy)
        d.TextureSource = Picture(25, 20);
    if (type == ykSlub)
        d.Slub = {{30, 75, 75, LabPixel(90, 130, 120), "a"}, {150, 75, 75, LabPixel(10, 100, 150), "b"}};
    if (type == ykSpaceDye)
        d.SpaceDye = {{LabPixel(200, 127, 127), 10, "x"}};
    return d;
}

std::vector<uint8_t> Serialize(const TYarnFileData& d)
{
    TMemoryStream m;
    WriteYarnFileData(m, d);
    return m.Bytes();
}

std::vector<uint8_t> Fingerprint()
{
    TYarnFileData d;
    CollectYarnFileData(d, true);
    return Serialize(d);
}

// A zlib stream of the raw picture record of a W x H picture of zero pixels,
// made in pieces so that no buffer of the picture's size is needed.
std::vector<uint8_t> DeflatedZeroRecord(int32_t w, int32_t h, int64_t pixelBytes)
{
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 1), Z_OK);
    std::vector<uint8_t> out;
    std::vector<uint8_t> chunk(1 << 16);
    auto feed = [&](const uint8_t* p, size_t n, int flush) {
        z.next_in = const_cast<Bytef*>(p);
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            deflate(&z, flush);
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    int32_t head[3] = {1, w, h};
    feed(reinterpret_cast<uint8_t*>(head), 12, Z_NO_FLUSH);
    const std::vector<uint8_t> zeros(1 << 20, 0);
    for (int64_t left = pixelBytes; left > 0; left -= static_cast<int64_t>(zeros.size()))
        feed(zeros.data(), static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(zeros.size()))), Z_NO_FLUSH);
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return out;
}

// A file of the sample's fields whose picture blocks are the given deflated
// records (the first is the yarn picture, the others the jaspé components).
std::vector<uint8_t> FileWithBlocks(TYarnFileData d, const std::vector<std::vector<uint8_t>>& blocks)
{
    d.Picture.reset();
    d.ComponentPictures.clear();
    d.ForSimulation = true; // the writer stops after the yarn-dyed byte
    auto bytes = Serialize(d);
    // The for-simulation flag stands after the header, the colour fields and
    // the two preview BMP files; back to 0, the blocks are deflated.
    auto le32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    size_t flag = 24 + 1 + 1 + 4 + 3;
    flag += le32(flag + 2);
    flag += le32(flag + 2);
    EXPECT_EQ(bytes[flag], 1);
    bytes[flag] = 0;
    TMemoryStream out(bytes);
    out.SetPosition(out.Size());
    for (const auto& b : blocks) {
        out.WriteI32(static_cast<int32_t>(b.size()));
        out.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
    }
    out.WriteI32(0); // prewash
    return out.Bytes();
}

class YarnHostileTest : public yarntest::YarnFixture {
protected:
    void SetUp() override
    {
        YarnFixture::SetUp();
        previous_ = ShowMainMessage;
        ShowMainMessage = [](const TMainMessage&) {};
    }
    void TearDown() override
    {
        ShowMainMessage = previous_;
        YarnFixture::TearDown();
    }
    std::function<void(const TMainMessage&)> previous_;

    bool Read(const std::vector<uint8_t>& bytes, TYarnFileData& d, std::string& detail)
    {
        TMemoryStream s(bytes);
        TYarnReadError err;
        return ReadYarnFileData(s, d, err, detail);
    }
};

} // namespace

TEST_F(YarnHostileTest, EditorValuesOutsideTheirRangesAreRefusedBeforeTheModelChanges)
{
    using Set = std::function<void(TYarnFileData&, int64_t)>;
    struct Case {
        const char* name;
        uint8_t type;
        Set set;
        int64_t lo, hi; // the editor's range
        bool byte;      // a one-byte field: its 32-bit ends do not apply
    };
    auto i32 = [](int32_t TYarnFileData::*f) {
        return [f](TYarnFileData& d, int64_t v) { d.*f = int32_t(v); };
    };
    auto u8 = [](uint8_t TYarnFileData::*f) {
        return [f](TYarnFileData& d, int64_t v) { d.*f = uint8_t(v); };
    };
    const Case cases[] = {
        {"relief", ykMouline, i32(&TYarnFileData::Relief), 0, 100, false},
        {"roundness", ykMouline, i32(&TYarnFileData::Roundness), 0, 100, false},
        {"irregularity", ykMouline, i32(&TYarnFileData::IrregularityAmplitude), 0, 100, false},
        {"irregularity sections", ykMouline, i32(&TYarnFileData::IrregularitySections), 1, 40, false},
        {"diameter", ykMouline, i32(&TYarnFileData::DiameterVariation), 0, 100, false},
        {"plies", ykMouline, i32(&TYarnFileData::Plies), 1, 10, false},
        {"hair length", ykMouline, i32(&TYarnFileData::HairLength), 0, 1000, false},
        {"hair density", ykMouline, i32(&TYarnFileData::HairDensity), 0, 100, false},
        {"prewash", ykMouline, i32(&TYarnFileData::Prewash), 0, 100, false},
        {"chine square", ykChine, i32(&TYarnFileData::ChineSquareSize), 1, 20, false},
        {"chine spacing", ykChine, i32(&TYarnFileData::ChineSpacing), 0, 100, false},
        {"slub contrast", ykSlub, i32(&TYarnFileData::SlubContrast), 1, 10, false},
        {"slub slope", ykSlub, [](TYarnFileData& d, int64_t v) { d.Slub[1].LeftSlope = int32_t(v); }, 0, 100, false},
        {"slub length", ykSlub, [](TYarnFileData& d, int64_t v) { d.Slub[0].Length = int32_t(v); }, 0,
         MaxSectionLength, false},
        {"space-dye length", ykSpaceDye, [](TYarnFileData& d, int64_t v) { d.SpaceDye[0].Length = int32_t(v); }, 0,
         MaxSectionLength, false},
        {"space-dye repeat", ykMouline, u8(&TYarnFileData::SpaceDyeRepeat), 1, 20, true},
        {"multicolour repeat", ykMultico, u8(&TYarnFileData::MulticolourRepeat), 1, 10, true},
        {"multicolour random", ykMultico, u8(&TYarnFileData::MulticolourRandomMax), 1, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ends of the range open, and the picture is rebuilt from them.
        for (int64_t v : {c.lo, c.hi}) {
            SCOPED_TRACE(v);
            TYarnFileData d = Sample(c.type);
            c.set(d, v);
            TMemoryStream s(Serialize(d));
            EXPECT_TRUE(OpenYarnStream(s, true));
        }
        SetYarnModelDefaults();
        const auto before = Fingerprint();
        std::vector<int64_t> bad = {c.lo - 1, c.hi + 1};
        if (!c.byte)
            bad.insert(bad.end(), {INT32_MIN, INT32_MAX});
        for (int64_t v : bad) {
            SCOPED_TRACE(v);
            TYarnFileData d = Sample(c.type);
            c.set(d, v);
            TMemoryStream s(Serialize(d));
            dialogs.messages.clear();
            EXPECT_FALSE(OpenYarnStream(s, true));
            EXPECT_EQ(Fingerprint(), before);
            ASSERT_FALSE(dialogs.messages.empty());
            EXPECT_NE(dialogs.messages.back().text.find(resources::MessageText("Main", "IDS_595")), std::string::npos);
        }
    }
    // Floating values that no editor can show.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        TYarnFileData d = Sample();
        d.Count = bad;
        TMemoryStream s(Serialize(d));
        EXPECT_FALSE(OpenYarnStream(s, false));
    }
}

TEST_F(YarnHostileTest, ShadeAndFinishingRoutinesClampAnyValue)
{
    const uint32_t grey = LabPixel(100, 128, 128);
    struct {
        int32_t amount;
        uint8_t lighter, darker;
    } shades[] = {{INT32_MAX, 255, 0}, {INT32_MIN, 0, 255}, {-INT32_MAX, 0, 255}, {155, 255, 0}, {-100, 0, 200}};
    for (auto& c : shades) {
        EXPECT_EQ(yarntest::L8(LighterPixel(grey, c.amount)), c.lighter) << c.amount;
        EXPECT_EQ(yarntest::L8(DarkerPixel(grey, c.amount)), c.darker) << c.amount;
        EXPECT_EQ(LighterPixel(grey, c.amount) & 0xFFFFFF00u, grey & 0xFFFFFF00u);
    }
    for (bool shiny : {false, true})
        for (int32_t a : {INT32_MIN, INT32_MAX}) {
            auto pic = Picture(8, 20);
            ShadeRoundness(*pic, a, shiny);
            // Rows away from the middle go to an end of the lightness byte.
            const uint8_t top = yarntest::L8(yarntest::Px(*pic, 0, 0));
            EXPECT_TRUE(top == 0 || top == 255);
        }
    for (int32_t p : {INT32_MIN, INT32_MAX, 1000000}) {
        auto pic = Picture(50, 20);
        int32_t count = 40;
        ApplyLengthIrregularity(*pic, p, count);
        EXPECT_GE(count, 1);
        EXPECT_LE(pic->GetWidth(), MaxIrregularYarnWidth);
        EXPECT_EQ(std::abs(pic->GetHeight()), 20);
    }
}

TEST_F(YarnHostileTest, PictureBudgetHoldsAtItsLimitAndRefusesAboveIt)
{
    // One picture: 24 Mi pixels as 16 rows; one pixel more in a row is refused
    // from the record's head, before its pixels are inflated.
    constexpr int32_t h = 16;
    constexpr int32_t w = int32_t(MaxYarnFilePicturePixels / h);
    static_assert(int64_t(w) * h == MaxYarnFilePicturePixels);
    const auto atLimit = DeflatedZeroRecord(w, h, int64_t(w) * h * 4);
    TYarnFileData d;
    std::string detail;
    ASSERT_TRUE(Read(FileWithBlocks(Sample(), {atLimit}), d, detail)) << detail;
    EXPECT_EQ(d.Picture->GetWidth(), w);
    d = TYarnFileData{};
    auto above = DeflatedZeroRecord(w + 1, h, 0);
    above.resize(above.size() + 100000, 0); // within deflate's ratio: the budget refuses it
    EXPECT_FALSE(Read(FileWithBlocks(Sample(), {above}), d, detail));
    EXPECT_EQ(detail, "Damaged yarn file: picture size");

    // All pictures of a file: a jaspé of two components may fill the file's
    // budget with the yarn picture and one component; the second is refused.
    const auto small = DeflatedZeroRecord(10, 20, 10 * 20 * 4);
    ASSERT_TRUE(Read(FileWithBlocks(Sample(ykJaspe), {atLimit, atLimit, DeflatedZeroRecord(0, 0, 0)}), d, detail))
        << detail;
    EXPECT_FALSE(Read(FileWithBlocks(Sample(ykJaspe), {atLimit, atLimit, small}), d, detail));
    EXPECT_EQ(detail, "Damaged yarn file: picture size");
}

TEST_F(YarnHostileTest, DecompressionBombsAreRefusedBeforeAllocation)
{
    // A 16384 x 16384 record whose pixels a 1 MB file could never hold: the
    // head claims a gigabyte from a block of a few hundred bytes.
    TYarnFileData d;
    std::string detail;
    auto bomb = DeflatedZeroRecord(16384, 16384, 0);
    EXPECT_FALSE(Read(FileWithBlocks(Sample(), {bomb}), d, detail));
    EXPECT_NE(detail.find("compressed picture size"), std::string::npos) << detail;
    // Within the ratio deflate can reach but above the picture budget.
    bomb = DeflatedZeroRecord(8192, 8192, 0);
    bomb.resize(bomb.size() + 300000, 0);
    EXPECT_FALSE(Read(FileWithBlocks(Sample(), {bomb}), d, detail));
    EXPECT_EQ(detail, "Damaged yarn file: picture size");

    // A PNG block (versions 5 to 13) that declares 16384 x 16384 pixels in
    // about sixty bytes.
    static const uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 6, 0, 0, 0};
    std::vector<uint8_t> block(png, png + sizeof png);
    const uLong crc = crc32(crc32(0, nullptr, 0), png + 12, 17);
    for (int k = 3; k >= 0; --k)
        block.push_back(uint8_t(crc >> (8 * k)));
    block.insert(block.end(), {0, 0, 0, 12, 'I', 'D', 'A', 'T', 0x78, 0x9C});
    imaging::TDibImage out;
    TMemoryStream ps(block);
    EXPECT_THROW(LoadPngToDib(out, ps), platform::EReadError);
    EXPECT_FALSE(out.HasImage());
}

TEST_F(YarnHostileTest, AYarnSavedWithoutAPictureOpensAgain)
{
    // An empty picture deflates to an 11-byte block, shorter than its record.
    TYarnFileData d = Sample(ykJaspe);
    d.Picture = std::make_unique<imaging::TDibImage>();
    d.ComponentPictures[1] = std::make_unique<imaging::TDibImage>();
    TYarnFileData back;
    std::string detail;
    ASSERT_TRUE(Read(Serialize(d), back, detail)) << detail;
    EXPECT_FALSE(back.Picture->HasImage());
    EXPECT_TRUE(back.ComponentPictures[0]->HasImage());
    EXPECT_FALSE(back.ComponentPictures[1]->HasImage());
}

TEST_F(YarnHostileTest, TheFuzzSeedsOfEveryVersionAndKindOpen)
{
    // The seeds are written by tools/make_yarn_seeds.py from the file layout;
    // each must open and build, or the fuzzer would start from refusals.
    const std::string folder = std::string(VEXO_SOURCE_DIR) + "/fuzz/corpus/yarn_file";
    int opened = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("v", 0) != 0 && name.rfind("handover", 0) != 0)
            continue;
        SCOPED_TRACE(name);
        SetYarnModelDefaults();
        auto bytes = testsupport::ReadFile(e.path().string());
        TYarnFileData d;
        std::string detail;
        ASSERT_TRUE(Read(bytes, d, detail)) << detail;
        if (!d.ForSimulation) {
            ASSERT_TRUE(d.Picture && d.Picture->HasImage());
            EXPECT_EQ(d.Picture->GetWidth(), 24);
        }
        ++opened;
    }
    EXPECT_GE(opened, 30);
}
