#pragma once
// The 24-byte header that every design file of the product family begins with:
// a length byte (13), the format's word (three letters and "FILEFORMAT"), two
// padding bytes and the picture's width and height (Int32, little-endian).

#include "platform/Stream.h"

#include <cstdint>
#include <string>

namespace data {

constexpr int DesignHeaderSize = 24;

struct TDesignHeader {
    std::string Word;   // as stored (up to 13 characters)
    int32_t Width = 0;
    int32_t Height = 0;
};

// Reads 24 bytes into Header; False (nothing more than the 24 bytes consumed)
// when the length byte and the word do not equal Word exactly (case counts).
// Raises platform::EReadError when fewer than 24 bytes remain.
bool ReadDesignHeader(platform::TStream& Stream, const std::string& Word, TDesignHeader& Header);

// Writes the header with Word (13 characters), zero padding, Width and Height.
void WriteDesignHeader(platform::TStream& Stream, const std::string& Word, int32_t Width, int32_t Height);

// Reads 24 bytes and answers whether they open a file of Word; a stream too
// short for a header answers False.
bool TryDesignHeader(platform::TStream& Stream, const std::string& Word);

} // namespace data
