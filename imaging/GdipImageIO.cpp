/*
 * Encodes a TPixelView as BMP, JPEG, GIF, TIFF or PNG, chosen by class id from a five-entry table
 * that the public functions search by id, MIME type or file extension. Every encoder reads the
 * picture one row at a time through ReadRowRGBA, which turns each readable layout into red, green,
 * blue, alpha bytes. The libpng, libjpeg, libtiff and giflib callbacks turn stream exceptions into
 * a StreamFailed flag, which selects StatusFileError over StatusGenericError. Further functions
 * make views that alias TDibImage or TBitmap32 pixels, and DrawPixelViewScaled resamples one view
 * into another with a tent or cubic filter, columns first, then rows.
 */
#include "imaging/GdipImageIO.h"

#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"
#include "platform/Stream.h"

#include <cstdio>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

namespace imaging {

namespace {

// ---- pixel rows as red, green, blue, alpha bytes -----------------------------

bool FormatHasAlpha(TViewFormat F)
{
    // Decides whether PNG and TIFF keep a fourth channel and whether GIF looks for keyed pixels.
    return F == TViewFormat::ARGB32 || F == TViewFormat::PARGB32 || F == TViewFormat::ARGB1555;
}

// Exactly the layouts ReadRowRGBA decodes. Saving and scaled drawing refuse any other source
// layout.
bool FormatReadable(TViewFormat F)
{
    switch (F) {
    case TViewFormat::Indexed1:
    case TViewFormat::Indexed4:
    case TViewFormat::Indexed8:
    case TViewFormat::RGB555:
    case TViewFormat::RGB565:
    case TViewFormat::ARGB1555:
    case TViewFormat::RGB24:
    case TViewFormat::RGB32:
    case TViewFormat::ARGB32:
    case TViewFormat::PARGB32:
        return true;
    default:
        return false;
    }
}

// Copies the top bits into the empty low bits, so full scale maps to 255: 31 gives 255 and 16
// gives 132. Expand6 maps 63 to 255.
inline uint8_t Expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
inline uint8_t Expand6(uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }

// Row Y of the view as Width red-green-blue-alpha quadruples. Indexed pixels
// are opaque (a colour table's fourth byte is not an alpha); an index outside
// the palette reads black.
void ReadRowRGBA(const TPixelView& V, int32_t Y, uint8_t* Out)
{
    const uint8_t* row = V.Row(Y);
    const int32_t w = V.Width;
    auto putIndex = [&](int32_t x, uint32_t index) {
        // Palette entries are 0xAARRGGBB; the top byte is ignored here.
        uint32_t c = index < V.Palette.size() ? V.Palette[index] : 0;
        uint8_t* o = Out + size_t(x) * 4;
        o[0] = uint8_t(c >> 16);
        o[1] = uint8_t(c >> 8);
        o[2] = uint8_t(c);
        o[3] = 255;
    };
    switch (V.Format) {
    case TViewFormat::Indexed1:
        for (int32_t x = 0; x < w; ++x)
            putIndex(x, (row[x >> 3] >> (7 - (x & 7))) & 1);
        break;
    case TViewFormat::Indexed4:
        for (int32_t x = 0; x < w; ++x)
            putIndex(x, (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4));
        break;
    case TViewFormat::Indexed8:
        for (int32_t x = 0; x < w; ++x)
            putIndex(x, row[x]);
        break;
    case TViewFormat::RGB555:
    case TViewFormat::ARGB1555:
        for (int32_t x = 0; x < w; ++x) {
            // 16-bit pixels are little-endian.
            uint32_t p = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
            uint8_t* o = Out + size_t(x) * 4;
            o[0] = Expand5((p >> 10) & 31);
            o[1] = Expand5((p >> 5) & 31);
            o[2] = Expand5(p & 31);
            // Only ARGB1555 reads the top bit, and a clear bit means fully transparent.
            o[3] = (V.Format == TViewFormat::ARGB1555 && !(p & 0x8000)) ? 0 : 255;
        }
        break;
    case TViewFormat::RGB565:
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
            uint8_t* o = Out + size_t(x) * 4;
            o[0] = Expand5((p >> 11) & 31);
            o[1] = Expand6((p >> 5) & 63);
            o[2] = Expand5(p & 31);
            o[3] = 255;
        }
        break;
    case TViewFormat::RGB24:
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* s = row + size_t(x) * 3;
            uint8_t* o = Out + size_t(x) * 4;
            o[0] = s[2];
            o[1] = s[1];
            o[2] = s[0];
            o[3] = 255;
        }
        break;
    case TViewFormat::RGB32:
    case TViewFormat::ARGB32:
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* s = row + size_t(x) * 4;
            uint8_t* o = Out + size_t(x) * 4;
            o[0] = s[2];
            o[1] = s[1];
            o[2] = s[0];
            // RGB32's fourth byte is not used as alpha.
            o[3] = V.Format == TViewFormat::RGB32 ? 255 : s[3];
        }
        break;
    case TViewFormat::PARGB32:
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* s = row + size_t(x) * 4;
            uint8_t* o = Out + size_t(x) * 4;
            const uint32_t a = s[3];
            for (int c = 0; c < 3; ++c)
                o[c] = a == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (uint32_t(s[2 - c]) * 255 + a / 2) / a));
            o[3] = uint8_t(a);
        }
        break;
    default:
        // Any other layout reads as transparent black.
        std::memset(Out, 0, size_t(w) * 4);
        break;
    }
}

// Row Y as red, green, blue bytes (alpha dropped).
void ReadRowRGB(const TPixelView& V, int32_t Y, uint8_t* Rgba, uint8_t* Out)
{
    // Rgba is scratch space of 4 × Width bytes; only the first three bytes of each pixel are kept.
    ReadRowRGBA(V, Y, Rgba);
    for (int32_t x = 0; x < V.Width; ++x) {
        Out[3 * size_t(x)] = Rgba[4 * size_t(x)];
        Out[3 * size_t(x) + 1] = Rgba[4 * size_t(x) + 1];
        Out[3 * size_t(x) + 2] = Rgba[4 * size_t(x) + 2];
    }
}

// Zero, negative, NaN and infinite values fall back to DefaultImageDpi.
float EffectiveDpi(float Dpi) { return Dpi > 0 && std::isfinite(Dpi) ? Dpi : DefaultImageDpi; }

uint32_t DpiToPixelsPerMetre(float Dpi)
{
    // One inch is 0.0254 m, so 96 dpi gives 3779.5, rounded to 3780. The result is kept between 1
    // and the largest signed 32-bit value.
    double ppm = std::nearbyint(double(EffectiveDpi(Dpi)) / 0.0254);
    return ppm < 1 ? 1 : ppm > 2147483647.0 ? 2147483647u : uint32_t(ppm);
}

