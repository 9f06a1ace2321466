#pragma once
// The larger blocks of a fabric file: the jacquard weave, the complete design
// and weave setup of a jacquard fabric with the per-colour lists behind them,
// the effect block, the yarn records embedded in the file, and the drafting
// blob that the drafting table stores.
//
// Of the complete design and the weave setup the simulation uses only the
// tufts flag; the rest is read so that the fields behind it line up, and kept
// until the next fabric is read.
//
// The readers work on TFabricReader, a bounded view over bytes in memory: every
// read is checked against the bytes that remain, and a count or value out of
// its range raises EFabricField naming the field.

#include "data/FabricModel.h"
#include "data/YarnTables.h"
#include "imaging/Dib.h"
#include "imaging/ZDataBitmap.h"
#include "platform/Stream.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace data {

// A field that is cut short, out of range or cannot be held in memory.
class EFabricField : public std::runtime_error {
public:
    enum TKind { CutShort, OutOfRange, NoMemory };
    EFabricField(std::string field, TKind kind)
        : std::runtime_error("fabric file field " + field), Field(std::move(field)), Kind(kind) {}
    std::string Field;
    TKind Kind;
};

class TFabricReader {
public:
    TFabricReader(const uint8_t* Data, size_t Size) : data_(Data), size_(Size) {}
    explicit TFabricReader(const std::vector<uint8_t>& Bytes) : data_(Bytes.data()), size_(Bytes.size()) {}

    size_t Position() const { return pos_; }
    size_t Size() const { return size_; }
    size_t Remaining() const { return size_ - pos_; }
    const uint8_t* Here() const { return data_ + pos_; }
    // Position Pos, which must lie inside the bytes (raises otherwise).
    void Seek(size_t Pos, const char* Field);

    uint8_t U8(const char* Field);
    int32_t I32(const char* Field);
    // An Int32 that must lie in Lo..Hi.
    int32_t Count(const char* Field, int32_t Lo, int32_t Hi);
    int64_t I64(const char* Field);
    // Finite values only.
    float Single(const char* Field);
    double F64(const char* Field);
    long double Extended(const char* Field);
    // A finite extended value in Lo..Hi.
    long double Extended(const char* Field, long double Lo, long double Hi);
    // A text: Int32 length (0 or more, within the bytes), then Windows-1252 bytes.
    std::string Text(const char* Field);
    void Read(void* Target, size_t Count, const char* Field);
    // The next Count bytes (raises when fewer remain); the position moves behind them.
    const uint8_t* Take(size_t Count, const char* Field);
    void Skip(size_t Count, const char* Field) { Take(Count, Field); }

