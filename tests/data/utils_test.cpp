/*
 * Tests for the data module's free helpers: byte conversions of percentages and Lab a/b values,
 * repeat counting, deleting files by mask, making temporary names, system queries, the alpha-200
 * pixel rule, drawing and cursor helpers, copies between 32-bit bitmaps and DIBs, named resources,
 * and reading blob fields. Files are made under testsupport::TempDir folders. TemporaryNames
 * changes the process-wide TMPDIR and imaging::PixTempFolder, and puts both back before it
 * returns, so later tests see the old values.
 */
#include "TestSupport.h"
#include "data/DM.h"
#include "data/Utils.h"
#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"
#include "imaging/ZBitMap.h"
#include "resources/Cursors.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSqlField>

#include <filesystem>
#include <sys/stat.h>

using namespace data;
namespace fs = std::filesystem;

namespace {
// Writes three bytes, and with readOnly sets mode 0444, so the deletion test can tell read-only
// files apart.
void Touch(const std::string& path, bool readOnly = false)
{
    testsupport::WriteFile(path, {1, 2, 3});
    if (readOnly)
        ::chmod(path.c_str(), 0444);
}
} // namespace

TEST(Utils, LabBytes)
{
    // Each expected byte is x × 255 / 100 rounded, with the halves going up: 50 gives 127.5 → 128,
    // 90 gives 229.5 → 230, and 10 gives 25.5 → 26.
    struct { long double x; int64_t want; } percent[] = {{0, 0}, {50, 128}, {90, 230}, {100, 255}, {10, 26}};
    for (auto c : percent)
        EXPECT_EQ(PercentToByte(c.x), c.want) << double(c.x);
    // Each expected byte is x + 128 rounded half to even: 0.5 gives 128.5 → 128, -0.5 gives 127.5
    // → 128, and 1.5 gives 129.5 → 130. The range ends -128 and 127 map to 0 and 255.
    struct { long double x; int64_t want; } ab[] = {{0.5L, 128}, {-0.5L, 128}, {1.5L, 130}, {-128, 0}, {127, 255}};
    for (auto c : ab)
        EXPECT_EQ(ABToByte(c.x), c.want) << double(c.x);
}

