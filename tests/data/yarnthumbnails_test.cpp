// The thumbnail loaders of yarn and fabric files: the stored previews come
// back pixel for pixel, against Qt's own BMP reader on the same bytes.

#include "data/YarnFile.h"
#include "data/YarnThumbnails.h"
#include "imaging/Dib.h"
#include "platform/Stream.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace {

// Encodes an image as BMP bytes with Qt's writer; a failed save counts as a test failure, not an
// exception.
std::vector<uint8_t> BmpBytes(const QImage& img)
{
    QByteArray a;
    QBuffer b(&a);
    b.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&b, "BMP"));
    return {a.begin(), a.end()};
}

// A square 24-bit image whose red depends on x and the seed, green on y and the seed, and blue on
// x XOR y, each masked to a byte, so two seeds give different previews.
QImage Pattern(int side, int seed)
{
    QImage img(side, side, QImage::Format_RGB888);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            img.setPixel(x, y, qRgb((x * 7 + seed) & 255, (y * 13 + seed) & 255, (x ^ y) & 255));
    return img;
}

void Put(std::vector<uint8_t>& out, const std::vector<uint8_t>& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// A 24-byte file header: byte 0 is the word length 13, bytes 1 to 13 hold the format word, bytes
// 16 and 20 hold 123 and the rest are zero.
std::vector<uint8_t> Header(const char* word)
{
    std::vector<uint8_t> h(24, 0);
    h[0] = 13;
    std::memcpy(h.data() + 1, word, 13);
    h[16] = h[20] = 123;
    return h;
}

// A yarn file of Version with the two previews and a tail of other fields.
std::vector<uint8_t> YarnFile(int version, const std::vector<uint8_t>& small, const std::vector<uint8_t>& large)
{
    // After the header come the version byte, a 1, four bytes 1 to 4 and, above version 10, three
    // more bytes. For version 21 the small preview therefore starts at 24 + 2 + 4 + 3 = 33, the
    // offset the truncation tests build on. The 40-byte tail of 0x5A follows the previews.
    auto f = Header("FILFILEFORMAT");
    f.push_back(uint8_t(version));
    f.push_back(1);
    Put(f, {1, 2, 3, 4});
    if (version > 10)
        Put(f, {50, 128, 128});
    Put(f, small);
    Put(f, large);
    Put(f, std::vector<uint8_t>(40, 0x5A));
    return f;
}

std::vector<uint8_t> FabricFile(const std::vector<uint8_t>& small, const std::vector<uint8_t>& large)
{
    // Fabric files put the two previews straight after the header, followed by one byte.
    auto f = Header("KVFFILEFORMAT");
    Put(f, small);
    Put(f, large);
    f.push_back(32);
    return f;
}

// Qt's own reading of the same BMP, converted to RGB888 so it can be compared byte for byte.
QImage Reference(const std::vector<uint8_t>& bmp)
{
    QImage img;
    EXPECT_TRUE(img.loadFromData(bmp.data(), int(bmp.size()), "BMP"));
    return img.convertToFormat(QImage::Format_RGB888);
}

// Compares size, format and the first width × 3 bytes of each row, so line padding is ignored; it
// fits only 24-bit images such as those from Reference.
bool SamePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 3) != 0)
            return false;
    return true;
}

// Replaces the thumbnail message hook with one that records each text, and puts the old hook back
// on destruction. saved is initialised from the current hook before the constructor body swaps it.
// The lambda holds this, so the object must stay where it was built while the hook is set.
struct Messages {
    std::vector<std::string> shown;
    decltype(yarn::ShowThumbnailMessage) saved = yarn::ShowThumbnailMessage;
    Messages()
    {
        yarn::ShowThumbnailMessage = [this](const std::string& t) { shown.push_back(t); };
    }
    ~Messages() { yarn::ShowThumbnailMessage = saved; }
};

} // namespace

