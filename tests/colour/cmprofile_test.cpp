// The colour profile: converters, Lab bytes, pixel packing, pixel arrays and the
// threaded image conversion.

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "colour/TripletInterp.h"

#include "imaging/Dib.h"
#include "platform/PasRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace colour;

namespace {

// A Lab->RGB table whose entry is easy to predict: R = L8, G = a8 xor 0x55,
// B = b8 + 3 (mod 256).
void FillSyntheticLabTable(TCMProfile& p)
{
    p.LabToRGBIsTable = true;
    p.LabToRGBLUTData.Allocate();
    uint8_t* t = p.LabToRGBLUTData.Data();
    for (int64_t i = 0; i < CMProfileLUTEntries; ++i) {
        t[i * 3 + 0] = uint8_t(i >> 16);
        t[i * 3 + 1] = uint8_t((i >> 8) ^ 0x55);
        t[i * 3 + 2] = uint8_t(i + 3);
    }
}

// An RGB->Lab table: L8 = R xor G, a8 = G, b8 = 255 - B.
void FillSyntheticRGBTable(TCMProfile& p)
{
    p.RGBToLabIsTable = true;
    p.RGBToLabLUTData.Allocate();
    uint8_t* t = p.RGBToLabLUTData.Data();
    for (int64_t i = 0; i < CMProfileLUTEntries; ++i) {
        const uint8_t R = uint8_t(i >> 16), G = uint8_t(i >> 8), B = uint8_t(i);
        t[i * 3 + 0] = uint8_t(R ^ G);
        t[i * 3 + 1] = G;
        t[i * 3 + 2] = uint8_t(255 - B);
    }
}

std::unique_ptr<TInterpLinearTriplet> ConstantGrid(float x, float y, float z)
{
    auto g = std::make_unique<TInterpLinearTriplet>();
    g->dim1 = g->dim2 = g->dim3 = 2;
    g->count = 8;
    g->points.assign(8, TTriplet{x, y, z});
    return g;
}

// Grid of the identity on the byte cube (2 nodes per axis: 0 and 255).
std::unique_ptr<TInterpLinearTriplet> IdentityGrid()
{
    auto g = ConstantGrid(0, 0, 0);
    for (int i = 0; i < 8; ++i)
        g->points[size_t(i)] = TTriplet{(i & 4) ? 255.f : 0.f, (i & 2) ? 255.f : 0.f, (i & 1) ? 255.f : 0.f};
    return g;
}

} // namespace

TEST(CMProfile, NewProfileDefaults)
{
    TCMProfile p;
    EXPECT_EQ(p.Observer, 2);
    EXPECT_EQ(p.Illuminant, 2);
    EXPECT_EQ(p.Owner, "MORVANE");
    EXPECT_EQ(p.Header.Version, 7);
    EXPECT_EQ(std::string(p.Header.Signature, 19), "cmprofileFILEFORMAT");
    EXPECT_GT(p.Header.CreationDate, 40000.0); // a date after 2009
    // No table and no grid yet: a conversion writes nothing.
    uint8_t R = 7, G = 8, B = 9;
    p.LabBytesToRGB(1, 2, 3, R, G, B);
    EXPECT_EQ(R, 7);
    EXPECT_EQ(G, 8);
    EXPECT_EQ(B, 9);
}

