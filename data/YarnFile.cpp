/*
 * Reads and writes the yarn file format and moves its content between a stream and the yarn
 * editor's global state. Saving runs CollectYarnFileData (editors and globals into a
 * TYarnFileData, with previews) and then WriteYarnFileData; opening runs ReadYarnFileData, which
 * checks every field and raises TYarnFileDamaged internally, then ApplyYarnFileData. Pictures are
 * plain BMP before version 5, PNG up to 13 and later a raw or deflated pixel record, and each
 * picture read is charged against a per-thread pixel budget that covers the whole file. For the
 * simulation the same record, without picture blocks, goes into an in-memory hand-over stream that
 * the warp and weft tables read back.
 */
#include "data/YarnFile.h"

#include "colour/CMProfile.h"
#include "data/DataModule.h"
#include "data/DesignHeader.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "data/YarnStream.h"
#include "imaging/Dib.h"
#include "imaging/GdipImageIO.h"
#include "platform/Cp1252.h"
#include "platform/Dialogs.h"
#include "platform/Extended.h"
#include "platform/PasMath.h"
#include "resources/Messages.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace yarn {

using platform::EReadError;
using platform::TMemoryStream;
using platform::TStream;

// Hooks set elsewhere; each is checked for being empty before it is called.
std::function<std::unique_ptr<TDibImage>()> RenderYarnFilePreview;
std::function<std::unique_ptr<TDibImage>()> RenderColorAndWeavePreview;
std::function<void(const std::string&)> YarnFileNameChanged;

