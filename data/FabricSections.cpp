/*
 * Parses the sections of a fabric file from an in-memory buffer and writes the drafting blob back
 * out. TFabricReader checks every read against the end of its buffer and throws EFabricField,
 * naming the field, when data is cut short or out of range. Compressed blocks are inflated with
 * zlib into a bounded vector, then parsed with a second reader over that vector. The complete
 * design and the weave setup are read version by version, with old map layouts converted to the
 * current one; ReadDesignAndSetup chains them and then reads the design colour lists. Effect
 * settings, embedded yarns and yarn texts are read through the same reader, while
 * WriteDraftingBlob serializes the threading and denting tables of the fabric model.
 */
#include "data/FabricSections.h"

#include "data/DesignHeader.h"
#include "data/EffectSettings.h"
#include "data/Messages.h"
#include "data/Utils.h"
#include "platform/Cp1252.h"
#include "platform/Extended.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace data {

// ---- bounded reading ------------------------------------------------------------------

void TFabricReader::CutShort(const char* Field) { throw EFabricField(Field, EFabricField::CutShort); }
// Both helpers throw EFabricField and never return, so any line after a failed check in a caller
// is never reached.
void TFabricReader::OutOfRange(const char* Field) { throw EFabricField(Field, EFabricField::OutOfRange); }

// Pos may equal the buffer size, which leaves the reader at its end with nothing remaining; only a
// position past the end is cut short.
void TFabricReader::Seek(size_t Pos, const char* Field)
{
    if (Pos > size_)
        CutShort(Field);
    pos_ = Pos;
}

// Comparing Count with Remaining(), rather than computing pos_ + Count, means a huge Count cannot
// wrap around the size_t range. The returned pointer points into the reader's buffer, and the
// position moves past the taken bytes.
const uint8_t* TFabricReader::Take(size_t Count, const char* Field)
{
    if (Count > Remaining())
        CutShort(Field);
    const uint8_t* p = data_ + pos_;
    pos_ += Count;
    return p;
}

// A zero count still goes through Take, so the position check applies, but no bytes are copied.
void TFabricReader::Read(void* Target, size_t Count, const char* Field)
{
    const uint8_t* p = Take(Count, Field);
    if (Count)
        std::memcpy(Target, p, Count);
}

uint8_t TFabricReader::U8(const char* Field) { return *Take(1, Field); }

// Assembles the value little-endian, whatever the host order. For example, bytes 01 00 00 80 give
// 0x80000001, which is -2147483647 as int32_t.
int32_t TFabricReader::I32(const char* Field)
{
    const uint8_t* p = Take(4, Field);
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Both bounds are inclusive: Count(F, 0, 16) accepts 16 and throws OutOfRange for 17 or -1, after
// the four bytes have been consumed.
int32_t TFabricReader::Count(const char* Field, int32_t Lo, int32_t Hi)
{
    const int32_t v = I32(Field);
    if (v < Lo || v > Hi)
        OutOfRange(Field);
    return v;
}

// The loop shifts in bytes from p[7] down to p[0], so p[0] ends up lowest and the value is
// little-endian.
int64_t TFabricReader::I64(const char* Field)
{
    const uint8_t* p = Take(8, Field);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    return static_cast<int64_t>(v);
}

// The four bytes are copied in host byte order; NaN and infinities are rejected, so every float
// returned is finite.
float TFabricReader::Single(const char* Field)
{
    float f;
    Read(&f, 4, Field);
    if (!std::isfinite(f))
        OutOfRange(Field);
    return f;
}

double TFabricReader::F64(const char* Field)
{
    double d;
    Read(&d, 8, Field);
    if (!std::isfinite(d))
        OutOfRange(Field);
    return d;
}

// The platform helper converts the extended-precision bytes to long double, and non-finite results
// are rejected.
long double TFabricReader::Extended(const char* Field)
{
    const long double v = platform::ExtendedToLongDouble(Take(platform::ExtendedSize, Field));
    if (!std::isfinite(v))
        OutOfRange(Field);
    return v;
}

// The value is already finite here; the negated test also turns any comparison that is not true
// into OutOfRange.
long double TFabricReader::Extended(const char* Field, long double Lo, long double Hi)
{
    const long double v = Extended(Field);
    if (!(v >= Lo && v <= Hi))
        OutOfRange(Field);
    return v;
}

// Reads a 32-bit byte length, then that many bytes converted from the ANSI code page to UTF-8. A
// negative length is out of range, and a length beyond the buffer is cut short by Take.
std::string TFabricReader::Text(const char* Field)
{
    const int32_t n = I32(Field);
    if (n < 0)
        OutOfRange(Field);
    const uint8_t* p = Take(static_cast<size_t>(n), Field);
    return platform::AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(p), static_cast<size_t>(n)));
}

