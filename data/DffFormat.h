#pragma once
// The "Design File Format" (".dff") that the simulation writes, and the dress
// file (".ktf").
//
// A ".dff" file: the design header ("DFFFILEFORMAT", width, height), Int32
// version 2, Int32 32 (bits), Int32 horizontal and vertical dpi, a text-flag
// byte, a 32 x 32 preview as a complete 24-bit BMP file, Int32 m and m bytes
// of the raw 123-pixel preview, then the raw full picture deflated at the
// fastest level to the end of the file. A raw picture is Int32 width, Int32
// height and the rows top first, width x 4 bytes each (blue, green, red, the
// fourth byte), no padding.

#include "data/DesignFormats.h"
#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"

namespace imaging {
class TZDataBitMap;
}

namespace data {

constexpr const char* DffFormatWord = "DFFFILEFORMAT";
constexpr const char* DressFormatWord = "KTFFILEFORMAT";
constexpr int32_t DffVersion = 2;
constexpr int32_t DressVersion = 4;
constexpr int32_t DffPreviewSide = 123;
constexpr int32_t DffThumbSide = 32;

// Registers "dff" (10145) and "ktf" (10149), in that order.
void RegisterDffFormats();

// ---- the simulation's writers ----------------------------------------------------------------
// Write the ".dff" layout into Stream; Text only decides the flag byte. Data
// bitmaps of the ordinary colour types (indexed, 24 and 32 bits) and the raw
// types with a display form are taken; false for an empty or unusable
// picture (nothing written). The stream raises on a write error.
bool SaveDataBitmapToDff(imaging::TZDataBitMap& Picture, int32_t DpiX, int32_t DpiY, platform::TStream& Stream,
                         const std::string& Text);
bool SaveBitmap32ToDff(imaging::TBitmap32& Picture, int32_t DpiX, int32_t DpiY, platform::TStream& Stream,
                       const std::string& Text);

// The other side of a -1: round(Side x Other / This), ties to even, at least 1.
int32_t KeepAspect(int32_t Side, int32_t SourceSide, int32_t SourceOther);
// Resize Source into Target (32-bit, made anew). A size of -1 keeps the
// aspect ratio from the other; nothing happens (false) when both are -1 or
// the source is empty. Data bitmaps are drawn with the high-quality bilinear
// filter, 32-bit bitmaps with a box resample (the mean of the source pixels
// under each target pixel).
bool ResizeDataBitmap(imaging::TZDataBitMap& Source, imaging::TBitmap32& Target, int32_t Width, int32_t Height);
bool ResizeBitmap32(const imaging::TBitmap32& Source, imaging::TBitmap32& Target, int32_t Width, int32_t Height);
// The 32 x 32 24-bit preview: the picture with its longer side 32, drawn at
// ((32 - w) div 2, (32 - h) div 2) on black.
bool DataBitmapThumb32(imaging::TZDataBitMap& Picture, imaging::TDibImage& Thumb);
bool Bitmap32Thumb32(imaging::TBitmap32& Picture, imaging::TDibImage& Thumb);
// The same for any picture (box resample).
bool PictureThumb32(const QImage& Picture, imaging::TDibImage& Thumb);
// The raw picture form (see above).
void WriteRawPicture32(const imaging::TBitmap32& Picture, platform::TStream& Stream);
// Reads a raw picture of exactly Length bytes; raises EDesignFileError when
// the sizes do not match Length or exceed the limits.
void ReadRawPicture32(platform::TStream& Stream, int64_t Length, imaging::TBitmap32& Picture);

// ---- the registry's routines ---------------------------------------------------------------
// Reads the 123-pixel preview as the picture (24 bits); the parameters carry
// the full size, 8 bits per sample, 4 samples per pixel and the resolutions.
// Unless Preview, the compressed picture is checked to be whole.
bool ReadDffPicture(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                    const TDesignProgress& Progress, bool Preview, std::string& Error);
// Writes Picture in the layout of SaveBitmap32ToDff (the note decides the flag).
bool WriteDffPicture(platform::TStream& Stream, const QImage& Picture, const TDesignPictureParams& Params,
                     const TDesignProgress& Progress, std::string& Error);
// Dress file: header, Int32 version (4 and later), a BMP skipped and the
// picture's BMP; 96 dpi.
bool ReadDressPicture(platform::TStream& Stream, QImage& Picture, TDesignPictureParams& Params,
                      const TDesignProgress& Progress, bool Preview, std::string& Error);
// Writes the header, version 4, the 32 x 32 preview and the picture (24 bits).
bool WriteDressPicture(platform::TStream& Stream, const QImage& Picture, const TDesignPictureParams& Params,
                       const TDesignProgress& Progress, std::string& Error);

// Try routine of a design word: the header's length byte and word.
TDesignTryProc TryWord(const std::string& Word);

} // namespace data
