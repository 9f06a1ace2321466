#pragma once
// PNG pictures into 32-bit bitmaps.
//
// TPNGObject decodes a PNG file with libpng without any pixel transforms: its
// rows hold the samples exactly as the file stores them (interlaced files are
// put back together), so sub-byte depths stay packed, 16-bit samples stay
// high byte first and colour pixels stay red, green, blue. PngToBitmap32 then
// turns those rows into TColor32 pixels with the transparency in the alpha
// byte.
//
// Every file is outside input: a broken or truncated file, or one larger than
// the limits below, gives an error message and an empty object, never a crash.

#include "imaging/Bitmap32.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class TStream;
}

namespace imaging {

enum class TPngTransparencyMode { ptmNone, ptmBit, ptmPartial };

struct TPngLimits {
    uint32_t MaxWidth = 32768;
    uint32_t MaxHeight = 32768;
    // Upper bound for the decoded rows and for the 32-bit picture made from them.
    uint64_t MaxBytes = uint64_t(1) << 30;
};

class TPNGObject {
public:
    // Reads one PNG file from the stream's current position. On failure the
    // object is left empty and LastError() says why.
    bool LoadFromStream(platform::TStream& Stream, const TPngLimits& Limits = TPngLimits());
    bool LoadFromMemory(const void* Data, size_t Size, const TPngLimits& Limits = TPngLimits());
    void Clear();

    bool Empty() const { return Width == 0 || Height == 0; }
    const std::string& LastError() const { return error_; }

    // Header.
    uint32_t Width = 0;
    uint32_t Height = 0;
    int BitDepth = 0;
    int ColorType = 0;

    // ptmBit: colour types 0 and 2 with a tRNS chunk; ptmPartial: colour types
    // 4 and 6, and palette pictures with a tRNS chunk.
    TPngTransparencyMode TransparencyMode() const;

    // Raw rows, top first, RowBytes each.
    size_t RowBytes = 0;
    std::vector<uint8_t> Data;
    const uint8_t* Row(uint32_t Y) const { return Data.data() + size_t(Y) * RowBytes; }

    // PLTE: red, green, blue per entry.
    bool HasPalette = false;
    std::vector<uint8_t> Palette;
    int PaletteCount() const { return int(Palette.size() / 3); }

    // tRNS: palette alphas (colour type 3), or the transparent grey (type 0)
    // or colour (type 2) as 16-bit values.
    bool HasTrns = false;
    std::vector<uint8_t> TrnsAlpha;
    uint16_t TrnsGray = 0;
    uint16_t TrnsRed = 0, TrnsGreen = 0, TrnsBlue = 0;

private:
    std::string error_;
};

// Fills Bitmap from Png (nothing when either is absent or Png is empty).
void PngToBitmap32(const TPNGObject* Png, TBitmap32* Bitmap);

// Loads one PNG from the stream's current position into Bitmap. False, with
// Bitmap untouched and the reason in *Error, when the file cannot be read.
bool LoadPngStreamToBitmap32(platform::TStream& Stream, TBitmap32& Bitmap,
                             std::string* Error = nullptr,
                             const TPngLimits& Limits = TPngLimits());

} // namespace imaging
