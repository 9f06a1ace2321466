// Picture output: the encoder table, saving 32-bit bitmaps in every format and
// reading them back with independent readers (Qt's image readers, libtiff),
// the pixel views over TDibImage, and the high-quality scaled drawing checked
// against Pillow's resampling of the same picture.

#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"
#include "imaging/GdipImageIO.h"
#include "platform/Stream.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <QImage>
#include <QImageReader>

#include <array>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

using namespace imaging;
using testsupport::DataPath;
using testsupport::TempDir;

namespace {

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Formats are compared as their numbers, which a failure message shows plainly.
uint32_t Num(TViewFormat f) { return uint32_t(f); }

// A picture with a gradient, a few flat colours and a half-transparent band.
TBitmap32 Pattern(int w, int h, bool manyColours)
{
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With manyColours false, red alternates 30 and 200 every four columns and green 60
            // and 180 every three rows, giving hard edges that a lossless format must keep
            // exactly; the gradient branch divides by w - 1 and h - 1, and every caller here
            // passes sizes of at least 2.
            uint8_t r = manyColours ? uint8_t(x * 255 / (w - 1)) : uint8_t((x / 4) % 2 ? 200 : 30);
            uint8_t g = manyColours ? uint8_t(y * 255 / (h - 1)) : uint8_t((y / 3) % 2 ? 180 : 60);
            // Blue rises along the diagonal: for 37 by 23 the divisor is 58, so the bottom-right
            // pixel (36 + 22) reaches 255 and the top-left is 0.
            uint8_t bl = uint8_t(manyColours ? (x + y) * 255 / (w + h - 2) : 90);
            // Alpha is only ever 0 or 255: rows above h / 4 (rows 0 to 4 for h = 23) are fully
            // transparent, so a keyed-alpha format can reproduce it without loss.
            uint8_t a = y < h / 4 ? 0 : 255;
            b.SetPixel(x, y, Color32(r, g, bl, a));
        }
    return b;
}

// Reads a TIFF with libtiff's RGBA reader: 0xAARRGGBB values, top row first.
std::vector<uint32_t> ReadTiff(const std::string& path, uint32_t& w, uint32_t& h, float& xres, float& yres,
                               uint16_t& unit)
{
    // An empty result means the file could not be opened or decoded; callers then fail their size
    // checks rather than reading a short raster.
    std::vector<uint32_t> out;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return out;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // Zeroed first because TIFFGetField leaves its output untouched when a tag is absent, so a
    // missing resolution reads as 0 instead of garbage.
    xres = yres = 0;
    unit = 0;
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres);
    // The defaulted form fills in the TIFF standard's default unit when the tag is missing, so
    // unit is always set.
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    std::vector<uint32_t> raster(size_t(w) * h);
    // Oriented top-left so row 0 is the top row, as in the other readers; libtiff packs each value
    // with red in the low byte, so it is repacked to 0xAARRGGBB, the layout QRgb and the bitmap's
    // Pixel use.
    if (TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        for (uint32_t p : raster)
            out.push_back(uint32_t(TIFFGetA(p)) << 24 | uint32_t(TIFFGetR(p)) << 16 | uint32_t(TIFFGetG(p)) << 8 |
                          TIFFGetB(p));
    }
    TIFFClose(tif);
    return out;
}

// Only the three low bytes (blue, green, red) are compared, so alpha never counts; the result is
// the largest single-channel gap, e.g. 0xFF102030 against 0x00122E30 gives max(0, 14, 2) = 14.
int ChannelDiff(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int s = 0; s < 24; s += 8)
        d = std::max(d, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    return d;
}

} // namespace

// Each of the five types must resolve to an index whose table entry gives back both the same type
// string and the same identifier.
TEST(GdipImageIO, EncoderTableByExactMimeType)
{
    std::set<std::string> seen;
    for (const char* mime : {"image/bmp", "image/jpeg", "image/gif", "image/tiff", "image/png"}) {
        TGuid clsid;
        const int32_t index = GetEncoderClsid(mime, clsid);
        ASSERT_GE(index, 0) << mime;
        EXPECT_STREQ(ImageEncoderMimeType(index), mime);
        EXPECT_EQ(clsid, ImageEncoderClsid(index));
        // The raw identifier bytes go into a set, so five entries at the end mean no two encoders
        // share an identifier.
        seen.insert(std::string(reinterpret_cast<const char*>(&clsid), sizeof clsid));
    }
    EXPECT_EQ(seen.size(), 5u) << "every encoder has its own identifier";

    TGuid before;
    GetEncoderClsid("image/png", before);
    // Matching is exact: a case change, a trailing space, the empty string and an unknown type all
    // give -1.
    for (const char* mime : {"image/PNG", "Image/png", "image/png ", "", "image/webp"}) {
        // Seeded with the PNG identifier so the check below can see whether a failed lookup wrote
        // to its output.
        TGuid clsid = before;
        EXPECT_EQ(GetEncoderClsid(mime, clsid), -1) << mime;
        EXPECT_EQ(clsid, before) << "unchanged when nothing matches";
    }
}

