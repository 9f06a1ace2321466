/*
 * Builds a whole uncompressed little-endian TIFF in a memory buffer, then writes it to the stream
 * from position 0, so nothing reaches the stream when the picture is refused. The header carries a
 * placeholder directory offset of 8, which is patched once the directory is written at the end.
 * Before the directory come the pixel rows, colour map, resolution rationals, bits-per-sample
 * triple and software text, each starting on an even offset, and the directory entries point at
 * them. The DPI and CIELab globals are read afresh on every call.
 */
#include "imaging/DibTiffWriter.h"

#include "imaging/Dib.h"
#include "platform/PasMath.h"
#include "platform/Stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace imaging {

// Each is stored as a numerator over a denominator of 10, so tenths of a dot survive: 96 is
// written as 960/10.
long double TiffDpiX = 96;
long double TiffDpiY = 96;
// Only the photometric value of 24- and 32-bit pictures changes; their bytes are written the same
// way either way.
bool TiffLabPhotometric = false;
const char* const TiffSoftwareText = "Vexo-Yarn 1.0.0";

namespace {

enum : uint16_t { tASCII = 2, tSHORT = 3, tLONG = 4, tRATIONAL = 5 };

struct TEntry {
    uint16_t Tag;
    uint16_t Type;
    uint32_t Count;
    uint32_t Value;
};

class TOut {
public:
    std::vector<uint8_t> Bytes;
    // The buffer's length is the offset of the next byte, and the directory stores such offsets.
    // The size check in WriteDibAsTiff keeps them within 32 bits.
    uint32_t Pos() const { return uint32_t(Bytes.size()); }
    void U8(uint8_t v) { Bytes.push_back(v); }
    // Least significant byte first, matching the "II" byte order in the header.
    void U16(uint16_t v) { U8(uint8_t(v)); U8(uint8_t(v >> 8)); }
    void U32(uint32_t v) { U16(uint16_t(v)); U16(uint16_t(v >> 16)); }
    void Raw(const void* p, size_t n)
    {
        auto* b = static_cast<const uint8_t*>(p);
        Bytes.insert(Bytes.end(), b, b + n);
    }
    // TIFF wants every item an offset points at on a word boundary.
    void Align() { if (Bytes.size() & 1) U8(0); }
    // Overwrites four bytes already written, least significant first.
    void Patch32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            Bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
};

// NaN and negative values give 0 and values beyond 32 bits give the largest. Otherwise the result
// is rounded: 72.04 dpi gives 720.4, stored as 720.
uint32_t Rational10(long double Dpi)
{
    long double v = Dpi * 10;
    if (!(v >= 0))
        return 0;
    if (v > 4294967295.0L)
        return 0xFFFFFFFFu;
    return uint32_t(platform::Round(v));
}

} // namespace

