#pragma once
// Helpers shared by the mapped-bitmap tests: BMP bytes made by hand, and a
// fixture that sends "PIX-" files into a folder of its own and checks that
// none is left behind.

#include <gtest/gtest.h>

#include <QDir>

#include <cstdint>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "imaging/ZBitMap.h"

namespace zbitmaptest {

inline void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}
inline uint32_t Get32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}

// A BMP as most writers make it: 40-byte info header, colour table, pixels
// right behind it (no alignment), rows bottom-up; pixel bytes i % 251.
inline std::vector<uint8_t> MakeBmp(int32_t w, int32_t h, int bits, int entries, uint32_t compression = 0)
{
    uint32_t stride = ((uint32_t(w) * bits + 31) / 32) * 4;
    uint32_t masks = compression == 3 ? 12 : 0;
    uint32_t off = 54 + masks + 4 * entries;
    uint32_t size = off + stride * uint32_t(h < 0 ? -h : h);
    std::vector<uint8_t> b(size, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, size);
    Put32(b, 10, off);
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(w));
    Put32(b, 22, uint32_t(h));
    Put16(b, 26, 1);
    Put16(b, 28, uint32_t(bits));
    Put32(b, 30, compression);
    Put32(b, 46, uint32_t(entries));
    if (compression == 3) {
        Put32(b, 54, 0xF800);
        Put32(b, 58, 0x07E0);
        Put32(b, 62, 0x001F);
    }
    for (int i = 0; i < entries; ++i) {
        b[54 + masks + 4 * i] = uint8_t(i);
        b[54 + masks + 4 * i + 1] = uint8_t(255 - i);
        b[54 + masks + 4 * i + 2] = uint8_t(i * 3);
    }
    for (uint32_t i = off; i < size; ++i)
        b[i] = uint8_t((i - off) % 251);
    return b;
}

inline int CountPixFiles(const std::string& dir)
{
    return int(QDir(QString::fromStdString(dir)).entryList({"PIX-*"}, QDir::Files | QDir::Hidden).size());
}

// Temporary image files go into a folder of the test; none may remain.
class PixFolderTest : public ::testing::Test {
protected:
    void SetUp() override { imaging::PixTempFolder = tmp.Path(); }
    void TearDown() override
    {
        EXPECT_EQ(CountPixFiles(tmp.Path()), 0) << "a temporary image file was left behind";
        imaging::PixTempFolder.clear();
    }
    testsupport::TempDir tmp;
};

} // namespace zbitmaptest