TEST(YarnThumbnails, PreviewsOfVersion10And11AndFabricFilesComeBackPixelForPixel)
{
    testsupport::TempDir dir;
    const auto small = BmpBytes(Pattern(32, 1));
    const auto large = BmpBytes(Pattern(123, 77));
    const QImage refSmall = Reference(small), refLarge = Reference(large);
    Messages m;
    // Version 10 has no three extra bytes, while 11 and 21 have them; all three must find the same
    // previews.
    for (int version : {10, 11, 21}) {
        const std::string name = dir.File("v" + std::to_string(version) + ".fil");
        testsupport::WriteFile(name, YarnFile(version, small, large));
        QImage s, l;
        EXPECT_TRUE(yarn::LoadYarnThumbnail(name, true, s));
        EXPECT_TRUE(yarn::LoadYarnThumbnail(name, false, l));
        EXPECT_TRUE(SamePixels(s, refSmall)) << version;
        EXPECT_TRUE(SamePixels(l, refLarge)) << version;
    }
    const std::string kvf = dir.File("f.kvf");
    testsupport::WriteFile(kvf, FabricFile(small, large));
    QImage s, l;
    EXPECT_TRUE(yarn::LoadWeaveThumbnail(kvf, true, s));
    EXPECT_TRUE(yarn::LoadWeaveThumbnail(kvf, false, l));
    EXPECT_TRUE(SamePixels(s, refSmall));
    EXPECT_TRUE(SamePixels(l, refLarge));
    // No message is shown for any good file.
    EXPECT_TRUE(m.shown.empty());
}

TEST(YarnThumbnails, ThirtyTwoBitPreviewsAsTheYarnWriterStoresThemKeepTheirColours)
{
    // The writer stores 32-bit previews whose fourth byte is not alpha (zero).
    imaging::TDibImage dib;
    ASSERT_TRUE(imaging::NewDib32(&dib, 32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = dib.ScanLine(y) + 4 * x;
            // Blue is x·8, green is y·8, red is 200 and the fourth byte is zero.
            p[0] = uint8_t(x * 8), p[1] = uint8_t(y * 8), p[2] = 200, p[3] = 0;
        }
    platform::TMemoryStream m;
    dib.SaveToStream(m, true);
    yarn::TYarnFileData d;
    // The same bytes serve as both previews, and WriteYarnFileData lays out the rest of the file.
    d.SmallPreview = m.Bytes();
    d.LargePreview = m.Bytes();
    platform::TMemoryStream file;
    yarn::WriteYarnFileData(file, d);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("a.fil"), file.Bytes());
    QImage img;
    ASSERT_TRUE(yarn::LoadYarnThumbnail(dir.File("a.fil"), true, img));
    ASSERT_EQ(img.size(), QSize(32, 32));
    EXPECT_EQ(img.format(), QImage::Format_RGB888);
    // The stored bytes come back as red 200, green 9·8 = 72 and blue 5·8 = 40.
    EXPECT_EQ(img.pixel(5, 9), qRgb(200, 9 * 8, 5 * 8));
}

