#include "imaging/Bitmap32.h"

#include "platform/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using imaging::TBitmap32;

int CountG32Files()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(platform::TempFolder()))
        if (e.path().filename().string().rfind("G32-", 0) == 0)
            ++n;
    return n;
}

TEST(Bitmap32Mapped, PixelsInAMappedFileBehaveLikeHeapPixels)
{
    const int before = CountG32Files();
    TBitmap32 mapped;
    mapped.FileMapping = true;
    ASSERT_TRUE(mapped.SetSize(300, 200));
    EXPECT_TRUE(mapped.IsMapped());
    EXPECT_EQ(CountG32Files(), before); // no name left in the folder
    EXPECT_EQ(mapped.ByteSize(), 300u * 200u * 4u);
    EXPECT_EQ(mapped.Pixel(299, 199), 0u); // zero-filled
    mapped.Clear(0x11223344);
    mapped.SetPixel(7, 9, 0xDEADBEEF);

    // Copies go to the heap with the same pixels; moves keep the mapping.
    TBitmap32 copy(mapped);
    EXPECT_FALSE(copy.IsMapped());
    EXPECT_EQ(copy.Pixel(7, 9), 0xDEADBEEFu);
    EXPECT_EQ(copy.Pixel(0, 0), 0x11223344u);
    TBitmap32 moved(std::move(mapped));
    EXPECT_TRUE(moved.IsMapped());
    EXPECT_TRUE(mapped.Empty());
    EXPECT_EQ(moved.Pixel(7, 9), 0xDEADBEEFu);
    copy = moved;
    EXPECT_EQ(copy.Pixel(7, 9), 0xDEADBEEFu);

    // Resizing gives fresh zero pixels; 0 × 0 releases them.
    ASSERT_TRUE(moved.SetSize(10, 10));
    EXPECT_TRUE(moved.IsMapped());
    EXPECT_EQ(moved.Pixel(7, 9), 0u);
    moved.SetSize(0, 0);
    EXPECT_FALSE(moved.IsMapped());
    EXPECT_EQ(moved.Bits(), nullptr);
    moved.FileMapping = false;
    ASSERT_TRUE(moved.SetSize(4, 4));
    EXPECT_FALSE(moved.IsMapped());
}

// A configured folder that does not exist (a data folder not made yet) does
// not refuse the picture: the system's temporary folder backs it.
TEST(Bitmap32Mapped, MissingTempFolderFallsBackToTheSystems)
{
    const std::string saved = imaging::G32TempFolder;
    imaging::G32TempFolder = platform::TempFolder() + "/no-such-folder/Temp";
    TBitmap32 mapped;
    mapped.FileMapping = true;
    const bool ok = mapped.SetSize(64, 32);
    imaging::G32TempFolder = saved;
    ASSERT_TRUE(ok);
    EXPECT_TRUE(mapped.IsMapped());
    EXPECT_FALSE(std::filesystem::exists(platform::TempFolder() + "/no-such-folder"));
    mapped.SetPixel(63, 31, 0x01020304);
    EXPECT_EQ(mapped.Pixel(63, 31), 0x01020304u);
}

} // namespace