TEST(GdipImageIO, ExtensionChoosesTheFormat)
{
    // The cases pin the rules: extensions match in any case, "jpg" and "jpeg" both give JPEG,
    // ".tif" maps but ".tiff" does not, only the last extension counts, a dot in a folder name is
    // ignored, and no extension or an empty one gives "".
    const std::pair<const char*, const char*> cases[] = {
        {"a.JPEG", "image/jpeg"}, {"a.jPeG", "image/jpeg"}, {"a.jpg", "image/jpeg"},
        {"dir/b.Png", "image/png"}, {"c.tif", "image/tiff"}, {"d.BMP", "image/bmp"},
        {"e.gif", "image/gif"},    {"f.tiff", ""},          {"noext", ""},
        {"dir.png/file", ""},      {"g.png.txt", ""},       {"h.", ""},
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ(MimeTypeForFileName(name), mime) << name;
}

TEST(GdipImageIO, RefusedSavesTouchNoFile)
{
    TempDir dir;
    TBitmap32 empty;
    const std::string png = dir.File("empty.png");
    // A null or empty bitmap is refused before any file is opened.
    EXPECT_EQ(SaveBitmap32WithGdiPlus(png, nullptr, 0, 0), StatusInvalidParameter);
    EXPECT_EQ(SaveBitmap32WithGdiPlus(png, &empty, 0, 0), StatusInvalidParameter);
    EXPECT_FALSE(Exists(png));

    TBitmap32 pic = Pattern(8, 8, false);
    EXPECT_EQ(SaveBitmap32WithGdiPlus(dir.File("pic.webp"), &pic, 0, 0), StatusUnknownImageFormat);
    EXPECT_EQ(SaveBitmap32WithGdiPlus(dir.File("pic"), &pic, 0, 0), StatusUnknownImageFormat);
    // A negative resolution is refused; zero is accepted and keeps the default, as a later test
    // shows.
    EXPECT_EQ(SaveBitmap32WithGdiPlus(png, &pic, -72, 72), StatusInvalidParameter);
    EXPECT_EQ(SaveBitmap32WithGdiPlus(dir.File("no/such/folder/pic.png"), &pic, 0, 0), StatusFileError);
    // The folder is still empty, so neither the refusals nor the missing-folder failure left a
    // partial or temporary file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(GdipImageIO, FailedSaveKeepsTheOldFile)
{
    TempDir dir;
    const std::string gif = dir.File("old.gif");
    testsupport::WriteFile(gif, {'o', 'l', 'd'});
    // GIF stores its width in 16 bits (at most 65535), so a width of 70000 cannot be encoded and
    // must come back as StatusValueOverflow.
    TBitmap32 tooWide(70000, 1); // wider than a GIF can be
    EXPECT_EQ(SaveBitmap32WithGdiPlus(gif, &tooWide, 0, 0), StatusValueOverflow);
    EXPECT_EQ(testsupport::ReadFile(gif), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // The old bytes survive unchanged and the folder holds exactly one entry, so the failed save
    // neither overwrote the target nor left another file next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1) << "no temporary file left";
}

// Every format read back by a reader that is not ours, with its resolution.
TEST(GdipImageIO, EveryFormatReadsBack)
{
    struct Case {
        const char* ext;
        bool lossless;  // pixels come back exactly (alpha aside)
        bool keepsAlpha;
        bool keyedAlpha; // alpha below 128 becomes fully transparent, the rest opaque
        bool hasDpi;
    };
    // PNG and TIFF keep alpha, BMP and JPEG come back opaque, GIF keys it; GIF stores no
    // resolution, so its dpi is not checked.
    const Case cases[] = {
        {".png", true, true, false, true},   {".PNG", true, true, false, true},
        {".bmp", true, false, false, true},  {".jpg", false, false, false, true},
        {".JPEG", false, false, false, true}, {".gif", true, false, true, false},
        {".tif", true, true, false, true},
    };
    TempDir dir;
    // Hard colour edges for the exact formats, a smooth picture for JPEG.
    const TBitmap32 flat = Pattern(37, 23, false), smooth = Pattern(37, 23, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        const TBitmap32& pic = c.lossless ? flat : smooth;
        const std::string name = dir.File(std::string("pic") + c.ext);
        // Unequal resolutions (300 by 150) make a swap of the two axes visible.
        ASSERT_EQ(SaveBitmap32WithGdiPlus(name, &pic, 300, 150), StatusOk);
        std::vector<uint32_t> got;
        int w = 0, h = 0;
        double dpiX = 0, dpiY = 0;
        // TIFF goes through libtiff; its resolution is in the unit the unit tag names, which must
        // be inches for the 300 and 150 comparisons to mean dpi.
        if (std::string(c.ext) == ".tif") {
            uint32_t tw = 0, th = 0;
            float xr, yr;
            uint16_t unit;
            got = ReadTiff(name, tw, th, xr, yr, unit);
            w = int(tw);
            h = int(th);
            EXPECT_EQ(unit, RESUNIT_INCH);
            dpiX = xr;
            dpiY = yr;
        } else {
            QImageReader reader(QString::fromStdString(name));
            // The format is taken from the file's bytes, not its name, so the check below proves
            // ".JPEG" and ".PNG" wrote real JPEG and PNG data; the last branch of the chain covers
            // ".jpg" and ".JPEG".
            reader.setDecideFormatFromContent(true);
            const QByteArray expectFormat = std::string(c.ext) == ".gif"    ? "gif"
                                            : std::string(c.ext) == ".bmp" ? "bmp"
                                            : (c.ext[1] == 'p' || c.ext[1] == 'P') ? "png"
                                                                                  : "jpeg";
            EXPECT_EQ(reader.format(), expectFormat);
            QImage img = reader.read();
            ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
            // Converting to ARGB32 makes pixel() return 0xAARRGGBB whatever the stored format was,
            // the same packing ReadTiff gives.
            img = img.convertToFormat(QImage::Format_ARGB32);
            w = img.width();
            h = img.height();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    got.push_back(img.pixel(x, y));
            // Qt keeps whole dots per metre, so 300 dpi is stored as 11811 and reads back as
            // 299.9994, and 150 dpi as 5906, reading 150.0124; hence the 0.05 tolerance.
            dpiX = img.dotsPerMeterX() * 0.0254;
            dpiY = img.dotsPerMeterY() * 0.0254;
        }
        ASSERT_EQ(w, pic.Width());
        ASSERT_EQ(h, pic.Height());
        ASSERT_EQ(got.size(), size_t(w) * h);
        if (c.hasDpi) {
            EXPECT_NEAR(dpiX, 300, 0.05);
            EXPECT_NEAR(dpiY, 150, 0.05);
        }
        int worst = 0, counted = 0;
        double total = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t want = pic.Pixel(x, y), have = got[size_t(y) * w + x];
                const uint8_t alpha = AlphaComponent(want);
                // Alpha is checked on every pixel, including those whose colour is skipped below.
                if (c.keepsAlpha)
                    ASSERT_EQ(AlphaComponent(have), alpha) << x << "," << y;
                else if (c.keyedAlpha)
                    ASSERT_EQ(AlphaComponent(have), alpha < 128 ? 0 : 255) << x << "," << y;
                else
                    ASSERT_EQ(AlphaComponent(have), 255) << x << "," << y;
                // Colour of a transparent pixel: keyed away, or premultiplied
                // to black by libtiff's reader.
                if ((c.keyedAlpha && alpha < 128) || (c.keepsAlpha && alpha == 0))
                    continue;
                const int d = ChannelDiff(want, have);
                worst = std::max(worst, d);
                total += d;
                ++counted;
            }
        // Lossless formats must match exactly on every compared pixel; JPEG is judged by the mean
        // gap, and counted is never zero for it because none of its pixels is skipped.
        if (c.lossless)
            EXPECT_EQ(worst, 0);
        else
            EXPECT_LT(total / counted, 6.0) << "mean difference of a lossy format";
    }
}

TEST(GdipImageIO, ResolutionZeroLeavesTheDefault)
{
    TempDir dir;
    const TBitmap32 pic = Pattern(9, 7, true);
    // Zero on either axis leaves both axes at the default: (300, 0) and (0, 300) show that a
    // single non-zero value is not applied on its own.
    const std::pair<float, float> cases[] = {{0, 0}, {300, 0}, {0, 300}};
    for (const auto& [dx, dy] : cases) {
        // The same name each round, so every save must replace the previous file.
        const std::string name = dir.File("r.png");
        ASSERT_EQ(SaveBitmap32WithGdiPlus(name, &pic, dx, dy), StatusOk);
        QImage img(QString::fromStdString(name));
        ASSERT_FALSE(img.isNull());
        // 96 dpi is 3779.5 pixels per metre, rounded to 3780 in pHYs.
        EXPECT_EQ(img.dotsPerMeterX(), 3780) << dx << " " << dy;
        EXPECT_EQ(img.dotsPerMeterY(), 3780) << dx << " " << dy;
    }
}

// Many colours: the GIF palette is cut down to 256 entries that stay close.
TEST(GdipImageIO, GifQuantisesManyColours)
{
    TempDir dir;
    TBitmap32 pic = Pattern(64, 48, true);
    // Forced opaque so the alpha key plays no part and every pixel's colour is compared.
    for (int y = 0; y < pic.Height(); ++y)
        for (int x = 0; x < pic.Width(); ++x)
            pic.SetPixel(x, y, pic.Pixel(x, y) | 0xFF000000u);
    const std::string name = dir.File("many.gif");
    ASSERT_EQ(SaveBitmap32WithGdiPlus(name, &pic, 0, 0), StatusOk);
    QImage img(QString::fromStdString(name));
    ASSERT_FALSE(img.isNull());
    std::set<QRgb> used;
    double total = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb have = img.pixel(x, y);
            used.insert(have);
            const int d = ChannelDiff(pic.Pixel(x, y), have);
            // Each pixel must stay within 48 levels on every channel and the mean below 10, so a
            // coarse fixed palette would fail.
            EXPECT_LE(d, 48) << x << "," << y;
            total += d;
        }
    EXPECT_LE(used.size(), 256u);
    // More than 128 distinct colours shows the 256 entries are spread over the picture rather than
    // collapsed to a few.
    EXPECT_GT(used.size(), 128u);
    EXPECT_LT(total / (img.width() * img.height()), 10.0);
}

TEST(GdipImageIO, PixelFormatByBitCount)
{
    struct Case {
        uint32_t bits;
        TViewFormat plain, alpha, premultiplied;
    };
    const Case cases[] = {
        {1, TViewFormat::Indexed1, TViewFormat::Indexed1, TViewFormat::Indexed1},
        {4, TViewFormat::Indexed4, TViewFormat::Indexed4, TViewFormat::Indexed4},
        {8, TViewFormat::Indexed8, TViewFormat::Indexed8, TViewFormat::Indexed8},
        {16, TViewFormat::RGB555, TViewFormat::RGB555, TViewFormat::RGB555},
        {24, TViewFormat::RGB24, TViewFormat::RGB24, TViewFormat::RGB24},
        {32, TViewFormat::RGB32, TViewFormat::ARGB32, TViewFormat::PARGB32},
    };
    // Only 32 bits depends on the flags: the first asks for alpha, and the second gives
    // premultiplied only together with the first.
    for (const Case& c : cases) {
        TDibImage dib;
        ASSERT_TRUE(dib.NewImage(5, 3, c.bits, BI_RGB, 0, 0, false, nullptr));
        EXPECT_EQ(Num(DibGdiPlusPixelFormat(dib, false, false)), Num(c.plain)) << c.bits;
        EXPECT_EQ(Num(DibGdiPlusPixelFormat(dib, false, true)), Num(c.plain)) << c.bits;
        EXPECT_EQ(Num(DibGdiPlusPixelFormat(dib, true, false)), Num(c.alpha)) << c.bits;
        EXPECT_EQ(Num(DibGdiPlusPixelFormat(dib, true, true)), Num(c.premultiplied)) << c.bits;
    }
    TDibImage masks565;
    ASSERT_TRUE(masks565.NewImage(5, 3, 16, BI_BITFIELDS, 0, 0, false, nullptr));
    masks565.Masks[0] = 0xF800;
    masks565.Masks[1] = 0x07E0;
    masks565.Masks[2] = 0x001F;
    // Bitfield masks of exactly 5-6-5 give RGB565, while plain 16 bits reads as 5-5-5.
    EXPECT_EQ(Num(DibGdiPlusPixelFormat(masks565, false, false)), Num(TViewFormat::RGB565));
    masks565.Masks[0] = 0x001F;
    masks565.Masks[2] = 0xF800;
    // The same masks with red and blue swapped match no view format.
    EXPECT_EQ(Num(DibGdiPlusPixelFormat(masks565, false, false)), Num(TViewFormat::Undefined));
    TDibImage none;
    // A picture that was never created has no format.
    EXPECT_EQ(Num(DibGdiPlusPixelFormat(none, false, false)), Num(TViewFormat::Undefined));
}

TEST(GdipImageIO, PaletteFromTheColourTableOrDefaults)
{
    struct Case {
        uint32_t bits;
        size_t count;
        uint32_t entry1, last;
    };
    const Case defaults[] = {
        {1, 2, 0xFFFFFF, 0xFFFFFF},
        {4, 16, 0x111111, 0xFFFFFF},
        {8, 256, 0x010101, 0xFFFFFF},
    };
    // Without a colour table a default palette is built whose size follows the bit count; entries
    // 0, 1 and the last are checked, e.g. for 4 bits 0, 0x111111 and 0xFFFFFF.
    for (const Case& c : defaults) {
        TDibImage dib;
        ASSERT_TRUE(dib.NewImage(4, 2, c.bits, BI_RGB, 0, 0, false, nullptr));
        // A picture that carries no colour table.
        dib.Palette = nullptr;
        dib.PaletteCount = 0;
        const TPixelView v = DibToGdiPlusBitmap(dib, 0);
        ASSERT_EQ(v.Palette.size(), c.count) << c.bits;
        EXPECT_EQ(v.Palette[0], 0u);
        EXPECT_EQ(v.Palette[1], c.entry1) << c.bits;
        EXPECT_EQ(v.Palette.back(), c.last) << c.bits;
    }
    TDibImage dib;
    // A colour count of 3 gives a three-entry table, and the view copies exactly three entries
    // rather than padding to sixteen.
    ASSERT_TRUE(dib.NewImage(4, 2, 4, BI_RGB, 3, 0, false, nullptr));
    ASSERT_EQ(dib.PaletteCount, 3u);
    dib.Palette[2] = TRGBQuad{0x10, 0x20, 0x30, 0x40};
    const TPixelView v = DibToGdiPlusBitmap(dib, 0);
    ASSERT_EQ(v.Palette.size(), 3u);
    // The four quad fields in order 0x10, 0x20, 0x30, 0x40 land lowest byte first, so the first
    // field is the blue byte of 0x00RRGGBB.
    EXPECT_EQ(v.Palette[2], 0x40302010u) << "the quad read as one little-endian value";
}

TEST(GdipImageIO, DibViewFollowsTheRowOrder)
{
    TDibImage dib;
    ASSERT_TRUE(NewDib24(&dib, 6, 4)); // bottom-up
    const TPixelView v = DibToGdiPlusBitmap(dib, 0);
    EXPECT_EQ(v.Width, 6);
    EXPECT_EQ(v.Height, 4);
    EXPECT_EQ(Num(v.Format), Num(TViewFormat::RGB24));
    // A negative stride lets Row(y) step backwards through memory, so Row(0) is the top row though
    // it is stored last; each row must equal ScanLine(y).
    EXPECT_LT(v.Stride, 0);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(v.Row(y), dib.ScanLine(y));
    TBitmap32 b(3, 2);
    // A TBitmap32 view is top-down over its own pixels: 3 pixels of 4 bytes give a stride of 12,
    // read as ARGB32.
    const TPixelView bv = Bitmap32ToGdiPlusBitmap(b);
    EXPECT_EQ(bv.FirstRow, reinterpret_cast<uint8_t*>(b.Bits()));
    EXPECT_EQ(bv.Stride, 12);
    EXPECT_EQ(Num(bv.Format), Num(TViewFormat::ARGB32));
}

namespace {

// Writes 0x00RRGGBB blue byte first, for 24- and 32-bit pictures only, with the fourth byte only
// at 32 bits; the height is taken as an absolute value because a DIB's height carries its row
// order in its sign.
void FillDib(TDibImage& dib, const std::function<uint32_t(int, int)>& colour)
{
    const int bytes = dib.GetBitCount() / 8;
    for (int y = 0; y < std::abs(dib.GetHeight()); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* p = dib.ScanLine(y) + x * bytes;
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
            if (bytes == 4)
                p[3] = uint8_t(c >> 24);
        }
}

uint32_t DibPixel(const TDibImage& dib, int x, int y)
{
    const int bytes = dib.GetBitCount() / 8;
    const uint8_t* p = dib.ScanLine(y) + x * bytes;
    // At 24 bits the top byte of the result is 0, so a 24-bit pixel reads as 0x00RRGGBB.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | (bytes == 4 ? uint32_t(p[3]) << 24 : 0);
}

} // namespace

TEST(GdipImageIO, ScalingCoversEveryPixelAndKeepsAConstant)
{
    struct Case {
        int sw, sh, sourceBits, dw, dh, destBits;
        bool bilinear;
    };
    // The cases cover shrinking, enlarging by uneven factors, a 1 by 1 source and a 1 by 1
    // destination, with both filters and both depths.
    const Case cases[] = {
        {100, 100, 24, 50, 50, 32, true}, {100, 100, 32, 50, 50, 24, false}, {7, 5, 24, 40, 33, 32, true},
        {7, 5, 32, 40, 33, 32, false},    {1, 1, 24, 3, 2, 24, true},        {100, 100, 32, 1, 1, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "/" << c.sourceBits << " -> " << c.dw << "x"
                                        << c.dh << "/" << c.destBits << (c.bilinear ? " bilinear" : " bicubic"));
        TDibImage src, dst;
        ASSERT_TRUE(src.NewImage(c.sw, c.sh, c.sourceBits, BI_RGB, 0, 0, false, nullptr));
        ASSERT_TRUE(dst.NewImage(c.dw, c.dh, c.destBits, BI_RGB, 0, 0, false, nullptr));
        FillDib(src, [](int, int) { return 0x00C86432u; });
        // The destination is prefilled with another colour so any pixel the drawing leaves
        // unwritten shows up.
        FillDib(dst, [](int, int) { return 0x12345678u; });
        DrawDibWithGdiPlus(&src, &dst, c.bilinear);
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x)
                ASSERT_EQ(DibPixel(dst, x, y), c.destBits == 32 ? 0xFFC86432u : 0x00C86432u) << x << "," << y;
    }
}

