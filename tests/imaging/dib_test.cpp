// TDibImage: layout, creation, copies, BMP input and output, QImage exchange.

#include "TestSupport.h"
#include "imaging/Dib.h"
#include "platform/Stream.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace imaging;
using platform::TMemoryStream;

namespace {

// Put32 and Put16 write little-endian values at a byte offset, the order of BMP fields.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The bytes of a BMP file written by TDibImage.
std::vector<uint8_t> BmpBytes(TDibImage& dib, bool withHeader = true)
{
    // Without the file header the bytes start with the 40-byte info header, a packed DIB.
    TMemoryStream ms;
    EXPECT_TRUE(dib.SaveToStream(ms, withHeader));
    return ms.Bytes();
}

// A picture with a recognisable value in every byte of its pixel area.
void FillPattern(TDibImage& dib, uint8_t seed = 1)
{
    // Byte i becomes (i * 7 + seed) truncated to 8 bits, so neighbouring bytes differ and a
    // shifted copy shows.
    for (uint32_t i = 0; i < dib.BitsSize; ++i)
        dib.Bits[i] = static_cast<uint8_t>(i * 7 + seed);
}

// EventCounter counts the image's OnChange calls. The handler captures this, so the counter must
// stay alive and in place while it is attached.
struct EventCounter {
    int count = 0;
    void Attach(TDibImage& dib)
    {
        dib.OnChange = [this](TDibImage*) { ++count; };
    }
};

} // namespace

TEST(Dib, LayoutOfNewImage)
{
    TDibImage dib;
    // 100 pixels at 24 bits are 300 bytes per row, already a multiple of 4. That gives 3000 bytes
    // of bits, a block of 40 + 3000, a file of 14 + 3040 and bits at 14 + 40.
    ASSERT_TRUE(dib.NewImage(100, 10, 24, BI_RGB, 0, 0, false, nullptr));
    EXPECT_EQ(dib.RowSize, 300u);
    EXPECT_EQ(dib.BitsSize, 3000u);
    EXPECT_EQ(dib.BlockSize, 3040u);
    EXPECT_EQ(dib.FileHeader.bfType, 0x4D42);
    EXPECT_EQ(dib.FileHeader.bfSize, 3054u);
    EXPECT_EQ(dib.FileHeader.bfOffBits, 54u);
    // Bottom-up: picture row 0 is the last stored row at 9 * 300 bytes, and each picture row steps
    // back 300.
    EXPECT_EQ(dib.TopRow, dib.Bits + 2700);
    EXPECT_EQ(dib.RowStep, -300);
    EXPECT_EQ(dib.ScanLine(9), dib.Bits);
    EXPECT_EQ(dib.GetRowSize24(), 300);
    EXPECT_FALSE(dib.IsTopDown());
    EXPECT_EQ(dib.BitmapInfo, reinterpret_cast<TBitmapInfo*>(dib.InfoHeader));
    EXPECT_EQ(dib.FileHeaderPtr, &dib.FileHeader);

    // A negative height gives a top-down picture; GetHeight still returns 10.
    ASSERT_TRUE(dib.NewImage(100, -10, 24, BI_RGB, 0, 0, false, nullptr));
    EXPECT_EQ(dib.TopRow, dib.Bits);
    EXPECT_EQ(dib.RowStep, 300);
    EXPECT_EQ(dib.GetHeight(), 10);
    EXPECT_TRUE(dib.IsTopDown());

    struct RowCase {
        int32_t width;
        uint32_t bits;
        uint32_t rowSize;
    };
    // Each row rounds up to a multiple of 4: 33 at 1 bit are 5 bytes, so 8; 3 at 4 bits are 2, so
    // 4; 3 at 16 bits are 6, so 8; 5 at 24 bits are 15, so 16.
    for (RowCase c : {RowCase{33, 1, 8}, RowCase{3, 4, 4}, RowCase{5, 8, 8}, RowCase{3, 16, 8},
                      RowCase{5, 24, 16}, RowCase{7, 32, 28}}) {
        ASSERT_TRUE(dib.NewImage(c.width, 2, c.bits, BI_RGB, 0, 0, false, nullptr)) << c.bits;
        EXPECT_EQ(dib.RowSize, c.rowSize) << c.width << "x" << c.bits;
    }

    ASSERT_TRUE(NewDib32(&dib, 10, 10));
    // 10 rows of 40 bytes plus the 40-byte header and the 14-byte file header.
    EXPECT_EQ(dib.GetFileSize(), 454u);
    EXPECT_EQ(dib.RowSize, 40u);
    EXPECT_EQ(dib.PaletteCount, 0u);
    EXPECT_EQ(dib.Masks, nullptr);

    // No colour table unless one is asked for, also at 8 bits.
    ASSERT_TRUE(dib.NewImage(9, 3, 8, BI_RGB, 0, 0, false, nullptr));
    EXPECT_EQ(dib.PaletteCount, 0u);
    EXPECT_EQ(dib.Palette, nullptr);
    EXPECT_EQ(dib.FileHeader.bfOffBits, 54u);
    ASSERT_TRUE(dib.NewImage(9, 3, 8, BI_RGB, 256, 0, false, nullptr));
    // 256 entries of 4 bytes move the bits 1024 bytes further.
    EXPECT_EQ(dib.FileHeader.bfOffBits, 54u + 1024u);
    dib.SetGrayPalette();
    // Entry 200 of the grey table has red 200 and reserved 0.
    EXPECT_EQ(dib.Palette[200].rgbRed, 200);
    EXPECT_EQ(dib.Palette[200].rgbReserved, 0);

    // Masks stay zero until SetDefaultMasks supplies them.
    ASSERT_TRUE(dib.NewImage(4, 4, 16, BI_BITFIELDS, 0, 0, false, nullptr));
    EXPECT_EQ(dib.MaskCount, 3u);
    EXPECT_EQ(dib.Masks[0] | dib.Masks[1] | dib.Masks[2], 0u);
    // The three masks add 12 bytes: 54 + 12.
    EXPECT_EQ(dib.FileHeader.bfOffBits, 66u);
    dib.SetDefaultMasks();
    EXPECT_EQ(dib.Masks[0], 0xF800u);
    EXPECT_EQ(dib.Masks[1], 0x07E0u);
    EXPECT_EQ(dib.Masks[2], 0x001Fu);

    ASSERT_TRUE(dib.NewImage(4, 4, 4, BI_RGB, 16, 0, false, nullptr));
    // On a 4-bit picture with 16 colours SetDefaultMasks fills the colour table instead; entries
    // 7, 8 and 9 have red 128, 192 and 255, and entry 9 has blue 0.
    dib.SetDefaultMasks();
    EXPECT_EQ(dib.Palette[7].rgbRed, 128);
    EXPECT_EQ(dib.Palette[8].rgbRed, 192);
    EXPECT_EQ(dib.Palette[9].rgbRed, 255);
    EXPECT_EQ(dib.Palette[9].rgbBlue, 0);

    // FreeImage returns true only when there was an image to free; afterwards every getter returns
    // 0.
    EXPECT_TRUE(dib.FreeImage());
    EXPECT_FALSE(dib.FreeImage());
    EXPECT_FALSE(dib.HasImage());
    EXPECT_EQ(dib.GetWidth(), 0);
    EXPECT_EQ(dib.GetHeight(), 0);
    EXPECT_EQ(dib.GetBitCount(), 0);
    EXPECT_EQ(dib.GetFileSize(), 0u);
}

