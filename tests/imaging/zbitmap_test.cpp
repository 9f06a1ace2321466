// The memory-mapped bitmap: layout, row table, palettes, pixels, named
// sharing, disk files, streams, and the checks on what is read.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <cstring>
#include <memory>

#include "imaging/ZBitMap.h"
#include "platform/Stream.h"
#include "zbitmap_helpers.h"

using namespace imaging;
using namespace zbitmaptest;

namespace {

// Inherits the PIX- folder handling, so each test's temporary files go into its own folder and
// must all be gone at teardown.
class ZBitmapTest : public PixFolderTest {};

// Returns what() of a std::exception thrown by f, or an empty string if nothing was thrown, so
// tests can compare exact error texts.
std::string ExceptionText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST_F(ZBitmapTest, LayoutOfANewImage)
{
    // 1-bit, width 9: four bytes a row; pixel 8 is the top bit of the second byte.
    TZBitmap b;
    // Nine 1-bit pixels take 9 bits, rounded up to a 32-bit boundary, which gives 4 bytes per row;
    // pixel 8 is the most significant bit of byte 1, so it reads 0x80.
    b.CreateMemoryImage(9, 3, pf1bit, true);
    EXPECT_EQ(b.RowStride(), 4);
    uint8_t one = 1;
    b.SetPixel(8, 1, &one);
    EXPECT_EQ(b.Rows()[1][1], 0x80);
    EXPECT_EQ(*b.GetPixel(8, 1), 1);
    EXPECT_EQ(*b.GetPixel(7, 1), 0);
    // Headers: "BM", offset rounded up to 8 (54 + 8 = 62 -> 64), black and
    // white table with reserved bytes 4.
    const uint8_t* v = b.View();
    EXPECT_EQ(v[0], 'B');
    EXPECT_EQ(v[1], 'M');
    // Headers end at 54 and two palette entries take 8 more, giving 62, which is rounded up to 64;
    // the file size is 64 + 3 rows of 4 bytes, and a height of -3 marks a top-down image.
    EXPECT_EQ(PeekU32(v + 10), 64u);
    EXPECT_EQ(PeekU32(v + 2), 64u + 12u);
    EXPECT_EQ(PeekI32(v + 22), -3);
    EXPECT_EQ(PeekU32(v + 46), 2u);
    EXPECT_EQ(v[54 + 3], 4);
    EXPECT_EQ(v[58], 255);
    EXPECT_EQ(v[58 + 3], 4);
    ASSERT_EQ(b.GetPalette().size(), 2u);
    EXPECT_EQ(b.GetPalette()[1], (TPalEntry{255, 255, 255, 0}));
    EXPECT_EQ(b.PaletteKind(), 2);
    EXPECT_EQ(b.BytesPerPixel(), 0);
    EXPECT_TRUE(b.Packed());

    TZBitmap g;
    // The default 8-bit table is checked at its ends and middle against a grey ramp; the pixel
    // offset 54 + 1024 = 1078 is rounded up to 1080.
    g.CreateMemoryImage(4, 2, pf8bit, false);
    TPalArray pal = g.GetPalette();
    ASSERT_EQ(pal.size(), 256u);
    EXPECT_EQ(pal[0].Red, 0);
    EXPECT_EQ(pal[128].Green, 128);
    EXPECT_EQ(pal[255].Blue, 255);
    EXPECT_EQ(PeekU32(g.View() + 10), 54u + 1024u + 2u);

    TZBitmap h;
    // 16-bit images are written with compression 3 and three 5-6-5 masks at 54, so the headers
    // reach 66, rounded up to 72.
    h.CreateMemoryImage(3, 1, pf16bit, true);
    EXPECT_EQ(PeekU32(h.View() + 30), 3u);
    EXPECT_EQ(PeekU32(h.View() + 54), 0xF800u);
    EXPECT_EQ(PeekU32(h.View() + 58), 0x07E0u);
    EXPECT_EQ(PeekU32(h.View() + 10), 72u); // 54 + 12 rounded up
}

TEST_F(ZBitmapTest, BottomUpRowTableAndFill)
{
    TZBitmap b;
    // Five 24-bit pixels are 15 bytes, padded to 16. Bottom-up means a negative row step, and row
    // 0 (the top) is the last memory row at Bits + 16 * 3.
    b.CreateMemoryImage(5, 4, pf24bit, false);
    const int32_t stride = 16;
    EXPECT_EQ(b.RowStride(), -stride);
    EXPECT_EQ(b.Rows()[0], b.Bits() + stride * 3);
    EXPECT_EQ(b.FirstRow(), b.Rows()[0]);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(b.Rows()[i], b.Rows()[i - 1] - stride);
    EXPECT_FALSE(b.IsTopDown());
    // Fill covers every byte of all four rows, padding included.
    b.Fill(0xAB);
    for (int i = 0; i < stride * 4; ++i)
        ASSERT_EQ(b.Bits()[i], 0xAB) << i;
    // GetPixel8 and SetPixel8 walk the row table's direction.
    TZBitmap g;
    g.CreateMemoryImage(4, 3, pf8bit, false);
    // Row numbers count from the top whatever the memory order, so row 1 is found through the row
    // table.
    g.SetPixel8(2, 1, 77);
    EXPECT_EQ(g.Rows()[1][2], 77);
    EXPECT_EQ(g.GetPixel8(2, 1), 77);
}

TEST_F(ZBitmapTest, PackedPixels)
{
    struct Case {
        TPixelFormat pf;
        uint16_t word;
        uint8_t b, g, r;
    };
    // Components come back at their field width, not scaled to 8 bits: 0xFFFF in 5-6-5 gives 31,
    // 63, 31; red is the top field and lands in byte 2. SetPixel must pack them back into the same
    // word.
    const Case cases[] = {
        {pf16bit, 0xFFFF, 31, 63, 31},
        {pf16bit, 0xF800, 0, 0, 31},
        {pf16bit, 0x07E0, 0, 63, 0},
        {pf15bit, 0x7FFF, 31, 31, 31},
        {pf15bit, 0x7C00, 0, 0, 31},
        {pf15bit, 0x03E0, 0, 31, 0},
    };
    for (const Case& c : cases) {
        TZBitmap b;
        b.CreateMemoryImage(2, 1, c.pf, true);
        // The second pixel's 16-bit word starts at byte offset 2 of the row.
        PokeU16(b.Rows()[0] + 2, c.word);
        const uint8_t* p = b.GetPixel(1, 0);
        EXPECT_EQ(p[0], c.b);
        EXPECT_EQ(p[1], c.g);
        EXPECT_EQ(p[2], c.r);
        uint8_t s[3] = {c.b, c.g, c.r};
        b.SetPixel(0, 0, s);
        EXPECT_EQ(PeekU16(b.Rows()[0]), c.word);
    }
    TZBitmap n;
    // In 4-bit rows, the even pixel takes the high nibble and the odd pixel the low one, so 0xA
    // then 0x5 give 0xA5.
    n.CreateMemoryImage(3, 1, pf4bit, true);
    uint8_t v = 0xA, w = 0x5;
    n.SetPixel(0, 0, &v);
    n.SetPixel(1, 0, &w);
    EXPECT_EQ(n.Rows()[0][0], 0xA5);
    EXPECT_EQ(*n.GetPixel(0, 0), 0xA);
    EXPECT_EQ(*n.GetPixel(1, 0), 0x5);
}

TEST_F(ZBitmapTest, RowPointersClipTheRectangle)
{
    TZBitmap b;
    b.CreateMemoryImage(10, 6, pf24bit, true);
    // Clipping to the 10-pixel width turns -3..40 into 0..9, which gives w 10, and rows 2..4 give
    // h 3; the rectangle is rewritten in place with the clipped values.
    TRect r{-3, 2, 40, 4};
    int32_t w, h;
    TArrayOfPointer rows;
    b.GetRowPointers(r, w, rows, h);
    EXPECT_EQ(r, (TRect{0, 2, 9, 4}));
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 3);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], b.Rows()[2]);
    // A single row (top equals bottom) starting at x = 4 begins 4 * 3 = 12 bytes into the row.
    TRect r2{4, 1, 7, 1};
    b.GetRowPointers(r2, w, rows, h);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], b.Rows()[1] + 12);
    // Here left equals right, and no row pointers come back.
    TRect empty{5, 0, 5, 3};
    b.GetRowPointers(empty, w, rows, h);
    EXPECT_TRUE(rows.empty());
}

