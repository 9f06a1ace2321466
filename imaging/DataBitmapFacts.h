#pragma once
// What the picture encoders need to know of a data bitmap, in plain types, so
// that code seeing pictures through TPixelView does not need the mapped
// bitmaps' own headers.

#include <cstdint>
#include <vector>

namespace imaging {

class TZDataBitMap;

struct TDataBitmapFacts {
    bool HasImage = false;
    uint8_t* FirstRow = nullptr; // data row 0, the top row
    int64_t Stride = 0;          // signed step from one row to the next
    int32_t Width = 0;           // data width and height
    int32_t Height = 0;
    uint8_t DataType = 0;
    int32_t Channels = 0;
    int32_t PaletteCount = 0;      // entries of the colour table
    std::vector<uint32_t> Palette; // the colour table as 0x00RRGGBB values
};

TDataBitmapFacts DataBitmapFacts(const TZDataBitMap* DataBitmap);

} // namespace imaging