TEST(Utils, CountRepeats)
{
    using V = std::vector<std::string>;
    V abab{"A", "B", "A", "B", "A"};
    // In every case shown the result is at least 1, even for an empty list, a Len of 0 or below,
    // or a group that never repeats. For {"A","A","A","C"} with Len 1, the copies at 1 and 2 match
    // and C stops the count at 3.
    struct { V values; V group; int limit, len, want; } cases[] = {
        {abab, {"A", "B"}, 5, 2, 2},           // a third copy would end past Limit
        {{"A", "B", "A", "B"}, {"A", "B"}, 4, 2, 2},
        {{"A", "A", "A", "C"}, {"A"}, 4, 1, 3},
        {{"X", "B", "A", "B"}, {"A", "B"}, 4, 2, 2}, // the first copy is not compared
        {abab, {"A", "B"}, 100, 2, 2},          // Limit past the values
        {abab, {"A", "B"}, 5, 0, 1},            // Len 0
        {abab, {"A", "B"}, 5, -3, 1},
        {abab, {"A"}, 5, 2, 1},                 // Group shorter than Len: Len 1
        {{}, {"A"}, 5, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountRepeats(c.values, c.group, c.limit, c.len), c.want) << c.limit << " " << c.len;
}

TEST(Utils, DeleteFilesByMask)
{
    // The tree holds a same-named file beside the folder, a hidden file, a file of another
    // extension, two read-only files, two levels of subfolders, and a symlink pointing out of the
    // tree.
    testsupport::TempDir dir;
    std::string d = dir.Path() + "/";
    fs::create_directories(d + "temp/sub/deeper");
    fs::create_directories(d + "outside");
    Touch(d + "temp.bmp");              // in the parent: must survive a folder given without "/"
    Touch(d + "temp/a.bmp");
    Touch(d + "temp/.hidden.bmp");
    Touch(d + "temp/keep.tmp");
    Touch(d + "temp/JQW12.bmp", true);
    Touch(d + "temp/locked.bmp", true);
    Touch(d + "temp/sub/b.bmp");
    Touch(d + "temp/sub/deeper/c.bmp");
    Touch(d + "outside/x.bmp");
    // The link leads to a folder holding a matching file, so a recursive pass that followed links
    // would delete outside/x.bmp.
    fs::create_symlink(d + "outside", d + "temp/sub/link");

    DeleteFilesByMask(d + "temp", "*.bmp", false); // no trailing separator: nothing
    EXPECT_TRUE(fs::exists(d + "temp.bmp"));
    EXPECT_TRUE(fs::exists(d + "temp/a.bmp"));

    // Without recursion only the files directly inside temp/ are matched, so sub/b.bmp survives
    // this pass.
    DeleteFilesByMask(d + "temp/", "*.bmp", false);
    EXPECT_TRUE(fs::exists(d + "temp.bmp"));
    EXPECT_FALSE(fs::exists(d + "temp/a.bmp"));
    EXPECT_FALSE(fs::exists(d + "temp/.hidden.bmp"));
    EXPECT_FALSE(fs::exists(d + "temp/JQW12.bmp")); // read-only, but one of ours
    EXPECT_TRUE(fs::exists(d + "temp/locked.bmp")); // read-only: stays
    EXPECT_TRUE(fs::exists(d + "temp/keep.tmp"));
    EXPECT_TRUE(fs::exists(d + "temp/sub/b.bmp"));

    // The recursive pass also removes subfolders that become empty, but keeps a folder that still
    // holds something.
    DeleteFilesByMask(d + "temp/", "*.bmp", true);
    EXPECT_FALSE(fs::exists(d + "temp/sub/b.bmp"));
    EXPECT_FALSE(fs::exists(d + "temp/sub/deeper"));  // emptied and removed
    EXPECT_TRUE(fs::exists(d + "outside/x.bmp"));     // the link was not followed
    EXPECT_TRUE(fs::exists(d + "temp/sub"));          // still holds the link
    EXPECT_TRUE(fs::exists(d + "temp/keep.tmp"));
    ::chmod((d + "temp/locked.bmp").c_str(), 0644);
}

TEST(Utils, TemporaryNames)
{
    testsupport::TempDir dir;
    // TMPDIR is process-wide, so its old value is saved here and restored, or unset, at the end.
    std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", dir.Path().c_str(), 1);

    std::string a, b;
    MakeTempFabricName(a);
    MakeTempFabricName(b);
    EXPECT_NE(a, b);
    // "KVF-", 36 characters of GUID (upper-case hexadecimal, hyphens at 8,
    // 13, 18, 23), ".tmp".
    std::string base = fs::path(a).filename().string();
    // The name is 44 characters: a 4-character prefix, a 36-character GUID, and a 4-character
    // extension.
    ASSERT_EQ(base.size(), 4u + 36u + 4u) << a;
    EXPECT_EQ(base.substr(0, 4), "KVF-");
    EXPECT_EQ(base.substr(40), ".tmp");
    for (size_t i = 0; i < 36; ++i) {
        char c = base[4 + i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ(c, '-') << a;
        else
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a;
    }
    EXPECT_EQ(fs::path(a).parent_path(), fs::path(dir.Path()));
    EXPECT_TRUE(fs::exists(a)); // created exclusively, so the name is ours

    // The folder of temporary pictures, when set, takes the fabric names, with
    // or without its trailing separator.
    testsupport::TempDir pix;
    // PixTempFolder is a global, so it is saved and restored around the loop.
    std::string savedPix = imaging::PixTempFolder;
    // The same folder is given once without and once with a trailing "/". Neither form may produce
    // a doubled separator.
    for (std::string folder : {pix.Path(), pix.Path() + "/"}) {
        imaging::PixTempFolder = folder;
        std::string c;
        MakeTempFabricName(c);
        EXPECT_EQ(fs::path(c).parent_path(), fs::path(pix.Path())) << c;
        EXPECT_EQ(c.find("//"), std::string::npos) << c;
    }
    imaging::PixTempFolder = savedPix;

    std::string y;
    MakeTempYarnName(y);
    std::string ybase = fs::path(y).filename().string();
    EXPECT_EQ(ybase.substr(0, 3), "KVF");
    EXPECT_EQ(ybase.substr(ybase.size() - 4), ".fmp");
    // The yarn name allows one to four characters between the 36-character GUID and ".fmp", so its
    // length lies between 44 and 47.
    EXPECT_GE(ybase.size(), 3u + 36u + 1u + 4u);
    EXPECT_LE(ybase.size(), 3u + 36u + 4u + 4u);
    EXPECT_TRUE(fs::exists(y));

    std::string t;
    SystemTempFolder(t);
    // SystemTempFolder follows TMPDIR and ends with "/", unlike GetSystemFolder below.
    EXPECT_EQ(t, dir.Path() + "/");

    if (saved.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", saved.c_str(), 1);
}

TEST(Utils, SystemValues)
{
    EXPECT_GE(DetectProcessorCount(), 1);
    EXPECT_GT(LargestFreeBlockMB(), 0);
    std::string f;
    GetSystemFolder(f);
    EXPECT_FALSE(f.empty());
    // The system folder is returned without a trailing separator.
    EXPECT_NE(f.back(), '/');
}

TEST(Utils, PixelRoutines)
{
    // FixAlpha200 keeps the RGB bytes and rewrites only the alpha: exactly 200 becomes 0, while
    // 199 and 0 both become 255.
    QImage img(3, 1, QImage::Format_ARGB32);
    uint32_t* p = reinterpret_cast<uint32_t*>(img.scanLine(0));
    p[0] = 0xC7123456; // alpha 199
    p[1] = 0xC8123456; // alpha 200
    p[2] = 0x00ABCDEF;
    FixAlpha200(img);
    p = reinterpret_cast<uint32_t*>(img.scanLine(0));
    EXPECT_EQ(p[0], 0xFF123456u);
    EXPECT_EQ(p[1], 0x00123456u);
    EXPECT_EQ(p[2], 0xFFABCDEFu);

    uint32_t target = 0x11111111;
    // With the third argument 0, a source whose alpha byte is 0 leaves the target alone, while one
    // with alpha 1 replaces it whole.
    TDM::CombineOpaquePixel(0x00FFFFFF, target, 0);
    EXPECT_EQ(target, 0x11111111u);
    TDM::CombineOpaquePixel(0x01000000, target, 0);
    EXPECT_EQ(target, 0x01000000u);
}

TEST(Utils, DrawingHelpers)
{
    QImage canvas(100, 60, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QImage sym(30, 25, QImage::Format_RGB32);
    sym.fill(Qt::red);
    std::vector<QPixmap> list{QPixmap::fromImage(sym)};
    {
        QPainter painter(&canvas);
        DrawImageListCentered(painter, QRect(10, 10, 51, 40), list, 0); // x 10 + 21 / 2 = 20, y 10 + 15 / 2 = 17
        // Index 5 is past the one-image list, so the call draws nothing and must not fail.
        DrawImageListCentered(painter, QRect(0, 0, 10, 10), list, 5);   // no such image
    }
    // The 30 × 25 image placed at (20, 17) covers x 20..49 and y 17..41, so (19, 17) and (50, 42)
    // lie just outside it.
    EXPECT_EQ(canvas.pixel(20, 17), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(19, 17), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(49, 41), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(50, 42), qRgb(255, 255, 255));

    // In the $00BBGGRR order, 0x00336699 means red 0x99, green 0x66 and blue 0x33, which is what
    // the chip pixel is checked against.
    MakeColorDragCursor(0x00336699); // $00BBGGRR
    ASSERT_TRUE(resources::HasScreenCursor(999));
    QCursor c = resources::ScreenCursor(999);
    EXPECT_EQ(c.hotSpot(), QPoint(18, 18));
    QImage pic = c.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(pic.pixel(16, 16), qRgba(0x99, 0x66, 0x33, 255)); // the chip takes the colour
    EXPECT_EQ(qAlpha(pic.pixel(31, 0)), 0);                     // outside the mask

    QImage fiber;
    // An unknown resource name throws std::runtime_error rather than leaving the image empty.
    EXPECT_THROW(LoadImageResource("NO SUCH PICTURE", fiber), std::runtime_error);
}

TEST(Utils, BitmapCopies)
{
    // Every pixel has alpha 0xC8 (200) and a low byte of y × 16 + x, so each position can be
    // recognised.
    imaging::TBitmap32 src(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            src.SetPixel(x, y, 0xC8000000u | uint32_t(y * 16 + x));
    // This copy is kept because Bitmap32ToDib turns the source's rows over.
    imaging::TBitmap32 original = src;

    imaging::TDibImage dib;
    ASSERT_TRUE(Bitmap32ToDib(src, dib));
    EXPECT_EQ(dib.GetBitCount(), 32);
    // The DIB is bottom-up, yet ScanLine(0) still gives the top row of the picture.
    EXPECT_FALSE(dib.IsTopDown());
    EXPECT_EQ(src.Pixel(0, 0), original.Pixel(0, 1)); // the source stays turned over
    // The picture reads the same, top row first.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(dib.ScanLine(y))[x], original.Pixel(x, y));

    imaging::TBitmap32 back;
    ASSERT_TRUE(DibToBitmap32(dib, back));
    ASSERT_EQ(back.Width(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(back.Pixel(x, y), original.Pixel(x, y));

    // Pixel (0, 0) is 0xC8000000 with alpha 200, so FixAlpha200 clears it to 0.
    FixAlpha200(back);
    EXPECT_EQ(back.Pixel(0, 0), 0x00000000u);

    // A 24-bit picture has no 4 bytes per pixel to copy.
    imaging::TDibImage dib24;
    // The 24-bit DIB is refused, and back keeps the width of 3 from the earlier copy.
    ASSERT_TRUE(imaging::NewDib24(&dib24, 4, 4));
    EXPECT_FALSE(DibToBitmap32(dib24, back));
    EXPECT_EQ(back.Width(), 3);
}

TEST(Utils, ResourcesOfTheDataModule)
{
    QImage fiber;
    LoadImageResource("FIBER", fiber);
    EXPECT_FALSE(fiber.isNull());
    QImage p123, p32;
    LoadImageResource("PREVIEW123", p123);
    LoadImageResource("PREVIEW32", p32);
    // The expected sizes run the other way from the digits in the resource names.
    EXPECT_EQ(p123.size(), QSize(32, 32));
    EXPECT_EQ(p32.size(), QSize(123, 123));
    for (const char* name : {"CR_UP", "CR_DOWN", "CR_LEFT", "CR_RIGHT"}) {
        imaging::TDibImage edge;
        LoadDibResource(name, edge);
        EXPECT_EQ(edge.GetBitCount(), 32) << name;
    }
    imaging::TDibImage none;
    EXPECT_THROW(LoadDibResource("CR_NOWHERE", none), std::runtime_error);
}

TEST(Utils, LoadFromBlobField)
{
    // The loader only needs a LoadFromStream method. It reads the whole stream, so got must end up
    // equal to the field's bytes.
    struct Loader {
        std::vector<uint8_t> got;
        void LoadFromStream(platform::TStream& s)
        {
            got.resize(size_t(s.Size()));
            s.ReadBuffer(got.data(), s.Size());
        }
    } obj;
    QSqlField blob("Drafting", QMetaType(QMetaType::QByteArray));
    blob.setValue(QByteArray("\x01\x02\x03", 3));
    LoadFromBlobField(obj, blob);
    EXPECT_EQ(obj.got, (std::vector<uint8_t>{1, 2, 3}));
    QSqlField text("Name", QMetaType(QMetaType::QString));
    text.setValue(QString("x"));
    // A string field does not give a byte stream, and the call throws std::bad_cast.
    EXPECT_THROW(LoadFromBlobField(obj, text), std::bad_cast);
}
