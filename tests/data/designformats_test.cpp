// Design-file formats: the registry, the readers and writers of the family's
// design files, the yarn and fabric previews and the two foreign pattern
// files, and the image-format plug-in that hands them to Qt's readers.

#include "data/DesignFormats.h"
#include "data/DesignHeader.h"
#include "data/DesignImagePlugin.h"
#include "data/DffFormat.h"
#include "data/PaintFormats.h"
#include "data/PreviewFormats.h"
#include "data/YarnFile.h"
#include "imaging/DataBitmapFacts.h"
#include "imaging/ZDataBitmap.h"
#include "platform/Stream.h"
#include "resources/Messages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

using namespace data;
using platform::TMemoryStream;
using platform::TReadOnlyMemoryStream;

namespace {

class DesignFormatsTest : public ::testing::Test {
protected:
    // Registration runs before each test, so the registry and the Qt plug-in that reads it know
    // every format; English is set so the error texts compared below are the English ones, and
    // TearDown puts French back.
    void SetUp() override
    {
        RegisterDesignFormats();
        resources::SetActiveLanguage(resources::lgEnglish);
    }
    void TearDown() override { resources::SetActiveLanguage(resources::lgFrench); }
};

// A picture whose every pixel differs from its neighbours.
QImage Pattern(int w, int h)
{
    // The channels mix x and y with different factors, so neighbouring pixels differ and a shifted
    // or flipped row fails SamePixels.
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 37 + y) & 255, (y * 53 + x * 3) & 255, (x * y + 11) & 255));
    return img;
}

QImage Indexed(int w, int h)
{
    // A 5-colour palette with index (x + 2y) mod 5, for the palette paths of the writers and
    // readers.
    QImage img(w, h, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 5; ++i)
        table << qRgb(i * 50, 255 - i * 40, i * 7);
    img.setColorTable(table);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, uint((x + 2 * y) % 5));
    return img;
}

bool SamePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    // Both sides are converted to RGB32, so a palette picture and a direct-colour one compare by
    // colour; only width × 4 bytes of each row are compared, which leaves out any row padding.
    const QImage A = a.convertToFormat(QImage::Format_RGB32), B = b.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < A.height(); ++y)
        if (std::memcmp(A.constScanLine(y), B.constScanLine(y), size_t(A.width()) * 4) != 0)
            return false;
    return true;
}

std::vector<uint8_t> BmpBytes(const QImage& img)
{
    TMemoryStream s;
    WriteBmpFile(s, img, true);
    return s.Bytes();
}

void Put(std::vector<uint8_t>& out, const std::vector<uint8_t>& b) { out.insert(out.end(), b.begin(), b.end()); }
void PutI32(std::vector<uint8_t>& out, int32_t v)
{
    // Little-endian, the byte order of the 32-bit fields the readers take.
    for (int k = 0; k < 4; ++k)
        out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}
void PutHeader(std::vector<uint8_t>& out, const char* word, int32_t w, int32_t h)
{
    TMemoryStream s;
    // Uses the library's own header writer, so the hand-built files below are right at least up to
    // the end of the header.
    WriteDesignHeader(s, word, w, h);
    Put(out, s.Bytes());
}
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw)
{
    // compressBound gives room for the worst case; the buffer is then cut to the size that
    // compress reports.
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(n);
    EXPECT_EQ(compress(out.data(), &n, raw.data(), uLong(raw.size())), Z_OK);
    out.resize(n);
    return out;
}

struct TReadResult {
    bool Ok = false;
    QImage Picture;
    TDesignPictureParams Params;
    std::string Error;
};

TReadResult ReadAs(int32_t Id, const std::vector<uint8_t>& bytes, bool Preview = false,
                   std::vector<int>* Progress = nullptr)
{
    TReadResult r;
    // An unknown Id fails the expectation and returns Ok false with an empty picture.
    const TDesignFormat* f = FindDesignFormat(Id);
    EXPECT_NE(f, nullptr);
    if (!f)
        return r;
    TReadOnlyMemoryStream s(bytes.data(), int64_t(bytes.size()));
    TDesignProgress progress;
    // Without a collector the progress callback stays empty.
    if (Progress)
        progress = [Progress](int32_t p) { Progress->push_back(p); };
    r.Ok = f->Read(s, r.Picture, r.Params, progress, Preview, r.Error);
    return r;
}

std::vector<uint8_t> WriteAs(int32_t Id, const QImage& img, TDesignPictureParams p = {})
{
    const TDesignFormat* f = FindDesignFormat(Id);
    TMemoryStream s;
    std::string error;
    // Read-only formats have no Write, so the check fails there instead of calling a null
    // function.
    EXPECT_TRUE(f && f->Write && f->Write(s, img, p, nullptr, error)) << error;
    return s.Bytes();
}

