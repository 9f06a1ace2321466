#pragma once
// A data bitmap handed to the picture encoders without copying: a TPixelView
// over its rows (first row the top row, stride the signed row step), with the
// encoder pixel format and colour table that describe them.
//
// The view does not own the pixels: it must not outlive the data bitmap, nor
// a change of its image.

#include <cstdint>

#include "imaging/PixelView.h"

namespace imaging {

class TZDataBitMap;

// The encoder format of a data bitmap's pixels: type 1 8 bpp indexed, 2 24 bpp
// RGB, 3 32 bpp RGB (with Alpha 32 bpp ARGB, premultiplied with
// Premultiplied), 4 by channels (1 as type 1, 3 as type 2, 4 as type 3),
// 5 by channels (1 16 bpp grey, 3 48 bpp RGB, 4 64 bpp ARGB or premultiplied
// ARGB), 12 16 bpp 5-5-5 (ARGB 1-5-5-5 with Alpha), 13 16 bpp 5-6-5,
// 14 1 bpp and 15 4 bpp indexed; Undefined for anything else.
TViewFormat GetGdiPlusPixelFormat(const TZDataBitMap* DataBitmap, bool Alpha, bool Premultiplied);

// View over the data bitmap's pixels. Flags bit 0 Alpha, bit 1 Premultiplied.
// False (and an empty view) without an image.
bool DataBitmapToGPBitmap(const TZDataBitMap* DataBitmap, TPixelView& View, uint8_t Flags);

// The view's colour table: the bitmap's own for the indexed types (1, 14, 15)
// or, when it has none, grey levels (256 or 16) or black and white.
void SetGdiPlusPalette(const TZDataBitMap* DataBitmap, TPixelView& View);

} // namespace imaging