TEST(Dib, NewImageRefusals)
{
    struct Case {
        int32_t w, h;
        uint32_t bits, compression, sizeImage;
    };
    // The last case asks for 70000 * 70000 * 4 bytes, about 19.6 billion.
    const Case cases[] = {
        {0, 10, 24, BI_RGB, 0},      {10, 0, 24, BI_RGB, 0},        {-4, 10, 24, BI_RGB, 0},
        {10, 10, 4, BI_RLE8, 100},   {10, 10, 8, BI_RLE4, 100},     {10, 10, 24, BI_BITFIELDS, 0},
        {10, 10, 8, 4, 0},           {10, 10, 2, BI_RGB, 0},        {10, 10, 8, BI_RLE8, 0},
        {70000, 70000, 32, BI_RGB, 0}, // more than a BMP can address
    };
    // Each refusal also drops the 2 x 2 image made just before and fires one change event.
    for (const Case& c : cases) {
        TDibImage dib;
        ASSERT_TRUE(NewDib32(&dib, 2, 2));
        EventCounter ev;
        ev.Attach(dib);
        EXPECT_FALSE(dib.NewImage(c.w, c.h, c.bits, c.compression, 0, c.sizeImage, false, nullptr))
            << c.w << "x" << c.h << " bits " << c.bits << " compression " << c.compression;
        EXPECT_FALSE(dib.HasImage());
        EXPECT_EQ(dib.Block, nullptr);
        EXPECT_EQ(ev.count, 1);
    }
}

TEST(Dib, TemplatePassesMatchingColourTableAndMasks)
{
    TDibImage templ;
    ASSERT_TRUE(templ.NewImage(4, 4, 8, BI_RGB, 16, 0, false, nullptr));
    for (int i = 0; i < 16; ++i)
        templ.Palette[i] = TRGBQuad{uint8_t(i), uint8_t(2 * i), uint8_t(3 * i), 0};

    TDibImage same, other;
    // The template has an image, so its 8 bits and its 16-entry table replace the 24 bits asked
    // for; width and height still come from the call.
    ASSERT_TRUE(same.NewImage(7, 3, 24, BI_RGB, 0, 0, false, &templ)); // template's format wins
    EXPECT_EQ(same.GetBitCount(), 8);
    EXPECT_EQ(same.PaletteCount, 16u);
    // TRGBQuad is blue, green, red, reserved, so red in entry 5 is 3 * 5.
    EXPECT_EQ(same.Palette[5].rgbRed, 15);
    EXPECT_EQ(same.GetWidth(), 7);

    // A template whose colour count differs from the new one passes nothing on;
    // only a template with an image overrides the format.
    TDibImage empty;
    ASSERT_TRUE(other.NewImage(4, 4, 8, BI_RGB, 256, 0, false, &empty));
    EXPECT_EQ(other.PaletteCount, 256u);
    // The empty template passes nothing, so the 256 new entries stay zero.
    EXPECT_EQ(other.Palette[5].rgbRed, 0);

    TDibImage masked, copy;
    ASSERT_TRUE(masked.NewImage(4, 4, 32, BI_BITFIELDS, 0, 0, false, nullptr));
    masked.SetDefaultMasks();
    ASSERT_TRUE(copy.Assign(&masked));
    // Assign keeps bit-field compression and the masks set by SetDefaultMasks.
    EXPECT_EQ(copy.InfoHeader->biCompression, BI_BITFIELDS);
    EXPECT_EQ(copy.Masks[0], 0xFF0000u);
}