QImage ReadThroughQt(const std::vector<uint8_t>& bytes, const QByteArray& format, QSize* fullSize = nullptr,
                     QSize scaled = {})
{
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // size() before read() gives the size the file declares; for a dff that is the full picture,
    // not the preview that read() returns.
    if (fullSize)
        *fullSize = reader.size();
    // A valid scaled size asks the reader for a thumbnail of that size.
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    return reader.read();
}

} // namespace

TEST_F(DesignFormatsTest, RegistryHoldsTheFourteenFormatsInOrderOnce)
{
    struct Row {
        int32_t Id;
        const char* Name;
        const char* Ext;
        bool Writes;
        bool Tries;
    };
    // The registry order, with each format's writer and try routine present or not; the
    // colourweave entry is the only one without a try routine.
    const Row expected[] = {
        {10145, "Design File Format", "dff", true, true},
        {10149, "Vexo-Dress file format", "ktf", true, true},
        {10111, "Vexo Paint Design", "kfj;bpt", true, true},
        {10129, "Vexo-Paint Stamp", "STP", false, true},
        {10130, "Vexo-Paint Colorway design", "kqn", false, true},
        {10131, "Vexo-Paint Colorway design", "SCL", false, true},
        {10132, "Design and Densisties", "DAD", false, true},
        {10133, "Vexo Separated File", "msf", true, true},
        {10134, "Vexo-Coloring Colorway file", "clw", false, true},
        {10135, "NEDGRAPHICS Pattern file", "pat", false, true},
        {10004, "Vexo-Yarn File", "fil", false, true},
        {10001, "Vexo-Weave Fabric", "kvf", false, true},
        {10071, "Lectra Colorweave file", "tis", false, false},
    };
    // Registering again (as the paint unit does with 10111) changes nothing.
    RegisterPaintFormats();
    // Registering a second time must still leave one entry per format, which the size check shows.
    RegisterDesignFormats();
    const auto& formats = DesignFormats();
    ASSERT_EQ(formats.size(), std::size(expected));
    for (size_t i = 0; i < formats.size(); ++i) {
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(formats[i].Id, expected[i].Id);
        EXPECT_EQ(formats[i].Name, expected[i].Name);
        EXPECT_EQ(formats[i].Extensions, expected[i].Ext);
        EXPECT_TRUE(bool(formats[i].Read));
        EXPECT_EQ(bool(formats[i].Write), expected[i].Writes);
        EXPECT_EQ(bool(formats[i].Try), expected[i].Tries);
    }
    // Extension lookup ignores case and finds each of a format's semicolon-separated extensions.
    EXPECT_EQ(FindDesignFormatByExtension("BPT")->Id, 10111);
    EXPECT_EQ(FindDesignFormatByExtension("stp")->Id, 10129);
    // Qt's readers and writers know every one of them.
    const auto readable = QImageReader::supportedImageFormats();
    const auto writable = QImageWriter::supportedImageFormats();
    // Every extension is in Qt's readable list; the formats with a writer are in the writable
    // list, and the read-only ones checked here are not.
    for (const char* ext : {"dff", "ktf", "kfj", "bpt", "stp", "kqn", "scl", "dad", "msf", "clw", "pat", "fil", "kvf",
                            "tis"})
        EXPECT_TRUE(readable.contains(ext)) << ext;
    for (const char* ext : {"dff", "ktf", "kfj", "bpt", "msf"})
        EXPECT_TRUE(writable.contains(ext)) << ext;
    for (const char* ext : {"fil", "kvf", "stp", "pat", "tis"})
        EXPECT_FALSE(writable.contains(ext)) << ext;
}