namespace {

const TMainMessage MsgNotAYarnFile{593, "This is not an Vexo-Yarns File", "This is not an Vexo-Yarns File"};
const TMainMessage MsgNewerYarnFile{64, "CE FIL A \xC3\x89T\xC3\x89 CR\xC3\x89\xC3\x89 AVEC UNE VERSION PLUS R\xC3\x89"
                                        "CENTE DE VEXO-YARNS",
                                    "THIS YARN WAS CREATED WITH A NEWER VERSION OF VEXO-YARNS"};

// A message of the main window's table in the active language.
std::string MainText(const char* id) { return resources::MessageText("Main", id); }

// The message of a damaged file in the active language: the reader's
// "Damaged yarn file: <field>" or a read past the end.
std::string DamagedFileText(const std::string& detail)
{
    // Every message that Require raises starts with this prefix, so the field name behind it is
    // appended to the translated IDS_595 text; any other read error gets IDS_596.
    static const std::string prefix = "Damaged yarn file: ";
    if (detail.compare(0, prefix.size(), prefix) == 0)
        return MainText("IDS_595") + detail.substr(prefix.size());
    return MainText("IDS_596");
}

// Derives from EReadError, so ReadYarnFileData's single catch handles it together with the
// stream's own read errors.
class TYarnFileDamaged : public EReadError {
public:
    using EReadError::EReadError;
};

// The field name becomes part of the message, and DamagedFileText depends on this exact prefix.
void Require(bool ok, const char* what)
{
    if (!ok)
        throw TYarnFileDamaged(std::string("Damaged yarn file: ") + what);
}

// Compares in int64_t, so an unsigned byte or a 32-bit value is checked without wraparound.
template <typename T> void RequireRange(T value, int64_t lo, int64_t hi, const char* what)
{
    Require(static_cast<int64_t>(value) >= lo && static_cast<int64_t>(value) <= hi, what);
}

// ---- primitive fields ----------------------------------------------------------

std::string ReadAnsiString(TStream& s)
{
    // A negative length, or one longer than the bytes left, raises before the string is allocated,
    // so a damaged length cannot ask for more memory than the stream holds.
    const int32_t n = s.ReadI32();
    Require(n >= 0 && n <= s.Remaining(), "string length");
    std::string bytes(static_cast<size_t>(n), '\0');
    s.ReadBuffer(bytes.data(), n);
    return platform::AnsiToUtf8(bytes);
}

void WriteAnsiString(TStream& s, const std::string& utf8)
{
    // Converts to the ANSI code page that ReadAnsiString converts back from; the length written is
    // the byte count after conversion, not the UTF-8 size.
    const std::string ansi = platform::Utf8ToAnsi(utf8);
    s.WriteI32(static_cast<int32_t>(ansi.size()));
    s.WriteBuffer(ansi.data(), static_cast<int64_t>(ansi.size()));
}

// A complete BMP file: its size comes from its file header, checked against
// the bytes that remain; the stream is left right behind it.
std::vector<uint8_t> ReadBmpFileBytes(TStream& s)
{
    // The declared size includes the 14-byte file header, and at least 12 more bytes, the smallest
    // info header, must follow; for example a size of 3126 requires 3112 bytes left in the stream.
    uint8_t header[14];
    s.ReadBuffer(header, 14);
    Require(header[0] == 'B' && header[1] == 'M', "preview picture");
    const uint32_t size = static_cast<uint32_t>(header[2]) | (static_cast<uint32_t>(header[3]) << 8) |
                          (static_cast<uint32_t>(header[4]) << 16) | (static_cast<uint32_t>(header[5]) << 24);
    Require(size >= 14 + 12 && size - 14 <= static_cast<uint64_t>(s.Remaining()), "preview size");
    // The size was checked against Remaining, so this allocation never exceeds what the stream can
    // supply.
    std::vector<uint8_t> bytes(size);
    std::memcpy(bytes.data(), header, 14);
    s.ReadBuffer(bytes.data() + 14, size - 14);
    return bytes;
}

std::vector<uint8_t> DibFileBytes(TDibImage& dib)
{
    TMemoryStream m;
    // These bytes are stored as the previews, which ReadBmpFileBytes takes back by their own BMP
    // header.
    dib.SaveToStream(m, true);
    return m.Bytes();
}

std::unique_ptr<TDibImage> NewEmptyPicture() { return std::make_unique<TDibImage>(); }

std::unique_ptr<TDibImage> CopyPicture(TDibImage* source)
{
    // Always returns a picture: an empty one when source is null or has no image.
    auto p = NewEmptyPicture();
    if (source && source->HasImage())
        p->Assign(source);
    return p;
}

bool Has32BitPixels(const TDibImage* p)
{
    // A picture without pixels, of another depth or with a zero side counts as having none; a
    // negative height is allowed, since in a DIB it only marks the row order.
    return p && p->HasImage() && p->GetBitCount() == 32 && p->GetWidth() > 0 && p->GetHeight() != 0;
}

// ---- picture blocks -----------------------------------------------------------

// Pixels the yarn file being read may still take; null outside a file, where
// only the budget of one picture holds.
thread_local int64_t* PixelBudget = nullptr;

// Installs a fresh allowance of MaxYarnFileTotalPixels for the current thread and restores the
// previous pointer on exit, so a nested scope gets its own allowance and the outer one is in force
// again afterwards.
struct TPixelBudgetScope {
    int64_t Left = MaxYarnFileTotalPixels;
    int64_t* Saved;
    TPixelBudgetScope() : Saved(PixelBudget) { PixelBudget = &Left; }
    ~TPixelBudgetScope() { PixelBudget = Saved; }
    TPixelBudgetScope(const TPixelBudgetScope&) = delete;
    TPixelBudgetScope& operator=(const TPixelBudgetScope&) = delete;
};

// Takes a picture of Width x Height from the budget; false (nothing taken)
// when it does not fit. Never raises, so libpng's error paths may call it.
bool TryChargePixels(int64_t Width, int64_t Height)
{
    // Negative sides and sides past INT32_MAX are refused first, so the product below always fits
    // into int64_t.
    if (Width < 0 || Height < 0 || Width > INT32_MAX || Height > INT32_MAX)
        return false;
    const int64_t pixels = Width * Height;
    // The single-picture limit holds even when no file budget is installed.
    if (pixels > MaxYarnFilePicturePixels)
        return false;
    // Inside a file the picture must also fit what earlier pictures left; the budget only ever
    // shrinks, and a refused picture takes nothing.
    if (PixelBudget) {
        if (pixels > *PixelBudget)
            return false;
        *PixelBudget -= pixels;
    }
    return true;
}

void ChargePixels(int64_t Width, int64_t Height)
{
    // The raising form for ordinary readers; libpng's callbacks use TryChargePixels instead.
    Require(TryChargePixels(Width, Height), "picture size");
}

int32_t LeI32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The size a BMP file at the stream's position declares, read without moving
// the stream; raises when there is no BMP header.
void PeekBmpSize(TStream& s, int64_t& width, int64_t& height)
{
    // 26 bytes cover the 14-byte file header, the info header's size field and the sides of either
    // header kind; the position is restored before the check, so the stream is where it was in
    // every case, also when fewer bytes were there.
    uint8_t h[26];
    const int64_t at = s.Position();
    const int64_t got = s.Read(h, sizeof h);
    s.SetPosition(at);
    Require(got == static_cast<int64_t>(sizeof h) && h[0] == 'B' && h[1] == 'M', "picture");
    if (LeI32(h + 14) == 12) { // core header: 16-bit sides
        width = h[18] | (h[19] << 8);
        height = h[20] | (h[21] << 8);
    } else {
        width = LeI32(h + 18);
        height = LeI32(h + 22);
        // A top-down BMP declares a negative height, and the budget needs its magnitude; in
        // int64_t even the most negative Int32 negates without overflow.
        height = height < 0 ? -height : height;
    }
}

// Reads the 12-byte head of a raw record and makes Picture ready for its pixels.
void PrepareRawPicture(TDibImage& Picture, const uint8_t head[12], int32_t& width, int32_t& height)
{
    // Bytes 0 to 3 hold the record's first Int32, which is not looked at here; width and height
    // follow at offsets 4 and 8.
    auto i32 = [&](int o) {
        return static_cast<int32_t>(static_cast<uint32_t>(head[o]) | (static_cast<uint32_t>(head[o + 1]) << 8) |
                                    (static_cast<uint32_t>(head[o + 2]) << 16) |
                                    (static_cast<uint32_t>(head[o + 3]) << 24));
    };
    width = i32(4);
    height = i32(8);
    // Charged before anything is allocated; a negative side fails here, because TryChargePixels
    // refuses it.
    ChargePixels(width, height);
    // A record with either side 0, such as the empty record 1, 0, 0, leaves Picture without an
    // image.
    if (width == 0 || height == 0) {
        Picture.FreeImage();
        return;
    }
    // The existing picture is reused only when it already is a 32-bit bottom-up DIB of exactly
    // this size; otherwise a new one is made, and failing to get its memory counts as damage.
    if (!Has32BitPixels(&Picture) || Picture.GetWidth() != width || std::abs(Picture.GetHeight()) != height ||
        Picture.IsTopDown()) {
        Require(imaging::NewDib32(&Picture, width, height), "picture memory");
    }
}

// Rows from the bottom row up, 4 bytes per pixel.
void ForEachRowBottomUp(TDibImage& Picture, const std::function<void(uint8_t*, size_t)>& f)
{
    // Visits ScanLine(h-1) down to ScanLine(0); WriteDibRaw, ReadDibRaw and InflateExact all go
    // through here, so the row order of the record is the same on both sides.
    const int32_t w = Picture.GetWidth();
    const int32_t h = std::abs(Picture.GetHeight());
    for (int32_t r = h - 1; r >= 0; --r)
        f(Picture.ScanLine(r), static_cast<size_t>(w) * 4);
}

void InflateExact(const uint8_t* src, size_t srcLen, TDibImage& Picture)
{
    // The z_stream is zeroed so zlib uses its default allocator; the Guard ends the inflater on
    // every way out, including the exceptions Require raises.
    z_stream z{};
    Require(inflateInit(&z) == Z_OK, "compressed picture");
    struct Guard {
        z_stream* z;
        ~Guard() { inflateEnd(z); }
    } guard{&z};
    // zlib's input pointer is non-const in its interface; the bytes are only read.
    z.next_in = const_cast<Bytef*>(src);
    z.avail_in = static_cast<uInt>(srcLen);
    // Fills exactly len bytes, possibly over several inflate calls; the stream ending, or the
    // input running out before len bytes are produced, counts as a truncated record.
    auto inflateInto = [&](uint8_t* dst, size_t len) {
        z.next_out = dst;
        z.avail_out = static_cast<uInt>(len);
        while (z.avail_out > 0) {
            int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                break;
            Require(rc == Z_OK, "compressed picture");
            Require(z.avail_in > 0 || z.avail_out == 0, "compressed picture ends early");
        }
        Require(z.avail_out == 0, "compressed picture ends early");
    };
    // The 12-byte head is inflated first, so the sides are known before any pixel memory is taken.
    uint8_t head[12];
    inflateInto(head, 12);
    // A record larger than deflate can make of the block is refused before
    // its picture is allocated.
    // Both sides below 2^31: their product fits, and is compared with a
    // quarter of the most the block can inflate to.
    const int64_t hw = LeI32(head + 4), hh = LeI32(head + 8);
    // Zero or negative sides skip this test; PrepareRawPicture then refuses a negative side and
    // leaves the picture empty for a zero one.
    if (hw > 0 && hh > 0)
        Require(hw * hh <= (static_cast<int64_t>(srcLen) * MaxDeflateRatio - 12) / 4, "compressed picture size");
    int32_t w, h;
    PrepareRawPicture(Picture, head, w, h);
    // Rows are inflated straight into the picture's scanlines, so no second buffer of the whole
    // picture is needed.
    if (w > 0 && h > 0)
        ForEachRowBottomUp(Picture, [&](uint8_t* row, size_t len) { inflateInto(row, len); });
    // The record must be complete and nothing may follow it.
    uint8_t extra;
    z.next_out = &extra;
    z.avail_out = 1;
    int rc = inflate(&z, Z_FINISH);
    // Z_STREAM_END with the one-byte buffer still unused means the deflate stream ended exactly
    // after the last row; a spare output byte or an unfinished stream is refused.
    Require(rc == Z_STREAM_END && z.avail_out == 1, "compressed picture size");
}

// A picture block of a given file version. V14 forces the version-14 encoding.
void ReadPictureBlock(TDibImage& Picture, TStream& s, int version, bool raw)
{
    // Before version 5 a picture is a plain BMP whose declared size is charged before loading;
    // versions 5 to 13 hold PNG, and later ones the yarn picture block, raw or deflated.
    if (version < 5) {
        int64_t w = 0, h = 0;
        PeekBmpSize(s, w, h);
        ChargePixels(w, h);
        Require(Picture.LoadFromStream(s, 0), "picture");
        Require(Picture.HasImage(), "picture");
    } else if (version <= 13) {
        LoadPngToDib(Picture, s);
    } else {
        ReadYarnPicture(Picture, s, raw);
    }
}

// ---- PNG ----------------------------------------------------------------------

struct TPngReadState {
    TStream* stream;
};

// The callback cannot return failure, so a short read leaves through png_error, which jumps back
// to DecodePng's setjmp.
void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto* st = static_cast<TPngReadState*>(png_get_io_ptr(png));
    if (st->stream->Read(data, static_cast<int64_t>(length)) != static_cast<int64_t>(length))
        png_error(png, "PNG ends early");
}

// Jumps back to DecodePng's setjmp at once; the message itself is dropped.
void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// libpng's warnings are ignored.
void PngWarning(png_structp, png_const_charp) {}

