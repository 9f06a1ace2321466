/*
 * Builds inputs and expected values for the drawing tests. MakeData and MakeDest fill data bitmaps
 * and 32-bit destinations with bytes from a seeded generator, so equal sizes and seeds give equal
 * contents. RefDisplay computes the display colour of a data pixel of any type. Div255 and RefByte
 * supply the integer blend and the rounding that the references compare against byte by byte.
 */
#pragma once
// Helpers of the data-bitmap drawing tests: pictures filled with a seeded
// generator, 32-bit destinations, and plain reference conversions and blends
// written from the rules (no tables, no shortcuts).

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "imaging/ZBitMap.h"
#include "imaging/ZDataBitmap.h"

namespace zdrawtest {

using namespace imaging;

// Every byte up to DataRowBytes in each row comes from the generator, so float and double types
// may hold NaN or infinite samples; RefByte maps NaN to 0 and clamps the rest.
inline std::unique_ptr<TZDataBitMap> MakeData(int w, int h, int channels, int type, bool topDown = false,
                                              uint32_t seed = 1, const TPalArray& pal = {})
{
    auto d = std::make_unique<TZDataBitMap>();
    d->CreateData(w, h, channels, uint8_t(type), topDown, pal);
    std::mt19937 rng(seed);
    const int n = d->DataRowBytes();
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < n; ++i)
            d->Rows()[y][i] = uint8_t(rng());
    return d;
}

// Two calls with the same size and seed give identical destinations, so a test can draw into one
// and build the expected picture in the other.
inline std::unique_ptr<TZBitmap> MakeDest(int w, int h, uint32_t seed = 7, bool topDown = true)
{
    auto d = std::make_unique<TZBitmap>();
    d->CreateMemoryImage(w, h, pf32bit, topDown);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < 4 * w; ++i)
            d->Rows()[y][i] = uint8_t(rng());
    return d;
}

inline uint8_t* Px(TZBitmap& b, int x, int y) { return b.Rows()[y] + 4 * x; }

// Truncating product over 255: Div255(77, 200) = 15400 / 255 = 60.
inline int Div255(int a, int v) { return (a * v) / 255; }

// NaN gives 0; any other value is rounded, then clamped to 0..255: 2.5 -> 2, 3.5 -> 4, -3 -> 0,
// 300 -> 255.
inline uint8_t RefByte(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::nearbyint(v); // ties to even in the default rounding mode
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Display pixel (blue, green, red, fourth byte) of data pixel (x, y).
inline std::array<uint8_t, 4> RefDisplay(TZDataBitMap& d, int x, int y)
{
    const uint8_t* row = d.Rows()[y];
    auto pal = [&](int i) -> std::array<uint8_t, 4> {
        // An index past the colour table gives an all-zero entry.
        TPalEntry e = size_t(i) < d.Palette().size() ? d.Palette()[size_t(i)] : TPalEntry{};
        return {e.Blue, e.Green, e.Red, e.Reserved};
    };
    auto sample = [&](int c) -> double {
        // Samples are interleaved per pixel: channel c of pixel x is sample x * Channels + c, read
        // with the width of the data type.
        size_t i = size_t(x) * size_t(d.Channels()) + size_t(c);
        switch (d.DataType()) {
        case 4: return row[i];
        case 5: { uint16_t v; std::memcpy(&v, row + 2 * i, 2); return v; }
        case 6: { int16_t v; std::memcpy(&v, row + 2 * i, 2); return v; }
        case 7: { int32_t v; std::memcpy(&v, row + 4 * i, 4); return v; }
        case 9: { double v; std::memcpy(&v, row + 8 * i, 8); return v; }
        default: { float v; std::memcpy(&v, row + 4 * i, 4); return v; }
        }
    };
    switch (d.DataType()) {
    case 1: return pal(row[x]);
    case 2: return {row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
    case 3: return {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
    case 12: {
        // Two bytes, low byte first; blue is in the low five bits, and each 5-bit field is
        // multiplied by 8, so 31 shows as 248.
        int v = row[2 * x] | (row[2 * x + 1] << 8);
        return {uint8_t((v & 31) * 8), uint8_t(((v >> 5) & 31) * 8), uint8_t(((v >> 10) & 31) * 8), 0};
    }
    case 13: {
        int v = row[2 * x] | (row[2 * x + 1] << 8);
        // In 5-6-5, green has six bits scaled by 4 (63 -> 252), and red starts at bit 11.
        return {uint8_t((v & 31) * 8), uint8_t(((v >> 5) & 63) * 4), uint8_t(((v >> 11) & 31) * 8), 0};
    }
    // One bit per pixel, most significant bit first; the bit picks palette entry 0 or 1.
    case 14: return pal((row[x / 8] >> (7 - x % 8)) & 1);
    // Two pixels per byte, with the high nibble for the even pixel.
    case 15: return pal(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15);
    default: {
        std::array<uint8_t, 4> r{0, 0, 0, 0};
        for (int i = 0; i < 3; ++i) {
            // Each display byte takes the sample of the channel DisplayChannel(i) names, maps it
            // by that channel's Scale and Offset and rounds it through RefByte; the fourth byte
            // stays 0.
            uint32_t c = d.DisplayChannel(i);
            r[i] = RefByte(sample(int(c)) * d.Scale()[c] + d.Offset()[c]);
        }
        return r;
    }
    }
}

} // namespace zdrawtest