TEST_F(ZBitmapTest, NamedMappingsAreShared)
{
    TZBitmap a;
    // The backslash and both colons of the name become underscores in the mapping name.
    a.CreateImage(mmMemory, "C:\\shared:one", 4, 4, pf8bit, true);
    EXPECT_EQ(a.MappingName(), "C__shared_one");
    a.SetPixel8(1, 1, 42);

    TZBitmap reader;
    // The read-only view sees a pixel written by the creator after it was mapped, so both objects
    // share the same memory.
    reader.MapExisting(mmMemory, "C:\\shared:one", true);
    EXPECT_TRUE(reader.ReadOnly());
    EXPECT_EQ(reader.GetPixel8(1, 1), 42);
    a.SetPixel8(2, 2, 9);
    EXPECT_EQ(reader.GetPixel8(2, 2), 9);

    // Opening by name for writing shares the pixels too.
    TZBitmap writer;
    writer.MapExisting(mmMemory, "C:\\shared:one", false);
    writer.SetPixel8(3, 3, 5);
    EXPECT_EQ(a.GetPixel8(3, 3), 5);

    // The pixels live while one holder remains.
    a.FreeImage();
    EXPECT_EQ(writer.GetPixel8(1, 1), 42);
    writer.FreeImage();
    reader.FreeImage();
    TZBitmap gone;
    EXPECT_EQ(ExceptionText([&] { gone.MapExisting(mmMemory, "C:\\shared:one", true); }), "Failed to map file");
}

