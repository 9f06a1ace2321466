// TIFF writer: the byte layout of a small colour file, and every bit count read
// back through libtiff.

#include "imaging/Dib.h"
#include "imaging/DibTiffWriter.h"
#include "platform/Stream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

using namespace imaging;

namespace {

// Saves the three writer settings when built and restores them when destroyed, so a test that
// changes them leaves later tests unaffected, even after an ASSERT failure.
struct DpiScope {
    long double x = TiffDpiX, y = TiffDpiY;
    bool lab = TiffLabPhotometric;
    ~DpiScope() { TiffDpiX = x; TiffDpiY = y; TiffLabPhotometric = lab; }
};

uint32_t U32At(const std::vector<uint8_t>& b, size_t at)
{
    // Little-endian, as the "II" header declares; byte 3 is widened before the shift by 24, so it
    // does not shift into the sign bit of int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}
uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

// EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a value.
std::vector<uint8_t> Write(const TDibImage& dib)
{
    platform::TMemoryStream ms;
    EXPECT_TRUE(WriteDibAsTiff(ms, dib));
    return ms.Bytes();
}

TEST(TiffWriter, ColourFileLayout)
{
    DpiScope keep;
    TiffDpiX = 72.25L; // 722.5 rounds to the even 722
    TiffDpiY = 300;
    TDibImage dib;
    // A 24-bit row of 2 pixels is 6 bytes padded to 8, so BitsSize is 16 and half of it is the
    // start of memory row 1.
    ASSERT_TRUE(dib.NewImage(2, 2, 24, BI_RGB, 0, 0, false, nullptr));
    // Bottom-up: memory row 0 is the bottom (blue), row 1 the top (red).
    uint8_t* bottom = dib.Bits;
    uint8_t* top = dib.Bits + dib.BitsSize / 2;
    const uint8_t blue[3] = {255, 0, 0}, red[3] = {0, 0, 255};
    for (int x = 0; x < 2; ++x) {
        std::memcpy(bottom + 3 * x, blue, 3);
        std::memcpy(top + 3 * x, red, 3);
    }
    // A copy of the pixels taken before writing shows that the writer does not change the image's
    // bytes, for example by swapping BGR in place.
    std::vector<uint8_t> before(dib.Bits, dib.Bits + dib.BitsSize);
    std::vector<uint8_t> f = Write(dib);
    EXPECT_EQ(std::vector<uint8_t>(dib.Bits, dib.Bits + dib.BitsSize), before) << "picture changed";

    const std::vector<uint8_t> head = {'I', 'I', 42, 0};
    ASSERT_GT(f.size(), 46u + 12u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), f.begin()));
    // Resolutions are rationals over 10: 72.25 gives 722/10 at offset 8 and 300 gives 3000/10 at
    // offset 16; offsets 24..29 hold three 8-bit sample sizes.
    EXPECT_EQ(U32At(f, 8), 722u);
    EXPECT_EQ(U32At(f, 12), 10u);
    EXPECT_EQ(U32At(f, 16), 3000u);
    EXPECT_EQ(U32At(f, 20), 10u);
    EXPECT_EQ(U16At(f, 24), 8);
    EXPECT_EQ(U16At(f, 26), 8);
    EXPECT_EQ(U16At(f, 28), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[30])), TiffSoftwareText);
    const size_t rows = 30 + std::strlen(TiffSoftwareText) + 1;
    EXPECT_EQ(rows, 46u);
    // Rows are written top first, unpadded, as RGB: the red top row in BGR memory (0,0,255)
    // becomes 255,0,0, followed by the blue bottom row.
    const std::vector<uint8_t> pix = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    EXPECT_TRUE(std::equal(pix.begin(), pix.end(), f.begin() + long(rows)));
    // The directory follows the 12 pixel bytes at 46 + 12 = 58, an even offset as TIFF requires;
    // the file ends with the 2-byte count, 15 entries of 12 bytes and a 4-byte next-directory
    // offset.
    const uint32_t dirAt = U32At(f, 4);
    EXPECT_EQ(dirAt, rows + 12);
    EXPECT_EQ(dirAt % 2, 0u);
    ASSERT_EQ(U16At(f, dirAt), 15);
    EXPECT_EQ(f.size(), dirAt + 2 + 15 * 12 + 4);
    struct E { uint16_t tag, type; uint32_t count, value; };
    // Tags ascend; type 3 is SHORT, 4 LONG, 5 RATIONAL, 2 ASCII. The value field holds either the
    // value itself or the offset of out-of-line data: bits per sample at 24, the strip at 46, the
    // resolutions at 8 and 16, and the 16 bytes of software text (15 characters plus NUL) at 30.
    const E want[] = {{254, 4, 1, 0},    {256, 3, 1, 2},    {257, 3, 1, 2},    {258, 3, 3, 24},
                      {259, 3, 1, 1},    {262, 3, 1, 2},    {273, 4, 1, 46},   {277, 3, 1, 3},
                      {278, 4, 1, 2},    {279, 4, 1, 12},   {282, 5, 1, 8},    {283, 5, 1, 16},
                      {284, 3, 1, 1},    {296, 3, 1, 2},    {305, 2, 16, 30}};
    for (size_t i = 0; i < 15; ++i) {
        size_t at = dirAt + 2 + 12 * i;
        EXPECT_EQ(U16At(f, at), want[i].tag) << i;
        EXPECT_EQ(U16At(f, at + 2), want[i].type) << i;
        EXPECT_EQ(U32At(f, at + 4), want[i].count) << i;
        EXPECT_EQ(U32At(f, at + 8), want[i].value) << i;
    }
    // A zero next-directory offset marks this as the only image in the file.
    EXPECT_EQ(U32At(f, f.size() - 4), 0u);
}

