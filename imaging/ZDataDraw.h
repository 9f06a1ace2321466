#pragma once
// Showing a data bitmap: each data pixel becomes a 32-bit display pixel
// (blue, green, red, alpha bytes) and is composed onto a 32-bit TZBitmap
// under the rules of a TZTransparency. These are the unscaled drawing paths;
// the scaled ones (ZResample) use the same conversion and the same blends.
//
// Every blend goes through the opacity tables T[a][v] = a * v div 255:
//   key colour: a source pixel whose blue, green and red equal the key leaves
//               the destination pixel as it is;
//   opacity o:  d := T[o][s] + T[255 - o][d];
//   alpha a:    d := T[a][s] + T[255 - a][d];
//   both:       d := T[o][ T[a][s] + T[255 - a][d] ] + T[255 - o][d].
// Key colour, opacity and mask are taken from the transparency handed to each
// call, so two views may draw at the same time.

#include <cstdint>
#include <vector>

#include "imaging/ZDataBitmap.h"

namespace imaging {

// The key colour in the pixels' memory order (0x00RRGGBB): the colour-table
// entry TranspIndex when that is a valid index of the source's colour table,
// else TranspColor (a 0x00BBGGRR colour) turned around.
uint32_t TransparencyKey(const TZDataBitMap* Source, const TZTransparency& Transparency);

// A mask is used only when it is an 8-bit data bitmap of the source's data size.
bool UsableAlphaMask(const TZDataBitMap* Source, const TZDataBitMap* Mask);

// The unscaled path for a transparency: 0 plain copy, 1 to 3 CopyDataRectBlend
// (mode m - 1), 4 to 7 CopyDataRectMask (m - 4), 8 to 11 CopyDataRectAlpha32
// (m - 8). Null or an empty mode gives 0.
int TransparencyModeNumber(const TZDataBitMap* Source, const TZTransparency* Transparency);

// Turns data rows into display pixels, 4 bytes each (blue, green, red and a
// fourth byte: the colour-table entry's for the indexed types, the pixel's own
// for 32-bit images, 0 otherwise). Colour types show as stored (5- and 6-bit
// components widened); raw channels as Round(sample x scale + offset) limited
// to 0..255, with the display channels, scales and offsets of the bitmap.
class TDataRowConverter {
public:
    explicit TDataRowConverter(const TZDataBitMap* Source);
    bool Valid() const { return FValid; }
    // Count display pixels from data column X0 of a data row.
    void Convert(const uint8_t* Row, int32_t X0, int32_t Count, uint8_t* Out) const;

private:
    bool FValid = false;
    int FType = 0;
    int32_t FChannels = 1;
    uint32_t FPalette[256] = {};
    uint32_t FChannel[3] = {0, 0, 0};
    double FScale[3] = {1, 1, 1};
    double FOffset[3] = {0, 0, 0};
    std::vector<uint8_t> FByteLut; // 3 x 256 for byte samples
};

// Display byte of one raw value: Round(v) limited to 0..255; not-a-number is 0.
uint8_t DisplayByte(double v);

// Unscaled drawing into a 32-bit destination: data pixel (x, y) of SrcRect
// (inclusive) goes to destination pixel (x - OffsetX, y - OffsetY); the part
// outside the data or the destination is left out.
void CopyDataRect(const TZDataBitMap* Source, TZBitmap* Dest, int32_t OffsetX, TRect SrcRect, int32_t OffsetY);
// Mode 0 key colour, 1 opacity, 2 key colour and opacity.
void CopyDataRectBlend(const TZDataBitMap* Source, TZBitmap* Dest, int32_t OffsetX, int Mode, TRect SrcRect,
                       int32_t OffsetY, const TZTransparency& Transparency);
// Per-pixel alpha from the transparency's mask. Mode 0 alpha, 1 alpha and key
// colour, 2 alpha and opacity, 3 all three. Nothing without a usable mask.
void CopyDataRectMask(const TZDataBitMap* Source, TZBitmap* Dest, int32_t OffsetX, int Mode, TRect SrcRect,
                      int32_t OffsetY, const TZTransparency& Transparency);
// Per-pixel alpha from the fourth byte of a 32-bit image, same modes; the
// destination's fourth byte takes the alpha of every pixel, key pixels too.
void CopyDataRectAlpha32(const TZDataBitMap* Source, TZBitmap* Dest, int32_t OffsetX, int Mode, TRect SrcRect,
                         int32_t OffsetY, const TZTransparency& Transparency);

} // namespace imaging