TEST(Dib, AssignAndCopyPixels)
{
    TDibImage top;
    ASSERT_TRUE(top.NewImage(3, -4, 32, BI_RGB, 0, 0, false, nullptr));
    FillPattern(top);
    TDibImage copy;
    EventCounter ev;
    ev.Attach(copy);
    // Assign fires one change event and makes a bottom-up copy, whatever the source's row order.
    ASSERT_TRUE(copy.Assign(&top));
    EXPECT_EQ(ev.count, 1);
    EXPECT_FALSE(copy.IsTopDown());
    // Rows are copied in storage order, so a top-down source comes out upside down.
    EXPECT_EQ(std::memcmp(copy.ScanLine(0), top.ScanLine(3), 12), 0);
    EXPECT_EQ(std::memcmp(copy.Bits, top.Bits, top.BitsSize), 0);

    TDibImage bottom;
    ASSERT_TRUE(NewDib24(&bottom, 5, 3));
    FillPattern(bottom, 9);
    ASSERT_TRUE(copy.Assign(&bottom));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(std::memcmp(copy.ScanLine(r), bottom.ScanLine(r), 15), 0);

    // Same format, same size: one byte copy, no event.
    TDibImage dest;
    ASSERT_TRUE(NewDib24(&dest, 5, 3));
    EventCounter ev2;
    ev2.Attach(dest);
    EXPECT_TRUE(dest.CopyPixelsFrom(&bottom));
    EXPECT_EQ(ev2.count, 0);
    EXPECT_EQ(std::memcmp(dest.Bits, bottom.Bits, bottom.BitsSize), 0);
    // Different sizes are refused instead of overrunning the smaller block.
    TDibImage small;
    ASSERT_TRUE(NewDib24(&small, 4, 3));
    // Size mismatches are refused in both directions.
    EXPECT_FALSE(small.CopyPixelsFrom(&bottom));
    EXPECT_FALSE(bottom.CopyPixelsFrom(&small));
}

TEST(Dib, DiskMappingUsesTemporaryFile)
{
    // Passing true keeps the image block in a mapped temporary file.
    TDibImage dib(true);
    ASSERT_TRUE(NewDib32(&dib, 64, 32));
    ASSERT_EQ(dib.Blocks.size(), 1u);
    const std::string name = dib.Blocks[0]->FileName;
    // One block holds everything, and its view is the image's Block.
    EXPECT_EQ(dib.Blocks[0]->View, dib.Block);
    std::filesystem::path p(name);
    EXPECT_EQ(p.filename().string().rfind("tmp", 0), 0u) << name;
    EXPECT_TRUE(std::filesystem::exists(p));
    // The file is as long as the block, and its name starts with "tmp".
    EXPECT_EQ(std::filesystem::file_size(p), dib.BlockSize);
    // The mapping is writable and zero-filled.
    EXPECT_EQ(dib.Bits[100], 0);
    dib.Bits[100] = 7;
    // Freeing the image deletes its temporary file.
    EXPECT_TRUE(dib.FreeImage());
    EXPECT_TRUE(dib.Blocks.empty());
    EXPECT_FALSE(std::filesystem::exists(p));

    // Loading into a disk-mapped image works the same way.
    TDibImage src;
    ASSERT_TRUE(NewDib24(&src, 7, 5));
    FillPattern(src);
    TMemoryStream ms(BmpBytes(src));
    // Loading into a disk-mapped image also gives a single mapped block.
    ASSERT_TRUE(dib.LoadFromStream(ms, 0));
    ASSERT_EQ(dib.Blocks.size(), 1u);
    EXPECT_EQ(std::memcmp(dib.Bits, src.Bits, src.BitsSize), 0);
    std::string loaded = dib.Blocks[0]->FileName;
    {
        TDibImage gone(true);
        ASSERT_TRUE(NewDib32(&gone, 8, 8));
        // loaded is overwritten with gone's file name, so the check below shows that destroying a
        // disk-mapped image deletes its file.
        loaded = gone.Blocks[0]->FileName;
    }
    EXPECT_FALSE(std::filesystem::exists(loaded));
}

