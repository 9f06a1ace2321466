// Reading colour-profile files of every version, made by the test writer.

#include "TestSupport.h"
#include "profilefile_writer.h"

#include "colour/CMProfile.h"
#include "colour/CMProfile_colorimetry.h"
#include "colour/TripletInterp.h"
#include "platform/Dialogs.h"
#include "platform/PasRandom.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <fstream>

using namespace colour;
using profilewriter::TGrid;
using profilewriter::TProfileContent;

namespace {

// Profiles of device kind 0 change the illuminant of the whole system: put it back.
struct IlluminantGuard {
    // The current illuminant and observer are captured at construction and restored by the
    // destructor, even when an assertion ends the test.
    uint8_t illuminant = CurrentIlluminant;
    int32_t observer = CurrentObserver;
    ~IlluminantGuard() { SelectIlluminant(illuminant, observer); }
};

// A 3 x 3 x 3 grid with distinct whole values, the same in bytes and Singles.
TGrid TestGrid(int salt)
{
    TGrid g(3, 3, 3);
    for (size_t i = 0; i < g.values.size(); ++i)
        g.values[i] = float((i * 7 + size_t(salt) * 13) % 251);
    return g;
}

// tablesOnly selects the writer of the reduced, table-only kind.
std::vector<uint8_t> ToBytes(const TProfileContent& content, bool tablesOnly = false)
{
    platform::TMemoryStream m;
    if (tablesOnly)
        profilewriter::WriteTablesOnlyProfile(m, content);
    else
        profilewriter::WriteProfile(m, content);
    return m.Bytes();
}

std::unique_ptr<TCMProfile> ReadBytes(const std::vector<uint8_t>& bytes, const std::string& name = "/x/Test.cmp",
                                      double date = 12345.0)
{
    auto p = std::make_unique<TCMProfile>();
    platform::TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
    p->LoadProfileFromStream(s, name, date);
    return p;
}

// The grid node (i1, i2, i3) as the profile's grid converter returns it: the
// node of a 3-node axis stands for the bytes 0, 127.5 and 255; only the ends
// fall on byte values, so test the eight corners.
void ExpectGridCorners(const TCMProfile& p, const TGrid& lab, const TGrid& rgb)
{
    for (int c = 0; c < 8; ++c) {
        // Bit 4 of c picks the first index, bit 2 the second and bit 1 the third; each index is 0
        // or 2, the byte 0 or 255.
        const int i1 = (c & 4) ? 2 : 0, i2 = (c & 2) ? 2 : 0, i3 = (c & 1) ? 2 : 0;
        const uint8_t b1 = i1 ? 255 : 0, b2 = i2 ? 255 : 0, b3 = i3 ? 255 : 0;
        // Node (i1, i2, i3) starts at component ((3*i1 + i2)*3 + i3)*3; c = 5 is node (2, 0, 2),
        // index 20, components 60..62.
        const float* n = &lab.values[(size_t(i1 * 3 + i2) * 3 + i3) * 3];
        uint8_t R = 0, G = 0, B = 0;
        // The Lab->RGB converter is checked against the lab grid and RGB->Lab against the rgb
        // grid.
        p.LabBytesToRGB(b1, b2, b3, R, G, B);
        EXPECT_EQ(R, uint8_t(n[0])) << c;
        EXPECT_EQ(G, uint8_t(n[1])) << c;
        EXPECT_EQ(B, uint8_t(n[2])) << c;
        const float* m = &rgb.values[(size_t(i1 * 3 + i2) * 3 + i3) * 3];
        uint8_t L8 = 0, a8 = 0, bb = 0;
        p.RGBToLabBytes(b1, b2, b3, L8, a8, bb);
        EXPECT_EQ(L8, uint8_t(m[0])) << c;
        EXPECT_EQ(a8, uint8_t(m[1])) << c;
        EXPECT_EQ(bb, uint8_t(m[2])) << c;
    }
}

std::vector<uint8_t> PatternTable(int salt)
{
    // One RGB triplet per table entry, filled with 31i + salt wrapped to a byte.
    std::vector<uint8_t> t(size_t(CMProfileLUTEntries) * 3);
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = uint8_t(i * 31 + size_t(salt));
    return t;
}

} // namespace

