#pragma once
// TZDataBitMap: a mapped bitmap whose pixels are data: each data pixel holds
// one or more channels of one sample type, or one of the ordinary colour
// formats. For the raw sample types (4 to 11) the description (type, channels,
// size, display channels, per-channel ranges, scale and offset) is stored in a
// trailer after the pixel rows, so that it travels with the file, the named
// mapping and every stream copy.
//
// TZTransparency holds the transparency settings that the view hands to the
// renderers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/ZBitMap.h"

namespace imaging {

// Sample bytes, storage format and storage format to type, by data type.
extern const uint8_t SampleSizes[16];
extern const uint8_t DataTypeStorage[16];
extern const uint8_t StorageDataType[9];
extern const char* const DataTypeNames[16];

// True for the raw sample types, which carry a trailer.
inline bool DataTypeHasTrailer(int DataType) { return DataType >= 4 && DataType <= 11; }

using TCoefArray = std::vector<double>;

class TResampleCache;
class TZTransparency;
enum TResamplingFilter : uint8_t;

// Parameters and results of TZDataBitMap::GetDataPixel. The first output is
// the display pixel's blue byte, the second green, the third red.
struct TDataPixelParams {
    bool Grey = false;  // also compute the mean of the three outputs
    uint8_t Mode = 0;   // 0 colour bytes as stored, 1 scaled, offset and rounded, 2 scaled and offset, floating
    bool Clamp = false; // limit the results to 0..255
    uint8_t Kind = 0;   // what the results are: 0 integers, 1 singles, 2 doubles
    double Scale[3] = {1.0, 1.0, 1.0};
    double Offset[3] = {0.0, 0.0, 0.0};
    int32_t Channel[3] = {0, 1, 2};
    bool Expand = false; // widen 5- and 6-bit components to 8 bits
    // Results.
    int32_t I[3] = {0, 0, 0};
    int32_t IMean = 0;
    float S[3] = {0, 0, 0};
    float SMean = 0;
    double D[3] = {0, 0, 0};
    double DMean = 0;
};

// A tagged number: nothing, an integer, or a floating value.
struct TVarNumber {
    enum TKind : uint8_t { vkEmpty = 0, vkInteger = 1, vkFloat = 2 };
    TKind Kind = vkEmpty;
    int64_t I = 0;
    double F = 0.0;

    static TVarNumber Int(int64_t v) { TVarNumber n; n.Kind = vkInteger; n.I = v; return n; }
    static TVarNumber Float(double v) { TVarNumber n; n.Kind = vkFloat; n.F = v; return n; }
    bool IsEmpty() const { return Kind == vkEmpty; }
    double AsDouble() const { return Kind == vkInteger ? double(I) : (Kind == vkFloat ? F : 0.0); }
};
using TVarDynArray = std::vector<TVarNumber>;

// What the renderers need to show a data bitmap: the channels of the display
// pixel's blue, green and red bytes, with their scale and offset.
struct TDisplayCoefficients {
    uint32_t Channels[3] = {0, 0, 0};
    double Scale[3] = {1.0, 1.0, 1.0};
    double Offset[3] = {0.0, 0.0, 0.0};
};

class TZDataBitMap : public TZBitmap {
public:
    void ReadTrailer() override;
    void WriteTrailer(bool Full) override;
    int64_t GetTrailerSize(const uint8_t* StoredTrailer, int64_t Available) override;
    void MapExistingForWrite(TMappingMode Mode, const std::string& Name) override;
    TZDataBitMap();
    void CreateImage(TMappingMode Mode, const std::string& FileName, int32_t Width, int32_t Height,
                     TPixelFormat PixelFormat, bool TopDown, const TPalArray& Palette = {}) override;
    TZBitmap* CopyTo(TMappingMode Mode, const std::string& FileName, TZBitmap* Target, const TPalArray* Palette,
                     bool CopyPixels) override;
    void Fill(uint8_t Value) override;
    void CreateFromInfo(uint8_t* InfoHeader, const std::string& Name, uint8_t* Bits) override;
    ~TZDataBitMap() override;

    void CreateData(int32_t Width, int32_t Height, int32_t Channels, uint8_t DataType, bool TopDown,
                    const TPalArray& Palette = {});
    void CreateDataImage(TMappingMode Mode, const std::string& FileName, int32_t Width, int32_t Height,
                         int32_t Channels, uint8_t DataType, bool TopDown, const TPalArray& Palette = {});
    void SetDataInfo(int32_t Width, int32_t Height, int32_t Channels, uint8_t DataType, int32_t& Factor);
    void DataInfoFromFormat();
    void InitChannelRanges(bool Valid);

    void SetMinMax(const TVarDynArray& Mins, const TVarDynArray& Maxs);
    void ComputeMinMax();
    void UpdateMinMax();

    int32_t DataRowBytes() const;
    void GetDataRect(TRect& Rect) const;
    bool IsSubRect(bool SelectWhole);
    void SelectSubRect(TRect Rect);