// ---- PNG -------------------------------------------------------------------------

struct TPngWriteContext {
    platform::TStream* Stream = nullptr;
    bool StreamFailed = false;
};

void PngError(png_structp Png, png_const_charp)
{
    // libpng needs its error handler not to return; the jump lands at the setjmp in PngWriteAll.
    png_longjmp(Png, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// An exception must not unwind through libpng's C frames. It is caught, flagged, and then reported
// through png_error outside the handler, so the longjmp leaves no exception in flight.
void PngWrite(png_structp Png, png_bytep Data, size_t Count)
{
    auto* ctx = static_cast<TPngWriteContext*>(png_get_io_ptr(Png));
    bool ok = true;
    try {
        ctx->Stream->WriteBuffer(Data, int64_t(Count));
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        ctx->StreamFailed = true;
        png_error(Png, "write failed");
    }
}
void PngFlush(png_structp) {}

// Only plain data in this frame: a longjmp out of libpng skips no destructor.
bool PngWriteAll(png_structp Png, png_infop Info, const TPixelView* V, bool Alpha, uint8_t* Rgba,
                 uint8_t* Rgb)
{
    // Returns 0 on the way in and nonzero when PngError jumps back here.
    if (setjmp(png_jmpbuf(Png)))
        return false;
    png_set_IHDR(Png, Info, uint32_t(V->Width), uint32_t(V->Height), 8,
                 Alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // libpng stores the resolution in pixels per metre.
    png_set_pHYs(Png, Info, DpiToPixelsPerMetre(V->DpiX), DpiToPixelsPerMetre(V->DpiY), PNG_RESOLUTION_METER);
    png_write_info(Png, Info);
    for (int32_t y = 0; y < V->Height; ++y) {
        if (Alpha) {
            ReadRowRGBA(*V, y, Rgba);
            png_write_row(Png, Rgba);
        } else {
            ReadRowRGB(*V, y, Rgba, Rgb);
            png_write_row(Png, Rgb);
        }
    }
    png_write_end(Png, Info);
    return true;
}

int32_t EncodePng(const TPixelView& V, platform::TStream& Stream)
{
    // Casting to unsigned makes a negative size exceed the limit too.
    if (uint32_t(V.Width) > PNG_UINT_31_MAX || uint32_t(V.Height) > PNG_UINT_31_MAX)
        return StatusValueOverflow;
    const bool alpha = FormatHasAlpha(V.Format);
    // The row buffers live in this frame, outside the one a longjmp can cut short, so they are
    // always freed.
    std::vector<uint8_t> rgba(size_t(V.Width) * 4), rgb(size_t(V.Width) * 3);
    TPngWriteContext ctx;
    ctx.Stream = &Stream;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, PngError, PngWarning);
    if (!png)
        return StatusOutOfMemory;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return StatusOutOfMemory;
    }
    png_set_write_fn(png, &ctx, PngWrite, PngFlush);
    const bool ok = PngWriteAll(png, info, &V, alpha, rgba.data(), rgb.data());
    // Runs on success and after a jump alike.
    png_destroy_write_struct(&png, &info);
    if (ok)
        return StatusOk;
    // A libpng error raised by a failed write reports a file error; any other error reports a
    // generic one.
    return ctx.StreamFailed ? StatusFileError : StatusGenericError;
}

// ---- JPEG ------------------------------------------------------------------------

struct TJpegContext {
    // Bundles libjpeg's error and destination managers with the jump buffer and a 16 KB output
    // buffer. EncodeJpeg keeps it on the heap.
    jpeg_error_mgr Error;
    jpeg_destination_mgr Dest;
    std::jmp_buf Jump;
    platform::TStream* Stream = nullptr;
    bool StreamFailed = false;
    uint8_t Buffer[16384];
};

void JpegErrorExit(j_common_ptr Info)
{
    auto* ctx = reinterpret_cast<TJpegContext*>(Info->client_data);
    // libjpeg needs error_exit not to return; the jump lands at the setjmp in JpegWriteAll.
    std::longjmp(ctx->Jump, 1);
}
void JpegOutputMessage(j_common_ptr) {}

// Writes the first Count bytes of Buffer. A stream exception becomes false plus the flag, never an
// exception through libjpeg.
bool JpegFlushBytes(TJpegContext* Ctx, size_t Count)
{
    try {
        Ctx->Stream->WriteBuffer(Ctx->Buffer, int64_t(Count));
    } catch (...) {
        Ctx->StreamFailed = true;
        return false;
    }
    return true;
}

void JpegInitDestination(j_compress_ptr Info)
{
    auto* ctx = reinterpret_cast<TJpegContext*>(Info->client_data);
    ctx->Dest.next_output_byte = ctx->Buffer;
    ctx->Dest.free_in_buffer = sizeof ctx->Buffer;
}

// libjpeg calls this when the buffer is full, so all of it is written before it is handed back
// empty.
boolean JpegEmptyBuffer(j_compress_ptr Info)
{
    auto* ctx = reinterpret_cast<TJpegContext*>(Info->client_data);
    if (!JpegFlushBytes(ctx, sizeof ctx->Buffer))
        std::longjmp(ctx->Jump, 1);
    ctx->Dest.next_output_byte = ctx->Buffer;
    ctx->Dest.free_in_buffer = sizeof ctx->Buffer;
    return TRUE;
}

void JpegTermDestination(j_compress_ptr Info)
{
    auto* ctx = reinterpret_cast<TJpegContext*>(Info->client_data);
    // At the end only the filled part is written: the buffer size minus what is still free.
    if (!JpegFlushBytes(ctx, sizeof ctx->Buffer - ctx->Dest.free_in_buffer))
        std::longjmp(ctx->Jump, 1);
}

uint16_t JpegDensity(float Dpi)
{
    double d = std::nearbyint(double(EffectiveDpi(Dpi)));
    // JFIF holds densities in 16 bits, so the value is kept between 1 and 65535: 300.4 becomes
    // 300.
    return uint16_t(std::clamp(d, 1.0, 65535.0));
}

bool JpegWriteAll(jpeg_compress_struct* Info, TJpegContext* Ctx, const TPixelView* V, uint8_t* Rgba,
                  uint8_t* Rgb)
{
    if (setjmp(Ctx->Jump))
        return false;
    jpeg_create_compress(Info);
    Info->client_data = Ctx;
    Info->dest = &Ctx->Dest;
    Info->image_width = JDIMENSION(V->Width);
    Info->image_height = JDIMENSION(V->Height);
    // Alpha is always dropped: libjpeg gets three-byte RGB rows.
    Info->input_components = 3;
    Info->in_color_space = JCS_RGB;
    jpeg_set_defaults(Info);
    // Quality 0 or below gives 75, and anything over 100 gives 100.
    jpeg_set_quality(Info, V->Quality > 0 ? std::min(V->Quality, 100) : 75, TRUE);
    Info->write_JFIF_header = TRUE;
    Info->density_unit = 1; // dots per inch
    Info->X_density = JpegDensity(V->DpiX);
    Info->Y_density = JpegDensity(V->DpiY);
    // TRUE asks for a complete file with all tables.
    jpeg_start_compress(Info, TRUE);
    for (int32_t y = 0; y < V->Height; ++y) {
        ReadRowRGB(*V, y, Rgba, Rgb);
        JSAMPROW row = Rgb;
        jpeg_write_scanlines(Info, &row, 1);
    }
    jpeg_finish_compress(Info);
    return true;
}

int32_t EncodeJpeg(const TPixelView& V, platform::TStream& Stream)
{
    if (V.Width > JPEG_MAX_DIMENSION || V.Height > JPEG_MAX_DIMENSION)
        return StatusValueOverflow;
    std::vector<uint8_t> rgba(size_t(V.Width) * 4), rgb(size_t(V.Width) * 3);
    auto ctx = std::make_unique<TJpegContext>();
    ctx->Stream = &Stream;
    jpeg_compress_struct info{};
    info.err = jpeg_std_error(&ctx->Error);
    ctx->Error.error_exit = JpegErrorExit;
    ctx->Error.output_message = JpegOutputMessage;
    info.client_data = ctx.get();
    ctx->Dest.init_destination = JpegInitDestination;
    ctx->Dest.empty_output_buffer = JpegEmptyBuffer;
    ctx->Dest.term_destination = JpegTermDestination;
    const bool ok = JpegWriteAll(&info, ctx.get(), &V, rgba.data(), rgb.data());
    // Runs whether or not JpegWriteAll jumped out.
    jpeg_destroy_compress(&info);
    if (ok)
        return StatusOk;
    return ctx->StreamFailed ? StatusFileError : StatusGenericError;
}

// ---- TIFF ------------------------------------------------------------------------

struct TTiffContext {
    platform::TStream* Stream = nullptr;
    // The stream position when encoding began. libtiff's offsets are relative to it, so the TIFF
    // can follow other data already in the stream.
    int64_t Base = 0;
    bool StreamFailed = false;
};

// Exceptions become the -1 libtiff expects for a failed read.
tmsize_t TiffRead(thandle_t H, void* Buf, tmsize_t Size)
{
    auto* ctx = static_cast<TTiffContext*>(H);
    try {
        return tmsize_t(ctx->Stream->Read(Buf, int64_t(Size)));
    } catch (...) {
        ctx->StreamFailed = true;
        return -1;
    }
}

tmsize_t TiffWrite(thandle_t H, void* Buf, tmsize_t Size)
{
    auto* ctx = static_cast<TTiffContext*>(H);
    try {
        ctx->Stream->WriteBuffer(Buf, int64_t(Size));
        // Returning anything other than Size tells libtiff the write fell short.
        return Size;
    } catch (...) {
        ctx->StreamFailed = true;
        return -1;
    }
}

toff_t TiffSeek(thandle_t H, toff_t Offset, int Whence)
{
    auto* ctx = static_cast<TTiffContext*>(H);
    try {
        int64_t pos;
        switch (Whence) {
        case SEEK_SET:
            // Only absolute seeks add Base. With Base 100, seeking to 8 moves the stream to 108
            // and returns 8.
            pos = ctx->Stream->Seek(ctx->Base + int64_t(Offset), platform::TSeekOrigin::soBeginning);
            break;
        case SEEK_CUR:
            pos = ctx->Stream->Seek(int64_t(Offset), platform::TSeekOrigin::soCurrent);
            break;
        default:
            pos = ctx->Stream->Seek(int64_t(Offset), platform::TSeekOrigin::soEnd);
            break;
        }
        return toff_t(pos - ctx->Base);
    } catch (...) {
        ctx->StreamFailed = true;
        return toff_t(-1);
    }
}

// The caller owns the stream, so closing leaves it open.
int TiffClose(thandle_t) { return 0; }

toff_t TiffSize(thandle_t H)
{
    auto* ctx = static_cast<TTiffContext*>(H);
    try {
        return toff_t(ctx->Stream->Size() - ctx->Base);
    } catch (...) {
        // An unreadable size is reported as 0.
        return 0;
    }
}

// Mapping is always refused, so libtiff reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

int32_t EncodeTiff(const TPixelView& V, platform::TStream& Stream)
{
    const bool alpha = FormatHasAlpha(V.Format);
    const int spp = alpha ? 4 : 3;
    TTiffContext ctx;
    ctx.Stream = &Stream;
    ctx.Base = Stream.Position();
    // Classic TIFF holds 4 GB; larger pictures go to BigTIFF.
    const bool big = uint64_t(V.Width) * uint64_t(V.Height) * uint64_t(spp) > 0xF0000000ull;
    TIFF* tif = TIFFClientOpen("picture", big ? "w8" : "w", &ctx, TiffRead, TiffWrite, TiffSeek, TiffClose,
                               TiffSize, TiffMap, TiffUnmap);
    if (!tif)
        return ctx.StreamFailed ? StatusFileError : StatusGenericError;
    // The chain stops at the first field libtiff rejects. Rows are LZW-compressed in strips of
    // libtiff's default height.
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(V.Width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(V.Height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
              TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, double(EffectiveDpi(V.DpiX))) &&
              TIFFSetField(tif, TIFFTAG_YRESOLUTION, double(EffectiveDpi(V.DpiY))) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    if (ok && alpha) {
        // Marked unassociated because ReadRowRGBA has already undone any premultiplication.
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::vector<uint8_t> rgba(size_t(V.Width) * 4), rgb(size_t(V.Width) * 3);
    for (int32_t y = 0; ok && y < V.Height; ++y) {
        uint8_t* row;
        if (alpha) {
            ReadRowRGBA(V, y, rgba.data());
            row = rgba.data();
        } else {
            ReadRowRGB(V, y, rgba.data(), rgb.data());
            row = rgb.data();
        }
        // Rows go in order, and the loop stops at the first failed write.
        ok = TIFFWriteScanline(tif, row, uint32_t(y), 0) == 1;
    }
    if (ok)
        ok = TIFFWriteDirectory(tif) == 1;
    // Closing always runs and may still write. The flag, checked after it, catches stream failures
    // that happen there.
    TIFFClose(tif);
    if (ok && !ctx.StreamFailed)
        return StatusOk;
    return ctx.StreamFailed ? StatusFileError : StatusGenericError;
}

// ---- BMP -------------------------------------------------------------------------

int32_t EncodeBmp(const TPixelView& V, platform::TStream& Stream)
{
    // Rows are padded to a multiple of 4 bytes: 10 pixels take 30 bytes, stored in 32. The check
    // also counts 54 bytes of headers.
    const uint64_t rowSize = (uint64_t(V.Width) * 24 + 31) / 32 * 4;
    if (rowSize * uint64_t(V.Height) + 54 > MaxDibFileSize)
        return StatusValueOverflow;
    TDibImage dib;
    if (!NewDib24(&dib, V.Width, V.Height))
        return StatusOutOfMemory;
    std::vector<uint8_t> rgba(size_t(V.Width) * 4);
    for (int32_t y = 0; y < V.Height; ++y) {
        ReadRowRGBA(V, y, rgba.data());
        uint8_t* d = dib.ScanLine(y);
        for (int32_t x = 0; x < V.Width; ++x) {
            // Alpha is dropped, and the bytes go into the DIB in blue, green, red order.
            d[3 * size_t(x)] = rgba[4 * size_t(x) + 2];
            d[3 * size_t(x) + 1] = rgba[4 * size_t(x) + 1];
            d[3 * size_t(x) + 2] = rgba[4 * size_t(x)];
        }
    }
    dib.InfoHeader->biXPelsPerMeter = int32_t(DpiToPixelsPerMetre(V.DpiX));
    dib.InfoHeader->biYPelsPerMeter = int32_t(DpiToPixelsPerMetre(V.DpiY));
    return dib.SaveToStream(Stream, true) ? StatusOk : StatusFileError;
}

// ---- GIF -------------------------------------------------------------------------

// A palette of at most MaxColours colours for the opaque pixels of a picture,
// and the mapping of each colour to its entry.
class TGifPalette {
public:
    // Exact colours when there are at most MaxColours of them, else a median cut.
    void Build(const TPixelView& V, int MaxColours, bool KeyAlpha)
    {
        std::vector<uint8_t> rgba(size_t(V.Width) * 4);
        bool exact = true;
        for (int32_t y = 0; y < V.Height; ++y) {
            ReadRowRGBA(V, y, rgba.data());
            for (int32_t x = 0; x < V.Width; ++x) {
                const uint8_t* p = &rgba[4 * size_t(x)];
                // These pixels will be written as the transparent index, so they take no palette
                // entry.
                if (KeyAlpha && p[3] < 128)
                    continue;
                const uint32_t c = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
                // Cells use the top 5 bits of each channel: 0xFF8040 falls in cell 31, 16, 8.
                const uint32_t cell = CellOf(c);
                Cells[cell].Count++;
                Cells[cell].Sum[0] += p[0];
                Cells[cell].Sum[1] += p[1];
                Cells[cell].Sum[2] += p[2];
                if (exact && !Exact.count(c)) {
                    // Once a colour past MaxColours appears, exact tracking stops for good, but
                    // the cell sums keep counting every pixel.
                    if (int(Exact.size()) >= MaxColours) {
                        exact = false;
                        Exact.clear();
                    } else {
                        Exact.emplace(c, int(Colours.size()));
                        Colours.push_back(c);
                    }
                }
            }
        }
        if (exact) {
            Mode = TMode::Exact;
            return;
        }
        Colours.clear();
        MedianCut(MaxColours);
        Mode = TMode::Cut;
    }

    // An unknown colour in exact mode gives 0. In cut mode the nearest entry is cached per cell,
    // computed for the first colour looked up there and reused for every later colour in the same
    // cell.
    uint8_t IndexOf(uint32_t C)
    {
        if (Mode == TMode::Exact) {
            auto it = Exact.find(C);
            return it == Exact.end() ? 0 : uint8_t(it->second);
        }
        const uint32_t cell = CellOf(C);
        if (Nearest[cell] < 0)
            Nearest[cell] = int16_t(NearestEntry(C));
        return uint8_t(Nearest[cell]);
    }

    // In exact mode the colours appear in order of first appearance, and each one's index is its
    // position.
    std::vector<uint32_t> Colours; // 0x00RRGGBB

private:
    enum class TMode { Exact, Cut };
    // Pixel count and per-channel byte sums of one cell. The sums later give each box's mean
    // colour.
    struct TCell {
        uint64_t Count = 0;
        uint64_t Sum[3] = {0, 0, 0};
    };
    struct TBox {
        int Lo[3], Hi[3]; // inclusive 5-bit bounds
        uint64_t Count;
    };

    static uint32_t CellOf(uint32_t C)
    {
        return ((C >> 19) & 31) << 10 | ((C >> 11) & 31) << 5 | ((C >> 3) & 31);
    }
    static uint32_t CellIndex(int R, int G, int B) { return uint32_t(R) << 10 | uint32_t(G) << 5 | uint32_t(B); }

    template <class F>
    void ForEachCell(const TBox& B, F&& Fn) const
    {
        for (int r = B.Lo[0]; r <= B.Hi[0]; ++r)
            for (int g = B.Lo[1]; g <= B.Hi[1]; ++g)
                for (int b = B.Lo[2]; b <= B.Hi[2]; ++b)
                    Fn(r, g, b, Cells[CellIndex(r, g, b)]);
    }

    // Shrinks the box to the cells that hold pixels.
    void Shrink(TBox& B) const
    {
        int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
        uint64_t count = 0;
        ForEachCell(B, [&](int r, int g, int b, const TCell& c) {
            if (!c.Count)
                return;
            const int v[3] = {r, g, b};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
            count += c.Count;
        });
        for (int k = 0; k < 3; ++k) {
            B.Lo[k] = count ? lo[k] : B.Lo[k];
            B.Hi[k] = count ? hi[k] : B.Lo[k];
        }
        B.Count = count;
    }

    // Repeatedly splits the most populous box that spans more than one cell, along its longest
    // axis, until there are MaxColours boxes or none can be split.
    void MedianCut(int MaxColours)
    {
        std::vector<TBox> boxes;
        TBox all{{0, 0, 0}, {31, 31, 31}, 0};
        Shrink(all);
        boxes.push_back(all);
        while (int(boxes.size()) < MaxColours) {
            // The most populous box that still spans more than one cell.
            int pick = -1;
            for (int i = 0; i < int(boxes.size()); ++i) {
                const TBox& b = boxes[i];
                const bool splittable = b.Lo[0] < b.Hi[0] || b.Lo[1] < b.Hi[1] || b.Lo[2] < b.Hi[2];
                // The strict comparison means the earliest box wins a tie.
                if (splittable && (pick < 0 || b.Count > boxes[pick].Count))
                    pick = i;
            }
            if (pick < 0)
                break;
            TBox box = boxes[pick];
            int axis = 0;
            for (int k = 1; k < 3; ++k)
                if (box.Hi[k] - box.Lo[k] > box.Hi[axis] - box.Lo[axis])
                    axis = k;
            // Counts per plane along the axis; cut where half the pixels lie below.
            uint64_t plane[32] = {};
            ForEachCell(box, [&](int r, int g, int b, const TCell& c) {
                const int v[3] = {r, g, b};
                plane[v[axis]] += c.Count;
            });
            uint64_t below = 0;
            int cut = box.Lo[axis];
            // The loop stops before Hi, so the upper half never comes out empty. With planes 0 to
            // 3 holding 1, 1, 5, 1 of 8 pixels, the cut lands on plane 2 and the halves are 0–2
            // and 3–3.
            for (int p = box.Lo[axis]; p < box.Hi[axis]; ++p) {
                below += plane[p];
                cut = p;
                if (below * 2 >= box.Count)
                    break;
            }
            TBox a = box, b = box;
            a.Hi[axis] = cut;
            b.Lo[axis] = cut + 1;
            Shrink(a);
            Shrink(b);
            boxes[pick] = a;
            boxes.push_back(b);
        }
        for (const TBox& b : boxes) {
            uint64_t sum[3] = {0, 0, 0};
            uint64_t count = 0;
            ForEachCell(b, [&](int, int, int, const TCell& c) {
                for (int k = 0; k < 3; ++k)
                    sum[k] += c.Sum[k];
                count += c.Count;
            });
            if (!count)
                continue;
            uint32_t colour = 0;
            for (int k = 0; k < 3; ++k)
                colour = (colour << 8) | uint32_t((sum[k] + count / 2) / count);
            Colours.push_back(colour);
        }
        // When every pixel was keyed out, a single black entry keeps the palette non-empty.
        if (Colours.empty())
            Colours.push_back(0);
    }

    // Squared RGB distance, with ties going to the lowest index.
    int NearestEntry(uint32_t C) const
    {
        int best = 0;
        int64_t bestDist = INT64_MAX;
        for (int i = 0; i < int(Colours.size()); ++i) {
            int64_t d = 0;
            for (int k = 16; k >= 0; k -= 8) {
                const int64_t diff = int64_t((C >> k) & 255) - int64_t((Colours[i] >> k) & 255);
                d += diff * diff;
            }
            if (d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        return best;
    }

    TMode Mode = TMode::Exact;
    std::vector<TCell> Cells = std::vector<TCell>(32768);
    // -1 marks a cell whose nearest entry has not been computed yet.
    std::vector<int16_t> Nearest = std::vector<int16_t>(32768, int16_t(-1));
    std::unordered_map<uint32_t, int> Exact;
};

struct TGifContext {
    platform::TStream* Stream = nullptr;
    bool StreamFailed = false;
};

// giflib treats any return other than Count as a failed write.
int GifOutput(GifFileType* Gif, const GifByteType* Data, int Count)
{
    auto* ctx = static_cast<TGifContext*>(Gif->UserData);
    try {
        ctx->Stream->WriteBuffer(Data, Count);
        return Count;
    } catch (...) {
        ctx->StreamFailed = true;
        return 0;
    }
}

int32_t EncodeGif(const TPixelView& V, platform::TStream& Stream)
{
    // GIF stores both sides in 16 bits.
    if (V.Width > 65535 || V.Height > 65535)
        return StatusValueOverflow;
    const bool alphaFormat = FormatHasAlpha(V.Format);
    std::vector<uint8_t> rgba(size_t(V.Width) * 4);
    bool keyed = false;
    // Only formats with alpha are scanned, and the scan stops at the first pixel under half
    // opacity.
    for (int32_t y = 0; alphaFormat && !keyed && y < V.Height; ++y) {
        ReadRowRGBA(V, y, rgba.data());
        for (int32_t x = 0; x < V.Width && !keyed; ++x)
            keyed = rgba[4 * size_t(x) + 3] < 128;
    }
    auto palette = std::make_unique<TGifPalette>();
    // Keying reserves one of the 256 indices for the transparent colour.
    palette->Build(V, keyed ? 255 : 256, keyed);
    const int used = int(palette->Colours.size());
    // The transparent index is the entry after the last colour.
    const int transparent = keyed ? used : -1;
    int size = 2;
    // The smallest power of two, at least 2, that holds the colours plus a transparent entry: 5
    // colours keyed needs 6 and gives 8, and 255 keyed gives 256.
    while (size < used + (keyed ? 1 : 0))
        size *= 2;

    TGifContext ctx;
    ctx.Stream = &Stream;
    int error = 0;
    GifFileType* gif = EGifOpen(&ctx, GifOutput, &error);
    if (!gif)
        return StatusOutOfMemory;
    ColorMapObject* map = GifMakeMapObject(size, nullptr);
    bool ok = map != nullptr;
    if (ok) {
        for (int i = 0; i < used; ++i) {
            map->Colors[i].Red = GifByteType(palette->Colours[i] >> 16);
            map->Colors[i].Green = GifByteType(palette->Colours[i] >> 8);
            map->Colors[i].Blue = GifByteType(palette->Colours[i]);
        }
        // Marks the file as GIF89 when keyed, since only then is the graphics control extension
        // written.
        EGifSetGifVersion(gif, keyed);
        ok = EGifPutScreenDesc(gif, V.Width, V.Height, 8, 0, map) == GIF_OK;
    }
    if (ok && keyed) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = transparent;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK;
    }
    if (ok)
        ok = EGifPutImageDesc(gif, 0, 0, V.Width, V.Height, false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(size_t(V.Width));
    for (int32_t y = 0; ok && y < V.Height; ++y) {
        ReadRowRGBA(V, y, rgba.data());
        for (int32_t x = 0; x < V.Width; ++x) {
            const uint8_t* p = &rgba[4 * size_t(x)];
            if (keyed && p[3] < 128)
                line[x] = GifPixelType(transparent);
            else
                line[x] = palette->IndexOf((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
        }
        ok = EGifPutLine(gif, line.data(), V.Width) == GIF_OK;
    }
    if (map)
        GifFreeMapObject(map);
    // Closing writes the trailer (and frees gif whatever the outcome).
    if (EGifCloseFile(gif, &error) != GIF_OK || ctx.StreamFailed)
        ok = false;
    if (ok)
        return StatusOk;
    return ctx.StreamFailed ? StatusFileError : StatusGenericError;
}

// ---- the encoder table -------------------------------------------------------------

using TEncodeFunction = int32_t (*)(const TPixelView&, platform::TStream&);

struct TImageEncoder {
    TGuid Clsid;
    const char* MimeType;
    TEncodeFunction Encode;
};

// FindEncoder searches these class ids; the public functions index this table by position.
const std::array<TImageEncoder, 5> Encoders{{
    {{0x56455830, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}}, "image/bmp", EncodeBmp},
    {{0x56455830, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}}, "image/jpeg", EncodeJpeg},
    {{0x56455830, 0x0003, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}}, "image/gif", EncodeGif},
    {{0x56455830, 0x0004, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x04}}, "image/tiff", EncodeTiff},
    {{0x56455830, 0x0005, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x05}}, "image/png", EncodePng},
}};

const TImageEncoder* FindEncoder(const TGuid& Clsid)
{
    for (const auto& e : Encoders)
        if (e.Clsid == Clsid)
            return &e;
    // An unknown class id gives nullptr, which the save functions report as an unknown format.
    return nullptr;
}

} // namespace

// ---- public entry points ------------------------------------------------------------

int32_t ImageEncoderCount() { return int32_t(Encoders.size()); }

const char* ImageEncoderMimeType(int32_t Index)
{
    // Out-of-range indices give an empty string rather than failing.
    return Index >= 0 && Index < ImageEncoderCount() ? Encoders[size_t(Index)].MimeType : "";
}

TGuid ImageEncoderClsid(int32_t Index)
{
    return Index >= 0 && Index < ImageEncoderCount() ? Encoders[size_t(Index)].Clsid : TGuid{};
}

int32_t GetEncoderClsid(const std::string& MimeType, TGuid& Clsid)
{
    int32_t found = -1;
    // The whole table is scanned, so if two entries matched, the later one would win. The index is
    // returned, or -1 with Clsid left untouched.
    for (int32_t i = 0; i < ImageEncoderCount(); ++i)
        if (MimeType == Encoders[size_t(i)].MimeType)
            found = i;
    if (found >= 0)
        Clsid = Encoders[size_t(found)].Clsid;
    return found;
}

int32_t SaveImageToStream(const TPixelView& Image, platform::TStream& Stream, const TGuid& Clsid)
{
    const TImageEncoder* encoder = FindEncoder(Clsid);
    // An unknown encoder or unreadable layout is reported before an empty picture.
    if (!encoder || !FormatReadable(Image.Format))
        return StatusUnknownImageFormat;
    if (Image.Empty())
        return StatusInvalidParameter;
    // Encoder exceptions become status codes, so nothing is thrown to the caller.
    try {
        return encoder->Encode(Image, Stream);
    } catch (const std::bad_alloc&) {
        return StatusOutOfMemory;
    } catch (const std::exception&) {
        return StatusGenericError;
    }
}

int32_t SaveImageToFile(const TPixelView& Image, const std::string& FileName, const TGuid& Clsid)
{
    // The same checks as SaveImageToStream, made first so that no temporary file is created for a
    // refused request.
    if (!FindEncoder(Clsid) || !FormatReadable(Image.Format))
        return StatusUnknownImageFormat;
    if (Image.Empty())
        return StatusInvalidParameter;
    try {
        platform::TAtomicFileStream file(FileName);
        const int32_t status = SaveImageToStream(Image, file, Clsid);
        if (status != StatusOk)
            return status; // the temporary file goes with the stream
        file.Commit();
        return StatusOk;
    } catch (const std::bad_alloc&) {
        return StatusOutOfMemory;
    } catch (const std::exception&) {
        // Other exceptions, including failing to create the file, report a file error.
        return StatusFileError;
    }
}

std::string MimeTypeForFileName(const std::string& FileName)
{
    const auto slash = FileName.find_last_of('/');
    const auto dot = FileName.find_last_of('.');
    // Only a dot after the last slash counts: "a.b/c" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = FileName.substr(dot);
    // Only ASCII letters are upper-cased, so "x.Jpeg" matches ".JPEG".
    for (char& c : ext)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    if (ext == ".PNG")
        return "image/png";
    if (ext == ".GIF")
        return "image/gif";
    if (ext == ".JPG" || ext == ".JPEG")
        return "image/jpeg";
    if (ext == ".TIF")
        return "image/tiff";
    if (ext == ".BMP")
        return "image/bmp";
    return {};
}

int32_t SaveBitmap32WithGdiPlus(const std::string& FileName, const TBitmap32* Bitmap, float DpiX, float DpiY)
{
    if (!Bitmap || Bitmap->Empty())
        return StatusInvalidParameter;
    // The view aliases the bitmap's pixels; nothing is copied.
    TPixelView view = Bitmap32ToGdiPlusBitmap(*Bitmap);
    // The DPI is overridden only when both values are nonzero, and then both must be positive and
    // finite; a single zero keeps the view's own DPI.
    if (DpiX != 0 && DpiY != 0) {
        if (!(DpiX > 0) || !(DpiY > 0) || !std::isfinite(DpiX) || !std::isfinite(DpiY))
            return StatusInvalidParameter;
        view.DpiX = DpiX;
        view.DpiY = DpiY;
    }
    TGuid clsid;
    if (GetEncoderClsid(MimeTypeForFileName(FileName), clsid) < 0)
        return StatusUnknownImageFormat;
    return SaveImageToFile(view, FileName, clsid);
}

TPixelView Bitmap32ToGdiPlusBitmap(const TBitmap32& Bitmap)
{
    TPixelView v;
    if (Bitmap.Empty())
        return v;
    // The cast only satisfies the view's pointer type.
    v.FirstRow = reinterpret_cast<uint8_t*>(const_cast<TColor32*>(Bitmap.Bits()));
    v.Stride = Bitmap.RowStride();
    v.Width = Bitmap.Width();
    v.Height = Bitmap.Height();
    v.Format = TViewFormat::ARGB32;
    return v;
}

// Picks the view layout for a DIB's bit count: uncompressed, or bit fields with at least three
// masks. 16 bits without masks means 5-5-5, and 32-bit masks must be the plain 8-8-8 ones. Alpha
// and Premultiplied choose between the three 32-bit layouts.
TViewFormat DibGdiPlusPixelFormat(const TDibImage& Image, bool Alpha, bool Premultiplied)
{
    if (!Image.HasImage())
        return TViewFormat::Undefined;
    const uint32_t compression = Image.InfoHeader->biCompression;
    const bool masks = compression == BI_BITFIELDS && Image.Masks && Image.MaskCount >= 3;
    if (compression != BI_RGB && !masks)
        return TViewFormat::Undefined;
    auto hasMasks = [&](uint32_t R, uint32_t G, uint32_t B) {
        return Image.Masks[0] == R && Image.Masks[1] == G && Image.Masks[2] == B;
    };
    switch (Image.GetBitCount()) {
    case 1:
        return TViewFormat::Indexed1;
    case 4:
        return TViewFormat::Indexed4;
    case 8:
        return TViewFormat::Indexed8;
    case 16:
        if (!masks || hasMasks(0x7C00, 0x03E0, 0x001F))
            return TViewFormat::RGB555;
        if (hasMasks(0xF800, 0x07E0, 0x001F))
            return TViewFormat::RGB565;
        return TViewFormat::Undefined;
    case 24:
        return masks ? TViewFormat::Undefined : TViewFormat::RGB24;
    case 32:
        if (masks && !hasMasks(0x00FF0000, 0x0000FF00, 0x000000FF))
            return TViewFormat::Undefined;
        if (!Alpha)
            return TViewFormat::RGB32;
        return Premultiplied ? TViewFormat::PARGB32 : TViewFormat::ARGB32;
    default:
        return TViewFormat::Undefined;
    }
}

void SetDibGdiPlusPalette(const TDibImage& Image, TPixelView& View)
{
    View.Palette.clear();
    const int32_t bits = Image.HasImage() ? Image.GetBitCount() : 0;
    if (Image.Palette && Image.PaletteCount > 0) {
        View.Palette.resize(Image.PaletteCount);
        for (uint32_t i = 0; i < Image.PaletteCount; ++i) {
            const TRGBQuad& q = Image.Palette[i];
            // Packed as 0xAARRGGBB, which is what ReadRowRGBA reads.
            View.Palette[i] = uint32_t(q.rgbBlue) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbRed) << 16 |
                              uint32_t(q.rgbReserved) << 24;
        }
        return;
    }
    // Without a palette, 4- and 8-bit pictures get grey ramps: the 4-bit step of 17 makes index 15
    // exactly 255.
    switch (bits) {
    case 1:
        View.Palette = {0x000000u, 0xFFFFFFu};
        break;
    case 4:
        for (uint32_t i = 0; i < 16; ++i)
            View.Palette.push_back((17 * i) * 0x010101u);
        break;
    case 8:
        for (uint32_t i = 0; i < 256; ++i)
            View.Palette.push_back(i * 0x010101u);
        break;
    default:
        break;
    }
}