TEST(ProfileFile, EveryVersionRoundTrips)
{
    IlluminantGuard guard;
    // Descriptions of versions 2 and 3 carry the device kind (24th character of
    // line 1), the flag (51st character of line 2) and the number (end of line 3).
    const std::string line1 = std::string(23, '-') + "I rest";
    const std::string line2 = std::string(50, '.') + "A";
    const std::string desc = line1 + "\r\n" + line2 + "\r\nnumber 42\r\n";

    // The same content is written for every version from 0 to 7, and each version reads back only
    // what it holds.
    for (int version = 0; version <= 7; ++version) {
        SCOPED_TRACE(version);
        TProfileContent content;
        content.version = version;
        content.date = 39000.25;
        content.owner = "Owner " + std::to_string(version);
        content.name = "Name é";
        content.description1 = desc;
        content.description2 = "second\nlist";
        content.deviceKind = 2;
        content.descriptionFlag = 1;
        content.descriptionNumber = -7;
        content.generation = 1;
        content.illuminant = 0;
        content.observer = 10;
        content.labToRGBGrid = TestGrid(1);
        content.rgbToLabGrid = TestGrid(2);
        auto p = ReadBytes(ToBytes(content), "/some/folder/Display.cmp");

        EXPECT_EQ(p->Header.Version, version);
        EXPECT_EQ(p->Header.CreationDate, 39000.25);
        // Below version 2 there is no stored name, and the file name without folder or extension
        // is used.
        EXPECT_EQ(p->GetName(), version < 2 ? "Display" : "Name é");
        // Below version 3, Owner is a fixed string rather than the written owner.
        EXPECT_EQ(p->Owner, version < 3 ? "MORVANE" : content.owner);
        if (version < 2) {
            EXPECT_TRUE(p->Description1.empty());
            EXPECT_TRUE(p->Description2.empty());
        } else {
            EXPECT_EQ(p->Description1, (std::vector<std::string>{line1, line2, "number 42"}));
            EXPECT_EQ(p->Description2, (std::vector<std::string>{"second", "list"}));
        }
        struct {
            int kind;
            bool flag;
            int number, generation;
        } want = version < 2 ? decltype(want){0, false, 0, 0}
                 : version < 4 ? decltype(want){0, true, 42, 2}
                               : decltype(want){2, true, -7, 1};
        EXPECT_EQ(p->GetDeviceKind(), want.kind);
        EXPECT_EQ(p->DescriptionFlag, want.flag);
        EXPECT_EQ(p->DescriptionNumber, want.number);
        EXPECT_EQ(p->Generation, want.generation);
        // Below version 7, Illuminant and Observer are always 2 and 2, whatever was written.
        EXPECT_EQ(p->Illuminant, version < 7 ? 2 : 0);
        EXPECT_EQ(p->Observer, version < 7 ? 2 : 10);
        EXPECT_FALSE(p->LabToRGBIsTable);
        EXPECT_FALSE(p->RGBToLabIsTable);
        // Neither side is a table, so both converters must be the grid ones.
        EXPECT_TRUE(p->LabToRGBConverter() == &TCMProfile::LabToRGBGrid);
        EXPECT_TRUE(p->RGBToLabConverter() == &TCMProfile::RGBToLabGrid);
        ExpectGridCorners(*p, content.labToRGBGrid, content.rgbToLabGrid);
    }
}