TEST_F(ZBitmapTest, GeneratedNamesAndTemporaryFiles)
{
    std::string n1, m1, n2, m2;
    // Two calls with an empty name must give different names, and the two outputs of one call must
    // agree.
    TZBitmap::MakeMappingName("", n1, m1);
    TZBitmap::MakeMappingName("", n2, m2);
    EXPECT_NE(n1, n2);
    EXPECT_EQ(n1, m1);
    EXPECT_NE(n1.find('F'), std::string::npos);

    std::string t;
    MakePixTempFileName(t);
    // Temporary files are named PIX- plus an upper-case GUID and .tmp, and are placed in the
    // folder set by the fixture.
    QRegularExpression re("^PIX-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.tmp$");
    std::string base = t.substr(t.rfind('/') + 1);
    EXPECT_TRUE(re.match(QString::fromStdString(base)).hasMatch()) << base;
    EXPECT_EQ(t.substr(0, t.rfind('/')), tmp.Path());
    // The test removes the file itself, so the teardown count stays at zero.
    std::remove(t.c_str());

    // A disk image without a name is a temporary file of its own.
    TZBitmap d;
    // A disk image with an empty name gets its own temporary file, which FreeImage deletes.
    d.CreateImage(mmDisk, "", 3, 3, pf24bit, false);
    EXPECT_TRUE(d.OwnsFile());
    std::string file = d.FileName();
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    d.FreeImage();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));

    TRect r{10, 20, 5, 3};
    // OrderRect swaps the coordinates so that left <= right and top <= bottom.
    OrderRect(r);
    EXPECT_EQ(r, (TRect{5, 3, 10, 20}));
}

TEST_F(ZBitmapTest, DiskImagesKeepAUsersFile)
{
    std::string user = tmp.File("user.bmp");
    {
        TZBitmap b;
        // A file named by the caller is not owned, so it remains after the object is destroyed.
        b.CreateImage(mmDisk, user, 4, 2, pf8bit, false);
        EXPECT_FALSE(b.OwnsFile());
        b.Fill(0x11);
        b.SetPixel8(0, 0, 0x99);
    }
    ASSERT_TRUE(QFile::exists(QString::fromStdString(user)));
    // Creating again over the existing file keeps its pixel bytes and
    // writes fresh headers.
    {
        TZBitmap b;
        // Creating the same size over an existing file keeps its pixel bytes, 0x99 at (0,0) and
        // the filled 0x11 elsewhere.
        b.CreateImage(mmDisk, user, 4, 2, pf8bit, false);
        EXPECT_EQ(b.GetPixel8(0, 0), 0x99);
        EXPECT_EQ(b.GetPixel8(3, 1), 0x11);
        // Loading another picture on it leaves the user's file in place.
        platform::TMemoryStream s(MakeBmp(2, 2, 24, 0));
        // Loading into a disk image moves it to an owned PIX- file, and the user's file stays
        // untouched; the count of 1 shows the temporary file exists while b lives.
        b.LoadFromStream(s, mmDisk);
        EXPECT_TRUE(b.OwnsFile());
        EXPECT_EQ(CountPixFiles(tmp.Path()), 1);
    }
    EXPECT_TRUE(QFile::exists(QString::fromStdString(user)));

    // Read-only mapping: writes to the pixels never reach the file.
    std::vector<uint8_t> before = testsupport::ReadFile(user);
    {
        TZBitmap r;
        r.MapExisting(mmDisk, user, true);
        r.SetPixel8(1, 1, 0x42);
        r.Fill(0);
        // Pixel writes, a fill and a new palette on a read-only disk mapping must all leave the
        // file's bytes unchanged.
        r.SetPalette(TPalArray(256, TPalEntry{1, 2, 3, 0}));
    }
    EXPECT_EQ(testsupport::ReadFile(user), before);
}

