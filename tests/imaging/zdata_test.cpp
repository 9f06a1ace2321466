// Data bitmaps: types and storage, the trailer, ranges with scale and
// offset, sub-rectangles, clipping, and transparency settings.

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "imaging/ZDataBitmap.h"
#include "platform/Stream.h"
#include "zbitmap_helpers.h"

using namespace imaging;
using namespace zbitmaptest;

namespace {

// Fixture whose tmp folder holds every file the tests write; CountPixFiles(tmp.Path()) counts the
// temporary image files there and does not count user files such as user.bmp.
class ZDataTest : public PixFolderTest {};

// Counts the bytes after the pixel block: ImageSize minus the pixel block's offset from View and
// its size. The table below fits 32 header bytes, plus a minimum and a maximum of one sample per
// channel, plus an 8-byte scale and an 8-byte offset per channel. For type 4 with one channel that
// is 32 + 2 + 16 = 50.
int64_t TrailerBytes(const TZDataBitMap& d) { return d.ImageSize() - ((d.Bits() - d.View()) + d.PixelBlockSize()); }

template <typename T>
void PutSample(TZDataBitMap& d, int x, int y, int channel, T v)
{
    // Writes one sample at byte x * BytesPerPixel + channel * sizeof(T) of row y. memcpy writes
    // 16-, 32- and 64-bit samples without assuming the row is aligned.
    std::memcpy(d.Rows()[y] + x * d.BytesPerPixel() + channel * sizeof(T), &v, sizeof(T));
}

TEST_F(ZDataTest, StorageAndTrailerSizes)
{
    struct Case {
        uint8_t type;
        int channels;
        int w;
        TPixelFormat storage;
        int storageWidth;
        int reportedChannels;
        int64_t trailer;
        int bytesPerPixel;
    };
    // Raw types are stored as 8-, 16- or 32-bit pixels wide enough to hold every channel's bytes.
    // Type 9 with three channels is 24 bytes a pixel, so 100 data pixels become 2400 bytes, which
    // is 600 32-bit storage pixels. Types 1, 2, 3, 12, 14 and 15 are plain formats with no
    // trailer. Type 3 reports 4 channels when asked for 7.
    const Case cases[] = {
        {9, 3, 100, pf32bit, 600, 3, 128, 24},
        {4, 1, 100, pf8bit, 100, 1, 50, 1},
        {5, 2, 10, pf16bit, 20, 2, 32 + 8 + 32, 4},
        {6, 1, 10, pf16bit, 10, 1, 32 + 4 + 16, 2},
        {7, 2, 10, pf32bit, 20, 2, 32 + 16 + 32, 8},
        {8, 4, 10, pf32bit, 40, 4, 32 + 32 + 64, 16},
        {2, 1, 10, pf24bit, 10, 3, 0, 3},
        {3, 7, 10, pf32bit, 10, 4, 0, 4},
        {1, 3, 10, pf8bit, 10, 1, 0, 1},
        {12, 1, 10, pf15bit, 10, 1, 0, 2},
        {14, 1, 10, pf1bit, 10, 1, 0, 0},
        {15, 1, 10, pf4bit, 10, 1, 0, 0},
    };
    for (const Case& c : cases) {
        TZDataBitMap d;
        d.CreateData(c.w, 10, c.channels, c.type, false);
        EXPECT_EQ(d.PixelFormat(), c.storage) << int(c.type);
        EXPECT_EQ(d.Width(), c.storageWidth) << int(c.type);
        EXPECT_EQ(d.DataWidth(), c.w);
        EXPECT_EQ(d.Channels(), c.reportedChannels) << int(c.type);
        EXPECT_EQ(TrailerBytes(d), c.trailer) << int(c.type);
        // A trailer pointer exists exactly when there are trailer bytes.
        EXPECT_EQ(d.Trailer() != nullptr, c.trailer > 0);
        EXPECT_EQ(d.BytesPerPixel(), c.bytesPerPixel) << int(c.type);
    }
    // Display channels: a 24-bit picture shows its own three bytes, a
    // one-channel raw image its only channel in all three.
    TZDataBitMap rgb;
    // Type 2 is the 24-bit format, as CreateImage with pf24bit also shows further down.
    rgb.CreateData(4, 4, 1, 2, false);
    EXPECT_EQ(rgb.DisplayChannel(0), 0u);
    EXPECT_EQ(rgb.DisplayChannel(1), 1u);
    EXPECT_EQ(rgb.DisplayChannel(2), 2u);
    TZDataBitMap grey;
    grey.CreateData(4, 4, 1, 7, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grey.DisplayChannel(i), 0u);
}

TEST_F(ZDataTest, TrailerLayout)
{
    TZDataBitMap d;
    d.CreateData(5, 3, 2, 6, true);
    const uint8_t* t = d.Trailer();
    ASSERT_NE(t, nullptr);
    // The trailer ends exactly at the last byte of the image, so it lies after the pixels.
    EXPECT_EQ(t + 32 + 4 + 4 + 16 + 16, d.View() + d.ImageSize());
    EXPECT_EQ(PeekI32(t), 0);
    // t + 4 holds the type, t + 8 the channel count, t + 12 the full width and t + 16 the height.
    EXPECT_EQ(PeekI32(t + 4), 6);
    EXPECT_EQ(PeekI32(t + 8), 2);
    EXPECT_EQ(PeekI32(t + 12), 5);
    EXPECT_EQ(PeekI32(t + 16), 3);
    EXPECT_EQ(PeekI32(t + 24), 1);
    // New images start with unknown ranges (minimum 1, maximum 0).
    EXPECT_EQ(int16_t(PeekU16(t + 32)), 1);
    EXPECT_EQ(int16_t(PeekU16(t + 36)), 0);
    EXPECT_EQ(d.MinValues()[0].AsDouble(), 1.0);
    EXPECT_EQ(d.MaxValues()[0].AsDouble(), 0.0);
}

TEST_F(ZDataTest, RangesGiveScaleAndOffset)
{
    struct Case {
        const char* what;
        uint8_t type;
        std::vector<double> samples;
        double min, max, scale, offset;
    };
    // A display value is sample * scale + offset, with scale = 255 / (max - min) and offset = -min
    // * scale. For -5 to 5: 255 / 10 = 25.5 and 5 * 25.5 = 127.5, so -5 maps to 0 and 5 to 255.
    // When min equals max, the cases expect 255 / value, or 255 for zero.
    const Case cases[] = {
        {"all 7", 4, {7, 7, 7, 7}, 7, 7, 255.0 / 7, 0},
        {"all 0", 5, {0, 0, 0, 0}, 0, 0, 255.0, 0},
        {"-5 to 5", 6, {-5, 0, 5, 3}, -5, 5, 25.5, 127.5},
        {"32-bit integers", 7, {-2147483648.0, 0, 2147483647.0, 1}, -2147483648.0, 2147483647.0,
         255.0 / 4294967295.0, 2147483648.0 * 255.0 / 4294967295.0},
        {"singles", 8, {0.5, -1.5, 2.5, 0}, -1.5, 2.5, 63.75, 95.625},
        {"doubles", 9, {1e10, 2e10, 1.5e10, 1e10}, 1e10, 2e10, 255.0 / 1e10, -255.0},
    };
    for (const Case& c : cases) {
        TZDataBitMap d;
        d.CreateData(2, 2, 1, c.type, false);
        for (int i = 0; i < 4; ++i) {
            double v = c.samples[size_t(i)];
            switch (c.type) {
            // i % 2 and i / 2 walk the 2x2 image row by row.
            case 4: PutSample<uint8_t>(d, i % 2, i / 2, 0, uint8_t(v)); break;
            case 5: PutSample<uint16_t>(d, i % 2, i / 2, 0, uint16_t(v)); break;
            case 6: PutSample<int16_t>(d, i % 2, i / 2, 0, int16_t(v)); break;
            case 7: PutSample<int32_t>(d, i % 2, i / 2, 0, int32_t(v)); break;
            case 8: PutSample<float>(d, i % 2, i / 2, 0, float(v)); break;
            case 9: PutSample<double>(d, i % 2, i / 2, 0, v); break;
            }
        }
        d.UpdateMinMax();
        EXPECT_EQ(d.MinValues()[0].AsDouble(), c.min) << c.what;
        EXPECT_EQ(d.MaxValues()[0].AsDouble(), c.max) << c.what;
        EXPECT_DOUBLE_EQ(d.Scale()[0], c.scale) << c.what;
        EXPECT_DOUBLE_EQ(d.Offset()[0], c.offset) << c.what;
        // What was computed is in the trailer.
        const uint8_t* t = d.Trailer();
        double storedScale;
        // With one channel the scale follows the 32-byte header, the minimum and the maximum, each
        // of them SampleSizes[type] bytes.
        std::memcpy(&storedScale, t + 32 + 2 * SampleSizes[c.type], 8);
        EXPECT_DOUBLE_EQ(storedScale, c.scale) << c.what;
    }
}

TEST_F(ZDataTest, NotANumberDoesNotPoisonTheRanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TZDataBitMap d;
    // Three pixels, two double channels.
    d.CreateData(3, 1, 2, 9, false);
    // Channel 0: NaN first, then numbers; channel 1: nothing but NaN.
    PutSample<double>(d, 0, 0, 0, nan);
    PutSample<double>(d, 1, 0, 0, 4.0);
    PutSample<double>(d, 2, 0, 0, -inf);
    PutSample<double>(d, 0, 0, 1, nan);
    PutSample<double>(d, 1, 0, 1, nan);
    PutSample<double>(d, 2, 0, 1, nan);
    d.ComputeMinMax();
    // The -infinity sample is also left out of the range, so only 4.0 counts in channel 0.
    EXPECT_EQ(d.MinValues()[0].AsDouble(), 4.0);
    EXPECT_EQ(d.MaxValues()[0].AsDouble(), 4.0);
    EXPECT_TRUE(std::isfinite(d.Scale()[0]));
    // Channel 1 has no number at all, yet its scale and offset still come out finite.
    EXPECT_TRUE(std::isfinite(d.Scale()[1]));
    EXPECT_TRUE(std::isfinite(d.Offset()[1]));
}

TEST_F(ZDataTest, RangesAreKeptInAUsersFileAndTravelWithStreams)
{
    std::string f = tmp.File("data.bmp");
    {
        TZDataBitMap d;
        // A named file is the user's, so the bitmap does not own it. The two untouched samples
        // stay zero, inside -5..5.
        d.CreateDataImage(mmDisk, f, 2, 2, 1, 6, false);
        EXPECT_FALSE(d.OwnsFile());
        PutSample<int16_t>(d, 0, 0, 0, -5);
        PutSample<int16_t>(d, 1, 1, 0, 5);
        // The destructor leaves the ranges in the file.
    }
    TZDataBitMap r;
    // The file is mapped back with the final argument set to true, which ReadOnly reports as
    // read-only further down.
    r.MapExisting(mmDisk, f, true);
    EXPECT_EQ(r.DataType(), 6);
    EXPECT_EQ(r.MinValues()[0].AsDouble(), -5);
    EXPECT_EQ(r.MaxValues()[0].AsDouble(), 5);
    EXPECT_DOUBLE_EQ(r.Scale()[0], 25.5);

    // Disk copies read the trailer back; memory copies keep the
    // description and work the ranges out again when asked.
    platform::TMemoryStream s;
    r.SaveToStream(s);
    // The same saved bytes are loaded once on disk and once in memory, and each must give the same
    // type, width, channels and ranges.
    for (TMappingMode mode : {mmDisk, mmMemory}) {
        s.SetPosition(0);
        TZDataBitMap c;
        c.LoadFromStream(s, mode);
        EXPECT_EQ(c.DataType(), 6);
        EXPECT_EQ(c.DataWidth(), 2);
        EXPECT_EQ(c.Channels(), 1);
        c.UpdateMinMax();
        EXPECT_EQ(c.MinValues()[0].AsDouble(), -5);
        EXPECT_DOUBLE_EQ(c.Offset()[0], 127.5);
    }
}

TEST_F(ZDataTest, ReadOnlyMappingsAreNeverWritten)
{
    std::string f = tmp.File("ro.bmp");
    {
        TZDataBitMap d;
        // The ranges of this file are left as the destructor writes them; copy.bmp is saved from
        // the same data.
        d.CreateDataImage(mmDisk, f, 3, 2, 2, 8, true);
        d.Fill(0);
        PutSample<float>(d, 1, 1, 1, 3.5f);
        d.SaveToBmpFile(tmp.File("copy.bmp"));
    }
    {
        // Saved with its ranges still unknown.
        TZDataBitMap m;
        m.CreateData(3, 2, 2, 8, true);
        m.Fill(0);
        PutSample<float>(m, 1, 1, 1, 3.5f);
        platform::TMemoryStream ms;
        m.SaveToStream(ms);
        // The stream bytes are written out with no range computed, giving a file whose ranges are
        // still unknown.
        testsupport::WriteFile(tmp.File("unknown.bmp"), ms.Bytes());
    }
    // Mapped read-only: neither computing nor setting the ranges, nor the
    // destructor, changes a byte of the file.
    for (const std::string& name : {f, tmp.File("copy.bmp"), tmp.File("unknown.bmp")}) {
        std::vector<uint8_t> before = testsupport::ReadFile(name);
        {
            TZDataBitMap r;
            r.MapExisting(mmDisk, name, true);
            EXPECT_TRUE(r.ReadOnly());
            r.UpdateMinMax();
            EXPECT_EQ(r.MaxValues()[1].AsDouble(), 3.5);
            // Setting the range 0..1 changes the in-memory scale to 255 but must not reach the
            // file.
            r.SetMinMax({TVarNumber::Float(0)}, {TVarNumber::Float(1)});
            EXPECT_DOUBLE_EQ(r.Scale()[0], 255.0);
        }
        EXPECT_EQ(testsupport::ReadFile(name), before);
    }
}

TEST_F(ZDataTest, PlainBitmapsAsDataBitmaps)
{
    std::string f = tmp.File("plain8.bmp");
    testsupport::WriteFile(f, MakeBmp(5, 4, 8, 256));
    TZDataBitMap d;
    d.MapExisting(mmDisk, f, true);
    // A plain 8-bit file has type 1, no trailer and the full byte range 0..255.
    EXPECT_EQ(d.DataType(), 1);
    EXPECT_EQ(d.Trailer(), nullptr);
    EXPECT_EQ(d.MinValues()[0].AsDouble(), 0);
    EXPECT_EQ(d.MaxValues()[0].AsDouble(), 255);

    // Bytes after the pixels that look almost like a trailer are not taken
    // for one: here the channel count is absurd.
    std::vector<uint8_t> bytes = MakeBmp(4, 2, 8, 256);
    // 50 bytes, the size of a one-channel type-4 trailer: type 4 at offset 4, channel count at 8,
    // width 4 at 12, height 2 at 16.
    std::vector<uint8_t> junk(50, 0);
    Put32(junk, 4, 4);
    Put32(junk, 8, 0x7FFFFFFF);
    Put32(junk, 12, 4);
    Put32(junk, 16, 2);
    bytes.insert(bytes.end(), junk.begin(), junk.end());
    // The BMP header's file-size field at byte 2 is set to count the extra bytes too, so only the
    // description decides whether they are a trailer.
    Put32(bytes, 2, uint32_t(bytes.size()));
    testsupport::WriteFile(f, bytes);
    TZDataBitMap j;
    j.MapExisting(mmDisk, f, true);
    EXPECT_EQ(j.Trailer(), nullptr);
    EXPECT_EQ(j.DataType(), 1);
    // Loading through a memory stream must reject the junk in the same way as mapping the file.
    platform::TMemoryStream s(bytes);
    j.LoadFromStream(s, mmMemory);
    EXPECT_EQ(j.DataType(), 1);

    // The same bytes with a sound description are a trailer.
    Put32(bytes, bytes.size() - 50 + 8, 1);
    testsupport::WriteFile(f, bytes);
    j.MapExisting(mmDisk, f, true);
    EXPECT_NE(j.Trailer(), nullptr);
    EXPECT_EQ(j.DataType(), 4);
}

TEST_F(ZDataTest, TemporaryFilesAreOwnedAndUsersFilesKept)
{
    std::string user = tmp.File("user.bmp");
    testsupport::WriteFile(user, MakeBmp(4, 4, 8, 256));
    TZDataBitMap d;
    d.MapExisting(mmDisk, user, false);
    EXPECT_FALSE(d.OwnsFile());
    // An empty name makes a temporary file the bitmap owns. Replacing the mapping leaves the
    // user's file in place.
    d.CreateDataImage(mmDisk, "", 3, 3, 2, 5, false);
    EXPECT_TRUE(d.OwnsFile());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(user)));
    EXPECT_EQ(CountPixFiles(tmp.Path()), 1);
    // Freeing the image deletes the owned temporary file.
    d.FreeImage();
    EXPECT_EQ(CountPixFiles(tmp.Path()), 0);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(user)));

    // CreateImage of a data bitmap makes a one-channel image of the format's type.
    TZDataBitMap c;
    c.CreateImage(mmDisk, "", 4, 4, pf24bit, false);
    EXPECT_EQ(c.DataType(), 2);
    EXPECT_TRUE(c.OwnsFile());
}