TEST(ProfileFile, DerivedAttributesOfVersionsTwoAndThree)
{
    IlluminantGuard guard;
    struct Case {
        std::string desc;
        double date;
        int kind;
        bool flag;
        int number, generation;
    } cases[] = {
        {std::string(23, ' ') + "X\r\nshort\r\n07", 38487.0, 1, false, 7, 1},  // exactly 38487: generation 1
        {std::string(23, ' ') + "I\r\nshort\r\nx-5", 38487.001, 0, false, -5, 2},
        {"short I\n\n$F", 38000, 1, false, 15, 1}, // too short to hold the 24th character
        {"", 40000, 0, false, 0, 0},                                         // empty: creation values
    };
    for (int version : {2, 3}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.desc);
            TProfileContent content;
            content.version = version;
            content.date = c.date;
            content.description1 = c.desc;
            auto p = ReadBytes(ToBytes(content));
            EXPECT_EQ(p->GetDeviceKind(), c.kind);
            EXPECT_EQ(p->DescriptionFlag, c.flag);
            EXPECT_EQ(p->DescriptionNumber, c.number);
            EXPECT_EQ(p->Generation, c.generation);
        }
        // Fewer than three lines, or a third line not ending in an integer: refused.
        for (const std::string bad : {"one\r\ntwo", "one\r\ntwo\r\nabc", "one\r\ntwo\r\n"}) {
            TProfileContent content;
            content.version = version;
            content.description1 = bad;
            EXPECT_THROW(ReadBytes(ToBytes(content)), EProfileError) << bad;
        }
    }
}

TEST(ProfileFile, DeviceKindZeroSelectsTheIlluminant)
{
    IlluminantGuard guard;
    struct Case {
        int version, kind;
        uint8_t illuminant;
        int32_t observer;
        uint8_t wantIlluminant;
        int32_t wantObserver;
    } cases[] = {
        {7, 0, 0, 10, 0, 10},  // kind 0: the profile's illuminant and observer
        {7, 1, 4, 2, 0, 10},   // kind 1 leaves the current ones alone
        {7, 2, 4, 2, 0, 10},   // and so does kind 2
        {4, 0, 4, 10, 2, 2},   // before version 7: D65, 2 degrees
    };
    // The cases run in order on shared global state: the first sets 0/10, the next two must leave
    // it, and the fourth sets 2/2.
    SelectIlluminant(3, 2);
    for (const auto& c : cases) {
        TProfileContent content;
        content.version = c.version;
        content.deviceKind = c.kind;
        content.illuminant = c.illuminant;
        content.observer = c.observer;
        ReadBytes(ToBytes(content));
        EXPECT_EQ(CurrentIlluminant, c.wantIlluminant) << c.version << " " << c.kind;
        EXPECT_EQ(CurrentObserver, c.wantObserver) << c.version << " " << c.kind;
    }
    // An illuminant or observer the system does not know is refused.
    TProfileContent content;
    // 19 is not a known illuminant; with the illuminant back at 2, observer 5 is the only fault
    // left.
    content.illuminant = 19;
    EXPECT_THROW(ReadBytes(ToBytes(content)), EProfileError);
    content.illuminant = 2;
    content.observer = 5;
    EXPECT_THROW(ReadBytes(ToBytes(content)), EProfileError);
}

TEST(ProfileFile, VersionFourKeepsKindWhenOutOfRange)
{
    IlluminantGuard guard;
    TProfileContent content;
    content.version = 4;
    content.deviceKind = 5;
    auto p = ReadBytes(ToBytes(content));
    // Kind 5 at version 4 reads back as kind 0, with illuminant 2 and observer 2.
    EXPECT_EQ(p->GetDeviceKind(), 0);
    EXPECT_EQ(p->Illuminant, 2);
    EXPECT_EQ(p->Observer, 2);
}

TEST(ProfileFile, FileWithoutHeaderIsVersionZero)
{
    testsupport::TempDir dir;
    // First byte 0: the Lab->RGB side is a grid; bytes below version 6.
    TProfileContent content;
    // Without a header, the file is read as version 0 and the name comes from the file name.
    content.header = false;
    content.labToRGBGrid = TestGrid(3);
    content.rgbToLabGrid = TestGrid(4);
    const std::string file = dir.File("Display.cmp");
    profilewriter::WriteProfileFile(file, content);

    auto p = TCMProfile::OpenProfileFile(file);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Header.Version, 0);
    EXPECT_EQ(p->GetName(), "Display");
    // The creation date is the file's modification date (local time).
    const double now = double(time(nullptr)) / 86400.0 + 25569.0;
    EXPECT_NEAR(p->Header.CreationDate, now, 1.0);
    ExpectGridCorners(*p, content.labToRGBGrid, content.rgbToLabGrid);

    // A missing file gives nullptr, and so does opening the folder itself.
    EXPECT_EQ(TCMProfile::OpenProfileFile(dir.File("missing.cmp")), nullptr);
    EXPECT_EQ(TCMProfile::OpenProfile(dir.Path(), false, nullptr), nullptr);
}

