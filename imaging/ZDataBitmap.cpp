/*
 * Keeps numeric data of one or more channels per pixel in a mapped bitmap. Each data pixel takes
 * FactorOf columns of a storage pixel format, and a trailer after the rows stores the type,
 * channel count, whole stored size, three display channels and each channel's minimum, maximum,
 * scale and offset. SetDataInfo sets the description before an image is created or mapped, and
 * ReadTrailer and WriteTrailer move it between the fields and the trailer. UpdateMinMax rereads
 * the trailer when its leading counter differs from the value last seen, and ComputeMinMax with
 * SetMinMax fills any ranges still unknown. SelectSubRect narrows the row table to a rectangle,
 * IsSubRect can restore the whole image, and TZTransparency reports each changed setting through
 * OnChange.
 */
#include "imaging/ZDataBitmap.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <limits>

namespace imaging {

// Bytes in one stored sample, by data type; trailer sizes and pixel strides are stepped with it.
const uint8_t SampleSizes[16] = {0, 1, 1, 1, 1, 2, 2, 4, 4, 8, 4, 4, 2, 2, 0, 0};
// Storage pixel format for each data type, cast to TPixelFormat when an image is created or
// mapped.
const uint8_t DataTypeStorage[16] = {8, 3, 6, 7, 3, 5, 5, 7, 7, 7, 7, 7, 4, 5, 1, 2};
const uint8_t StorageDataType[9] = {0, 14, 15, 1, 12, 13, 2, 3, 0};
const char* const DataTypeNames[16] = {
    "None",
    "8-bit",
    "24-bit true color",
    "32-bit true color",
    "Byte",
    "Word (16-bit unsigned)",
    "SmallInt (16-bit signed)",
    "Integer (32-bit)",
    "Float (32-bit)",
    "Double (64-bit)",
    "Float (32-bit)",
    "Float (32-bit)",
    "15-bit high color",
    "16-bit high color",
    "1-bit image",
    "4-bit image",
};

// Optional hook; SetMode calls it, when it is set, before switching to any non-zero mode.
std::function<void()> EnsureOpacityTables;

namespace {

// Bytes before the per-channel values: counter at 0, data type at 4, channels at 8, stored width
// at 12, height at 16, and display channels at 20, 24 and 28.
constexpr int kTrailerHead = 32;
// More channels than this cannot be a description this class wrote.
constexpr int64_t kMaxChannels = 1 << 16;

bool IsFloatType(int t) { return t == 8 || t == 9 || t == 10 || t == 11; }

double ReadF64(const uint8_t* p)
{
    uint64_t bits = uint64_t(PeekU32(p)) | (uint64_t(PeekU32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

void WriteF64(uint8_t* p, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    PokeU32(p, uint32_t(bits));
    PokeU32(p + 4, uint32_t(bits >> 32));
}

float ReadF32(const uint8_t* p)
{
    uint32_t bits = PeekU32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void WriteF32(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PokeU32(p, bits);
}

// Types 4 to 7 give integers (unsigned byte, unsigned and signed 16-bit, signed 32-bit); floating
// types give floats; any other type gives an empty number.
TVarNumber DecodeSample(int type, const uint8_t* p)
{
    switch (type) {
    case 4: return TVarNumber::Int(p[0]);
    case 5: return TVarNumber::Int(PeekU16(p));
    case 6: return TVarNumber::Int(int16_t(PeekU16(p)));
    case 7: return TVarNumber::Int(PeekI32(p));
    case 9: return TVarNumber::Float(ReadF64(p));
    case 8: case 10: case 11: return TVarNumber::Float(ReadF32(p));
    default: return TVarNumber();
    }
}

// Floats are rounded by nearbyint in the current rounding mode; NaN, infinities and magnitudes of
// 9e18 or more give 0, which keeps the conversion within int64 range. Empty numbers also give 0.
int64_t AsInteger(const TVarNumber& v)
{
    if (v.Kind == TVarNumber::vkInteger)
        return v.I;
    if (v.Kind == TVarNumber::vkFloat && std::isfinite(v.F) && std::fabs(v.F) < 9.0e18)
        return int64_t(std::nearbyint(v.F));
    return 0;
}

// Integer types keep only the low bits, so 300 stored as type 4 becomes 44. Types 5 and 6 share a
// case because their low 16 bits are the same. Unknown types write nothing.
void EncodeSample(int type, const TVarNumber& v, uint8_t* p)
{
    switch (type) {
    case 4: p[0] = uint8_t(AsInteger(v)); break;
    case 5: case 6: PokeU16(p, uint16_t(AsInteger(v))); break;
    case 7: PokeU32(p, uint32_t(AsInteger(v))); break;
    case 9: WriteF64(p, v.AsDouble()); break;
    case 8: case 10: case 11: WriteF32(p, float(v.AsDouble())); break;
    default: break;
    }
}

// Storage columns per data pixel: three channels of type 5 on a 100-pixel-wide image need 300
// columns; type 9 takes twice the channel count.
int32_t FactorOf(int type, int32_t channels)
{
    if ((type >= 4 && type <= 8) || type == 10 || type == 11)
        return channels;
    if (type == 9)
        return 2 * channels;
    return 1;
}

} // namespace

TZDataBitMap::TZDataBitMap() = default;

TZDataBitMap::~TZDataBitMap()
{
    // The ranges are left in the trailer for whoever sees this image next:
    // a user's file, or another holder of the same named mapping. Where no
    // one can (a read-only view, a temporary file about to go, a mapping
    // that dies with this object) there is nothing to compute.
    bool seenLater = (FMode == mmDisk && !FOwnsFile) || (FMode == mmMemory && FMapping && FMapping.use_count() > 1);
    // UpdateMinMax runs before FreeImage so the trailer is still mapped while it is written.
    if (FHasImage && !FReadOnly && seenLater)
        UpdateMinMax();
    FreeImage();
}

// The head, plus a minimum and a maximum of s bytes for each channel, plus 8-byte scale and offset
// values for each channel. Type 5 (s = 2) with 3 channels gives 32 + 12 + 48 = 92.
int64_t TZDataBitMap::TrailerSizeFor(int DataType, int64_t Channels) const
{
    if (!DataTypeHasTrailer(DataType))
        return 0;
    int64_t s = SampleSizes[DataType];
    return kTrailerHead + 2 * Channels * s + 16 * Channels;
}

// Accepts bytes as a trailer only if they describe this image: a type with a trailer, 1 to
// kMaxChannels channels, the current storage format, a stored width that times FactorOf gives
// FWidth, the same height, and room for the whole trailer.
bool TZDataBitMap::StoredTrailerFits(const uint8_t* T, int64_t Available) const
{
    if (!T || Available < kTrailerHead)
        return false;
    int type = T[4];
    int64_t ch = PeekI32(T + 8);
    int64_t w = PeekI32(T + 12);
    int64_t h = PeekI32(T + 16);
    if (!DataTypeHasTrailer(type) || ch < 1 || ch > kMaxChannels)
        return false;
    if (DataTypeStorage[type] != FPixelFormat)
        return false;
    if (w < 0 || h < 0 || w * FactorOf(type, int32_t(ch)) != FWidth || h != FHeight)
        return false;
    return TrailerSizeFor(type, ch) <= Available;
}

int64_t TZDataBitMap::GetTrailerSize(const uint8_t* StoredTrailer, int64_t Available)
{
    if (StoredTrailer) {
        // A stored trailer counts only when it describes this very image;
        // anything else after the pixel rows is not ours.
        if (!StoredTrailerFits(StoredTrailer, Available))
            return 0;
        // Adopts the stored type and channel count, so the size returned is that of the stored
        // trailer.
        FDataType = StoredTrailer[4];
        FChannels = PeekI32(StoredTrailer + 8);
        FMaxChannel = FChannels - 1;
    }
    return TrailerSizeFor(FDataType, FChannels);
}

void TZDataBitMap::SetDataInfo(int32_t Width, int32_t Height, int32_t Channels, uint8_t DataType, int32_t& Factor)
{
    // -1 differs from the 0 WriteTrailer stores, so UpdateMinMax rereads a trailer not yet written
    // or read through this object.
    FTrailerCounter = -1;
    FDataWidth = Width;
    FDataHeight = Height;
    FDataType = DataType;
    FMaxX = Width - 1;
    FMaxY = Height - 1;
    // At least one channel; types 1, 2 and 3 have fixed counts of 1, 3 and 4 whatever is asked.
    int32_t ch = std::max(Channels, 1);
    if (DataType == 1)
        ch = 1;
    else if (DataType == 2)
        ch = 3;
    else if (DataType == 3)
        ch = 4;
    FChannels = ch;
    FMaxChannel = ch - 1;
    FDisplayChannels[0] = 0;
    // Display channels beyond the last fall back to it: one channel shows 0, 0, 0 and two show 0,
    // 1, 1.
    FDisplayChannels[1] = uint32_t(std::min(FMaxChannel, 1));
    FDisplayChannels[2] = uint32_t(std::min(FMaxChannel, 2));
    Factor = FactorOf(DataType, ch);
    FOriginX = 0;
    FOriginY = 0;
}

// Resizes all four arrays to the channel count. Valid gives 0..255; otherwise the minimum of 1
// lies above the maximum of 0, which UpdateMinMax reads as unknown.
void TZDataBitMap::InitChannelRanges(bool Valid)
{
    size_t n = size_t(std::max(FChannels, 0));
    if (FMinValues.size() != n)
        FMinValues.resize(n);
    if (FMaxValues.size() != n)
        FMaxValues.resize(n);
    if (FScale.size() != n)
        FScale.resize(n);
    if (FOffset.size() != n)
        FOffset.resize(n);
    for (size_t c = 0; c < n; ++c) {
        FMinValues[c] = TVarNumber::Int(Valid ? 0 : 1);
        FMaxValues[c] = TVarNumber::Int(Valid ? 255 : 0);
        FScale[c] = 1.0;
        FOffset[c] = 0.0;
    }
}

void TZDataBitMap::DataInfoFromFormat()
{
    int32_t factor;
    uint8_t type = FPixelFormat <= pfCustom ? StorageDataType[FPixelFormat] : 0;
    SetDataInfo(FWidth, FHeight, 0, type, factor);
    InitChannelRanges(true);
}

void TZDataBitMap::CreateData(int32_t Width, int32_t Height, int32_t Channels, uint8_t DataType, bool TopDown,
                              const TPalArray& Palette)
{
    CreateDataImage(mmMemory, "", Width, Height, Channels, DataType, TopDown, Palette);
}

void TZDataBitMap::CreateDataImage(TMappingMode Mode, const std::string& FileName, int32_t Width, int32_t Height,
                                   int32_t Channels, uint8_t DataType, bool TopDown, const TPalArray& Palette)
{
    if (DataType > 15 || Width < 0 || Height < 0 || Channels > kMaxChannels)
        RaiseInvalidBitmap();
    std::string fileName = FileName;
    bool owns = false;
    // A disk image without a name gets a temporary file owned by this object.
    if (Mode == mmDisk && fileName.empty()) {
        MakePixTempFileName(fileName);
        owns = true;
    }
    // The current image goes first, under its own description and ownership.
    if (FHasImage)
        FreeImage();
    int32_t factor;
    SetDataInfo(Width, Height, Channels, DataType, factor);
    int64_t storageWidth = int64_t(Width) * factor;
    // The width is multiplied in 64 bits: a width of 1,000,000,000 with 3 channels of type 5 needs
    // 3,000,000,000 columns, which is over INT32_MAX. The temporary file made above is then
    // removed and the call raises.
    if (storageWidth > INT32_MAX) {
        if (owns)
            ::remove(fileName.c_str());
        RaiseInvalidBitmap();
    }
    DoCreateImage(Mode, fileName, int32_t(storageWidth), Height, TPixelFormat(DataTypeStorage[DataType]), TopDown,
                  Palette, nullptr, 8, owns);
}

void TZDataBitMap::CreateImage(TMappingMode Mode, const std::string& FileName, int32_t Width, int32_t Height,
                               TPixelFormat PixelFormat, bool TopDown, const TPalArray& Palette)
{
    uint8_t type = PixelFormat <= pfCustom ? StorageDataType[PixelFormat] : 0;
    CreateDataImage(Mode, FileName, Width, Height, 1, type, TopDown, Palette);
}

// Full = false resets first: ranges become unknown, pixel size and the packed flag are set, and
// only the head, minima and maxima are written. Full = true writes the ranges held in memory plus
// scale and offset. A read-only view gets its fields but no writes.
void TZDataBitMap::WriteTrailer(bool Full)
{
    if (FTrailer) {
        if (!Full)
            InitChannelRanges(false);
        int32_t s = SampleSizes[FDataType];
        if (!Full) {
            FBytesPerPixel = s * FChannels;
            FPacked = FDataType >= 12 && FDataType <= 15;
        }
        // A read-only view is never written.
        if (FReadOnly)
            return;
        uint8_t* t = FTrailer;
        // The counter goes to 0 both in the trailer and here, so this write does not look like
        // another holder's to UpdateMinMax.
        PokeI32(t, 0);
        FTrailerCounter = 0;
        PokeI32(t + 4, FDataType);
        PokeI32(t + 8, FChannels);
        // The stored size is that of the whole image, also while a
        // sub-rectangle is selected.
        PokeI32(t + 12, FWidth / std::max(FactorOf(FDataType, FChannels), 1));
        PokeI32(t + 16, FHeight);
        for (int i = 0; i < 3; ++i)
            PokeU32(t + 20 + 4 * i, FDisplayChannels[i]);
        uint8_t* p = t + kTrailerHead;
        for (int32_t c = 0; c < FChannels; ++c, p += s)
            EncodeSample(FDataType, size_t(c) < FMinValues.size() ? FMinValues[c] : TVarNumber(), p);
        for (int32_t c = 0; c < FChannels; ++c, p += s)
            EncodeSample(FDataType, size_t(c) < FMaxValues.size() ? FMaxValues[c] : TVarNumber(), p);
        if (Full) {
            for (int32_t c = 0; c < FChannels; ++c, p += 8)
                WriteF64(p, size_t(c) < FScale.size() ? FScale[c] : 1.0);
            for (int32_t c = 0; c < FChannels; ++c, p += 8)
                WriteF64(p, size_t(c) < FOffset.size() ? FOffset[c] : 0.0);
        }
    } else if (!Full) {
        DataInfoFromFormat();
    }
}

void TZDataBitMap::ReadTrailer()
{
    if (!FTrailer) {
        DataInfoFromFormat();
        return;
    }
    // Bytes from the trailer to the end of the image.
    int64_t available = int64_t(ImageSize()) - (FTrailer - FView);
    if (!StoredTrailerFits(FTrailer, available)) {
        // Bytes of someone else where the trailer goes (an existing file
        // opened for writing): the description set for this image stands.
        WriteTrailer(false);
        return;
    }
    const uint8_t* t = FTrailer;
    FTrailerCounter = PeekI32(t);
    FDataType = t[4];
    FChannels = PeekI32(t + 8);
    FDataWidth = PeekI32(t + 12);
    FDataHeight = PeekI32(t + 16);
    FMaxX = FDataWidth - 1;
    FMaxY = FDataHeight - 1;
    FMaxChannel = FChannels - 1;
    for (int i = 0; i < 3; ++i) {
        uint32_t d = PeekU32(t + 20 + 4 * i);
        // An out-of-range display channel falls back to the last one: 7 with 3 channels becomes 2.
        FDisplayChannels[i] = d < uint32_t(FChannels) ? d : uint32_t(FMaxChannel);
    }
    FOriginX = 0;
    FOriginY = 0;
    InitChannelRanges(false);
    int32_t s = SampleSizes[FDataType];
    const uint8_t* p = t + kTrailerHead;
    for (int32_t c = 0; c < FChannels; ++c, p += s)
        FMinValues[c] = DecodeSample(FDataType, p);
    for (int32_t c = 0; c < FChannels; ++c, p += s)
        FMaxValues[c] = DecodeSample(FDataType, p);
    FBytesPerPixel = s * FChannels;
    FPacked = FDataType >= 12 && FDataType <= 15;
    for (int32_t c = 0; c < FChannels; ++c, p += 8)
        FScale[c] = ReadF64(p);
    for (int32_t c = 0; c < FChannels; ++c, p += 8)
        FOffset[c] = ReadF64(p);
}

// Scans FMaxX + 1 columns of at most FMaxY + 1 rows of the current row table, so with a
// subrectangle selected the ranges cover only that area. The result goes to SetMinMax, which
// derives scale and offset and rewrites the trailer.
void TZDataBitMap::ComputeMinMax()
{
    if (!FHasImage || !FTrailer || !DataTypeHasTrailer(FDataType))
        return;
    const int type = FDataType;
    const int32_t n = FChannels;
    const int32_t s = SampleSizes[type];
    const int64_t pixelBytes = int64_t(s) * n;
    const int32_t rows = std::min<int32_t>(FMaxY + 1, int32_t(FRows.size()));
    TVarDynArray mins(static_cast<size_t>(n)), maxs(static_cast<size_t>(n));
    if (IsFloatType(type)) {
        // Samples that are not numbers (or not finite) do not take part.
        std::vector<double> lo(size_t(n), 0.0), hi(size_t(n), 0.0);
        std::vector<bool> seen(size_t(n), false);
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* row = FRows[y];
            for (int32_t x = 0; x <= FMaxX; ++x) {
                const uint8_t* px = row + x * pixelBytes;
                for (int32_t c = 0; c < n; ++c) {
                    double v = type == 9 ? ReadF64(px + c * s) : double(ReadF32(px + c * s));
                    // A channel without any finite sample keeps 0..0.
                    if (!std::isfinite(v))
                        continue;
                    if (!seen[c]) {
                        lo[c] = hi[c] = v;
                        seen[c] = true;
                    } else if (v < lo[c]) {
                        lo[c] = v;
                    } else if (v > hi[c]) {
                        hi[c] = v;
                    }
                }
            }
        }
        for (int32_t c = 0; c < n; ++c) {
            mins[c] = TVarNumber::Float(lo[c]);
            maxs[c] = TVarNumber::Float(hi[c]);
        }
    } else {
        int64_t startMin, startMax;
        switch (type) {
        // Starts at opposite ends of the type's range so any sample replaces them. With nothing
        // scanned, type 4 stays at 255..0, a minimum above the maximum that UpdateMinMax treats as
        // unknown.
        case 4: startMin = 255; startMax = 0; break;
        case 5: startMin = 65535; startMax = 0; break;
        case 6: startMin = 32767; startMax = -32768; break;
        default: startMin = INT32_MAX; startMax = INT32_MIN; break;
        }
        std::vector<int64_t> lo(size_t(n), startMin), hi(size_t(n), startMax);
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* row = FRows[y];
            for (int32_t x = 0; x <= FMaxX; ++x) {
                const uint8_t* px = row + x * pixelBytes;
                for (int32_t c = 0; c < n; ++c) {
                    int64_t v = DecodeSample(type, px + c * s).I;
                    if (v < lo[c])
                        lo[c] = v;
                    if (v > hi[c])
                        hi[c] = v;
                }
            }
        }
        for (int32_t c = 0; c < n; ++c) {
            mins[c] = TVarNumber::Int(lo[c]);
            maxs[c] = TVarNumber::Int(hi[c]);
        }
    }
    SetMinMax(mins, maxs);
}

// Copies at most FChannels entries, then maps each known range onto 0..255 as value * scale +
// offset and writes the full trailer. Example: 10..265 gives scale 1 and offset -10; a constant 50
// gives scale 5.1 and offset 0; a constant 0 gives scale 255.
void TZDataBitMap::SetMinMax(const TVarDynArray& Mins, const TVarDynArray& Maxs)
{
    if (!FTrailer)
        return;
    // Arrays of another size are rebuilt first, which marks every channel unknown before the copy.
    if (FMinValues.size() != size_t(FChannels) || FScale.size() != size_t(FChannels))
        InitChannelRanges(false);
    for (size_t c = 0; c < size_t(FChannels) && c < Mins.size(); ++c)
        FMinValues[c] = Mins[c];
    for (size_t c = 0; c < size_t(FChannels) && c < Maxs.size(); ++c)
        FMaxValues[c] = Maxs[c];
    for (size_t c = 0; c < size_t(FChannels); ++c) {
        FScale[c] = 1.0;
        FOffset[c] = 0.0;
        if (FMinValues[c].IsEmpty() || FMaxValues[c].IsEmpty())
            continue;
        double mn = FMinValues[c].AsDouble();
        double mx = FMaxValues[c].AsDouble();
        if (mx != mn) {
            FScale[c] = 255.0 / (mx - mn);
            FOffset[c] = -mn * FScale[c];
        } else if (mx != 0.0) {
            FScale[c] = 255.0 / mx;
            FOffset[c] = 0.0;
        } else {
            FScale[c] = 255.0;
        }
    }
    WriteTrailer(true);
}

// A changed counter means the trailer was rewritten elsewhere, so it is reread and computed if any
// channel lacks a minimum below its maximum. Otherwise only a channel with an empty bound or a
// minimum above its maximum, as after a reset, causes a reread and a computation.
void TZDataBitMap::UpdateMinMax()
{
    if (!FHasImage || !FView || !FTrailer)
        return;
    auto unknown = [this](size_t c, bool equalFails) {
        if (c >= FMinValues.size() || c >= FMaxValues.size())
            return true;
        if (FMinValues[c].IsEmpty() || FMaxValues[c].IsEmpty())
            return true;
        double mn = FMinValues[c].AsDouble();
        double mx = FMaxValues[c].AsDouble();
        // Strict mode also counts equal bounds as unknown, so after a reread a constant channel
        // such as 5..5 is computed again; lenient mode does not trigger on it.
        return equalFails ? !(mn < mx) : mn > mx;
    };
    auto computeIfAnyFails = [&]() {
        for (size_t c = 0; c < size_t(FChannels); ++c) {
            if (unknown(c, true)) {
                ComputeMinMax();
                return;
            }
        }
    };
    int32_t stored = PeekI32(FTrailer);
    if (stored != FTrailerCounter) {
        FTrailerCounter = stored;
        ReadTrailer();
        computeIfAnyFails();
        return;
    }
    for (size_t c = 0; c < size_t(FChannels); ++c) {
        if (unknown(c, false)) {
            ReadTrailer();
            computeIfAnyFails();
            // A channel that stays unknown after computing (nothing to scan)
            // must not be computed again and again.
            if (unknown(c, false))
                return;
        }
    }
}

int32_t TZDataBitMap::DataRowBytes() const
{
    // Bytes of one data row of the selection. When the pixel size is not known, type 14 holds 8
    // pixels per byte (width 10 takes 2 bytes) and other types 2 (width 5 takes 3).
    if (FBytesPerPixel > 0)
        return FBytesPerPixel * FDataWidth;
    if (FDataType == 14)
        return (FDataWidth + 7) / 8;
    return (FDataWidth + 1) / 2;
}

void TZDataBitMap::Fill(uint8_t Value)
{
    if (!FHasImage)
        return;
    int32_t n = DataRowBytes();
    if (n <= 0)
        return;
    // Only the selection's bytes of each row are set; padding and columns outside it keep their
    // values.
    for (uint8_t* row : FRows)
        std::memset(row, Value, size_t(n));
}

// A data target's image is reused only for a memory copy without a file name, of the same size,
// channels and type, with an empty palette; otherwise it is recreated. Pixels and trailer are
// copied up to the smaller of the two sizes.
TZBitmap* TZDataBitMap::CopyTo(TMappingMode Mode, const std::string& FileName, TZBitmap* Target,
                               const TPalArray* Palette, bool CopyPixels)
{
    if (Target && !dynamic_cast<TZDataBitMap*>(Target))
        return TZBitmap::CopyTo(Mode, FileName, Target, Palette, CopyPixels);
    if (FDataType == 0)
        return nullptr;
    if (!FHasImage || Target == this)
        return Target;
    TZDataBitMap* t = Target ? static_cast<TZDataBitMap*>(Target) : new TZDataBitMap;
    TPalArray pal = Palette ? *Palette : GetPalette();
    bool reuse = Mode == mmMemory && FileName.empty() && t->FHasImage && t->FDataWidth == FDataWidth &&
                 t->FDataHeight == FDataHeight && t->FChannels == FChannels && t->FDataType == FDataType &&
                 pal.empty();
    if (!reuse) {
        try {
            t->CreateDataImage(Mode, FileName, FDataWidth, FDataHeight, FChannels, FDataType, IsTopDown(), pal);
        } catch (...) {
            // Only a target created here is deleted; the caller's target stays with the caller.
            if (!Target)
                delete t;
            throw;
        }
    }
    if (CopyPixels) {
        size_t n = size_t(std::max(0, std::min(DataRowBytes(), t->DataRowBytes())));
        size_t rows = std::min(FRows.size(), t->FRows.size());
        for (size_t y = 0; y < rows && n > 0; ++y)
            std::memcpy(t->FRows[y], FRows[y], n);
        if (FTrailer && t->FTrailer) {
            int64_t size = std::min(TrailerSizeFor(FDataType, FChannels), t->TrailerSizeFor(t->FDataType, t->FChannels));
            std::memcpy(t->FTrailer, FTrailer, size_t(size));
            // The target was created at the selection's size, so its stored size replaces the
            // whole image's copied above.
            if (IsSubRect(false)) {
                PokeI32(t->FTrailer + 12, t->FDataWidth);
                PokeI32(t->FTrailer + 16, t->FDataHeight);
            }
        }
    }
    return t;
}

void TZDataBitMap::CreateFromInfo(uint8_t* InfoHeader, const std::string& Name, uint8_t* Bits)
{
    if (InfoHeader) {
        int32_t factor;
        TPixelFormat pf = BitCountToPixelFormat(PeekU16(InfoHeader + 14), PeekU32(InfoHeader + 16));
        int32_t h = PeekI32(InfoHeader + 8);
        // Width comes from offset 4 and the height's magnitude from offset 8 of the header;
        // INT32_MIN, whose magnitude does not fit int32, becomes 0. DataInfoFromFormat later
        // derives the final description from the built image's format.
        SetDataInfo(PeekI32(InfoHeader + 4), h == INT32_MIN ? 0 : std::abs(h), 0, StorageDataType[pf], factor);
    }
    TZBitmap::CreateFromInfo(InfoHeader, Name, Bits);
    DataInfoFromFormat();
}

void TZDataBitMap::MapExistingForWrite(TMappingMode Mode, const std::string& Name)
{
    int32_t dw, dh, ch;
    uint8_t type;
    bool topDown, foreign;
    TPalArray pal;
    TStoredLayout L;
    {
        // A temporary probe maps the file to read its description and layout, and is destroyed at
        // the end of the block before the file is mapped again here.
        TZDataBitMap probe;
        probe.MapExisting(Mode, Name, true);
        dw = probe.DataWidth();
        dh = probe.DataHeight();
        ch = probe.Channels();
        type = probe.DataType();
        topDown = probe.IsTopDown();
        pal = probe.GetPalette();
        L = probe.StoredLayout();
        foreign = probe.HasForeignPixels();
    }
    TPixelFormat pf = TPixelFormat(DataTypeStorage[type]);
    int64_t entries = pal.empty() ? DefaultPaletteCounts[pf] : int64_t(pal.size());
    // The pixel offset this class would write: header, 12 more bytes for 16-bit, and 4 bytes per
    // palette entry, rounded up to 8 when the file's own offset is a multiple of 8. For example,
    // 256 entries give 54 + 1024 = 1078, rounded to 1080.
    int64_t headerEnd = 54 + (pf == pf16bit ? 12 : 0) + 4 * entries;
    int align = (L.OffBits % 8 == 0) ? 8 : 0;
    int64_t off = align == 8 ? ((headerEnd + 7) & ~int64_t(7)) : headerEnd;
    // Files with foreign pixels, a device or custom format, another info header size or another
    // pixel offset are refused rather than rewritten.
    if (foreign || pf == pfDevice || pf == pfCustom || L.InfoSize != 40 || off != L.OffBits)
        RaiseInvalidBitmap();
    int32_t factor;
    SetDataInfo(dw, dh, ch, type, factor);
    DoCreateImage(Mode, Name, dw * factor, dh, pf, topDown, pal, nullptr, align, FOwnsFile);
}

void TZDataBitMap::RestoreDataPixelLayout()
{
    if (DataTypeHasTrailer(FDataType) && FTrailer) {
        FBytesPerPixel = SampleSizes[FDataType] * FChannels;
        FPacked = false;
    }
}

void TZDataBitMap::SelectSubRect(TRect R)
{
    if (!FHasImage)
        return;
    // The full row table comes back first, so R is always in whole-image coordinates, never
    // relative to an earlier selection.
    BuildRowTable();
    RestoreDataPixelLayout();
    int32_t storedW = FWidth / std::max(FactorOf(FDataType, FChannels), 1);
    int32_t storedH = FHeight;
    R.Left = std::max(R.Left, 0);
    R.Top = std::max(R.Top, 0);
    R.Right = std::min(R.Right, storedW - 1);
    R.Bottom = std::min(R.Bottom, storedH - 1);
    // At least two columns and one row must remain; otherwise the whole image is selected again.
    if (!(R.Left < R.Right && R.Top <= R.Bottom)) {
        FDataWidth = storedW;
        FDataHeight = storedH;
        FMaxX = storedW - 1;
        FMaxY = storedH - 1;
        FOriginX = FOriginY = 0;
        return;
    }
    int64_t offset;
    // Rows of types 14 and 15 start at the byte that holds the left pixel, at 8 and 2 pixels per
    // byte: Left = 10 of type 14 starts at byte 1.
    if (FDataType == 14)
        offset = R.Left / 8;
    else if (FDataType == 15)
        offset = R.Left / 2;
    else
        offset = int64_t(R.Left) * std::max(FBytesPerPixel, 0);
    TArrayOfPointer rows;
    rows.reserve(size_t(R.Bottom - R.Top + 1));
    for (int32_t y = R.Top; y <= R.Bottom; ++y)
        rows.push_back(FRows[y] + offset);
    FRows = std::move(rows);
    FFirstRow = FRows[0];
    FDataWidth = R.Right - R.Left + 1;
    FDataHeight = R.Bottom - R.Top + 1;
    FMaxX = FDataWidth - 1;
    FMaxY = FDataHeight - 1;
    FOriginX = R.Left;
    FOriginY = R.Top;
}

bool TZDataBitMap::IsSubRect(bool SelectWhole)
{
    if (!FHasImage)
        return false;
    int32_t storedW, storedH;
    // The stored size comes from the trailer when there is one, else from the storage size.
    if (FTrailer) {
        storedW = PeekI32(FTrailer + 12);
        storedH = PeekI32(FTrailer + 16);
    } else {
        storedW = FWidth;
        storedH = FHeight;
    }
    bool sub = storedW != FDataWidth || storedH != FDataHeight;
    if (sub && SelectWhole) {
        BuildRowTable();
        RestoreDataPixelLayout();
        FDataWidth = storedW;
        FDataHeight = storedH;
        FMaxX = storedW - 1;
        FMaxY = storedH - 1;
        FOriginX = FOriginY = 0;
    }
    return sub;
}

void TZDataBitMap::GetDataRect(TRect& Rect) const
{
    // Inclusive corners in whole-image coordinates: a 100 by 50 selection at 10, 20 gives 10, 20,
    // 109, 69.
    Rect = TRect{FOriginX, FOriginY, FOriginX + FMaxX, FOriginY + FMaxY};
}

// ---------------------------------------------------------------------------

bool ClipRectToZBitmap(const TZBitmap* Bitmap, TRect& Rect)
{
    if (!Bitmap)
        return false;
    Rect.Left = std::max(Rect.Left, 0);
    Rect.Top = std::max(Rect.Top, 0);
    Rect.Right = std::min(Rect.Right, Bitmap->Width() - 1);
    Rect.Bottom = std::min(Rect.Bottom, Bitmap->Height() - 1);
    // True only if at least two columns and two rows remain; a rectangle clipped to one column
    // (Left = Right) gives false.
    return Rect.Left < Rect.Right && Rect.Top < Rect.Bottom;
}

void DataBitmapMaxRect(const TZDataBitMap* DataBitmap, TRect& Rect)
{
    // Inclusive bounds of the current selection relative to its own corner; the bitmap must not be
    // null.
    Rect = TRect{0, 0, DataBitmap->MaxX(), DataBitmap->MaxY()};
}

bool ClipRectToDataBitmap(const TZDataBitMap* DataBitmap, TRect& Rect)
{
    if (!DataBitmap)
        return false;
    Rect.Left = std::max(Rect.Left, 0);
    Rect.Top = std::max(Rect.Top, 0);
    Rect.Right = std::min(Rect.Right, DataBitmap->DataWidth() - 1);
    Rect.Bottom = std::min(Rect.Bottom, DataBitmap->DataHeight() - 1);
    return Rect.Left < Rect.Right && Rect.Top < Rect.Bottom;
}

void GetDisplayCoefficients(const TZDataBitMap* DataBitmap, TDisplayCoefficients& Params)
{
    for (int i = 0; i < 3; ++i) {
        uint32_t c = DataBitmap->DisplayChannel(i);
        Params.Channels[i] = c;
        // A display channel without a scale or offset entry gets 1 or 0.
        Params.Scale[i] = c < DataBitmap->Scale().size() ? DataBitmap->Scale()[c] : 1.0;
        Params.Offset[i] = c < DataBitmap->Offset().size() ? DataBitmap->Offset()[c] : 0.0;
    }
}

// ---------------------------------------------------------------------------

TZTransparency::TZTransparency() = default;

void TZTransparency::SetMode(TTransparencyMode Value)
{
    if (Value == FMode)
        return;
    if (Value != 0 && EnsureOpacityTables)
        EnsureOpacityTables();
    FMode = Value;
    Changed();
}

void TZTransparency::SetTranspColor(uint32_t Value)
{
    if (Value == FTranspColor)
        return;
    FTranspColor = Value;
    Changed();
}

void TZTransparency::SetTranspIndex(int32_t Value)
{
    if (Value == FTranspIndex)
        return;
    FTranspIndex = Value;
    Changed();
}

void TZTransparency::SetOpacity(uint8_t Value)
{
    if (Value == FOpacity)
        return;
    FOpacity = Value;
    Changed();
}

void TZTransparency::SetInvertAlpha(bool Value)
{
    if (Value == FInvertAlpha)
        return;
    FInvertAlpha = Value;
    Changed();
}

// Copies every setting, AlphaMask included, and reports once even when nothing differs.
void TZTransparency::Assign(const TZTransparency& Source)
{
    FMode = Source.FMode;
    FTranspColor = Source.FTranspColor;
    FOpacity = Source.FOpacity;
    AlphaMask = Source.AlphaMask;
    FInvertAlpha = Source.FInvertAlpha;
    FTranspIndex = Source.FTranspIndex;
    Changed();
}

void TZTransparency::Changed()
{
    if (OnChange)
        OnChange(this);
}

} // namespace imaging