bool WriteDibAsTiff(platform::TStream& Stream, const TDibImage& Image)
{
    if (!Image.HasImage())
        return false;
    const TBitmapInfoHeader& ih = *Image.InfoHeader;
    const int bits = ih.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    // Run-length rows cannot be written as they stand; 32-bit masks other
    // than the usual ones are not handled either.
    if (ih.biCompression != 0 && !(bits == 32 && ih.biCompression == 3))
        return false;
    const int64_t width = ih.biWidth;
    // Height is taken as a magnitude; its sign only decides the row order further down.
    const int64_t height = std::llabs(int64_t(ih.biHeight));
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF)
        return false;
    // Each stored row's stride is derived from the total bits size. A picture whose packed row is
    // longer than this stride is refused.
    const uint64_t step = Image.BitsSize / uint64_t(height);
    uint64_t memRow = 0, outRow = 0;
    switch (bits) {
    case 1: memRow = outRow = (uint64_t(width) + 7) / 8; break;
    case 4: memRow = outRow = (uint64_t(width) + 1) / 2; break;
    case 8: memRow = outRow = uint64_t(width); break;
    // 24- and 32-bit pixels are written as three bytes each, whatever their size in memory.
    default: memRow = uint64_t(width) * uint64_t(bits / 8); outRow = uint64_t(width) * 3; break;
    }
    // The cap on the pixel bytes leaves room for the headers while keeping every offset within 32
    // bits.
    if (memRow > step || outRow * uint64_t(height) > 0xFFFF0000u)
        return false;

    TOut out;
    out.Bytes.reserve(size_t(outRow * uint64_t(height)) + 1024);
    out.Raw("II", 2);
    out.U16(42);
    // Placeholder for the directory offset, patched at the end.
    out.U32(8);

    const uint32_t xNum = Rational10(TiffDpiX);
    const uint32_t yNum = Rational10(TiffDpiY);
    uint32_t xAt = 0, yAt = 0, softAt = 0, rowsAt = 0, mapAt = 0, bpsAt = 0;
    const size_t softLen = std::strlen(TiffSoftwareText) + 1;

    auto writeResolutionAndSoftware = [&] {
        // Writes the X and Y rationals only and records where each starts; the software text has
        // its own lambda.
        out.Align();
        xAt = out.Pos();
        out.U32(xNum);
        out.U32(10);
        yAt = out.Pos();
        out.U32(yNum);
        out.U32(10);
    };
    auto writeSoftware = [&] {
        out.Align();
        softAt = out.Pos();
        // The text is written with its terminating NUL, and softLen counts it.
        out.Raw(TiffSoftwareText, softLen);
    };
    auto writeRows = [&] {
        out.Align();
        rowsAt = out.Pos();
        std::vector<uint8_t> row(static_cast<size_t>(outRow));
        for (int64_t r = 0; r < height; ++r) {
            // Top row first: a bottom-up picture keeps it last in memory.
            const int64_t memIndex = ih.biHeight > 0 ? height - 1 - r : r;
            const uint8_t* src = Image.Bits + size_t(uint64_t(memIndex) * step);
            if (bits <= 8) {
                std::memcpy(row.data(), src, size_t(outRow));
            } else {
                const size_t px = size_t(bits / 8);
                for (int64_t x = 0; x < width; ++x) {
                    // Memory order is blue, green, red; the file wants red, green, blue. The
                    // fourth byte of a 32-bit pixel is dropped.
                    row[size_t(x) * 3] = src[size_t(x) * px + 2];
                    row[size_t(x) * 3 + 1] = src[size_t(x) * px + 1];
                    row[size_t(x) * 3 + 2] = src[size_t(x) * px];
                }
            }
            out.Raw(row.data(), row.size());
        }
    };

    // A 1-bit picture has no colour map, so its rows start right after the 8-byte header.
    if (bits == 1) {
        writeRows();
        writeResolutionAndSoftware();
        writeSoftware();
    } else if (bits <= 8) {
        // The map holds every red, then every green, then every blue, at 16 bits each, with the
        // byte in the high half: 255 becomes 0xFF00. Indices beyond the palette come out black.
        const uint32_t n = 1u << bits;
        mapAt = out.Pos();
        for (int c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < n; ++i) {
                uint8_t v = 0;
                if (Image.Palette && i < Image.PaletteCount) {
                    const TRGBQuad& q = Image.Palette[i];
                    v = c == 0 ? q.rgbRed : c == 1 ? q.rgbGreen : q.rgbBlue;
                }
                out.U16(uint16_t(v) << 8);
            }
        writeResolutionAndSoftware();
        writeSoftware();
        writeRows();
    } else {
        writeResolutionAndSoftware();
        // Three 8-bit samples take six bytes, which do not fit in an entry's value field, so the
        // entry points at them.
        bpsAt = out.Pos();
        out.U16(8);
        out.U16(8);
        out.U16(8);
        writeSoftware();
        writeRows();
    }

    // LONG is used only when a side exceeds 65535. A SHORT value sits in the low two bytes of
    // Value, which U32 writes first.
    const uint16_t sizeType = (width > 0xFFFF || height > 0xFFFF) ? tLONG : tSHORT;
    // Entries are pushed in ascending tag order, the order in which they are written.
    std::vector<TEntry> dir;
    dir.push_back({254, tLONG, 1, 0});
    dir.push_back({256, sizeType, 1, uint32_t(width)});
    dir.push_back({257, sizeType, 1, uint32_t(height)});
    if (bits >= 24)
        dir.push_back({258, tSHORT, 3, bpsAt});
    else
        dir.push_back({258, tSHORT, 1, uint32_t(bits)});
    dir.push_back({259, tSHORT, 1, 1});
    // Follows the header's description: black-is-zero for 1 bit, a colour map for 4 and 8 bits,
    // and RGB or CIELab above that.
    const uint32_t photometric = bits == 1 ? 1 : bits <= 8 ? 3 : (TiffLabPhotometric ? 8 : 2);
    dir.push_back({262, tSHORT, 1, photometric});
    dir.push_back({273, tLONG, 1, rowsAt});
    dir.push_back({277, tSHORT, 1, bits >= 24 ? 3u : 1u});
    dir.push_back({278, tLONG, 1, uint32_t(height)});
    // The single strip's byte count is every output row of the picture.
    dir.push_back({279, tLONG, 1, uint32_t(outRow * uint64_t(height))});
    dir.push_back({282, tRATIONAL, 1, xAt});
    dir.push_back({283, tRATIONAL, 1, yAt});
    if (bits >= 24)
        dir.push_back({284, tSHORT, 1, 1});
    dir.push_back({296, tSHORT, 1, 2});
    dir.push_back({305, tASCII, uint32_t(softLen), softAt});
    if (bits == 4 || bits == 8)
        dir.push_back({320, tSHORT, 3u << bits, mapAt});

    out.Align();
    const uint32_t dirAt = out.Pos();
    out.U16(uint16_t(dir.size()));
    for (const TEntry& e : dir) {
        out.U16(e.Tag);
        out.U16(e.Type);
        out.U32(e.Count);
        out.U32(e.Value);
    }
    // A next-directory offset of zero: the file holds one picture.
    out.U32(0);
    // Fills the placeholder written after the header.
    out.Patch32(4, dirAt);

    Stream.Seek(0, platform::TSeekOrigin::soBeginning);
    Stream.WriteBuffer(out.Bytes.data(), int64_t(out.Bytes.size()));
    return true;
}

bool SaveDibAsTiff(const std::string& FileName, const TDibImage& Image)
{
    // The file is built in memory first, so a refused picture creates no file at all.
    platform::TMemoryStream mem;
    if (!WriteDibAsTiff(mem, Image))
        return false;
    platform::TAtomicFileStream file(FileName);
    file.WriteBuffer(mem.Memory(), mem.Size());
    // The target name is replaced only here, after all bytes are written.
    file.Commit();
    return true;
}

} // namespace imaging