TEST_F(DesignFormatsTest, DffOfALandscapePictureHoldsBothPreviewsAndTheFullPicture)
{
    imaging::TBitmap32 picture(400, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            picture.SetPixel(x, y, imaging::Color32(uint8_t(x), uint8_t(y * 2), uint8_t(x ^ y), 200));
    TMemoryStream s;
    ASSERT_TRUE(SaveBitmap32ToDff(picture, 150, 75, s, "note"));
    const auto& b = s.Bytes();

    TReadOnlyMemoryStream r(b.data(), int64_t(b.size()));
    TDesignHeader h;
    ASSERT_TRUE(ReadDesignHeader(r, DffFormatWord, h));
    EXPECT_EQ(h.Width, 400);
    EXPECT_EQ(h.Height, 100);
    EXPECT_EQ(b[14], 0);
    EXPECT_EQ(b[15], 0);
    EXPECT_EQ(r.ReadI32(), 2);
    EXPECT_EQ(r.ReadI32(), 32);
    // The two resolutions passed to the save.
    EXPECT_EQ(r.ReadI32(), 150);
    EXPECT_EQ(r.ReadI32(), 75);
    EXPECT_EQ(r.ReadU8(), 1);
    // The 32 x 32 preview: 32 x 8 drawn at (0, 12) on black.
    imaging::TDibImage thumb;
    // The 400 × 100 picture fits 32 wide as 32 × 8 and is centred at y = (32 − 8) / 2 = 12, so
    // rows 0–11 and 20–31 of the middle column stay black.
    ASSERT_TRUE(thumb.LoadFromStream(r));
    EXPECT_EQ(thumb.GetWidth(), 32);
    EXPECT_EQ(thumb.GetHeight(), 32);
    EXPECT_EQ(thumb.GetBitCount(), 24);
    for (int y : {0, 11, 20, 31})
        EXPECT_EQ(thumb.ScanLine(y)[3 * 16] | thumb.ScanLine(y)[3 * 16 + 1] | thumb.ScanLine(y)[3 * 16 + 2], 0) << y;
    for (int y : {12, 19})
        EXPECT_NE(thumb.ScanLine(y)[3 * 31 + 2], 0) << y; // red grows along x
    // The 123 preview, raw: 123 x 31 (30.75 rounds to 31).
    const int32_t m = r.ReadI32();
    EXPECT_EQ(m, 8 + 123 * 31 * 4);
    imaging::TBitmap32 preview;
    ReadRawPicture32(r, m, preview);
    EXPECT_EQ(preview.Width(), 123);
    EXPECT_EQ(preview.Height(), 31);
    // The rest is the full picture, deflated.
    const int64_t rest = r.Remaining();
    std::vector<uint8_t> full(8 + 400 * 100 * 4);
    uLongf n = uLongf(full.size());
    // The rest of the stream is one zlib stream holding an 8-byte header and then the 32-bit
    // pixels, which must match the source bits exactly.
    ASSERT_EQ(uncompress(full.data(), &n, b.data() + r.Position(), uLong(rest)), Z_OK);
    ASSERT_EQ(n, full.size());
    EXPECT_EQ(std::memcmp(full.data() + 8, picture.Bits(), 400 * 100 * 4), 0);
    // The width 400 is stored little-endian in the first two bytes of that header, and the height
    // is at byte 4.
    EXPECT_EQ(full[0] + (full[1] << 8), 400);
    EXPECT_EQ(full[4], 100);
    // Through Qt: the 123 preview with the full size and the resolution.
    QSize size;
    const QImage img = ReadThroughQt(b, "dff", &size);
    EXPECT_EQ(size, QSize(400, 100));
    EXPECT_EQ(img.size(), QSize(123, 31));
    // Qt reports resolution in dots per metre; multiplying by 0.0254 gives dots per inch back.
    EXPECT_EQ(qRound(img.dotsPerMeterX() * 0.0254), 150);
    EXPECT_EQ(qRound(img.dotsPerMeterY() * 0.0254), 75);
    // Unlike Qt's read, the registry reader reports the full width and 4 samples per pixel.
    const TReadResult rr = ReadAs(10145, b);
    ASSERT_TRUE(rr.Ok) << rr.Error;
    EXPECT_EQ(rr.Params.Width, 400);
    EXPECT_EQ(rr.Params.SamplesPerPixel, 4);
}

TEST_F(DesignFormatsTest, DffOfADataBitmapAndResizes)
{
    // A 24-bit data bitmap, portrait, through the bilinear drawing.
    imaging::TZDataBitMap data;
    data.CreateData(60, 90, 3, 2, true);
    const imaging::TDataBitmapFacts facts = imaging::DataBitmapFacts(&data);
    ASSERT_TRUE(facts.HasImage);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 60; ++x) {
            // Each pixel is three bytes from FirstRow, with Stride bytes between rows; the third
            // byte is the one Qt later reads as red.
            uint8_t* p = facts.FirstRow + y * facts.Stride + x * 3;
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 2);
            p[2] = 77;
        }
    TMemoryStream s;
    ASSERT_TRUE(SaveDataBitmapToDff(data, 96, 96, s, ""));
    EXPECT_EQ(s.Bytes()[40], 0); // no text
    QSize size;
    const QImage img = ReadThroughQt(s.Bytes(), "dff", &size);
    EXPECT_EQ(size, QSize(60, 90));
    // For a portrait picture the preview is 123 high and 123 × 60 / 90 = 82 wide.
    EXPECT_EQ(img.size(), QSize(82, 123)); // 123 x 60 / 90 = 82
    // The bilinear drawing may move a channel by one, hence the tolerance.
    EXPECT_NEAR(qRed(img.pixel(40, 60)), 77, 1);

    // Sizes of -1 keep the aspect, ties to even; both -1 do nothing.
    EXPECT_EQ(KeepAspect(123, 400, 100), 31);
    EXPECT_EQ(KeepAspect(5, 4, 2), 2);  // 2.5 -> 2
    EXPECT_EQ(KeepAspect(7, 4, 2), 4);  // 3.5 -> 4
    imaging::TBitmap32 src(10, 4), dst;
    src.Clear(imaging::Color32(10, 20, 30));
    // With both sizes at −1 there is nothing to compute, and no resize happens.
    EXPECT_FALSE(ResizeBitmap32(src, dst, -1, -1));
    // Width 5 and height −1 give a height of 5 × 4 / 10 = 2.
    ASSERT_TRUE(ResizeBitmap32(src, dst, 5, -1));
    EXPECT_EQ(dst.Width(), 5);
    EXPECT_EQ(dst.Height(), 2);
    EXPECT_EQ(dst.Pixel(4, 1), imaging::Color32(10, 20, 30));
    // A box resample takes the mean of the pixels under the target pixel.
    imaging::TBitmap32 two(2, 1), one;
    two.SetPixel(0, 0, imaging::Color32(0, 0, 0, 0));
    two.SetPixel(1, 0, imaging::Color32(200, 100, 50, 255));
    ASSERT_TRUE(ResizeBitmap32(two, one, 1, 1));
    // The mean alpha of 0 and 255 is 127.5, which gives 128; the colour channels halve to 100, 50
    // and 25.
    EXPECT_EQ(one.Pixel(0, 0), imaging::Color32(100, 50, 25, 128));
    imaging::TBitmap32 empty;
    // An empty picture is refused.
    EXPECT_FALSE(SaveBitmap32ToDff(empty, 96, 96, s, ""));
}

