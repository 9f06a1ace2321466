#pragma once
// The yarn file (".fil") and the component-yarn file (".y2t").
//
// A yarn file is read into a TYarnFileData first and only then put into the
// yarn model, so that a file that fails to read leaves the current yarn as it
// was. Writing goes the other way: the model is collected into a
// TYarnFileData, which is written. The hand-over stream for the simulation is
// the same layout, cut after the yarn-dyed byte.

#include "imaging/Dib.h"
#include "platform/Stream.h"
#include "data/YarnModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace yarn {

constexpr uint8_t YarnFileVersion = 21;
constexpr const char* YarnFileFormatWord = "FILFILEFORMAT";

// Everything a yarn file holds. Texts are UTF-8 here, ANSI in the file.
struct TYarnFileData {
    uint8_t Version = YarnFileVersion;
    uint8_t ColorSpace = 1;       // 1 Lab, 0 an RGB yarn of old files
    uint32_t MeanColor = 0;       // screen colour, red in the low byte
    std::array<uint8_t, 3> MeanLab{};
    // The two previews as complete BMP files (kept as bytes: readers drop them).
    std::vector<uint8_t> SmallPreview, LargePreview;
    bool ForSimulation = false;
    std::string MaterialCode, ColorCode, Description;
    uint8_t YarnType = 0;
    uint8_t TwistDirection = 0;   // 0 S, 1 Z, 2 none
    float Count = 24;
    int32_t CountUnit = 0;
    int32_t Plies = 1;
    float MaterialFactor = 14;
    int32_t Twist = 400;
    int32_t IrregularityAmplitude = 0;
    int32_t IrregularitySections = 20; // the editors' defaults: a default record reads back

    int32_t DiameterVariation = 0;
    int32_t Relief = 25;
    struct TCompositionRow {
        int32_t Percent = 100;
        std::string Material;
    };
    std::vector<TCompositionRow> Composition;
    int64_t Price10000 = 0;       // price x 10,000
    int32_t Roundness = 0;
    int32_t HairLength = 0;
    int32_t HairDensity = 0;
    int32_t TopRow = 0, BottomRow = 19;
    uint8_t SpaceDyeRepeat = 5, MulticolourRepeat = 3, MulticolourRandomMax = 5;
    bool Washable = false;
    struct TSlot {
        uint8_t L8 = 0, a8 = 128, b8 = 128;
        uint8_t Repeat = 1;
        std::string Name;
    };
    std::vector<TSlot> Colors;
    int32_t ChineSquareSize = 1;
    int32_t ChineSpacing = 1;
    bool OrientedFibres = false;
    std::array<std::string, 16> Technical;
    bool YarnDyed = false;
    // Absent in the hand-over form.
    std::unique_ptr<TDibImage> Picture;
    // Type tails.
    std::vector<std::unique_ptr<TDibImage>> ComponentPictures; // jaspé, one per slot
    std::unique_ptr<TDibImage> TextureSource;                   // texture and fancy
    std::vector<TSpaceDyeSection> SpaceDye;
    long double SlubCount = 10;
    int32_t SlubContrast = 4;
    std::vector<TSlubSection> Slub;
    int32_t Prewash = 0;
};

// Why a yarn stream was refused.
enum class TYarnReadError { None, NotAYarnFile, NewerVersion, Damaged };

// Reads a yarn stream from its present position. Every count, length and size
// is checked against the bytes that remain; on failure Data is unspecified and
// Error says why (Damaged with Detail for a file that ends inside a field or
// holds an impossible value).
bool ReadYarnFileData(platform::TStream& Stream, TYarnFileData& Data, TYarnReadError& Error,
                      std::string& Detail);

// Writes Data in the yarn-file layout (always version 21). With
// Data.ForSimulation the stream stops after the yarn-dyed byte.
void WriteYarnFileData(platform::TStream& Stream, const TYarnFileData& Data);