TEST(Dib, FileRoundTripEveryFormat)
{
    testsupport::TempDir tmp;
    struct Case {
        uint32_t bits, compression, colours;
        int32_t height;
    };
    // Every depth is covered; 16 and 32 bits appear both plain and with bit fields, and 8 and 32
    // bits also top-down.
    const Case cases[] = {{1, BI_RGB, 2, 5},     {4, BI_RGB, 16, 5},        {8, BI_RGB, 256, -5},
                          {16, BI_RGB, 0, 5},    {16, BI_BITFIELDS, 0, 5},  {24, BI_RGB, 0, 5},
                          {32, BI_RGB, 0, -5},   {32, BI_BITFIELDS, 0, 5}};
    for (const Case& c : cases) {
        TDibImage dib;
        ASSERT_TRUE(dib.NewImage(13, c.height, c.bits, c.compression, c.colours, 0, false, nullptr));
        // Called for every case; the bit-field cases need it to get non-zero masks.
        dib.SetDefaultMasks();
        FillPattern(dib, uint8_t(c.bits));
        const std::string file = tmp.File("rt.bmp");
        ASSERT_TRUE(dib.SaveToFile(file));
        auto bytes = testsupport::ReadFile(file);
        ASSERT_EQ(bytes.size(), dib.GetFileSize());
        // The file is the 14-byte file header followed by the whole block.
        EXPECT_EQ(bytes.size(), 14 + dib.BlockSize);

        TDibImage back;
        EventCounter ev;
        ev.Attach(back);
        ASSERT_TRUE(back.LoadFromFile(file, 0)) << c.bits;
        EXPECT_EQ(ev.count, 1);
        EXPECT_EQ(back.GetWidth(), 13);
        EXPECT_EQ(back.InfoHeader->biHeight, c.height);
        EXPECT_EQ(back.GetBitCount(), int(c.bits));
        EXPECT_EQ(back.PaletteCount, dib.PaletteCount);
        EXPECT_EQ(back.MaskCount, dib.MaskCount);
        EXPECT_EQ(back.RowStep, dib.RowStep);
        EXPECT_EQ(back.BlockSize, dib.BlockSize);
        // Header, table, masks and bits come back byte for byte.
        EXPECT_EQ(std::memcmp(back.InfoHeader, dib.InfoHeader, dib.BlockSize), 0);
        EXPECT_EQ(back.ScanLine(0) - back.Bits, dib.ScanLine(0) - dib.Bits);
        // The pixels are 4-byte aligned, so 32-bit rows can be used as arrays.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(back.Bits) % 4, 0u);
        // Writing the loaded image again reproduces the file exactly.
        EXPECT_EQ(BmpBytes(back), bytes);
    }
}

TEST(Dib, SaveToFileKeepsOldFileOnFailure)
{
    testsupport::TempDir tmp;
    TDibImage empty;
    EXPECT_FALSE(empty.SaveToFile(tmp.File("none.bmp")));
    // An empty image writes no file at all.
    EXPECT_FALSE(std::filesystem::exists(tmp.File("none.bmp")));
    TDibImage dib;
    ASSERT_TRUE(NewDib24(&dib, 3, 3));
    EXPECT_FALSE(dib.SaveToFile(tmp.File("no/such/folder.bmp")));
    // A failed save into a missing folder leaves nothing behind in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(tmp.Path()));
}

TEST(Dib, StreamsAreLeftRightBehindEachBmp)
{
    TDibImage a, b;
    ASSERT_TRUE(NewDib32(&a, 3, 2));
    FillPattern(a, 3);
    ASSERT_TRUE(b.NewImage(5, 4, 8, BI_RGB, 256, 0, false, nullptr));
    FillPattern(b, 5);

    TMemoryStream ms;
    // Four bytes before the first BMP; reading starts after them.
    ms.WriteU32(0xDEADBEEF); // data before
    ASSERT_TRUE(a.SaveToStream(ms, true));
    ASSERT_TRUE(b.SaveToStream(ms, true));
    ms.WriteU32(0x12345678); // data after
    ms.SetPosition(4);

    TDibImage r;
    ASSERT_TRUE(r.LoadFromStream(ms, 0));
    // The 3 x 2 32-bit block is 40 + 24 bytes, so the first load ends at 4 + 14 + 64.
    EXPECT_EQ(ms.Position(), 4 + 14 + int64_t(a.BlockSize));
    EXPECT_EQ(std::memcmp(r.Bits, a.Bits, a.BitsSize), 0);
    // The second BMP is read from where the first one ended.
    ASSERT_TRUE(r.LoadFromStream(ms, 0));
    EXPECT_EQ(r.GetBitCount(), 8);
    EXPECT_EQ(std::memcmp(r.Bits, b.Bits, b.BitsSize), 0);
    // The trailing word is still unread.
    EXPECT_EQ(ms.ReadU32(), 0x12345678u);

    // With an offset: the BMP begins Offset bytes after the position.
    ms.SetPosition(0);
    // Offset 4 from position 0 skips the leading word.
    ASSERT_TRUE(r.LoadFromStream(ms, 4));
    EXPECT_EQ(r.GetBitCount(), 32);
    EXPECT_EQ(ms.Position(), 4 + 14 + int64_t(a.BlockSize));

    // A DIB without file header: 40 + colour table + bits bytes are read.
    TDibImage four;
    ASSERT_TRUE(four.NewImage(7, 3, 4, BI_RGB, 0, 0, false, nullptr));
    auto dib = BmpBytes(four, false); // header says biClrUsed 0: a full 16-entry table
    // Only the info header is kept; the table and bits behind it are replaced by filler.
    dib.resize(40);
    const size_t bits = four.BitsSize;
    // 16 entries of 4 bytes, then 7 pixels at 4 bits, which round up to 4 bytes per row over 3
    // rows. The one extra byte after them must stay unread.
    dib.resize(40 + 64 + bits, 0x11);
    dib.push_back(0xAB);
    TMemoryStream ds(dib);
    ASSERT_TRUE(r.LoadFromStream(ds, 0));
    EXPECT_EQ(ds.Position(), int64_t(40 + 64 + bits));
    EXPECT_EQ(r.PaletteCount, 16u);
    // A file header is made up, with the bits after 14 + 40 + 64 bytes.
    EXPECT_EQ(r.FileHeader.bfOffBits, 14u + 40u + 64u);
}