TEST_F(ZBitmapTest, MappingRefusesWhatIsNotABitmap)
{
    std::string f = tmp.File("not.bmp");
    std::vector<uint8_t> bytes = MakeBmp(4, 4, 8, 256);
    bytes[0] = 'X';
    testsupport::WriteFile(f, bytes);
    TZBitmap b;
    // A file whose first byte is not 'B' is refused, and the object stays without an image or
    // view.
    EXPECT_EQ(ExceptionText([&] { b.MapExisting(mmDisk, f, true); }), "Bitmap image is not valid");
    EXPECT_FALSE(b.HasImage());
    EXPECT_EQ(b.View(), nullptr);
    EXPECT_EQ(ExceptionText([&] { b.MapExisting(mmDisk, tmp.File("missing.bmp"), true); }),
              "Failed to open " + tmp.File("missing.bmp"));
    EXPECT_EQ(ExceptionText([&] { b.CreateImage(mmDisk, tmp.Path() + "/no/such/dir.bmp", 2, 2, pf8bit, false); }),
              "Failed to create " + tmp.Path() + "/no/such/dir.bmp");
}

// Damaged headers: each is refused with a clear error, never read beyond.
TEST_F(ZBitmapTest, DamagedHeadersAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        // Loading from a stream reads only as far as the headers need, so a size field pointing
        // beyond the end still loads.
        bool streamLoads = false; // a stream may end early after the pixel rows
    };
    const Case cases[] = {
        {"pixels cut short", [](std::vector<uint8_t>& b) { b.erase(b.end() - 10, b.end()); }},
        {"file size beyond the file", [](std::vector<uint8_t>& b) { Put32(b, 2, uint32_t(b.size() + 100)); }, true},
        {"pixel offset inside the colour table", [](std::vector<uint8_t>& b) { Put32(b, 10, 60); }},
        {"pixel offset beyond the end", [](std::vector<uint8_t>& b) { Put32(b, 10, 0x7FFFFFF0); }},
        {"info header too small", [](std::vector<uint8_t>& b) { Put32(b, 14, 12); }},
        {"too many colours", [](std::vector<uint8_t>& b) { Put32(b, 46, 257); }},
        {"huge width", [](std::vector<uint8_t>& b) { Put32(b, 18, 0x7FFFFFFF); }},
        {"negative width", [](std::vector<uint8_t>& b) { Put32(b, 18, 0xFFFFFFFF); }},
        {"zero height", [](std::vector<uint8_t>& b) { Put32(b, 22, 0); }},
        {"run-length pixels", [](std::vector<uint8_t>& b) { Put32(b, 30, 1); }},
        {"odd bit count", [](std::vector<uint8_t>& b) { Put16(b, 28, 7); }},
        {"headers elsewhere", [](std::vector<uint8_t>& b) { b[0] = 'D'; }},
    };
    for (const Case& c : cases) {
        // The base file is 6x5 at 8 bits with 256 colours: rows of 8 bytes, pixels at 1078 and
        // 1118 bytes in all; offset 60 falls inside the colour table, which runs from 54 to 1078.
        std::vector<uint8_t> bytes = MakeBmp(6, 5, 8, 256);
        c.damage(bytes);
        std::string f = tmp.File("bad.bmp");
        testsupport::WriteFile(f, bytes);
        TZBitmap b;
        EXPECT_THROW(b.MapExisting(mmDisk, f, true), EZBitmapError) << c.what;
        EXPECT_FALSE(b.HasImage()) << c.what;
        for (TMappingMode mode : {mmMemory, mmDisk}) {
            platform::TMemoryStream s(bytes);
            if (c.streamLoads) {
                b.LoadFromStream(s, mode);
                // A memory load raises the pixel offset from 1078 to 1080, so the image is 2 bytes
                // larger than the file.
                EXPECT_EQ(b.ImageSize(), int64_t(bytes.size()) + 2) << c.what; // offset 1078 raised to 1080
                b.FreeImage();
                continue;
            }
            EXPECT_ANY_THROW(b.LoadFromStream(s, mode)) << c.what;
            EXPECT_FALSE(b.HasImage()) << c.what;
        }
    }
}

TEST_F(ZBitmapTest, ReservedWordsOfAFileAreNeverFollowed)
{
    std::vector<uint8_t> bytes = MakeBmp(3, 2, 24, 0);
    // Non-zero reserved words at 6 and 8 must be ignored: the 24-bit pixels, with no table, still
    // start at View + 54.
    Put16(bytes, 6, 0x1234);
    Put16(bytes, 8, 0x5678);
    std::string f = tmp.File("reserved.bmp");
    testsupport::WriteFile(f, bytes);
    TZBitmap b;
    b.MapExisting(mmDisk, f, true);
    EXPECT_FALSE(b.HasForeignPixels());
    EXPECT_EQ(b.Bits(), b.View() + 54);
    EXPECT_EQ(b.Rows()[1][0], 0); // bottom row, first byte
    platform::TMemoryStream s(bytes);
    b.LoadFromStream(s, mmMemory);
    // Byte 1 of the bottom row is 1 in the MakeBmp pattern, so the stream copy read the same
    // pixels.
    EXPECT_EQ(b.Rows()[1][1], 1);
}

