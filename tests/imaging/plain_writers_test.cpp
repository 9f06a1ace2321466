// The simple picture writers, read back by an independent reader (Pillow).

#include "imaging/PlainPictureWriters.h"

#include "TestSupport.h"
#include "imaging/Bitmap32.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>

using namespace imaging;

namespace {

// 131 x 5: odd width (row padding), a run longer than 63 bytes, bytes of 192
// and more standing alone, greys on both sides of 128.
TBitmap32 TestPicture()
{
    TBitmap32 p(131, 5);
    for (int32_t y = 0; y < p.Height(); ++y)
        for (int32_t x = 0; x < p.Width(); ++x) {
            // The first 70 reds are all 200, one run longer than 63 bytes; past that the value
            // wraps mod 256, e.g. x=100, y=0 gives 700 mod 256 = 188.
            const uint8_t r = x < 70 ? 200 : uint8_t(x * 7 + y * 13);
            const uint8_t g = uint8_t((x * 3) ^ (y * 50));
            const uint8_t b = uint8_t(255 - x);
            // Alpha is x, from 0 to 130; the reference file and the script compare only red, green
            // and blue.
            p.SetPixel(x, y, Color32(r, g, b, uint8_t(x)));
        }
    return p;
}

TEST(PlainPictureWriters, PillowReadsEveryFormatBack)
{
    testsupport::TempDir tmp;
    const TBitmap32 pic = TestPicture();
    // Reference bytes are row-major RGB with alpha dropped, the layout the script reads with
    // Image.frombytes at 131 x 5.
    std::vector<uint8_t> rgb;
    for (int32_t y = 0; y < pic.Height(); ++y)
        for (int32_t x = 0; x < pic.Width(); ++x)
            rgb.insert(rgb.end(), {RedComponent(pic.Pixel(x, y)), GreenComponent(pic.Pixel(x, y)),
                                   BlueComponent(pic.Pixel(x, y))});
    testsupport::WriteFile(tmp.File("ref.rgb"), rgb);

    // Each file is opened in the script with an explicit format list, so the odd .pxm extension
    // still reads as PPM.
    const std::pair<const char*, TPlainPictureFormat> files[] = {
        {"os2.bmp", TPlainPictureFormat::Os2Bmp}, {"p.pcx", TPlainPictureFormat::Pcx},
        {"p.tga", TPlainPictureFormat::Tga},      {"p.pxm", TPlainPictureFormat::Ppm},
        {"p.pgm", TPlainPictureFormat::Pgm},      {"p.pbm", TPlainPictureFormat::Pbm}};
    for (const auto& [name, format] : files)
        ASSERT_TRUE(SavePlainPicture(tmp.File(name), pic, format, 76, 80)) << name;

    // The OS/2 file is the 12-byte core header kind.
    const auto os2 = testsupport::ReadFile(tmp.File("os2.bmp"));
    ASSERT_GT(os2.size(), 26u);
    // Byte 14 starts the header size field after the 14-byte file header, so 12 marks the core
    // header; 14 + 12 gives the 26 bytes before the pixels.
    EXPECT_EQ(os2[14], 12);
    EXPECT_EQ(os2.size(), 26u + 396u * 5u); // 131 * 3 = 393, padded to 396

    if (!std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3 to run Pillow";
    // The script exits with 77 when Pillow cannot be imported. It prints the names that differ,
    // allows PGM greys within 1 of Pillow's own grey conversion, and checks PBM pixels only where
    // the grey is more than 1 away from 128.
    const char* script = R"(
import sys
try:
    from PIL import Image, BmpImagePlugin, PcxImagePlugin, TgaImagePlugin, PpmImagePlugin
except ImportError:
    sys.exit(77)
d = sys.argv[1]
ref = Image.frombytes("RGB", (131, 5), open(d + "/ref.rgb", "rb").read())
bad = []
formats = {"os2.bmp": "BMP", "p.pcx": "PCX", "p.tga": "TGA", "p.pxm": "PPM"}
for n, fmt in formats.items():
    im = Image.open(d + "/" + n, formats=[fmt])
    if im.size != (131, 5) or im.convert("RGB").tobytes() != ref.tobytes():
        bad.append(n)
if Image.open(d + "/p.pcx").info.get("dpi") != (76, 80):
    bad.append("pcx dpi")
grey = ref.convert("L")
g = Image.open(d + "/p.pgm", formats=["PPM"])
if g.mode != "L" or any(abs(a - b) > 1 for a, b in zip(g.tobytes(), grey.tobytes())):
    bad.append("p.pgm")
b = Image.open(d + "/p.pbm", formats=["PPM"])
if b.mode != "1":
    bad.append("pbm mode")
for (px, gv) in zip(b.convert("L").getdata(), grey.getdata()):
    if abs(gv - 128) > 1 and (px == 0) != (gv < 128):
        bad.append("p.pbm"); break
print(" ".join(bad))
sys.exit(1 if bad else 0)
)";
    QProcess py;
    py.start("/usr/bin/python3", QStringList{"-c", script, QString::fromStdString(tmp.Path())});
    // A script that runs longer than 60 seconds fails here instead of hanging the test.
    ASSERT_TRUE(py.waitForFinished(60000));
    if (py.exitCode() == 77)
        GTEST_SKIP() << "Pillow is not installed";
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardOutput().toStdString()
                                << py.readAllStandardError().toStdString();
}

TEST(PlainPictureWriters, RefusalsLeaveTheOldFileWhole)
{
    testsupport::TempDir tmp;
    const std::string name = tmp.File("keep.tga");
    // Each refused save below must leave these three bytes unchanged.
    testsupport::WriteFile(name, {1, 2, 3});
    std::vector<uint8_t> bytes;

    // Empty pictures, and pictures too wide for a format's 16-bit sizes.
    const TBitmap32 empty;
    // A width of 70000 is above 65535, too big for a 16-bit size field; PBM writes its size as
    // text, so its case expects success.
    const TBitmap32 wide(70000, 1);
    struct Case { const TBitmap32* pic; TPlainPictureFormat format; bool ok; };
    const Case cases[] = {{&empty, TPlainPictureFormat::Tga, false},   {&empty, TPlainPictureFormat::Ppm, false},
                          {&wide, TPlainPictureFormat::Tga, false},    {&wide, TPlainPictureFormat::Os2Bmp, false},
                          {&wide, TPlainPictureFormat::Pcx, false},    {&wide, TPlainPictureFormat::Pbm, true}};
    for (const Case& c : cases) {
        // The encoder gives the same refusal in memory, before any file is touched.
        EXPECT_EQ(EncodePlainPicture(*c.pic, c.format, 0, 0, bytes), c.ok) << int(c.format);
        if (!c.ok) {
            EXPECT_FALSE(SavePlainPicture(name, *c.pic, c.format, 0, 0));
            EXPECT_EQ(testsupport::ReadFile(name), (std::vector<uint8_t>{1, 2, 3}));
        }
    }
    // A folder that does not exist.
    EXPECT_FALSE(SavePlainPicture(tmp.File("no/such/dir.ppm"), TestPicture(), TPlainPictureFormat::Ppm, 0, 0));
    // The bilevel map packs 8 pixels a byte, rows ending on a byte.
    ASSERT_TRUE(EncodePlainPicture(wide, TPlainPictureFormat::Pbm, 0, 0, bytes));
    // One 70000-pixel row packs into 70000 / 8 = 8750 bytes after the text header.
    EXPECT_EQ(bytes.size(), std::string("P4\n70000 1\n").size() + 8750u);
}

} // namespace