// Reads a 64-bit packed length and the zlib stream behind it, then unpacks it. When Exact is given
// it replaces Limit, and the output must be exactly that long. ReadPackedJacquardWeave, for
// example, passes Limit 0 and Exact = Picks × Ends.
std::vector<uint8_t> InflateFabricBlock(TFabricReader& Reader, const char* Field, size_t Limit, size_t Exact)
{
    const int64_t n = Reader.I64(Field);
    // A negative length, or one longer than the remaining input, counts as a cut-short block.
    if (n < 0 || static_cast<uint64_t>(n) > Reader.Remaining())
        TFabricReader::CutShort(Field);
    const uint8_t* packed = Reader.Take(static_cast<size_t>(n), Field);
    if (Exact != std::numeric_limits<size_t>::max())
        Limit = Exact;

    std::vector<uint8_t> out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw EFabricField(Field, EFabricField::NoMemory);
    z.next_in = const_cast<Bytef*>(packed);
    size_t fed = static_cast<size_t>(n);
    int rc = Z_OK;
    try {
        // Grow the output as the stream unpacks; never beyond the limit + 1, so
        // that a block holding more than it may is caught without unpacking it.
        out.resize(std::min<size_t>(Limit + 1, std::max<size_t>(fed * 4, 4096)));
        size_t produced = 0;
        while (true) {
            // zlib counts avail_in and avail_out as uInt, so input and output are handed over in
            // slices of at most 2^30 bytes.
            const size_t inChunk = std::min<size_t>(fed, 1u << 30);
            z.avail_in = static_cast<uInt>(inChunk);
            const size_t room = std::min<size_t>(out.size() - produced, 1u << 30);
            z.next_out = out.data() + produced;
            z.avail_out = static_cast<uInt>(room);
            rc = inflate(&z, Z_NO_FLUSH);
            // fed and produced follow what inflate really consumed and wrote, which may be less
            // than the slices offered.
            fed -= inChunk - z.avail_in;
            produced += room - z.avail_out;
            if (rc == Z_STREAM_END)
                break;
            // Any other result, such as corrupt data, stops the loop; since rc is then not
            // Z_STREAM_END, the check after the loop raises OutOfRange.
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                break;
            // The buffer can hold Limit + 1 bytes, so getting past Limit proves the block is too
            // large without unpacking any more of it.
            if (produced > Limit)
                break;
            // When the output is full, the buffer doubles up to Limit + 1. For example, with Limit
            // 10000 the size goes 4096, then 8192, then 10001; a full buffer already above Limit
            // ends the loop.
            if (z.avail_out == 0) {
                if (out.size() > Limit)
                    break;
                out.resize(std::min<size_t>(Limit + 1, out.size() * 2));
                continue;
            }
            // Z_BUF_ERROR with output room left means inflate cannot go on, so the input has run
            // out.
            if (fed == 0 || rc == Z_BUF_ERROR)
                break; // the stream ends before its end
        }
        // Trims the buffer to the bytes actually produced.
        out.resize(produced);
    } catch (const std::bad_alloc&) {
        inflateEnd(&z);
        throw EFabricField(Field, EFabricField::NoMemory);
    }
    inflateEnd(&z);
    // Only a stream that reached its end marker within the limit is accepted.
    if (rc != Z_STREAM_END || out.size() > Limit)
        TFabricReader::OutOfRange(Field);
    if (Exact != std::numeric_limits<size_t>::max() && out.size() != Exact)
        TFabricReader::OutOfRange(Field);
    return out;
}