// Decodes into Rows (BGRA), or returns false. No C++ object with a destructor
// lives across the jump points.
bool DecodePng(TStream& s, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height)
{
    TPngReadState st{&s};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // rows lives on the heap rather than as a local vector so that longjmp skips no destructor;
    // both the failure and the success path delete it.
    std::vector<png_bytep>* rows = new std::vector<png_bytep>();
    // setjmp returns non-zero when a png_error jumps back; then everything libpng allocated is
    // freed and the decode fails.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete rows;
        return false;
    }
    png_set_read_fn(png, &st, PngRead);
    // libpng itself refuses sides above 65535 and any single chunk above 64 MiB.
    png_set_user_limits(png, 65535, 65535);
    png_set_chunk_malloc_max(png, 64u << 20);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    {
        // Deflate packs at most MaxDeflateRatio bytes into one: a picture
        // whose filtered rows need more than that of the bytes left is
        // refused before any pixel memory is taken.
        const uint64_t bits = static_cast<uint64_t>(png_get_bit_depth(png, info)) * png_get_channels(png, info);
        // Each filtered row is its packed bytes plus one filter byte; for example an 8-bit RGBA
        // picture 100 wide and 50 high needs 50 * (400 + 1) = 20050 bytes.
        const uint64_t raw = static_cast<uint64_t>(height) * ((static_cast<uint64_t>(width) * bits + 7) / 8 + 1);
        if (raw > static_cast<uint64_t>(std::max<int64_t>(0, s.Remaining())) * MaxDeflateRatio)
            png_error(png, "too large");
        // Charged only once the header is known; a refused size leaves through png_error like any
        // other decode error, so no exception crosses libpng.
        if (!TryChargePixels(width, height))
            png_error(png, "too large");
    }
    // The transforms below turn every colour type and depth into 8-bit BGRA: 16-bit samples are
    // cut to 8, palettes and low-depth grey are expanded, tRNS becomes alpha, grey is copied to
    // RGB, the channels are swapped to BGR, and an opaque 0xFF alpha is added where there is none.
    const int colorType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (depth == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After the transforms every row must take exactly 4 bytes a pixel; any other layout is
    // refused.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "unexpected row size");
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    pixels.clear();
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        // Rows as they arrive: memory follows the data the file really holds.
        for (uint32_t y = 0; y < height; ++y) {
            pixels.resize(pixels.size() + rowBytes);
            png_read_row(png, pixels.data() + static_cast<size_t>(y) * rowBytes, nullptr);
        }
    } else {
        // Interlaced passes need every row at once.
        pixels.assign(rowBytes * height, 0);
        rows->resize(height);
        for (uint32_t y = 0; y < height; ++y)
            (*rows)[y] = pixels.data() + static_cast<size_t>(y) * rowBytes;
        png_read_image(png, rows->data());
    }
    // png_read_end reads the chunks after the image data, so a damaged tail also fails the decode.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    delete rows;
    return true;
}

// ---- the model's side ------------------------------------------------------------

int32_t ParseIntOr(const std::string& text, int32_t fallback)
{
    // Trailing spaces are dropped first and std::stol skips leading ones; an empty text, anything
    // left after the number, or a value outside Int32 gives fallback, so "12 " gives 12 and "12a"
    // gives fallback.
    try {
        size_t used = 0;
        std::string t = text;
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
            t.pop_back();
        long v = std::stol(t, &used);
        if (used != t.size() || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            return fallback;
        return static_cast<int32_t>(v);
    } catch (...) {
        return fallback;
    }
}

// The name PREVIEW123 selects frame 0, a blank 32 x 32 fallback and the small preview; PREVIEW32
// selects frame 1, a 123 x 123 fallback and the large preview.
void WriteBuiltInPreviews(TYarnFileData& d)
{
    // The small built-in preview first, then the large one.
    for (const char* name : {"PREVIEW123", "PREVIEW32"}) {
        // The pictures the start-up loaded; read again when there was none.
        QImage image = data::ThumbnailFrames[std::string(name) == "PREVIEW123" ? 0 : 1];
        if (image.isNull())
            data::LoadImageResource(name, image);
        TDibImage dib;
        // A blank DIB of the preview's size stands in when neither the start-up frame nor the
        // resource gives an image, or when the copy into the DIB fails.
        if (image.isNull() || !dib.CopyFromBitmap(image.convertToFormat(QImage::Format_RGB32)))
            imaging::NewDib32(&dib, std::string(name) == "PREVIEW123" ? 32 : 123,
                              std::string(name) == "PREVIEW123" ? 32 : 123);
        (std::string(name) == "PREVIEW123" ? d.SmallPreview : d.LargePreview) = DibFileBytes(dib);
    }
}

// The small preview with its folded corner, and the large one at 24 bits.
void WriteRenderedPreviews(TYarnFileData& d, TDibImage& preview)
{
    // The render is first drawn scaled into a 32 x 32 DIB, then marked on a QImage copy.
    TDibImage scaled;
    imaging::NewDib32(&scaled, 32, 32);
    imaging::DrawDibWithGdiPlus(&preview, &scaled, true);
    QImage small;
    scaled.CopyToBitmap(small);
    {
        // The painter is scoped so that it has finished before the image is copied back: a white
        // triangle at the top right corner, then the blue fold below it.
        QPainter p(&small);
        p.setBrush(Qt::white);
        p.setPen(Qt::white);
        p.drawPolygon(QPolygon({QPoint(32, 0), QPoint(24, 0), QPoint(31, 7), QPoint(31, 0)}));
        const QColor fold(81, 151, 227);
        p.setBrush(fold);
        p.setPen(fold);
        p.drawPolygon(QPolygon({QPoint(24, 0), QPoint(31, 7), QPoint(24, 7), QPoint(24, 0)}));
    }
    TDibImage smallDib;
    smallDib.CopyFromBitmap(small);
    d.SmallPreview = DibFileBytes(smallDib);
    TDibImage large;
    // The large preview keeps the render's size at 24 bits; when that DIB or the pixel copy fails,
    // an unchanged copy of the render is written instead.
    if (imaging::NewDib24(&large, preview.GetWidth(), std::abs(preview.GetHeight())) &&
        large.CopyPixelsFrom(&preview))
        d.LargePreview = DibFileBytes(large);
    else {
        TDibImage copy;
        copy.Assign(&preview);
        d.LargePreview = DibFileBytes(copy);
    }
}

bool HasYarnPicture() { return CurrentYarnPicture && CurrentYarnPicture->HasImage(); }

void MakePreviews(TYarnFileData& d, bool forSimulation)
{
    // The hand-over needs no real previews: blank 32 x 32 and 123 x 123 DIBs keep the record's
    // layout.
    if (forSimulation) {
        TDibImage blank;
        imaging::NewDib32(&blank, 32, 32);
        d.SmallPreview = DibFileBytes(blank);
        imaging::NewDib32(&blank, 123, 123);
        d.LargePreview = DibFileBytes(blank);
        return;
    }
    std::unique_ptr<TDibImage> preview;
    // The fabric render is tried only with its hook set and a yarn picture present; when it
    // throws, the colour-and-weave render is tried, and IDS_601 is shown only when neither gives
    // an image.
    if (RenderYarnFilePreview && HasYarnPicture()) {
        try {
            preview = RenderYarnFilePreview();
        } catch (const std::exception&) {
            preview.reset();
            // The colour-and-weave thumbnail stands in for the fabric.
            try {
                if (RenderColorAndWeavePreview)
                    preview = RenderColorAndWeavePreview();
            } catch (const std::exception&) {
                preview.reset();
            }
            if (!preview || !preview->HasImage())
                platform::ShowMessage(MainText("IDS_601"));
        }
    }
    // Every case without a usable render, including a missing hook, falls back to the built-in
    // previews.
    if (preview && preview->HasImage() && preview->GetWidth() > 0)
        WriteRenderedPreviews(d, *preview);
    else
        WriteBuiltInPreviews(d);
}

} // namespace

// ---- raw record and picture blocks ------------------------------------------------

void WriteDibRaw(TDibImage& Picture, TStream& Stream)
{
    // A picture without 32-bit pixels is written as the 12-byte empty record 1, 0, 0, which
    // ReadDibRaw turns back into a picture without image.
    if (!Has32BitPixels(&Picture)) {
        Stream.WriteI32(1);
        Stream.WriteI32(0);
        Stream.WriteI32(0);
        return;
    }
    const int32_t w = Picture.GetWidth();
    const int32_t h = std::abs(Picture.GetHeight());
    // A memory stream is sized in one step to the whole record, 12 + w*h*4 bytes (212 for 10 x 5),
    // and rewound, so what it held before is overwritten.
    if (auto* m = dynamic_cast<TMemoryStream*>(&Stream)) {
        m->SetSize(static_cast<int64_t>(w) * h * 4 + 12);
        m->SetPosition(0);
    }
    Stream.WriteI32(1);
    Stream.WriteI32(w);
    Stream.WriteI32(h);
    ForEachRowBottomUp(Picture, [&](uint8_t* row, size_t len) { Stream.WriteBuffer(row, static_cast<int64_t>(len)); });
}