TEST_F(ZBitmapTest, LoadFromStreamInMemoryAndOnDisk)
{
    // 8-bit, 256 colours: the stored pixel offset is 1078.
    std::vector<uint8_t> bmp = MakeBmp(7, 3, 8, 256);
    ASSERT_EQ(Get32(bmp, 10), 1078u);
    // Three bytes before the picture and two after it check that loading starts at the current
    // position and stops exactly at the end of the picture.
    std::vector<uint8_t> stream = {1, 2, 3};
    stream.insert(stream.end(), bmp.begin(), bmp.end());
    stream.insert(stream.end(), {9, 9});

    platform::TMemoryStream s(stream);
    s.SetPosition(3);
    TZBitmap m;
    m.LoadFromStream(s, mmMemory);
    EXPECT_EQ(s.Position(), 3 + int64_t(bmp.size()));
    // A memory load aligns the pixel offset to 1080, while the disk load below keeps the file's
    // 1078.
    EXPECT_EQ(PeekU32(m.View() + 10), 1080u);
    EXPECT_EQ(m.ImageSize(), int64_t(bmp.size()) + 2);
    EXPECT_EQ(m.Mode(), mmMemory);
    EXPECT_FALSE(m.ReadOnly());
    EXPECT_EQ(std::memcmp(m.Bits(), bmp.data() + 1078, bmp.size() - 1078), 0);
    // Palette fields follow the file's byte order, so entry 5 is 5, 255-5, 3*5.
    EXPECT_EQ(m.GetPalette()[5], (TPalEntry{5, 250, 15, 0}));

    s.SetPosition(3);
    TZBitmap d;
    d.LoadFromStream(s, mmDisk);
    EXPECT_EQ(s.Position(), 3 + int64_t(bmp.size()));
    EXPECT_EQ(PeekU32(d.View() + 10), 1078u);
    EXPECT_EQ(d.Mode(), mmDisk);
    EXPECT_TRUE(d.OwnsFile());
    std::string file = d.FileName();
    EXPECT_EQ(file.substr(0, tmp.Path().size() + 5), tmp.Path() + "/PIX-");
    d.FreeImage();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));

    // Two pictures back to back are read one after the other.
    std::vector<uint8_t> two = MakeBmp(2, 2, 24, 0);
    std::vector<uint8_t> b2 = MakeBmp(3, 1, 32, 0);
    // The 2x2 24-bit picture is 54 + 2 * 8 = 70 bytes; the second load starts where the first
    // ended, and nothing remains after both.
    two.insert(two.end(), b2.begin(), b2.end());
    platform::TMemoryStream s2(two);
    TZBitmap first, second;
    first.LoadFromStream(s2, mmMemory);
    second.LoadFromStream(s2, mmDisk);
    EXPECT_EQ(first.PixelFormat(), pf24bit);
    EXPECT_EQ(second.PixelFormat(), pf32bit);
    EXPECT_EQ(second.Width(), 3);
    EXPECT_EQ(s2.Remaining(), 0);
}

TEST_F(ZBitmapTest, LoadsPicturesOfOtherWriters)
{
    // Made by ImageMagick; the expected pixels are Pillow's reading.
    struct Case {
        const char* file;
        TPixelFormat pf;
        int w, h;
        QRgb topLeft, bottomRight, other;
    };
    const Case cases[] = {
        {"pal4.bmp", pf4bit, 5, 3, qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(255, 0, 0)},
        {"rgb24.bmp", pf24bit, 5, 3, qRgb(0, 0, 255), qRgb(0, 255, 0), qRgb(255, 0, 0)},
        {"rgba32.bmp", pf32bit, 3, 2, qRgba(0, 0, 255, 255), qRgba(255, 0, 0, 127), qRgba(255, 0, 0, 127)},
    };
    for (const Case& c : cases) {
        for (TMappingMode mode : {mmMemory, mmDisk}) {
            TZBitmap b;
            b.LoadFromFile(testsupport::DataPath(std::string("imaging/zbitmap_data/") + c.file), mode);
            ASSERT_EQ(b.PixelFormat(), c.pf) << c.file;
            EXPECT_EQ(b.Width(), c.w);
            EXPECT_EQ(b.Height(), c.h);
            // 4-bit pixels are looked up in the palette; other formats are B,G,R(,A) bytes, with
            // alpha 255 where there is no byte 3.
            auto px = [&](int x, int y) -> QRgb {
                const uint8_t* p = b.GetPixel(x, y);
                if (c.pf == pf4bit) {
                    TPalEntry e = b.GetPalette()[p[0]];
                    return qRgb(e.Red, e.Green, e.Blue);
                }
                return qRgba(p[2], p[1], p[0], c.pf == pf32bit ? p[3] : 255);
            };
            EXPECT_EQ(px(0, 0), c.topLeft) << c.file;
            EXPECT_EQ(px(c.w - 1, c.h - 1), c.bottomRight) << c.file;
            EXPECT_EQ(px(1, 0), c.other) << c.file;
        }
    }
}