TEST(ProfileFile, TablesReadWithProgressAndCursor)
{
    testsupport::TempDir dir;
    const auto lab = PatternTable(1), rgb = PatternTable(2);
    TProfileContent content;
    content.deviceKind = 1;
    content.labToRGBIsTable = true;
    content.labToRGBTable = lab.data();
    content.rgbToLabIsTable = true;
    content.rgbToLabTable = rgb.data();
    const std::string file = dir.File("tables.cmp");
    profilewriter::WriteProfileFile(file, content);

    // The scripted dialogs record every cursor set while the profile opens.
    platform::TScopedScriptedDialogs dialogs;
    std::vector<int> calls;
    auto p = TCMProfile::OpenProfile(file, false, [&](TCMProfile*, int32_t pc) { calls.push_back(pc); });
    ASSERT_TRUE(p);
    // Each table reports 0 and then 5 to 95 in steps of 6, 17 calls in all; both tables do so,
    // followed by a final 0.
    const std::vector<int> perTable = {0, 5, 11, 17, 23, 29, 35, 41, 47, 53, 59, 65, 71, 77, 83, 89, 95};
    std::vector<int> want = perTable;
    want.insert(want.end(), perTable.begin(), perTable.end());
    want.push_back(0);
    EXPECT_EQ(calls, want);
    ASSERT_FALSE(dialogs.cursors.empty());
    // After the first recorded cursor, the cursor must be back at 0 once opening ends.
    EXPECT_EQ(dialogs.cursors.front(), 902);
    EXPECT_EQ(platform::CurrentCursor(), 0);

    EXPECT_TRUE(p->LabToRGBConverter() == &TCMProfile::LabToRGBLUT);
    EXPECT_TRUE(p->RGBToLabConverter() == &TCMProfile::RGBToLabLUT);
    // The tables are mapped from the file, not read.
    EXPECT_TRUE(p->LabToRGBLUTData.Mapped());
    EXPECT_TRUE(p->RGBToLabLUTData.Mapped());
    EXPECT_EQ(0, memcmp(p->LabToRGBLUTData.Data(), lab.data(), lab.size()));
    EXPECT_EQ(0, memcmp(p->RGBToLabLUTData.Data(), rgb.data(), rgb.size()));
    // A table read from a stream is the same; writing takes memory of its own.
    {
        auto bytes = testsupport::ReadFile(file);
        platform::TMemoryStream mem;
        mem.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        mem.SetPosition(0);
        TCMProfile q;
        q.LoadProfileFromStream(mem, file, 0);
        EXPECT_FALSE(q.LabToRGBLUTData.Mapped());
        EXPECT_EQ(0, memcmp(q.LabToRGBLUTData.Data(), lab.data(), lab.size()));
        EXPECT_EQ(0, memcmp(q.RGBToLabLUTData.Data(), rgb.data(), rgb.size()));
        // Whole images through the mapped and the read table give the same bytes.
        std::vector<uint32_t> a(4099), b;
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = uint32_t(i * 2654435761u) | (i == 0 ? 0x00FFFFFFu : 0);
        b = a;
        ASSERT_TRUE(TCMProfile::ConvertImageLab2RGBOneThread(a.data(), int64_t(a.size()), 1, p.get()));
        ASSERT_TRUE(TCMProfile::ConvertImageLab2RGBOneThread(b.data(), int64_t(b.size()), 1, &q));
        EXPECT_EQ(a, b);
    }
    // Allocate gives the RGB->Lab side its own memory, so writing to it must not touch the file or
    // the Lab->RGB side checked below.
    p->RGBToLabLUTData.Allocate();
    EXPECT_FALSE(p->RGBToLabLUTData.Mapped());
    p->RGBToLabLUTData.Data()[0] = 1;
    uint8_t R, G, B;
    p->LabBytesToRGB(12, 34, 56, R, G, B);
    // Entry LUTIndex(12, 34, 56) holds the expected triplet at three bytes per entry.
    const size_t e = size_t(LUTIndex(12, 34, 56)) * 3;
    EXPECT_EQ(R, lab[e]);
    EXPECT_EQ(G, lab[e + 1]);
    EXPECT_EQ(B, lab[e + 2]);
}

