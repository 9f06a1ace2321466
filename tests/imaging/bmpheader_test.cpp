// The one reader of BMP headers, under the rules of the device-independent
// bitmaps and of the mapped bitmaps.

#include "imaging/BmpHeader.h"
#include "imaging/Dib.h"
#include "platform/LittleEndian.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

using namespace imaging;
using platform::PokeU16;
using platform::PokeU32;

namespace {

// A 6 x 5 8-bit info header with a full colour table, in a buffer of 124 bytes.
std::vector<uint8_t> InfoHeader()
{
    // The buffer is 124 bytes so that an edit raising the header size to 124 still finds that many
    // bytes behind it; only the first 40 are filled, and compression, image size and colour count
    // stay zero.
    std::vector<uint8_t> b(124, 0);
    PokeU32(b.data(), 40);
    PokeU32(b.data() + 4, 6);
    // A positive height of 5 means the rows are stored bottom-up; the cases write uint32_t(-5)
    // here to make the picture top-down.
    PokeU32(b.data() + 8, 5);
    PokeU16(b.data() + 12, 1);
    // At 8 bits with a colour count of zero the reader assumes a full table of 256 entries, which
    // SizesOfTheLayout checks.
    PokeU16(b.data() + 14, 8);
    return b;
}

// Each case edits one fresh header and states whether the DIB rules and the mapped rules accept
// it. The two sets differ: two planes, a 124- or 41-byte header and 16-bit bit fields without an
// image size pass only the mapped rules, while run length and colour counts above 256 pass only
// the DIB rules.
TEST(BmpHeader, RulesOfEachReader)
{
    using Edit = std::function<void(uint8_t*)>;
    struct Case {
        const char* name;
        Edit edit;
        // The expected verdicts of the DIB rules and of the mapped rules.
        bool dib, mapped;
    };
    const Case cases[] = {
        {"plain 8-bit", [](uint8_t*) {}, true, true},
        {"top-down", [](uint8_t* p) { PokeU32(p + 8, uint32_t(-5)); }, true, true},
        {"two planes", [](uint8_t* p) { PokeU16(p + 12, 2); }, false, true},
        {"124-byte header", [](uint8_t* p) { PokeU32(p, 124); }, false, true},
        {"41-byte header", [](uint8_t* p) { PokeU32(p, 41); }, false, true},
        {"39-byte header", [](uint8_t* p) { PokeU32(p, 39); }, false, false},
        {"run length", [](uint8_t* p) { PokeU32(p + 16, BI_RLE8); PokeU32(p + 20, 100); }, true, false},
        {"run length without its size", [](uint8_t* p) { PokeU32(p + 16, BI_RLE8); }, false, false},
        {"run length top-down",
         [](uint8_t* p) { PokeU32(p + 16, BI_RLE8); PokeU32(p + 20, 100); PokeU32(p + 8, uint32_t(-5)); }, false, false},
        {"RLE4 at 8 bits", [](uint8_t* p) { PokeU32(p + 16, BI_RLE4); PokeU32(p + 20, 100); }, false, false},
        {"bit fields at 8 bits", [](uint8_t* p) { PokeU32(p + 16, BI_BITFIELDS); PokeU32(p + 20, 40); }, false, false},
        {"bit fields",
         [](uint8_t* p) { PokeU16(p + 14, 32); PokeU32(p + 16, BI_BITFIELDS); PokeU32(p + 20, 120); }, true, true},
        {"bit fields without their size", [](uint8_t* p) { PokeU16(p + 14, 16); PokeU32(p + 16, BI_BITFIELDS); }, false,
         true},
        {"compression 4", [](uint8_t* p) { PokeU32(p + 16, 4); PokeU32(p + 20, 100); }, false, false},
        {"7 bits", [](uint8_t* p) { PokeU16(p + 14, 7); }, false, false},
        {"300 colours at 8 bits", [](uint8_t* p) { PokeU32(p + 32, 300); }, true, false},
        {"256 colours at 24 bits", [](uint8_t* p) { PokeU16(p + 14, 24); PokeU32(p + 32, 256); }, true, true},
        {"257 colours at 24 bits", [](uint8_t* p) { PokeU16(p + 14, 24); PokeU32(p + 32, 257); }, true, false},
        {"width 0", [](uint8_t* p) { PokeU32(p + 4, 0); }, false, false},
        {"negative width", [](uint8_t* p) { PokeU32(p + 4, uint32_t(-6)); }, false, false},
        {"height 0", [](uint8_t* p) { PokeU32(p + 8, 0); }, false, false},
        {"most negative height", [](uint8_t* p) { PokeU32(p + 8, 0x80000000u); }, false, false},
        // 2^33-byte rows, 2^31 of them: 2^64 bytes, which wraps to nothing in 64 bits.
        {"widest 32-bit rows, most negative height",
         [](uint8_t* p) { PokeU32(p + 4, INT32_MAX); PokeU16(p + 14, 32); PokeU32(p + 8, 0x80000000u); }, false,
         false},
        {"rows past 2^31 bytes", [](uint8_t* p) { PokeU32(p + 4, INT32_MAX); PokeU16(p + 14, 8); }, false, false},
    };
    // Every case starts from a new header, so no edit carries over into the next case.
    for (const Case& c : cases) {
        auto b = InfoHeader();
        c.edit(b.data());
        TBmpHeader h;
        // Here the DIB verdict also needs the whole file to fit in MaxDibFileSize: the 14-byte
        // file header, everything up to TableEnd, and the bits.
        EXPECT_EQ(ReadBmpHeader(b.data(), b.size(), DibHeaderRules, h) &&
                      h.TableEnd + h.BitsSize + 14 <= MaxDibFileSize,
                  c.dib)
            << c.name;
        // IsValidInfoHeader must give the same verdict as the DIB rules on every case.
        EXPECT_EQ(TDibImage::IsValidInfoHeader(b.data(), b.size()), c.dib) << c.name;
        // The mapped verdict also needs a row that fits an int32. For example, width INT32_MAX at
        // 8 bits rounds up to a 4-byte multiple of 2^31 bytes, one past INT32_MAX, so "rows past
        // 2^31 bytes" is refused.
        EXPECT_EQ(ReadBmpHeader(b.data(), b.size(), MappedHeaderRules, h) && h.RowSize <= INT32_MAX, c.mapped)
            << c.name;
    }
}

TEST(BmpHeader, SizesOfTheLayout)
{
    auto b = InfoHeader();
    TBmpHeader h;
    // Only 40 bytes are offered, exactly the size the header declares.
    ASSERT_TRUE(ReadBmpHeader(b.data(), 40, DibHeaderRules, h));
    // 6 pixels at 8 bits are 6 bytes, which round up to the next multiple of 4, so 8.
    EXPECT_EQ(h.RowSize, 8u);
    // 8 bytes per row times 5 rows.
    EXPECT_EQ(h.BitsSize, 40u);
    EXPECT_EQ(h.ColourEntries, 256u);
    // The 40-byte header is followed by 256 entries of 4 bytes each.
    EXPECT_EQ(h.TableEnd, 40u + 1024u);
    // 39 bytes are fewer than the 40 the header declares.
    EXPECT_FALSE(ReadBmpHeader(b.data(), 39, DibHeaderRules, h));

    // Bit fields: three masks after a 40-byte header, inside a longer one.
    PokeU16(b.data() + 14, 16);
    PokeU32(b.data() + 16, BI_BITFIELDS);
    // An image size of 60 is 12 bytes per row times 5 rows.
    PokeU32(b.data() + 20, 60);
    ASSERT_TRUE(ReadBmpHeader(b.data(), 40, MappedHeaderRules, h));
    // With a 40-byte header the three masks come after it, so TableEnd is 40 + 3 * 4 = 52.
    EXPECT_EQ(h.MaskCount, 3u);
    EXPECT_EQ(h.TableEnd, 52u);
    // 6 pixels of 2 bytes are 12 bytes, already a multiple of 4.
    EXPECT_EQ(h.RowSize, 12u);
    // A 124-byte header holds its masks inside itself, so no masks are counted and the table ends
    // at the header's end.
    PokeU32(b.data(), 124);
    ASSERT_TRUE(ReadBmpHeader(b.data(), 40, MappedHeaderRules, h)); // the first 40 bytes are enough
    EXPECT_EQ(h.MaskCount, 0u);
    EXPECT_EQ(h.TableEnd, 124u);

    // The core header: 16-bit sides, 3-byte colour entries.
    std::vector<uint8_t> core(12, 0);
    // In a 12-byte core header width and height are 16-bit, at offsets 4 and 6, followed by planes
    // and bit count.
    PokeU32(core.data(), 12);
    // 65535 comes back as width 65535, so the 16-bit side is read unsigned.
    PokeU16(core.data() + 4, 65535);
    PokeU16(core.data() + 6, 3);
    PokeU16(core.data() + 8, 1);
    PokeU16(core.data() + 10, 4);
    ASSERT_TRUE(ReadBmpHeader(core.data(), core.size(), DibHeaderRules, h));
    EXPECT_TRUE(h.Core);
    EXPECT_EQ(h.Width, 65535);
    // 16 colours at 4 bits, each entry 3 bytes long.
    EXPECT_EQ(h.TableEnd, 12u + 16u * 3u);
    // 65535 pixels at 4 bits are 32767.5 bytes; this rounds up to 32768, which is already a
    // multiple of 4.
    EXPECT_EQ(h.RowSize, 32768u);
    // The mapped rules accept no core header.
    EXPECT_FALSE(ReadBmpHeader(core.data(), core.size(), MappedHeaderRules, h));
    // 11 bytes are one short of the core header.
    EXPECT_FALSE(ReadBmpHeader(core.data(), 11, DibHeaderRules, h));
    PokeU16(core.data() + 10, 16);
    // A core header at 16 bits is refused by the DIB rules.
    EXPECT_FALSE(ReadBmpHeader(core.data(), core.size(), DibHeaderRules, h));
}

} // namespace