void ReadDibRaw(TDibImage& Picture, TStream& Stream)
{
    uint8_t head[12];
    Stream.ReadBuffer(head, 12);
    int32_t w, h;
    Require(Stream.Remaining() >= 0, "picture");
    {
        // Check the pixel count against the bytes there before allocating.
        const int32_t pw = static_cast<int32_t>(head[4] | (head[5] << 8) | (head[6] << 16) | (uint32_t(head[7]) << 24));
        const int32_t ph = static_cast<int32_t>(head[8] | (head[9] << 8) | (head[10] << 16) | (uint32_t(head[11]) << 24));
        // Four bytes a pixel must still be there: 100 bytes left allow at most 25 pixels, so a 5 x
        // 6 record is refused before anything is allocated.
        if (pw > 0 && ph > 0)
            Require(static_cast<int64_t>(pw) * ph <= Stream.Remaining() / 4, "picture ends early");
    }
    PrepareRawPicture(Picture, head, w, h);
    if (w > 0 && h > 0)
        ForEachRowBottomUp(Picture, [&](uint8_t* row, size_t len) { Stream.ReadBuffer(row, static_cast<int64_t>(len)); });
}

void WriteYarnPicture(TDibImage& Picture, TStream& Stream, bool Raw)
{
    // The record is built in memory first so its length can go in front of it; Raw writes it as it
    // is, otherwise it is deflated at level 9, and ReadYarnPicture must be called with the same
    // flag.
    TMemoryStream record;
    WriteDibRaw(Picture, record);
    if (Raw) {
        Stream.WriteI32(static_cast<int32_t>(record.Size()));
        Stream.WriteBuffer(record.Memory(), record.Size());
        return;
    }
    uLongf bound = compressBound(static_cast<uLong>(record.Size()));
    std::vector<uint8_t> packed(bound);
    // compressBound sizes the buffer for the worst case; a failing compress2 throws EWriteError,
    // which stops the whole write.
    if (compress2(packed.data(), &bound, record.Memory(), static_cast<uLong>(record.Size()), 9) != Z_OK)
        throw platform::EWriteError("Cannot compress the yarn picture");
    Stream.WriteI32(static_cast<int32_t>(bound));
    Stream.WriteBuffer(packed.data(), static_cast<int64_t>(bound));
}

void ReadYarnPicture(TDibImage& Picture, TStream& Stream, bool Raw)
{
    const int32_t n = Stream.ReadI32();
    // A deflated empty picture (Int32 1, 0, 0) packs into 11 bytes.
    Require(n >= (Raw ? 12 : 1) && n <= Stream.Remaining(), "picture block size");
    // The whole block is read before decoding, so neither decoder can run past its own length into
    // the fields that follow.
    std::vector<uint8_t> block(static_cast<size_t>(n));
    Stream.ReadBuffer(block.data(), n);
    if (Raw) {
        platform::TReadOnlyMemoryStream m(block.data(), n);
        ReadDibRaw(Picture, m);
    } else {
        InflateExact(block.data(), block.size(), Picture);
    }
}

// DecodePng delivers rows top first, and they are copied to ScanLine(0) onward; a zero side or a
// failed allocation counts as a damaged PNG.
void LoadPngToDib(TDibImage& Picture, TStream& Stream)
{
    std::vector<uint8_t> pixels;
    uint32_t w = 0, h = 0;
    Require(DecodePng(Stream, pixels, w, h), "PNG picture");
    Require(w > 0 && h > 0 && imaging::NewDib32(&Picture, static_cast<int32_t>(w), static_cast<int32_t>(h)),
            "PNG picture");
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(Picture.ScanLine(static_cast<int32_t>(y)), pixels.data() + static_cast<size_t>(y) * w * 4,
                    static_cast<size_t>(w) * 4);
}

// ---- mean colour ---------------------------------------------------------------------

void AverageYarnColorLab(TDibImage* Picture, int32_t ColorCount, int32_t Type, uint8_t& L8, uint8_t& a8,
                         uint8_t& b8)
{
    // With more than one colour or a yarn type above 1 the mean comes from the picture: the first
    // three bytes of each fully opaque pixel are averaged, so bytes 100, 102 and 105 give 102;
    // partly transparent pixels are left out, and a picture with none gives 0, 0, 0 because count
    // becomes 1. Otherwise the first colour slot is used as it stands.
    if (ColorCount > 1 || Type > 1) {
        uint64_t sum[3] = {0, 0, 0};
        uint64_t count = 0;
        if (Has32BitPixels(Picture)) {
            const int32_t w = Picture->GetWidth();
            const int32_t h = std::abs(Picture->GetHeight());
            for (int32_t y = 0; y < h; ++y) {
                const uint8_t* p = Picture->ScanLine(y);
                for (int32_t x = 0; x < w; ++x, p += 4) {
                    if (p[3] != 255)
                        continue;
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    ++count;
                }
            }
        }
        if (count == 0)
            count = 1;
        auto mean = [&](uint64_t s) {
            return static_cast<uint8_t>(platform::Round(static_cast<long double>(s) / static_cast<long double>(count)));
        };
        L8 = mean(sum[0]);
        a8 = mean(sum[1]);
        b8 = mean(sum[2]);
        return;
    }
    // The slot's base value holds L in its low byte, then a, then b.
    const uint32_t base = YarnColors[0].Base;
    L8 = static_cast<uint8_t>(base);
    a8 = static_cast<uint8_t>(base >> 8);
    b8 = static_cast<uint8_t>(base >> 16);
}

// Without a display profile the mean colour is 0; otherwise the Lab bytes are converted and packed
// with R in the low byte, then G and B.
uint32_t AverageYarnColorRGB(TDibImage* Picture, int32_t ColorCount, int32_t Type)
{
    uint8_t L8, a8, b8;
    AverageYarnColorLab(Picture, ColorCount, Type, L8, a8, b8);
    if (!YarnDisplayProfile)
        return 0;
    uint8_t r = 0, g = 0, b = 0;
    YarnDisplayProfile->LabBytesToRGB(L8, a8, b8, r, g, b);
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16);
}

// ---- reading -----------------------------------------------------------------------------