namespace {

// Little-endian read with no bounds check; each caller must make sure four bytes are present.
uint32_t PeekU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Width and height of a BMP with its file header; false when the bytes hold none.
bool BmpSize(const uint8_t* p, size_t n, int64_t& w, int64_t& h)
{
    // 26 bytes cover the 14-byte file header plus the info header size and the dimension fields.
    // An info size of 12 marks the core BMP header, whose width and height are 16-bit; otherwise
    // both are read as signed 32-bit, and the height may be negative.
    if (n < 26 || p[0] != 'B' || p[1] != 'M')
        return false;
    const uint32_t info = PeekU32(p + 14);
    if (info == 12) {
        w = p[18] | p[19] << 8;
        h = p[20] | p[21] << 8;
    } else {
        w = static_cast<int32_t>(PeekU32(p + 18));
        h = static_cast<int32_t>(PeekU32(p + 22));
    }
    return true;
}

// A mapped bitmap in its stream form at the reader's position.
std::unique_ptr<imaging::TZDataBitMap> ReadStreamMap(TFabricReader& r, const char* Field)
{
    // Dimensions come from the header before loading, so an oversized map is rejected before
    // anything is allocated for it.
    int64_t w = 0, h = 0;
    if (!BmpSize(r.Here(), r.Remaining(), w, h))
        TFabricReader::OutOfRange(Field);
    if (w < 1 || w > 32767 || std::llabs(h) < 1 || std::llabs(h) > 32767)
        TFabricReader::OutOfRange(Field);
    // The stream spans all remaining bytes; afterwards the reader skips exactly what the loader
    // consumed. std::bad_alloc is caught before std::exception because it derives from it.
    platform::TReadOnlyMemoryStream s(r.Here(), static_cast<int64_t>(r.Remaining()));
    auto map = std::make_unique<imaging::TZDataBitMap>();
    try {
        map->LoadFromStream(s, imaging::mmMemory);
    } catch (const std::bad_alloc&) {
        throw EFabricField(Field, EFabricField::NoMemory);
    } catch (const std::exception&) {
        TFabricReader::OutOfRange(Field);
    }
    r.Skip(static_cast<size_t>(s.Position()), Field);
    return map;
}

// A presence byte, then a map in its stream form.
std::unique_ptr<imaging::TZDataBitMap> ReadOptionalMap(TFabricReader& r, const char* Field)
{
    // A zero presence byte consumes nothing more and yields no map.
    if (r.U8(Field) == 0)
        return nullptr;
    return ReadStreamMap(r, Field);
}

bool HasPicture(const std::unique_ptr<imaging::TZDataBitMap>& m) { return m && m->HasImage(); }

// Resizes the palette to exactly 256 entries, so that converted maps always carry a full palette.
imaging::TPalArray FullPalette(const imaging::TZDataBitMap& m)
{
    imaging::TPalArray p = m.GetPalette();
    p.resize(256);
    return p;
}

std::unique_ptr<imaging::TZDataBitMap> NewMap8(int32_t w, int32_t h, const imaging::TPalArray& palette)
{
    auto m = std::make_unique<imaging::TZDataBitMap>();
    m->CreateMemoryImage(w, h, imaging::pf8bit, true, palette);
    return m;
}

// An 8-bit map whose palette reaches the slot entries (200..215).
void RequireSlotMap(const imaging::TZDataBitMap& m, const char* Field)
{
    // The converters read the slot pixel values, and ApplyDesignSlotColours writes palette entries
    // up to 215, so both need this check.
    if (m.PixelFormat() != imaging::pf8bit || m.PaletteCount() < 216)
        TFabricReader::OutOfRange(Field);
}

// Raw map of sections above version 10.
std::unique_ptr<imaging::TZDataBitMap> ReadRawMap(TFabricReader& r)
{
    // Layout: width, height and bit depth as int32; for 8 bits, a palette count of 0..256 and that
    // many 3-byte entries; then the rows, each padded to 4 bytes. Any depth other than 8 is read
    // as 24-bit. For example, width 10 gives 12-byte rows at 8 bits and 32-byte rows at 24 bits.
    const char* F = "complete design map";
    const int32_t w = r.Count(F, 1, 32767);
    const int32_t h = r.Count(F, 1, 32767);
    const int32_t bits = r.I32(F);
    auto m = std::make_unique<imaging::TZDataBitMap>();
    const int64_t rowBytes = bits == 8 ? (int64_t(w) + 3) / 4 * 4 : (int64_t(w) * 3 + 3) / 4 * 4;
    if (bits == 8) {
        const int32_t k = r.Count(F, 0, 256);
        imaging::TPalArray pal(256);
        for (int32_t i = 0; i < k; ++i) {
            const uint8_t* c = r.Take(3, F);
            // Palette bytes are stored in the reverse order of the entry fields; entries past k
            // keep their default value.
            pal[size_t(i)] = {c[2], c[1], c[0], 0};
        }
        // The pixel bytes are checked against the remaining input before the image is created, so
        // a short file causes no large allocation.
        if (uint64_t(rowBytes) * uint64_t(h) > r.Remaining())
            TFabricReader::CutShort(F);
        try {
            m->CreateMemoryImage(w, h, imaging::pf8bit, false, pal);
        } catch (const std::exception&) {
            throw EFabricField(F, EFabricField::NoMemory);
        }
    } else {
        if (uint64_t(rowBytes) * uint64_t(h) > r.Remaining())
            TFabricReader::CutShort(F);
        try {
            m->CreateMemoryImage(w, h, imaging::pf24bit, false);
        } catch (const std::exception&) {
            throw EFabricField(F, EFabricField::NoMemory);
        }
    }
    if (!m->HasImage() || !m->Bits())
        throw EFabricField(F, EFabricField::NoMemory);
    // Rows are copied in file order straight into the bitmap's buffer.
    r.Read(m->Bits(), size_t(rowBytes) * size_t(h), F);
    return m;
}

// A count in 0..Max, then that many int32 values; the byte total is checked before the vector is
// allocated.
std::vector<int32_t> ReadValues(TFabricReader& r, const char* Field, int32_t Max)
{
    const int32_t m = r.Count(Field, 0, Max);
    if (uint64_t(m) * 4 > r.Remaining())
        TFabricReader::CutShort(Field);
    std::vector<int32_t> v(static_cast<size_t>(m));
    for (auto& x : v)
        x = r.I32(Field);
    return v;
}

// Old weft maps (version 6 or less) become 12 columns: the slots at 0.., the
// old last column at 10, the marker 230 at 11; the old first column goes to
// the row values.
void ConvertOldWeftMap(TCompleteDesign& d)
{
    // Old widths 3..13 are accepted. With w = 13, old columns 1..10 go to new columns 0..9, old
    // column 12 goes to column 10, old column 11 is not copied, and column 0 goes to RowValues.
    // Filling with 255 first leaves any unused slot columns at 255, which the version 7–8 row-weft
    // loop treats as the end of a list.
    const char* F = "weft map";
    auto& old = *d.WeftMap;
    RequireSlotMap(old, F);
    const int32_t w = old.Width(), h = old.Height();
    if (w < 3 || w > 13)
        TFabricReader::OutOfRange(F);
    auto m = NewMap8(12, h, FullPalette(old));
    m->Fill(255);
    d.RowValues.assign(size_t(h), 0);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 1; x <= w - 3; ++x)
            m->SetPixel8(x - 1, y, old.GetPixel8(x, y));
        m->SetPixel8(10, y, old.GetPixel8(w - 1, y));
        m->SetPixel8(11, y, 230);
        d.RowValues[size_t(y)] = old.GetPixel8(0, y);
    }
    d.WeftMap = std::move(m);
}

// Old warp maps become 10 rows: the slots at rows 0..; the old first row goes
// to the column values.
void ConvertOldWarpMap(TCompleteDesign& d)
{
    const char* F = "warp map";
    auto& old = *d.WarpMap;
    RequireSlotMap(old, F);
    const int32_t w = old.Width(), h = old.Height();
    // Old rows 1..h-1 become rows 0..h-2, so at most 10 slot rows fit; with h = 6, rows 5..9 stay
    // 255.
    if (h > 11)
        TFabricReader::OutOfRange(F);
    auto m = NewMap8(w, 10, FullPalette(old));
    m->Fill(255);
    d.ColumnValues.assign(size_t(w), 0);
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 1; y < h; ++y)
            m->SetPixel8(x, y - 1, old.GetPixel8(x, y));
        d.ColumnValues[size_t(x)] = old.GetPixel8(x, 0);
    }
    d.WarpMap = std::move(m);
}

// Adds Columns columns of 230 on the right (the new pixels otherwise 255).
void WidenWeftMap(TCompleteDesign& d, int32_t Columns)
{
    // Old pixels are copied unchanged, and only the new right-hand columns get 230.
    auto& old = *d.WeftMap;
    RequireSlotMap(old, "weft map");
    const int32_t w = old.Width(), h = old.Height();
    auto m = NewMap8(w + Columns, h, FullPalette(old));
    m->Fill(255);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            m->SetPixel8(x, y, old.GetPixel8(x, y));
        for (int32_t x = w; x < w + Columns; ++x)
            m->SetPixel8(x, y, 230);
    }
    d.WeftMap = std::move(m);
}

// Takes the byte at bits 16–23 first: 0x123456 gives {0x12, 0x34, 0x56, 0}.
imaging::TPalEntry PalOf(uint32_t c)
{
    return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0};
}

} // namespace

