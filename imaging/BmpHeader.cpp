// The one reader of device-independent bitmap headers.

#include "imaging/BmpHeader.h"

#include "platform/LittleEndian.h"

namespace imaging {

using platform::PeekI32;
using platform::PeekU16;
using platform::PeekU32;

bool ReadBmpHeader(const uint8_t* p, size_t length, const TBmpHeaderRules& rules, TBmpHeader& h)
{
    // h is reset first, so after a false return it holds no fields of a rejected header.
    h = TBmpHeader{};
    if (p == nullptr || length < 4)
        return false;
    const uint32_t size = PeekU32(p);
    uint32_t planes = 1;
    uint32_t clrUsed = 0;
    // A core header stores width and height as unsigned 16-bit values, so they are never negative
    // and its pictures are always bottom-up. It has no 16-bit or 32-bit form.
    if (size == 12 && rules.CoreHeader) {
        if (length < 12)
            return false;
        h.Core = true;
        h.Width = PeekU16(p + 4);
        h.Height = PeekU16(p + 6);
        planes = PeekU16(p + 8);
        h.BitCount = PeekU16(p + 10);
        h.EntrySize = 3;
        if (h.BitCount == 16 || h.BitCount == 32)
            return false;
    } else if (size == 40 || (size > 40 && rules.LongerHeaders)) {
        if (length < 40)
            return false;
        h.Width = PeekI32(p + 4);
        h.Height = PeekI32(p + 8);
        planes = PeekU16(p + 12);
        h.BitCount = PeekU16(p + 14);
        h.Compression = PeekU32(p + 16);
        h.SizeImage = PeekU32(p + 20);
        clrUsed = PeekU32(p + 32);
    } else {
        return false;
    }
    h.HeaderSize = size;

    // INT32_MIN is refused because Rows negates Height.
    if (h.Width <= 0 || h.Height == 0 || h.Height == INT32_MIN)
        return false;
    if (rules.StrictFields && planes != 1)
        return false;
    switch (h.BitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
    }
    switch (h.Compression) {
    case BI_RGB:
        break;
    case BI_RLE8:
    case BI_RLE4:
        // Run-length pictures are bottom-up, 8 or 4 bits as their method says.
        if (!rules.RunLength || h.Height < 0 || h.BitCount != (h.Compression == BI_RLE8 ? 8 : 4))
            return false;
        break;
    case BI_BITFIELDS:
        if (h.BitCount != 16 && h.BitCount != 32)
            return false;
        break;
    default:
        return false;
    }
    if (rules.StrictFields && h.Compression != BI_RGB && h.SizeImage == 0)
        return false;

    // A clrUsed of 0 means the full table for 8 bits or fewer: 4 bits gives 16 entries, and 24
    // bits gives none.
    if (clrUsed != 0)
        h.ColourEntries = clrUsed;
    else
        h.ColourEntries = h.BitCount <= 8 ? (1u << h.BitCount) : 0;
    // With the cap, an 8-bit picture stating 300 entries is refused, and a picture above 8 bits
    // may carry at most 256.
    if (rules.CappedColourTable && h.ColourEntries > (h.BitCount <= 8 ? (1u << h.BitCount) : 256u))
        return false;
    h.MaskCount = h.Compression == BI_BITFIELDS && h.HeaderSize == 40 ? 3 : 0;

    if (h.RunLength()) {
        h.BitsSize = h.SizeImage;
    } else {
        // Width < 2^31 and 32 bits at most: rows of at most 2^33 bytes, 2^31 rows.
        h.RowSize = BmpRowBytes(uint64_t(h.Width), h.BitCount);
        h.BitsSize = h.RowSize * h.Rows();
    }
    // For example, an uncompressed 8-bit picture with a 40-byte header ends its table at 40 + 256
    // x 4 = 1064.
    h.TableEnd = uint64_t(h.HeaderSize) + uint64_t(h.MaskCount) * 4 + uint64_t(h.ColourEntries) * h.EntrySize;
    return true;
}

} // namespace imaging
