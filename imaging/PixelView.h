#pragma once
// TPixelView: a picture's pixels as another module sees them, without a copy.
// The view points at the first (top) row and steps by a signed stride, so a
// bottom-up picture is seen through a negative stride. It never owns the
// pixels: it must not outlive the picture it was made over.
//
// The pixel formats carry the numbers the picture encoders and the scaled
// drawing are keyed on (bits per pixel in bits 8-15, flags above).

#include <cstdint>
#include <vector>

namespace imaging {

enum class TViewFormat : uint32_t {
    Undefined = 0,
    Indexed1 = 0x30101,
    Indexed4 = 0x30402,
    Indexed8 = 0x30803,
    Grey16 = 0x101004,
    RGB555 = 0x21005,
    RGB565 = 0x21006,
    ARGB1555 = 0x61007,
    RGB24 = 0x21808,
    RGB32 = 0x22009,
    ARGB32 = 0x26200A,
    PARGB32 = 0xE200B,
    RGB48 = 0x10300C,
    ARGB64 = 0x34400D,
    PARGB64 = 0x1A400E,
};

// Bits per pixel of a format (0 for Undefined).
constexpr int PixelFormatBits(TViewFormat f) { return int((uint32_t(f) >> 8) & 0xFF); }
constexpr bool PixelFormatIndexed(TViewFormat f) { return (uint32_t(f) & 0x10000) != 0; }

struct TPixelView {
    uint8_t* FirstRow = nullptr; // row 0, the top row
    int64_t Stride = 0;          // bytes from one row to the next; negative for bottom-up pictures
    int32_t Width = 0;
    int32_t Height = 0;
    TViewFormat Format = TViewFormat::Undefined;
    // Colour table as 0xAARRGGBB values (the flags word of a palette block is
    // always 0 here); empty for direct-colour formats.
    std::vector<uint32_t> Palette;
    // Resolution in dots per inch; 0 leaves the encoder's default.
    float DpiX = 0;
    float DpiY = 0;
    // JPEG quality, 1 to 100; 0 leaves the encoder's 75.
    int32_t Quality = 0;

    bool Empty() const { return FirstRow == nullptr || Width <= 0 || Height <= 0; }
    uint8_t* Row(int32_t y) const { return FirstRow + int64_t(y) * Stride; }
};

} // namespace imaging
