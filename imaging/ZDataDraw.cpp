/*
 * Turns the rows of a data bitmap into 32-bit display pixels and composes them onto a 32-bit
 * destination. A TDataRowConverter is built once per drawing from the source's colour table,
 * display channels, scales and offsets. ForEachRow clips the rectangle, converts one data row at a
 * time into a buffer, and hands that buffer with the matching destination row to a per-pixel
 * operation: a plain copy, a key-colour or opacity blend, or an alpha blend with alpha from a mask
 * or from the pixel's fourth byte. TransparencyModeNumber chooses the path, GetDataPixel reads
 * single pixels from the row set by SetCurrentRow, and DataBitmapFacts gathers a plain summary of
 * a bitmap.
 */
#include "imaging/ZDataDraw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "imaging/DataBitmapFacts.h"
#include "imaging/ZResample.h"
#include "platform/PasMath.h"

namespace imaging {

namespace {

// Little-endian: the bytes 0x34, 0x12 give 0x1234.
uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

float LoadF32(const uint8_t* p)
{
    // The four bytes are read as an integer and copied bit for bit into a float, so no float
    // pointer into the row is ever formed.
    uint32_t b = PeekU32(p);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

double LoadF64(const uint8_t* p)
{
    // The low word comes first, so the eight bytes are read as a little-endian double.
    uint64_t b = uint64_t(PeekU32(p)) | (uint64_t(PeekU32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &b, 8);
    return d;
}

// Raw sample of a raw type at sample index Index of a row.
double RawSample(int Type, const uint8_t* Row, int64_t Index)
{
    // Index counts samples rather than bytes, so each case scales it by its own sample size. Types
    // 4 to 7 are unsigned byte, unsigned 16-bit, signed 16-bit and signed 32-bit; 9 is a double
    // and 8, 10 and 11 are singles. Any other type reads as 0.
    switch (Type) {
    case 4: return Row[Index];
    case 5: return LoadU16(Row + 2 * Index);
    case 6: return int16_t(LoadU16(Row + 2 * Index));
    case 7: return PeekI32(Row + 4 * Index);
    case 9: return LoadF64(Row + 8 * Index);
    case 8: case 10: case 11: return LoadF32(Row + 4 * Index);
    default: return 0;
    }
}

uint32_t PalWord(const TPalEntry& e)
{
    // Blue becomes the low byte, matching the blue, green, red, fourth-byte order of a display
    // pixel in memory; Reserved becomes the top byte.
    return uint32_t(e.Blue) | (uint32_t(e.Green) << 8) | (uint32_t(e.Red) << 16) | (uint32_t(e.Reserved) << 24);
}

// Integer result of a scaled value: Round, limited to 0..255 with Clamp, else
// to the 32-bit range; not-a-number gives 0.
int32_t RoundResult(double v, bool Clamp)
{
    // Not-a-number must be caught before clamping, because std::clamp lets it through and
    // converting it to an integer is undefined. With Clamp, 300.4 gives 255; without Clamp it
    // gives 300.
    if (std::isnan(v))
        return 0;
    if (Clamp)
        v = std::clamp(v, 0.0, 255.0);
    else
        v = std::clamp(v, double(INT32_MIN), double(INT32_MAX));
    return int32_t(platform::Round(v));
}

// The destination rectangle's rows and columns for an unscaled drawing;
// false when nothing is left.
bool ClipUnscaled(const TZDataBitMap* Source, const TZBitmap* Dest, int32_t OffsetX, int32_t OffsetY, TRect& R)
{
    if (!Source || !Dest || !Source->HasImage() || !Dest->HasImage() || Dest->PixelFormat() != pf32bit)
        return false;
    if (Source->DataType() < 1 || Source->DataType() > 15)
        return false;
    // Each edge is computed in 64 bits so that OffsetX + Width cannot overflow. The left edge is
    // the largest of the rectangle's left, 0 and OffsetX, which keeps the destination column x -
    // OffsetX at 0 or more; R.Left = -5 with OffsetX = 10 gives l = 10, which is destination
    // column 0.
    int64_t l = std::max<int64_t>({R.Left, 0, OffsetX});
    int64_t t = std::max<int64_t>({R.Top, 0, OffsetY});
    int64_t r = std::min<int64_t>({R.Right, int64_t(Source->DataWidth()) - 1, int64_t(OffsetX) + Dest->Width() - 1});
    int64_t b = std::min<int64_t>({R.Bottom, int64_t(Source->DataHeight()) - 1,
                                   int64_t(OffsetY) + Dest->Height() - 1, int64_t(Source->Rows().size()) - 1});
    // The drawing is also refused when the destination holds fewer row pointers than its height.
    if (r < l || b < t || int64_t(Dest->Rows().size()) < int64_t(Dest->Height()))
        return false;
    R = TRect{int32_t(l), int32_t(t), int32_t(r), int32_t(b)};
    return true;
}

// A per-call copy of the transparency's settings, so concurrent drawings with different
// transparencies do not interfere.
struct TBlendSettings {
    uint32_t Key = 0;
    uint8_t Opacity = 255;
    bool Invert = false;
    const TZDataBitMap* Mask = nullptr;
};

TBlendSettings SettingsOf(const TZDataBitMap* Source, const TZTransparency& T)
{
    TBlendSettings s;
    s.Key = TransparencyKey(Source, T);
    s.Opacity = T.Opacity();
    s.Invert = T.InvertAlpha();
    s.Mask = T.AlphaMask;
    return s;
}

// Walks the clipped rectangle row by row: Op(display pixels, destination
// pixels, count, data row, first data column).
template <typename TOp>
void ForEachRow(const TZDataBitMap* Source, TZBitmap* Dest, int32_t OffsetX, TRect R, int32_t OffsetY, TOp&& Op)
{
    // The buffer holds one converted row of n pixels, and data row y is written to destination row
    // y - OffsetY.
    if (!ClipUnscaled(Source, Dest, OffsetX, OffsetY, R))
        return;
    TDataRowConverter conv(Source);
    if (!conv.Valid())
        return;
    const int32_t n = R.Right - R.Left + 1;
    std::vector<uint8_t> buf(size_t(n) * 4);
    for (int32_t y = R.Top; y <= R.Bottom; ++y) {
        conv.Convert(Source->Rows()[size_t(y)], R.Left, n, buf.data());
        uint8_t* d = Dest->Rows()[size_t(y - OffsetY)] + int64_t(R.Left - OffsetX) * 4;
        Op(buf.data(), d, n, y, R.Left);
    }
}

inline bool IsKey(const uint8_t* s, uint32_t Key)
{
    // Only blue, green and red take part; the fourth byte never stops a pixel from matching the
    // key.
    return (uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16)) == Key;
}

} // namespace

// ---------------------------------------------------------------------------

uint32_t TransparencyKey(const TZDataBitMap* Source, const TZTransparency& Transparency)
{
    // A valid colour-table index wins over TranspColor. Otherwise red and blue are swapped:
    // TranspColor 0x000000FF (red) gives 0x00FF0000, whose byte order in memory matches a red
    // display pixel.
    int32_t idx = Transparency.TranspIndex();
    if (Source && idx >= 0 && idx < Source->PaletteCount()) {
        // The copied colour table is checked again because PaletteCount may exceed the number of
        // entries it holds.
        const TPalArray pal = Source->GetPalette();
        if (size_t(idx) < pal.size())
            return PalWord(pal[size_t(idx)]) & 0xFFFFFF;
    }
    uint32_t c = Transparency.TranspColor();
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

bool UsableAlphaMask(const TZDataBitMap* Source, const TZDataBitMap* Mask)
{
    // Data type 1 is the 8-bit indexed type. The row-pointer check lets CopyDataRectMask index the
    // mask by any data row of the source.
    return Source && Mask && Mask->HasImage() && Mask->DataType() == 1 && Mask->DataWidth() == Source->DataWidth() &&
           Mask->DataHeight() == Source->DataHeight() && int64_t(Mask->Rows().size()) >= Mask->DataHeight();
}

int TransparencyModeNumber(const TZDataBitMap* Source, const TZTransparency* Transparency)
{
    if (!Transparency || Transparency->Mode() == 0)
        return 0;
    const TTransparencyMode mode = Transparency->Mode();
    // Either alpha mode sets 4, opacity sets 2 and key colour sets 1; tmAlpha32 | tmTranspColor
    // gives 5. With a usable mask the result stays in 4 to 7 whichever alpha bit is set. Without
    // one, a 32-bit source with tmAlpha32 moves up to 8 to 11 (5 becomes 9), and anything else
    // loses its alpha part (5 becomes 1).
    int m = ((mode & (tmAlphaBlend | tmAlpha32)) ? 4 : 0) + ((mode & tmOpacity) ? 2 : 0) +
            ((mode & tmTranspColor) ? 1 : 0);
    if (m >= 4 && !UsableAlphaMask(Source, Transparency->AlphaMask)) {
        if (Source && Source->DataType() == 3 && (mode & tmAlpha32))
            m += 4;
        else
            m -= 4;
    }
    return m;
}

uint8_t DisplayByte(double v) { return uint8_t(RoundResult(v, true)); }

// ---------------------------------------------------------------------------

TDataRowConverter::TDataRowConverter(const TZDataBitMap* Source)
{
    // The converter stays invalid for a missing image or a type outside 1 to 15, and Convert then
    // writes nothing.
    if (!Source || !Source->HasImage())
        return;
    FType = Source->DataType();
    if (FType < 1 || FType > 15)
        return;
    FValid = true;
    FChannels = std::max(Source->Channels(), 1);
    TPalArray& pal = const_cast<TZDataBitMap*>(Source)->Palette();
    // Up to 256 entries are copied; indices past the colour table read as 0.
    for (size_t i = 0; i < 256 && i < pal.size(); ++i)
        FPalette[i] = PalWord(pal[i]);
    TDisplayCoefficients co;
    GetDisplayCoefficients(Source, co);
    for (int i = 0; i < 3; ++i) {
        // A display channel beyond the pixel would read past it.
        FChannel[i] = co.Channels[i] < uint32_t(FChannels) ? co.Channels[i] : uint32_t(FChannels - 1);
        FScale[i] = co.Scale[i];
        FOffset[i] = co.Offset[i];
    }
    // For byte samples each channel gets a 256-entry table, so a pixel costs three lookups. With
    // scale 2 and offset -10, sample 100 gives 190, while sample 200 gives 390, which is limited
    // to 255.
    if (FType == 4) {
        FByteLut.resize(3 * 256);
        for (int i = 0; i < 3; ++i)
            for (int v = 0; v < 256; ++v)
                FByteLut[size_t(i * 256 + v)] = DisplayByte(double(v) * FScale[i] + FOffset[i]);
    }
}

void TDataRowConverter::Convert(const uint8_t* Row, int32_t X0, int32_t Count, uint8_t* Out) const
{
    if (!FValid)
        return;
    // Writes the word little-endian: blue, green, red, then the top byte as the fourth byte.
    auto put = [&](int32_t i, uint32_t w) {
        uint8_t* o = Out + size_t(i) * 4;
        o[0] = uint8_t(w);
        o[1] = uint8_t(w >> 8);
        o[2] = uint8_t(w >> 16);
        o[3] = uint8_t(w >> 24);
    };
    switch (FType) {
    case 1:
        for (int32_t i = 0; i < Count; ++i)
            put(i, FPalette[Row[X0 + i]]);
        break;
    case 2:
        for (int32_t i = 0; i < Count; ++i) {
            const uint8_t* s = Row + int64_t(X0 + i) * 3;
            uint8_t* o = Out + size_t(i) * 4;
            o[0] = s[0];
            o[1] = s[1];
            o[2] = s[2];
            o[3] = 0;
        }
        break;
    case 3:
        // A 32-bit row is already in display order, and its own fourth byte comes along.
        std::memcpy(Out, Row + int64_t(X0) * 4, size_t(Count) * 4);
        break;
    case 4:
        for (int32_t i = 0; i < Count; ++i) {
            // A byte pixel occupies FChannels consecutive bytes, and FChannel picks the bytes
            // shown as blue, green and red.
            const uint8_t* s = Row + int64_t(X0 + i) * FChannels;
            uint8_t* o = Out + size_t(i) * 4;
            for (int c = 0; c < 3; ++c)
                o[c] = FByteLut[size_t(c * 256 + s[FChannel[c]])];
            o[3] = 0;
        }
        break;
    case 5: case 6: case 7: case 8: case 9: case 10: case 11:
        for (int32_t i = 0; i < Count; ++i) {
            // The sample index of the pixel's first channel is column times channel count; each
            // display channel adds its own offset to it.
            int64_t base = int64_t(X0 + i) * FChannels;
            uint8_t* o = Out + size_t(i) * 4;
            for (int c = 0; c < 3; ++c)
                o[c] = DisplayByte(RawSample(FType, Row, base + FChannel[c]) * FScale[c] + FOffset[c]);
            o[3] = 0;
        }
        break;
    case 12:
        for (int32_t i = 0; i < Count; ++i) {
            // Layout 5-5-5: blue in bits 0 to 4, green in bits 5 to 9, red in bits 10 to 14. Each
            // component moves into its own byte shifted left by 3, so 0x7FFF gives 248 in all
            // three bytes.
            uint32_t v = LoadU16(Row + int64_t(X0 + i) * 2);
            put(i, ((v & 31) << 3) | (((v >> 5) & 31) << 11) | (((v >> 10) & 31) << 19));
        }
        break;
    case 13:
        for (int32_t i = 0; i < Count; ++i) {
            uint32_t v = LoadU16(Row + int64_t(X0 + i) * 2);
            // Layout 5-6-5: the 6-bit green lands in byte 1 shifted left by 2, so 63 becomes 252.
            put(i, ((v & 31) << 3) | (((v >> 5) & 63) << 10) | (((v >> 11) & 31) << 19));
        }
        break;
    case 14:
        for (int32_t i = 0; i < Count; ++i) {
            int32_t x = X0 + i;
            // The leftmost pixel is the byte's top bit: column 9 reads byte 1, bit 6.
            put(i, FPalette[(Row[x / 8] >> (7 - x % 8)) & 1]);
        }
        break;
    case 15:
        for (int32_t i = 0; i < Count; ++i) {
            int32_t x = X0 + i;
            uint8_t b = Row[x / 2];
            // The even column is the high nibble.
            put(i, FPalette[(x % 2 == 0) ? (b >> 4) : (b & 15)]);
        }
        break;
    default: break;
    }
}

// ---------------------------------------------------------------------------

void TZDataBitMap::SetCurrentRow(int32_t Row)
{
    // An out-of-range row stores null, and GetDataPixel then returns without writing any result.
    FCurrentRow = (Row >= 0 && size_t(Row) < FRows.size()) ? FRows[size_t(Row)] : nullptr;
}

// Every result stays as it was when there is no current row, Pos is negative, or the pixel would
// read past DataRowBytes.
void TZDataBitMap::GetDataPixel(int32_t Pos, TDataPixelParams& P) const
{
    const uint8_t* row = FCurrentRow;
    double raw[3] = {0, 0, 0};
    uint8_t kind = 0;
    if (!row || Pos < 0)
        return;
    // The last byte the pixel at Pos reads must lie inside the data row.
    int64_t end;
    switch (FDataType) {
    case 1: end = int64_t(Pos) + 1; break;
    case 2: case 3: end = int64_t(Pos) + 3; break;
    case 12: case 13: end = 2 * (int64_t(Pos) + 1); break;
    case 14: end = int64_t(Pos) / 8 + 1; break;
    case 15: end = int64_t(Pos) / 2 + 1; break;
    default: {
        int64_t c = 0;
        for (int i = 0; i < 3; ++i)
            c = std::max<int64_t>(c, std::clamp(P.Channel[i], 0, std::max(FChannels - 1, 0)));
        // For the raw types Pos is a sample index, so the end is measured in samples and then
        // turned into bytes. For type 5 with Channel {0, 1, 2} and Pos 6 (column 2 of a 3-channel
        // image): c = 2 and end = (6 + 2 + 1) x 2 = 18 bytes.
        end = (int64_t(Pos) + c + 1) * SampleSizes[FDataType <= 15 ? FDataType : 0];
    }
    }
    if (end > int64_t(DataRowBytes()))
        return;
    auto pal = [this](size_t i, double* out) {
        TPalEntry e = i < FPalette.size() ? FPalette[i] : TPalEntry{};
        out[0] = e.Blue;
        out[1] = e.Green;
        out[2] = e.Red;
    };
    switch (FDataType) {
    case 1: pal(row[Pos], raw); break;
    case 2: case 3:
        for (int i = 0; i < 3; ++i)
            raw[i] = row[Pos + i];
        break;
    case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11:
        for (int i = 0; i < 3; ++i) {
            // A channel number is limited to 0 through Channels - 1, the same limit used in the
            // bounds check above.
            int32_t c = std::clamp(P.Channel[i], 0, std::max(FChannels - 1, 0));
            raw[i] = RawSample(FDataType, row, int64_t(Pos) + c);
        }
        // Result kind by source: doubles give 2, singles (8, 10, 11) give 1, integer samples give
        // 0.
        kind = FDataType == 9 ? 2 : (FDataType >= 8 ? 1 : 0);
        break;
    case 12: case 13: {
        uint32_t v = LoadU16(row + int64_t(Pos) * 2);
        uint32_t g = FDataType == 12 ? (v >> 5) & 31 : (v >> 5) & 63;
        uint32_t r = FDataType == 12 ? (v >> 10) & 31 : (v >> 11) & 31;
        // Expand widens the components the same way TDataRowConverter does: 31 becomes 248 and 63
        // becomes 252.
        raw[0] = P.Expand ? (v & 31) * 8 : (v & 31);
        raw[1] = P.Expand ? g * (FDataType == 12 ? 8 : 4) : g;
        raw[2] = P.Expand ? r * 8 : r;
        break;
    }
    case 14: pal((row[Pos / 8] >> (7 - Pos % 8)) & 1, raw); break;
    case 15: pal((Pos % 2 == 0) ? (row[Pos / 2] >> 4) : (row[Pos / 2] & 15), raw); break;
    default: return;
    }
    // In mode 1 the mean comes from the rounded integers and truncates: 10, 11 and 13 give 34 / 3
    // = 11.
    if (P.Mode == 1) {
        for (int i = 0; i < 3; ++i) {
            P.I[i] = RoundResult(raw[i] * P.Scale[i] + P.Offset[i], P.Clamp);
            P.D[i] = P.I[i];
            P.S[i] = float(P.I[i]);
        }
        if (P.Grey) {
            int64_t total = int64_t(P.I[0]) + P.I[1] + P.I[2];
            P.IMean = int32_t(total / 3);
            if (P.Clamp)
                P.IMean = std::clamp(P.IMean, 0, 255);
            P.DMean = P.IMean;
            P.SMean = float(P.IMean);
        }
        P.Kind = 0;
        return;
    }
    // In mode 2 the results are floating: the kind is doubles for integer sources and the source's
    // own kind otherwise. The mean is taken over the values after clamping.
    if (P.Mode == 2) {
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            double v = raw[i] * P.Scale[i] + P.Offset[i];
            if (P.Clamp && !std::isnan(v))
                v = std::clamp(v, 0.0, 255.0);
            P.D[i] = v;
            P.S[i] = float(v);
            P.I[i] = RoundResult(v, P.Clamp);
            sum += v;
        }
        if (P.Grey) {
            double m = sum * (1.0 / 3.0);
            if (P.Clamp && !std::isnan(m))
                m = std::clamp(m, 0.0, 255.0);
            P.DMean = m;
            P.SMean = float(m);
            P.IMean = RoundResult(m, P.Clamp);
        }
        P.Kind = kind == 0 ? 2 : kind;
        return;
    }
    // Mode 0: the values as stored.
    for (int i = 0; i < 3; ++i) {
        P.D[i] = raw[i];
        P.S[i] = float(raw[i]);
        P.I[i] = kind == 0 ? int32_t(raw[i]) : RoundResult(raw[i], false);
    }
    if (P.Grey) {
        P.IMean = int32_t((int64_t(P.I[0]) + P.I[1] + P.I[2]) / 3);
        P.DMean = (raw[0] + raw[1] + raw[2]) * (1.0 / 3.0);
        P.SMean = float(P.DMean);
    }
    P.Kind = kind;
}

// ---------------------------------------------------------------------------

void CopyDataRect(const TZDataBitMap* Source, TZBitmap* Dest, int32_t OffsetX, TRect SrcRect, int32_t OffsetY)
{
    // The converted pixels are copied whole, fourth byte included.
    ForEachRow(Source, Dest, OffsetX, SrcRect, OffsetY,
               [](const uint8_t* s, uint8_t* d, int32_t n, int32_t, int32_t) { std::memcpy(d, s, size_t(n) * 4); });
}

void CopyDataRectBlend(const TZDataBitMap* Source, TZBitmap* Dest, int32_t OffsetX, int Mode, TRect SrcRect,
                       int32_t OffsetY, const TZTransparency& Transparency)
{
    // Mode 0 copies non-key pixels whole, fourth byte included. Modes 1 and 2 blend only blue,
    // green and red and leave the destination's fourth byte alone. With opacity 128, s = 200 and d
    // = 100, the result is 100 + 49 = 149.
    if (Mode < 0 || Mode > 2)
        return;
    const TBlendSettings st = SettingsOf(Source, Transparency);
    const TOpacityTables& T = OpacityTables();
    const uint8_t* to = T[st.Opacity];
    const uint8_t* tr = T[255 - st.Opacity];
    const bool key = Mode != 1;
    const bool opacity = Mode != 0;
    ForEachRow(Source, Dest, OffsetX, SrcRect, OffsetY, [&](const uint8_t* s, uint8_t* d, int32_t n, int32_t, int32_t) {
        for (int32_t i = 0; i < n; ++i, s += 4, d += 4) {
            if (key && IsKey(s, st.Key))
                continue;
            if (!opacity) {
                std::memcpy(d, s, 4);
                continue;
            }
            for (int c = 0; c < 3; ++c)
                d[c] = uint8_t(to[s[c]] + tr[d[c]]);
        }
    });
}

namespace {

// The shared body of the per-pixel alpha paths; Alpha(s, y, x) gives the
// pixel's alpha before inversion.
template <typename TAlpha>
void CopyWithAlpha(const TZDataBitMap* Source, TZBitmap* Dest, int32_t OffsetX, int Mode, TRect SrcRect,
                   int32_t OffsetY, const TBlendSettings& st, bool WriteAlpha, TAlpha&& Alpha)
{
    // Mode bit 1 adds the key colour and bit 2 adds opacity. The alpha is inverted and, for 32-bit
    // sources, written before the key test, so key pixels receive it too. The opacity step blends
    // with the destination byte from before the alpha step.
    if (Mode < 0 || Mode > 3)
        return;
    const TOpacityTables& T = OpacityTables();
    const uint8_t* to = T[st.Opacity];
    const uint8_t* tr = T[255 - st.Opacity];
    const bool key = Mode & 1;
    const bool opacity = Mode & 2;
    ForEachRow(Source, Dest, OffsetX, SrcRect, OffsetY,
               [&](const uint8_t* s, uint8_t* d, int32_t n, int32_t y, int32_t x0) {
                   for (int32_t i = 0; i < n; ++i, s += 4, d += 4) {
                       uint8_t a = Alpha(s, y, x0 + i);
                       if (st.Invert)
                           a = uint8_t(255 - a);
                       if (WriteAlpha)
                           d[3] = a;
                       if (key && IsKey(s, st.Key))
                           continue;
                       const uint8_t* ta = T[a];
                       const uint8_t* tb = T[255 - a];
                       for (int c = 0; c < 3; ++c) {
                           uint8_t v = uint8_t(ta[s[c]] + tb[d[c]]);
                           d[c] = opacity ? uint8_t(to[v] + tr[d[c]]) : v;
                       }
                   }
               });
}

} // namespace

void CopyDataRectMask(const TZDataBitMap* Source, TZBitmap* Dest, int32_t OffsetX, int Mode, TRect SrcRect,
                      int32_t OffsetY, const TZTransparency& Transparency)
{
    const TBlendSettings st = SettingsOf(Source, Transparency);
    // UsableAlphaMask guarantees the mask has the source's size and enough rows, so data
    // coordinates index it directly; the destination's fourth byte is left untouched.
    if (!UsableAlphaMask(Source, st.Mask))
        return;
    const TArrayOfPointer& maskRows = st.Mask->Rows();
    CopyWithAlpha(Source, Dest, OffsetX, Mode, SrcRect, OffsetY, st, false,
                  [&](const uint8_t*, int32_t y, int32_t x) { return maskRows[size_t(y)][x]; });
}

void CopyDataRectAlpha32(const TZDataBitMap* Source, TZBitmap* Dest, int32_t OffsetX, int Mode, TRect SrcRect,
                         int32_t OffsetY, const TZTransparency& Transparency)
{
    // Only the 32-bit type qualifies; the alpha is the converted pixel's fourth byte, which for
    // this type is the source pixel's own.
    if (!Source || Source->DataType() != 3)
        return;
    const TBlendSettings st = SettingsOf(Source, Transparency);
    CopyWithAlpha(Source, Dest, OffsetX, Mode, SrcRect, OffsetY, st, true,
                  [](const uint8_t* s, int32_t, int32_t) { return s[3]; });
}

} // namespace imaging

// ---------------------------------------------------------------------------

namespace imaging {

TDataBitmapFacts DataBitmapFacts(const TZDataBitMap* B)
{
    TDataBitmapFacts f;
    if (!B)
        return f;
    // An image without row pointers counts as no image, and FirstRow is then null.
    f.HasImage = B->HasImage() && !B->Rows().empty();
    f.FirstRow = f.HasImage ? B->Rows()[0] : nullptr;
    f.Stride = B->RowStride();
    f.Width = B->DataWidth();
    f.Height = B->DataHeight();
    f.DataType = B->DataType();
    f.Channels = B->Channels();
    f.PaletteCount = B->PaletteCount();
    const TPalArray pal = B->GetPalette();
    // Entries beyond PaletteCount or beyond the copied table are skipped; unlike PalWord, the
    // Reserved byte is left out.
    for (int32_t i = 0; i < f.PaletteCount && size_t(i) < pal.size(); ++i)
        f.Palette.push_back(uint32_t(pal[size_t(i)].Blue) | (uint32_t(pal[size_t(i)].Green) << 8) |
                            (uint32_t(pal[size_t(i)].Red) << 16));
    return f;
}

} // namespace imaging
