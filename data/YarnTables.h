#pragma once
// The warp and weft yarn tables the simulation weaves from, and the pictures
// of their yarns.
//
// Every yarn of a fabric lives in one TParamYarnImage record of WarpYarns or
// WeftYarns ([colourway][slot]). A record holds the yarn's parameters and its
// pictures; with the low-memory storage on, the pictures live between
// simulations only as compressed temporary files whose names the record keeps.
//
// GUI thread only; the rendering threads read the pictures without locks while
// nothing writes the tables.

#include "imaging/Dib.h"
#include "platform/Stream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imaging {
class TZBitmap;
}

namespace data {

using imaging::TDibImage;

constexpr int YarnColorwayCount = 100;
constexpr int YarnSlotCount = 256;   // slots of a colourway in the tables
constexpr int UsedYarnSlots = 16;    // slots that carry yarns
constexpr int ClearedYarnSlots = 32; // slots whose pictures are freed
constexpr int YarnColorSlotCount = 10;
constexpr int YarnMaterialCount = 10;
// Widest picture GenerateYarnPicture makes (pixels).
constexpr int32_t MaxGeneratedYarnWidth = 60000;

struct TYarnMaterial {
    std::string Name;
    int32_t Share = 0; // percent
};

struct TParamYarnImage {
    bool Generated = false;
    uint8_t YarnType = 0;
    float CountValue = 0;
    int32_t CountUnit = 0; // 0 Nm, 1 Tex, 2 Decitex, 3 Denier, 4 Ne
    int32_t Plies = 1;
    int32_t Twist = 0;
    uint8_t TwistDirection = 0;
    std::array<int32_t, YarnColorSlotCount> ColorRepeats{};
    std::array<uint32_t, YarnColorSlotCount> Colors{}; // L8, a8, b8, 255 (L8 the low byte)
    bool LimitRelief = false;
    bool LimitRoundness = false;
    int32_t Relief = 0;
    int32_t Roundness = 0;
    bool FibreLines = false;
    int32_t MottleSize = 0;
    int32_t MottleSpacing = 0;
    bool Fades = false;
    int32_t FadeWave = 0;
    int32_t MulticolourRepeat = 0;
    int32_t SpaceRepeat = 0;
    int32_t MulticolourRandomMax = 0;
    int32_t Irregularity = 0;
    int32_t IrregularityLength = 0;
    int32_t MaterialCount = 1;
    std::array<TYarnMaterial, YarnMaterialCount> Materials{};
    std::unique_ptr<TDibImage> Picture;
    std::unique_ptr<TDibImage> TopPicture, BottomPicture;
    std::unique_ptr<TDibImage> Picture32; // copy of Picture for the resamplers
    double Diameter = 0;                  // millimetres, set by the simulation
    long double NmCount = 0;
    long double MaterialFactor = 0;
    bool Split = false;
    int64_t Price = 0; // ten-thousandths
    int32_t DiameterVariation = 0;
    int32_t HairLength = 0;
    int32_t HairDensity = 0;
    int32_t BodyTop = 0, BodyBottom = 19;
    int32_t ColorCount = 1;
    std::string CountText;
    std::string Note;
    std::array<uint8_t, 3> AverageLab{};
    std::string PictureTempName, TopTempName, BottomTempName;
    int32_t Extra1 = 0, Extra2 = 0, Extra3 = 0;
};

// One table: [colourway][slot]. Each colourway is made on its first use and
// then receives the table's row fill (the default yarns), so that a table
// costs nothing until a colourway is looked at.
class TYarnTable {
public:
    using TRow = std::array<TParamYarnImage, YarnSlotCount>;
    TRow& operator[](int Colorway);
    // The colourway when it has been made, else nullptr (makes nothing).
    TRow* Existing(int Colorway);
    bool Allocated() const { return !rows_.empty(); }
    // Frees every colourway and forgets the row fill.
    void Release()
    {
        rows_.clear();
        fill_ = nullptr;
    }
    // Fill applies Fill to the colourways made so far and to every one made later.
    void SetRowFill(std::function<void(TRow&)> Fill);
    int MadeRows() const;

private:
    std::vector<std::unique_ptr<TRow>> rows_;
    std::function<void(TRow&)> fill_;
};

extern TYarnTable WarpYarns;
extern TYarnTable WeftYarns;
// Display colour of each yarn, 32-bit RGB with red in the low byte.
extern std::array<std::array<uint32_t, 32>, YarnColorwayCount> WarpYarnColors;
extern std::array<std::array<uint32_t, 32>, YarnColorwayCount> WeftYarnColors;
// The yarn file each slot was loaded from.
extern std::array<std::array<std::string, 32>, YarnColorwayCount> WarpYarnFiles;
extern std::array<std::array<std::string, 32>, YarnColorwayCount> WeftYarnFiles;

// LowMemoryYarnStorage and MappedYarnPictures are settings (data/Settings.h);
// the main window's hand-over of its yarn clears LowMemoryYarnStorage.
// While set, RestoreYarnPictures shows no message.
extern bool SilentYarnRestore;

// ---- counts --------------------------------------------------------------------
// The count in Nm divided by the plies (plies below 1 count as 1); 0 for a
// count of 0 or below or an unknown unit.
long double YarnNmCount(long double Count, int32_t Unit, int32_t Plies);
// "Nm 40", "20 Tex/2" and so on, the number formatted from Count.
std::string YarnCountText(long double Count, int32_t Unit, int32_t Plies);

// ---- records -------------------------------------------------------------------------
void InitYarnFromCount(TParamYarnImage& Record, int32_t Unit, int32_t Plies, uint32_t Color,
                       const std::string& Material, long double Count);
// Fills slots 0 to 15 of every colourway of both tables with default yarns of
// 40 Nm cotton, one random colour per slot shared by warp and weft, which
// WarpYarnColors and WeftYarnColors take too. The colours are drawn now; a
// colourway receives its yarns when it is first used.
void InitDefaultYarns();

// ---- picture blocks and temporary pictures --------------------------------------------
// Int32 N, then N bytes of zlib data holding Int32 1, width, height and the
// bottom-up 32-bit pixels.
void WriteYarnPictureBlock(TDibImage& Picture, platform::TStream& Stream);
// With Raw the N bytes are the uncompressed record. Raises platform::EReadError
// on a block that does not fit.
void ReadYarnPictureBlock(TDibImage& Picture, platform::TStream& Stream, bool Raw);
// A new temporary file holding Picture as one block; "" when none could be made.
std::string StoreYarnPictureTemp(TDibImage& Picture);
// False when the file does not exist or does not hold a valid block.
bool LoadYarnPictureTemp(TDibImage& Picture, const std::string& FileName);
// PNG block of older yarn files: an unreadable PNG shows a message and leaves
// Picture as it was.
void ReadPngYarnPicture(TDibImage& Picture, platform::TStream& Stream);

// ---- pictures of the records ------------------------------------------------------------
// Separates body and margins of Record.Picture by BodyTop/BodyBottom. Rows out
// of the picture are not trusted: an impossible body keeps the picture whole.
void SplitYarnPicture(TParamYarnImage& Record);
void FreeYarnPictures(bool DeleteTempFiles, bool KeepColorway0);
// Frees the simulation's scaled yarn pictures; installed by the simulation.
extern std::function<void()> FreeSimulationYarnPictures;
// Recreates the pictures of the used slots of the current colourways from
// their temporary files. On failure: Index is the slot, IsWarp true for a warp
// slot.
bool RestoreYarnPictures(int32_t& Index, bool& IsWarp);
// Source copied into Target, then random pixels moved by up to Radius.
void ScrambleDibPixels(TDibImage& Source, TDibImage& Target, int32_t Radius, int32_t Chance);
void GenerateYarnPicture(TParamYarnImage& Record, TDibImage& Picture);
// New pictures from the record's parameters; Rgb is the display colour.
void RebuildYarnPicture(TParamYarnImage& Record, uint32_t& Rgb);
// Stores the record's pictures as temporary files and frees them (low-memory
// storage); a margin without image clears its name.
void StoreRecordPictures(TParamYarnImage& Record);
// Deletes the record's temporary files and clears their names.
void DeleteRecordTempFiles(TParamYarnImage& Record);
// A new 32-bit picture (mapped when MappedYarnPictures).
std::unique_ptr<TDibImage> NewYarnPicture();
// Target := a copy of Source (size, format, palette, pixels); false when
// Source holds no image.
bool CopyDibPicture(TDibImage& Source, TDibImage& Target);

void CopyZBitmap(imaging::TZBitmap& Source, imaging::TZBitmap& Target);
void CopyZBitmapBits(imaging::TZBitmap& Source, imaging::TZBitmap& Target);

} // namespace data