TEST(ProfileFile, TableOnlyKind)
{
    testsupport::TempDir dir;
    const auto lab = PatternTable(5);
    TProfileContent content;
    content.version = 6;
    content.name = "Reduced";
    content.descriptionFlag = 1; // no description follows
    content.labToRGBIsTable = true;
    content.labToRGBTable = lab.data();
    content.rgbToLabGrid = TestGrid(6);
    const std::string file = dir.File("reduced.cmr");
    profilewriter::WriteProfileFile(file, content, true);

    std::vector<int> calls;
    auto p = TCMProfile::OpenProfile(file, true, [&](TCMProfile*, int32_t pc) { calls.push_back(pc); });
    ASSERT_TRUE(p);
    // 16,777,216 entries give 34 calls at 500,000-entry steps plus the final 0. The second call is
    // 2 because 500,000 of 16,777,216 is 2.98 percent, cut to 2.
    EXPECT_EQ(calls.size(), 35u); // every 500,000 entries, then 0
    EXPECT_EQ(calls[1], 2);
    EXPECT_EQ(calls.back(), 0);
    EXPECT_EQ(p->GetName(), "Reduced");
    EXPECT_TRUE(p->LabToRGBIsTable);
    EXPECT_FALSE(p->RGBToLabIsTable);
    ASSERT_TRUE(p->RGBToLabInterp);
    // After DeviceKind is changed, SelectConverters must be called again to pick the converters
    // for the new kind.
    p->DeviceKind = 1;
    p->SelectConverters();
    EXPECT_TRUE(p->LabToRGBConverter() == &TCMProfile::LabToRGBLUT);
    EXPECT_TRUE(p->RGBToLabConverter() == &TCMProfile::RGBToLabGrid);

    // A zero description flag leaves no room for the conversions: refused.
    content.descriptionFlag = 0;
    profilewriter::WriteProfileFile(file, content, true);
    // The same file with flag 0 must now throw.
    EXPECT_THROW(TCMProfile::OpenProfile(file, true, nullptr), EProfileError);
}