    uint8_t DataType() const { return FDataType; }
    int32_t DataWidth() const { return FDataWidth; }
    int32_t DataHeight() const { return FDataHeight; }
    int32_t Channels() const { return FChannels; }
    int32_t MaxX() const { return FMaxX; }
    int32_t MaxY() const { return FMaxY; }
    int32_t MaxChannel() const { return FMaxChannel; }
    uint32_t DisplayChannel(int Index) const { return FDisplayChannels[Index]; }
    void SetDisplayChannel(int Index, uint32_t Channel) { FDisplayChannels[Index] = Channel; }
    const TCoefArray& Scale() const { return FScale; }
    const TCoefArray& Offset() const { return FOffset; }
    const TVarDynArray& MinValues() const { return FMinValues; }
    const TVarDynArray& MaxValues() const { return FMaxValues; }
    int32_t TrailerCounter() const { return FTrailerCounter; }
    int32_t OriginX() const { return FOriginX; }
    int32_t OriginY() const { return FOriginY; }

    // One data pixel as display values. Pos is a sample index within the
    // current row (column x channel count for the raw types, a byte offset
    // for the 24- and 32-bit types, a pixel index for the packed ones).
    void SetCurrentRow(int32_t Row);
    void GetDataPixel(int32_t Pos, TDataPixelParams& Params) const;

    // Shows SrcRect (inclusive data coordinates) on the 32-bit Dest at any
    // scale: data pixel (x, y) lands on Dest pixel (Trunc(ScaleX x) - OffsetX,
    // Trunc(ScaleY y) - OffsetY). Transparency may be null. A cache keeps the
    // weight lists and the last rendering between calls; without one, the
    // rendering goes straight into Dest.
    void DrawScaled(TZBitmap* Dest, int32_t OffsetX, int32_t OffsetY, double ScaleX, double ScaleY, TRect SrcRect,
                    TResamplingFilter Filter, const TZTransparency* Transparency, bool ForceResample,
                    TResampleCache* Cache);

protected:
    // Whether a stored trailer describes this very image.
    bool StoredTrailerFits(const uint8_t* T, int64_t Available) const;
    int64_t TrailerSizeFor(int DataType, int64_t Channels) const;
    void RestoreDataPixelLayout();

    uint8_t FDataType = 0;
    int32_t FDataWidth = 0;
    int32_t FDataHeight = 0;
    int32_t FChannels = 1;
    int32_t FMaxX = -1;
    int32_t FMaxY = -1;
    int32_t FMaxChannel = 0;
    uint32_t FDisplayChannels[3] = {0, 0, 0};
    TCoefArray FScale;
    TCoefArray FOffset;
    int32_t FTrailerCounter = -1;
    TVarDynArray FMinValues;
    TVarDynArray FMaxValues;
    int32_t FOriginX = 0;
    int32_t FOriginY = 0;
    const uint8_t* FCurrentRow = nullptr;
};

// Left and Top raised to 0, Right and Bottom lowered to the last column and
// row; true when Left < Right and Top < Bottom.
bool ClipRectToZBitmap(const TZBitmap* Bitmap, TRect& Rect);
void DataBitmapMaxRect(const TZDataBitMap* DataBitmap, TRect& Rect);
bool ClipRectToDataBitmap(const TZDataBitMap* DataBitmap, TRect& Rect);
void GetDisplayCoefficients(const TZDataBitMap* DataBitmap, TDisplayCoefficients& Params);

// Transparency modes (a set of bits).
enum TTransparencyModeItem : uint8_t {
    tmTranspColor = 1,
    tmOpacity = 2,
    tmAlphaBlend = 4,
    tmAlpha32 = 8,
};
using TTransparencyMode = uint8_t;

// Called before a transparency mode is first switched on, so that the
// renderers can make their opacity tables.
extern std::function<void()> EnsureOpacityTables;

class TZTransparency {
public:
    TZTransparency();

    TTransparencyMode Mode() const { return FMode; }
    uint32_t TranspColor() const { return FTranspColor; }
    int32_t TranspIndex() const { return FTranspIndex; }
    uint8_t Opacity() const { return FOpacity; }
    bool InvertAlpha() const { return FInvertAlpha; }

    void SetMode(TTransparencyMode Value);
    void SetTranspColor(uint32_t Value);
    void SetTranspIndex(int32_t Value);
    void SetOpacity(uint8_t Value);
    void SetInvertAlpha(bool Value);

    void Assign(const TZTransparency& Source);
    void Changed();

    // Per-pixel opacity for tmAlphaBlend (8-bit, not owned).
    TZDataBitMap* AlphaMask = nullptr;
    std::function<void(TZTransparency*)> OnChange;

private:
    TTransparencyMode FMode = 0;
    uint32_t FTranspColor = 0;
    int32_t FTranspIndex = -1;
    uint8_t FOpacity = 255;
    bool FInvertAlpha = false;
};

} // namespace imaging
