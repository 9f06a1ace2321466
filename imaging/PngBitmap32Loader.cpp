/*
 * Decodes PNG data with libpng into a TPNGObject's raw rows, then expands those rows into a
 * TBitmap32. LoadWith drives libpng in two setjmp-guarded phases, header then rows. ReadFn pulls
 * bytes from a stream or a memory block held in a TReadContext, and ErrorFn records the first
 * error message there before jumping back. Size limits are checked between the two phases, before
 * any row buffer is allocated. PngToBitmap32 picks a converter by colour type; the converters
 * share PackedIndex and FillFromTable for packed and indexed samples, and the transparency mode
 * decides how each fills the alpha byte.
 */
#include "imaging/PngBitmap32Loader.h"

#include "platform/Stream.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace imaging {

namespace {

// Everything the libpng callbacks touch. It lives in the caller's frame, so a
// longjmp out of libpng skips no destructor.
struct TReadContext {
    // Exactly one source is used: the stream when this is set, otherwise Mem.
    platform::TStream* Stream = nullptr;
    const uint8_t* Mem = nullptr;
    size_t MemSize = 0;
    size_t MemPos = 0;
    // First error message from libpng or from LoadWith's own checks; an empty string means none
    // was recorded.
    char Message[256] = {};
};

void ErrorFn(png_structp Png, png_const_charp Msg)
{
    auto* ctx = static_cast<TReadContext*>(png_get_error_ptr(Png));
    // Only the first message is kept, since it usually names the cause better than later ones.
    if (ctx && ctx->Message[0] == 0)
        std::snprintf(ctx->Message, sizeof ctx->Message, "%s", Msg ? Msg : "PNG error");
    // Returns through the setjmp of whichever phase, ReadHeader or ReadRows, is running.
    png_longjmp(Png, 1);
}

// Warnings are dropped so that non-fatal chunk problems do not fail the load.
void WarningFn(png_structp, png_const_charp) {}

void ReadFn(png_structp Png, png_bytep Out, size_t Count)
{
    auto* ctx = static_cast<TReadContext*>(png_get_io_ptr(Png));
    size_t got = 0;
    if (ctx->Stream) {
        try {
            // A stream exception must not unwind through libpng's C frames, so it is caught here
            // and treated as a short read.
            int64_t n = ctx->Stream->Read(Out, int64_t(Count));
            got = n > 0 ? size_t(n) : 0;
        } catch (...) {
            got = 0;
        }
    } else {
        // MemPos never passes MemSize, because at most the remaining bytes are taken, so the
        // subtraction cannot wrap.
        got = std::min(Count, ctx->MemSize - ctx->MemPos);
        if (got)
            std::memcpy(Out, ctx->Mem + ctx->MemPos, got);
        ctx->MemPos += got;
    }
    // libpng needs exactly Count bytes; a short read raises an error instead of returning partial
    // data.
    if (got != Count)
        png_error(Png, "Unexpected end of PNG data");
}

// Phase one: signature and chunks up to the first IDAT. Only plain data here.
bool ReadHeader(png_structp Png, png_infop Info)
{
    if (setjmp(png_jmpbuf(Png)))
        return false;
    png_read_info(Png, Info);
    // Makes png_read_image do the passes of an interlaced file itself, so each row comes out
    // complete.
    png_set_interlace_handling(Png);
    // Updates the row size in Info to the settings above before LoadWith reads it.
    png_read_update_info(Png, Info);
    return true;
}

// Phase two: the pixel rows.
bool ReadRows(png_structp Png, png_bytepp Rows)
{
    if (setjmp(png_jmpbuf(Png)))
        return false;
    png_read_image(Png, Rows);
    return true;
}

} // namespace

void TPNGObject::Clear()
{
    Width = Height = 0;
    BitDepth = ColorType = 0;
    RowBytes = 0;
    Data.clear();
    HasPalette = false;
    Palette.clear();
    HasTrns = false;
    TrnsAlpha.clear();
    TrnsGray = TrnsRed = TrnsGreen = TrnsBlue = 0;
}

TPngTransparencyMode TPNGObject::TransparencyMode() const
{
    switch (ColorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return TPngTransparencyMode::ptmPartial;
    case PNG_COLOR_TYPE_PALETTE:
        return HasTrns ? TPngTransparencyMode::ptmPartial : TPngTransparencyMode::ptmNone;
    default:
        return HasTrns ? TPngTransparencyMode::ptmBit : TPngTransparencyMode::ptmNone;
    }
}

