/*
 * Checks the platform layer: half-to-even rounding and Lab lightness bytes, the seeded random
 * generator, code page 1252 conversion, little-endian memory and file streams with atomic
 * replacement, temporary file names and path joining, scripted dialogs with a busy cursor, and a
 * tick source the test drives. Several of these are process-wide state (RandSeed, the dialog
 * script, the cursor, the tick source), so each test sets that state itself before use, and the
 * tick test puts the default source back at its end.
 */
#include "TestSupport.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/PasMath.h"
#include "platform/PasRandom.h"
#include "platform/Stream.h"
#include "platform/TempFiles.h"
#include "platform/Tick.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;

TEST(Rounding, HalfToEvenAndLabBytes)
{
    // Each exact half goes to its even neighbour on both signs: 2.5 gives 2, -1.5 gives -2, 127.5
    // gives 128 and 128.5 also gives 128.
    struct { double x; int64_t r; } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {127.5, 128}, {128.5, 128}};
    for (auto c : cases)
        EXPECT_EQ(Round(c.x), c.r) << c.x;
    // L = 50: 127.5 exactly in extended precision, which rounds to the even 128;
    // in double the product is 127.49999... and would give 127.
    EXPECT_EQ(LabLToByteRounded(50.0L), 128);
    // The same lightness through a double product lands just under 127.5, which is why the byte
    // helper takes a long double.
    EXPECT_EQ(Round(50.0 * 2.55), 127);
    EXPECT_EQ(LabLToByteRounded(100.0L), 255);
    EXPECT_EQ(Trunc(-2.7), -2);
    // The result follows the divisor's sign: -1 modulo 5 is 4, where the built-in % would give -1.
    EXPECT_EQ(PosMod(-1, 5), 4);
}

TEST(Random, PascalSequence)
{
    // From seed 0 the first draw steps the seed to 0 * 134775813 + 1 = 1 and the second to
    // 134775814; each draw maps the new seed to (seed * range) >> 32.
    RandSeed = 0;
    // RandSeed: 1, 134775814, ...
    EXPECT_EQ(Random(100), 0);          // seed 1 -> (1*100)>>32 = 0
    EXPECT_EQ(RandSeed, 1u);
    EXPECT_EQ(Random(1000), static_cast<int32_t>((uint64_t(134775814u) * 1000u) >> 32));
    EXPECT_EQ(Random(0), 0);
    RandSeed = 12345;
    // The product wraps modulo 2^32 as the generator's does, and RandomFloat divides that new seed
    // by 2^32, so its value lies in [0, 1).
    uint32_t s = 12345u * 134775813u + 1u;
    EXPECT_DOUBLE_EQ(RandomFloat(), s / 4294967296.0);
    // A draw never reaches its bound.
    RandSeed = 0xFFFFFFFFu;
    for (int i = 0; i < 1000; ++i) {
        int v = Random(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
    }
}

TEST(Cp1252, RoundTripAndSpecials)
{
    std::string ansi = "Fil \xE9t\xE9 \x80 \x9C \x85";
    std::string utf8 = AnsiToUtf8(ansi);
    EXPECT_EQ(utf8, "Fil \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xC5\x93 \xE2\x80\xA6");
    EXPECT_EQ(Utf8ToAnsi(utf8), ansi);
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "?"); // a Chinese character
    EXPECT_EQ(Utf8ToAnsi("\xC3"), "?");         // cut sequence
}