// Reads the file back through libtiff: header fields and the top-first rows.
struct ReadBack {
    uint32_t width = 0, height = 0;
    uint16_t bps = 0, spp = 0, photometric = 0;
    float xres = 0;
    std::vector<std::vector<uint8_t>> rows;
    // Only the red channel of a palette is kept; it holds 2^bps entries.
    std::vector<uint16_t> red;
};

ReadBack ReadTiff(const std::string& path)
{
    ReadBack r;
    // Silences libtiff warnings so that they do not clutter the test output.
    TIFFSetWarningHandler(nullptr);
    TIFF* t = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(t, nullptr);
    if (!t)
        return r;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &r.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &r.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &r.bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &r.spp);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &r.photometric);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &r.xres);
    uint16_t *rm = nullptr, *gm = nullptr, *bm = nullptr;
    if (r.photometric == PHOTOMETRIC_PALETTE && TIFFGetField(t, TIFFTAG_COLORMAP, &rm, &gm, &bm))
        r.red.assign(rm, rm + (1u << r.bps));
    // A single scanline buffer is reused, and each row is copied into rows by push_back.
    std::vector<uint8_t> buf(size_t(TIFFScanlineSize(t)));
    for (uint32_t y = 0; y < r.height; ++y) {
        EXPECT_EQ(TIFFReadScanline(t, buf.data(), y, 0), 1);
        r.rows.push_back(buf);
    }
    TIFFClose(t);
    return r;
}

