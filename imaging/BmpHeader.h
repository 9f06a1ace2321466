#pragma once
// The header of a device-independent bitmap, read and checked in one place for
// every reader of BMP data: the 12-byte core header of old files, the 40-byte
// info header and its longer versions. Each reader states which of them it
// takes; what they share (sides, bit counts, compressions, colour table, row
// sizes) is decided here once.

#include <cstddef>
#include <cstdint>

namespace imaging {

// Compression values of the info header.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

// What a reader takes beyond an uncompressed or bit-field picture with a
// 40-byte header.
struct TBmpHeaderRules {
    bool CoreHeader = false;        // the 12-byte header (colour entries of 3 bytes)
    bool LongerHeaders = false;     // info headers longer than 40 bytes (masks inside them)
    bool RunLength = false;         // RLE8 and RLE4 pictures, bottom-up only
    bool StrictFields = false;      // one plane; a compressed picture states its byte size
    bool CappedColourTable = false; // at most 2^bits entries, 256 above 8 bits
};

// The device-independent bitmaps (TDibImage) read old core headers and
// run-length pictures, keep the 40-byte header as it came, and hold the header
// fields to their documented values.
constexpr TBmpHeaderRules DibHeaderRules{.CoreHeader = true, .LongerHeaders = false, .RunLength = true,
                                         .StrictFields = true, .CappedColourTable = false};
// The mapped bitmaps (TZBitmap) map pictures as they lie in the file: rows
// addressable in place, so no run length; any info header version.
constexpr TBmpHeaderRules MappedHeaderRules{.CoreHeader = false, .LongerHeaders = true, .RunLength = false,
                                            .StrictFields = false, .CappedColourTable = true};

// A header that passed the checks, with every size in 64 bits.
struct TBmpHeader {
    bool Core = false;
    uint32_t HeaderSize = 0;   // 12, 40, or more with LongerHeaders
    int32_t Width = 0;         // > 0
    int32_t Height = 0;        // as stored, negative when top-down; never 0 or INT32_MIN
    uint16_t BitCount = 0;     // 1, 4, 8, 16, 24 or 32 (core: 1, 4, 8 or 24)
    uint32_t Compression = BI_RGB;
    uint32_t SizeImage = 0;    // as stored
    uint32_t ColourEntries = 0;// colour-table entries as stored
    uint32_t EntrySize = 4;    // bytes per colour-table entry: 3 after a core header
    uint32_t MaskCount = 0;    // bit-field masks stored after a 40-byte header
    uint64_t RowSize = 0;      // bytes per row, 4-byte aligned; 0 for run length
    uint64_t BitsSize = 0;     // RowSize x rows, or SizeImage for run length
    uint64_t TableEnd = 0;     // header + masks + colour table, from the header's start

    bool RunLength() const { return Compression == BI_RLE8 || Compression == BI_RLE4; }
    uint64_t Rows() const { return Height < 0 ? uint64_t(-int64_t(Height)) : uint64_t(Height); }
};

// Bytes in a row of width pixels of bitCount bits, aligned to 4 bytes.
inline uint64_t BmpRowBytes(uint64_t width, uint32_t bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// Reads the header at p, of which length bytes are there (a longer header only
// needs its first 40). False when the header is not one the rules take.
bool ReadBmpHeader(const uint8_t* p, size_t length, const TBmpHeaderRules& rules, TBmpHeader& h);

} // namespace imaging