TEST(CMProfile, TableConversionsAndLabBytes)
{
    TCMProfile p;
    p.DeviceKind = 1;
    FillSyntheticLabTable(p);
    FillSyntheticRGBTable(p);
    p.SetLabToRGBConverter(&TCMProfile::LabToRGBLUT);
    p.SetRGBToLabConverter(&TCMProfile::RGBToLabLUT);

    uint8_t R, G, B;
    p.LabBytesToRGB(200, 10, 250, R, G, B); // entry 200 * 65536 + 10 * 256 + 250
    EXPECT_EQ(R, 200);
    EXPECT_EQ(G, 10 ^ 0x55);
    EXPECT_EQ(B, 253);

    // Many at once give what one at a time gives, through the table and
    // through the converter chosen otherwise.
    std::vector<uint8_t> lab, many(3 * 100), single;
    for (int i = 0; i < 100; ++i)
        lab.insert(lab.end(), {uint8_t(i * 37), uint8_t(255 - i), uint8_t(i * 11)});
    for (int round = 0; round < 2; ++round) {
        if (round == 1)
            p.SetLabToRGBConverter(&TCMProfile::LabToRGBGrid); // no grid: the colour is left as it was
        single.assign(3 * 100, 7);
        many.assign(3 * 100, 7);
        for (size_t i = 0; i < 100; ++i)
            p.LabBytesToRGB(lab[3 * i], lab[3 * i + 1], lab[3 * i + 2], single[3 * i], single[3 * i + 1], single[3 * i + 2]);
        p.LabBytesToRGBMany(lab.data(), many.data(), 100);
        EXPECT_EQ(many, single) << round;
    }
    p.SetLabToRGBConverter(&TCMProfile::LabToRGBLUT);

    // Lab bytes from L*, a*, b*: single precision, half to even, low 8 bits.
    struct Case {
        float L, a, b;
        uint8_t L8, a8, b8;
    } cases[] = {
        {100, 0, 0, 255, 128, 128},
        {50, 0, 0, 128, 128, 128},      // 127.5 -> 128
        {50, 127.6f, -128, 128, 0, 0},  // 255.6 -> 256 wraps to 0
        {0, 0.5f, 1.5f, 0, 128, 130},   // 128.5 -> 128, 129.5 -> 130
        {-1, -129, 200, 253, 255, 72},  // no clamping: low 8 bits
    };
    for (const auto& c : cases) {
        p.LabToRGB(c.L, c.a, c.b, R, G, B);
        EXPECT_EQ(R, c.L8) << c.L;
        EXPECT_EQ(G, uint8_t(c.a8 ^ 0x55)) << c.a;
        EXPECT_EQ(B, uint8_t(c.b8 + 3)) << c.b;
    }

    float L, a, b;
    p.RGBToLab(100, 60, 5, L, a, b); // L8 = 100 ^ 60 = 88, a8 = 60, b8 = 250
    EXPECT_FLOAT_EQ(L, float(88 / 2.55L));
    EXPECT_EQ(a, -68.0f);
    EXPECT_EQ(b, 122.0f);
}

TEST(CMProfile, PixelPackingKeepsByteThree)
{
    TCMProfile p;
    FillSyntheticLabTable(p);
    FillSyntheticRGBTable(p);
    p.SetLabToRGBConverter(&TCMProfile::LabToRGBLUT);
    p.SetRGBToLabConverter(&TCMProfile::RGBToLabLUT);

    // Lab pixel: byte 0 L8 = 0x40, byte 1 a8 = 0x80, byte 2 b8 = 0x10, byte 3 = 0x9C.
    const uint32_t lab = 0x9C108040u;
    const uint32_t rgb = p.LabPixelToRGBPixel(lab);
    EXPECT_EQ(rgb >> 24, 0x9Cu);
    EXPECT_EQ((rgb >> 16) & 0xFF, 0x40u);        // R in byte 2
    EXPECT_EQ((rgb >> 8) & 0xFF, 0x80u ^ 0x55u); // G in byte 1
    EXPECT_EQ(rgb & 0xFF, 0x13u);                // B in byte 0
    uint8_t rec[3];
    p.LabPixelToRGBBytes(rec, lab);
    EXPECT_EQ(rec[0], 0x13);
    EXPECT_EQ(rec[1], 0x80 ^ 0x55);
    EXPECT_EQ(rec[2], 0x40);

    // RGB pixel B = 5, G = 60, R = 100, byte 3 = 7: L8 88, a8 60, b8 250.
    const uint32_t rgbIn = 0x07643C05u;
    EXPECT_EQ(p.RGBPixelToLabPixel(rgbIn), 0x07FA3C58u);
    p.RGBPixelToLabBytes(rec, rgbIn);
    EXPECT_EQ(rec[0], 88);
    EXPECT_EQ(rec[1], 60);
    EXPECT_EQ(rec[2], 250);
}

