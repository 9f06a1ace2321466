#pragma once
// Writers of the simple picture formats that the picture encoders do not
// cover: OS/2 bitmaps, PC Paintbrush, Targa and the portable any-maps. Each
// takes a 32-bit picture (its fourth byte is ignored) and writes it as 24-bit
// colour, except the grey and the bilevel map.
//
// - OS/2 BMP: 14-byte file header, 12-byte core header, 24 bits per pixel,
//   rows bottom-up padded to 4 bytes; at most 65,535 pixels a side.
// - PCX: version 5, three colour planes of 8 bits, run-length coded per plane
//   and row, rows of an even byte count; the resolution in dots per inch; at
//   most 65,536 pixels a side.
// - TGA: uncompressed true colour (image type 2), 24 bits, rows bottom-up; at
//   most 65,535 pixels a side.
// - PPM (also for ".pxm"): binary "P6", maxval 255.
// - PGM: binary "P5", grey = (299 R + 587 G + 114 B) / 1000 rounded.
// - PBM: binary "P4", a pixel is black (bit 1) when its grey is below 128.
//
// Files are written through a temporary file beside them and renamed over the
// target only when complete, so a failed save leaves the old file.

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

class TBitmap32;

enum class TPlainPictureFormat { Os2Bmp, Pcx, Tga, Ppm, Pgm, Pbm };

// The picture's bytes in Format; false (Out empty) for an empty picture or one
// larger than the format can hold. DpiX and DpiY reach the formats that keep a
// resolution (PCX); 0 there writes 96.
bool EncodePlainPicture(const TBitmap32& Picture, TPlainPictureFormat Format, int32_t DpiX, int32_t DpiY,
                        std::vector<uint8_t>& Out);

// Writes the picture to FileName; false when it cannot be encoded or written
// (the file is then as it was).
bool SavePlainPicture(const std::string& FileName, const TBitmap32& Picture, TPlainPictureFormat Format,
                      int32_t DpiX, int32_t DpiY);

// Grey level of an RGB pixel as PGM and PBM take it.
inline uint8_t PlainGrey(uint8_t R, uint8_t G, uint8_t B)
{
    return uint8_t((299u * R + 587u * G + 114u * B + 500u) / 1000u);
}

} // namespace imaging