// The BMP's own file-size field decides how many bytes belong to it, and the reader skips them
// before parsing. Whenever false is returned, the picture has been freed and the reader stands
// after the BMP. Pixels is a budget shared between calls, and each loaded picture subtracts width
// × height from it.
bool ReadFabricBmp(TFabricReader& r, const char* Field, imaging::TDibImage& Picture, int64_t& Pixels)
{
    if (r.Remaining() < 14)
        TFabricReader::CutShort(Field);
    const uint8_t* p = r.Here();
    if (p[0] != 'B' || p[1] != 'M')
        TFabricReader::OutOfRange(Field);
    const uint32_t size = PeekU32(p + 2);
    if (size < 14 || size > r.Remaining())
        TFabricReader::CutShort(Field);
    r.Skip(size, Field);
    Picture.FreeImage();
    int64_t w = 0, h = 0;
    // Fewer than 26 declared bytes cannot carry the dimensions, so the picture is passed over.
    if (!BmpSize(p, size, w, h))
        return false;
    h = std::llabs(h);
    // A picture beyond the limits is not loaded; the bytes it declares are passed.
    if (w < 0 || w > 32767 || h > 32767 || w * h > Pixels)
        return false;
    // The budget is charged before loading and is not refunded if the load fails.
    Pixels -= w * h;
    try {
        if (!Picture.LoadFromMemory(p, size)) {
            Picture.FreeImage();
            return false;
        }
    } catch (const std::bad_alloc&) {
        throw EFabricField(Field, EFabricField::NoMemory);
    }
    return true;
}

// ---- state ---------------------------------------------------------------------------

TWeaveSetup::TWeaveSetup() : Effects(WeaveSetupEffects)
{
    // Each effect's Ints1 starts as the identity 0..15, which stays in place where a setup does
    // not overwrite it.
    for (auto& e : Effects)
        for (int32_t i = 0; i < 16; ++i)
            e.Ints1[size_t(i)] = i;
}

TDesignColourLists::TDesignColourLists()
{
    // Version 17 and later files replace these lists; older files reset them again in
    // ReadDesignAndSetup.
    First.fill({0});
    Second.fill({0});
}

TFabricDesign FabricDesign;

// Written through PalOf into palette entries 0..15 of weft maps of design versions below 6.
std::array<uint32_t, 16> DesignColors16 = {
    0xFFFFFF, 0x00FFFF, 0x000000, 0x0000FF, 0xC0DCC0, 0xFF00FF, 0x808080, 0x008000,
    0x00FF00, 0x800000, 0x000080, 0x808000, 0x800080, 0xFF0000, 0xF0FBFF, 0xFFFF00};
// ApplyDesignSlotColours copies these into palette entries 100..115 and 200..215 of the slot maps.
std::array<uint32_t, 16> WarpSlotColors{};
std::array<uint32_t, 16> WeftSlotColors{};

// ---- jacquard weave ------------------------------------------------------------------

void ReadJacquardWeave(TFabricReader& r, int32_t Picks, int32_t Ends, TMatrix& Weave)
{
    // Picks rows of Ends bytes each, copied unchanged. The total is checked against the input
    // before any row is allocated, and an allocation failure leaves Weave empty.
    const char* F = "weave";
    if (Picks < 1 || Ends < 1 || int64_t(Picks) * Ends > MaxWeaveCells)
        TFabricReader::OutOfRange(F);
    if (uint64_t(Picks) * uint64_t(Ends) > r.Remaining())
        TFabricReader::CutShort(F);
    try {
        Weave.assign(size_t(Picks), {});
        for (int32_t i = 0; i < Picks; ++i) {
            const uint8_t* row = r.Take(size_t(Ends), F);
            Weave[size_t(i)].assign(row, row + Ends);
            ProgressStep(i, Picks);
        }
    } catch (const std::bad_alloc&) {
        Weave.clear();
        throw EFabricField(F, EFabricField::NoMemory);
    }
}

// Exact = Picks × Ends, so the block must unpack to precisely one weave before the plain reader
// parses it.
void ReadPackedJacquardWeave(TFabricReader& r, int32_t Picks, int32_t Ends, TMatrix& Weave)
{
    const char* F = "weave";
    if (Picks < 1 || Ends < 1 || int64_t(Picks) * Ends > MaxWeaveCells)
        TFabricReader::OutOfRange(F);
    std::vector<uint8_t> cells = InflateFabricBlock(r, F, 0, size_t(Picks) * size_t(Ends));
    TFabricReader inner(cells);
    ReadJacquardWeave(inner, Picks, Ends, Weave);
}

// ---- complete design -----------------------------------------------------------------

namespace {

// Order: colour count, 8 kept bytes, the map (raw above version 10), a palette flag from version
// 8, and then either the old row table (version 1 or less) or the counts, tables, optional maps
// and lists.
void ReadDesignBody(TFabricReader& r, int d, int32_t HeaderHeight, TCompleteDesign& D)
{
    const char* F = "complete design";
    D.ColourCount = r.I32(F);
    r.Read(D.Kept.data(), 8, F);
    D.Map = d > 10 ? ReadRawMap(r) : ReadStreamMap(r, "complete design map");

    bool flag = false;
    if (d >= 8)
        flag = r.U8(F) != 0;
    // Before version 8 there is no palette flag; the palette is one all-zero entry and the matrix
    // is empty.
    if (d < 8) {
        D.Palette.assign(1, {0, 0, 0});
        D.Matrix.clear();
    } else if (flag) {
        // A negative colour count is reported as cut short, as is a palette longer than the input.
        if (D.ColourCount < 0 || uint64_t(D.ColourCount) * 3 > r.Remaining())
            TFabricReader::CutShort("design palette");
        D.Palette.resize(size_t(D.ColourCount));
        for (auto& c : D.Palette)
            r.Read(c.data(), 3, "design palette");
        const int32_t w = D.Map->Width(), h = D.Map->Height();
        if (uint64_t(w) * uint64_t(h) * 2 > r.Remaining())
            TFabricReader::CutShort("design matrix");
        // The matrix is indexed [column][row] but stored row by row, two bytes per cell, high byte
        // first: bytes 01 02 give 258.
        D.Matrix.assign(size_t(w), std::vector<uint16_t>(size_t(h)));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t* b = r.Take(2, "design matrix");
                D.Matrix[size_t(x)][size_t(y)] = uint16_t(b[0] << 8 | b[1]);
            }
    }

