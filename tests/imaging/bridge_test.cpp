// Data bitmaps seen through a TPixelView: rows without a copy, the encoder
// pixel formats and the colour tables.

#include <gtest/gtest.h>

#include "bridge_factory.h"
#include "imaging/DataBitmapBridge.h"

using namespace imaging;
using namespace bridgetest;

namespace {

// Formats are compared as their numbers, which a failure message shows plainly.
uint32_t Num(TViewFormat f) { return uint32_t(f); }

// Each case maps a data bitmap's type and channel count, with the alpha and premultiplied flags,
// to a view format. Combinations with no matching format give Undefined: for example type 4 or 5
// with 2 channels, and types 6 and 9.
TEST(DataBitmapBridge, PixelFormats)
{
    struct Case {
        int type, channels;
        bool alpha, premultiplied;
        TViewFormat format;
    } cases[] = {
        {1, 1, false, false, TViewFormat::Indexed8},  {2, 3, true, true, TViewFormat::RGB24},
        {3, 4, false, true, TViewFormat::RGB32},      {3, 4, true, false, TViewFormat::ARGB32},
        {3, 4, true, true, TViewFormat::PARGB32},     {4, 1, false, false, TViewFormat::Indexed8},
        {4, 2, false, false, TViewFormat::Undefined}, {4, 3, false, false, TViewFormat::RGB24},
        {4, 4, true, false, TViewFormat::ARGB32},     {5, 1, false, false, TViewFormat::Grey16},
        {5, 3, false, false, TViewFormat::RGB48},     {5, 4, false, false, TViewFormat::ARGB64},
        {5, 4, false, true, TViewFormat::PARGB64},    {5, 2, false, false, TViewFormat::Undefined},
        {6, 1, false, false, TViewFormat::Undefined}, {9, 1, false, false, TViewFormat::Undefined},
        {12, 1, false, false, TViewFormat::RGB555},   {12, 1, true, false, TViewFormat::ARGB1555},
        {13, 1, true, false, TViewFormat::RGB565},    {14, 1, false, false, TViewFormat::Indexed1},
        {15, 1, false, false, TViewFormat::Indexed4},
    };
    for (const Case& c : cases) {
        // Only type and channel count vary; the bitmap is 3 x 2, bottom-up and has no colours.
        auto d = MakeBitmap(3, 2, c.channels, c.type, false);
        EXPECT_EQ(Num(GetGdiPlusPixelFormat(d.get(), c.alpha, c.premultiplied)), Num(c.format))
            << "type " << c.type << " channels " << c.channels;
    }
    // A null bitmap gives format number 0.
    EXPECT_EQ(Num(GetGdiPlusPixelFormat(nullptr, false, false)), 0u);
}

TEST(DataBitmapBridge, ViewOverTheRowsWithoutCopy)
{
    // Both row orders are checked, because the stride sign must follow the storage order.
    for (bool topDown : {false, true}) {
        auto d = MakeBitmap(5, 4, 4, 3, topDown);
        TPixelView v;
        ASSERT_TRUE(DataBitmapToGPBitmap(d.get(), v, 3));
        EXPECT_EQ(Num(v.Format), Num(TViewFormat::PARGB32));
        EXPECT_EQ(v.Width, 5);
        EXPECT_EQ(v.Height, 4);
        // Each view row is the bitmap's own row pointer, so the view copies no pixels.
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(v.Row(y), DataRow(d.get(), y)) << "row " << y;
        // A bottom-up bitmap gives a negative stride; a top-down one does not.
        EXPECT_EQ(v.Stride < 0, !topDown);
        EXPECT_TRUE(v.Palette.empty());
    }
    // A selected part is seen as the data bitmap shows it.
    auto d = MakeBitmap(10, 6, 1, 4, false);
    // The selection 2..7 by 1..4 gives a 6 x 4 view, since both bounds are inclusive: 7 - 2 + 1
    // and 4 - 1 + 1.
    Select(d.get(), 2, 1, 7, 4);
    TPixelView v;
    ASSERT_TRUE(DataBitmapToGPBitmap(d.get(), v, 0));
    EXPECT_EQ(v.Width, 6);
    EXPECT_EQ(v.Height, 4);
    // Row 0 of the view is row 0 as the data bitmap returns it once the part is selected.
    EXPECT_EQ(v.Row(0), DataRow(d.get(), 0));
    EXPECT_EQ(v.Row(3), DataRow(d.get(), 3));

    TPixelView none;
    // A null bitmap is refused and leaves the view empty.
    EXPECT_FALSE(DataBitmapToGPBitmap(nullptr, none, 0));
    EXPECT_TRUE(none.Empty());
}

TEST(DataBitmapBridge, ColourTables)
{
    // Colours given as 0x00RRGGBB reach the view's palette in the same order and the same
    // encoding.
    auto own = MakeBitmap(4, 4, 1, 1, false, {0x102030, 0xA0B0C0, 0x00FF00});
    TPixelView v;
    SetGdiPlusPalette(own.get(), v);
    EXPECT_EQ(v.Palette, (std::vector<uint32_t>{0x102030, 0xA0B0C0, 0x00FF00}));
    struct Case {
        int type;
        size_t count;
        uint32_t second, last;
    } defaults[] = {{1, 256, 0x010101, 0xFFFFFF}, {14, 2, 0xFFFFFF, 0xFFFFFF}, {15, 16, 0x111111, 0xFFFFFF}};
    for (const Case& c : defaults) {
        auto d = MakeBitmap(4, 4, 1, c.type, false);
        TPixelView p;
        // The result is not checked; only the palette that is filled in matters here.
        DataBitmapToGPBitmap(d.get(), p, 0);
        // A bitmap made without colours carries the default table of its format.
        ASSERT_EQ(p.Palette.size(), c.count) << c.type;
        EXPECT_EQ(p.Palette[1], c.second);
        EXPECT_EQ(p.Palette.back(), c.last);
    }
}

} // namespace
