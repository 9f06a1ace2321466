// BMP files made by other writers (Pillow, ImageMagick, and by hand from the
// published layout; see data/bmp/make_fixtures.py) load with the pixels that an
// independent decoder gives, and what we write is read back by that decoder.

#include "TestSupport.h"
#include "imaging/Dib.h"
#include "platform/Stream.h"

#include <QImage>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace imaging;

namespace {

// One fixture per file pair: name is the base of both the .bmp and the .rgb file, and bits and
// topDown are the expected format after loading.
struct Fixture {
    const char* name;
    int bits;
    uint32_t compression; // as loaded
    bool topDown;
    int tolerance;        // decoders widen 5- and 6-bit channels differently
};

// Every fixture is 13 x 7. The core ones load with a 40-byte header like the rest, so core headers
// are converted on loading.
const Fixture kFixtures[] = {
    {"pal1", 1, BI_RGB, false, 0},         {"pal4", 4, BI_RGB, false, 0},
    {"pal8", 8, BI_RGB, false, 0},         {"rle4", 4, BI_RLE4, false, 0},
    {"rle8", 8, BI_RLE8, false, 0},        {"rgb555", 16, BI_RGB, false, 8},
    {"rgb565", 16, BI_BITFIELDS, false, 8}, {"rgb24", 24, BI_RGB, false, 0},
    {"bgra32", 32, BI_RGB, false, 0},      {"bitfields32", 32, BI_BITFIELDS, false, 0},
    {"topdown32", 32, BI_RGB, true, 0},    {"core8", 8, BI_RGB, false, 0},
    {"core24", 24, BI_RGB, false, 0},
};

constexpr int W = 13, H = 7;

// A .bmp file holds the picture; the matching .rgb file holds the independent decoder's pixels as
// red, green, blue bytes, top row first.
std::string Bmp(const char* name) { return testsupport::DataPath(std::string("imaging/data/bmp/") + name + ".bmp"); }
std::string Ref(const char* name) { return testsupport::DataPath(std::string("imaging/data/bmp/") + name + ".rgb"); }

// ExpectPixels goes through CopyToBitmap, so what is checked is the colour the QImage shows. Each
// channel may differ by at most the tolerance, and the first mismatch stops the check.
void ExpectPixels(TDibImage& dib, const std::vector<uint8_t>& ref, int tolerance, const char* name)
{
    QImage img;
    ASSERT_TRUE(dib.CopyToBitmap(img)) << name;
    ASSERT_EQ(img.width(), W);
    ASSERT_EQ(img.height(), H);
    // 13 * 7 pixels of 3 bytes are 273 bytes.
    ASSERT_EQ(ref.size(), size_t(W * H * 3));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            QRgb p = img.pixel(x, y);
            const uint8_t* e = &ref[3 * (y * W + x)];
            ASSERT_LE(std::abs(qRed(p) - e[0]), tolerance) << name << " at " << x << "," << y;
            ASSERT_LE(std::abs(qGreen(p) - e[1]), tolerance) << name << " at " << x << "," << y;
            ASSERT_LE(std::abs(qBlue(p) - e[2]), tolerance) << name << " at " << x << "," << y;
        }
}

} // namespace