TEST(YarnThumbnails, DamagedHeadersGiveBlankPicturesAndTruncatedFilesFailBySize)
{
    testsupport::TempDir dir;
    const auto small = BmpBytes(Pattern(32, 1));
    const auto large = BmpBytes(Pattern(123, 77));
    Messages m;

    // A wrong format word: blank 24-bit pictures of the asked size, no message.
    auto damaged = YarnFile(21, small, large);
    // Index 3 is the third letter of the format word, which follows the length byte.
    damaged[3] = 'X';
    testsupport::WriteFile(dir.File("bad.fil"), damaged);
    // The same damaged bytes serve as a fabric file, so both loaders see a wrong word.
    testsupport::WriteFile(dir.File("bad.kvf"), damaged);
    for (bool isSmall : {true, false}) {
        const int side = isSmall ? 32 : 123;
        QImage y, w;
        EXPECT_FALSE(yarn::LoadYarnThumbnail(dir.File("bad.fil"), isSmall, y));
        EXPECT_FALSE(yarn::LoadWeaveThumbnail(dir.File("bad.kvf"), isSmall, w));
        for (const QImage& img : {y, w}) {
            EXPECT_EQ(img.size(), QSize(side, side));
            EXPECT_EQ(img.depth(), 24);
            // The blank pictures are white.
            EXPECT_EQ(img.pixel(side / 2, side / 2), qRgb(255, 255, 255));
        }
    }
    EXPECT_TRUE(m.shown.empty());

    // Cut inside the first preview: small shows the message and stays empty;
    // large raises and shows nothing.
    auto cut = YarnFile(21, small, large);
    // The 33 bytes of header and fields, plus half the small preview.
    cut.resize(24 + 2 + 4 + 3 + small.size() / 2);
    const std::string name = dir.File("cut.fil");
    testsupport::WriteFile(name, cut);
    QImage s;
    EXPECT_FALSE(yarn::LoadYarnThumbnail(name, true, s));
    EXPECT_TRUE(s.isNull());
    ASSERT_EQ(m.shown.size(), 1u);
    EXPECT_EQ(m.shown[0], "Cannot display " + name);
    QImage l;
    // Reading the large preview after a cut small one throws and adds no message.
    EXPECT_THROW(yarn::LoadYarnThumbnail(name, false, l), std::exception);
    EXPECT_EQ(m.shown.size(), 1u);

    // Cut inside the second: the small preview is whole.
    cut = YarnFile(21, small, large);
    // The file is cut 100 bytes into the large preview, after a whole small one.
    cut.resize(24 + 2 + 4 + 3 + small.size() + 100);
    testsupport::WriteFile(name, cut);
    EXPECT_TRUE(yarn::LoadYarnThumbnail(name, true, s));
    EXPECT_THROW(yarn::LoadYarnThumbnail(name, false, l), std::exception);

    // A missing fabric file: blank large, a raise for small; a missing yarn
    // file: the message in small.
    QImage w;
    EXPECT_FALSE(yarn::LoadWeaveThumbnail(dir.File("none.kvf"), false, w));
    EXPECT_EQ(w.size(), QSize(123, 123));
    // For the fabric loader, a missing file gives a blank 123 × 123 large picture but throws for
    // the small one; the yarn loader shows its message instead, the second one in total.
    EXPECT_THROW(yarn::LoadWeaveThumbnail(dir.File("none.kvf"), true, w), std::exception);
    EXPECT_FALSE(yarn::LoadYarnThumbnail(dir.File("none.fil"), true, s));
    EXPECT_EQ(m.shown.size(), 2u);
}

TEST(YarnThumbnails, APreviewClaimingAHugeRunLengthPictureIsRefused)
{
    // A tiny RLE8 BMP that declares 30000 x 30000 pixels.
    std::vector<uint8_t> bmp(14 + 40 + 1024 + 4, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    const uint32_t size = uint32_t(bmp.size()), off = 14 + 40 + 1024;
    std::memcpy(&bmp[2], &size, 4);
    std::memcpy(&bmp[10], &off, 4);
    // Compression 1 is RLE8 in the BMP format, and the image size is the 4 data bytes.
    const uint32_t hs = 40, comp = 1, sizeImage = 4;
    const int32_t side = 30000;
    const uint16_t planes = 1, bits = 8;
    std::memcpy(&bmp[14], &hs, 4);
    std::memcpy(&bmp[18], &side, 4);
    std::memcpy(&bmp[22], &side, 4);
    std::memcpy(&bmp[26], &planes, 2);
    std::memcpy(&bmp[28], &bits, 2);
    std::memcpy(&bmp[30], &comp, 4);
    std::memcpy(&bmp[34], &sizeImage, 4);
    bmp[bmp.size() - 3] = 1; // end of bitmap: 00 01
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("rle.fil"), YarnFile(21, bmp, bmp));
    Messages m;
    QImage s;
    // 30000 × 30000 would be 900 million pixels from 4 data bytes; the loader must refuse the
    // preview with one message.
    EXPECT_FALSE(yarn::LoadYarnThumbnail(dir.File("rle.fil"), true, s));
    EXPECT_EQ(m.shown.size(), 1u);
}