TPixelView DibToGdiPlusBitmap(const TDibImage& Image, uint8_t Flags)
{
    TPixelView v;
    // A missing picture, top row or zero row size gives an empty default view.
    if (!Image.HasImage() || !Image.TopRow || Image.RowSize == 0)
        return v;
    // Aliases the DIB's rows from TopRow on with its RowStep; no pixels are copied.
    v.FirstRow = Image.TopRow;
    v.Stride = Image.RowStep;
    v.Width = Image.GetWidth();
    v.Height = std::abs(Image.GetHeight());
    // Bit 0 of Flags selects alpha and bit 1 premultiplication.
    v.Format = DibGdiPlusPixelFormat(Image, (Flags & 1) != 0, (Flags & 2) != 0);
    if (PixelFormatIndexed(v.Format))
        SetDibGdiPlusPalette(Image, v);
    if (Image.InfoHeader->biXPelsPerMeter > 0 && Image.InfoHeader->biYPelsPerMeter > 0) {
        // Converts only when both are positive: 3780 pixels per metre gives 96.012 dpi.
        v.DpiX = float(Image.InfoHeader->biXPelsPerMeter * 0.0254);
        v.DpiY = float(Image.InfoHeader->biYPelsPerMeter * 0.0254);
    }
    return v;
}

