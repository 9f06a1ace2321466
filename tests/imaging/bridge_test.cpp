// Data bitmaps seen through a TPixelView: rows without a copy, the encoder
// pixel formats and the colour tables.

#include <gtest/gtest.h>

#include "bridge_factory.h"
#include "imaging/DataBitmapBridge.h"

using namespace imaging;
using namespace bridgetest;

namespace {

// Formats are compared as numbers: the mapped bitmaps have a TPixelFormat of
// their own in the same namespace, and a comparison template made for both in
// one test program would be one function for two types.
uint32_t Num(TPixelFormat f) { return uint32_t(f); }

TEST(DataBitmapBridge, PixelFormats)
{
    struct Case {
        int type, channels;
        bool alpha, premultiplied;
        TPixelFormat format;
    } cases[] = {
        {1, 1, false, false, TPixelFormat::Indexed8},  {2, 3, true, true, TPixelFormat::RGB24},
        {3, 4, false, true, TPixelFormat::RGB32},      {3, 4, true, false, TPixelFormat::ARGB32},
        {3, 4, true, true, TPixelFormat::PARGB32},     {4, 1, false, false, TPixelFormat::Indexed8},
        {4, 2, false, false, TPixelFormat::Undefined}, {4, 3, false, false, TPixelFormat::RGB24},
        {4, 4, true, false, TPixelFormat::ARGB32},     {5, 1, false, false, TPixelFormat::Grey16},
        {5, 3, false, false, TPixelFormat::RGB48},     {5, 4, false, false, TPixelFormat::ARGB64},
        {5, 4, false, true, TPixelFormat::PARGB64},    {5, 2, false, false, TPixelFormat::Undefined},
        {6, 1, false, false, TPixelFormat::Undefined}, {9, 1, false, false, TPixelFormat::Undefined},
        {12, 1, false, false, TPixelFormat::RGB555},   {12, 1, true, false, TPixelFormat::ARGB1555},
        {13, 1, true, false, TPixelFormat::RGB565},    {14, 1, false, false, TPixelFormat::Indexed1},
        {15, 1, false, false, TPixelFormat::Indexed4},
    };
    for (const Case& c : cases) {
        auto d = MakeBitmap(3, 2, c.channels, c.type, false);
        EXPECT_EQ(Num(GetGdiPlusPixelFormat(d.get(), c.alpha, c.premultiplied)), Num(c.format))
            << "type " << c.type << " channels " << c.channels;
    }
    EXPECT_EQ(Num(GetGdiPlusPixelFormat(nullptr, false, false)), 0u);
}

TEST(DataBitmapBridge, ViewOverTheRowsWithoutCopy)
{
    for (bool topDown : {false, true}) {
        auto d = MakeBitmap(5, 4, 4, 3, topDown);
        TPixelView v;
        ASSERT_TRUE(DataBitmapToGPBitmap(d.get(), v, 3));
        EXPECT_EQ(Num(v.Format), Num(TPixelFormat::PARGB32));
        EXPECT_EQ(v.Width, 5);
        EXPECT_EQ(v.Height, 4);
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(v.Row(y), DataRow(d.get(), y)) << "row " << y;
        EXPECT_EQ(v.Stride < 0, !topDown);
        EXPECT_TRUE(v.Palette.empty());
    }
    // A selected part is seen as the data bitmap shows it.
    auto d = MakeBitmap(10, 6, 1, 4, false);
    Select(d.get(), 2, 1, 7, 4);
    TPixelView v;
    ASSERT_TRUE(DataBitmapToGPBitmap(d.get(), v, 0));
    EXPECT_EQ(v.Width, 6);
    EXPECT_EQ(v.Height, 4);
    EXPECT_EQ(v.Row(0), DataRow(d.get(), 0));
    EXPECT_EQ(v.Row(3), DataRow(d.get(), 3));

    TPixelView none;
    EXPECT_FALSE(DataBitmapToGPBitmap(nullptr, none, 0));
    EXPECT_TRUE(none.Empty());
}

TEST(DataBitmapBridge, ColourTables)
{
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
        DataBitmapToGPBitmap(d.get(), p, 0);
        // A bitmap made without colours carries the default table of its format.
        ASSERT_EQ(p.Palette.size(), c.count) << c.type;
        EXPECT_EQ(p.Palette[1], c.second);
        EXPECT_EQ(p.Palette.back(), c.last);
    }
}

} // namespace
