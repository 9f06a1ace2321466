// TBitmap32: sizing, pixel layout shared with QImage and 32-bit TDibImage, flips
// and change notification.

#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace imaging;

// A new bitmap is all zero, and SetSize clears pixels left over from earlier contents.
TEST(Bitmap32, SizingZeroFillsAndRefusesBadSizes)
{
    TBitmap32 b(3, 2);
    ASSERT_EQ(b.Width(), 3);
    ASSERT_EQ(b.Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(b.Pixel(x, y), 0u);
    // Clear fills with a non-zero value, so the zero read after the resize shows that SetSize
    // refilled the pixels.
    b.Clear(0x11223344);
    ASSERT_TRUE(b.SetSize(2, 2));
    EXPECT_EQ(b.Pixel(1, 1), 0u);

    EXPECT_FALSE(b.SetSize(-1, 5));
    // 100000 x 100000 pixels at 4 bytes each.
    EXPECT_FALSE(b.SetSize(100000, 100000)); // 40 GB
    // A refused size leaves the bitmap empty and does not keep the old pixels.
    EXPECT_TRUE(b.Empty());
    // A zero width is accepted, but the bitmap is empty.
    EXPECT_TRUE(b.SetSize(0, 7));
    EXPECT_TRUE(b.Empty());
    // The S variants check their coordinates: a read outside gives 0, and a write outside changes
    // nothing.
    EXPECT_EQ(b.PixelS(0, 0), 0u);
    b.SetPixelS(0, 0, 1); // outside: ignored
}

TEST(Bitmap32, PixelLayoutMatchesQImageAndDib)
{
    TBitmap32 b(2, 3);
    // Color32 takes red, green, blue and alpha, as the qRgba comparison below confirms.
    b.SetPixel(0, 0, Color32(10, 20, 30, 40));
    b.SetPixel(1, 2, Color32(200, 100, 50, 255));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(b.Bits());
    EXPECT_EQ(bytes[0], 30); // blue first
    EXPECT_EQ(bytes[1], 20);
    EXPECT_EQ(bytes[2], 10);
    EXPECT_EQ(bytes[3], 40);

    // The bytes match QImage's ARGB32 layout, so the conversion keeps every channel in place.
    QImage q = b.ToQImage();
    ASSERT_EQ(q.format(), QImage::Format_ARGB32);
    EXPECT_EQ(q.pixel(0, 0), qRgba(10, 20, 30, 40));
    EXPECT_EQ(q.pixel(1, 2), qRgba(200, 100, 50, 255));
    TBitmap32 back;
    ASSERT_TRUE(back.AssignFromQImage(q));
    EXPECT_EQ(back.Pixel(1, 2), b.Pixel(1, 2));
    EXPECT_EQ(back.Pixel(0, 0), b.Pixel(0, 0));

    TDibImage dib;
    ASSERT_TRUE(b.AssignToDib(dib));
    // AssignToDib makes a bottom-up 32-bit DIB.
    EXPECT_FALSE(dib.IsTopDown());
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(dib.ScanLine(2))[1], b.Pixel(1, 2));
    // bottom-up storage: the first stored row is the bottom picture row
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(dib.Bits)[1], b.Pixel(1, 2));
    TBitmap32 fromDib;
    ASSERT_TRUE(fromDib.AssignFromDib(dib));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(fromDib.Pixel(x, y), b.Pixel(x, y));

    TDibImage dib24;
    ASSERT_TRUE(NewDib24(&dib24, 2, 2));
    // A 24-bit DIB is refused and leaves the bitmap as it was.
    EXPECT_FALSE(fromDib.AssignFromDib(dib24));
    EXPECT_EQ(fromDib.Width(), 2); // unchanged
}

TEST(Bitmap32, FlipsAndNotifications)
{
    TBitmap32 b(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            b.SetPixel(x, y, uint32_t(y * 3 + x));
    // Pixel (x, y) holds y * 3 + x, so after both flips (x, y) holds the value from (2 - x, 2 -
    // y): (0,0) gets 8 and (2,0) gets 6.
    int changes = 0;
    b.OnChange = [&](TBitmap32*) { ++changes; };
    // Inside BeginUpdate and EndUpdate OnChange is held back, and EndUpdate fires it once for both
    // flips.
    b.BeginUpdate();
    b.FlipVert();
    b.FlipHorz();
    EXPECT_EQ(changes, 0);
    b.EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.Pixel(0, 0), 8u);
    EXPECT_EQ(b.Pixel(1, 1), 4u);
    EXPECT_EQ(b.Pixel(2, 0), 6u);
}