// ---- scaled drawing -------------------------------------------------------------------

namespace {

// The source pixels that make one destination pixel, and their weights.
struct TContribution {
    // Weights[k] applies to source index First + k.
    int32_t First = 0; // first source index
    std::vector<float> Weights;
};

// Triangle filter, giving bilinear weights at radius 1.
double TentKernel(double X)
{
    X = std::fabs(X);
    return X < 1 ? 1 - X : 0;
}

// Cubic convolution with a = -0.5.
double CubicKernel(double X)
{
    X = std::fabs(X);
    if (X < 1)
        return (1.5 * X - 2.5) * X * X + 1;
    if (X < 2)
        return ((-0.5 * X + 2.5) * X - 4) * X + 2;
    return 0;
}

// Destination pixels 0..DestCount-1 along one axis, the source of SourceCount
// pixels drawn into [RectStart, RectStart + RectSize). The filter is cut at
// the source's edges and its weights made to sum to one again.
std::vector<TContribution> Contributions(int32_t SourceCount, int32_t DestCount, double RectStart,
                                         double RectSize, bool Bilinear)
{
    std::vector<TContribution> out(static_cast<size_t>(DestCount));
    // When shrinking, the kernel is stretched by the scale and its radius grows with it.
    const double scale = double(SourceCount) / RectSize; // source pixels per destination pixel
    const double widen = std::max(1.0, scale);
    const double radius = (Bilinear ? 1.0 : 2.0) * widen;
    for (int32_t i = 0; i < DestCount; ++i) {
        // For example, with 10 source pixels, 4 destination pixels, RectStart -1 and RectSize 5,
        // the scale is 2 and pixel 0 centres at 3. The bilinear weights for sources 1 to 4 come
        // out as 0.125, 0.375, 0.375 and 0.125.
        const double centre = (i + 0.5 - RectStart) * scale; // in source coordinates
        const int32_t lo = int32_t(std::floor(centre - 0.5 - radius));
        const int32_t hi = int32_t(std::ceil(centre - 0.5 + radius));
        const int32_t first = std::clamp(lo, 0, SourceCount - 1);
        // The window is clipped to the source, and the surviving weights are renormalised below.
        const int32_t last = std::clamp(hi, 0, SourceCount - 1);
        std::vector<double> w(size_t(last - first + 1), 0.0);
        double sum = 0;
        for (int32_t j = first; j <= last; ++j) {
            const double x = (j + 0.5 - centre) / widen;
            const double k = Bilinear ? TentKernel(x) : CubicKernel(x);
            w[size_t(j - first)] = k;
            sum += k;
        }
        TContribution& c = out[size_t(i)];
        // When no weight is positive, the single source pixel under the centre is copied.
        if (!(sum > 0)) {
            c.First = std::clamp(int32_t(std::floor(centre)), 0, SourceCount - 1);
            c.Weights.assign(1, 1.0f);
            continue;
        }
        // Samples the filter does not reach are left out.
        size_t from = 0, to = w.size();
        // Zero weights are trimmed from both ends, but at least one weight always remains.
        while (from + 1 < to && w[from] == 0)
            ++from;
        while (to > from + 1 && w[to - 1] == 0)
            --to;
        c.First = first + int32_t(from);
        c.Weights.resize(to - from);
        for (size_t k = from; k < to; ++k)
            c.Weights[k - from] = float(w[k] / sum);
    }
    return out;
}

bool WritableFormat(TViewFormat F)
{
    // Indexed and ARGB1555 destinations are refused.
    return F == TViewFormat::RGB555 || F == TViewFormat::RGB565 || F == TViewFormat::RGB24 ||
           F == TViewFormat::RGB32 || F == TViewFormat::ARGB32 || F == TViewFormat::PARGB32;
}

// NaN and negatives give 0 and values of 255 and up give 255. Otherwise lrint rounds in the
// current mode, halves to even by default: 127.5 gives 128 and 128.5 gives 128.
inline uint32_t ToByte(float V)
{
    if (!(V > 0))
        return 0;
    if (V >= 255)
        return 255;
    return uint32_t(std::lrint(V));
}

void WriteRow(const TPixelView& V, int32_t Y, const float* Rgb)
{
    uint8_t* row = V.Row(Y);
    for (int32_t x = 0; x < V.Width; ++x) {
        const uint32_t r = ToByte(Rgb[3 * size_t(x)]);
        const uint32_t g = ToByte(Rgb[3 * size_t(x) + 1]);
        const uint32_t b = ToByte(Rgb[3 * size_t(x) + 2]);
        switch (V.Format) {
        case TViewFormat::RGB555: {
            // 5- and 6-bit fields keep only the top bits of each byte.
            const uint32_t p = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            row[2 * x] = uint8_t(p);
            row[2 * x + 1] = uint8_t(p >> 8);
            break;
        }
        case TViewFormat::RGB565: {
            const uint32_t p = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            row[2 * x] = uint8_t(p);
            row[2 * x + 1] = uint8_t(p >> 8);
            break;
        }
        case TViewFormat::RGB24:
            row[3 * x] = uint8_t(b);
            row[3 * x + 1] = uint8_t(g);
            row[3 * x + 2] = uint8_t(r);
            break;
        // Every 32-bit layout, ARGB and PARGB included, gets alpha 255.
        default: // 32 bits, opaque
            row[4 * x] = uint8_t(b);
            row[4 * x + 1] = uint8_t(g);
            row[4 * x + 2] = uint8_t(r);
            row[4 * x + 3] = 255;
            break;
        }
    }
}

} // namespace