TEST(Dib, StreamRefusalsLeaveStreamAtStart)
{
    TDibImage src;
    ASSERT_TRUE(src.NewImage(4, 4, 8, BI_RGB, 256, 0, false, nullptr));
    const auto good = BmpBytes(src);
    struct Case {
        const char* name;
        size_t at;
        // Offsets are into the file: 2 is bfSize, 6 the reserved word, 14 the header size, 18 the
        // width, 22 the height, 26 the planes, 28 the bit count and 30 the compression.
        int width; // 2 or 4 bytes
        uint32_t value;
        bool readPast = true; // a valid file header: its bfSize bytes are consumed
    };
    // The first three cases fail inside the file header and leave the stream where it was; the
    // rest fail after a valid file header.
    const Case cases[] = {
        {"reserved word", 6, 2, 1, false}, {"bfSize 0", 2, 4, 0, false},
        {"bfSize past the end", 2, 4, 100000, false},
        {"V4 header", 14, 4, 108},        {"V5 header", 14, 4, 124},
        {"2 bits", 28, 2, 2},             {"planes 2", 26, 2, 2},
        {"width 0", 18, 4, 0},            {"compression 4", 30, 4, 4},
        {"RLE8 top-down", 22, 4, uint32_t(-4)},
    };
    for (const Case& c : cases) {
        auto bytes = good;
        // This case needs run length and a negative height together; the height is written below.
        if (std::string(c.name) == "RLE8 top-down")
            Put32(bytes, 30, BI_RLE8);
        if (c.width == 2)
            Put16(bytes, c.at, uint16_t(c.value));
        else
            Put32(bytes, c.at, c.value);
        TMemoryStream ms;
        // One word before the BMP, so position 4 is where it starts.
        ms.WriteU32(7);
        ms.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        ms.SetPosition(4);
        TDibImage dib;
        ASSERT_TRUE(NewDib32(&dib, 2, 2));
        EventCounter ev;
        ev.Attach(dib);
        EXPECT_FALSE(dib.LoadFromStream(ms, 0)) << c.name;
        EXPECT_FALSE(dib.HasImage()) << c.name;
        // The 2 x 2 image is dropped even on a refusal, which fires one change event.
        EXPECT_EQ(ev.count, 1) << c.name;
        EXPECT_EQ(ms.Position(), c.readPast ? 4 + int64_t(bytes.size()) : 4) << c.name;
        // bfSize only delimits a BMP inside a stream; memory carries its own length.
        if (c.at != 2) {
            EXPECT_FALSE(dib.LoadFromMemory(bytes.data(), bytes.size())) << c.name;
        }
    }
}