TEST_F(ZDataTest, SubRectanglesAndClipping)
{
    TZDataBitMap d;
    d.CreateData(100, 50, 1, 4, true);
    // Rectangles are inclusive, so a 100x50 image clips to 0..99 by 0..49.
    TRect r{-5, -5, 1000, 1000};
    EXPECT_TRUE(ClipRectToDataBitmap(&d, r));
    EXPECT_EQ(r, (TRect{0, 0, 99, 49}));
    TRect thin{3, 3, 3, 9};
    // The data clip rejects a rectangle whose left equals its right, which the ZBitmap clip below
    // is not asked about.
    EXPECT_FALSE(ClipRectToDataBitmap(&d, thin));
    TRect z{-1, -1, 500, 500};
    EXPECT_TRUE(ClipRectToZBitmap(&d, z));
    EXPECT_EQ(z, (TRect{0, 0, 99, 49}));

    // Each byte holds x + y, so the sub-rectangle from (10,20) to (19,24) spans 30 to 43.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x)
            d.Rows()[y][x] = uint8_t(x + y);
    d.SelectSubRect(TRect{10, 20, 19, 24});
    EXPECT_EQ(d.DataWidth(), 10);
    EXPECT_EQ(d.DataHeight(), 5);
    EXPECT_EQ(d.Rows()[0][0], 30);
    TRect dr;
    d.GetDataRect(dr);
    EXPECT_EQ(dr, (TRect{10, 20, 19, 24}));
    EXPECT_TRUE(d.IsSubRect(false));
    d.ComputeMinMax();
    EXPECT_EQ(d.MinValues()[0].AsDouble(), 30);
    // Ranges are computed over the selected rectangle only, yet the trailer's width stays 100.
    EXPECT_EQ(d.MaxValues()[0].AsDouble(), 43);
    // The trailer still describes the whole image.
    EXPECT_EQ(PeekI32(d.Trailer() + 12), 100);

    // A copy holds only the selected rectangle, so its trailer describes a 10-pixel width and the
    // copy is not a sub-rectangle.
    std::unique_ptr<TZBitmap> copy(d.CopyTo(mmMemory, "", nullptr, nullptr, true));
    auto* c = dynamic_cast<TZDataBitMap*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->DataWidth(), 10);
    EXPECT_EQ(c->Rows()[4][9], 43);
    EXPECT_EQ(PeekI32(c->Trailer() + 12), 10);
    EXPECT_FALSE(c->IsSubRect(false));

    // IsSubRect(true) returns to the whole image. Its last pixel, (99,49), holds 148.
    EXPECT_TRUE(d.IsSubRect(true));
    EXPECT_EQ(d.DataWidth(), 100);
    EXPECT_EQ(d.Rows()[49][99], 148);
    EXPECT_FALSE(d.IsSubRect(false));
    DataBitmapMaxRect(&d, dr);
    EXPECT_EQ(dr, (TRect{0, 0, 99, 49}));
}