namespace {

// Compares the byte ranges from the lowest to the highest row. Taking min and max covers negative
// strides, and interleaved rows of separate pictures also count as overlapping.
bool ViewsOverlap(const TPixelView& A, const TPixelView& B)
{
    auto span = [](const TPixelView& V) {
        const uint8_t* first = V.Row(0);
        const uint8_t* last = V.Row(V.Height - 1);
        const size_t rowBytes = (size_t(V.Width) * size_t(PixelFormatBits(V.Format)) + 7) / 8;
        return std::make_pair(std::min(first, last), std::max(first, last) + rowBytes);
    };
    const auto a = span(A), b = span(B);
    return a.first < b.second && b.first < a.second;
}

} // namespace

bool DrawPixelViewScaled(const TPixelView& Source, const TPixelView& Dest, bool Bilinear)
{
    if (Source.Empty() || Dest.Empty() || !FormatReadable(Source.Format) || !WritableFormat(Dest.Format))
        return false;
    try {
        // Drawing a picture onto itself reads from a copy of it.
        TPixelView src = Source;
        std::vector<uint8_t> copy;
        if (ViewsOverlap(Source, Dest)) {
            const size_t rowBytes = (size_t(Source.Width) * size_t(PixelFormatBits(Source.Format)) + 7) / 8;
            copy.resize(rowBytes * size_t(Source.Height));
            for (int32_t y = 0; y < Source.Height; ++y)
                std::memcpy(&copy[size_t(y) * rowBytes], Source.Row(y), rowBytes);
            src.FirstRow = copy.data();
            src.Stride = int64_t(rowBytes);
        }
        const int32_t sw = src.Width, sh = src.Height, dw = Dest.Width, dh = Dest.Height;
        // Both axes map the source over one pixel more than the destination, starting one pixel
        // before it.
        const auto cols = Contributions(sw, dw, -1.0, double(dw) + 1.0, Bilinear);
        const auto rows = Contributions(sh, dh, -1.0, double(dh) + 1.0, Bilinear);

        // Source rows filtered across, kept in a ring that holds the widest
        // window of rows one destination row needs. Windows move down only, so
        // each source row is filtered once.
        size_t window = 1;
        for (const TContribution& c : rows)
            window = std::max(window, c.Weights.size());
        std::vector<float> ring(window * size_t(dw) * 3);
        // held records which source row each ring slot currently holds; -1 means none.
        std::vector<int32_t> held(window, -1);
        std::vector<uint8_t> rgba(size_t(sw) * 4);
        auto filteredRow = [&](int32_t y) -> const float* {
            // One destination row needs consecutive source rows, at most window of them, and
            // consecutive rows modulo window take distinct slots, so none evicts another still in
            // use.
            const size_t slot = size_t(y) % window;
            float* out = &ring[slot * size_t(dw) * 3];
            if (held[slot] == y)
                return out;
            ReadRowRGBA(src, y, rgba.data());
            for (int32_t x = 0; x < dw; ++x) {
                const TContribution& c = cols[size_t(x)];
                float r = 0, g = 0, b = 0;
                const uint8_t* s = &rgba[size_t(c.First) * 4];
                for (size_t k = 0; k < c.Weights.size(); ++k, s += 4) {
                    r += c.Weights[k] * s[0];
                    g += c.Weights[k] * s[1];
                    b += c.Weights[k] * s[2];
                }
                out[3 * size_t(x)] = r;
                out[3 * size_t(x) + 1] = g;
                out[3 * size_t(x) + 2] = b;
            }
            held[slot] = y;
            return out;
        };
        std::vector<float> line(size_t(dw) * 3);
        for (int32_t y = 0; y < dh; ++y) {
            const TContribution& c = rows[size_t(y)];
            // Each destination row is summed afresh from its filtered source rows.
            std::fill(line.begin(), line.end(), 0.0f);
            for (size_t k = 0; k < c.Weights.size(); ++k) {
                const float w = c.Weights[k];
                const float* s = filteredRow(c.First + int32_t(k));
                for (size_t i = 0; i < line.size(); ++i)
                    line[i] += w * s[i];
            }
            WriteRow(Dest, y, line.data());
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void DrawDibWithGdiPlus(const TDibImage* Source, TDibImage* Dest, bool Bilinear)
{
    if (!Source || !Dest)
        return;
    // Flags 0: the DIBs' 32-bit pixels are read as RGB32, with alpha ignored. An unsupported
    // layout makes DrawPixelViewScaled refuse, and that result is discarded.
    const TPixelView src = DibToGdiPlusBitmap(*Source, 0);
    const TPixelView dst = DibToGdiPlusBitmap(*Dest, 0);
    DrawPixelViewScaled(src, dst, Bilinear);
}

} // namespace imaging