static bool LoadWith(TPNGObject& Obj, TReadContext& Ctx, const TPngLimits& Limits, std::string& Error)
{
    Obj.Clear();
    // Ctx is both the error pointer, for ErrorFn, and the I/O pointer, for ReadFn.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Ctx, ErrorFn, WarningFn);
    if (!png) {
        Error = "Out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        Error = "Out of memory";
        return false;
    }
    png_set_read_fn(png, &Ctx, ReadFn);
    // libpng raises an error during ReadHeader for a width or height above these limits.
    png_set_user_limits(png, Limits.MaxWidth, Limits.MaxHeight);
    // Caps the memory libpng gives to any single ancillary chunk at 8 MiB.
    png_set_chunk_malloc_max(png, 8u << 20);

    bool ok = ReadHeader(png, info);
    std::vector<png_bytep> rows;
    if (ok) {
        png_uint_32 w = 0, h = 0;
        int depth = 0, ctype = 0;
        png_get_IHDR(png, info, &w, &h, &depth, &ctype, nullptr, nullptr, nullptr);
        size_t rowBytes = png_get_rowbytes(png, info);
        // Both sizes are computed in 64 bits so that a large width times height cannot wrap before
        // the comparison.
        uint64_t dataBytes = uint64_t(rowBytes) * h;
        uint64_t pictureBytes = uint64_t(w) * h * 4;
        if (w == 0 || h == 0 || rowBytes == 0) {
            ok = false;
            std::snprintf(Ctx.Message, sizeof Ctx.Message, "Invalid PNG header");
        } else if (dataBytes > Limits.MaxBytes || pictureBytes > Limits.MaxBytes) {
            ok = false;
            std::snprintf(Ctx.Message, sizeof Ctx.Message, "PNG picture too large (%u x %u)", unsigned(w), unsigned(h));
        } else {
            try {
                Obj.Data.assign(size_t(dataBytes), 0);
                rows.resize(h);
            } catch (const std::bad_alloc&) {
                ok = false;
                std::snprintf(Ctx.Message, sizeof Ctx.Message, "Out of memory");
            }
            if (ok) {
                for (png_uint_32 y = 0; y < h; ++y)
                    rows[y] = Obj.Data.data() + size_t(y) * rowBytes;
                ok = ReadRows(png, rows.data());
            }
            // Header and chunk data are copied only after the rows decoded, so a failure never
            // leaves a half-filled object.
            if (ok) {
                Obj.Width = w;
                Obj.Height = h;
                Obj.BitDepth = depth;
                Obj.ColorType = ctype;
                Obj.RowBytes = rowBytes;
                png_colorp pal = nullptr;
                int count = 0;
                if (png_get_PLTE(png, info, &pal, &count) && pal && count > 0) {
                    Obj.HasPalette = true;
                    for (int i = 0; i < count; ++i) {
                        Obj.Palette.push_back(pal[i].red);
                        Obj.Palette.push_back(pal[i].green);
                        Obj.Palette.push_back(pal[i].blue);
                    }
                }
                png_bytep alphas = nullptr;
                int nAlpha = 0;
                png_color_16p key = nullptr;
                if (png_get_tRNS(png, info, &alphas, &nAlpha, &key)) {
                    Obj.HasTrns = true;
                    // Per-entry alphas are kept only for palette pictures; grey and colour
                    // pictures use the key colour below.
                    if (ctype == PNG_COLOR_TYPE_PALETTE && alphas)
                        Obj.TrnsAlpha.assign(alphas, alphas + std::max(nAlpha, 0));
                    if (key) {
                        Obj.TrnsGray = key->gray;
                        Obj.TrnsRed = key->red;
                        Obj.TrnsGreen = key->green;
                        Obj.TrnsBlue = key->blue;
                    }
                }
            }
        }
    }
    // Reached on every path after the struct was created, success or failure.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) {
        // Obj is cleared so that a failed load always leaves it empty.
        Error = Ctx.Message[0] ? Ctx.Message : "Invalid PNG file";
        Obj.Clear();
    }
    return ok;
}

bool TPNGObject::LoadFromStream(platform::TStream& Stream, const TPngLimits& Limits)
{
    TReadContext ctx;
    ctx.Stream = &Stream;
    error_.clear();
    return LoadWith(*this, ctx, Limits, error_);
}