// The model's present yarn as file data (pictures are copies). ForSimulation
// chooses the hand-over form: zero-filled previews and no pictures.
void CollectYarnFileData(TYarnFileData& Data, bool ForSimulation);
// Puts file data into the model (editors, grids, slots, pictures, tables).
void ApplyYarnFileData(TYarnFileData& Data);

// ---- the main window's operations -------------------------------------------
// Writes the current yarn to Stream: the hand-over form while
// WritingForSimulation, else the file form.
void WriteYarnStream(platform::TStream& Stream);
// Hands the current yarn to the data module: written in the hand-over form,
// then read into warp and weft yarn 0 of colourway 0; Scissor becomes the
// scissor setting. Each failed read shows a message.
void RunYarnSimulation(bool Scissor);
// Saves the current yarn through a temporary file, so that a failed save keeps
// the old file. False after a message.
bool SaveYarnFile(const std::string& FileName);
// Reads a yarn file into the model and rebuilds the picture. False after a
// message; the model is then as it was (but for the two automatic-limit
// switches, which are cleared, and the file name, which is taken).
bool OpenYarnFile(const std::string& FileName);
// The same from a stream, without the rebuild when Rebuild is false.
bool OpenYarnStream(platform::TStream& Stream, bool Rebuild);

// Renders the fabric preview of a yarn file; set by the simulation. Returns
// nullptr (or raises) when it cannot, and the built-in previews are written.
extern std::function<std::unique_ptr<TDibImage>()> RenderYarnFilePreview;
// When that render raises: the colour-and-weave thumbnail of the fabric in its
// place (set by the reports); nullptr or a raise when it cannot be made.
extern std::function<std::unique_ptr<TDibImage>()> RenderColorAndWeavePreview;
// Called with the file name after a yarn file was opened or saved (the main
// window shows it in the status bar and the recent-files menu).
extern std::function<void(const std::string& FileName)> YarnFileNameChanged;

// ---- picture blocks -----------------------------------------------------------
// The raw picture record: Int32 1, width, height, bottom-up 32-bit pixels.
void WriteDibRaw(TDibImage& Picture, platform::TStream& Stream);
// Raises EReadError on a record that does not fit.
void ReadDibRaw(TDibImage& Picture, platform::TStream& Stream);
// The picture block of version 14 and later: Int32 size, then the raw record,
// deflated unless Raw.
void WriteYarnPicture(TDibImage& Picture, platform::TStream& Stream, bool Raw);
void ReadYarnPicture(TDibImage& Picture, platform::TStream& Stream, bool Raw);
// The PNG picture block of versions 5 to 13: the stream is left right behind
// the PNG. Raises EReadError on a broken PNG.
void LoadPngToDib(TDibImage& Picture, platform::TStream& Stream);

// Picture budget of a yarn file, checked before any picture memory is taken.
// The builder's widest yarn is 500,000 x 20 pixels and a fancy yarn's source
// is a photograph, so no real yarn nears these; a crafted file of tiny
// compressed blocks cannot make the reader take gigabytes.
constexpr int64_t MaxYarnFilePicturePixels = int64_t(24) << 20;  // one picture
constexpr int64_t MaxYarnFileTotalPixels = int64_t(48) << 20;    // all pictures of a file
// Deflate never packs more than 1032 bytes into one: a compressed block that
// claims more than that ratio of its size is damaged before it is inflated.
constexpr int64_t MaxDeflateRatio = 1032;

// Other bounds of what a yarn file may hold.
constexpr int32_t MaxSectionLength = 100000; // space-dye and slub sections, mm

// ---- mean colour -----------------------------------------------------------------
void AverageYarnColorLab(TDibImage* Picture, int32_t ColorCount, int32_t YarnType, uint8_t& L8,
                         uint8_t& a8, uint8_t& b8);
uint32_t AverageYarnColorRGB(TDibImage* Picture, int32_t ColorCount, int32_t YarnType);

// ---- component yarns (".y2t") ------------------------------------------------------
bool SaveComponentYarn(const std::string& FileName, int32_t TwistDirection);
bool LoadComponentYarn(const std::string& FileName, int32_t Index);

} // namespace yarn