TEST(DibFixtures, LoadWithTheIndependentDecodersPixels)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const auto ref = testsupport::ReadFile(Ref(f.name));
        TDibImage dib;
        ASSERT_TRUE(dib.LoadFromFile(Bmp(f.name), 0));
        EXPECT_EQ(dib.GetWidth(), W);
        EXPECT_EQ(dib.GetHeight(), H);
        EXPECT_EQ(dib.GetBitCount(), f.bits);
        EXPECT_EQ(dib.InfoHeader->biCompression, f.compression);
        EXPECT_EQ(dib.InfoHeader->biSize, 40u);
        EXPECT_EQ(dib.IsTopDown(), f.topDown);
        // A top-down picture starts at Bits and steps forward.
        if (f.topDown) {
            EXPECT_EQ(dib.TopRow, dib.Bits);
            EXPECT_GT(dib.RowStep, 0);
        }
        // A run-length picture has no fixed rows, so RowStep stays 0 until Decompress expands it
        // to plain rows.
        if (f.compression == BI_RLE8 || f.compression == BI_RLE4) {
            EXPECT_EQ(dib.RowStep, 0);
            ASSERT_TRUE(dib.Decompress());
            EXPECT_EQ(dib.InfoHeader->biCompression, BI_RGB);
        }
        ExpectPixels(dib, ref, f.tolerance, f.name);

        // The same bytes from memory and from a stream give the same picture.
        const auto bytes = testsupport::ReadFile(Bmp(f.name));
        TDibImage mem;
        ASSERT_TRUE(mem.LoadFromMemory(bytes.data(), bytes.size()));
        platform::TMemoryStream ms(bytes);
        TDibImage str;
        ASSERT_TRUE(str.LoadFromStream(ms, 0));
        // Loading from a stream must consume exactly the file's bytes.
        EXPECT_EQ(ms.Position(), int64_t(bytes.size()));
        // Decompress is called whatever the format; only the pixels compared afterwards matter.
        mem.Decompress();
        str.Decompress();
        ExpectPixels(mem, ref, f.tolerance, f.name);
        ExpectPixels(str, ref, f.tolerance, f.name);
    }
    // The fourth byte of a 32-bit picture is kept as stored (Pillow wrote the alpha).
    TDibImage dib;
    ASSERT_TRUE(dib.LoadFromFile(Bmp("bgra32"), 0));
    // Fourth byte of pixel 5 in picture row 2: (5 * 13 + 2 * 7) % 256 is 79.
    EXPECT_EQ(dib.ScanLine(2)[4 * 5 + 3], (5 * 13 + 2 * 7) % 256);

    TDibImage refused;
    // A file the loader refuses leaves no image behind.
    EXPECT_FALSE(refused.LoadFromFile(Bmp("v5_refused"), 0));
    EXPECT_FALSE(refused.HasImage());
}

TEST(DibFixtures, WrittenFilesOpenInOtherDecoders)
{
    testsupport::TempDir tmp;
    QStringList names;
    for (const Fixture& f : kFixtures) {
        TDibImage dib;
        ASSERT_TRUE(dib.LoadFromFile(Bmp(f.name), 0)) << f.name;
        // Run-length pictures are written as held; Pillow's reader does not
        // follow deltas, so the 4-bit one is checked expanded.
        if (std::string(f.name) == "rle4") {
            ASSERT_TRUE(dib.Decompress());
        }
        // Each fixture is written again, into a temporary folder, under its own name.
        ASSERT_TRUE(dib.SaveToFile(tmp.File(std::string(f.name) + ".bmp")));
        // Qt reads every file we write.
        QImage q(QString::fromStdString(tmp.File(std::string(f.name) + ".bmp")), "BMP");
        ASSERT_FALSE(q.isNull()) << f.name;
        EXPECT_EQ(q.width(), W);
        names << f.name;
    }
    // Without python3 the Qt checks above still count and only the Pillow check is skipped.
    if (!std::filesystem::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no /usr/bin/python3 to run Pillow";
    // The script exits with 77 when PIL is missing and with 1 when any written file differs from
    // its .rgb reference by more than the tolerance.
    const char* script = R"(
import sys
try:
    from PIL import Image
except ImportError:
    sys.exit(77)
out, data, names = sys.argv[1], sys.argv[2], sys.argv[3:]
tol = {"rgb555": 8, "rgb565": 8}
bad = 0
for n in names:
    im = Image.open(out + "/" + n + ".bmp").convert("RGB").tobytes()
    ref = open(data + "/" + n + ".rgb", "rb").read()
    if len(im) != len(ref) or any(abs(a - b) > tol.get(n, 0) for a, b in zip(im, ref)):
        print("mismatch", n); bad += 1
sys.exit(1 if bad else 0)
)";
    QProcess p;
    // Arguments after the script: the folder of written files, the data folder, then each fixture
    // name.
    QStringList args{"-c", script, QString::fromStdString(tmp.Path()),
                     QString::fromStdString(testsupport::DataPath("imaging/data/bmp"))};
    args << names;
    p.start("/usr/bin/python3", args);
    // Waits up to 60 seconds for the script.
    ASSERT_TRUE(p.waitForFinished(60000));
    // The script's 77 means PIL was not found, so the test is skipped instead of failed.
    if (p.exitCode() == 77)
        GTEST_SKIP() << "Pillow is not installed";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();
}
