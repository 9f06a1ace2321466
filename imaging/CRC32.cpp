/*
 * Computes the CRC-32 described in CRC32.h from a 256-entry table built at compile time. MakeTable
 * derives each entry by eight shift steps over the reflected polynomial. ComputeCRC32 folds four
 * little-endian bytes into the register at once and then takes four table steps, which gives the
 * same result as four single-byte steps.
 */
#include "imaging/CRC32.h"

#include <array>

namespace imaging {

namespace {

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

} // namespace

uint32_t ComputeCRC32(const void* Buffer, size_t Length)
{
    const auto* p = static_cast<const uint8_t*>(Buffer);
    uint32_t crc = 0;
    // A null Buffer gives 0 whatever Length is, the same value as an empty buffer.
    if (p == nullptr)
        return 0;
    // Four bytes per step, low byte first; then the remaining 0 to 3 bytes.
    size_t i = 0;
    for (; i + 4 <= Length; i += 4) {
        crc ^= uint32_t(p[i]) | (uint32_t(p[i + 1]) << 8) | (uint32_t(p[i + 2]) << 16) | (uint32_t(p[i + 3]) << 24);
        crc = (crc >> 8) ^ kTable[crc & 0xFF];
        crc = (crc >> 8) ^ kTable[crc & 0xFF];
        crc = (crc >> 8) ^ kTable[crc & 0xFF];
        crc = (crc >> 8) ^ kTable[crc & 0xFF];
    }
    for (; i < Length; ++i)
        crc = (crc >> 8) ^ kTable[(crc ^ p[i]) & 0xFF];
    return crc;
}

} // namespace imaging