bool TPNGObject::LoadFromMemory(const void* Data, size_t Size, const TPngLimits& Limits)
{
    TReadContext ctx;
    ctx.Mem = static_cast<const uint8_t*>(Data);
    // A null pointer counts as no data, so the first read fails as a truncated file.
    ctx.MemSize = Data ? Size : 0;
    error_.clear();
    return LoadWith(*this, ctx, Limits, error_);
}

namespace {

constexpr TColor32 Opaque = 0xFF000000u;

TColor32 Grey(uint8_t G, uint8_t A = 255)
{
    // Multiplying by 0x010101 copies the grey into all three colour bytes: 0x80 gives 0x808080.
    return (TColor32(A) << 24) | TColor32(G) * 0x010101u;
}

// Sub-byte indices of a packed row: 8 / 4 / 2 pixels per byte, leftmost in
// the highest bits.
inline unsigned PackedIndex(const uint8_t* Row, uint32_t X, int Depth)
{
    // Example at depth 2, X = 5: byte 5 >> 2 = 1, shifted right by 6 - 2 * 1 = 4, which gives bits
    // 5-4.
    switch (Depth) {
    case 1: return (Row[X >> 3] >> (7 - (X & 7))) & 1u;
    case 2: return (Row[X >> 2] >> (6 - 2 * (X & 3))) & 3u;
    case 4: return (Row[X >> 1] >> (4 - 4 * (X & 1))) & 15u;
    // Depth 8 is a whole byte, so Table must then have 256 entries.
    default: return Row[X];
    }
}

void FillFromTable(const TPNGObject& P, TBitmap32& B, const TColor32* Table)
{
    for (uint32_t y = 0; y < P.Height; ++y) {
        const uint8_t* src = P.Row(y);
        TColor32* dst = B.ScanLine(int32_t(y));
        for (uint32_t x = 0; x < P.Width; ++x)
            dst[x] = Table[PackedIndex(src, x, P.BitDepth)];
    }
}

void ConvertGrey(const TPNGObject& P, TBitmap32& B, TPngTransparencyMode Mode)
{
    const int depth = P.BitDepth;
    if (Mode == TPngTransparencyMode::ptmPartial) {
        // Grey with alpha: 8-bit (g, a) or 16-bit (gH gL aH aL).
        const size_t step = depth == 16 ? 4 : 2;
        const size_t alphaAt = depth == 16 ? 2 : 1;
        for (uint32_t y = 0; y < P.Height; ++y) {
            const uint8_t* src = P.Row(y);
            TColor32* dst = B.ScanLine(int32_t(y));
            if (P.ColorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                for (uint32_t x = 0; x < P.Width; ++x, src += step)
                    dst[x] = Grey(src[0], src[alphaAt]);
            }
        }
        return;
    }
    if (depth < 8) {
        // Depth 1, 2 or 4 gives at most 16 indices, so this table covers every value PackedIndex
        // can return.
        TColor32 table[16] = {};
        if (depth == 1) {
            table[0] = 0xFF000000u;
            table[1] = 0xFFFFFFFFu;
        } else if (depth == 2) {
            table[0] = 0xFF000000u;
            table[1] = 0xFF555555u;
            table[2] = 0xFFABABABu;
            table[3] = 0xFFFFFFFFu;
        } else {
            for (unsigned i = 0; i < 16; ++i)
                table[i] = 0xFF000000u + i * 0x111111u;
        }
        if (Mode == TPngTransparencyMode::ptmBit) {
            // A key that does not fit the depth, e.g. 5 at depth 2, matches no pixel and leaves
            // the table opaque.
            unsigned key = P.TrnsGray & 0xFFu;
            if (key < (1u << depth))
                table[key] &= 0x00FFFFFFu;
        }
        FillFromTable(P, B, table);
        return;
    }
    const size_t step = depth == 16 ? 2 : 1;
    for (uint32_t y = 0; y < P.Height; ++y) {
        const uint8_t* src = P.Row(y);
        TColor32* dst = B.ScanLine(int32_t(y));
        for (uint32_t x = 0; x < P.Width; ++x, src += step) {
            uint8_t alpha = 255;
            if (Mode == TPngTransparencyMode::ptmBit) {
                if (depth == 8)
                    alpha = src[0] == uint8_t(P.TrnsGray) ? 0 : 255;
                else
                    alpha = (src[0] == uint8_t(P.TrnsGray >> 8) && src[1] == uint8_t(P.TrnsGray)) ? 0 : 255;
            }
            dst[x] = Grey(src[0], alpha);
        }
    }
}

void ConvertRgb(const TPNGObject& P, TBitmap32& B, TPngTransparencyMode Mode)
{
    const bool wide = P.BitDepth == 16;
    const bool hasAlpha = P.ColorType == PNG_COLOR_TYPE_RGB_ALPHA;
    const size_t s = wide ? 2 : 1;             // bytes per sample
    const size_t step = s * (hasAlpha ? 4 : 3);
    // Built with the same three-argument Color32 as c below, so an 8-bit pixel matches it only on
    // its colour.
    const TColor32 key8 = Color32(uint8_t(P.TrnsRed), uint8_t(P.TrnsGreen), uint8_t(P.TrnsBlue));
    for (uint32_t y = 0; y < P.Height; ++y) {
        const uint8_t* src = P.Row(y);
        TColor32* dst = B.ScanLine(int32_t(y));
        for (uint32_t x = 0; x < P.Width; ++x, src += step) {
            // At depth 16, src[0], src[s] and src[2 * s] are the high bytes of red, green and
            // blue.
            TColor32 c = Color32(src[0], src[s], src[2 * s]);
            if (Mode == TPngTransparencyMode::ptmPartial) {
                if (hasAlpha)
                    c = (c & 0x00FFFFFFu) | (TColor32(src[3 * s]) << 24);
            } else if (Mode == TPngTransparencyMode::ptmBit) {
                if (!wide) {
                    if (c == key8)
                        c &= 0x00FFFFFFu;
                } else if (src[0] == uint8_t(P.TrnsRed >> 8) && src[1] == uint8_t(P.TrnsRed)
                           && src[2] == uint8_t(P.TrnsGreen >> 8) && src[3] == uint8_t(P.TrnsGreen)
                           && src[4] == uint8_t(P.TrnsBlue >> 8) && src[5] == uint8_t(P.TrnsBlue)) {
                    // A 16-bit pixel is transparent only when all six bytes equal the key; its
                    // colour keeps the high bytes and its alpha becomes 0.
                    c = Color32(uint8_t(P.TrnsRed >> 8), uint8_t(P.TrnsGreen >> 8), uint8_t(P.TrnsBlue >> 8), 0);
                }
            }
            dst[x] = c;
        }
    }
}

void ConvertPalette(const TPNGObject& P, TBitmap32& B, TPngTransparencyMode Mode)
{
    if (!P.HasPalette)
        return;
    TColor32 table[256];
    // Indices beyond the palette stay opaque black, since 0xFF000000 sets only the alpha byte.
    std::fill(std::begin(table), std::end(table), Opaque);
    const int count = std::min(P.PaletteCount(), 256);
    for (int i = 0; i < count; ++i) {
        uint8_t alpha = 255;
        // Entries past the end of the tRNS list stay opaque.
        if (Mode == TPngTransparencyMode::ptmPartial && size_t(i) < P.TrnsAlpha.size())
            alpha = P.TrnsAlpha[size_t(i)];
        table[i] = Color32(P.Palette[3 * i], P.Palette[3 * i + 1], P.Palette[3 * i + 2], alpha);
    }
    FillFromTable(P, B, table);
}

} // namespace

