/*
 * Reads, writes and checks the 24-byte design header: a length byte, up to 13 word bytes from
 * offset 1, and the width and height as little-endian Int32 at offsets 16 and 20.
 */
#include "data/DesignHeader.h"

#include <algorithm>
#include <cstring>

namespace data {

bool ReadDesignHeader(platform::TStream& Stream, const std::string& Word, TDesignHeader& Header)
{
    uint8_t raw[DesignHeaderSize];
    Stream.ReadBuffer(raw, DesignHeaderSize);
    // The stored word is kept even when it does not match, capped at 13 so a larger length byte
    // cannot reach the size fields.
    const size_t n = std::min<size_t>(raw[0], 13);
    Header.Word.assign(reinterpret_cast<const char*>(raw + 1), n);
    // The top byte is widened before the 24-bit shift, so a value of 0x80 or more does not shift
    // into int's sign bit.
    Header.Width = static_cast<int32_t>(raw[16] | (raw[17] << 8) | (raw[18] << 16) | (uint32_t(raw[19]) << 24));
    Header.Height = static_cast<int32_t>(raw[20] | (raw[21] << 8) | (raw[22] << 16) | (uint32_t(raw[23]) << 24));
    return Word.size() == 13 && raw[0] == 13 && std::memcmp(raw + 1, Word.data(), 13) == 0;
}

void WriteDesignHeader(platform::TStream& Stream, const std::string& Word, int32_t Width, int32_t Height)
{
    // Zeroed so that a word shorter than 13 and bytes 14 and 15 are written as zeros.
    uint8_t raw[DesignHeaderSize] = {};
    const size_t n = std::min<size_t>(Word.size(), 13);
    raw[0] = static_cast<uint8_t>(n);
    std::memcpy(raw + 1, Word.data(), n);
    for (int i = 0; i < 4; ++i) {
        raw[16 + i] = static_cast<uint8_t>(static_cast<uint32_t>(Width) >> (8 * i));
        raw[20 + i] = static_cast<uint8_t>(static_cast<uint32_t>(Height) >> (8 * i));
    }
    Stream.WriteBuffer(raw, DesignHeaderSize);
}

bool TryDesignHeader(platform::TStream& Stream, const std::string& Word)
{
    if (Stream.Remaining() < DesignHeaderSize)
        return false;
    TDesignHeader h;
    return ReadDesignHeader(Stream, Word, h);
}

} // namespace data