TEST_F(ZDataTest, FillAndCopyOfDataRows)
{
    TZDataBitMap d;
    d.CreateData(3, 2, 3, 5, false);
    // 3 pixels * 3 channels * 2 bytes = 18 bytes a row.
    EXPECT_EQ(d.DataRowBytes(), 18);
    d.Fill(0x5A);
    EXPECT_EQ(d.Rows()[1][17], 0x5A);
    TZDataBitMap target;
    target.CreateData(3, 2, 3, 5, true);
    // Given a target, CopyTo fills it and returns it. An empty bitmap copies to nullptr.
    EXPECT_EQ(d.CopyTo(mmMemory, "", &target, nullptr, true), &target);
    EXPECT_EQ(target.Rows()[0][0], 0x5A);

    TZDataBitMap none;
    EXPECT_EQ(none.CopyTo(mmMemory, "", nullptr, nullptr, true), nullptr);

    TZDataBitMap bits;
    bits.CreateData(9, 1, 1, 14, true);
    // Row bytes round up: 9 one-bit pixels need 2 bytes, and 3 four-bit pixels need 2 bytes too.
    EXPECT_EQ(bits.DataRowBytes(), 2);
    TZDataBitMap nibbles;
    nibbles.CreateData(3, 1, 1, 15, true);
    EXPECT_EQ(nibbles.DataRowBytes(), 2);
}