void PngToBitmap32(const TPNGObject* Png, TBitmap32* Bitmap)
{
    if (!Png || !Bitmap || Png->Empty())
        return;
    const TPNGObject& p = *Png;
    // On a failed resize the bitmap is left without conversion.
    if (!Bitmap->SetSize(int32_t(p.Width), int32_t(p.Height)))
        return;
    Bitmap->BeginUpdate();
    const TPngTransparencyMode mode = p.TransparencyMode();
    switch (p.ColorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        ConvertGrey(p, *Bitmap, mode);
        break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_RGB_ALPHA:
        ConvertRgb(p, *Bitmap, mode);
        break;
    case PNG_COLOR_TYPE_PALETTE:
        ConvertPalette(p, *Bitmap, mode);
        break;
    // Any other colour type leaves the pixels as SetSize left them.
    default:
        break;
    }
    Bitmap->EndUpdate();
}

bool LoadPngStreamToBitmap32(platform::TStream& Stream, TBitmap32& Bitmap, std::string* Error,
                             const TPngLimits& Limits)
{
    TPNGObject png;
    if (!png.LoadFromStream(Stream, Limits)) {
        if (Error)
            *Error = png.LastError();
        return false;
    }
    // Conversion runs only after a successful load, which is what leaves Bitmap untouched on
    // failure.
    PngToBitmap32(&png, &Bitmap);
    return true;
}

} // namespace imaging