bool ReadYarnFileData(TStream& s, TYarnFileData& d, TYarnReadError& error, std::string& detail)
{
    // The budget scope covers every picture of this one file and ends with the call.
    error = TYarnReadError::None;
    detail.clear();
    TPixelBudgetScope budget;
    try {
        data::TDesignHeader header;
        // A stream too short for a design header, or with another format word, is reported as not
        // a yarn file rather than as damage.
        if (s.Remaining() < data::DesignHeaderSize || !data::ReadDesignHeader(s, YarnFileFormatWord, header)) {
            error = TYarnReadError::NotAYarnFile;
            return false;
        }
        const int v = s.ReadU8();
        d.Version = static_cast<uint8_t>(v);
        // A newer version is refused before any field whose presence depends on the version is
        // read.
        if (v > YarnFileVersion) {
            error = TYarnReadError::NewerVersion;
            return false;
        }
        d.ColorSpace = s.ReadU8();
        // Each field is read only from the version that introduced it; older files get the
        // defaults set here, such as a mean colour of 0 before version 3.
        d.MeanColor = v > 2 ? s.ReadU32() : 0;
        if (v > 10)
            s.ReadBuffer(d.MeanLab.data(), 3);
        if (v > 2) {
            // Both previews are kept as raw BMP file bytes; their pixels are not decoded.
            d.SmallPreview = ReadBmpFileBytes(s);
            d.LargePreview = ReadBmpFileBytes(s);
        }
        d.ForSimulation = v >= 19 ? s.ReadU8() != 0 : false;
        if (v > 7) {
            d.MaterialCode = ReadAnsiString(s);
            d.ColorCode = ReadAnsiString(s);
            d.Description = ReadAnsiString(s);
        }
        d.YarnType = s.ReadU8();
        Require(d.YarnType < YarnKindCount, "yarn type");
        d.TwistDirection = s.ReadU8();
        Require(d.TwistDirection <= 2, "twist direction");
        d.Count = s.ReadF32();
        Require(std::isfinite(d.Count), "count");
        d.CountUnit = s.ReadI32();
        Require(d.CountUnit >= 0 && d.CountUnit <= 4, "count unit");
        // Files before version 20 have no ply count and read as single ply, which also passes the
        // range check below.
        d.Plies = v >= 20 ? s.ReadI32() : 1;
        RequireRange(d.Plies, 1, 10, "plies");
        d.MaterialFactor = s.ReadF32();
        Require(std::isfinite(d.MaterialFactor), "material factor");
        d.Twist = s.ReadI32();
        d.IrregularityAmplitude = s.ReadI32();
        d.IrregularitySections = s.ReadI32();
        int32_t diameter = 0;
        if (v > 3) {
            diameter = s.ReadI32();
            (void)s.ReadI32(); // reserved
        }
        d.Relief = s.ReadI32();
        const int32_t rows = s.ReadI32();
        // The yarn tables keep ten rows of a longer list and give an empty one
        // a cotton row, so the grid's rows are bounded only by the bytes there.
        Require(rows >= 0 && rows <= 1000 && static_cast<int64_t>(rows) * 8 <= s.Remaining(), "composition rows");
        d.Composition.clear();
        for (int32_t i = 0; i < rows; ++i) {
            TYarnFileData::TCompositionRow r;
            r.Percent = s.ReadI32();
            r.Material = ReadAnsiString(s);
            d.Composition.push_back(std::move(r));
        }
        d.Price10000 = s.ReadI64();
        d.Roundness = 0;
        d.HairLength = d.HairDensity = 0;
        if (v >= 7) {
            d.Roundness = s.ReadI32();
            // From version 7 this second diameter field replaces the one read earlier;
            // WriteYarnFileData puts the same value in both places.
            diameter = s.ReadI32();
            d.HairLength = s.ReadI32();
            d.HairDensity = s.ReadI32();
        }
        d.DiameterVariation = diameter;
        // Every value that goes into an editor must lie in the editor's range:
        // the picture builder and the wizards count on it.
        RequireRange(d.IrregularityAmplitude, 0, 100, "irregularity");
        RequireRange(d.IrregularitySections, 1, 40, "irregularity sections");
        RequireRange(d.DiameterVariation, 0, 100, "diameter variation");
        // The automatic relief limit lowers the relief to 0 for a black or
        // white colour, and such a yarn is saved as it is.
        RequireRange(d.Relief, 0, 100, "relief");
        RequireRange(d.Roundness, 0, 100, "roundness");
        RequireRange(d.HairLength, 0, 1000, "hair length");
        RequireRange(d.HairDensity, 0, 100, "hair density");
        // Files before version 10 get rows 0 to 19.
        d.TopRow = 0;
        d.BottomRow = 19;
        if (v >= 10) {
            d.TopRow = s.ReadI32();
            d.BottomRow = s.ReadI32();
        }
        d.SpaceDyeRepeat = s.ReadU8();
        d.MulticolourRepeat = s.ReadU8();
        d.MulticolourRandomMax = s.ReadU8();
        RequireRange(d.SpaceDyeRepeat, 1, 20, "space-dye repeat");
        RequireRange(d.MulticolourRepeat, 1, 10, "multicolour repeat");
        RequireRange(d.MulticolourRandomMax, 1, 20, "multicolour random maximum");
        d.Washable = v >= 9 ? s.ReadU8() != 0 : false;
        // The colour count decides how many slots follow and, for a jaspe yarn, how many component
        // pictures are read.
        const int n = s.ReadU8();
        Require(n >= 1 && n <= MainWindowSlotCount, "colour count");
        d.Colors.assign(static_cast<size_t>(n), {});
        for (auto& c : d.Colors) {
            // Slots store b, a, L in that order, the reverse of the Lab order used elsewhere.
            c.b8 = s.ReadU8();
            c.a8 = s.ReadU8();
            c.L8 = s.ReadU8();
            c.Repeat = s.ReadU8();
            if (v >= 18)
                c.Name = ReadAnsiString(s);
        }
        d.ChineSquareSize = s.ReadI32();
        RequireRange(d.ChineSquareSize, 1, 20, "chine square size");
        d.ChineSpacing = v >= 2 ? s.ReadI32() : 1;
        RequireRange(d.ChineSpacing, 0, 100, "chine spacing");
        d.OrientedFibres = v > 5 ? s.ReadU8() != 0 : false;
        // Four Int32 values follow whose content is not used on reading.
        for (int i = 0; i < 4; ++i)
            (void)s.ReadI32();
        for (auto& t : d.Technical)
            t.clear();
        d.YarnDyed = false;
        if (v >= 15) {
            for (auto& t : d.Technical)
                t = ReadAnsiString(s);
            d.YarnDyed = s.ReadU8() != 0;
        }

        // Everything the picture part may fill is reset first, so a return from here on leaves
        // nothing of an earlier read in d.
        d.Picture.reset();
        d.ComponentPictures.clear();
        d.TextureSource.reset();
        d.SpaceDye.clear();
        d.Slub.clear();
        d.Prewash = 0;
        // The hand-over stream ends here; its picture travels beside it.
        if (d.ForSimulation && s.Remaining() == 0)
            return true;
        // The hand-over stream stores any pictures raw; a file stores them deflated from version
        // 14 on.
        const bool raw = d.ForSimulation;
        // Yarn types 0 to 3 carry one picture; jaspe adds one per colour; texture and fancy add
        // the texture source; every other type has one picture that is always read in the
        // version-14 block form.
        if (d.YarnType <= 3) {
            d.Picture = NewEmptyPicture();
            ReadPictureBlock(*d.Picture, s, v, raw);
        } else if (d.YarnType == ykJaspe) {
            d.Picture = NewEmptyPicture();
            ReadPictureBlock(*d.Picture, s, v, raw);
            for (int i = 0; i < n; ++i) {
                d.ComponentPictures.push_back(NewEmptyPicture());
                // A component picture is read only while the stream is not at its last byte;
                // otherwise it stays empty.
                if (s.Position() != s.Size() - 1)
                    ReadPictureBlock(*d.ComponentPictures.back(), s, v, raw);
            }
        } else if (d.YarnType == ykTexture || d.YarnType == ykFancy) {
            d.Picture = NewEmptyPicture();
            ReadPictureBlock(*d.Picture, s, v, raw);
            d.TextureSource = NewEmptyPicture();
            ReadPictureBlock(*d.TextureSource, s, v, raw);
        } else {
            d.Picture = NewEmptyPicture();
            ReadPictureBlock(*d.Picture, s, 14, raw);
        }

        if (d.YarnType == ykSpaceDye) {
            const int32_t count = s.ReadI32();
            // The count is bounded by SectionTableCapacity; ApplyYarnFileData copies every section
            // into the global tables by index.
            Require(count >= 0 && count <= SectionTableCapacity, "space-dye sections");
            for (int32_t i = 0; i < count; ++i) {
                TSpaceDyeSection sec;
                sec.Color = s.ReadU32();
                sec.Length = s.ReadI32();
                RequireRange(sec.Length, 0, MaxSectionLength, "space-dye section length");
                sec.Name = ReadAnsiString(s);
                d.SpaceDye.push_back(std::move(sec));
            }
        } else if (d.YarnType == ykSlub) {
            // The slub count is stored as an extended float and must be finite.
            d.SlubCount = platform::ReadExtended(s);
            Require(std::isfinite(d.SlubCount), "slub count");
            const int32_t count = s.ReadI32();
            Require(count >= 0 && count <= SectionTableCapacity, "slub sections");
            d.SlubContrast = s.ReadI32();
            RequireRange(d.SlubContrast, 1, 10, "slub contrast");
            for (int32_t i = 0; i < count; ++i) {
                TSlubSection sec;
                sec.Length = s.ReadI32();
                RequireRange(sec.Length, 0, MaxSectionLength, "slub section length");
                sec.LeftSlope = s.ReadI32();
                RequireRange(sec.LeftSlope, 0, 100, "slub slope");
                sec.RightSlope = s.ReadI32();
                RequireRange(sec.RightSlope, 0, 100, "slub slope");
                d.Slub.push_back(std::move(sec));
            }
            // From version 21 each section's colour and name follow as a second pass after all
            // sections; older files give every section the first slot's colour, opaque, with no
            // name.
            if (v >= 21) {
                for (auto& sec : d.Slub) {
                    sec.Color = s.ReadU32();
                    sec.Name = ReadAnsiString(s);
                }
            } else {
                const uint32_t base = d.Colors.empty()
                                          ? LabPixel(255, 128, 128, 255)
                                          : LabPixel(d.Colors[0].L8, d.Colors[0].a8, d.Colors[0].b8, 255);
                for (auto& sec : d.Slub) {
                    sec.Color = base;
                    sec.Name.clear();
                }
            }
        }
        // Prewash exists from version 17; older files get 0.
        d.Prewash = v >= 17 ? s.ReadI32() : 0;
        RequireRange(d.Prewash, 0, 100, "prewash");
        return true;
    } catch (const EReadError& e) {
        error = TYarnReadError::Damaged;
        detail = e.what();
        return false;
    }
}