TEST_F(ZBitmapTest, SavedFilesOpenElsewhere)
{
    TZBitmap b;
    // Bottom-up 24-bit; pixel (3,2) gets blue 30, green 100 and red 200.
    b.CreateMemoryImage(5, 3, pf24bit, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            uint8_t* p = b.GetPixel(x, y);
            p[0] = uint8_t(10 * x); // blue
            p[1] = uint8_t(50 * y); // green
            p[2] = 200;             // red
        }
    std::string f = tmp.File("out.bmp");
    // A 3-byte file is written first under the same name, so a larger result shows that the save
    // replaced it.
    testsupport::WriteFile(f, {1, 2, 3}); // an older file of that name is replaced
    b.SaveToBmpFile(f);
    std::vector<uint8_t> bytes = testsupport::ReadFile(f);
    ASSERT_EQ(int64_t(bytes.size()), b.ImageSize());
    // The saved file's size equals ImageSize, and its pixel offset is 54 rounded up to 56.
    EXPECT_EQ(Get32(bytes, 10), 56u);

    QImage q(QString::fromStdString(f));
    ASSERT_FALSE(q.isNull());
    EXPECT_EQ(q.pixel(3, 2), qRgb(200, 100, 30));

    // Pillow, an independent decoder, reads the same pixel.
    QProcess py;
    py.start("/usr/bin/python3", {"-c", "import sys\nfrom PIL import Image\nim=Image.open(sys.argv[1]).convert('RGB')\n"
                                        "print(im.size, im.getpixel((3,2)))",
                                  QString::fromStdString(f)});
    // The test is skipped when python3 or Pillow is missing, or when the run takes longer than 20
    // seconds.
    if (!py.waitForFinished(20000) || py.exitCode() != 0)
        GTEST_SKIP() << "Pillow is not available";
    EXPECT_EQ(py.readAllStandardOutput().trimmed().toStdString(), "(5, 3) (200, 100, 30)");
}

TEST_F(ZBitmapTest, ImagesOnForeignPixels)
{
    // Pixels outside the mapping: the header carries a handle, and a stream
    // copy is complete.
    std::vector<uint8_t> pixels(4 * 3 * 2);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i);
    TZBitmap b;
    b.CreateOnBits(pixels.data(), "", 3, 2, pf32bit, true);
    EXPECT_TRUE(b.HasForeignPixels());
    EXPECT_EQ(b.Rows()[1][0], 12);
    platform::TMemoryStream s;
    // The stream copy carries the foreign pixels themselves, so the reloaded image has the same
    // bytes.
    b.SaveToStream(s);
    TZBitmap back;
    s.SetPosition(0);
    back.LoadFromStream(s, mmMemory);
    EXPECT_EQ(back.Rows()[1][5], 17);

    // An info header held elsewhere ("DM"): the mapping holds a file header only.
    std::vector<uint8_t> info = MakeBmp(2, 2, 8, 256);
    // Removing the 14-byte file header leaves the 40-byte info header, the 1024-byte table and the
    // pixels, which CreateFromInfo uses where they lie.
    info.erase(info.begin(), info.begin() + 14);
    TZBitmap dm;
    dm.CreateFromInfo(info.data(), "", nullptr);
    EXPECT_EQ(dm.View()[0], 'D');
    EXPECT_EQ(dm.ImageSize(), 14);
    EXPECT_EQ(dm.Bits(), info.data() + 40 + 1024);
    EXPECT_EQ(dm.GetPalette()[3], (TPalEntry{3, 252, 9, 0}));
    platform::TMemoryStream s2;
    dm.SaveToStream(s2);
    // The saved stream has full headers, the table, 2 bytes that align the offset to 1080, and 2
    // rows of 4 bytes.
    EXPECT_EQ(s2.Size(), 54 + 1024 + 2 + 8);
    TZBitmap other;
    other.MapExisting(mmMemory, dm.MappingName(), true);
    // Mapping the name again reaches the same caller-owned pixel buffer.
    EXPECT_EQ(other.Bits(), dm.Bits());
}