TEST(CMProfile, GridRoutinesRoundHalfEvenAndWrap)
{
    struct Case {
        float v;
        uint8_t byte;
    } cases[] = {{254.5f, 254}, {253.5f, 254}, {255.5f, 0}, {300.f, 44}, {-0.5f, 0}, {-1.f, 255}};
    for (const auto& c : cases) {
        TCMProfile p;
        p.LabToRGBInterp = ConstantGrid(c.v, c.v, c.v);
        p.RGBToLabInterp = ConstantGrid(c.v, 0, 0);
        p.SelectConverters();
        uint8_t R = 1, G = 1, B = 1;
        p.LabBytesToRGB(10, 20, 30, R, G, B);
        EXPECT_EQ(R, c.byte) << c.v;
        EXPECT_EQ(B, c.byte) << c.v;
        uint8_t L8 = 1, a8 = 1, b8 = 1;
        p.RGBToLabBytes(10, 20, 30, L8, a8, b8);
        EXPECT_EQ(L8, c.byte) << c.v;
        EXPECT_EQ(a8, 0);
    }
}

TEST(CMProfile, SelectConverters)
{
    using LabR = TCMProfile::TLabToRGBRoutine;
    using RgbR = TCMProfile::TRGBToLabRoutine;
    const LabR labLUT = &TCMProfile::LabToRGBLUT, labGrid = &TCMProfile::LabToRGBGrid;
    const RgbR rgbLUT = &TCMProfile::RGBToLabLUT, rgbGrid = &TCMProfile::RGBToLabGrid;
    struct Case {
        uint8_t kind;
        bool labTable, labGridPresent, rgbTable, rgbGridPresent;
        LabR wantLab;
        RgbR wantRgb;
    } cases[] = {
        // Kind 2: Lab->RGB by grid even with a table present; RGB->Lab by table when set.
        {2, true, true, true, true, labGrid, rgbLUT},
        {2, false, true, false, true, labGrid, rgbGrid},
        // Kinds 0 and 1: RGB->Lab by grid always; Lab->RGB by table when set.
        {0, true, true, true, true, labLUT, rgbGrid},
        {1, false, true, true, true, labGrid, rgbGrid},
        // The preferred form is absent: the form that is present is used.
        {2, true, false, false, true, labLUT, rgbGrid},
        {1, true, true, true, false, labLUT, rgbLUT},
    };
    for (const auto& c : cases) {
        TCMProfile p;
        p.DeviceKind = c.kind;
        if (c.labTable)
            FillSyntheticLabTable(p);
        if (c.rgbTable)
            FillSyntheticRGBTable(p);
        if (c.labGridPresent)
            p.LabToRGBInterp = IdentityGrid();
        if (c.rgbGridPresent)
            p.RGBToLabInterp = IdentityGrid();
        p.SelectConverters();
        EXPECT_TRUE(p.LabToRGBConverter() == c.wantLab) << int(c.kind) << c.labTable << c.labGridPresent;
        EXPECT_TRUE(p.RGBToLabConverter() == c.wantRgb) << int(c.kind) << c.rgbTable << c.rgbGridPresent;
    }
}

TEST(CMProfile, AbsentGridLeavesOutputsUntouched)
{
    TCMProfile p;
    p.DeviceKind = 1;
    p.RGBToLabInterp = IdentityGrid();
    p.SelectConverters();
    uint8_t R = 11, G = 22, B = 33;
    p.LabBytesToRGB(100, 100, 100, R, G, B);
    EXPECT_EQ(R, 11);
    EXPECT_EQ(G, 22);
    EXPECT_EQ(B, 33);
    uint8_t L8 = 0, a8 = 0, b8 = 0;
    p.RGBToLabBytes(10, 200, 255, L8, a8, b8); // identity grid
    EXPECT_EQ(L8, 10);
    EXPECT_EQ(a8, 200);
    EXPECT_EQ(b8, 255);
}