    if (d <= 1) {
        // One value per design row in place of everything below.
        if (HeaderHeight < 0 || uint64_t(HeaderHeight) * 4 > r.Remaining())
            TFabricReader::CutShort("design rows");
        D.OldRowTable.resize(size_t(HeaderHeight));
        int32_t most = -1;
        for (auto& v : D.OldRowTable) {
            v = r.I32("design rows");
            most = std::max(most, v);
        }
        // OldKeptCount becomes the largest value plus one: rows 3, 0, 7 give 8, and all-negative
        // rows give 0. With no rows, the previous value stays.
        D.OldKeptCount = HeaderHeight > 0 && most < std::numeric_limits<int32_t>::max() ? most + 1 : D.OldKeptCount;
        D.OptionalMap1.reset();
        D.OptionalMap2.reset();
        D.WeftMap.reset();
        D.WarpMap.reset();
        return;
    }

    // C1 and C2, at most 16, give the byte lengths of T2, T1 and T3; C4, at most 10, gives the
    // width of the tuft counts. Before version 4, T3 copies T1 and Flag is 1.
    D.C1 = r.Count("C1", 0, 16);
    D.C2 = r.Count("C2", 0, 16);
    D.C3 = r.I32("C3");
    D.C4 = r.Count("C4", 0, 10);
    if (d > 2) {
        r.Read(D.T2.data(), size_t(D.C1), "T2");
        r.Read(D.T1.data(), size_t(D.C2), "T1");
    }
    if (d >= 4) {
        r.Read(D.T3.data(), size_t(D.C2), "T3");
        D.Flag = r.U8(F);
    } else {
        D.T3 = D.T1;
        D.Flag = 1;
    }

    // Resetting first means a throw in a later read leaves the maps not yet read empty rather than
    // holding old pictures.
    D.OptionalMap1.reset();
    D.OptionalMap2.reset();
    D.WeftMap.reset();
    D.WarpMap.reset();
    D.OptionalMap1 = ReadOptionalMap(r, "first optional map");
    D.OptionalMap2 = ReadOptionalMap(r, "second optional map");
    D.WeftMap = ReadOptionalMap(r, "weft map");
    // Below version 6 the weft map gains two columns, and its first 16 palette entries are
    // overwritten before WritePalette applies them; the width check in ConvertOldWeftMap then sees
    // the widened width.
    if (d < 6 && HasPicture(D.WeftMap)) {
        WidenWeftMap(D, 2);
        for (size_t i = 0; i < 16; ++i)
            D.WeftMap->Palette()[i] = PalOf(DesignColors16[i]);
        D.WeftMap->WritePalette();
    }
    D.WarpMap = ReadOptionalMap(r, "warp map");
    if (d <= 6) {
        if (HasPicture(D.WeftMap))
            ConvertOldWeftMap(D);
        if (HasPicture(D.WarpMap))
            ConvertOldWarpMap(D);
    }

    // For versions 7 and 8, each row's weft list comes from the map's pixels, taking rows
    // bottom-up and subtracting 200 (pixel 203 gives slot 3) until a 255 or the column limit. From
    // version 9 on, the lists are stored, each with k + 1 values for k in -1..DesignListValues-1.
    if (d > 6 && HasPicture(D.WeftMap)) {
        const char* W = "weft map rows";
        auto& map = *D.WeftMap;
        RequireSlotMap(map, W);
        if (d <= 8) {
            const int32_t h = map.Height(), w = map.Width();
            D.RowWefts.assign(size_t(h), {});
            for (int32_t i = 0; i < h; ++i) {
                auto& row = D.RowWefts[size_t(i)];
                for (int32_t x = 0; x < std::min(w - 2, DesignListValues); ++x) {
                    const uint8_t v = map.GetPixel8(x, h - 1 - i);
                    if (v == 255)
                        break;
                    row.push_back(int32_t(v) - 200);
                }
            }
        } else if (r.U8(W) != 0) {
            const int32_t rows = r.Count(W, 0, MaxTableEntries);
            D.RowWefts.assign(size_t(rows), {});
            for (auto& row : D.RowWefts) {
                const int32_t k = r.Count(W, -1, DesignListValues - 1);
                row.resize(size_t(k + 1));
                for (auto& v : row)
                    v = r.I32(W);
            }
        }
        // Versions 7 to 9 gain one column of 230.
        if (d < 10)
            WidenWeftMap(D, 1);
        if (r.U8(W) != 0)
            D.RowValues = ReadValues(r, "design row values", MaxTableEntries);
    }
    // The presence byte of the column values is stored only when the file has a warp picture.
    if (d > 6 && HasPicture(D.WarpMap)) {
        if (r.U8("design column values") != 0)
            D.ColumnValues = ReadValues(r, "design column values", MaxTableEntries);
    }
    // From version 6 on, a set tuft flag requires a tuft picture; its counts are one row of C4
    // bytes per picture row, read before ReadCompleteDesign sets C4 to 10.
    D.TuftsRead = true;
    if (d > 5) {
        D.Tufts = r.U8("design tufts") != 0;
        if (D.Tufts) {
            D.TuftPicture = ReadOptionalMap(r, "tuft picture");
            if (!HasPicture(D.TuftPicture))
                TFabricReader::OutOfRange("tuft picture");
            const int32_t h = D.TuftPicture->Height();
            if (uint64_t(h) * uint64_t(D.C4) > r.Remaining())
                TFabricReader::CutShort("tuft counts");
            D.TuftCounts.assign(size_t(h), {});
            for (auto& row : D.TuftCounts)
                r.Read(row.data(), size_t(D.C4), "tuft counts");
        }
    } else {
        D.Tufts = false;
        D.TuftPicture.reset();
    }
}

} // namespace