TEST(ProfileFile, DamagedFilesAreRefused)
{
    const auto lab = PatternTable(9);
    TProfileContent content;
    content.owner = "Somebody";
    content.description1 = "a\r\nb";
    content.labToRGBIsTable = true;
    content.labToRGBTable = lab.data();
    content.rgbToLabGrid = TestGrid(1);
    content.ctrlPts[0] = profilewriter::TCtrlPts{};
    for (int i = 0; i < 8; ++i)
        content.ctrlPts[0]->pairs.push_back({float(i), 0, 0, float(i), 1, 1});
    const auto good = ToBytes(content);
    ASSERT_NO_THROW(ReadBytes(good));

    // Cut anywhere after the header: an error, never a profile of black.
    for (size_t cut : {size_t(33), size_t(40), size_t(300), size_t(320), good.size() / 2, good.size() - 1}) {
        std::vector<uint8_t> part(good.begin(), good.begin() + long(cut));
        EXPECT_THROW(ReadBytes(part), platform::EReadError) << cut;
    }

    // Lengths in the file beyond the bytes that remain.
    auto patchI32 = [&](size_t at, int32_t v) {
        auto b = good;
        memcpy(&b[at], &v, 4);
        return b;
    };
    // Offset 32 holds the owner length as an I32; both a length far beyond the file and -1 must be
    // refused.
    EXPECT_THROW(ReadBytes(patchI32(32, 0x7FFFFFF0)), EProfileError);    // owner length
    EXPECT_THROW(ReadBytes(patchI32(32, -1)), EProfileError);            // negative owner length
    // The owner is 8 bytes, so its low length byte is its whole length, and description 1's length
    // follows 256 further bytes.
    const size_t ownerLen = size_t(good[32]);
    const size_t desc1At = 36 + ownerLen + 256;
    EXPECT_THROW(ReadBytes(patchI32(desc1At, 0x10000000)), EProfileError); // description length
    // Unknown versions.
    EXPECT_THROW(ReadBytes(patchI32(20, 8)), EProfileError);
    EXPECT_THROW(ReadBytes(patchI32(20, -1)), EProfileError);

    // The final progress call and the cursor come also when reading fails.
    testsupport::TempDir dir;
    // Only the first 1000 bytes of a good profile are written.
    testsupport::WriteFile(dir.File("cut.cmp"), std::vector<uint8_t>(good.begin(), good.begin() + 1000));
    std::vector<int> calls;
    platform::TScopedScriptedDialogs dialogs;
    EXPECT_THROW(TCMProfile::OpenProfile(dir.File("cut.cmp"), false, [&](TCMProfile*, int32_t pc) { calls.push_back(pc); }),
                 platform::EReadError);
    // Failure still brings the final 0 progress call and resets the cursor to 0.
    EXPECT_EQ(calls, std::vector<int>{0});
    EXPECT_EQ(platform::CurrentCursor(), 0);
}

TEST(ProfileFile, TableSampledFromLittleCMSGivesLittleCMSForEveryLabByte)
{
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM tr = cmsCreateTransform(lab, TYPE_Lab_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(tr, nullptr);
    // Every Lab byte triplet in table order, through LittleCMS.
    std::vector<uint8_t> in(size_t(CMProfileLUTEntries) * 3);
    for (int64_t i = 0; i < CMProfileLUTEntries; ++i) {
        // Entry i is the Lab bytes (i >> 16, i >> 8, i) truncated to bytes, which is the table
        // order.
        in[size_t(i) * 3] = uint8_t(i >> 16);
        in[size_t(i) * 3 + 1] = uint8_t(i >> 8);
        in[size_t(i) * 3 + 2] = uint8_t(i);
    }
    std::vector<uint8_t> want(in.size());
    cmsDoTransform(tr, in.data(), want.data(), cmsUInt32Number(CMProfileLUTEntries));
    cmsDeleteTransform(tr);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);

    testsupport::TempDir dir;
    TProfileContent content;
    content.deviceKind = 1;
    content.labToRGBIsTable = true;
    content.labToRGBTable = want.data();
    content.rgbToLabGrid = TestGrid(0);
    profilewriter::WriteProfileFile(dir.File("srgb.cmp"), content);
    // The input buffer is released, about 50 MB, before the profile loads.
    in.clear();
    in.shrink_to_fit();
    auto p = TCMProfile::OpenProfileFile(dir.File("srgb.cmp"));
    ASSERT_TRUE(p);

    int64_t mismatches = 0;
    for (int64_t i = 0; i < CMProfileLUTEntries; ++i) {
        uint8_t R, G, B;
        p->LabBytesToRGB(uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i), R, G, B);
        mismatches += R != want[size_t(i) * 3] || G != want[size_t(i) * 3 + 1] || B != want[size_t(i) * 3 + 2];
    }
    EXPECT_EQ(mismatches, 0);

    // The whole-image path on every Lab byte gives the same, byte 3 kept.
    std::vector<uint32_t> img(static_cast<size_t>(CMProfileLUTEntries));
    for (int64_t i = 0; i < CMProfileLUTEntries; ++i)
        img[size_t(i)] = uint32_t(i >> 16) | (uint32_t(i >> 8) & 0xFF) << 8 | (uint32_t(i) & 0xFF) << 16 | 0x5A000000u;
    // 4096 * 4096 is exactly every table entry, split over 4 threads.
    ASSERT_TRUE(TCMProfile::ConvertImageLab2RGBThreads(img.data(), 4096, 4096, p.get(), 4));
    mismatches = 0;
    for (int64_t i = 0; i < CMProfileLUTEntries; ++i) {
        const uint32_t v = img[size_t(i)];
        mismatches += (v >> 24) != 0x5A || ((v >> 16) & 0xFF) != want[size_t(i) * 3] ||
                      ((v >> 8) & 0xFF) != want[size_t(i) * 3 + 1] || (v & 0xFF) != want[size_t(i) * 3 + 2];
    }
    EXPECT_EQ(mismatches, 0);
}

