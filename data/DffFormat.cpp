/*
 * Writes and reads the .dff design layout and a second layout registered beside it: a design
 * header, a few Int32 fields, a small BMP thumbnail, a raw 32-bit preview and, for .dff, the full
 * picture as one deflate stream. Both save routines shrink the source twice with PreviewSize and a
 * resize, into thumbnail and preview, then give WriteDff the full rows through a row source.
 * Readers throw EDesignFileError on damaged input inside GuardedRead, and writers catch
 * std::exception into Error. RegisterDffFormats puts both layouts' read, write and try routines
 * into the format registry.
 */
#include "data/DffFormat.h"

#include "data/DesignHeader.h"
#include "imaging/DataBitmapBridge.h"
#include "imaging/GdipImageIO.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace data {

namespace {

using imaging::TBitmap32;
using imaging::TColor32;
using imaging::TPixelView;
using imaging::TViewFormat;

// One row of 32-bit pixels (blue, green, red, fourth byte), top row 0.
using TRowSource = std::function<void(int32_t Row, TColor32* Out)>;

// An empty view or an undefined pixel format counts as failure too, so callers can rely on View's
// width, height and format.
bool ViewOfDataBitmap(imaging::TZDataBitMap& Picture, TPixelView& View)
{
    return imaging::DataBitmapToGPBitmap(&Picture, View, 0) && !View.Empty() &&
           View.Format != TViewFormat::Undefined;
}

// The rows of a data bitmap as 32-bit pixels. The common formats are read
// directly; any other is drawn once into a 32-bit copy.
TRowSource DataBitmapRows(const TPixelView& View, std::shared_ptr<TBitmap32>& Copy)
{
    // The lambdas capture this view by value, not the caller's reference.
    const TPixelView v = View;
    switch (v.Format) {
    case TViewFormat::Indexed8:
    case TViewFormat::Indexed4:
    case TViewFormat::Indexed1:
        return [v](int32_t y, TColor32* out) {
            const uint8_t* src = v.Row(y);
            const int bits = imaging::PixelFormatBits(v.Format);
            for (int32_t x = 0; x < v.Width; ++x) {
                uint32_t index;
                // 4-bit rows put the even pixel in the high nibble, so x = 3 takes the low nibble
                // of src[1]; 1-bit rows start at bit 7, so x = 10 reads bit 5 of src[1].
                if (bits == 8)
                    index = src[x];
                else if (bits == 4)
                    index = (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
                else
                    index = (src[x >> 3] >> (7 - (x & 7))) & 1;
                // An index beyond the palette gives black, and the fourth byte is forced to 0xFF.
                out[x] = 0xFF000000u | (index < v.Palette.size() ? v.Palette[index] : 0u);
            }
        };
    case TViewFormat::RGB24:
        return [v](int32_t y, TColor32* out) {
            const uint8_t* src = v.Row(y);
            // Three bytes per source pixel; the stored byte order is reversed when passed to
            // Color32.
            for (int32_t x = 0; x < v.Width; ++x, src += 3)
                out[x] = imaging::Color32(src[2], src[1], src[0]);
        };
    case TViewFormat::RGB32:
        return [v](int32_t y, TColor32* out) {
            const auto* src = reinterpret_cast<const TColor32*>(v.Row(y));
            // The fourth byte means nothing in this format and is set to 0xFF.
            for (int32_t x = 0; x < v.Width; ++x)
                out[x] = src[x] | 0xFF000000u;
        };
    case TViewFormat::ARGB32:
    case TViewFormat::PARGB32:
        // Already 32 bits per pixel: copied unchanged, premultiplied values included.
        return [v](int32_t y, TColor32* out) { std::memcpy(out, v.Row(y), size_t(v.Width) * 4); };
    default:
        break;
    }
    // Any other format is drawn once into a full-size 32-bit copy, which is also handed back
    // through Copy.
    Copy = std::make_shared<TBitmap32>();
    if (!Copy->SetSize(v.Width, v.Height) ||
        !imaging::DrawPixelViewScaled(v, imaging::Bitmap32ToGdiPlusBitmap(*Copy), true))
        return nullptr;
    // The lambda holds its own reference, so the copy lives as long as the row source; a failed
    // copy returns an empty function, which callers test.
    std::shared_ptr<TBitmap32> keep = Copy;
    return [keep](int32_t y, TColor32* out) { std::memcpy(out, keep->ScanLine(y), size_t(keep->Width()) * 4); };
}

// Longer side Side, the other kept in proportion (landscape: width Side).
void PreviewSize(int32_t Width, int32_t Height, int32_t Side, int32_t& W, int32_t& H)
{
    if (Width > Height) {
        W = Side;
        // KeepAspect scales the shorter side: 400 x 200 with Side 123 gives 123 x 62 (61.5
        // rounded). A square source takes the else branch and gets Side for both.
        H = KeepAspect(Side, Width, Height);
    } else {
        H = Side;
        W = KeepAspect(Side, Height, Width);
    }
}

void DrawThumb(const TBitmap32& Small, imaging::TDibImage& Thumb)
{
    imaging::NewDib24(&Thumb, DffThumbSide, DffThumbSide);
    // The small picture is centred: 32 x 16 in a side of 32 gives ox 0 and oy 8. Anything outside
    // the square is skipped row by row and pixel by pixel.
    const int32_t ox = (DffThumbSide - Small.Width()) / 2, oy = (DffThumbSide - Small.Height()) / 2;
    for (int32_t y = 0; y < Small.Height(); ++y) {
        const int32_t ty = oy + y;
        if (ty < 0 || ty >= DffThumbSide)
            continue;
        uint8_t* row = Thumb.ScanLine(ty);
        for (int32_t x = 0; x < Small.Width(); ++x) {
            const int32_t tx = ox + x;
            if (tx < 0 || tx >= DffThumbSide)
                continue;
            const TColor32 c = Small.Pixel(x, y);
            // The thumbnail is 24-bit in blue, green, red order; the fourth byte is dropped.
            row[tx * 3] = imaging::BlueComponent(c);
            row[tx * 3 + 1] = imaging::GreenComponent(c);
            row[tx * 3 + 2] = imaging::RedComponent(c);
        }
    }
}

// The common body of both writers: Small32 and Preview123 made by the
// caller's resize, the full rows from Rows.
void WriteDff(platform::TStream& Stream, int32_t Width, int32_t Height, int32_t DpiX, int32_t DpiY,
              const std::string& Text, const TBitmap32& Small, const TBitmap32& Preview, const TRowSource& Rows)
{
    WriteDesignHeader(Stream, DffFormatWord, Width, Height);
    Stream.WriteI32(DffVersion);
    // The bits field; ReadDffPicture reads and ignores it, as it does the version.
    Stream.WriteI32(32);
    Stream.WriteI32(DpiX);
    Stream.WriteI32(DpiY);
    // Only a flag is stored: 1 when Text is non-empty.
    Stream.WriteU8(Text.empty() ? 0 : 1);
    imaging::TDibImage thumb;
    DrawThumb(Small, thumb);
    // A failed save is turned into the stream's write error, so callers see one kind of failure.
    if (!thumb.SaveToStream(Stream, true))
        throw platform::EWriteError();
    // The 123 preview's length is known beforehand: no work file.
    Stream.WriteI32(int32_t(8 + int64_t(Preview.Width()) * Preview.Height() * 4));
    WriteRawPicture32(Preview, Stream);
    // Everything after this is one deflate stream at the fastest level: 8 size bytes, then Height
    // rows of Width 32-bit pixels, top row first.
    TDeflateWriter z(Stream, Z_BEST_SPEED);
    int32_t head[2] = {Width, Height};
    uint8_t headBytes[8];
    for (int k = 0; k < 8; ++k)
        headBytes[k] = uint8_t(uint32_t(head[k / 4]) >> (8 * (k % 4)));
    z.Write(headBytes, 8);
    // One row buffer is reused; the row source fills exactly Width pixels per call.
    std::vector<TColor32> row(static_cast<size_t>(Width));
    for (int32_t y = 0; y < Height; ++y) {
        Rows(y, row.data());
        z.Write(row.data(), row.size() * 4);
    }
    // Finish must come last; the reader checks that the stream ends right after the last row.
    z.Finish();
}

} // namespace

int32_t KeepAspect(int32_t Side, int32_t SourceSide, int32_t SourceOther)
{
    // A non-positive source side gives 1 instead of dividing by zero.
    if (SourceSide <= 0)
        return 1;
    const double v = std::nearbyint(double(Side) * double(SourceOther) / double(SourceSide));
    // Results are clamped to 1..1000000000, so a very thin source never yields a zero or
    // overflowing side.
    return v < 1 ? 1 : (v > 1e9 ? 1000000000 : int32_t(v));
}

namespace {

bool ResolveSize(int32_t SourceWidth, int32_t SourceHeight, int32_t& Width, int32_t& Height)
{
    // -1 asks for a side derived from the other one; with both -1 there is nothing to derive from.
    if (SourceWidth <= 0 || SourceHeight <= 0 || (Width == -1 && Height == -1))
        return false;
    // A 400 x 200 source with Width 100 and Height -1 gets Height = KeepAspect(100, 400, 200) =
    // 50.
    if (Width == -1)
        Width = KeepAspect(Height, SourceHeight, SourceWidth);
    else if (Height == -1)
        Height = KeepAspect(Width, SourceWidth, SourceHeight);
    // Explicit zero or negative sizes other than -1 fail here.
    return Width > 0 && Height > 0;
}

} // namespace

bool ResizeDataBitmap(imaging::TZDataBitMap& Source, TBitmap32& Target, int32_t Width, int32_t Height)
{
    TPixelView view;
    if (!ViewOfDataBitmap(Source, view) || !ResolveSize(view.Width, view.Height, Width, Height))
        return false;
    if (!Target.SetSize(Width, Height))
        return false;
    return imaging::DrawPixelViewScaled(view, imaging::Bitmap32ToGdiPlusBitmap(Target), true);
}

bool ResizeBitmap32(const TBitmap32& Source, TBitmap32& Target, int32_t Width, int32_t Height)
{
    if (Source.Empty() || !ResolveSize(Source.Width(), Source.Height(), Width, Height))
        return false;
    // Resizing into itself is refused, since Target's SetSize would run before Source is read.
    if (&Source == &Target)
        return false;
    if (!Target.SetSize(Width, Height))
        return false;
    const int64_t sw = Source.Width(), sh = Source.Height();
    // x0 holds each target column's first source column: 10 source columns into 3 give 0, 3, 6,
    // 10, so the boxes span 3, 3 and 4 columns.
    std::vector<int32_t> x0(size_t(Width) + 1);
    for (int32_t x = 0; x <= Width; ++x)
        x0[size_t(x)] = int32_t(x * sw / Width);
    for (int32_t y = 0; y < Height; ++y) {
        const int32_t ya = int32_t(y * sh / Height);
        // Each box covers at least one source row; when enlarging, e.g. 2 rows into 5, several
        // target rows share one source row.
        const int32_t yb = std::max<int32_t>(ya + 1, int32_t((y + 1) * sh / Height));
        TColor32* out = Target.ScanLine(y);
        for (int32_t x = 0; x < Width; ++x) {
            const int32_t xa = x0[size_t(x)];
            const int32_t xb = std::max(xa + 1, x0[size_t(x) + 1]);
            uint64_t sum[4] = {0, 0, 0, 0};
            for (int32_t sy = ya; sy < yb; ++sy) {
                const TColor32* s = Source.ScanLine(sy);
                for (int32_t sx = xa; sx < xb; ++sx) {
                    const TColor32 c = s[sx];
                    sum[0] += c & 0xFF;
                    sum[1] += (c >> 8) & 0xFF;
                    sum[2] += (c >> 16) & 0xFF;
                    // Each of the four bytes is summed on its own; the 64-bit sums cannot overflow
                    // for any box an Int32 picture allows.
                    sum[3] += c >> 24;
                }
            }
            const uint64_t n = uint64_t(yb - ya) * uint64_t(xb - xa);
            TColor32 c = 0;
            for (int k = 0; k < 4; ++k)
                c |= TColor32((sum[k] + n / 2) / n) << (8 * k);
            out[x] = c;
        }
    }
    return true;
}

bool DataBitmapThumb32(imaging::TZDataBitMap& Picture, imaging::TDibImage& Thumb)
{
    TPixelView view;
    if (!ViewOfDataBitmap(Picture, view))
        return false;
    int32_t w, h;
    // The thumbnail side bounds the longer side; DrawThumb then pads the square.
    PreviewSize(view.Width, view.Height, DffThumbSide, w, h);
    TBitmap32 small;
    if (!ResizeDataBitmap(Picture, small, w, h))
        return false;
    DrawThumb(small, Thumb);
    return true;
}

bool PictureThumb32(const QImage& Picture, imaging::TDibImage& Thumb)
{
    TBitmap32 bmp;
    // Converting to RGB32 first gives AssignFromQImage one layout; a null picture or a failed
    // assignment answers false.
    if (Picture.isNull() || !bmp.AssignFromQImage(Picture.convertToFormat(QImage::Format_RGB32)))
        return false;
    return Bitmap32Thumb32(bmp, Thumb);
}

bool Bitmap32Thumb32(TBitmap32& Picture, imaging::TDibImage& Thumb)
{
    if (Picture.Empty())
        return false;
    int32_t w, h;
    PreviewSize(Picture.Width(), Picture.Height(), DffThumbSide, w, h);
    TBitmap32 small;
    if (!ResizeBitmap32(Picture, small, w, h))
        return false;
    DrawThumb(small, Thumb);
    return true;
}

void WriteRawPicture32(const TBitmap32& Picture, platform::TStream& Stream)
{
    Stream.WriteI32(Picture.Width());
    Stream.WriteI32(Picture.Height());
    // An empty picture writes only its two sizes.
    if (!Picture.Empty())
        Stream.WriteBuffer(Picture.Bits(), int64_t(Picture.ByteSize()));
}

void ReadRawPicture32(platform::TStream& Stream, int64_t Length, TBitmap32& Picture)
{
    // Length comes from the file, so its bytes must be present before anything is read.
    RequireBytes(Stream, Length, "raw preview");
    if (Length < 8)
        throw EDesignFileError(DamagedText("raw preview"));
    const int32_t w = Stream.ReadI32();
    const int32_t h = Stream.ReadI32();
    CheckDesignPictureSize(w, h, "raw preview");
    // The stated length must match the stated size exactly (123 x 62 needs 30512); any other value
    // is damage.
    if (int64_t(w) * h * 4 != Length - 8)
        throw EDesignFileError(DamagedText("raw preview"));
    // A failed allocation is thrown as bad_alloc, not as file damage.
    if (!Picture.SetSize(w, h))
        throw std::bad_alloc();
    Stream.ReadBuffer(Picture.Bits(), Length - 8);
}

bool SaveDataBitmapToDff(imaging::TZDataBitMap& Picture, int32_t DpiX, int32_t DpiY, platform::TStream& Stream,
                         const std::string& Text)
{
    TPixelView view;
    if (!ViewOfDataBitmap(Picture, view))
        return false;
    int32_t w, h;
    TBitmap32 small, preview;
    PreviewSize(view.Width, view.Height, DffThumbSide, w, h);
    // Thumbnail and preview are both made from the source, not from each other.
    if (!ResizeDataBitmap(Picture, small, w, h))
        return false;
    PreviewSize(view.Width, view.Height, DffPreviewSide, w, h);
    if (!ResizeDataBitmap(Picture, preview, w, h))
        return false;
    std::shared_ptr<TBitmap32> copy;
    // The rows may come from a 32-bit copy held by copy, which must live until WriteDff returns.
    const TRowSource rows = DataBitmapRows(view, copy);
    if (!rows)
        return false;
    WriteDff(Stream, view.Width, view.Height, DpiX, DpiY, Text, small, preview, rows);
    return true;
}

bool SaveBitmap32ToDff(TBitmap32& Picture, int32_t DpiX, int32_t DpiY, platform::TStream& Stream,
                       const std::string& Text)
{
    if (Picture.Empty())
        return false;
    int32_t w, h;
    TBitmap32 small, preview;
    PreviewSize(Picture.Width(), Picture.Height(), DffThumbSide, w, h);
    if (!ResizeBitmap32(Picture, small, w, h))
        return false;
    PreviewSize(Picture.Width(), Picture.Height(), DffPreviewSide, w, h);
    if (!ResizeBitmap32(Picture, preview, w, h))
        return false;
    // The picture is already 32-bit, so rows are copied straight from its scan lines; the
    // reference capture is valid for the WriteDff call.
    const TRowSource rows = [&Picture](int32_t y, TColor32* out) {
        std::memcpy(out, Picture.ScanLine(y), size_t(Picture.Width()) * 4);
    };
    WriteDff(Stream, Picture.Width(), Picture.Height(), DpiX, DpiY, Text, small, preview, rows);
    return true;
}

// ---- the registry's routines ---------------------------------------------------------------------

TDesignTryProc TryWord(const std::string& Word)
{
    // The file name is ignored; only the header's word decides.
    return [Word](platform::TStream& Stream, const std::string&) { return TryDesignHeader(Stream, Word); };
}

bool ReadDffPicture(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                    const TDesignProgress&, bool Preview, std::string& Error)
{
    return GuardedRead(
        [&] {
            const TDesignHeader h = ReadDesignHeaderOrRefuse(Stream, DffFormatWord);
            // The size is checked even though only the preview is decoded, since it becomes
            // Params' width and height and bounds the inflate check.
            CheckDesignPictureSize(h.Width, h.Height, "header");
            // 17 bytes: version, bits and the two resolutions (four Int32) plus the text flag.
            RequireBytes(Stream, 17, "resolution");
            Stream.ReadI32(); // version
            Stream.ReadI32(); // bits
            const int32_t dpiX = Stream.ReadI32();
            const int32_t dpiY = Stream.ReadI32();
            Stream.ReadU8(); // text flag
            // The BMP thumbnail is skipped; the raw preview is what this reader returns.
            SkipBmpFile(Stream, "32 x 32 preview");
            RequireBytes(Stream, 4, "preview length");
            const int32_t m = Stream.ReadI32();
            TBitmap32 preview;
            ReadRawPicture32(Stream, m, preview);
            if (!Preview) {
                // The full picture is not shown, but a file that lost part of
                // it is damaged: it must inflate to its whole size.
                TInflateReader z(Stream);
                const int64_t whole = 8 + int64_t(h.Width) * h.Height * 4;
                // A size the compressed bytes could not plausibly produce is refused before
                // inflating; whole is 64-bit so large sizes cannot overflow.
                if (whole > z.CompressedSize() * MaxInflateRatio)
                    throw EDesignFileError(DamagedText("compressed picture"));
                // Inflated bytes go to a scratch buffer of at most 64 KiB and are discarded; only
                // their presence and count matter.
                std::vector<uint8_t> scratch(size_t(std::min<int64_t>(whole, 1 << 16)));
                for (int64_t left = whole; left > 0;) {
                    const size_t n = size_t(std::min<int64_t>(left, int64_t(scratch.size())));
                    z.Read(scratch.data(), n, "compressed picture");
                    left -= int64_t(n);
                }
                // Data left after the expected size is damage too.
                z.ExpectEnd("compressed picture");
            }
            // The picture returned is always the preview, not the full design; RGB888 drops the
            // fourth byte.
            QImage img = preview.ToQImage().convertToFormat(QImage::Format_RGB888);
            if (img.isNull())
                throw std::bad_alloc();
            Picture = std::move(img);
            Params = TDesignPictureParams{};
            // Params carry the full size from the header, so callers can tell the design's size
            // from the picture's.
            Params.Width = h.Width;
            Params.Height = h.Height;
            Params.BitsPerSample = 8;
            Params.SamplesPerPixel = 4;
            Params.DpiX = dpiX;
            Params.DpiY = dpiY;
        },
        Error);
}

bool WriteDffPicture(platform::TStream& Stream, const QImage& Picture, const TDesignPictureParams& Params,
                     const TDesignProgress& Progress, std::string& Error)
{
    TBitmap32 bmp;
    if (Picture.isNull() || !bmp.AssignFromQImage(Picture.convertToFormat(QImage::Format_RGB32))) {
        Error = CannotWriteText("empty picture");
        return false;
    }
    try {
        // The note is passed as Text, of which the file keeps only the flag.
        if (!SaveBitmap32ToDff(bmp, Params.DpiX, Params.DpiY, Stream, Params.Note)) {
            Error = DesignText(6);
            return false;
        }
    } catch (const std::exception& e) {
        Error = CannotWriteText(e.what());
        return false;
    }
    // Progress is reported once, at the end, and only on success.
    if (Progress)
        Progress(100);
    return true;
}

bool ReadDressPicture(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                      const TDesignProgress&, bool, std::string& Error)
{
    return GuardedRead(
        [&] {
            const TDesignHeader h = ReadDesignHeaderOrRefuse(Stream, DressFormatWord);
            RequireBytes(Stream, 4, "version");
            // Versions 3 and below are refused.
            if (Stream.ReadI32() <= 3)
                throw EDesignFileError(DesignText(4));
            // The layout holds two BMPs: the first, the thumbnail WriteDressPicture puts there, is
            // skipped and the second is the picture.
            SkipBmpFile(Stream, "first picture");
            QImage img = ReadBmpFile(Stream, true, "picture");
            Picture = std::move(img);
            Params = TDesignPictureParams{};
            Params.Width = h.Width;
            Params.Height = h.Height;
            Params.BitsPerSample = 8;
            Params.SamplesPerPixel = 4;
            // Nothing in the layout is read as a resolution, so 96 is reported.
            Params.DpiX = Params.DpiY = 96;
        },
        Error);
}

bool WriteDressPicture(platform::TStream& Stream, const QImage& Picture, const TDesignPictureParams&,
                       const TDesignProgress& Progress, std::string& Error)
{
    imaging::TDibImage thumb;
    // The thumbnail is made first, so an empty picture fails before anything is written.
    if (!PictureThumb32(Picture, thumb)) {
        Error = CannotWriteText("empty picture");
        return false;
    }
    try {
        // The order the reader expects: header, version, thumbnail BMP, then the picture as BMP.
        WriteDesignHeader(Stream, DressFormatWord, Picture.width(), Picture.height());
        Stream.WriteI32(DressVersion);
        if (!thumb.SaveToStream(Stream, true))
            throw platform::EWriteError();
        WriteBmpFile(Stream, Picture, false);
    } catch (const std::exception& e) {
        Error = CannotWriteText(e.what());
        return false;
    }
    if (Progress)
        Progress(100);
    return true;
}

void RegisterDffFormats()
{
    // Each entry pairs a number, a display name and its suffix with read and write routines and a
    // try routine that matches its own header word.
    RegisterDesignFormat({10145, "Design File Format", "dff", ReadDffPicture, WriteDffPicture, TryWord(DffFormatWord)});
    RegisterDesignFormat(
        {10149, "Vexo-Dress file format", "ktf", ReadDressPicture, WriteDressPicture, TryWord(DressFormatWord)});
}

} // namespace data