TEST_F(ZBitmapTest, CanvasDrawsIntoTheMappedPixels)
{
    // Canvas coordinates count from the top in both row orders, so the same rectangles are checked
    // for each.
    for (bool topDown : {true, false}) {
        TZBitmap b;
        b.CreateMemoryImage(4, 3, pf32bit, topDown);
        b.Fill(0);
        TZCanvas* c = b.GetCanvas();
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(b.HasGdiObject(2));
        c->fillRect(1, 0, 1, 1, QColor(255, 0, 0));
        c->fillRect(3, 2, 1, 1, QColor(0, 0, 255));
        // The pixels are read only after FreeCanvas.
        b.FreeCanvas(false);
        EXPECT_EQ(b.GetPixel(1, 0)[2], 255) << topDown;
        EXPECT_EQ(b.GetPixel(1, 0)[0], 0);
        EXPECT_EQ(b.GetPixel(3, 2)[0], 255) << topDown;
        EXPECT_EQ(b.GetPixel(0, 0)[2], 0);

        QImage target(6, 5, QImage::Format_RGB32);
        target.fill(Qt::black);
        {
            QPainter p(&target);
            // Drawn at (2,1), source pixel (1,0) lands on (3,1) and (3,2) on (5,3).
            DrawZBitmap(p, 2, 1, &b);
        }
        EXPECT_EQ(target.pixel(3, 1), qRgb(255, 0, 0)) << topDown;
        EXPECT_EQ(target.pixel(5, 3), qRgb(0, 0, 255)) << topDown;
    }
}

// Drawing a line and text on a bitmap of any format changes exactly the pixels
// the same drawing changes on a 32-bit QImage of the same colours, each to the
// colour table entry of the drawn colour; a 32-bit bitmap keeps its byte 3.
TEST_F(ZBitmapTest, CanvasOnEveryFormatMatchesA32BitDrawing)
{
    const int W = 48, H = 26;
    for (TPixelFormat pf : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit})
        for (bool topDown : {true, false}) {
            SCOPED_TRACE(std::to_string(int(pf)) + (topDown ? " top-down" : " bottom-up"));
            // Indexed formats get 2, 16 or 256 entries; the last entry is the pen colour and entry
            // 0 is black.
            const int entries = pf == pf1bit ? 2 : pf == pf4bit ? 16 : pf == pf8bit ? 256 : 0;
            TPalArray pal;
            for (int i = 0; i < entries; ++i)
                pal.push_back(TPalEntry{uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 5), 0});
            if (entries) {
                pal[0] = TPalEntry{0, 0, 0, 0};
                pal[size_t(entries) - 1] = TPalEntry{0, 0, 255, 0}; // red (white for 1 bit)
                if (entries == 2)
                    pal[1] = TPalEntry{255, 255, 255, 0};
            }
            TZBitmap b;
            b.CreateMemoryImage(W, H, pf, topDown, pal);
            // The reference QImage gets the same colours, and both are drawn without antialiasing,
            // so both drawings change the same pixels.
            QImage ref(W, H, QImage::Format_RGB32);
            std::vector<uint8_t> alpha(size_t(W * H));
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    if (entries) {
                        uint8_t index = uint8_t((x * 3 + y) % (entries - 1)); // never the pen's entry
                        b.SetPixel(x, y, &index);
                        const TPalEntry& e = pal[index];
                        ref.setPixel(x, y, qRgb(e.Red, e.Green, e.Blue));
                    } else {
                        uint8_t px[4] = {uint8_t(x * 5), uint8_t(y * 9), uint8_t(x + y), uint8_t(x * 7 + y * 3)};
                        std::memcpy(b.GetPixel(x, y), px, pf == pf32bit ? 4 : 3);
                        alpha[size_t(y * W + x)] = px[3];
                        ref.setPixel(x, y, qRgb(px[2], px[1], px[0]));
                    }
                }
            const QImage before = ref.copy();
            const QColor pen = entries == 2 ? QColor(255, 255, 255) : QColor(255, 0, 0);
            auto draw = [&](QPainter& p) {
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setRenderHint(QPainter::TextAntialiasing, false);
                QFont f = p.font();
                f.setPixelSize(14);
                f.setStyleStrategy(QFont::NoAntialias);
                p.setFont(f);
                p.setPen(pen);
                p.drawLine(2, 3, 45, 22);
                p.drawText(4, 20, "Ab");
            };
            {
                QPainter p(&ref);
                draw(p);
            }
            TZCanvas* c = b.GetCanvas();
            ASSERT_NE(c, nullptr);
            draw(*c);
            b.FreeCanvas(false);
            int changed = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    QRgb want = ref.pixel(x, y);
                    changed += want != before.pixel(x, y);
                    const uint8_t* px = b.GetPixel(x, y);
                    QRgb got = entries ? qRgb(pal[px[0]].Red, pal[px[0]].Green, pal[px[0]].Blue)
                                       : qRgb(px[2], px[1], px[0]);
                    ASSERT_EQ(got, want) << x << "," << y;
                    if (pf == pf32bit) {
                        // A 32-bit bitmap must keep the byte 3 written before drawing, even under
                        // the line and text.
                        ASSERT_EQ(px[3], alpha[size_t(y * W + x)]) << x << "," << y;
                    }
                }
            // More than 40 changed pixels make sure the drawing did something and that the
            // comparison is not between two untouched pictures.
            EXPECT_GT(changed, 40);
        }

    // A 4-bit bitmap has a handle too: an 8-bit copy of its pixels.
    TZBitmap four;
    four.CreateMemoryImage(3, 2, pf4bit, true);
    uint8_t seven = 7;
    four.SetPixel(1, 1, &seven);
    // The 4-bit image's handle is an 8-bit indexed copy, so pixel (1,1) reads index 7 and its
    // neighbour 0.
    QImage* h = four.GetHandle();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->pixelIndex(1, 1), 7);
    EXPECT_EQ(h->pixelIndex(0, 1), 0);

    // A read-only mapping has no canvas.
    TZBitmap rw;
    rw.CreateMemoryImage(2, 2, pf8bit, true);
    TZBitmap ro;
    ro.MapExisting(mmMemory, rw.MappingName(), true);
    // A read-only mapping gives no canvas.
    EXPECT_EQ(ro.GetCanvas(), nullptr);
}