// If the header is not recognized, D is left untouched and true is returned, so the caller goes on
// reading from the same position. Version 12 and later is refused with a message and false.
// Versions 5 and later are inflated, written to a temporary file, and read back from it before
// parsing.
bool ReadCompleteDesign(TFabricReader& r, TCompleteDesign& D)
{
    const size_t start = r.Position();
    TDesignHeader header;
    if (r.Remaining() < size_t(DesignHeaderSize))
        TFabricReader::CutShort("complete design");
    {
        platform::TReadOnlyMemoryStream s(r.Here(), DesignHeaderSize);
        if (!ReadDesignHeader(s, "MECFILEFORMAT", header)) {
            // Not a complete design: skipped, the fields behind it read from here.
            r.Seek(start, "complete design");
            return true;
        }
    }
    r.Skip(DesignHeaderSize, "complete design");
    const int32_t d = r.I32("complete design version");
    if (d >= 12) {
        ShowMsg(TextById("IDS_1284"));
        return false;
    }
    if (d <= 4) {
        ReadDesignBody(r, d, header.Height, D);
    } else {
        std::vector<uint8_t> unpacked = InflateFabricBlock(r, "complete design", MaxSectionBlockBytes);
        // The unpacked section passes through a temporary file of its own.
        std::string temp;
        MakeTempFabricName(temp);
        // On failure, any partial temporary file is deleted before NoMemory is thrown.
        if (temp.empty() || !platform::WriteWholeFileAtomic(temp, unpacked.data(), unpacked.size())) {
            ShowMsg("Cannot Create Mise en carte temp filename !");
            if (!temp.empty())
                std::remove(temp.c_str());
            throw EFabricField("complete design", EFabricField::NoMemory);
        }
        // The buffer is released before the file is read back, so the two copies are never held at
        // once.
        unpacked.clear();
        unpacked.shrink_to_fit();
        const bool read = platform::ReadWholeFile(temp, unpacked);
        // The destructor deletes the temporary file on every exit from here on, including throws
        // from ReadDesignBody.
        struct TRemove {
            std::string name;
            ~TRemove()
            {
                if (std::remove(name.c_str()) != 0)
                    ShowMsg("Cannot Delete Mise en carte temp filename !");
            }
        } remove{temp};
        if (!read)
            throw EFabricField("complete design", EFabricField::NoMemory);
        TFabricReader inner(unpacked);
        ReadDesignBody(inner, d, header.Height, D);
    }
    // C3 and C4 are set to 10 whatever the file held.
    D.C3 = 10;
    D.C4 = 10;
    return true;
}

// Maps without an image, or with fewer than 216 palette entries, are skipped; the others get warp
// slot colours at 100..115 and weft slot colours at 200..215.
void ApplyDesignSlotColours(TCompleteDesign& D)
{
    for (auto* m : {D.WeftMap.get(), D.WarpMap.get()}) {
        if (!m || !m->HasImage() || m->PaletteCount() < 216)
            continue;
        for (size_t i = 0; i < 16; ++i) {
            m->Palette()[100 + i] = PalOf(WarpSlotColors[i]);
            m->Palette()[200 + i] = PalOf(WeftSlotColors[i]);
        }
        m->WritePalette();
    }
}

// ---- weave setup ---------------------------------------------------------------------

namespace {

// Versions below 5 hold 32 effects and later ones 256. From version 2 on, each field is stored for
// all effects before the next field begins, and Flag is read only from version 7.
void ReadSetupBody(TFabricReader& r, int s, TWeaveSetup& S)
{
    const char* F = "weave setup";
    const int L = s < 5 ? 31 : 255;
    S.Kind = r.I32(F);
    for (auto& p : S.Previews)
        p.reset();
    S.C1 = r.I32(F);
    S.C2 = r.I32(F);
    if (s > 1) {
        for (int e = 0; e <= L; ++e)
            r.Read(S.Effects[size_t(e)].Bytes1.data(), 16, F);
        for (int e = 0; e <= L; ++e)
            r.Read(S.Effects[size_t(e)].Bytes2.data(), 16, F);
        for (int e = 0; e <= L; ++e)
            for (auto& v : S.Effects[size_t(e)].Ints1)
                v = r.I32(F);
        for (int e = 0; e <= L; ++e)
            for (auto& v : S.Effects[size_t(e)].Ints2)
                v = r.I32(F);
        for (int e = 0; e <= L; ++e)
            S.Effects[size_t(e)].Flag = s >= 7 ? r.U8(F) : 0;
    } else {
        // The old block is kept as it stands.
        const size_t start = r.Position();
        r.Skip(10 * 16, F);
        int32_t counts[10];
        for (auto& c : counts)
            c = r.Count(F, 0, 100);
        r.Skip(10 * 4, F);
        for (int32_t c : counts)
            r.Skip(size_t(c) * 4, F);
        const int32_t m = r.Count(F, 0, std::numeric_limits<int32_t>::max() / 4);
        r.Skip(4, F);
        r.Skip(size_t(m) * 4, F);
        r.Skip(32 * 16, F);
        S.OldBlock.assign(r.Here() - (r.Position() - start), r.Here());
    }
    // 2^26 pixels shared by every cell picture and preview of this setup; a picture that does not
    // fit turns into OutOfRange.
    int64_t pixels = int64_t(1) << 26;
    for (int e = 0; e <= L; ++e) {
        auto& cells = S.Effects[size_t(e)].Cells;
        cells.clear();
        cells.resize(256);
        for (auto& cell : cells) {
            // Each of the 256 cells per effect has a presence byte and a BMP, text from version 4,
            // and two bytes when version is above 5 and Kind is 4; otherwise Bytes stays {0, 0}.
            cell.Bytes = {0, 0};
            if (r.U8(F) != 0) {
                if (!cell.Picture)
                    cell.Picture = std::make_unique<imaging::TDibImage>();
                if (!ReadFabricBmp(r, "weave setup cell", *cell.Picture, pixels))
                    TFabricReader::OutOfRange("weave setup cell");
            }
            if (s >= 4) {
                cell.Text = ReadYarnText(r);
            } else {
                cell.Text.clear();
            }
            if (s > 5 && S.Kind == 4)
                r.Read(cell.Bytes.data(), 2, F);
        }
    }
    // Only versions above 7 store previews, each behind its own presence byte.
    if (s > 7) {
        for (auto& p : S.Previews) {
            if (r.U8(F) == 0)
                continue;
            p = std::make_unique<imaging::TDibImage>();
            if (!ReadFabricBmp(r, "weave setup preview", *p, pixels))
                TFabricReader::OutOfRange("weave setup preview");
        }
    }
}

} // namespace