// ---- writing ------------------------------------------------------------------------------

void WriteYarnFileData(TStream& s, const TYarnFileData& d)
{
    // Always writes the current version with every field, in the order ReadYarnFileData reads them
    // for that version; the previews go out as their stored BMP bytes without a length, which
    // their own BMP header supplies on reading.
    data::WriteDesignHeader(s, YarnFileFormatWord, 123, 123);
    s.WriteU8(YarnFileVersion);
    s.WriteU8(d.ColorSpace);
    s.WriteU32(d.MeanColor);
    s.WriteBuffer(d.MeanLab.data(), 3);
    s.WriteBuffer(d.SmallPreview.data(), static_cast<int64_t>(d.SmallPreview.size()));
    s.WriteBuffer(d.LargePreview.data(), static_cast<int64_t>(d.LargePreview.size()));
    s.WriteU8(d.ForSimulation ? 1 : 0);
    WriteAnsiString(s, d.MaterialCode);
    WriteAnsiString(s, d.ColorCode);
    WriteAnsiString(s, d.Description);
    s.WriteU8(d.YarnType);
    s.WriteU8(d.TwistDirection);
    s.WriteF32(d.Count);
    s.WriteI32(d.CountUnit);
    s.WriteI32(d.Plies);
    s.WriteF32(d.MaterialFactor);
    s.WriteI32(d.Twist);
    s.WriteI32(d.IrregularityAmplitude);
    s.WriteI32(d.IrregularitySections);
    // The diameter goes here and again after the roundness; the zero fills the reserved Int32 the
    // reader skips.
    s.WriteI32(d.DiameterVariation);
    s.WriteI32(0);
    s.WriteI32(d.Relief);
    s.WriteI32(static_cast<int32_t>(d.Composition.size()));
    for (const auto& r : d.Composition) {
        s.WriteI32(r.Percent);
        WriteAnsiString(s, r.Material);
    }
    s.WriteI64(d.Price10000);
    s.WriteI32(d.Roundness);
    s.WriteI32(d.DiameterVariation);
    s.WriteI32(d.HairLength);
    s.WriteI32(d.HairDensity);
    s.WriteI32(d.TopRow);
    s.WriteI32(d.BottomRow);
    s.WriteU8(d.SpaceDyeRepeat);
    s.WriteU8(d.MulticolourRepeat);
    s.WriteU8(d.MulticolourRandomMax);
    s.WriteU8(d.Washable ? 1 : 0);
    // The count is a single byte; ReadYarnFileData accepts only 1 to MainWindowSlotCount.
    s.WriteU8(static_cast<uint8_t>(d.Colors.size()));
    for (const auto& c : d.Colors) {
        s.WriteU8(c.b8);
        s.WriteU8(c.a8);
        s.WriteU8(c.L8);
        s.WriteU8(c.Repeat);
        WriteAnsiString(s, c.Name);
    }
    s.WriteI32(d.ChineSquareSize);
    s.WriteI32(d.ChineSpacing);
    s.WriteU8(d.OrientedFibres ? 1 : 0);
    for (int i = 0; i < 4; ++i)
        s.WriteI32(d.ChineSpacing);
    for (const auto& t : d.Technical)
        WriteAnsiString(s, t);
    s.WriteU8(d.YarnDyed ? 1 : 0);
    // The hand-over record ends before the picture blocks and the type-specific sections, prewash
    // included; the reader then leaves prewash at 0.
    if (d.ForSimulation)
        return;

    TDibImage empty;
    // A missing picture is written as the empty record, so every block the reader expects is
    // always present.
    auto block = [&](TDibImage* p) { WriteYarnPicture(p ? *p : empty, s, false); };
    block(d.Picture.get());
    if (d.YarnType == ykJaspe) {
        // One block per colour slot, empty where no component picture exists, matching the
        // reader's loop over the colour count.
        for (size_t i = 0; i < d.Colors.size(); ++i)
            block(i < d.ComponentPictures.size() ? d.ComponentPictures[i].get() : nullptr);
    } else if (d.YarnType == ykTexture || d.YarnType == ykFancy) {
        block(d.TextureSource.get());
    } else if (d.YarnType == ykSpaceDye) {
        s.WriteI32(static_cast<int32_t>(d.SpaceDye.size()));
        for (const auto& sec : d.SpaceDye) {
            s.WriteU32(sec.Color);
            s.WriteI32(sec.Length);
            WriteAnsiString(s, sec.Name);
        }
    } else if (d.YarnType == ykSlub) {
        platform::WriteExtended(s, d.SlubCount);
        s.WriteI32(static_cast<int32_t>(d.Slub.size()));
        s.WriteI32(d.SlubContrast);
        for (const auto& sec : d.Slub) {
            s.WriteI32(sec.Length);
            s.WriteI32(sec.LeftSlope);
            s.WriteI32(sec.RightSlope);
        }
        // Colours and names come after all sections, as the version-21 reader expects them.
        for (const auto& sec : d.Slub) {
            s.WriteU32(sec.Color);
            WriteAnsiString(s, sec.Name);
        }
    }
    s.WriteI32(d.Prewash);
}