TEST_F(DesignFormatsTest, EachWriterReadsBackThroughQtAsItsPicture)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage rgb = Pattern(37, 21);
    const QImage pal = Indexed(13, 9);
    struct Case {
        const char* Ext;
        QImage Picture;
        bool Exact;
    };
    // The bpt and palette msf cases keep the 5-colour palette; the dff reads back through Qt as
    // its 123-wide preview, so only its size can be checked.
    const Case cases[] = {{"ktf", rgb, true}, {"kfj", rgb, true}, {"bpt", pal, true},
                          {"msf", rgb, true}, {"msf", pal, true}, {"dff", rgb, false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ext);
        const QString name = dir.filePath(QString("p%1.%2").arg(n++).arg(c.Ext));
        QImage src = c.Picture;
        // 3937 dots per metre is about 100 dpi, which is checked again after the loop.
        src.setDotsPerMeterX(3937); // 100 dpi
        src.setDotsPerMeterY(3937);
        QImageWriter writer(name);
        ASSERT_TRUE(writer.write(src)) << writer.errorString().toStdString();
        QImageReader reader(name);
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
        // The reader's size is the source size in every case, the dff included.
        EXPECT_EQ(reader.size(), src.size());
        if (c.Exact)
            EXPECT_TRUE(SamePixels(back, src));
        else
            EXPECT_EQ(back.size(), QSize(123, 70)); // 123 x 21 / 37 = 69.8
        // And through the registry, by the file's name.
        QImage img;
        TDesignPictureParams p;
        std::string error;
        // The registry also loads each file by its name.
        EXPECT_TRUE(LoadDesignPicture(name.toStdString(), img, p, false, error)) << error;
    }
    // The separated file keeps its resolution and colour count.
    const QImage back = QImageReader(dir.filePath("p4.msf")).read();
    EXPECT_EQ(back.text("Note"), "Nombre de Couleurs : 5");
    EXPECT_EQ(qRound(back.dotsPerMeterX() * 0.0254), 100);
    // A paint design's colour count.
    EXPECT_EQ(QImageReader(dir.filePath("p2.bpt")).read().text("Note"), "Nombre de Couleurs : 5");
}

TEST_F(DesignFormatsTest, ReadOnlyKindsRefuseToSaveAndLeaveNoFile)
{
    QTemporaryDir dir;
    const QImage img = Pattern(8, 8);
    for (const char* ext : {"fil", "kvf", "STP", "kqn", "SCL", "DAD", "clw", "pat", "tis"}) {
        SCOPED_TRACE(ext);
        const std::string name = dir.filePath(QString("x.%1").arg(ext)).toStdString();
        std::string error;
        // Saving fails with the read-only message and leaves no file, both through the registry
        // and through QImageWriter.
        EXPECT_FALSE(SaveDesignPicture(name, img, {}, error));
        EXPECT_EQ(error, "This file type can only be read: choose another type to save the picture.");
        EXPECT_FALSE(QFile::exists(QString::fromStdString(name)));
        QImageWriter writer(QString::fromStdString(name));
        EXPECT_FALSE(writer.write(img));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(name)));
    }
    // An existing file stays as it was.
    const std::string kept = dir.filePath("kept.fil").toStdString();
    ASSERT_TRUE(platform::WriteWholeFileAtomic(kept, "old", 3));
    std::string error;
    EXPECT_FALSE(SaveDesignPicture(kept, img, {}, error));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::ReadWholeFile(kept, bytes));
    EXPECT_EQ(bytes.size(), 3u);
}