namespace {
std::string SystemFolder()
{
    // The test program is build/<kind>/tests/test_colour; the shipped profiles
    // are made into build/<kind>/system.
    return QCoreApplication::applicationDirPath().toStdString() + "/../system";
}
} // namespace

TEST(ProfileFile, ShippedProfilesFollowLittleCMS)
{
    IlluminantGuard guard;
    const std::string folder = SystemFolder();
    // The shipped profiles exist only once the build has made them.
    if (!std::filesystem::exists(folder + "/OldDisplay.cmp"))
        GTEST_SKIP() << "shipped profiles not made in " << folder;

    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // LittleCMS runs without optimisation or cache, so the matrices and curves themselves are the
    // reference.
    const cmsUInt32Number flags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;
    cmsHTRANSFORM toRGB = cmsCreateTransform(lab, TYPE_Lab_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, flags);
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_8, lab, TYPE_Lab_8, INTENT_RELATIVE_COLORIMETRIC, flags);

    struct Shipped {
        const char* file;
        int kind;
        bool labTable;
        int labTolerance; // Lab->RGB against LittleCMS, per channel
    } shipped[] = {{"OldDisplay.cmp", 1, true, 0}, {"OldPrinter.cmp", 0, true, 0},
                   {"CMProfileStandard.cmp", 1, false, 24}}; // the grid is coarse where sRGB clips
    // A fixed seed makes the 20000 samples the same on every run.
    platform::RandSeed = 7;
    for (const auto& s : shipped) {
        SCOPED_TRACE(s.file);
        auto p = TCMProfile::OpenProfileFile(folder + "/" + s.file);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetName() + ".cmp", s.file);
        EXPECT_EQ(p->GetDeviceKind(), s.kind);
        EXPECT_EQ(p->LabToRGBIsTable, s.labTable);
        int worstLab = 0, worstRGB = 0;
        for (int i = 0; i < 20000; ++i) {
            const uint8_t in[3] = {uint8_t(platform::Random(256)), uint8_t(platform::Random(256)),
                                   uint8_t(platform::Random(256))};
            uint8_t want[3], got[3];
            // The same three bytes are used as Lab input here and as RGB input below.
            cmsDoTransform(toRGB, in, want, 1);
            p->LabBytesToRGB(in[0], in[1], in[2], got[0], got[1], got[2]);
            for (int k = 0; k < 3; ++k)
                worstLab = std::max(worstLab, std::abs(int(got[k]) - int(want[k])));
            // RGB->Lab through the 52-node grid: close to LittleCMS everywhere.
            cmsDoTransform(toLab, in, want, 1);
            p->RGBToLabBytes(in[0], in[1], in[2], got[0], got[1], got[2]);
            for (int k = 0; k < 3; ++k)
                worstRGB = std::max(worstRGB, std::abs(int(got[k]) - int(want[k])));
        }
        EXPECT_LE(worstLab, s.labTolerance);
        // RGB->Lab must be within one step of LittleCMS for every profile.
        EXPECT_LE(worstRGB, 1);
        // In gamut or not, as a designer expects of an sRGB device.
        EXPECT_TRUE(p->IsReproducible(50, 0, 0));
        EXPECT_TRUE(p->IsReproducible(60, 20, -30));
        // a = 127, and a = -100 with b = 100, lie outside the sRGB gamut at these lightnesses.
        EXPECT_FALSE(p->IsReproducible(50, 127, 0));
        EXPECT_FALSE(p->IsReproducible(90, -100, 100));
    }
    cmsDeleteTransform(toRGB);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
}