// Version 9 and later is refused with a message; versions above 2 are compressed and are parsed
// from the unpacked block.
bool ReadWeaveSetup(TFabricReader& r, TWeaveSetup& S)
{
    const int32_t s = r.I32("weave setup version");
    if (s >= 9) {
        ShowMsg(TextById("IDS_1288"));
        return false;
    }
    if (s > 2) {
        std::vector<uint8_t> unpacked = InflateFabricBlock(r, "weave setup", MaxSectionBlockBytes);
        TFabricReader inner(unpacked);
        ReadSetupBody(inner, s, S);
    } else {
        ReadSetupBody(r, s, S);
    }
    return true;
}

// A zero presence byte reads nothing and returns false. Once past it, true is returned even when a
// field fails: the error is shown as a message, and the reader stays wherever the failure
// happened.
bool ReadDesignAndSetup(TFabricReader& r, int v, TFabricDesign& T)
{
    if (r.U8("complete design") == 0)
        return false;
    try {
        ReadCompleteDesign(r, T.Design);
        ReadWeaveSetup(r, T.Setup);
        if (v >= 17) {
            // From version 17 on, there are two lists for each map palette colour, up to
            // DesignListColours, each with 0..DesignListValues values.
            const int32_t colours = HasPicture(T.Design.Map) ? std::min(T.Design.Map->PaletteCount(), DesignListColours) : 0;
            for (int32_t c = 0; c < colours; ++c) {
                for (auto* list : {&T.Lists.First[size_t(c)], &T.Lists.Second[size_t(c)]}) {
                    const int32_t n = r.Count("design colour lists", 0, DesignListValues);
                    list->resize(size_t(n));
                    for (auto& x : *list)
                        x = r.I32("design colour lists");
                }
            }
        } else {
            T.Lists.First.fill({0});
            T.Lists.Second.fill({0});
        }
        if (v >= 22) {
            T.Lists.Value1 = r.I32("design colour lists");
            T.Lists.Value2 = r.I32("design colour lists");
        } else {
            T.Lists.Value1 = T.Lists.Value2 = 0;
        }
    } catch (const EFabricField&) {
        ShowMsg(TextById("IDS_1156"));
    } catch (const std::bad_alloc&) {
        ShowMsg(TextById("IDS_1156"));
    }
    return true;
}

// ---- effect block --------------------------------------------------------------------

void ReadEffectSettings(TFabricReader& r, int v, TEffectValues& E)
{
    const char* F = "effect settings";
    // Values the renderer multiplies stay within ranges that cannot overflow.
    auto clamped = [&](int32_t lo, int32_t hi) { return std::clamp(r.I32(F), lo, hi); };
    // The fields follow a fixed order. Each clamp runs after the four bytes are read, so the
    // stream position never depends on the value: a stored FeltingChance of 250 becomes 20, and -5
    // becomes 0.
    E.BackgroundColour = static_cast<uint32_t>(r.I32(F));
    E.FeltingOn = r.U8(F);
    E.FeltingRadius = clamped(0, 100);
    E.FeltingChance = clamped(0, 20);
    E.AllOverPileOn = r.U8(F);
    E.AllOverPileScatter = clamped(0, 100);
    E.AllOverPileHairLength = clamped(0, 1000);
    E.AllOverPileDensity = clamped(0, 200);
    E.ShadowOn = r.U8(F);
    E.ShadowLevel = clamped(0, 255);
    E.WashDownOn = r.U8(F);
    E.WashDownFlaggedYarns = r.U8(F);
    E.WashDownAllYarns = r.U8(F);
    E.WashDownStrength = clamped(0, 100);
    E.SineWavesOn = r.U8(F);
    E.SinePeriod = clamped(0, 10000);
    E.SineAmplitude = clamped(0, 1000);
    E.WavesOn = r.U8(F);
    E.WaveVertical = clamped(0, 1000);
    E.WaveHorizontal = clamped(0, 1000);
    E.OverPrintOn = r.U8(F);
    E.OverPrintOpacity = clamped(0, 255);
    E.FloatReliefOn = r.U8(F);
    E.FloatReliefAmplitude = clamped(0, 255);
    // Files before version 29 get FloatMode 1 and FloatFactor 3; PlainFloatTests needs version 31
    // and EffectReserved version 32.
    if (v >= 29) {
        E.FloatMode = r.I32(F);
        E.FloatFactor = clamped(0, 100);
    } else {
        E.FloatMode = 1;
        E.FloatFactor = 3;
    }
    E.PlainFloatTests = v >= 31 ? r.U8(F) : 0;
    E.EffectReserved = v >= 32 ? r.I32(F) : 0;
}