void CollectYarnFileData(TYarnFileData& d, bool forSimulation)
{
    const TYarnEditors& e = YarnEditors;
    const int32_t n = EditorColorCount();
    // Starting from a default TYarnFileData means every field not set below keeps its default.
    d = TYarnFileData{};
    d.ForSimulation = forSimulation;
    d.MeanColor = AverageYarnColorRGB(CurrentYarnPicture.get(), n, YarnType);
    AverageYarnColorLab(CurrentYarnPicture.get(), n, YarnType, d.MeanLab[0], d.MeanLab[1], d.MeanLab[2]);
    MakePreviews(d, forSimulation);
    d.MaterialCode = YarnTechnicalData[0];
    d.ColorCode = YarnTechnicalData[1];
    d.Description = YarnTechnicalData[2];
    // Type, twist direction and count unit are clamped into the ranges the reader demands; most
    // other values are written as the editors hold them.
    d.YarnType = static_cast<uint8_t>(std::clamp(YarnType, 0, YarnKindCount - 1));
    d.TwistDirection = static_cast<uint8_t>(std::clamp(e.RG_sens_fil, 0, 2));
    d.Count = static_cast<float>(e.fil_titre);
    d.CountUnit = std::clamp(e.TitreCb, 0, 4);
    // The ply editor's value is clamped to plus or minus 1e9 before rounding, so the Int32 cast
    // always fits.
    d.Plies = static_cast<int32_t>(platform::Round(std::clamp(e.RetorsEdit, -1e9, 1e9)));
    d.MaterialFactor = static_cast<float>(e.fil_densite);
    d.Twist = e.fil_torsion;
    d.IrregularityAmplitude = e.fil_irregularite_Longueur;
    d.IrregularitySections = e.F_Irregularite;
    d.DiameterVariation = e.DiametreEdit;
    d.Relief = e.ContrastEdit;
    // Row 0 of the grid is its header; rows 1 to RowCount-1 are saved, capped by the cells there,
    // and a percent that does not parse is saved as 100.
    const int32_t rows = std::clamp(GrilleMatiereRowCount - 1, 0, static_cast<int32_t>(GrilleMatiereCells.size()) - 1);
    for (int32_t i = 1; i <= rows; ++i)
        d.Composition.push_back({ParseIntOr(GrilleMatiereCells[i][0], 100), GrilleMatiereCells[i][1]});
    // The price is stored in ten-thousandths as Int64, so 12.345 becomes 123450; a price that is
    // not finite or too large for Int64 is saved as 0.
    const long double price = static_cast<long double>(e.fil_prix) * 10000.0L;
    d.Price10000 = std::isfinite(static_cast<double>(price)) && std::fabs(static_cast<double>(price)) < 9e18
                       ? platform::Round(price)
                       : 0;
    d.Roundness = e.RondeurEdit;
    d.HairLength = e.PilositeEdit;
    d.HairDensity = e.DensPoilEdit;
    d.TopRow = YarnTopRow;
    d.BottomRow = YarnBottomRow;
    d.SpaceDyeRepeat = static_cast<uint8_t>(e.space_rapport);
    d.MulticolourRepeat = static_cast<uint8_t>(e.multico_rapport);
    d.MulticolourRandomMax = static_cast<uint8_t>(e.multico_random_max);
    d.Washable = e.DelavableCB;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t base = YarnColors[i].Base;
        TYarnFileData::TSlot slot;
        slot.L8 = static_cast<uint8_t>(base);
        slot.a8 = static_cast<uint8_t>(base >> 8);
        slot.b8 = static_cast<uint8_t>(base >> 16);
        slot.Repeat = static_cast<uint8_t>(YarnColorRepeats[i]);
        slot.Name = YarnColorNames[i];
        d.Colors.push_back(std::move(slot));
    }
    const bool chine = YarnType == ykChine;
    // Only a chine yarn keeps its square size and spacing; every other type stores 1 for both,
    // which passes the reader's ranges.
    d.ChineSquareSize = chine ? e.Edit_TailleCarreau : 1;
    d.ChineSpacing = chine ? e.EspacementEdit : 1;
    d.OrientedFibres = e.FibreCB;
    for (int i = 0; i < 16; ++i)
        d.Technical[i] = YarnTechnicalData[3 + i];
    d.YarnDyed = YarnDyed;
    if (forSimulation)
        return;
    d.Picture = CopyPicture(CurrentYarnPicture.get());
    if (YarnType == ykJaspe)
        for (int32_t i = 0; i < n; ++i)
            d.ComponentPictures.push_back(CopyPicture(ComponentYarnImages[i].get()));
    if (YarnType == ykTexture || YarnType == ykFancy)
        d.TextureSource = CopyPicture(TextureSourcePicture.get());
    // Section counts are clamped to the table capacity, the same bound the reader applies.
    if (YarnType == ykSpaceDye)
        for (int32_t i = 0; i < std::clamp(SpaceDyeSectionCount, 0, SectionTableCapacity); ++i)
            d.SpaceDye.push_back(SpaceDyeSections[i]);
    if (YarnType == ykSlub) {
        d.SlubCount = SlubYarnCount;
        d.SlubContrast = SlubContrast;
        for (int32_t i = 0; i < std::clamp(SlubSectionCount, 0, SectionTableCapacity); ++i)
            d.Slub.push_back(SlubSections[i]);
    }
    d.Prewash = e.PrelavageEdit;
}

void ApplyYarnFileData(TYarnFileData& d)
{
    TYarnEditors& e = YarnEditors;
    // The UI is updated here for the new type and again at the end, once all values are in place.
    YarnType = d.YarnType;
    YarnKindChecked.fill(false);
    YarnKindChecked[d.YarnType] = true;
    if (UpdateYarnTypeUI)
        UpdateYarnTypeUI();
    YarnTechnicalData[0] = d.MaterialCode;
    YarnTechnicalData[1] = d.ColorCode;
    YarnTechnicalData[2] = d.Description;
    e.RG_sens_fil = d.TwistDirection;
    e.fil_titre = d.Count;
    e.TitreCb = d.CountUnit;
    e.RetorsEdit = d.Plies;
    e.fil_densite = d.MaterialFactor;
    e.fil_torsion = d.Twist;
    e.fil_irregularite_Longueur = d.IrregularityAmplitude;
    e.F_Irregularite = d.IrregularitySections;
    e.DiametreEdit = d.DiameterVariation;
    // The relief comes before the colours, so that their shades use it.
    e.ContrastEdit = d.Relief;
    ContrastEditChange();
    e.RangeEdit = static_cast<int32_t>(d.Composition.size());
    // The grid grows when needed but never shrinks; row 0 stays as it is and rows 1 to n receive
    // the composition.
    GrilleMatiereCells.resize(std::max<size_t>(GrilleMatiereCells.size(), d.Composition.size() + 1));
    for (size_t i = 0; i < d.Composition.size(); ++i)
        GrilleMatiereCells[i + 1] = {std::to_string(d.Composition[i].Percent), d.Composition[i].Material};
    GrilleMatiereRowCount = static_cast<int32_t>(d.Composition.size()) + 1;
    // The price goes back from ten-thousandths: 123450 gives 12.345.
    e.fil_prix = static_cast<double>(static_cast<long double>(d.Price10000) / 10000.0L);
    e.RondeurEdit = d.Roundness;
    e.PilositeEdit = d.HairLength;
    e.DensPoilEdit = d.HairDensity;
    YarnTopRow = d.TopRow;
    YarnBottomRow = d.BottomRow;
    e.space_rapport = d.SpaceDyeRepeat;
    e.multico_rapport = d.MulticolourRepeat;
    e.multico_random_max = d.MulticolourRandomMax;
    e.DelavableCB = d.Washable;

    const int32_t n = static_cast<int32_t>(d.Colors.size());
    e.fil_nbcolor = n;
    // The colour count goes through its change handler before the slots are filled.
    fil_nbcolorValueChanged();
    e.RG_sens_fil = d.TwistDirection;
    YarnColorCount = n;
    for (int32_t i = 0; i < n; ++i) {
        const auto& c = d.Colors[i];
        YarnColors[i] = MakeYarnColorSlot(LabPixel(c.L8, c.a8, c.b8, 255), YarnContrast);
        YarnColorRepeats[i] = c.Repeat;
        YarnColorNames[i] = c.Name;
        // Grid row i+1 holds slot i: column 1 its name, column 2 its repeat.
        ColorGridCells[i + 1][1] = c.Name;
        ColorGridCells[i + 1][2] = std::to_string(c.Repeat);
    }
    ColorGridRowCount = n + 1;
    e.Edit_TailleCarreau = d.ChineSquareSize;
    e.EspacementEdit = d.ChineSpacing;
    e.FibreCB = d.OrientedFibres;
    for (int i = 0; i < 16; ++i)
        YarnTechnicalData[3 + i] = d.Technical[i];
    YarnDyed = d.YarnDyed;

    // Texture and fancy yarns hand their picture to the wizard and leave CurrentYarnPicture as it
    // was; space-dye and slub yarns clear the wizard picture.
    switch (d.YarnType) {
    case ykJaspe:
        CurrentYarnPicture = std::move(d.Picture);
        // Component slots beyond the pictures in the file get empty ones.
        for (int32_t i = 0; i < n && i < MainWindowSlotCount; ++i)
            ComponentYarnImages[i] = i < static_cast<int32_t>(d.ComponentPictures.size())
                                         ? std::move(d.ComponentPictures[i])
                                         : NewEmptyPicture();
        break;
    case ykTexture:
    case ykFancy:
        WizardYarnPicture = std::move(d.Picture);
        TextureSourcePicture = std::move(d.TextureSource);
        // Texture sources from files before version 12 are converted from RGB to Lab.
        if (d.Version < 12 && TextureSourcePicture && TextureSourcePicture->HasImage())
            ConvertRGBToLab(*TextureSourcePicture);
        break;
    case ykSpaceDye:
    case ykSlub:
        WizardYarnPicture.reset();
        CurrentYarnPicture = std::move(d.Picture);
        break;
    default:
        CurrentYarnPicture = std::move(d.Picture);
        break;
    }
    // CurrentYarnPicture is never left null, whatever the type and the file held.
    if (!CurrentYarnPicture)
        CurrentYarnPicture = NewEmptyPicture();

    if (d.YarnType == ykSpaceDye) {
        SpaceDyeSectionCount = static_cast<int32_t>(d.SpaceDye.size());
        for (size_t i = 0; i < d.SpaceDye.size(); ++i)
            SpaceDyeSections[i] = d.SpaceDye[i];
    } else if (d.YarnType == ykSlub) {
        SlubYarnCount = d.SlubCount;
        SlubContrast = d.SlubContrast;
        SlubSectionCount = static_cast<int32_t>(d.Slub.size());
        for (size_t i = 0; i < d.Slub.size(); ++i)
            SlubSections[i] = d.Slub[i];
    }
    e.PrelavageEdit = d.Prewash;
    if (UpdateYarnTypeUI)
        UpdateYarnTypeUI();
}