// Drawing a picture onto itself gives what drawing it from a copy gives.
TEST(GdipImageIO, ScalingOntoItselfReadsTheWholeSourceFirst)
{
    TDibImage image, copy, expected;
    ASSERT_TRUE(NewDib24(&image, 30, 20));
    // Red x * 8 (up to 232), green y * 12 (up to 228) and blue x * y mod 256 give neighbouring
    // pixels different values, so reading an already overwritten row would change the result.
    FillDib(image, [](int x, int y) { return uint32_t(x * 8) << 16 | uint32_t(y * 12) << 8 | uint32_t((x * y) & 255); });
    ASSERT_TRUE(copy.Assign(&image));
    ASSERT_TRUE(NewDib24(&expected, 30, 20));
    // The reference is drawn from an independent copy at the same size, with the bicubic filter
    // used below.
    DrawDibWithGdiPlus(&copy, &expected, false);
    // Source and destination are the same object.
    DrawDibWithGdiPlus(&image, &image, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(DibPixel(image, x, y), DibPixel(expected, x, y)) << x << "," << y;
}

// A linear ramp stays linear away from the edges: the value at each
// destination pixel is the ramp at the pixel's centre mapped into the source.
TEST(GdipImageIO, ScalingKeepsALinearRamp)
{
    struct Case {
        int sw, dw;
        bool bilinear;
    };
    const Case cases[] = {{200, 50, true}, {200, 50, false}, {20, 77, true}, {20, 77, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << " -> " << c.dw << (c.bilinear ? " bilinear" : " bicubic"));
        // Horizontal ramp in red, vertical ramp in blue (source sw x sw).
        const double step = 250.0 / (c.sw - 1);
        TDibImage src, dst;
        ASSERT_TRUE(NewDib24(&src, c.sw, c.sw));
        ASSERT_TRUE(NewDib32(&dst, c.dw, c.dw));
        FillDib(src, [&](int x, int y) {
            return uint32_t(std::lrint(x * step)) << 16 | uint32_t(std::lrint(y * step));
        });
        DrawDibWithGdiPlus(&src, &dst, c.bilinear);
        // For sw = 200 and dw = 50, scale is 200 / 51 = 3.922, and i = 10 maps to u = 11.5 * 3.922
        // - 0.5 = 44.60, where the ramp is 44.60 * 1.2563 = 56.03.
        const double scale = double(c.sw) / (c.dw + 1);
        // Filter radius 1 for bilinear and 2 for bicubic, widened by the scale when shrinking,
        // plus one pixel; e.g. 2 * 3.922 + 1 = 8.84 for 200 to 50 bicubic. Positions that close to
        // an edge are skipped, since edge pixels bend the ramp.
        const double reach = (c.bilinear ? 1 : 2) * std::max(1.0, scale) + 1;
        for (int i = 0; i < c.dw; ++i) {
            const double u = (i + 1.5) * scale - 0.5; // source pixel position of the centre
            if (u - reach < 0 || u + reach > c.sw - 1)
                continue;
            const double want = u * step;
            // The middle row gives the red ramp across and the middle column the blue ramp down,
            // both checked at the same index i.
            const uint32_t across = DibPixel(dst, i, c.dw / 2), down = DibPixel(dst, c.dw / 2, i);
            // One level of tolerance covers rounding to a byte.
            EXPECT_NEAR(double((across >> 16) & 255), want, 1.0) << i;
            EXPECT_NEAR(double(down & 255), want, 1.0) << i;
        }
    }
}

// Pillow's resampling of the same picture from the same source rectangle (its
// "box" argument) is the published reference; it rounds to bytes between its
// two passes, so one level of difference remains.
TEST(GdipImageIO, ScalingMatchesPillow)
{
    QImage source(QString::fromStdString(DataPath("imaging/data/gdip/scale_source.png")));
    ASSERT_FALSE(source.isNull());
    TDibImage src24;
    ASSERT_TRUE(NewDib24(&src24, source.width(), source.height()));
    // The reference PNG is copied into a 24-bit picture, blue byte first; its alpha is dropped.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            const QRgb c = source.pixel(x, y);
            uint8_t* p = src24.ScanLine(y) + 3 * x;
            p[0] = uint8_t(qBlue(c));
            p[1] = uint8_t(qGreen(c));
            p[2] = uint8_t(qRed(c));
        }
    struct Case {
        const char* file;
        bool bilinear;
        int tolerance;
    };
    // Each reference file also fixes the destination size, so the same source is checked both
    // shrunk and enlarged.
    const Case cases[] = {
        {"scale_bilinear_down.png", true, 1},
        {"scale_bilinear_up.png", true, 1},
        {"scale_bicubic_down.png", false, 1},
        {"scale_bicubic_up.png", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QImage want(QString::fromStdString(DataPath(std::string("imaging/data/gdip/") + c.file)));
        ASSERT_FALSE(want.isNull());
        TDibImage dst;
        ASSERT_TRUE(NewDib32(&dst, want.width(), want.height()));
        DrawDibWithGdiPlus(&src24, &dst, c.bilinear);
        int worst = 0;
        for (int y = 0; y < want.height(); ++y)
            for (int x = 0; x < want.width(); ++x)
                worst = std::max(worst, ChannelDiff(want.pixel(x, y), DibPixel(dst, x, y)));
        EXPECT_LE(worst, c.tolerance);
    }
}

// Views over every kind of picture, saved as PNG and read back by Qt: each
// pixel format's rows are read in the right order and colours.
TEST(GdipImageIO, EveryViewFormatSavesItsColours)
{
    struct Case {
        const char* name;
        uint32_t bits, compression;
        std::vector<uint32_t> masks;   // red, green, blue
        std::vector<uint32_t> palette; // 0x00RRGGBB
        uint8_t flags;
        std::vector<uint8_t> top, bottom; // the first bytes of the two rows, top first
        std::array<uint32_t, 4> want;     // 0xAARRGGBB, top row first
    };
    // Worked rows: at 1 bit the top byte 0x40 puts bit 7 (0) in the left pixel and bit 6 (1) in
    // the right; at 4 bits 0x31 gives entries 3 then 1; 5-5-5 0x0210 has green and blue 16 of 31,
    // read as 0x84; 5-6-5 0x0400 has green 32 of 63, read as 0x82; flags 1 reads the fourth byte
    // as alpha and 3 also treats colours as premultiplied, so 100 at alpha 128 becomes 100 * 255 /
    // 128 = 199 (0xC7).
    const Case cases[] = {
        {"1 bit", 1, BI_RGB, {}, {0x0A141E, 0xC89664}, 0, {0x40}, {0x80},
         {0xFF0A141E, 0xFFC89664, 0xFFC89664, 0xFF0A141E}},
        {"4 bits", 4, BI_RGB, {}, {0, 0x010203, 0x102030, 0xFFFFFF}, 0, {0x31}, {0x02},
         {0xFFFFFFFF, 0xFF010203, 0xFF000000, 0xFF102030}},
        {"8 bits", 8, BI_RGB, {}, {0x112233, 0x445566, 0x778899}, 0, {2, 1}, {0, 2},
         {0xFF778899, 0xFF445566, 0xFF112233, 0xFF778899}},
        {"5-5-5", 16, BI_RGB, {}, {}, 0, {0x00, 0x7C, 0x10, 0x02}, {0xFF, 0x7F, 0x00, 0x00},
         {0xFFFF0000, 0xFF008484, 0xFFFFFFFF, 0xFF000000}},
        {"5-6-5", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, {}, 0, {0xE0, 0x07, 0x00, 0x04},
         {0x1F, 0x00, 0x00, 0xF8}, {0xFF00FF00, 0xFF008200, 0xFF0000FF, 0xFFFF0000}},
        {"24 bits", 24, BI_RGB, {}, {}, 0, {1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12},
         {0xFF030201, 0xFF060504, 0xFF090807, 0xFF0C0B0A}},
        {"32 bits, fourth byte ignored", 32, BI_RGB, {}, {}, 0, {1, 2, 3, 0, 4, 5, 6, 9}, {7, 8, 9, 0, 0, 0, 0, 0},
         {0xFF030201, 0xFF060504, 0xFF090807, 0xFF000000}},
        {"32 bits with alpha", 32, BI_RGB, {}, {}, 1, {1, 2, 3, 0, 4, 5, 6, 9}, {7, 8, 9, 255, 0, 0, 0, 128},
         {0x00030201, 0x09060504, 0xFF090807, 0x80000000}},
        {"32 bits premultiplied", 32, BI_RGB, {}, {}, 3, {25, 50, 100, 128, 0, 0, 0, 0},
         {10, 20, 30, 255, 0, 0, 0, 0}, {0x80C76432, 0x00000000, 0xFF1E140A, 0x00000000}},
    };
    TempDir dir;
    TGuid png;
    ASSERT_GE(GetEncoderClsid("image/png", png), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDibImage dib; // bottom-up: the top row is the second one stored
        // The palette size is passed as the colour count, so the table holds exactly the listed
        // entries.
        ASSERT_TRUE(dib.NewImage(2, 2, c.bits, c.compression, uint32_t(c.palette.size()), 0, false, nullptr));
        for (size_t i = 0; i < c.masks.size(); ++i)
            dib.Masks[i] = c.masks[i];
        for (size_t i = 0; i < c.palette.size(); ++i)
            dib.Palette[i] = TRGBQuad{uint8_t(c.palette[i]), uint8_t(c.palette[i] >> 8), uint8_t(c.palette[i] >> 16), 0};
        // ScanLine(0) is the top row, so the top bytes go there even though the picture stores it
        // second.
        std::memcpy(dib.ScanLine(0), c.top.data(), c.top.size());
        std::memcpy(dib.ScanLine(1), c.bottom.data(), c.bottom.size());
        const TPixelView view = DibToGdiPlusBitmap(dib, c.flags);
        const std::string name = dir.File("view.png");
        // Saved through the PNG identifier directly, so the file name plays no part in choosing
        // the format.
        ASSERT_EQ(SaveImageToFile(view, name, png), StatusOk);
        QImage img(QString::fromStdString(name));
        ASSERT_FALSE(img.isNull());
        img = img.convertToFormat(QImage::Format_ARGB32);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(img.pixel(i % 2, i / 2), c.want[size_t(i)]) << std::hex << "pixel " << i;
    }
}