TEST(CMProfile, PixelArrays)
{
    TCMProfile tableProf, gridProf;
    FillSyntheticLabTable(tableProf);
    FillSyntheticRGBTable(tableProf);
    tableProf.SetLabToRGBConverter(&TCMProfile::LabToRGBLUT);
    tableProf.SetRGBToLabConverter(&TCMProfile::RGBToLabLUT);
    gridProf.LabToRGBInterp = IdentityGrid();
    gridProf.RGBToLabInterp = IdentityGrid();
    gridProf.SelectConverters();

    platform::RandSeed = 1234;
    std::vector<uint32_t> src(1001);
    for (auto& v : src)
        v = uint32_t(platform::Random(0x10000)) | (uint32_t(platform::Random(0x10000)) << 16);

    for (const TCMProfile* prof : {&tableProf, &gridProf}) {
        // 32-bit pixels: the array equals the per-pixel conversion.
        auto px = src;
        ASSERT_TRUE(TCMProfile::LabPixelsToRGB(px.data(), int64_t(px.size()), PixelType32Bits, prof));
        for (size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(px[i], prof->LabPixelToRGBPixel(src[i])) << i;
        px = src;
        ASSERT_TRUE(TCMProfile::RGBPixelsToLab(px.data(), int64_t(px.size()), PixelType32Bits, prof));
        for (size_t i = 0; i < px.size(); ++i)
            ASSERT_EQ(px[i], prof->RGBPixelToLabPixel(src[i])) << i;

        // Three-byte pixels: (L8, a8, b8) -> (B, G, R) and back.
        std::vector<uint8_t> b3(src.size() * 3);
        for (size_t i = 0; i < src.size(); ++i)
            for (int k = 0; k < 3; ++k)
                b3[i * 3 + k] = uint8_t(src[i] >> (8 * k));
        auto lab3 = b3;
        ASSERT_TRUE(TCMProfile::LabPixelsToRGB(lab3.data(), int64_t(src.size()), PixelType3Bytes, prof));
        auto rgb3 = b3;
        ASSERT_TRUE(TCMProfile::RGBPixelsToLab(rgb3.data(), int64_t(src.size()), PixelType3Bytes, prof));
        for (size_t i = 0; i < src.size(); ++i) {
            uint8_t rec[3];
            prof->LabPixelToRGBBytes(rec, src[i]);
            ASSERT_EQ(0, memcmp(rec, &lab3[i * 3], 3)) << i;
            prof->RGBPixelToLabBytes(rec, src[i]);
            ASSERT_EQ(0, memcmp(rec, &rgb3[i * 3], 3)) << i;
        }
    }

    // Refusals change nothing: a pixel type other than 3 or 4, or no profile.
    auto px = src;
    EXPECT_FALSE(TCMProfile::LabPixelsToRGB(px.data(), int64_t(px.size()), 2, &tableProf));
    EXPECT_FALSE(TCMProfile::RGBPixelsToLab(px.data(), int64_t(px.size()), 5, &tableProf));
    EXPECT_FALSE(TCMProfile::LabPixelsToRGB(px.data(), int64_t(px.size()), PixelType32Bits, nullptr));
    EXPECT_FALSE(TCMProfile::CorrectLabPixels(px.data(), int64_t(px.size()), 2, TLabCorrection{1, 1, 1}));
    EXPECT_EQ(px, src);
    // The callers' form raises instead.
    EXPECT_THROW(TCMProfile::LabPixelsToRGB(px.data(), 1, static_cast<const TCMProfile*>(nullptr), 4),
                 EConversionError);
    EXPECT_THROW(TCMProfile::RGBPixelsToLab(px.data(), 1, &tableProf, 2), EConversionError);
    EXPECT_NO_THROW(TCMProfile::LabPixelsToRGB(px.data(), 1, &tableProf, 4));
}

TEST(CMProfile, ImageConversionSameForEveryThreadCount)
{
    TCMProfile p;
    FillSyntheticLabTable(p);
    p.SetLabToRGBConverter(&TCMProfile::LabToRGBLUT);
    TCMProfile g;
    g.LabToRGBInterp = IdentityGrid();
    g.SelectConverters();

    const int64_t W = 37, H = 29; // 1073 pixels: a prime count, uneven shares
    platform::RandSeed = 99;
    std::vector<uint32_t> src(size_t(W * H));
    for (auto& v : src)
        v = uint32_t(platform::Random(0x10000)) | (uint32_t(platform::Random(0x10000)) << 16);

    for (const TCMProfile* prof : {&p, &g}) {
        auto ref = src;
        ASSERT_TRUE(TCMProfile::ConvertImageLab2RGBOneThread(ref.data(), W, H, prof));
        for (size_t i = 0; i < src.size(); ++i)
            ASSERT_EQ(ref[i], prof->LabPixelToRGBPixel(src[i]));
        for (int n = 1; n <= 17; ++n) {
            auto img = src;
            ASSERT_TRUE(TCMProfile::ConvertImageLab2RGBThreads(img.data(), W, H, prof, n, 1));
            ASSERT_EQ(img, ref) << n << " threads";
        }
    }

    // More workers than pixels: the last worker converts everything.
    for (int64_t n : {3, 10}) {
        std::vector<uint32_t> small(src.begin(), src.begin() + n), want(small);
        for (auto& v : want)
            v = p.LabPixelToRGBPixel(v);
        ASSERT_TRUE(TCMProfile::ConvertImageLab2RGBThreads(small.data(), n, 1, &p, 4, 1));
        EXPECT_EQ(small, want);
    }

    // No profile: false, the image unchanged; the callers' form raises.
    auto img = src;
    const int32_t saved = ConversionThreadCount;
    for (int32_t threads : {1, 4}) {
        ConversionThreadCount = threads;
        EXPECT_FALSE(TCMProfile::ConvertImageLab2RGB(img.data(), W, H, nullptr));
        EXPECT_THROW(TCMProfile::ConvertImageLab2RGB(nullptr, img.data(), W, H), EConversionError);
    }
    EXPECT_EQ(img, src);
    ConversionThreadCount = 3;
    ASSERT_TRUE(TCMProfile::ConvertImageLab2RGB(img.data(), W, H, &p));
    ConversionThreadCount = saved;
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(img[i], p.LabPixelToRGBPixel(src[i]));
}

TEST(CMProfile, Corrections)
{
    TLabCorrection c;
    TCMProfile::ComputeLabCorrection(c, 50, 10, 10, 52, 9, 13, 1, 1, 0.5f);
    EXPECT_FLOAT_EQ(c.dL, 2);
    EXPECT_FLOAT_EQ(c.da, -1);
    EXPECT_FLOAT_EQ(c.db, 1.5f);
    // L8 down by round(5.1) = 5, a8 up by 1, b8 down by 2 (1.5 rounds to 2); byte 3 kept.
    EXPECT_EQ(TCMProfile::CorrectLabPixel(0xAB648002u, c), 0xAB6281FDu);
    // Byte arithmetic wraps: 2 shifted down by 5 gives 253.
    EXPECT_EQ(TCMProfile::ShiftLabPixel(0x01020302u, 5, 4, 255), 0x0103FFFDu);
    uint8_t rec[3];
    TCMProfile::ShiftLabBytes(5, 4, 0x01020302u, 255, rec);
    EXPECT_EQ(rec[0], 253);
    EXPECT_EQ(rec[1], 255);
    EXPECT_EQ(rec[2], 3);
    // Ties round to even: 2.5 -> 2, and 2.55 x 1 = 2.55 -> 3.
    EXPECT_EQ(TCMProfile::CorrectLabPixel(0x00000000u, TLabCorrection{1, 2.5f, -2.5f}), 0x0002FEFDu);

    std::vector<uint32_t> px = {0xAB648002u, 0x01020302u};
    ASSERT_TRUE(TCMProfile::CorrectLabPixels(px.data(), 2, PixelType32Bits, c));
    EXPECT_EQ(px[0], 0xAB6281FDu);
    EXPECT_EQ(px[1], TCMProfile::CorrectLabPixel(0x01020302u, c));
    std::vector<uint8_t> b3 = {0x02, 0x80, 0x64};
    ASSERT_TRUE(TCMProfile::CorrectLabPixels(b3.data(), 1, PixelType3Bytes, c));
    EXPECT_EQ(b3, (std::vector<uint8_t>{0xFD, 0x81, 0x62}));
}

TEST(CMProfile, RC4MatchesPublishedVectors)
{
    // RFC 6229, 40-bit key 0x0102030405: keystream at offsets 0, 16, 240 and 4096.
    const uint8_t key[] = {1, 2, 3, 4, 5};
    std::vector<uint8_t> ks(4112, 0);
    RC4Crypt(key, sizeof key, ks.data(), ks.size());
    struct Row {
        size_t offset;
        uint8_t bytes[16];
    } rows[] = {
        {0, {0xb2, 0x39, 0x63, 0x05, 0xf0, 0x3d, 0xc0, 0x27, 0xcc, 0xc3, 0x52, 0x4a, 0x0a, 0x11, 0x18, 0xa8}},
        {16, {0x69, 0x82, 0x94, 0x4f, 0x18, 0xfc, 0x82, 0xd5, 0x89, 0xc4, 0x03, 0xa4, 0x7a, 0x0d, 0x09, 0x19}},
        {240, {0x28, 0xcb, 0x11, 0x32, 0xc9, 0x6c, 0xe2, 0x86, 0x42, 0x1d, 0xca, 0xad, 0xb8, 0xb6, 0x9e, 0xae}},
        {4096, {0xff, 0x25, 0xb5, 0x89, 0x95, 0x99, 0x67, 0x07, 0xe5, 0x1f, 0xbd, 0xf0, 0x8b, 0x34, 0xd8, 0x75}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(0, memcmp(&ks[r.offset], r.bytes, 16)) << r.offset;

    // 56-bit key 0x01020304050607, offset 0.
    const uint8_t key56[] = {1, 2, 3, 4, 5, 6, 7};
    const uint8_t want56[16] = {0x29, 0x3f, 0x02, 0xd4, 0x7f, 0x37, 0xc9, 0xb6,
                                0x33, 0xf2, 0xaf, 0x52, 0x85, 0xfe, 0xb4, 0x6b};
    uint8_t ks56[16] = {};
    RC4Crypt(key56, sizeof key56, ks56, 16);
    EXPECT_EQ(0, memcmp(ks56, want56, 16));
}

TEST(CMProfile, OwnerCipherRoundTripAndPassPhraseSetting)
{
    EXPECT_EQ(ProfileOwnerPassPhrase(), "trelvanq");
    const std::string stored = ProfileOwnerEncipher("Atelier Dupré");
    EXPECT_NE(stored.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              0u);
    std::string owner = stored;
    ProfileOwnerCipher(owner);
    EXPECT_EQ(owner, "Atelier Dupré");

    // Stored bytes made by an independent implementation (Python: hashlib SHA-1,
    // RC4, base64) from the Windows-1252 text.
    owner = "WCEfHttZ6URzox6L+g==";
    ProfileOwnerCipher(owner);
    EXPECT_EQ(owner, "Atelier Dupré");
    EXPECT_EQ(stored, "WCEfHttZ6URzox6L+g==");

    // Another pass phrase deciphers to something else; the default comes back.
    SetProfileOwnerPassPhrase("another");
    owner = stored;
    ProfileOwnerCipher(owner);
    EXPECT_NE(owner, "Atelier Dupré");
    SetProfileOwnerPassPhrase("trelvanq");
}

namespace {

// A profile with zero-filled tables in both directions (every Lab colour goes to
// RGB 0, 0, 0 and back to Lab 0, 0, 0) whose entries the tests set one by one.
struct TTableProfile {
    TCMProfile p;
    TTableProfile()
    {
        p.DeviceKind = 1;
        p.LabToRGBIsTable = p.RGBToLabIsTable = true;
        p.LabToRGBLUTData.Allocate();
        p.RGBToLabLUTData.Allocate();
        p.SetLabToRGBConverter(&TCMProfile::LabToRGBLUT);
        p.SetRGBToLabConverter(&TCMProfile::RGBToLabLUT);
    }
    void LabTo(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t R, uint8_t G, uint8_t B)
    {
        uint8_t* e = p.LabToRGBLUTData.Data() + size_t(LUTIndex(L8, a8, b8)) * 3;
        e[0] = R, e[1] = G, e[2] = B;
    }
    void RGBTo(uint8_t R, uint8_t G, uint8_t B, uint8_t L8, uint8_t a8, uint8_t b8)
    {
        uint8_t* e = p.RGBToLabLUTData.Data() + size_t(LUTIndex(R, G, B)) * 3;
        e[0] = L8, e[1] = a8, e[2] = b8;
    }
};

uint8_t LabByte(float L) { return uint8_t(std::lrintf(L * 2.55f)); }

std::unique_ptr<TColorLib> LibColour(const char* name, long double L, long double a, long double b)
{
    auto c = std::make_unique<TColorLib>();
    c->Name = name;
    c->L = L;
    c->A = a;
    c->B = b;
    return c;
}

} // namespace

TEST(CMProfile, Reproducibility)
{
    struct Case {
        uint8_t R, G, B;           // device colour of Lab bytes (100, 120, 140)
        uint8_t L2, a2, b2;        // and its way back
        bool reproducible;
    } cases[] = {
        {1, 128, 200, 0, 0, 0, true},        // all channels inside: no round trip
        {0, 128, 200, 101, 119, 141, true},  // a channel at 0: the round trip within 1
        {0, 128, 200, 102, 120, 140, false},
        {10, 255, 20, 100, 120, 138, false},
        {254, 254, 255, 99, 121, 139, true},
    };
    for (const auto& c : cases) {
        TTableProfile t;
        t.LabTo(100, 120, 140, c.R, c.G, c.B);
        t.RGBTo(c.R, c.G, c.B, c.L2, c.a2, c.b2);
        EXPECT_EQ(t.p.IsReproducibleBytes(100, 120, 140), c.reproducible) << int(c.R) << " " << int(c.L2);
        // The same through L*, a*, b*: 100 / 2.55 rounds back to the byte 100.
        EXPECT_EQ(t.p.IsReproducible(100 / 2.55f, -8, 12), c.reproducible);
    }

    // The reproduced colour and the differences to it.
    TTableProfile t;
    t.LabTo(128, 138, 108, 90, 100, 110);   // Lab (50, 10, -20)
    t.RGBTo(90, 100, 110, 130, 136, 110);   // back as (130 / 2.55, 8, -18)
    float L2, a2, b2;
    t.p.ReproducedLab(50, 10, -20, L2, a2, b2);
    EXPECT_FLOAT_EQ(L2, float(130 / 2.55L));
    EXPECT_EQ(a2, 8);
    EXPECT_EQ(b2, -18);
    EXPECT_EQ(t.p.DeltaE2000ToReproduced(50, 10, -20), TCMProfile::DeltaE2000(50, 10, -20, L2, a2, b2, 1, 1, 1));
    EXPECT_EQ(t.p.DeltaE94ToReproduced(50, 10, -20), TCMProfile::DeltaE94(50, 10, -20, L2, a2, b2));
    EXPECT_GT(t.p.DeltaE2000ToReproduced(50, 10, -20), 0.5f);
    t.RGBTo(90, 100, 110, 128, 138, 108);   // now reproduced to the Lab byte
    EXPECT_LT(t.p.DeltaE2000ToReproduced(50, 10, -20), 0.2f);
    // A new profile's colour-difference routine is the default CIEDE2000.
    EXPECT_EQ(t.p.ColorDifference(50, 10, -20, 52, 9, -17), TCMProfile::DeltaE2000(50, 10, -20, 52, 9, -17, 1, 1, 1));
}

TEST(CMProfile, FindNearestColors)
{
    TTableProfile t;
    // Only "near2" is reproducible: its Lab bytes go to a device colour inside
    // the range; every other colour goes to black and back to Lab black.
    t.LabTo(LabByte(51.0f), 128, 128, 50, 60, 70);
    TColorLibList lib;
    lib.push_back(LibColour("far", 80, 30, 30));       // 0
    lib.push_back(LibColour("near1", 50, 0.6L, 0));    // 1
    lib.push_back(LibColour("near3", 51.5L, 0, 0));    // 2
    lib.push_back(LibColour("near2", 51, 0, 0));       // 3
    lib.push_back(LibColour("edge", 52.5L, 1, 0));     // 4
    lib.push_back(LibColour("far2", 20, -40, 10));     // 5
    auto diff = [&](size_t i) {
        return TCMProfile::DeltaE2000(50, 0, 0, double(lib[i]->L), double(lib[i]->A), double(lib[i]->B), 1, 1, 1);
    };
    ASSERT_LT(diff(1), diff(3));
    ASSERT_LT(diff(3), diff(2));
    ASSERT_LT(diff(2), diff(4));
    const float threshold = diff(4); // a colour exactly at the threshold is not taken

    struct Case {
        bool useThreshold, reproducibleOnly;
        int32_t count;
        TTabInteger want;
    } cases[] = {
        {true, false, 10, {1, 3, 2}},
        {true, false, 2, {1, 3}},
        {true, true, 10, {3}},
        {false, true, 4, {1, 3, 2, 4}},   // without a threshold, reproducibility is not asked
        {false, false, 10, {1, 3, 2, 4, 0, 5}},
        {true, false, 0, {}},
        {false, false, 0, {}},
    };
    for (const auto& c : cases) {
        int32_t count = c.count;
        TTabInteger idx = {42};
        t.p.FindNearestColors(lib, c.useThreshold, 50, 0, 0, threshold, count, idx, c.reproducibleOnly);
        EXPECT_EQ(count, int32_t(c.want.size())) << c.useThreshold << c.reproducibleOnly << c.count;
        EXPECT_EQ(idx, c.want) << c.useThreshold << c.reproducibleOnly << c.count;
    }

    // A colour without a number sorts last and never passes a threshold.
    lib.push_back(LibColour("nan", std::numeric_limits<long double>::quiet_NaN(), 0, 0));
    int32_t count = 10;
    TTabInteger idx;
    t.p.FindNearestColors(lib, false, 50, 0, 0, threshold, count, idx, false);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(idx.back(), 6);
    count = 10;
    t.p.FindNearestColors(lib, true, 50, 0, 0, 1e30f, count, idx, false);
    EXPECT_EQ(count, 6);
}

TEST(CMProfile, ConvertsA32BitBitmap)
{
    TCMProfile p;
    FillSyntheticLabTable(p);
    p.SetLabToRGBConverter(&TCMProfile::LabToRGBLUT);

    imaging::TDibImage dib;
    ASSERT_TRUE(imaging::NewDib32(&dib, 7, 5));
    auto* px = reinterpret_cast<uint32_t*>(dib.Bits);
    std::vector<uint32_t> src(35);
    for (size_t i = 0; i < src.size(); ++i)
        px[i] = src[i] = uint32_t(i * 0x01030507u);
    ASSERT_TRUE(TCMProfile::ConvertImageLab2RGB(dib, &p));
    for (size_t i = 0; i < src.size(); ++i)
        ASSERT_EQ(px[i], p.LabPixelToRGBPixel(src[i])) << i;

    // Another depth, or no profile: refused, nothing changed.
    imaging::TDibImage dib24;
    ASSERT_TRUE(imaging::NewDib24(&dib24, 4, 4));
    EXPECT_FALSE(TCMProfile::ConvertImageLab2RGB(dib24, &p));
    EXPECT_THROW(TCMProfile::ConvertImageLab2RGB(&p, dib24), EConversionError);
    EXPECT_FALSE(TCMProfile::ConvertImageLab2RGB(dib, nullptr));
    imaging::TDibImage empty;
    EXPECT_TRUE(TCMProfile::ConvertImageLab2RGB(empty, &p));
}