// ---- the main window's operations ---------------------------------------------------

void WriteYarnStream(TStream& Stream)
{
    TYarnFileData d;
    CollectYarnFileData(d, WritingForSimulation);
    WriteYarnFileData(Stream, d);
    // The hand-over record carries no picture, so the yarn picture is copied into
    // SimulationYarnPicture, or freed there when the yarn has none.
    if (WritingForSimulation) {
        if (!SimulationYarnPicture)
            SimulationYarnPicture = std::make_unique<TDibImage>(true);
        if (CurrentYarnPicture && CurrentYarnPicture->HasImage())
            SimulationYarnPicture->Assign(CurrentYarnPicture.get());
        else
            SimulationYarnPicture->FreeImage();
    }
}

void RunYarnSimulation(bool Scissor)
{
    if (!YarnHandOverStream)
        YarnHandOverStream = std::make_unique<TMemoryStream>();
    // The hand-over stream is created once and cleared for each run.
    YarnHandOverStream->Clear();
    // The flag is set only while writing; its destructor resets it even when writing throws.
    struct TWritingFlag {
        TWritingFlag() { WritingForSimulation = true; }
        ~TWritingFlag() { WritingForSimulation = false; }
    };
    bool written = false;
    // A failed write is not reported here; the reads below then show IDS_598 once for each table.
    try {
        TWritingFlag flag;
        WriteYarnStream(*YarnHandOverStream);
        written = true;
    } catch (const std::exception&) {
    }
    // The hand-over keeps the yarn tables' pictures in memory from now on.
    data::LowMemoryYarnStorage = false;
    YarnHandOverStream->SetPosition(0);
    // Each table's first yarn and colour come from the hand-over stream; a failed read shows
    // IDS_598 for that table and leaves its colour unchanged.
    for (data::TYarnTable* table : {&data::WarpYarns, &data::WeftYarns}) {
        uint32_t color = 0;
        if (!written || !data::ReadYarnStream("Yarn Simulation", *YarnHandOverStream, (*table)[0][0], color))
            platform::ShowMessage(MainText("IDS_598"));
        else if (table == &data::WarpYarns)
            data::WarpYarnColors[0][0] = color;
        else
            data::WeftYarnColors[0][0] = color;
    }
    data::ScissorCut = Scissor;
}

bool SaveYarnFile(const std::string& FileName)
{
    platform::TBusyCursor busy(-11);
    // The repeat counts come from the colour grid.
    YarnColorCount = EditorColorCount();
    for (int32_t i = 0; i < YarnColorCount; ++i)
        YarnColorRepeats[i] = ParseIntOr(ColorGridCells[i + 1][2], 1);
    // The yarn tables get the current yarn, for the fabric preview (a yarn
    // without picture gets the built-in previews).
    if (RenderYarnFilePreview && HasYarnPicture())
        RunYarnSimulation(true);
    try {
        // The file is committed only after the whole yarn was written; a stream error before then
        // shows IDS_594 and returns false without changing YarnFileName.
        platform::TAtomicFileStream file(FileName);
        WriteYarnStream(file);
        file.Commit();
    } catch (const platform::EStreamError&) {
        platform::ShowMessage(MainText("IDS_594") + FileName);
        return false;
    }
    YarnFileName = FileName;
    if (YarnFileNameChanged)
        YarnFileNameChanged(FileName);
    return true;
}

bool OpenYarnStream(TStream& Stream, bool Rebuild)
{
    // The compress options are switched off before reading, whatever the outcome.
    YarnEditors.CompressReliefCB = false;
    YarnEditors.CompressRondeurCB = false;
    TYarnFileData d;
    TYarnReadError error;
    std::string detail;
    // Not a yarn file and a newer version get their own messages; every other failure is shown as
    // damage with the field named when there is one.
    if (!ReadYarnFileData(Stream, d, error, detail)) {
        switch (error) {
        case TYarnReadError::NotAYarnFile:
            ShowMainMessage(MsgNotAYarnFile);
            break;
        case TYarnReadError::NewerVersion:
            ShowMainMessage(MsgNewerYarnFile);
            break;
        default:
            platform::ShowMessage(DamagedFileText(detail));
            break;
        }
        return false;
    }
    ApplyYarnFileData(d);
    // A yarn that opened enables saving and printing; the image is built here only when Rebuild
    // asks for it.
    YarnActions.SaveAs = YarnActions.Save = YarnActions.Print = true;
    if (Rebuild)
        BuildYarnImage();
    return true;
}

bool OpenYarnFile(const std::string& FileName)
{
    platform::TBusyCursor busy(-11);
    // The name is taken before opening, so it stays set even when the file cannot be opened or
    // read.
    YarnFileName = FileName;
    std::unique_ptr<platform::TFileStream> file;
    try {
        file = std::make_unique<platform::TFileStream>(FileName, platform::fmOpenRead);
    } catch (const platform::EStreamError& e) {
        YarnEditors.CompressReliefCB = false;
        YarnEditors.CompressRondeurCB = false;
        platform::ShowMessage(MainText("IDS_597") + FileName);
        return false;
    }
    // Opened without rebuilding; the image is built only after the file is closed and the new name
    // reported.
    if (!OpenYarnStream(*file, false))
        return false;
    file.reset();
    if (YarnFileNameChanged)
        YarnFileNameChanged(FileName);
    BuildYarnImage();
    return true;
}

// ---- component yarns ---------------------------------------------------------------------

bool SaveComponentYarn(const std::string& FileName, int32_t TwistDirection)
{
    try {
        platform::TAtomicFileStream file(FileName);
        // Layout: Int32 version 1, Int32 twist direction, then the picture as SaveToStream writes
        // it; a missing or unsaved picture throws EWriteError before Commit, so the file is not
        // committed.
        file.WriteI32(1);
        file.WriteI32(TwistDirection);
        TDibImage empty;
        TDibImage& pic = ExportYarnPicture ? *ExportYarnPicture : empty;
        if (!pic.HasImage() || !pic.SaveToStream(file, true))
            throw platform::EWriteError("no picture");
        file.Commit();
        return true;
    } catch (const platform::EStreamError&) {
        platform::ShowMessage(MainText("IDS_594") + FileName);
        return false;
    }
}

bool LoadComponentYarn(const std::string& FileName, int32_t Index)
{
    if (Index < 0 || Index >= MainWindowSlotCount)
        return false;
    // The slot is emptied first, so any failure below leaves an empty component picture.
    ComponentYarnImages[Index] = NewEmptyPicture();
    try {
        platform::TFileStream file(FileName, platform::fmOpenRead);
        const int32_t version = file.ReadI32();
        // Files of a version above 1 are refused with IDS_599.
        if (version > 1) {
            platform::ShowMessage(MainText("IDS_599"));
            return false;
        }
        const int32_t twist = file.ReadI32();
        auto pic = NewEmptyPicture();
        // The picture's size is checked against the budget of a yarn-file
        // picture before it is read.
        int64_t w = 0, h = 0;
        bool sized = true;
        // PeekBmpSize raises on a missing BMP header; that, or a size over the pixel limit, is
        // reported as damage, and outside a yarn-file read only the per-picture limit applies.
        try {
            PeekBmpSize(file, w, h);
        } catch (const EReadError&) {
            sized = false;
        }
        if (!sized || !TryChargePixels(w, h)) {
            platform::ShowMessage("Damaged component yarn file: " + FileName);
            return false;
        }
        // A component yarn is drawn over the 20 rows of a yarn strip.
        if (!pic->LoadFromStream(file, 0) || !pic->HasImage() || pic->GetBitCount() != 32 ||
            std::abs(pic->GetHeight()) < YarnStripHeight) {
            platform::ShowMessage(MainText("IDS_600") + FileName);
            return false;
        }
        // The twist is clamped to 0 to 2, the range the yarn reader accepts for a twist direction.
        ComponentYarnTwist[Index] = std::clamp(twist, 0, 2);
        ComponentYarnImages[Index] = std::move(pic);
        return true;
    } catch (const platform::EStreamError& e) {
        platform::ShowMessage(e.what());
        return false;
    }
}

} // namespace yarn
