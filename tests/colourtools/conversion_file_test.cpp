/*
 * Tests reading conversion files into a triplet mapping built from control points, and two helpers
 * of the Lab data-entry form. Test files are built in layers: Payload writes the point pairs,
 * Compressed wraps them in zlib, Encipher enciphers with a pass phrase, and File adds the header
 * with a block size N that a second argument can replace. A load either returns an empty message
 * and maps every written point exactly, or returns one of two messages and leaves the target
 * mapping unchanged. The fixture restores the default pass phrase after each test so that a
 * changed phrase does not carry over.
 */
#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"
#include "colourtools/ConversionFile.h"
#include "colourtools/DataColorF.h"

#include "ConversionWriter.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace colourtools;
using namespace conversiontest;

namespace {

std::string Load(const std::vector<uint8_t>& bytes, colour::TInterpTriplNonLinearCtrlPts& m)
{
    // Loads from memory and returns the message, which is empty on success.
    return LoadConversionData(bytes.data(), bytes.size(), m);
}

void ExpectControlPointsExact(const colour::TInterpTriplNonLinearCtrlPts& m, const std::vector<TPointPair>& pts)
{
    // The point count must match, and each source point must map exactly to its destination,
    // without tolerance.
    ASSERT_EQ(m.count, int32_t(pts.size()));
    for (const TPointPair& p : pts) {
        colour::TTriplet q;
        m.Interpolate({p.Source[0], p.Source[1], p.Source[2]}, q);
        EXPECT_EQ(q.x, p.Destination[0]);
        EXPECT_EQ(q.y, p.Destination[1]);
        EXPECT_EQ(q.z, p.Destination[2]);
    }
}

class ConversionFile : public ::testing::Test {
protected:
    // Tests change the global pass phrase, so it is reset before the next test.
    void TearDown() override { colour::ResetConversionFilePassPhrase(); }
};

TEST_F(ConversionFile, CompressedPlainAndOtherPassPhraseMapTheirControlPoints)
{
    const auto pts = SamplePoints();
    const auto payload = Payload(pts);
    testsupport::TempDir dir;
    struct {
        const char* name;
        std::vector<uint8_t> plain;
        std::string phrase;
    } cases[] = {
        {"compressed", Compressed(payload), "KTW8590"},
        {"plain", payload, "KTW8590"},
        {"other phrase", Compressed(payload), "another phrase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The phrase is global and must be set before loading; compressed and uncompressed
        // payloads are both accepted.
        colour::SetConversionFilePassPhrase(c.phrase);
        const std::string file = dir.File(std::string(c.name) + ".cmi");
        testsupport::WriteFile(file, File(Encipher(c.plain, c.phrase)));
        colour::TInterpTriplNonLinearCtrlPts m;
        EXPECT_EQ(LoadConversionFile(file, m), "");
        ExpectControlPointsExact(m, pts);
    }
    // The default pass phrase does not open a file made with another one.
    colour::ResetConversionFilePassPhrase();
    colour::TInterpTriplNonLinearCtrlPts m;
    // After the reset, a file made with another phrase fails with the processing message and
    // leaves an empty mapping empty.
    EXPECT_EQ(Load(File(Encipher(Compressed(payload), "another phrase")), m), MsgConversionProcessing);
    EXPECT_EQ(m.count, 0);
}

TEST_F(ConversionFile, DamagedFilesGiveTheirMessageAndNoMapping)
{
    const auto pts = SamplePoints();
    const auto good = Encipher(Compressed(Payload(pts)), "KTW8590");
    auto brokenZlib = Compressed(Payload(pts));
    // Six bytes are cut from the end, so the zlib stream stops early.
    brokenZlib.erase(brokenZlib.end() - 6, brokenZlib.end()); // the stream ends early
    auto badBytes = Compressed(Payload(pts));
    // Flipping byte 12 damages the zlib header.
    badBytes[12] ^= 0xFF;                     // a damaged zlib header
    auto wrongHeader = File(good);
    // One byte of the file header is changed.
    wrongHeader[3] = 'X';
    const auto whole = File(good);
    // Ten bytes are too few for the header, while twenty hold it but stop before the block size.
    const std::vector<uint8_t> shortHeader(whole.begin(), whole.begin() + 10);
    const std::vector<uint8_t> noSize(whole.begin(), whole.begin() + 20);
    struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"short header", shortHeader, MsgConversionWrongFormat},
        {"other header", wrongHeader, MsgConversionWrongFormat},
        {"no block size", noSize, MsgConversionProcessing},
        {"N past the end", File(good, int64_t(good.size()) + 1), MsgConversionProcessing},
        {"N below the salt", File(good, 7), MsgConversionProcessing},
        {"N negative", File(good, 0xFFFFFFF0), MsgConversionProcessing},
        {"broken zlib", File(Encipher(brokenZlib, "KTW8590")), MsgConversionProcessing},
        {"damaged zlib", File(Encipher(badBytes, "KTW8590")), MsgConversionProcessing},
        {"count too large, compressed", File(Encipher(Compressed(Payload(pts, 12)), "KTW8590")),
         MsgConversionProcessing},
        {"count too large, plain", File(Encipher(Payload(pts, 0x7FFFFFFF), "KTW8590")), MsgConversionProcessing},
        {"count below 8", File(Encipher(Payload({pts.begin(), pts.begin() + 7}), "KTW8590")),
         MsgConversionProcessing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A mapping already loaded stays as it was.
        colour::TInterpTriplNonLinearCtrlPts m;
        // Each damaged case is loaded first over a mapping that already holds the good points,
        // then into an empty one; both give the same message, and neither mapping changes.
        ASSERT_EQ(Load(File(good), m), "");
        EXPECT_EQ(Load(c.bytes, m), c.message);
        ExpectControlPointsExact(m, pts);
        colour::TInterpTriplNonLinearCtrlPts empty;
        EXPECT_EQ(Load(c.bytes, empty), c.message);
        EXPECT_EQ(empty.count, 0);
    }
    colour::TInterpTriplNonLinearCtrlPts m;
    // A file that cannot be opened is reported as the wrong format.
    EXPECT_EQ(LoadConversionFile("/nonexistent/SF600.cmi", m), MsgConversionWrongFormat);
}

TEST_F(ConversionFile, ExtraBytesAfterTheBlockAndThePayloadAreIgnored)
{
    const auto pts = SamplePoints();
    auto payload = Payload(pts);
    // Forty filler bytes after the payload and, below, a hundred after the block are both ignored.
    payload.insert(payload.end(), 40, 0xEE);
    auto file = File(Encipher(Compressed(payload), "KTW8590"));
    file.insert(file.end(), 100, 0x55);
    colour::TInterpTriplNonLinearCtrlPts m;
    EXPECT_EQ(Load(file, m), "");
    ExpectControlPointsExact(m, pts);
}

TEST(DataColorEntry, BoundaryValuesMoveInsideAndOthersStay)
{
    struct {
        float in[3];
        float out[3];
    } cases[] = {
        {{100.f, 128.f, -127.f}, {99.9f, 127.9f, -126.9f}},
        {{0.f, -127.f, 128.f}, {0.1f, -126.9f, 127.9f}},
        {{99.99f, 127.95f, -126.5f}, {99.99f, 127.95f, -126.5f}},
        {{50.f, -128.f, 0.f}, {50.f, -128.f, 0.f}},
    };
    for (const auto& c : cases) {
        float L = c.in[0], a = c.in[1], b = c.in[2];
        // Only values exactly at a limit move 0.1 inside it: L at 0 or 100, a and b at -127 or
        // 128. Others stay, including a = -128, which is outside the range.
        DataColorBoundaries(L, a, b);
        EXPECT_EQ(L, c.out[0]);
        EXPECT_EQ(a, c.out[1]);
        EXPECT_EQ(b, c.out[2]);
    }
}

TEST(DataColorEntry, MappedValuesAreRoundedToHundredths)
{
    const auto pts = SamplePoints();
    colour::TInterpTriplNonLinearCtrlPts m;
    // A plain, uncompressed payload under the default phrase.
    ASSERT_EQ(Load(File(Encipher(Payload(pts), "KTW8590")), m), "");
    float L, a, b;
    MapDataColor(m, 50.f, 0.f, 0.f, L, a, b);
    EXPECT_EQ(L, 51.25f);
    EXPECT_EQ(a, -0.5f);
    EXPECT_EQ(b, 0.75f);
    // Between the points: the interpolated value to two decimals.
    MapDataColor(m, 40.f, 10.f, -5.f, L, a, b);
    colour::TTriplet q;
    m.Interpolate({40.f, 10.f, -5.f}, q);
    EXPECT_FLOAT_EQ(L, float(std::nearbyint(double(q.x) * 100) / 100));
    EXPECT_FLOAT_EQ(a, float(std::nearbyint(double(q.y) * 100) / 100));
    EXPECT_FLOAT_EQ(b, float(std::nearbyint(double(q.z) * 100) / 100));
}

} // namespace