TEST_F(DesignFormatsTest, AWordDifferingInCaseIsRefusedByEveryDesignReader)
{
    const QImage img = Pattern(4, 4);
    const struct {
        int32_t Id;
        const char* Word;
    } kinds[] = {{10145, "DFFFILEFORMAT"}, {10149, "KTFFILEFORMAT"}, {10111, "KFJFILEFORMAT"},
                 {10129, "STPFILEFORMAT"}, {10130, "KQNFILEFORMAT"}, {10131, "SCLFILEFORMAT"},
                 {10132, "DADFILEFORMAT"}, {10133, "MSFFILEFORMAT"}, {10134, "CLWFILEFORMAT"},
                 {10004, "FILFILEFORMAT"}, {10001, "KVFFILEFORMAT"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.Word);
        // Only the first letter is lowered, so the words differ in case alone.
        std::string lower = k.Word;
        lower[0] = char(lower[0] - 'A' + 'a');
        std::vector<uint8_t> b;
        PutHeader(b, lower.c_str(), 4, 4);
        // Sixteen 32-bit fields after the header make the file long enough that the refusal is not
        // a short read.
        for (int i = 0; i < 16; ++i)
            PutI32(b, 1);
        const TReadResult r = ReadAs(k.Id, b);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Error, std::string("The file is not a \"") + k.Word + "\" file.");
        TReadOnlyMemoryStream s(b.data(), int64_t(b.size()));
        // The try routine, which recognises files by content, refuses the same word.
        EXPECT_FALSE(FindDesignFormat(k.Id)->Try(s, ""));
    }
}

TEST_F(DesignFormatsTest, PaintDesignVersions)
{
    const QImage pal = Indexed(3, 2);
    const QImage rgb = Pattern(5, 3);
    // The 8-bit body: count, palette, index rows (top first for v <= 2).
    auto body8 = [&](bool bottomUp) {
        std::vector<uint8_t> raw;
        PutI32(raw, 5);
        for (QRgb c : pal.colorTable()) {
            raw.push_back(uint8_t(qRed(c)));
            raw.push_back(uint8_t(qGreen(c)));
            raw.push_back(uint8_t(qBlue(c)));
        }
        for (int r = 0; r < 2; ++r) {
            const int y = bottomUp ? 1 - r : r;
            raw.insert(raw.end(), pal.constScanLine(y), pal.constScanLine(y) + 3);
        }
        return raw;
    };
    auto file = [&](int v, int bits, const std::vector<uint8_t>& raw, bool sizeField) {
        std::vector<uint8_t> b;
        // The header carries the picture's size, 3 × 2 for the 8-bit body and 5 × 3 for the 24-bit
        // one; the version and the bit depth are among the fields after it.
        PutHeader(b, PaintDesignWord, bits == 8 ? 3 : 5, bits == 8 ? 2 : 3);
        PutI32(b, v);
        PutI32(b, 0);
        PutI32(b, 2);
        PutI32(b, 0);
        PutI32(b, bits);
        // The resolution fields are present from version 4 on.
        if (v >= 4) {
            PutI32(b, 300);
            PutI32(b, 150);
        }
        // The uncompressed-size field is written only on request, so that version 1 can be built
        // without it.
        if (sizeField)
            PutI32(b, int32_t(raw.size()));
        Put(b, Deflate(raw));
        return b;
    };
    // Version 1: no size field, 92 dpi, top row first.
    std::vector<int> progress;
    TReadResult r = ReadAs(10111, file(1, 8, body8(false), false), false, &progress);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(SamePixels(r.Picture, pal));
    EXPECT_EQ(r.Params.DpiX, 92);
    // The note counts the 5 palette colours.
    EXPECT_EQ(r.Params.Note, "Nombre de Couleurs : 5");
    EXPECT_EQ(r.Params.SamplesPerPixel, 1);
    // Progress is reported at 50 and then at 100.
    EXPECT_EQ(progress, (std::vector<int>{50, 100}));
    // Version 2: the size field, rows from the top.
    r = ReadAs(10111, file(2, 8, body8(false), true));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(SamePixels(r.Picture, pal));
    // Version 3: rows from the bottom; 24 bits padded to 4 bytes.
    std::vector<uint8_t> raw24;
    const QImage bgr = rgb.convertToFormat(QImage::Format_BGR888);
    // 24-bit rows are stored bottom first in BGR order, 5 × 3 = 15 bytes plus one pad byte to
    // reach 16, a multiple of 4.
    for (int y = 2; y >= 0; --y) {
        raw24.insert(raw24.end(), bgr.constScanLine(y), bgr.constScanLine(y) + 15);
        raw24.push_back(0);
    }
    r = ReadAs(10111, file(5, 24, raw24, true));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(SamePixels(r.Picture, rgb));
    EXPECT_EQ(r.Params.DpiX, 300);
    EXPECT_EQ(r.Params.DpiY, 150);
    EXPECT_EQ(r.Params.SamplesPerPixel, 3);
    // A preview of version 5 reads no pixels, but sets the parameters.
    r = ReadAs(10111, file(5, 24, raw24, true), true);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(r.Picture.isNull());
    EXPECT_EQ(r.Params.Width, 5);
    EXPECT_EQ(r.Params.DpiX, 300);
    // ... while Qt's thumbnail of it reads the whole picture.
    EXPECT_EQ(ReadThroughQt(file(5, 24, raw24, true), "kfj", nullptr, QSize(10, 6)).size(), QSize(10, 6));
    // An unpacked size other than what the rows need is refused.
    auto bad = file(2, 8, body8(false), true);
    // Adds one to a byte of the stored unpacked size, so it no longer matches what the rows need.
    bad[24 + 6 * 4] += 1;
    EXPECT_FALSE(ReadAs(10111, bad).Ok);
    // Version 6: the second bitmap, even for a preview.
    std::vector<uint8_t> v6;
    PutHeader(v6, PaintDesignWord, 5, 3);
    // Version 6 fields: the version, three zeros, 24 bits and the resolutions 72 and 72; two BMP
    // files follow, and the reader takes the second.
    for (int32_t x : {6, 0, 0, 0, 24, 72, 72})
        PutI32(v6, x);
    Put(v6, BmpBytes(Pattern(2, 2)));
    Put(v6, BmpBytes(rgb));
    // The second bitmap is read whether or not a preview is asked for.
    for (bool preview : {false, true}) {
        r = ReadAs(10111, v6, preview);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_TRUE(SamePixels(r.Picture, rgb));
        EXPECT_EQ(r.Params.DpiX, 72);
    }
}