TEST(TiffWriter, EveryBitCountReadsBackTopRowFirst)
{
    struct Case { int width, height, bits; };
    // 13 pixels of 1 bit leave padding bits in the last byte, a negative height is top-down, and
    // 70000 pixels of 1 bit make a row wider than 64 KiB bits.
    const Case cases[] = {{13, 3, 1}, {10, 2, 4}, {5, 3, 8}, {3, 2, 24}, {3, 3, 32}, {4, -3, 24}, {70000, 1, 1}};
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        TDibImage dib;
        const uint32_t colours = c.bits <= 8 ? 1u << c.bits : 0u;
        ASSERT_TRUE(dib.NewImage(c.width, c.height, uint32_t(c.bits), BI_RGB, colours, 0, false, nullptr));
        if (c.bits <= 8)
            for (uint32_t i = 0; i < dib.PaletteCount; ++i)
                dib.Palette[i] = TRGBQuad{uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), 0};
        const int h = std::abs(c.height);
        // BitsSize is stride times height, so step is the padded row length.
        const uint32_t step = dib.BitsSize / uint32_t(h);
        for (uint32_t i = 0; i < dib.BitsSize; ++i)
            dib.Bits[i] = uint8_t(i * 7 + i / step);
        const std::string path = dir.File("out.tif");
        ASSERT_TRUE(SaveDibAsTiff(path, dib));
        ReadBack r = ReadTiff(path);
        ASSERT_EQ(r.width, uint32_t(c.width));
        ASSERT_EQ(r.height, uint32_t(h));
        ASSERT_EQ(r.rows.size(), size_t(h));
        for (int y = 0; y < h; ++y) {
            // A positive height is bottom-up, so file row y comes from memory row h-1-y; a
            // top-down image is read in order.
            const uint8_t* mem = dib.Bits + size_t(c.height > 0 ? h - 1 - y : y) * step;
            const std::vector<uint8_t>& row = r.rows[size_t(y)];
            if (c.bits <= 8) {
                // Indexed and 1-bit rows are compared over ceil(width * bits / 8) bytes only,
                // leaving out the memory row's padding.
                const size_t n = (size_t(c.width) * size_t(c.bits) + 7) / 8;
                ASSERT_EQ(row.size(), n);
                EXPECT_EQ(0, std::memcmp(row.data(), mem, n)) << "row " << y;
            } else {
                const int px = c.bits / 8;
                for (int x = 0; x < c.width; ++x) {
                    // 24- and 32-bit pixels are stored in memory as B,G,R(,X) and come back as
                    // three RGB samples; byte 3 of 32-bit pixels is not written.
                    EXPECT_EQ(row[3 * x], mem[px * x + 2]);
                    EXPECT_EQ(row[3 * x + 1], mem[px * x + 1]);
                    EXPECT_EQ(row[3 * x + 2], mem[px * x]);
                }
            }
        }
        if (c.bits == 1) {
            EXPECT_EQ(r.photometric, PHOTOMETRIC_MINISBLACK);
        }
        if (c.bits == 4 || c.bits == 8) {
            EXPECT_EQ(r.photometric, PHOTOMETRIC_PALETTE);
            ASSERT_EQ(r.red.size(), size_t(1) << c.bits);
            EXPECT_EQ(r.red[3], (255 - 3) * 256); // component x 256, not x 257
        }
        if (c.bits >= 24) {
            EXPECT_EQ(r.photometric, PHOTOMETRIC_RGB);
            EXPECT_EQ(r.spp, 3);
            EXPECT_EQ(r.bps, 8);
        }
    }
}

TEST(TiffWriter, LabPhotometricOnlyForColourFiles)
{
    DpiScope keep;
    // The Lab setting applies only to 24- and 32-bit images; an 8-bit image is still written with
    // a palette.
    TiffLabPhotometric = true;
    testsupport::TempDir dir;
    for (int bits : {8, 24, 32}) {
        TDibImage dib;
        ASSERT_TRUE(dib.NewImage(2, 2, uint32_t(bits), BI_RGB, 0, 0, false, nullptr));
        ASSERT_TRUE(SaveDibAsTiff(dir.File("lab.tif"), dib));
        EXPECT_EQ(ReadTiff(dir.File("lab.tif")).photometric,
                  bits == 8 ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_CIELAB) << bits;
    }
}

TEST(TiffWriter, NothingToWriteLeavesNoFile)
{
    testsupport::TempDir dir;
    TDibImage none;
    // An image with no pixels, and a 16-bit one, both fail without leaving a file behind.
    EXPECT_FALSE(SaveDibAsTiff(dir.File("none.tif"), none));
    EXPECT_FALSE(std::filesystem::exists(dir.File("none.tif")));
    TDibImage sixteen;
    ASSERT_TRUE(sixteen.NewImage(2, 2, 16, BI_RGB, 0, 0, false, nullptr));
    EXPECT_FALSE(SaveDibAsTiff(dir.File("16.tif"), sixteen));
    EXPECT_FALSE(std::filesystem::exists(dir.File("16.tif")));
}

} // namespace
