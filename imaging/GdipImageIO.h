#pragma once
// Picture output: saving 32-bit bitmaps as PNG, GIF, JPEG, TIFF or BMP chosen
// by the file extension, and drawing one TDibImage scaled onto another with a
// high-quality bilinear or bicubic filter.
//
// Pictures are handed to the encoders and to the scaler as TPixelView wrappers
// over their own pixel memory: no picture is copied to be saved or drawn.
//
// Status values follow one table (TImageStatus): 0 is success, anything else a
// failure. Saving never raises.
//
// What each file format keeps of a 32-bit picture:
// - PNG: red, green, blue and alpha (colour type 6) for pictures with alpha,
//   red, green, blue otherwise; resolution in the pHYs chunk (pixels per metre).
// - TIFF: red, green, blue and unassociated alpha for pictures with alpha;
//   resolution tags in pixels per inch.
// - JPEG: red, green, blue (alpha dropped), quality 75 unless the view asks
//   for another; JFIF density in dots
//   per inch.
// - BMP: 24 bits per pixel (alpha dropped); resolution in pixels per metre.
// - GIF: at most 256 colours: the exact colours when there are that few, else
//   a median cut of a 5-bit-per-channel histogram, each pixel mapped to the
//   nearest palette colour, without dithering. Alpha is keyed: a pixel with
//   alpha below 128 becomes the transparent index. GIF holds no resolution.
// A picture saved without a resolution gets DefaultImageDpi in every format
// that holds one.
//
// Every file is written to a temporary file beside it and renamed over it only
// when the whole picture was written, so a failed save leaves the old file.

#include "imaging/PixelView.h"

#include <cstdint>
#include <string>

namespace platform {
class TStream;
}

namespace imaging {

class TBitmap32;
class TDibImage;

enum TImageStatus : int32_t {
    StatusOk = 0,
    StatusGenericError = 1,     // an encoder refused the picture
    StatusInvalidParameter = 2, // no picture, or a resolution that is not positive
    StatusOutOfMemory = 3,
    StatusFileError = 7,        // the file could not be created or written
    StatusValueOverflow = 11,   // the picture is larger than the format can hold
    StatusUnknownImageFormat = 13, // no encoder for the extension or the pixel format
};

// Resolution a picture has before one is set (dots per inch).
constexpr float DefaultImageDpi = 96.0f;

// An encoder's class identifier.
struct TGuid {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {};
    bool operator==(const TGuid&) const = default;
};

// Number of image encoders, and the MIME type and identifier of encoder Index
// (0 .. count-1).
int32_t ImageEncoderCount();
const char* ImageEncoderMimeType(int32_t Index);
TGuid ImageEncoderClsid(int32_t Index);

// The encoder whose MIME type equals MimeType exactly (case-sensitive; the last
// one when several match): its identifier in Clsid and its index as the result.
// -1, with Clsid unchanged, when there is none.
int32_t GetEncoderClsid(const std::string& MimeType, TGuid& Clsid);

// Writes the picture with the encoder Clsid to the stream (from its current
// position). A status; the stream may hold part of a file after a failure.
int32_t SaveImageToStream(const TPixelView& Image, platform::TStream& Stream, const TGuid& Clsid);
// Writes the picture to FileName through a temporary file and rename.
int32_t SaveImageToFile(const TPixelView& Image, const std::string& FileName, const TGuid& Clsid);

// The MIME type chosen by a file name's extension (case-insensitive): "image/png"
// for ".png" and so on; empty for any other extension.
std::string MimeTypeForFileName(const std::string& FileName);

// Saves Bitmap as the format of FileName's extension (".PNG", ".GIF", ".JPG",
// ".JPEG", ".TIF", ".BMP" in any case). When DpiX and DpiY are both non-zero
// they are the picture's resolution, else DefaultImageDpi. Returns a status:
// StatusInvalidParameter for an absent or empty bitmap or a resolution that is
// not positive, StatusUnknownImageFormat for any other extension; in both
// cases no file is touched.
int32_t SaveBitmap32WithGdiPlus(const std::string& FileName, const TBitmap32* Bitmap, float DpiX,
                                float DpiY);

// A view over the bitmap's pixels: top row first, stride Width * 4, ARGB32.
TPixelView Bitmap32ToGdiPlusBitmap(const TBitmap32& Bitmap);

// The pixel format for the image's bit count:
// 1, 4, 8 bits: indexed; 16 bits: RGB 5-5-5 (BI_RGB or 5-5-5 masks) or 5-6-5
// (5-6-5 masks); 24 bits: RGB24; 32 bits: RGB32 without Alpha, ARGB32 with
// Alpha, PARGB32 with Alpha and Premultiplied. Undefined for anything else,
// for run-length images and for masks in another order.
TViewFormat DibGdiPlusPixelFormat(const TDibImage& Image, bool Alpha, bool Premultiplied);

// Fills View's palette with Image's colour table (PaletteCount entries, each
// blue-green-red-fourth-byte quad as one 0xAARRGGBB value). Without a colour
// table: black and white for 1 bit, the 16-level grey ramp (17 * i) for 4 bits,
// the 256-level grey ramp for 8 bits; nothing for other bit counts.
void SetDibGdiPlusPalette(const TDibImage& Image, TPixelView& View);

// A view over Image's pixels: TopRow and RowStep, the format above (Flags bit 0
// alpha, bit 1 premultiplied), the palette when the format is indexed.
TPixelView DibToGdiPlusBitmap(const TDibImage& Image, uint8_t Flags);

// Draws the whole of Source scaled onto the whole of Dest with a high-quality
// bilinear (Bilinear) or bicubic filter; the filter widens with the reduction
// so that every source pixel counts. Source is drawn into the rectangle
// x = -1, y = -1, width Dest width + 1, height Dest height + 1, which covers
// every destination pixel. Both pictures are taken as opaque (a 32-bit Dest
// gets 255 in its fourth byte). Source: 1, 4, 8, 16, 24 or 32 bits; Dest: 16,
// 24 or 32 bits. Nothing is drawn for other pictures.
void DrawDibWithGdiPlus(const TDibImage* Source, TDibImage* Dest, bool Bilinear);

// The same on pixel views (Dest must be a direct-colour 16, 24 or 32-bit view;
// the two may share pixels). False when nothing was drawn.
bool DrawPixelViewScaled(const TPixelView& Source, const TPixelView& Dest, bool Bilinear);

} // namespace imaging