    [[noreturn]] static void CutShort(const char* Field);
    [[noreturn]] static void OutOfRange(const char* Field);

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// A zlib block: Int64 length N, then N bytes of a zlib stream. The reader stands
// behind the N bytes afterwards, whatever the inner stream held. The stream
// must unpack to at most Limit bytes, and to exactly Exact bytes when Exact is
// given; anything else raises EFabricField.
std::vector<uint8_t> InflateFabricBlock(TFabricReader& Reader, const char* Field, size_t Limit,
                                        size_t Exact = std::numeric_limits<size_t>::max());
// Largest unpacked block of a complete design or a weave setup.
constexpr size_t MaxSectionBlockBytes = size_t(256) << 20;
// Largest jacquard weave, in cells.
constexpr int64_t MaxWeaveCells = int64_t(1) << 30;

// A Windows BMP stream ("BM" file header first) at the reader's position. The
// reader moves behind the size the file header declares, which must lie inside
// the bytes (else EFabricField). Pixels is a budget of pixels for all the
// pictures of a block: a picture beyond it, or wider or taller than 32,767,
// is not loaded. Returns false, and leaves Picture empty, when the bytes are no
// picture that can be read.
bool ReadFabricBmp(TFabricReader& Reader, const char* Field, imaging::TDibImage& Picture, int64_t& Pixels);

// ---- complete design -------------------------------------------------------------
struct TCompleteDesign {
    std::unique_ptr<imaging::TZDataBitMap> Map;  // DesignMap: 8 bits with a palette, or 24 bits
    int32_t ColourCount = 0;                     // DesignColourCount
    std::array<uint8_t, 8> Kept{};               // the 8 bytes kept with it
    std::vector<std::array<uint8_t, 3>> Palette; // DesignPalette, R, G, B
    std::vector<std::vector<uint16_t>> Matrix;   // DesignMatrix [map width][map height]
    int32_t C1 = 1, C2 = 1, C3 = 10, C4 = 10;
    std::array<uint8_t, 16> T1{}, T2{}, T3{};
    uint8_t Flag = 1;
    std::unique_ptr<imaging::TZDataBitMap> OptionalMap1, OptionalMap2;
    std::unique_ptr<imaging::TZDataBitMap> WeftMap;  // DesignWeftMap
    std::unique_ptr<imaging::TZDataBitMap> WarpMap;  // DesignWarpMap
    std::vector<std::vector<int32_t>> RowWefts;      // DesignRowWefts, from the bottom row
    std::vector<int32_t> RowValues;                  // DesignRowValues
    std::vector<int32_t> ColumnValues;               // DesignColumnValues
    bool Tufts = false;                              // the section's tufts flag
    bool TuftsRead = false;                          // the section reached its tufts
    std::unique_ptr<imaging::TZDataBitMap> TuftPicture;
    std::vector<std::array<uint8_t, 10>> TuftCounts;
    std::vector<int32_t> OldRowTable;                // sections of version 1 or less
    int32_t OldKeptCount = 0;
};

// ---- weave setup -----------------------------------------------------------------
struct TWeaveSetupCell {
    std::unique_ptr<imaging::TDibImage> Picture;
    std::string Text;
    std::array<uint8_t, 2> Bytes{};
};
struct TWeaveSetupEffect {
    std::array<uint8_t, 16> Bytes1{}, Bytes2{};
    std::array<int32_t, 16> Ints1{}, Ints2{};
    uint8_t Flag = 0;
    std::vector<TWeaveSetupCell> Cells; // 16 × 16 when the section carried them
};
constexpr int WeaveSetupEffects = 256;
struct TWeaveSetup {
    TWeaveSetup();
    int32_t Kind = 0;                          // WeaveSetupKind
    int32_t C1 = 1, C2 = 1;
    std::vector<TWeaveSetupEffect> Effects;    // 256
    std::vector<uint8_t> OldBlock;             // sections of version 1 or less, as stored
    std::array<std::unique_ptr<imaging::TDibImage>, 16> Previews;
};

// Per design colour, two lists of at most 10 values.
constexpr int DesignListColours = 256;
constexpr int DesignListValues = 10;
struct TDesignColourLists {
    TDesignColourLists();
    std::array<std::vector<int32_t>, DesignListColours> First, Second;
    int32_t Value1 = 0, Value2 = 0;
};

// What a fabric's field 65 carried: read into a staging copy, kept as a whole.
struct TFabricDesign {
    TCompleteDesign Design;
    TWeaveSetup Setup;
    TDesignColourLists Lists;
};

// The kept state of the last fabric read.
extern TFabricDesign FabricDesign;

// Design colours of old weft maps (bytes R, G, B, 0 as $00BBGGRR values).
extern std::array<uint32_t, 16> DesignColors16;
// Colours of the yarn slots of colourway 0 ($00BBGGRR).
extern std::array<uint32_t, 16> WarpSlotColors;
extern std::array<uint32_t, 16> WeftSlotColors;

// ---- readers -------------------------------------------------------------------------
// Picks rows of Ends bytes.
void ReadJacquardWeave(TFabricReader& Reader, int32_t Picks, int32_t Ends, TMatrix& Weave);
// A zlib block unpacking to exactly Picks × Ends bytes.
void ReadPackedJacquardWeave(TFabricReader& Reader, int32_t Picks, int32_t Ends, TMatrix& Weave);

// The complete design section. A wrong header word skips it (nothing read,
// true); a section from a newer version shows IDS_1284 (false). Raises
// EFabricField when the section is damaged.
bool ReadCompleteDesign(TFabricReader& Reader, TCompleteDesign& Design);
// Palette entries 100..115 and 200..215 of the weft and warp maps take the
// slot colours; run once the yarns of colourway 0 are loaded.
void ApplyDesignSlotColours(TCompleteDesign& Design);

// The weave setup section; a newer version shows IDS_1288 (false).
bool ReadWeaveSetup(TFabricReader& Reader, TWeaveSetup& Setup);

// Field 65 of a jacquard fabric: the opening byte, then the complete design,
// the weave setup, the per-colour lists and two values. A damaged section shows
// IDS_1156 and leaves the reader where the damage stopped it. False when the
// opening byte is 0 (nothing else read).
bool ReadDesignAndSetup(TFabricReader& Reader, int FileVersion, TFabricDesign& Target);

// The effect block: settings 1 to 24, then 25 and 26 (file version 29), 27
// (31) and 28 (32). Values the renderer multiplies are clamped.
struct TEffectValues {
    uint32_t BackgroundColour = 0xFFFFFF;
    uint8_t FeltingOn = 0;
    int32_t FeltingRadius = 2, FeltingChance = 8;
    uint8_t AllOverPileOn = 0;
    int32_t AllOverPileScatter = 2, AllOverPileHairLength = 20, AllOverPileDensity = 3;
    uint8_t ShadowOn = 0;
    int32_t ShadowLevel = 5;
    uint8_t WashDownOn = 0, WashDownFlaggedYarns = 1, WashDownAllYarns = 0;
    int32_t WashDownStrength = 30;
    uint8_t SineWavesOn = 0;
    int32_t SinePeriod = 8, SineAmplitude = 25;
    uint8_t WavesOn = 0;
    int32_t WaveVertical = 5, WaveHorizontal = 5;
    uint8_t OverPrintOn = 0;
    int32_t OverPrintOpacity = 250;
    uint8_t FloatReliefOn = 0;
    int32_t FloatReliefAmplitude = 17;
    int32_t FloatMode = 1, FloatFactor = 3;
    uint8_t PlainFloatTests = 0;
    int32_t EffectReserved = 0;
};
void ReadEffectSettings(TFabricReader& Reader, int FileVersion, TEffectValues& Values);
// Writes Values into the effect settings (data/EffectSettings.h).
void ApplyEffectValues(const TEffectValues& Values);

// An embedded yarn record into Record. False after the "too recent" message
// (only the version was read; Record keeps its values). Then NmCount and
// CountText are set and Note emptied.
bool ReadEmbeddedYarn(TParamYarnImage& Record, TFabricReader& Reader);

// One text, Windows-1252, trailing blanks removed.
std::string ReadYarnText(TFabricReader& Reader);

// Writes the current drafting (threading, denting, empty dents) as a drafting
// blob: header "DFTFILEFORMAT" 6·T × 6·shafts, version 3, shafts, T, D, the
// threading, the dent markers four at a time, the empty dents.
void WriteDraftingBlob(platform::TStream& Stream);

} // namespace data