TEST(Streams, MemoryShortReadsAndLittleEndian)
{
    TMemoryStream m;
    m.WriteU32(0x11223344);
    m.WriteU16(0xABCD);
    m.WriteF64(2.5);
    // 4 + 2 + 8 bytes; the first stored byte is the low byte of the 32-bit value.
    EXPECT_EQ(m.Size(), 14);
    EXPECT_EQ(m.Bytes()[0], 0x44);
    m.SetPosition(0);
    EXPECT_EQ(m.ReadU32(), 0x11223344u);
    EXPECT_EQ(m.ReadU16(), 0xABCD);
    EXPECT_EQ(m.ReadF64(), 2.5);
    uint8_t b[4];
    // All 14 bytes are consumed: Read returns the count it got, here 0, while ReadBuffer throws
    // when it cannot fill the buffer.
    EXPECT_EQ(m.Read(b, 4), 0);
    EXPECT_THROW(m.ReadBuffer(b, 1), EReadError);
    m.SetPosition(12);
    // Only two bytes lie past position 12, so a 4-byte read returns 2 and leaves nothing
    // remaining.
    EXPECT_EQ(m.Read(b, 4), 2);
    EXPECT_EQ(m.Remaining(), 0);
}

TEST(Streams, FileAndAtomicWrite)
{
    testsupport::TempDir dir;
    std::string name = dir.File("a.bin");
    {
        TFileStream f(name, fmCreate);
        f.WriteU32(7);
    }
    EXPECT_THROW(TFileStream(dir.File("missing"), fmOpenRead), EFOpenError);
    {
        // Without Commit the old content stays and no temporary file remains.
        TAtomicFileStream a(name);
        a.WriteU32(9);
    }
    EXPECT_EQ(testsupport::ReadFile(name), (std::vector<uint8_t>{7, 0, 0, 0}));
    {
        TAtomicFileStream a(name);
        a.WriteU32(9);
        a.Commit();
    }
    EXPECT_EQ(testsupport::ReadFile(name), (std::vector<uint8_t>{9, 0, 0, 0}));
    // Counting the directory entries shows that Commit left only the target file, with no
    // temporary beside it.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) { (void)e; ++files; }
    EXPECT_EQ(files, 1);
}

TEST(TempFiles, ExclusiveNamesAndPaths)
{
    testsupport::TempDir dir;
    std::string a = MakeTempFile(dir.Path(), "PIX-", ".tmp");
    std::string b = MakeTempFile(dir.Path(), "PIX-", ".tmp");
    EXPECT_NE(a, b);
    auto base = std::filesystem::path(a).filename().string();
    // The prefix, 36 characters of upper-case hex digits and hyphens, then the suffix.
    EXPECT_EQ(base.size(), 4 + 36 + 4u);
    EXPECT_EQ(base.substr(0, 4), "PIX-");
    for (char c : base.substr(4, 36))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << base;
    // The join keeps a single slash when both parts bring one.
    EXPECT_EQ(PathJoin("/tmp/", "/x"), "/tmp/x");
    EXPECT_EQ(PathJoin("/", "x"), "/x");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
}

TEST(Dialogs, ScriptedAnswersAndBusyCursor)
{
    TScopedScriptedDialogs d;
    d.answers = {idNo};
    EXPECT_EQ(Dialogs().MessageBox("Quit?", "Vexo-Yarn", mkQuestion, mbYesNo), idNo);
    // With the single scripted answer already used, this call returns idOK.
    EXPECT_EQ(Dialogs().MessageBox("again", "", mkInformation, mbOK), idOK);
    ASSERT_EQ(d.messages.size(), 2u);
    EXPECT_EQ(d.messages[0].text, "Quit?");
    {
        TBusyCursor busy(901);
        EXPECT_EQ(CurrentCursor(), 901);
    }
    EXPECT_EQ(CurrentCursor(), 0);
    // The script records every cursor change: the busy cursor when it is set and 0 when the scope
    // restores it.
    EXPECT_EQ(d.cursors, (std::vector<int>{901, 0}));
}

TEST(Tick, DrivenClock)
{
    uint32_t now = 5000;
    // The source captures now by reference, so raising now moves the clock with no further call;
    // SetTickSource({}) below restores the default source.
    SetTickSource([&] { return now; });
    EXPECT_EQ(GetTickCount(), 5000u);
    now += 1001;
    EXPECT_EQ(GetTickCount(), 6001u);
    SetTickSource({});
    EXPECT_GE(ProcessorCount(), 1);
}
