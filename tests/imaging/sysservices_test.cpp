// CRC-32 of the system, memory status, system fonts.

#include "imaging/CRC32.h"
#include "imaging/UWinMemory.h"

#include <QFont>
#include <QFontInfo>

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

using namespace imaging;

TEST(SysServices, Crc32KnownValues)
{
    EXPECT_EQ(ComputeCRC32("123456789", 9), 0x2DFD2D88u);
    EXPECT_EQ(ComputeCRC32("abc", 3), 0xCA6598D0u);
    EXPECT_EQ(ComputeCRC32("", 0), 0u);
    EXPECT_EQ(ComputeCRC32(nullptr, 0), 0u);
}

TEST(SysServices, Crc32AgainstZlib)
{
    // With a zero start and no final inversion the value is zlib's CRC-32 of the
    // data xor zlib's CRC-32 of as many zero bytes (the CRC is affine in the
    // start value). Every length 0..70 covers the four-byte steps and the tails.
    std::vector<uint8_t> data(70);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 151 + 17);
    const std::vector<uint8_t> zeros(data.size(), 0);
    for (size_t n = 0; n <= data.size(); ++n) {
        uint32_t expect = static_cast<uint32_t>(crc32(0L, data.data(), uInt(n)) ^ crc32(0L, zeros.data(), uInt(n)));
        EXPECT_EQ(ComputeCRC32(data.data(), n), expect) << n;
    }
}

TEST(SysServices, MemoryInfoFromMeminfo)
{
    TWindowsMemoryInfo info;
    const std::string text =
        "MemTotal:        4194304 kB\n"
        "MemFree:          100000 kB\n"
        "MemAvailable:    1992294 kB\n"
        "SwapTotal:       1048576 kB\n"
        "SwapFree:         524288 kB\n";
    ASSERT_TRUE(info.RefreshFrom(text, 1 << 30));
    EXPECT_EQ(info.GetTotalPhys(2), 4096);
    EXPECT_EQ(info.GetAvailPhys(3), 1); // 1.9 GiB truncates to 1
    EXPECT_EQ(info.GetAvailPhys(1), 1992294);
    EXPECT_EQ(info.GetTotalPhys(0), 4294967296LL);
    EXPECT_EQ(info.MemoryLoad, 52);
    EXPECT_EQ(info.FreePercent, 48);
    EXPECT_EQ(info.TotalPageFile, 5LL << 30);
    EXPECT_EQ(info.AvailPageFile, (1992294LL + 524288) * 1024);
    EXPECT_EQ(info.AvailVirtual, info.TotalVirtual - (1LL << 30));

    // A status that cannot be read leaves zeros and 100 % free.
    EXPECT_FALSE(info.RefreshFrom("", 0));
    EXPECT_FALSE(info.RefreshFrom("MemTotal: 0 kB\n", 0));
    EXPECT_EQ(info.FreePercent, 100);
    EXPECT_EQ(info.MemoryLoad, 0);
    for (uint8_t unit = 0; unit < 5; ++unit) {
        EXPECT_EQ(info.GetTotalPhys(unit), 0);
        EXPECT_EQ(info.GetAvailPhys(unit), 0);
        EXPECT_EQ(info.GetAvailVirtual(unit), 0);
    }

    // This machine's own status.
    ASSERT_NE(WinMemoryInfo, nullptr);
    WinMemoryInfo->Refresh();
    EXPECT_GT(WinMemoryInfo->TotalPhys, 0);
    EXPECT_LE(WinMemoryInfo->AvailPhys, WinMemoryInfo->TotalPhys);
    EXPECT_GT(WinMemoryInfo->AvailVirtual, 0);
    EXPECT_EQ(WinMemoryInfo->FreePercent + WinMemoryInfo->MemoryLoad, 100);
}

TEST(SysServices, SystemFonts)
{
    QFont f("NoSuchFamily", 40);
    SetDefaultGuiFont(f);
    EXPECT_NE(f.pointSize(), 40);
    QFont t("NoSuchFamily", 40);
    SetIconTitleFont(t);
    EXPECT_NE(t.pointSize(), 40);
    EXPECT_TRUE(IsVistaOrLater());
}
