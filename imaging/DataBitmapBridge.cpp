/*
 * Turns a data bitmap into what the picture encoders take. DataBitmapFacts reads the bitmap once
 * into plain values, FormatOf maps its data type and channel count to an encoder pixel format, and
 * FillPalette supplies its colour table. The public functions share these helpers, and
 * DataBitmapToGPBitmap also points the view at the bitmap's own rows.
 */
#include "imaging/DataBitmapBridge.h"

#include "imaging/DataBitmapFacts.h"

namespace imaging {

namespace {

// Alpha and Premultiplied only choose among the 32 bpp forms, the 64 bpp form and type 12. Any
// other type, or types 4 and 5 with a channel count other than 1, 3 or 4, gives Undefined.
TViewFormat FormatOf(const TDataBitmapFacts& F, bool Alpha, bool Premultiplied)
{
    const TViewFormat argb32 = Alpha ? (Premultiplied ? TViewFormat::PARGB32 : TViewFormat::ARGB32)
                                      : TViewFormat::RGB32;
    switch (F.DataType) {
    case 1: return TViewFormat::Indexed8;
    case 2: return TViewFormat::RGB24;
    case 3: return argb32;
    case 4:
        if (F.Channels == 1)
            return TViewFormat::Indexed8;
        if (F.Channels == 3)
            return TViewFormat::RGB24;
        if (F.Channels == 4)
            return argb32;
        return TViewFormat::Undefined;
    case 5:
        if (F.Channels == 1)
            return TViewFormat::Grey16;
        if (F.Channels == 3)
            return TViewFormat::RGB48;
        if (F.Channels == 4)
            return Premultiplied ? TViewFormat::PARGB64 : TViewFormat::ARGB64;
        return TViewFormat::Undefined;
    case 12: return Alpha ? TViewFormat::ARGB1555 : TViewFormat::RGB555;
    case 13: return TViewFormat::RGB565;
    case 14: return TViewFormat::Indexed1;
    case 15: return TViewFormat::Indexed4;
    default: return TViewFormat::Undefined;
    }
}

void FillPalette(const TDataBitmapFacts& F, TPixelView& View)
{
    View.Palette.clear();
    const bool indexed = F.DataType == 1 || F.DataType == 14 || F.DataType == 15;
    // The bitmap's own table is used for any type when it has entries; generated tables are made
    // only for the indexed types. Grey levels repeat one byte in red, green and blue: 17 * i gives
    // 0, 17, ... 255 for 16 entries, and i = 2 gives 0x020202.
    if (F.PaletteCount > 0 && !F.Palette.empty()) {
        View.Palette = F.Palette;
        return;
    }
    if (!indexed)
        return;
    if (F.DataType == 14) {
        View.Palette = {0x000000u, 0xFFFFFFu};
    } else if (F.DataType == 15) {
        for (uint32_t i = 0; i < 16; ++i)
            View.Palette.push_back((17 * i) * 0x010101u);
    } else {
        for (uint32_t i = 0; i < 256; ++i)
            View.Palette.push_back(i * 0x010101u);
    }
}

} // namespace

TViewFormat GetGdiPlusPixelFormat(const TZDataBitMap* DataBitmap, bool Alpha, bool Premultiplied)
{
    if (!DataBitmap)
        return TViewFormat::Undefined;
    return FormatOf(DataBitmapFacts(DataBitmap), Alpha, Premultiplied);
}

void SetGdiPlusPalette(const TZDataBitMap* DataBitmap, TPixelView& View)
{
    if (!DataBitmap)
        return;
    FillPalette(DataBitmapFacts(DataBitmap), View);
}

bool DataBitmapToGPBitmap(const TZDataBitMap* DataBitmap, TPixelView& View, uint8_t Flags)
{
    // Reset first, so a false result always leaves an empty view.
    View = TPixelView{};
    if (!DataBitmap)
        return false;
    const TDataBitmapFacts f = DataBitmapFacts(DataBitmap);
    if (!f.HasImage || !f.FirstRow)
        return false;
    View.FirstRow = f.FirstRow;
    View.Stride = f.Stride;
    View.Width = f.Width;
    View.Height = f.Height;
    View.Format = FormatOf(f, Flags & 1, Flags & 2);
    FillPalette(f, View);
    return true;
}

} // namespace imaging