TEST_F(ZBitmapTest, ExchangeWithQImage)
{
    QImage src(3, 2, QImage::Format_Indexed8);
    src.setColorTable({qRgb(10, 20, 30), qRgb(40, 50, 60)});
    src.fill(0);
    src.setPixel(2, 1, 1);
    TZBitmap b;
    // An indexed QImage becomes a bottom-up 8-bit bitmap, and qRgb(40,50,60) is stored as blue 60,
    // green 50, red 40.
    ZBitmapFromBitmap(&src, &b, mmMemory);
    EXPECT_EQ(b.PixelFormat(), pf8bit);
    EXPECT_FALSE(b.IsTopDown());
    EXPECT_EQ(b.GetPixel8(2, 1), 1);
    EXPECT_EQ(b.GetPalette()[1], (TPalEntry{60, 50, 40, 0}));
    QImage back;
    ZBitmapToBitmap(&back, &b);
    EXPECT_EQ(back.format(), QImage::Format_Indexed8);
    EXPECT_EQ(back.pixel(2, 1), qRgb(40, 50, 60));

    QImage rgb(2, 2, QImage::Format_RGB32);
    rgb.fill(qRgb(1, 2, 3));
    TZBitmap linked;
    // Linking an RGB32 image shares its pixels: byte 0 is blue (3), and a write through GetPixel
    // shows up in the QImage.
    linked.LinkBitmap(&rgb);
    ASSERT_TRUE(linked.HasImage());
    EXPECT_EQ(linked.GetPixel(1, 1)[0], 3);
    linked.GetPixel(0, 0)[1] = 99;
    EXPECT_EQ(qGreen(rgb.pixel(0, 0)), 99);
    rgb = QImage(5, 1, QImage::Format_RGB32);
    // After the QImage is replaced, BitmapChanged makes the link read the new size.
    linked.BitmapChanged();
    EXPECT_EQ(linked.Width(), 5);

    // A link to a picture that cannot be shared holds no image; mapping
    // another image afterwards forgets the link.
    QImage mono(4, 4, QImage::Format_MonoLSB);
    // A MonoLSB image cannot be linked: the object holds no image but keeps the link, and a later
    // MapExisting clears it.
    linked.LinkBitmap(&mono);
    EXPECT_FALSE(linked.HasImage());
    EXPECT_EQ(linked.LinkedBitmap(), &mono);
    TZBitmap named;
    named.CreateImage(mmMemory, "after-link", 2, 2, pf24bit, true);
    linked.MapExisting(mmMemory, "after-link", true);
    EXPECT_EQ(linked.LinkedBitmap(), nullptr);
    EXPECT_EQ(linked.GetHandle()->width(), 2);
    // Copying onto itself leaves the picture as it is.
    EXPECT_EQ(named.CopyTo(mmMemory, "", &named, nullptr, true), &named);
    EXPECT_EQ(named.Width(), 2);
}

} // namespace