TEST_F(DesignFormatsTest, TwoBitmapKindsTakeTheirFieldsAndTheSecondBitmap)
{
    const QImage pic = Pattern(6, 4);
    const auto small = BmpBytes(Pattern(2, 2)), big = BmpBytes(pic);
    // Each file has a 600 × 400 header, the kind's fields before the bitmaps, a small and a big
    // BMP, then the fields after them; the readers return the big one.
    auto make = [&](const char* word, std::initializer_list<int32_t> before, std::initializer_list<int32_t> after) {
        std::vector<uint8_t> b;
        PutHeader(b, word, 600, 400);
        for (int32_t x : before)
            PutI32(b, x);
        Put(b, small);
        Put(b, big);
        for (int32_t x : after)
            PutI32(b, x);
        return b;
    };
    // The stamp's resolutions come after the bitmaps, and its width is the header's 600.
    TReadResult r = ReadAs(10129, make(StampFileWord, {1}, {120, 60}));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_TRUE(SamePixels(r.Picture, pic));
    EXPECT_EQ(r.Params.DpiX, 120);
    EXPECT_EQ(r.Params.DpiY, 60);
    EXPECT_EQ(r.Params.Width, 600);

    // For this kind the fields before the bitmaps give the size 640 × 480 and the resolution 200,
    // which replace the header's size.
    r = ReadAs(10130, make(ColorwayDesignWord, {1, 640, 480, 200, 100, 0}, {}));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Params.Width, 640);
    EXPECT_EQ(r.Params.Height, 480);
    EXPECT_EQ(r.Params.DpiX, 200);
    EXPECT_EQ(r.Params.BitsPerSample, 24);
    EXPECT_TRUE(SamePixels(r.Picture, pic));

    r = ReadAs(10131, make(SclDesignWord, {1, 2}, {}));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Params.Width, 600);
    EXPECT_TRUE(SamePixels(r.Picture, pic));

    for (auto [id, word] : {std::pair{10132, DadFileWord}, std::pair{10134, ColoringFileWord}}) {
        // The second field, 12, becomes the colour count in the note.
        r = ReadAs(id, make(word, {1, 12}, {}));
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_EQ(r.Params.Note, "Nombre de Couleurs : 12");
        EXPECT_TRUE(SamePixels(r.Picture, pic));
    }
    // A dress file of version 3 is refused; version 4 reads.
    EXPECT_FALSE(ReadAs(10149, make(DressFormatWord, {3}, {})).Ok);
    r = ReadAs(10149, make(DressFormatWord, {4}, {}));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Params.DpiX, 96);
}