TEST_F(ZDataTest, DisplayCoefficientsAndTransparency)
{
    TZDataBitMap d;
    d.CreateData(2, 1, 3, 4, false);
    // Channel ranges 0..255, 10..20 and 5..5 give scales 1, 255 / 10 = 25.5 (offset -10 * 25.5 =
    // -255) and 255 / 5 = 51.
    d.SetMinMax({TVarNumber::Int(0), TVarNumber::Int(10), TVarNumber::Int(5)},
                {TVarNumber::Int(255), TVarNumber::Int(20), TVarNumber::Int(5)});
    TDisplayCoefficients p;
    GetDisplayCoefficients(&d, p);
    EXPECT_EQ(p.Channels[2], 2u);
    EXPECT_DOUBLE_EQ(p.Scale[0], 1.0);
    EXPECT_DOUBLE_EQ(p.Scale[1], 25.5);
    EXPECT_DOUBLE_EQ(p.Offset[1], -255.0);
    EXPECT_DOUBLE_EQ(p.Scale[2], 51.0);

    int changes = 0;
    bool tables = false;
    // The global hook is reset at the end of the test so it does not reach later tests.
    EnsureOpacityTables = [&] { tables = true; };
    TZTransparency t;
    EXPECT_EQ(t.TranspIndex(), -1);
    EXPECT_EQ(t.Opacity(), 255);
    t.OnChange = [&](TZTransparency*) { ++changes; };
    // Setting the opacity it already has does not fire OnChange.
    t.SetOpacity(255);
    EXPECT_EQ(changes, 0);
    t.SetOpacity(128);
    t.SetMode(tmOpacity | tmTranspColor);
    EXPECT_TRUE(tables);
    EXPECT_EQ(changes, 2);
    TZTransparency u;
    u.OnChange = [&](TZTransparency*) { ++changes; };
    // Assign copies the opacity and mode and fires the target's OnChange once.
    u.Assign(t);
    EXPECT_EQ(u.Opacity(), 128);
    EXPECT_EQ(u.Mode(), tmOpacity | tmTranspColor);
    EXPECT_EQ(changes, 3);
    EnsureOpacityTables = nullptr;
}

} // namespace