// Copies every value into the renderer globals without checks of its own; the ranges hold when E
// came from ReadEffectSettings.
void ApplyEffectValues(const TEffectValues& E)
{
    BackgroundColour = E.BackgroundColour;
    FeltingOn = E.FeltingOn;
    FeltingRadius = E.FeltingRadius;
    FeltingChance = E.FeltingChance;
    AllOverPileOn = E.AllOverPileOn;
    AllOverPileScatter = E.AllOverPileScatter;
    AllOverPileHairLength = E.AllOverPileHairLength;
    AllOverPileDensity = E.AllOverPileDensity;
    ShadowOn = E.ShadowOn;
    ShadowLevel = E.ShadowLevel;
    WashDownOn = E.WashDownOn;
    WashDownFlaggedYarns = E.WashDownFlaggedYarns;
    WashDownAllYarns = E.WashDownAllYarns;
    WashDownStrength = E.WashDownStrength;
    SineWavesOn = E.SineWavesOn;
    SinePeriod = E.SinePeriod;
    SineAmplitude = E.SineAmplitude;
    WavesOn = E.WavesOn;
    WaveVertical = E.WaveVertical;
    WaveHorizontal = E.WaveHorizontal;
    OverPrintOn = E.OverPrintOn;
    OverPrintOpacity = E.OverPrintOpacity;
    FloatReliefOn = E.FloatReliefOn;
    FloatReliefAmplitude = E.FloatReliefAmplitude;
    FloatMode = E.FloatMode;
    FloatFactor = E.FloatFactor;
    PlainFloatTests = E.PlainFloatTests;
    EffectReserved = E.EffectReserved;
}

// ---- embedded yarns ------------------------------------------------------------------

std::string ReadYarnText(TFabricReader& r)
{
    std::string t = r.Text("text");
    // Only trailing spaces and control bytes below 0x20 are stripped: "Wool \r\n" gives "Wool".
    // Bytes of 0x80 and above compare as unsigned and stay.
    while (!t.empty() && (t.back() == ' ' || static_cast<unsigned char>(t.back()) < ' '))
        t.pop_back();
    return t;
}

bool ReadEmbeddedYarn(TParamYarnImage& Y, TFabricReader& r)
{
    const char* F = "embedded yarn";
    const int32_t y = r.I32(F);
    // Version 24 and later is refused after its four version bytes, with nothing else read.
    if (y >= 24) {
        ShowMsg("Version trop recente des fils fantaisie, votre version de logiciel ne peux pas lire ce tissu");
        return false;
    }
    Y.Generated = r.U8(F) != 0;
    Y.YarnType = r.U8(F);
    Y.CountValue = r.Single(F);
    Y.CountUnit = r.Count(F, 0, 4);
    // Plies are stored from version 22; older yarns get 1.
    Y.Plies = y >= 22 ? r.Count(F, 1, 100) : 1;
    Y.Twist = r.I32(F);
    Y.TwistDirection = r.U8(F);
    for (size_t i = 0; i < YarnColorSlotCount; ++i) {
        Y.ColorRepeats[i] = r.I32(F);
        const uint8_t* c = r.Take(4, F); // b8, a8, L8, byte 3
        // Bytes 11 22 33 44 give 0x44112233.
        Y.Colors[i] = uint32_t(c[2]) | uint32_t(c[1]) << 8 | uint32_t(c[0]) << 16 | uint32_t(c[3]) << 24;
    }
    Y.LimitRelief = r.U8(F) != 0;
    Y.LimitRoundness = r.U8(F) != 0;
    Y.Relief = r.I32(F);
    Y.Roundness = r.I32(F);
    Y.FibreLines = r.U8(F) != 0;
    Y.MottleSize = r.I32(F);
    Y.MottleSpacing = r.I32(F);
    Y.Fades = r.U8(F) != 0;
    Y.FadeWave = r.I32(F);
    Y.MulticolourRepeat = r.I32(F);
    Y.SpaceRepeat = r.I32(F);
    Y.MulticolourRandomMax = r.I32(F);
    Y.Irregularity = r.I32(F);
    Y.IrregularityLength = r.I32(F);
    Y.MaterialCount = r.Count(F, 0, YarnMaterialCount);
    Y.MaterialFactor = r.Extended(F);
    Y.Split = r.U8(F) != 0;
    r.Read(&Y.Price, 8, F);
    Y.DiameterVariation = r.I32(F);
    Y.HairLength = r.I32(F);
    Y.HairDensity = r.I32(F);
    Y.BodyTop = r.I32(F);
    Y.BodyBottom = r.I32(F);
    Y.ColorCount = r.Count(F, 0, YarnColorSlotCount);
    // Every entry of Materials is read, whatever MaterialCount holds.
    for (auto& m : Y.Materials) {
        m.Name = r.Text(F);
        m.Share = r.I32(F);
    }
    // NmCount and CountText are derived from the values just read, not stored in the file.
    Y.NmCount = YarnNmCount(Y.CountValue, Y.CountUnit, Y.Plies);
    Y.CountText = YarnCountText(Y.CountValue, Y.CountUnit, Y.Plies);
    Y.Note.clear();
    if (y >= 23) {
        Y.Extra1 = r.I32(F);
        Y.Extra2 = r.I32(F);
        Y.Extra3 = r.I32(F);
    } else {
        Y.Extra1 = Y.Extra2 = Y.Extra3 = 0;
    }
    return true;
}

// ---- drafting blob -------------------------------------------------------------------

void WriteDraftingBlob(platform::TStream& s)
{
    // Both repeats are clamped to 0..MaxTableEntries, so the loops below stay inside the tables.
    const int32_t T = std::clamp(ThreadingRepeat, 0, MaxTableEntries);
    const int32_t D = std::clamp(DentingRepeat, 0, MaxTableEntries);
    WriteDesignHeader(s, "DFTFILEFORMAT", 6 * T, 6 * ShaftCount);
    s.WriteI32(3);
    s.WriteI32(ShaftCount);
    s.WriteI32(T);
    s.WriteI32(D);
    for (int32_t i = 0; i < T; ++i)
        s.WriteI32(Threading[size_t(i)]);
    // Each dent entry writes four markers, i to i + 3. Indices past the repeat read the cyclically
    // extended entries, and the last one is capped at MaxTableEntries - 1.
    for (int32_t i = 0; i < D; ++i)
        for (int32_t k = 0; k < 4; ++k)
            s.WriteU8(DentMarkers[size_t(std::min(i + k, MaxTableEntries - 1))]);
    // One empty-dent value is written for each threading entry, not for each denting entry.
    for (int32_t i = 0; i < T; ++i)
        s.WriteI32(EmptyDents[size_t(i)]);
}

} // namespace data