TEST_F(DesignFormatsTest, YarnFilePreviewVersions)
{
    const QImage pic = Pattern(7, 5);
    // Version 11 adds three bytes before the previews; the byte after the version is 0 for 10 and
    // 1 for 11, and the notes read RGB for 10 and Lab for 11.
    for (int v : {10, 11}) {
        SCOPED_TRACE(v);
        std::vector<uint8_t> b;
        PutHeader(b, "FILFILEFORMAT", 123, 123);
        b.push_back(uint8_t(v));
        b.push_back(v == 10 ? 0 : 1);
        PutI32(b, 0x123456);
        if (v > 10)
            b.insert(b.end(), {1, 2, 3});
        Put(b, BmpBytes(Pattern(2, 2)));
        Put(b, BmpBytes(pic));
        const TReadResult r = ReadAs(10004, b);
        ASSERT_TRUE(r.Ok) << r.Error;
        EXPECT_TRUE(SamePixels(r.Picture, pic));
        EXPECT_EQ(r.Params.Width, 7);
        // With no resolution field, the reader gives 72 dpi.
        EXPECT_EQ(r.Params.DpiX, 72);
        EXPECT_EQ(r.Params.Note, v == 10 ? "RGB Yarns version 10" : "Lab Yarns version 11");
    }
    // A yarn file as the yarn-file writer makes it.
    yarn::TYarnFileData d;
    d.ForSimulation = true; // the same layout up to the previews and beyond, without pictures
    d.SmallPreview = BmpBytes(Pattern(3, 3));
    d.LargePreview = BmpBytes(pic);
    TMemoryStream s;
    yarn::WriteYarnFileData(s, d);
    QSize size;
    // A file from the yarn-file writer reads through Qt as its large preview, with the note for
    // version 21.
    const QImage img = ReadThroughQt(s.Bytes(), "fil", &size);
    EXPECT_TRUE(SamePixels(img, pic));
    EXPECT_EQ(img.text("Note"), "Lab Yarns version 21");
}

TEST_F(DesignFormatsTest, FabricFilePreviewVersionsAndBlankPreview)
{
    const QImage pic = Pattern(9, 4);
    // Layout: a 300 × 200 header, two BMPs, the version byte, then one byte from version 4 on or
    // six bytes up to version 3, then the kind byte.
    auto make = [&](int v, int flagOrReserved, int kind) {
        std::vector<uint8_t> b;
        PutHeader(b, "KVFFILEFORMAT", 300, 200);
        Put(b, BmpBytes(Pattern(2, 2)));
        Put(b, BmpBytes(pic));
        b.push_back(uint8_t(v));
        if (v > 3)
            b.push_back(uint8_t(flagOrReserved));
        else
            b.insert(b.end(), 6, uint8_t(flagOrReserved));
        b.push_back(uint8_t(kind));
        return b;
    };
    // Traced cases: version 3 with bytes of 1 and kind 1 gives Jacquard and Exported; version 4
    // with 1 and kind 0 gives Dobby and Non Exported; version 4 with 0 and kind 2 gives Exported.
    TReadResult r = ReadAs(10001, make(3, 1, 1));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Params.Note, "Jacquard - Version 3");
    EXPECT_EQ(r.Params.SecondText, "Exported");
    EXPECT_TRUE(SamePixels(r.Picture, pic));
    r = ReadAs(10001, make(4, 1, 0));
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Params.Note, "Dobby - Version 4");
    EXPECT_EQ(r.Params.SecondText, "Non Exported");
    r = ReadAs(10001, make(4, 0, 2));
    EXPECT_EQ(r.Params.SecondText, "Exported");
    // As a preview: a blank picture of the header's size.
    r = ReadAs(10001, make(4, 0, 1), true);
    ASSERT_TRUE(r.Ok) << r.Error;
    EXPECT_EQ(r.Picture.size(), QSize(300, 200));
    EXPECT_EQ(r.Picture.pixel(10, 10), qRgb(255, 255, 255));
    EXPECT_EQ(r.Params.Width, 300);
    // Through Qt: texts.
    const QImage img = ReadThroughQt(make(5, 1, 1), "kvf");
    EXPECT_EQ(img.text("Note"), "Jacquard - Version 5");
    EXPECT_EQ(img.text("Export"), "Non Exported");
}

