// Per-format operations of TDibImage: row conversion to and from blue-green-red
// triples, rectangle copies, nearest-pixel stretches and rotations, one member
// per pixel format, and the clipping helpers they share.
//
// Conversions between formats go through rows of triples; copies between images
// of the same format move the stored pixel values unchanged.
//
// Pixel values that index past the colour table read as black, so a picture
// with a short colour table never makes us read outside it.

#include "imaging/Dib.h"
#include "imaging/Dib32.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace imaging {

namespace {

inline int32_t RectWidth(const TRect& r) { return r.Right - r.Left; }
inline int32_t RectHeight(const TRect& r) { return r.Bottom - r.Top; }

// ---------------------------------------------------------------------------
// Format description

struct TMaskInfo {
    uint32_t Mask = 0;
    int Shift = 0; // zero bits below the lowest set bit
    int Width = 0; // consecutive set bits from there
};

// Example: mask 0x7E0 has 5 zero bits, then 6 set bits, giving Shift 5 and Width 6. A mask of 0
// leaves both at 0, which MaskChannel and MaskPut treat as an absent channel.
TMaskInfo DescribeMask(uint32_t m)
{
    TMaskInfo r;
    r.Mask = m;
    if (m == 0)
        return r;
    r.Shift = std::countr_zero(m);
    r.Width = std::countr_one(m >> r.Shift);
    return r;
}

// The three fixed layouts get hand-written bit arithmetic in ReadPixel and Put, while Generic goes
// through the TMaskInfo shifts.
enum class TMaskKind { Generic, M555, M565, Std32 };

// Built by Describe once per row call or per copy, so per-pixel code never consults the image's
// header or masks.
struct TFormatInfo {
    TDibFormat Format = TDibFormat::None;
    TMaskInfo R, G, B;
    TMaskKind Kind = TMaskKind::Generic;
    const TRGBQuad* Palette = nullptr;
    uint32_t PaletteCount = 0;
};

void ImageMasks(const TDibImage& img, uint32_t m[3])
{
    // With fewer than three masks all three read as 0. Every channel is then absent (reads 0,
    // writes 0) and no standard layout matches.
    if (img.Masks != nullptr && img.MaskCount >= 3) {
        m[0] = img.Masks[0];
        m[1] = img.Masks[1];
        m[2] = img.Masks[2];
    } else {
        m[0] = m[1] = m[2] = 0;
    }
}

// The masks are red, green, blue in that order: 5-5-5, 5-6-5 and 8-8-8, each with blue in the
// lowest bits.
bool Is555(const uint32_t m[3]) { return m[0] == 0x7C00 && m[1] == 0x3E0 && m[2] == 0x1F; }
bool Is565(const uint32_t m[3]) { return m[0] == 0xF800 && m[1] == 0x7E0 && m[2] == 0x1F; }
bool IsStd32(const uint32_t m[3]) { return m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF; }

TFormatInfo Describe(const TDibImage& img)
{
    TFormatInfo f;
    f.Format = img.GetFormat();
    f.Palette = img.Palette;
    // A missing colour table counts as 0 colours, so index checks against PaletteCount never
    // follow a null pointer.
    f.PaletteCount = img.Palette ? img.PaletteCount : 0;
    // Only the two masked formats get channel descriptions. Plain F16 and F32 are decoded with
    // fixed layouts.
    if (f.Format == TDibFormat::F16Masks || f.Format == TDibFormat::F32Masks) {
        uint32_t m[3];
        ImageMasks(img, m);
        f.R = DescribeMask(m[0]);
        f.G = DescribeMask(m[1]);
        f.B = DescribeMask(m[2]);
        if (f.Format == TDibFormat::F16Masks)
            f.Kind = Is555(m) ? TMaskKind::M555 : Is565(m) ? TMaskKind::M565 : TMaskKind::Generic;
        else
            f.Kind = IsStd32(m) ? TMaskKind::Std32 : TMaskKind::Generic;
    }
    return f;
}

// Same-format condition of the copy shortcuts: Source's pixel values mean the
// same colours in Dest.
bool SameFormat(const TDibImage& Dest, const TDibImage& Source)
{
    // True means raw pixel values can be copied byte for byte. Every other pair is converted
    // through triples.
    TDibFormat df = Dest.GetFormat();
    TDibFormat sf = Source.GetFormat();
    uint32_t dm[3], sm[3];
    ImageMasks(Dest, dm);
    ImageMasks(Source, sm);
    switch (df) {
    case TDibFormat::F1:
    case TDibFormat::F4:
    case TDibFormat::F8:
        // Palette formats need the same format, the same colour count and byte-identical tables at
        // 4 bytes per entry. Two pictures with no colours count as equal.
        if (sf != df || Source.PaletteCount != Dest.PaletteCount)
            return false;
        if (Dest.PaletteCount == 0)
            return true;
        if (!Dest.Palette || !Source.Palette)
            return false;
        return std::memcmp(Dest.Palette, Source.Palette, size_t(Dest.PaletteCount) * 4) == 0;
    case TDibFormat::F16:
        // Plain 16-bit pixels are 5-5-5, so they match masked pixels only with the 5-5-5 masks.
        // Plain 32-bit pixels likewise match only 8-8-8 masks.
        return sf == TDibFormat::F16 || (sf == TDibFormat::F16Masks && Is555(sm));
    case TDibFormat::F16Masks:
        return (sf == TDibFormat::F16Masks && std::memcmp(dm, sm, sizeof dm) == 0) ||
               (sf == TDibFormat::F16 && Is555(dm));
    case TDibFormat::F24:
        return sf == TDibFormat::F24;
    case TDibFormat::F32:
        return sf == TDibFormat::F32 || (sf == TDibFormat::F32Masks && IsStd32(sm));
    case TDibFormat::F32Masks:
        return (sf == TDibFormat::F32Masks && std::memcmp(dm, sm, sizeof dm) == 0) ||
               (sf == TDibFormat::F32 && IsStd32(dm));
    default:
        return false;
    }
}

// Bits per stored pixel, or 0 for any format not handled here, such as None.
constexpr int BitsOf(TDibFormat F)
{
    switch (F) {
    case TDibFormat::F1: return 1;
    case TDibFormat::F4: return 4;
    case TDibFormat::F8: return 8;
    case TDibFormat::F16:
    case TDibFormat::F16Masks: return 16;
    case TDibFormat::F24: return 24;
    case TDibFormat::F32:
    case TDibFormat::F32Masks: return 32;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Stored pixel values

template <int Bpp>
inline uint32_t GetRaw(const uint8_t* row, int32_t x)
{
    // Sub-byte pixels are packed from the high bits. Example: pixel 5 of a 1-bit row is bit 2 of
    // byte 0, and in a 4-bit row even pixels take the high nibble.
    if constexpr (Bpp == 1) {
        return (row[x >> 3] >> (7 - (x & 7))) & 1u;
    } else if constexpr (Bpp == 4) {
        uint8_t b = row[x >> 1];
        return (x & 1) ? (b & 0x0Fu) : (b >> 4);
    } else if constexpr (Bpp == 8) {
        return row[x];
    } else if constexpr (Bpp == 16) {
        // Multi-byte values are assembled little-endian byte by byte, so rows need no alignment;
        // memcpy serves the same purpose for 32 bits.
        const uint8_t* p = row + size_t(x) * 2;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
    } else if constexpr (Bpp == 24) {
        const uint8_t* p = row + size_t(x) * 3;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    } else {
        uint32_t v;
        std::memcpy(&v, row + size_t(x) * 4, 4);
        return v;
    }
}

template <int Bpp>
inline void SetRaw(uint8_t* row, int32_t x, uint32_t v)
{
    // Only the bits of pixel x change. The other pixels sharing the byte keep their values.
    if constexpr (Bpp == 1) {
        uint8_t bit = uint8_t(0x80u >> (x & 7));
        if (v & 1)
            row[x >> 3] |= bit;
        else
            row[x >> 3] &= uint8_t(~bit);
    } else if constexpr (Bpp == 4) {
        uint8_t& b = row[x >> 1];
        if (x & 1)
            b = uint8_t((b & 0xF0) | (v & 0x0F));
        else
            b = uint8_t((b & 0x0F) | ((v & 0x0F) << 4));
    } else if constexpr (Bpp == 8) {
        row[x] = uint8_t(v);
    } else if constexpr (Bpp == 16) {
        uint8_t* p = row + size_t(x) * 2;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    } else if constexpr (Bpp == 24) {
        uint8_t* p = row + size_t(x) * 3;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    } else {
        std::memcpy(row + size_t(x) * 4, &v, 4);
    }
}

// ---------------------------------------------------------------------------
// Reading pixels into triples

inline void PaletteEntry(const TFormatInfo& f, uint32_t i, uint8_t* bgr)
{
    // PaletteCount is 0 when there is no table, so a picture without one also reads black.
    if (i < f.PaletteCount) {
        bgr[0] = f.Palette[i].rgbBlue;
        bgr[1] = f.Palette[i].rgbGreen;
        bgr[2] = f.Palette[i].rgbRed;
    } else {
        bgr[0] = bgr[1] = bgr[2] = 0;
    }
}

// A channel of a masked pixel scaled to 8 bits. For masks stacked blue, green,
// red from bit 0 this is the stacked-shift rule; masks placed elsewhere (a
// padding byte below red, green and blue, say) are read from where they are.
inline uint8_t MaskChannel(uint32_t v, const TMaskInfo& m)
{
    if (m.Width == 0)
        return 0;
    // Example: green mask 0x7E0 with v = 0x07E0 gives c = 0x3F, and width 6 shifts it left by 2 to
    // 0xFC. A channel wider than 8 bits, such as 10, keeps its top 8 bits.
    uint64_t c = uint64_t(v & m.Mask) >> m.Shift;
    if (m.Width <= 8)
        c <<= (8 - m.Width);
    else
        c >>= (m.Width - 8);
    return uint8_t(c);
}

template <TDibFormat F>
inline void ReadPixel(const TFormatInfo& f, const uint8_t* row, int32_t x, uint8_t* bgr)
{
    if constexpr (F == TDibFormat::F1 || F == TDibFormat::F4 || F == TDibFormat::F8) {
        PaletteEntry(f, GetRaw<BitsOf(F)>(row, x), bgr);
    } else if constexpr (F == TDibFormat::F16 || F == TDibFormat::F16Masks) {
        uint32_t v = GetRaw<16>(row, x);
        if (F == TDibFormat::F16 || f.Kind == TMaskKind::M555) {
            // 5-5-5: each channel moves to the top of a byte. Green bits 5-9 shifted right by 2
            // land on bits 3-7, and the low 3 bits stay 0, so 31 reads as 248.
            bgr[0] = uint8_t((v & 0x1F) << 3);
            bgr[1] = uint8_t((v & 0x3E0) >> 2);
            bgr[2] = uint8_t((v & 0x7C00) >> 7);
        } else if (f.Kind == TMaskKind::M565) {
            bgr[0] = uint8_t((v & 0x1F) << 3);
            // 5-6-5: green bits 5-10 shifted right by 3 land on bits 2-7, and red bits 11-15
            // shifted right by 8 land on bits 3-7.
            bgr[1] = uint8_t((v & 0x7E0) >> 3);
            bgr[2] = uint8_t((v & 0xF800) >> 8);
        } else {
            bgr[0] = MaskChannel(v, f.B);
            bgr[1] = MaskChannel(v, f.G);
            bgr[2] = MaskChannel(v, f.R);
        }
    } else if constexpr (F == TDibFormat::F24 || F == TDibFormat::F32) {
        // F24 and F32 both keep blue, green and red in bytes 0-2. The fourth byte of an F32 pixel
        // is ignored.
        const uint8_t* p = row + size_t(x) * (BitsOf(F) / 8);
        bgr[0] = p[0];
        bgr[1] = p[1];
        bgr[2] = p[2];
    } else if constexpr (F == TDibFormat::F32Masks) {
        uint32_t v = GetRaw<32>(row, x);
        if (f.Kind == TMaskKind::Std32) {
            bgr[0] = uint8_t(v);
            bgr[1] = uint8_t(v >> 8);
            bgr[2] = uint8_t(v >> 16);
        } else {
            bgr[0] = MaskChannel(v, f.B);
            bgr[1] = MaskChannel(v, f.G);
            bgr[2] = MaskChannel(v, f.R);
        }
    }
}

// ---------------------------------------------------------------------------
// Writing triples into pixels

inline int32_t Distance2(const TRGBQuad& q, const uint8_t* bgr)
{
    // Unweighted squared distance over the three channels. Its maximum, 3 * 255 * 255, fits easily
    // in int32.
    int32_t db = int32_t(q.rgbBlue) - bgr[0];
    int32_t dg = int32_t(q.rgbGreen) - bgr[1];
    int32_t dr = int32_t(q.rgbRed) - bgr[2];
    return dr * dr + dg * dg + db * db;
}

inline uint32_t MaskPut(uint8_t c, const TMaskInfo& m)
{
    if (m.Width == 0)
        return 0;
    // The inverse of MaskChannel. A 5-bit channel keeps the top 5 bits (200 becomes 25), and a
    // wider channel is shifted up with zero low bits.
    uint64_t v = m.Width <= 8 ? uint64_t(c >> (8 - m.Width)) : (uint64_t(c) << (m.Width - 8));
    return uint32_t(v << m.Shift);
}

// Packs triples into one destination format. Colour-table searches are
// remembered, as pictures repeat their colours.
class TPixelWriter {
public:
    // ExactFirst only changes 1-bit destinations; see Index1.
    explicit TPixelWriter(const TDibImage& Dest, bool ExactFirst = false)
        : f_(Describe(Dest)), exactFirst_(ExactFirst)
    {
        int bpp = BitsOf(f_.Format);
        // Searches cover only the entries an index of this width can address, so a 4-bit picture
        // with 256 colours searches 16. Formats over 8 bits never search.
        searchCount_ = bpp <= 8 ? std::min<uint32_t>(f_.PaletteCount, 1u << bpp) : 0;
    }

    template <TDibFormat F>
    inline void Put(uint8_t* row, int32_t x, const uint8_t* bgr)
    {
        if constexpr (F == TDibFormat::F1) {
            SetRaw<1>(row, x, Index1(bgr));
        } else if constexpr (F == TDibFormat::F4 || F == TDibFormat::F8) {
            SetRaw<BitsOf(F)>(row, x, IndexNearest(bgr));
        } else if constexpr (F == TDibFormat::F16 || F == TDibFormat::F16Masks) {
            uint32_t v;
            // Packing drops the low bits of each channel, so channel values 248 to 255 all become
            // 31 in 5-5-5.
            if (F == TDibFormat::F16 || f_.Kind == TMaskKind::M555)
                v = (uint32_t(bgr[2] >> 3) << 10) | (uint32_t(bgr[1] >> 3) << 5) | uint32_t(bgr[0] >> 3);
            else if (f_.Kind == TMaskKind::M565)
                v = (uint32_t(bgr[2] >> 3) << 11) | (uint32_t(bgr[1] >> 2) << 5) | uint32_t(bgr[0] >> 3);
            else
                v = MaskPut(bgr[2], f_.R) | MaskPut(bgr[1], f_.G) | MaskPut(bgr[0], f_.B);
            SetRaw<16>(row, x, v);
        } else if constexpr (F == TDibFormat::F24 || F == TDibFormat::F32) {
            // Only bytes 0-2 are written, so the fourth byte of a 32-bit destination keeps
            // whatever it held.
            uint8_t* p = row + size_t(x) * (BitsOf(F) / 8);
            p[0] = bgr[0];
            p[1] = bgr[1];
            p[2] = bgr[2];
        } else if constexpr (F == TDibFormat::F32Masks) {
            uint32_t v;
            if (f_.Kind == TMaskKind::Std32)
                v = uint32_t(bgr[0]) | (uint32_t(bgr[1]) << 8) | (uint32_t(bgr[2]) << 16);
            else
                v = MaskPut(bgr[2], f_.R) | MaskPut(bgr[1], f_.G) | MaskPut(bgr[0], f_.B);
            SetRaw<32>(row, x, v);
        }
    }

private:
    const TRGBQuad& Entry(uint32_t i) const
    {
        // Missing entries compare as black, matching what PaletteEntry returns on reading.
        static const TRGBQuad black{0, 0, 0, 0};
        return i < f_.PaletteCount ? f_.Palette[i] : black;
    }

    static bool Equal(const TRGBQuad& q, const uint8_t* bgr)
    {
        return q.rgbBlue == bgr[0] && q.rgbGreen == bgr[1] && q.rgbRed == bgr[2];
    }

    uint32_t Index1(const uint8_t* bgr) const
    {
        const TRGBQuad& e0 = Entry(0);
        const TRGBQuad& e1 = Entry(1);
        // An exact match wins outright and entry 0 is tried first. This differs from the distance
        // test only when both entries hold the same colour, where the distance test would pick 1.
        if (exactFirst_) {
            if (Equal(e0, bgr))
                return 0;
            if (Equal(e1, bgr))
                return 1;
        }
        // Strict less-than sends equal distances to entry 1.
        return Distance2(e0, bgr) < Distance2(e1, bgr) ? 0 : 1;
    }

    uint32_t IndexNearest(const uint8_t* bgr)
    {
        // With no addressable colour every pixel gets index 0.
        if (searchCount_ == 0)
            return 0;
        // Keys use only 24 bits, so the 0xFFFFFFFF fill of an empty slot never matches a real
        // colour.
        uint32_t key = (uint32_t(bgr[2]) << 16) | (uint32_t(bgr[1]) << 8) | bgr[0];
        // A multiplicative hash: bits 20-31 of key * 2654435761 choose one of 4096 slots. On a
        // collision the new colour replaces the slot's old one.
        uint32_t slot = ((key * 2654435761u) >> 20) & (CacheSize - 1);
        // The tables are allocated on first use, so writers that never search allocate nothing.
        if (cacheKey_.empty()) {
            cacheKey_.assign(CacheSize, 0xFFFFFFFFu);
            cacheIndex_.assign(CacheSize, 0);
        }
        if (cacheKey_[slot] == key)
            return cacheIndex_[slot];
        uint32_t best = 0;
        int32_t bestD = INT32_MAX;
        bool exact = false;
        // The exact pass returns the lowest matching index. Failing that, the distance pass keeps
        // the first of equally near entries.
        for (uint32_t i = 0; i < searchCount_; ++i) {
            if (Equal(f_.Palette[i], bgr)) {
                best = i;
                exact = true;
                break;
            }
        }
        if (!exact) {
            for (uint32_t i = 0; i < searchCount_; ++i) {
                int32_t d = Distance2(f_.Palette[i], bgr);
                if (d < bestD) {
                    bestD = d;
                    best = i;
                }
            }
        }
        cacheKey_[slot] = key;
        // A byte is enough because searchCount_ never exceeds 256.
        cacheIndex_[slot] = uint8_t(best);
        return best;
    }

    static constexpr uint32_t CacheSize = 4096;
    TFormatInfo f_;
    bool exactFirst_;
    uint32_t searchCount_ = 0;
    std::vector<uint32_t> cacheKey_;
    std::vector<uint8_t> cacheIndex_;
};

bool RowInside(const TDibImage& img, int32_t Row)
{
    // Row numbers outside the picture and run-length pictures give false, so the row routines do
    // nothing for them.
    return img.HasImage() && img.RowStep != 0 && Row >= 0 && Row < img.GetHeight();
}

// ---------------------------------------------------------------------------
// The seven operations, one template per operation

template <TDibFormat F>
void ReadRowT(TDibImage& img, int32_t Row, void* Buffer)
{
    if (!RowInside(img, Row) || Buffer == nullptr)
        return;
    const uint8_t* row = img.ScanLine(Row);
    auto* out = static_cast<uint8_t*>(Buffer);
    // A stored 24-bit row already is triples, so it is copied whole. The buffer must hold RowSize
    // bytes, padding included, not just Width * 3.
    if constexpr (F == TDibFormat::F24) {
        std::memcpy(out, row, img.RowSize);
    } else {
        TFormatInfo f = Describe(img);
        int32_t w = img.GetWidth();
        for (int32_t x = 0; x < w; ++x)
            ReadPixel<F>(f, row, x, out + size_t(x) * 3);
    }
}

template <TDibFormat F>
void WriteRowT(TDibImage& img, int32_t Row, void* Buffer)
{
    if (!RowInside(img, Row) || Buffer == nullptr)
        return;
    uint8_t* row = img.ScanLine(Row);
    const auto* in = static_cast<const uint8_t*>(Buffer);
    if constexpr (F == TDibFormat::F24) {
        std::memcpy(row, in, img.RowSize);
    } else {
        // A new writer is made per call, so its colour cache lasts for one row.
        TPixelWriter w(img);
        int32_t width = img.GetWidth();
        for (int32_t x = 0; x < width; ++x)
            w.Put<F>(row, x, in + size_t(x) * 3);
    }
    img.Changed();
}

bool Progress(TDibImage& img, int32_t Current, int32_t Last)
{
    // Without a handler the work always continues. A handler that returns false stops the work
    // after the current row.
    return !img.OnProgress || img.OnProgress(&img, Current, Last);
}

template <TDibFormat F>
void CopyRectT(TDibImage& dest, TDibImage* Source, int32_t SrcX, int32_t SrcY, int32_t DestX, int32_t DestY,
               int32_t Width, int32_t Height)
{
    if (Source == nullptr)
        return;
    if (!dest.ClipBlt(Source, SrcX, SrcY, DestX, DestY, Width, Height))
        return;
    constexpr int Bpp = BitsOf(F);
    try {
        if (SameFormat(dest, *Source)) {
            // The whole-image shortcut needs identical geometry: the same width, the same signed
            // height (so the same row order) and the same byte size. Copying a picture onto itself
            // is then skipped.
            bool whole = SrcX == 0 && SrcY == 0 && DestX == 0 && DestY == 0 && Width == Source->GetWidth() &&
                         Height == Source->GetHeight() && dest.GetWidth() == Width &&
                         dest.InfoHeader->biHeight == Source->InfoHeader->biHeight &&
                         dest.BitsSize == Source->BitsSize;
            if (whole) {
                if (Source != &dest)
                    std::memcpy(dest.Bits, Source->Bits, dest.BitsSize);
            } else {
                // Within one image, copy in the order that never reads a pixel
                // already overwritten.
                bool upward = Source == &dest && DestY > SrcY;
                // Direction within a row only matters for packed pixels copied one at a time;
                // memmove already handles overlapping bytes.
                bool leftward = Source == &dest && DestY == SrcY && DestX > SrcX;
                for (int32_t n = 0; n < Height; ++n) {
                    // Upward copies visit rows from the bottom, so each row is read before the
                    // copy reaches and overwrites it.
                    int32_t k = upward ? Height - 1 - n : n;
                    const uint8_t* s = Source->ScanLine(SrcY + k);
                    uint8_t* d = dest.ScanLine(DestY + k);
                    if constexpr (Bpp >= 8) {
                        std::memmove(d + size_t(DestX) * (Bpp / 8), s + size_t(SrcX) * (Bpp / 8),
                                     size_t(Width) * (Bpp / 8));
                    } else {
                        for (int32_t m = 0; m < Width; ++m) {
                            int32_t i = leftward ? Width - 1 - m : m;
                            SetRaw<Bpp>(d, DestX + i, GetRaw<Bpp>(s, SrcX + i));
                        }
                    }
                    if (!Progress(dest, n + 1, Height))
                        break;
                }
            }
        } else {
            // Other formats are read as triples through the source's bound ReadRow, so the source
            // is decompressed first. The buffer has at least 3 bytes even for zero width.
            Source->Decompress();
            std::vector<uint8_t> buffer(size_t(std::max(Source->GetRowSize24(), 3)));
            TPixelWriter w(dest);
            for (int32_t k = 0; k < Height; ++k) {
                Source->ReadRow(SrcY + k, buffer.data());
                uint8_t* d = dest.ScanLine(DestY + k);
                // The wanted triples begin SrcX * 3 bytes into the converted row.
                const uint8_t* t = buffer.data() + size_t(SrcX) * 3;
                for (int32_t i = 0; i < Width; ++i)
                    w.Put<F>(d, DestX + i, t + size_t(i) * 3);
                if (!Progress(dest, k + 1, Height))
                    break;
            }
        }
    } catch (...) {
    }
    // Also reached after a stop or a caught exception, so Dest is marked changed after any copy
    // that passed clipping.
    dest.Changed();
}

// Source position of destination pixel u of an unclipped run of Dest pixels
// over Src pixels starting at Origin: exact, no drift.
inline int64_t MapPixel(int64_t Origin, int64_t u, int64_t Src, int64_t Dest) { return Origin + (u * Src) / Dest; }

template <TDibFormat F>
void StretchRectT(TDibImage& dest, TDibImage* Source, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                  int32_t SrcHeight, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight)
{
    if (Source == nullptr)
        return;
    TRect sr, dr;
    double scaleX = 0, scaleY = 0;
    if (!dest.ClipStretchBlt(Source, SrcX, SrcY, SrcWidth, SrcHeight, DestX, DestY, DestWidth, DestHeight, sr, dr,
                             scaleX, scaleY))
        return;
    constexpr int Bpp = BitsOf(F);
    try {
        Source->Decompress();
        // If decompression leaves the pixels unusable, the throw is caught below and only Changed
        // runs.
        if (Source->RowStep == 0 || Source->GetBitCount() != BitsOf(Source->GetFormat()))
            throw 0; // still run-length: nothing to read
        bool same = SameFormat(dest, *Source);
        int32_t dw = RectWidth(dr), dh = RectHeight(dr);
        std::vector<int32_t> cols(size_t(std::max(dw, 0)));
        for (int32_t i = 0; i < dw; ++i) {
            int64_t c = MapPixel(SrcX, int64_t(dr.Left) - DestX + i, SrcWidth, DestWidth);
            // Columns whose source falls outside sr get -1, and those destination pixels are left
            // as they were.
            cols[size_t(i)] = (c >= sr.Left && c < sr.Right) ? int32_t(c) : -1;
        }
        std::vector<uint8_t> buffer;
        if (!same)
            buffer.resize(size_t(std::max(Source->GetRowSize24(), 3)));
        // Exact colour matches are preferred for 1-bit destinations; see Index1. The writer lives
        // for the whole stretch, so its cache spans rows.
        TPixelWriter w(dest, true);
        // Destination rows that map to the row just converted reuse the buffer, so enlarging
        // height calls ReadRow once per source row.
        int32_t lastRead = -1;
        for (int32_t k = 0; k < dh; ++k) {
            int64_t r = MapPixel(SrcY, int64_t(dr.Top) - DestY + k, SrcHeight, DestHeight);
            if (r < sr.Top || r >= sr.Bottom)
                continue;
            const uint8_t* s = Source->ScanLine(int32_t(r));
            uint8_t* d = dest.ScanLine(dr.Top + k);
            if (same) {
                // A same-format stretch moves raw values pixel by pixel; GetRaw and SetRaw make
                // this work for packed formats too.
                for (int32_t i = 0; i < dw; ++i)
                    if (cols[size_t(i)] >= 0)
                        SetRaw<Bpp>(d, dr.Left + i, GetRaw<Bpp>(s, cols[size_t(i)]));
            } else {
                if (lastRead != int32_t(r)) {
                    Source->ReadRow(int32_t(r), buffer.data());
                    lastRead = int32_t(r);
                }
                for (int32_t i = 0; i < dw; ++i)
                    if (cols[size_t(i)] >= 0)
                        w.Put<F>(d, dr.Left + i, buffer.data() + size_t(cols[size_t(i)]) * 3);
            }
            if (!Progress(dest, k + 1, dh))
                break;
        }
    } catch (...) {
    }
    dest.Changed();
}

enum class TTurn { Quarter, Half, ThreeQuarter };

template <TDibFormat F, TTurn T>
void RotateT(TDibImage& img)
{
    if (!img.HasImage() || img.RowStep == 0)
        return;
    int32_t W = img.GetWidth(), H = img.GetHeight();
    if (W == 0 || H == 0)
        return;
    constexpr int Bpp = BitsOf(F);
    try {
        // The turned picture is built beside the original, with the same DiskMapping, and is moved
        // back only after the row loop ends.
        TDibImage tmp(img.DiskMapping);
        int32_t nw, nh;
        if constexpr (T == TTurn::Half) {
            // A half turn keeps the size and the signed height, so the row order (top-down or
            // bottom-up) is preserved.
            nw = W;
            nh = img.InfoHeader->biHeight;
        } else {
            nw = H;
            // Quarter turns swap width and height but keep the sign of the height, which is
            // negative for top-down pictures.
            nh = img.IsTopDown() ? -W : W;
        }
        if (!tmp.NewImage(nw, nh, uint32_t(img.GetBitCount()), img.InfoHeader->biCompression,
                          img.InfoHeader->biClrUsed, img.InfoHeader->biSizeImage, false, &img))
            return;
        for (int32_t y = 0; y < H; ++y) {
            const uint8_t* s = img.ScanLine(y);
            if constexpr (T == TTurn::Half) {
                uint8_t* d = tmp.ScanLine(H - 1 - y);
                for (int32_t x = 0; x < W; ++x)
                    SetRaw<Bpp>(d, W - 1 - x, GetRaw<Bpp>(s, x));
            } else if constexpr (T == TTurn::Quarter) {
                // Source (x, y) goes to column H - 1 - y of row x. The top-left pixel lands
                // top-right, which is a clockwise turn as seen from the top-left origin.
                int32_t col = H - 1 - y;
                for (int32_t x = 0; x < W; ++x)
                    SetRaw<Bpp>(tmp.ScanLine(x), col, GetRaw<Bpp>(s, x));
            } else {
                // Source (x, y) goes to column y of row W - 1 - x. The top-left pixel lands
                // bottom-left, a counter-clockwise turn.
                for (int32_t x = 0; x < W; ++x)
                    SetRaw<Bpp>(tmp.ScanLine(W - 1 - x), y, GetRaw<Bpp>(s, x));
            }
            // Reported against the row count, so one-row pictures report 1 of 1.
            if (!Progress(img, y + 1, H))
                break;
        }
        if constexpr (T == TTurn::Half) {
            // After a half turn both buffers share one layout, so the pixel bytes are copied
            // straight back. Quarter turns change the header and go through LoadFromDib.
            std::memcpy(img.Bits, tmp.Bits, std::min(img.BitsSize, tmp.BitsSize));
            img.Changed();
        } else {
            img.LoadFromDib(&tmp);
        }
    } catch (...) {
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Clipping

bool TDibImage::ClipBlt(TDibImage* Source, int32_t& SrcX, int32_t& SrcY, int32_t& DestX, int32_t& DestY,
                        int32_t& Width, int32_t& Height)
{
    if (Source == nullptr || Block == nullptr || Source->Block == nullptr || !HasImage() || !Source->HasImage())
        return false;
    if (Width == 0 || Height == 0)
        return false;
    // Working in 64 bits keeps sums such as sx + w from overflowing for extreme inputs.
    int64_t sx = SrcX, sy = SrcY, dx = DestX, dy = DestY, w = Width, h = Height;
    int64_t sw = Source->GetWidth(), sh = Source->GetHeight(), tw = GetWidth(), th = GetHeight();
    // A start beyond the right or bottom edge is rejected at once. A start exactly on the edge
    // passes here and is left with width 0 below.
    if (sx > sw || sy > sh || dx > tw || dy > th)
        return false;
    if (sx + w < 0 || sy + h < 0 || dx + w < 0 || dy + h < 0)
        return false;
    // Example: SrcX -3, DestX 10, Width 8 becomes SrcX 0, DestX 13, Width 5. The part before the
    // source's edge is cut from both sides equally.
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    // The run is clamped to what remains of the source first, then to what remains of the
    // destination.
    if (w > sw - sx) w = sw - sx;
    if (h > sh - sy) h = sh - sy;
    if (w <= 0 || h <= 0)
        return false;
    if (w > tw - dx) w = tw - dx;
    if (h > th - dy) h = th - dy;
    if (w <= 0 || h <= 0)
        return false;
    SrcX = int32_t(sx); SrcY = int32_t(sy); DestX = int32_t(dx); DestY = int32_t(dy);
    Width = int32_t(w); Height = int32_t(h);
    return true;
}

namespace {

// Shared part of the two stretch preparations; false when nothing is left.
bool PrepareStretch(TDibImage& dest, TDibImage* Source, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                    int32_t SrcHeight, int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight,
                    TRect& SrcRect, TRect& DestRect, double& ScaleX, double& ScaleY)
{
    // The scales are source pixels per destination pixel, for example 0.5 when doubling.
    // StretchUsable has already excluded zero sizes.
    ScaleX = double(SrcWidth) / double(DestWidth);
    ScaleY = double(SrcHeight) / double(DestHeight);
    auto intersect = [](int64_t l, int64_t t, int64_t r, int64_t b, int64_t w, int64_t h, TRect& out) {
        int64_t L = std::max<int64_t>(l, 0), T = std::max<int64_t>(t, 0);
        int64_t R = std::min<int64_t>(r, w), B = std::min<int64_t>(b, h);
        // R == L or B == T, as when a rectangle just touches an edge, gives an empty rectangle and
        // true. Callers then find nothing mapped.
        if (R < L || B < T)
            return false;
        out = TRect{int32_t(L), int32_t(T), int32_t(R), int32_t(B)};
        return true;
    };
    if (!intersect(SrcX, SrcY, int64_t(SrcX) + SrcWidth, int64_t(SrcY) + SrcHeight, Source->GetWidth(),
                   Source->GetHeight(), SrcRect))
        return false;
    return intersect(DestX, DestY, int64_t(DestX) + DestWidth, int64_t(DestY) + DestHeight, dest.GetWidth(),
                     dest.GetHeight(), DestRect);
}

bool StretchUsable(TDibImage& dest, TDibImage* Source, int32_t SrcWidth, int32_t SrcHeight, int32_t DestWidth,
                   int32_t DestHeight)
{
    if (Source == nullptr || !dest.HasImage() || !Source->HasImage())
        return false;
    if (dest.GetWidth() == 0 || dest.GetHeight() == 0 || Source->GetWidth() == 0 || Source->GetHeight() == 0)
        return false;
    // Zero and negative sizes are both refused, so a stretch cannot mirror.
    return SrcWidth > 0 && SrcHeight > 0 && DestWidth > 0 && DestHeight > 0;
}

} // namespace

bool TDibImage::ClipStretchBlt(TDibImage* Source, int32_t SrcX, int32_t SrcY, int32_t SrcWidth, int32_t SrcHeight,
                               int32_t DestX, int32_t DestY, int32_t DestWidth, int32_t DestHeight, TRect& SrcRect,
                               TRect& DestRect, double& ScaleX, double& ScaleY)
{
    if (!StretchUsable(*this, Source, SrcWidth, SrcHeight, DestWidth, DestHeight))
        return false;
    // With no scaling the copy happens right here: BltDibToDib32Fast for 32-bit pairs, otherwise
    // the destination's bound CopyRect. The false result tells the caller not to stretch as well.
    if (SrcWidth == DestWidth && SrcHeight == DestHeight) {
        if (GetBitCount() == 32 && Source->GetBitCount() == 32)
            BltDibToDib32Fast(this, Source, SrcX, SrcY, DestX, DestY, SrcWidth, SrcHeight);
        else
            CopyRect(Source, SrcX, SrcY, DestX, DestY, SrcWidth, SrcHeight);
        return false;
    }
    return PrepareStretch(*this, Source, SrcX, SrcY, SrcWidth, SrcHeight, DestX, DestY, DestWidth, DestHeight,
                          SrcRect, DestRect, ScaleX, ScaleY);
}

bool TDibImage::ClipStretchBltEx(TDibImage* Source, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,
                                 int32_t SrcHeight, int32_t DestX, int32_t DestY, int32_t DestWidth,
                                 int32_t DestHeight, TRect& SrcRect, TRect& DestRect, double& ScaleX,
                                 double& ScaleY, uint8_t Alpha, uint16_t Index, TDibImage*& IndexImage)
{
    if (!StretchUsable(*this, Source, SrcWidth, SrcHeight, DestWidth, DestHeight))
        return false;
    if (SrcWidth == DestWidth && SrcHeight == DestHeight) {
        // The equal-size transparent copy happens here, and that function applies its own 32-bit
        // and index-picture checks.
        TransBltDibToDib32FastAlphaIndex(this, Source, SrcX, SrcY, DestX, DestY, SrcWidth, SrcHeight, Alpha, Index,
                                         IndexImage);
        return false;
    }
    return PrepareStretch(*this, Source, SrcX, SrcY, SrcWidth, SrcHeight, DestX, DestY, DestWidth, DestHeight,
                          SrcRect, DestRect, ScaleX, ScaleY);
}

// ---------------------------------------------------------------------------
// The named members and their binding

#define VEXO_DEFINE_FORMAT_MEMBERS(N, FMT)                                                                    \
    void TDibImage::ReadRow##N(int32_t Row, void* Buffer) { ReadRowT<FMT>(*this, Row, Buffer); }           \
    void TDibImage::WriteRow##N(int32_t Row, void* Buffer) { WriteRowT<FMT>(*this, Row, Buffer); }         \
    void TDibImage::CopyRectFrom##N(TDibImage* Source, int32_t SrcX, int32_t SrcY, int32_t DestX,          \
                                    int32_t DestY, int32_t Width, int32_t Height)                          \
    {                                                                                                       \
        CopyRectT<FMT>(*this, Source, SrcX, SrcY, DestX, DestY, Width, Height);                            \
    }                                                                                                       \
    void TDibImage::StretchRectFrom##N(TDibImage* Source, int32_t SrcX, int32_t SrcY, int32_t SrcWidth,    \
                                       int32_t SrcHeight, int32_t DestX, int32_t DestY, int32_t DestWidth, \
                                       int32_t DestHeight)                                                 \
    {                                                                                                       \
        StretchRectT<FMT>(*this, Source, SrcX, SrcY, SrcWidth, SrcHeight, DestX, DestY, DestWidth,         \
                          DestHeight);                                                                      \
    }                                                                                                       \
    void TDibImage::Rotate90For##N() { RotateT<FMT, TTurn::Quarter>(*this); }                              \
    void TDibImage::Rotate180For##N() { RotateT<FMT, TTurn::Half>(*this); }                                \
    void TDibImage::Rotate270For##N() { RotateT<FMT, TTurn::ThreeQuarter>(*this); }

// Each expansion defines one format's seven members as thin wrappers over the templates. A new
// format needs a line here and a case in BindOperations.
VEXO_DEFINE_FORMAT_MEMBERS(1, TDibFormat::F1)
VEXO_DEFINE_FORMAT_MEMBERS(4, TDibFormat::F4)
VEXO_DEFINE_FORMAT_MEMBERS(8, TDibFormat::F8)
VEXO_DEFINE_FORMAT_MEMBERS(16, TDibFormat::F16)
VEXO_DEFINE_FORMAT_MEMBERS(16Masks, TDibFormat::F16Masks)
VEXO_DEFINE_FORMAT_MEMBERS(24, TDibFormat::F24)
VEXO_DEFINE_FORMAT_MEMBERS(32, TDibFormat::F32)
VEXO_DEFINE_FORMAT_MEMBERS(32Masks, TDibFormat::F32Masks)
#undef VEXO_DEFINE_FORMAT_MEMBERS

void TDibImage::BindOperations()
{
    // Unbinding first means a run-length picture or an unknown format ends with no operations
    // bound, rather than those of an earlier format.
    UnbindOperations();
#define VEXO_BIND(N)                                     \
    ReadRow.Bind(this, &TDibImage::ReadRow##N);          \
    WriteRow.Bind(this, &TDibImage::WriteRow##N);        \
    CopyRect.Bind(this, &TDibImage::CopyRectFrom##N);    \
    StretchRect.Bind(this, &TDibImage::StretchRectFrom##N); \
    Rotate90.Bind(this, &TDibImage::Rotate90For##N);     \
    Rotate180.Bind(this, &TDibImage::Rotate180For##N);   \
    Rotate270.Bind(this, &TDibImage::Rotate270For##N);
    if (RowStep == 0)
        return; // run-length pixels: nothing to work on until decompressed
    switch (GetFormat()) {
    case TDibFormat::F1: VEXO_BIND(1) break;
    case TDibFormat::F4: VEXO_BIND(4) break;
    case TDibFormat::F8: VEXO_BIND(8) break;
    case TDibFormat::F16: VEXO_BIND(16) break;
    case TDibFormat::F16Masks: VEXO_BIND(16Masks) break;
    case TDibFormat::F24: VEXO_BIND(24) break;
    case TDibFormat::F32: VEXO_BIND(32) break;
    case TDibFormat::F32Masks: VEXO_BIND(32Masks) break;
    default: break;
    }
#undef VEXO_BIND
}

} // namespace imaging