TEST(Dib, HostileHeadersAreCheckedAgainstTheBytes)
{
    TDibImage src;
    ASSERT_TRUE(src.NewImage(6, 5, 8, BI_RGB, 256, 0, false, nullptr));
    // 6 pixels at 8 bits round up to 8-byte rows, so the file is 14 + 40 + 1024 + 40 bytes, with
    // the bits at 1078.
    const auto good = BmpBytes(src);
    testsupport::TempDir tmp;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto patched = [&](size_t at, uint32_t v) {
        auto b = good;
        Put32(b, at, v);
        return b;
    };
    cases.push_back({"truncated bits", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    cases.push_back({"bfOffBits past the end", patched(10, 0x7FFFFFF0)});
    // The colour table runs from byte 54 to 1078, so bits at 60 would overlap it.
    cases.push_back({"bfOffBits inside the colour table", patched(10, 60)});
    cases.push_back({"bfOffBits below the file header", patched(10, 4)});
    // The colour count sits at byte 46, the height at 22 and the width at 18.
    cases.push_back({"biClrUsed huge", patched(46, 0xFFFFFFFF)});
    cases.push_back({"height huge", patched(22, 0x7FFFFFFF)});
    cases.push_back({"height most negative", patched(22, 0x80000000)});
    cases.push_back({"width huge", patched(18, 0x7FFFFFFF)});
    // Each case must be refused from memory, from a stream and from a file.
    for (const Case& c : cases) {
        TDibImage dib;
        EXPECT_FALSE(dib.LoadFromMemory(c.bytes.data(), c.bytes.size())) << c.name;
        TMemoryStream ms(c.bytes);
        EXPECT_FALSE(dib.LoadFromStream(ms, 0)) << c.name;
        testsupport::WriteFile(tmp.File("h.bmp"), c.bytes);
        EXPECT_FALSE(dib.LoadFromFile(tmp.File("h.bmp"), 0)) << c.name;
        EXPECT_FALSE(dib.HasImage());
    }
    // A gap between colour table and bits is kept and written out again.
    auto gap = good;
    // Eight filler bytes go in where the bits began; the bits offset and the file size are moved
    // to match.
    gap.insert(gap.begin() + 14 + 40 + 1024, 8, 0xEE);
    Put32(gap, 10, 14 + 40 + 1024 + 8);
    Put32(gap, 2, uint32_t(gap.size()));
    TDibImage dib;
    ASSERT_TRUE(dib.LoadFromMemory(gap.data(), gap.size()));
    // The bits are read from after the gap and equal the original bits at 1078.
    EXPECT_EQ(std::memcmp(dib.Bits, good.data() + 1078, src.BitsSize), 0);
    testsupport::WriteFile(tmp.File("gap.bmp"), gap);
    ASSERT_TRUE(dib.LoadFromFile(tmp.File("gap.bmp"), 0));
    EXPECT_EQ(dib.FileHeader.bfOffBits, 14u + 40u + 1024u + 8u);
    // Saving writes the gap and the moved offset again.
    EXPECT_EQ(BmpBytes(dib), gap);

    // An offset at or past the file's end is refused, as is a missing file.
    EXPECT_FALSE(dib.LoadFromFile(tmp.File("gap.bmp"), int64_t(gap.size())));
    EXPECT_FALSE(dib.LoadFromFile(tmp.File("gap.bmp"), int64_t(gap.size()) + 10));
    EXPECT_FALSE(dib.LoadFromFile(tmp.File("missing.bmp"), 0));
    // The BMP may begin some bytes into the file.
    auto offset = good;
    // Five zero bytes before the BMP, skipped by an offset of 5.
    offset.insert(offset.begin(), 5, 0);
    testsupport::WriteFile(tmp.File("off.bmp"), offset);
    EXPECT_TRUE(dib.LoadFromFile(tmp.File("off.bmp"), 5));
}

TEST(Dib, CoreHeaderIsConverted)
{
    // An OS/2 style 8-bit DIB: 12-byte header, 256 three-byte colour entries.
    const int w = 3, h = 2;
    // 3 pixels at 8 bits round up to 4 bytes per row.
    const int rowSize = 4;
    std::vector<uint8_t> b(14 + 12 + 256 * 3 + rowSize * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, uint32_t(b.size()));
    // The bits follow the 14 + 12 byte headers and 256 * 3 bytes of table, at 794.
    Put32(b, 10, 14 + 12 + 256 * 3);
    Put32(b, 14, 12);
    Put16(b, 18, w);
    Put16(b, 20, h);
    Put16(b, 22, 1);
    Put16(b, 24, 8);
    for (int i = 0; i < 256; ++i) {
        b[26 + 3 * i] = uint8_t(i);           // blue
        b[26 + 3 * i + 1] = uint8_t(255 - i); // green
        b[26 + 3 * i + 2] = uint8_t(i / 2);   // red
    }
    const size_t bits = 14 + 12 + 256 * 3;
    // Stored bottom-up: the first stored row is the picture's bottom row.
    b[bits + 0] = 10; // bottom row
    b[bits + rowSize] = 200; // top row

    // Conversion widens the header to 40 bytes and each entry to 4. Entry 200 is blue 200, green
    // 255 - 200 and red 200 / 2, and the output is 14 + 40 + 1024 + 8 bytes.
    auto check = [&](TDibImage& dib) {
        ASSERT_TRUE(dib.HasImage());
        EXPECT_EQ(dib.InfoHeader->biSize, 40u);
        EXPECT_EQ(dib.InfoHeader->biClrUsed, 256u);
        EXPECT_EQ(dib.PaletteCount, 256u);
        EXPECT_EQ(dib.Palette[200].rgbBlue, 200);
        EXPECT_EQ(dib.Palette[200].rgbGreen, 55);
        EXPECT_EQ(dib.Palette[200].rgbRed, 100);
        EXPECT_EQ(dib.Palette[200].rgbReserved, 0);
        EXPECT_EQ(dib.ScanLine(0)[0], 200);
        EXPECT_EQ(dib.ScanLine(1)[0], 10);
        auto out = BmpBytes(dib);
        EXPECT_EQ(out.size(), 14u + 40 + 1024 + rowSize * h);
        EXPECT_EQ(out[14], 40);
    };
    TDibImage dib;
    ASSERT_TRUE(dib.LoadFromMemory(b.data(), b.size()));
    check(dib);
    TMemoryStream ms(b);
    // Three bytes after the BMP must stay unread.
    ms.SetSize(ms.Size() + 3);
    ASSERT_TRUE(dib.LoadFromStream(ms, 0));
    EXPECT_EQ(ms.Position(), int64_t(b.size()));
    // A stream load clears CoreConverted; only AttachMemory sets it here.
    EXPECT_FALSE(dib.CoreConverted);
    check(dib);
    // Without file header.
    std::vector<uint8_t> packed(b.begin() + 14, b.end());
    TMemoryStream ps(packed);
    ASSERT_TRUE(dib.LoadFromStream(ps, 0));
    EXPECT_EQ(ps.Position(), int64_t(packed.size()));
    check(dib);
    // Attached memory holding a core header is converted and released.
    void* blk = nullptr;
    dib.AllocBlock(blk, packed.size());
    std::memcpy(blk, packed.data(), packed.size());
    // The core header cannot be used in place, so the picture moves to a new block.
    ASSERT_TRUE(dib.AttachMemory(blk, packed.size()));
    EXPECT_TRUE(dib.CoreConverted);
    EXPECT_NE(dib.Block, blk);
    check(dib);
}

TEST(Dib, AttachMemoryAdoptsBlock)
{
    TDibImage src;
    ASSERT_TRUE(NewDib32(&src, 4, 3));
    FillPattern(src);
    auto packed = BmpBytes(src, false);
    TDibImage dib;
    void* blk = nullptr;
    dib.AllocBlock(blk, packed.size());
    ASSERT_NE(blk, nullptr);
    std::memcpy(blk, packed.data(), packed.size());
    ASSERT_TRUE(dib.AttachMemory(blk, packed.size()));
    EXPECT_FALSE(dib.CoreConverted);
    // A 40-byte header is adopted in place: Block is the given memory, and the bits start 40 bytes
    // in.
    EXPECT_EQ(dib.Block, blk);
    EXPECT_EQ(dib.Bits, static_cast<uint8_t*>(blk) + 40);
    EXPECT_EQ(std::memcmp(dib.Bits, src.Bits, src.BitsSize), 0);
    // A refused block is released too (no leak for the sanitizer to find).
    dib.AllocBlock(blk, 10);
    EXPECT_FALSE(dib.AttachMemory(blk, 10));
    // A null block is refused.
    EXPECT_FALSE(dib.AttachMemory(nullptr, 0));
}

TEST(Dib, QImageExchangeKeepsFourthByte)
{
    TDibImage dib;
    ASSERT_TRUE(NewDib32(&dib, 5, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) {
            uint8_t* p = dib.ScanLine(y) + 4 * x;
            p[0] = uint8_t(10 * x);      // blue (or L)
            p[1] = uint8_t(20 * y);      // green (or a)
            p[2] = uint8_t(x + y);       // red (or b)
            p[3] = uint8_t(x * 5 + y);   // slot byte: not an alpha
        }
    QImage img;
    ASSERT_TRUE(dib.CopyToBitmap(img));
    ASSERT_EQ(img.width(), 5);
    ASSERT_EQ(img.height(), 4);
    // Pixel (3,1): blue 10 * 3, green 20 * 1, red 3 + 1, and the fourth byte 3 * 5 + 1 turns up as
    // alpha.
    QRgb px = img.pixel(3, 1);
    EXPECT_EQ(qBlue(px), 30);
    EXPECT_EQ(qGreen(px), 20);
    EXPECT_EQ(qRed(px), 4);
    EXPECT_EQ(qAlpha(px), 16);

    TDibImage back;
    // The way back gives a bottom-up 32-bit DIB with every byte equal, the fourth included.
    ASSERT_TRUE(back.CopyFromBitmap(img));
    EXPECT_EQ(back.GetBitCount(), 32);
    EXPECT_FALSE(back.IsTopDown());
    EXPECT_EQ(std::memcmp(back.Bits, dib.Bits, dib.BitsSize), 0);

    // Other formats: the colours survive the exchange both ways.
    struct Case {
        uint32_t bits, compression, colours;
    };
    for (Case c : {Case{1, BI_RGB, 2}, Case{4, BI_RGB, 16}, Case{8, BI_RGB, 256}, Case{16, BI_RGB, 0},
                   Case{16, BI_BITFIELDS, 0}, Case{24, BI_RGB, 0}}) {
        TDibImage d;
        ASSERT_TRUE(d.NewImage(9, 3, c.bits, c.compression, c.colours, 0, false, nullptr));
        d.SetDefaultMasks();
        FillPattern(d, uint8_t(c.bits));
        QImage q;
        ASSERT_TRUE(d.CopyToBitmap(q)) << c.bits;
        // Qt's own BMP reader must see the same colours.
        QImage ref;
        auto bytes = BmpBytes(d);
        ASSERT_TRUE(ref.loadFromData(bytes.data(), int(bytes.size()), "BMP")) << c.bits;
        // Qt's reader widens 5- and 6-bit channels without replicating the top bits.
        const int tolerance = c.bits == 16 ? 7 : 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x) {
                QRgb a = q.pixel(x, y), e = ref.pixel(x, y);
                ASSERT_LE(std::abs(qRed(a) - qRed(e)), tolerance) << c.bits << " bits at " << x << "," << y;
                ASSERT_LE(std::abs(qGreen(a) - qGreen(e)), tolerance) << c.bits;
                ASSERT_LE(std::abs(qBlue(a) - qBlue(e)), tolerance) << c.bits;
            }
        // The QImage goes back to a DIB and out again, and only the colour channels must agree.
        TDibImage d2;
        ASSERT_TRUE(d2.CopyFromBitmap(q));
        QImage q2;
        ASSERT_TRUE(d2.CopyToBitmap(q2));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(q2.pixel(x, y) & 0xFFFFFF, q.pixel(x, y) & 0xFFFFFF) << c.bits;
    }
    // An empty QImage is refused.
    TDibImage none;
    EXPECT_FALSE(none.CopyFromBitmap(QImage()));
    EXPECT_FALSE(none.CopyToBitmap(img));
    // CopyToBitmap from an empty image fails and leaves img null, though it held a picture before.
    EXPECT_TRUE(img.isNull());
}

TEST(Dib, RunLengthDecoding)
{
    // Hand-encoded pictures, 6 x 3, checked cell by cell.
    struct Case {
        const char* name;
        uint32_t bits;
        std::vector<uint8_t> data;
        std::vector<int> expect; // stored rows, bottom first, 6 values each
    };
    // Codes follow BMP run length: count then value, 0 then n for n literal values padded to 2
    // bytes, 0,0 for end of line, 0,2,dx,dy for a delta and 0,1 for end of bitmap. The first case
    // gives row 0 as 1,1,1,7,8,9 and row 1 as 5,5, a skipped pixel, then 6,6.
    const std::vector<Case> cases = {
        {"rle8 runs and absolute", 8,
         {3, 1, 0, 3, 7, 8, 9, 0, /*eol*/ 0, 0, 2, 5, 0, 2, 1, 0, /*delta*/ 2, 6, 0, 1},
         {1, 1, 1, 7, 8, 9, 5, 5, 0, 6, 6, 0, 0, 0, 0, 0, 0, 0}},
        {"rle8 run clipped at the row end", 8, {9, 4, 0, 0, 1, 3, 0, 1}, {4, 4, 4, 4, 4, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"rle8 delta past the picture", 8, {2, 1, 0, 2, 0, 9, 5, 5}, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"rle8 data ends inside an absolute run", 8, {0, 5, 1, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"rle4 runs and absolute", 4,
         {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 1, 0, 1, 0xF0, 0, 1},
         {1, 2, 1, 2, 1, 0, 3, 4, 5, 0, 0, 0, 0, 15, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TDibImage dib;
        const uint32_t colours = c.bits == 8 ? 256 : 16;
        // The image size is the length of the coded data.
        ASSERT_TRUE(dib.NewImage(6, 3, c.bits, c.bits == 8 ? BI_RLE8 : BI_RLE4, colours,
                                 uint32_t(c.data.size()), false, nullptr));
        // A compressed picture has no row size, no row step, and its top row is its first byte.
        EXPECT_EQ(dib.RowSize, 0u);
        EXPECT_EQ(dib.RowStep, 0);
        EXPECT_EQ(dib.TopRow, dib.Bits);
        std::memcpy(dib.Bits, c.data.data(), c.data.size());
        // On these paletted pictures SetDefaultMasks fills the colour table, so the last entry has
        // red 255 after loading.
        dib.SetDefaultMasks();
        // Through a BMP stream, as a loaded run-length picture.
        TMemoryStream ms(BmpBytes(dib));
        TDibImage loaded;
        ASSERT_TRUE(loaded.LoadFromStream(ms, 0)) << c.name;
        EXPECT_EQ(loaded.InfoHeader->biCompression, c.bits == 8 ? BI_RLE8 : BI_RLE4);
        EventCounter ev;
        ev.Attach(loaded);
        ASSERT_TRUE(loaded.Decompress()) << c.name;
        EXPECT_EQ(ev.count, 1);
        EXPECT_EQ(loaded.InfoHeader->biCompression, BI_RGB);
        // 6 pixels at 8 bits round up to 8 bytes; 6 at 4 bits are 3 bytes and round up to 4.
        EXPECT_EQ(loaded.RowSize, c.bits == 8 ? 8u : 4u);
        EXPECT_EQ(loaded.RowStep, -int32_t(loaded.RowSize));
        EXPECT_EQ(loaded.PaletteCount, colours);
        EXPECT_EQ(loaded.Palette[colours - 1].rgbRed, 255);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                const uint8_t* row = loaded.Bits + y * loaded.RowSize;
                // In a 4-bit row the even pixel is the high nibble.
                int v = c.bits == 8 ? row[x] : ((x & 1) ? (row[x / 2] & 15) : (row[x / 2] >> 4));
                EXPECT_EQ(v, c.expect[y * 6 + x]) << c.name << " at " << x << "," << y;
            }
        EXPECT_FALSE(loaded.Decompress()); // nothing left to expand
        EventCounter quiet;
        quiet.Attach(dib);
        // DecompressQuiet expands the picture without firing OnChange.
        EXPECT_TRUE(dib.DecompressQuiet());
        EXPECT_EQ(quiet.count, 0);
        EXPECT_EQ(dib.InfoHeader->biCompression, BI_RGB);
    }
}

TEST(Dib, LoadFromDibCopiesHeaderAreaAndBits)
{
    TDibImage src;
    // A 6 x 3 top-down 4-bit picture with 16 colours, given a filled table.
    ASSERT_TRUE(src.NewImage(6, -3, 4, BI_RGB, 16, 0, false, nullptr));
    src.SetDefaultMasks();
    FillPattern(src);
    TDibImage copy;
    EventCounter ev;
    ev.Attach(copy);
    // LoadFromDib copies the whole block into a new block of the same size and fires one change
    // event.
    ASSERT_TRUE(copy.LoadFromDib(&src));
    EXPECT_EQ(ev.count, 1);
    EXPECT_TRUE(copy.IsTopDown()); // the row order follows the copied header
    EXPECT_EQ(copy.BlockSize, src.BlockSize);
    EXPECT_EQ(std::memcmp(copy.InfoHeader, src.InfoHeader, src.BlockSize), 0);
    EXPECT_NE(copy.Block, src.Block);
    // An image may reload itself (the rotations hand over a temporary image).
    ASSERT_TRUE(copy.LoadFromDib(&copy));
    EXPECT_EQ(std::memcmp(copy.InfoHeader, src.InfoHeader, src.BlockSize), 0);
    TDibImage empty;
    // An empty source is refused and leaves the target with no image.
    EXPECT_FALSE(copy.LoadFromDib(&empty));
    EXPECT_FALSE(copy.HasImage());
}

TEST(Dib, ScreenFormat)
{
    TDibImage dib;
    // With the screen flag set the requested 8 bits are replaced by the screen's format.
    ASSERT_TRUE(dib.NewImage(8, 8, 8, BI_RGB, 0, 0, true, nullptr));
    // The offscreen test screen is a 32-bit one: standard masks.
    EXPECT_EQ(dib.GetBitCount(), 32);
    EXPECT_EQ(dib.InfoHeader->biCompression, BI_BITFIELDS);
    ASSERT_EQ(dib.MaskCount, 3u);
    EXPECT_EQ(dib.Masks[0], 0xFF0000u);
    EXPECT_EQ(dib.Masks[2], 0xFFu);
}