TEST_F(DesignFormatsTest, PatternFilePaletteAndItsTryRoutine)
{
    // Layout: width and height big-endian in bytes 0–3, 256 green bytes at 512, red at 768 and
    // blue at 1024, then one index byte per pixel from 1536.
    std::vector<uint8_t> b(1536 + 3 * 2, 0);
    b[1] = 3; // width 3, big-endian
    b[3] = 2;
    for (int i = 0; i < 256; ++i) {
        b[512 + i] = uint8_t(i);       // green
        b[768 + i] = uint8_t(255 - i); // red
        b[1024 + i] = uint8_t(i / 2);  // blue
    }
    const uint8_t idx[6] = {0, 10, 20, 30, 40, 255};
    std::memcpy(&b[1536], idx, 6);
    TReadResult r = ReadAs(10135, b);
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_EQ(r.Picture.size(), QSize(3, 2));
    // Index 10 gives red 255 − 10 = 245, green 10 and blue 10 / 2 = 5; index 255 at (2, 1) gives
    // 0, 255 and 127.
    EXPECT_EQ(r.Picture.pixel(1, 0), qRgb(245, 10, 5));
    EXPECT_EQ(r.Picture.pixel(2, 1), qRgb(0, 255, 127));
    EXPECT_EQ(r.Params.SamplesPerPixel, 1);
    // The block must be there whole.
    b.pop_back();
    r = ReadAs(10135, b);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.empty());
    // The try routine answers only for names ending in ".pat".
    TReadOnlyMemoryStream s(b.data(), int64_t(b.size()));
    // The answer depends on the name only: ".PAT" matches whatever its case, while other names and
    // an empty one do not.
    EXPECT_TRUE(TryPatternFile(s, "/tmp/A.PAT"));
    EXPECT_FALSE(TryPatternFile(s, "/tmp/a.png"));
    EXPECT_FALSE(TryPatternFile(s, ""));
    // With the wrong name, no format claims these bytes by content.
    EXPECT_EQ(FindDesignFormatByContent(s, "/tmp/a.png"), nullptr);
    // A PNG is not claimed by content.
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Pattern(4, 4).save(&buf, "PNG"));
    QTemporaryDir dir;
    QFile f(dir.filePath("misnamed.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
    f.close();
    // Qt picks png from the content of a file with an unknown extension, so no design format
    // claims it first.
    QImageReader reader(dir.filePath("misnamed.dat"));
    EXPECT_EQ(reader.format(), "png");
    EXPECT_FALSE(reader.read().isNull());
}

TEST_F(DesignFormatsTest, ColourweaveFileFindsItsPixelBlock)
{
    // Layout: lead filler bytes, "VIGN", 6 zero bytes, "DATA", 20 zero bytes, width and height as
    // 32-bit little-endian values, then 3 bytes per pixel in blue, green, red order.
    auto make = [](int w, int h, int lead) {
        std::vector<uint8_t> b(size_t(lead), 'x');
        const char vign[] = "VIGN";
        b.insert(b.end(), vign, vign + 4);
        b.insert(b.end(), 6, 0);
        const char data[] = "DATA";
        b.insert(b.end(), data, data + 4);
        b.insert(b.end(), 20, 0);
        b.push_back(uint8_t(w));
        b.push_back(0);
        b.insert(b.end(), 2, 0);
        b.push_back(uint8_t(h));
        b.push_back(0);
        b.insert(b.end(), 2, 0);
        for (int i = 0; i < w * h; ++i) {
            b.push_back(uint8_t(i));       // blue
            b.push_back(uint8_t(100 + i)); // green
            b.push_back(uint8_t(200 + i)); // red
        }
        return b;
    };
    // 17 filler bytes before the markers mean the block must be found by searching, not read at a
    // fixed offset.
    TReadResult r = ReadAs(10071, make(3, 2, 17));
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_EQ(r.Picture.size(), QSize(3, 2));
    // Pixel (1, 1) is index 1 × 3 + 1 = 4: blue 4, green 104 and red 204.
    EXPECT_EQ(r.Picture.pixel(1, 1), qRgb(204, 104, 4));
    EXPECT_EQ(r.Params.DpiX, 72);
    // Rows missing: an error, not an over-read.
    auto cut = make(3, 2, 0);
    cut.pop_back();
    // One byte short of the pixels fails instead of reading past the end.
    EXPECT_FALSE(ReadAs(10071, cut).Ok);
    // "DATA" too near the end: no picture.
    std::vector<uint8_t> late = {'a', 'V', 'I', 'G', 'N', 0, 0, 0, 0, 0, 0, 'D', 'A'};
    r = ReadAs(10071, late);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, "No picture was found in the file.");
}

TEST_F(DesignFormatsTest, EveryTruncationOfEachWrittenFileGivesAnError)
{
    const QImage rgb = Pattern(5, 4);
    const QImage pal = Indexed(4, 3);
    struct Case {
        int32_t Id;
        std::vector<uint8_t> Bytes;
    };
    // The files written by every format that has a writer, with the paint design in both colour
    // and palette form; each must first read back whole.
    std::vector<Case> cases = {{10145, WriteAs(10145, rgb)}, {10149, WriteAs(10149, rgb)},
                               {10111, WriteAs(10111, rgb)}, {10111, WriteAs(10111, pal)},
                               {10133, WriteAs(10133, pal)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        ASSERT_TRUE(ReadAs(c.Id, c.Bytes).Ok);
        // Every length of the small files; of a ".dff" (whose 123 preview is
        // large) the start, a spread through the preview and the end.
        const size_t size = c.Bytes.size();
        // Small files are tried at every length; files of 4096 bytes or more are tried at every
        // length in the first 1024 and the last 64 bytes, and at every 61st byte in between.
        for (size_t n = 0; n < size; n += (size < 4096 || n < 1024 || n + 64 > size) ? 1 : 61) {
            const std::vector<uint8_t> cut(c.Bytes.begin(), c.Bytes.begin() + std::ptrdiff_t(n));
            const TReadResult r = ReadAs(c.Id, cut);
            // Every cut must fail with a non-empty error.
            ASSERT_FALSE(r.Ok) << n;
            EXPECT_FALSE(r.Error.empty()) << n;
        }
    }
}
