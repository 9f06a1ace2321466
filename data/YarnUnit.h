#pragma once
// The colour slots, chiné tables, component yarns and pictures of the current
// yarn, and the texture routines that draw yarn pictures.
//
// Pictures are 32-bit bottom-up TDibImage objects whose rows are counted from
// the top; each pixel holds byte 0 L8, byte 1 a8, byte 2 b8, byte 3 alpha (255
// yarn, 0 background). As a 32-bit number L8 is the low byte. Columns wrap: a
// routine that places a pixel at column x writes it at x modulo the width.
//
// Everything here runs on the GUI thread and is not re-entrant: the routines
// share the chiné tables and the pictures below.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imaging {
class TDibImage;
}
namespace colour {
class TCMProfile;
}

namespace yarn {

using imaging::TDibImage;

// One colour slot: three Lab pixels, lightest first.
struct TYarnColorSlot {
    uint32_t Light = 0; // Base with L8 raised by the relief, capped at 255
    uint32_t Base = 0;  // the colour chosen by the user, alpha 255
    uint32_t Dark = 0;  // Base with L8 lowered by the relief, floored at 0
};

constexpr int YarnSlotCapacity = 32;   // size of the slot tables
constexpr int MainWindowSlotCount = 10; // slots the main window offers
constexpr int YarnStripHeight = 20;    // rows of a yarn picture drawn from slots

// ---- state ---------------------------------------------------------------------
extern std::array<TYarnColorSlot, YarnSlotCapacity> YarnColors;
extern std::array<int32_t, YarnSlotCapacity> YarnColorRepeats;
extern std::array<std::string, YarnSlotCapacity> YarnColorNames;
extern int32_t YarnColorCount; // slots in use
extern int32_t YarnContrast;   // the relief of the shades
extern std::array<uint8_t, 3> YarnMeanLab;

extern std::vector<std::vector<int32_t>> ChineRows; // [row][slot]
extern int32_t ChineRowCount;
extern std::vector<TYarnColorSlot> ChinePool;
extern int32_t ChinePoolCount;
extern int32_t ChineSquareSize;

// Set by the data module at start-up; not owned here.
extern colour::TCMProfile* YarnDisplayProfile;
extern colour::TCMProfile* YarnPrinterProfile;

// Jaspé: the component yarn of each slot, its working copy (upside down for a Z
// twist) and the twist stored with it (0 S, 1 Z, 2 none).
extern std::array<std::unique_ptr<TDibImage>, MainWindowSlotCount> ComponentYarnImages;
extern std::array<std::unique_ptr<TDibImage>, MainWindowSlotCount> ComponentYarnTextures;
extern std::array<int32_t, MainWindowSlotCount> ComponentYarnTwist;

extern std::string YarnFileName;
extern std::unique_ptr<TDibImage> CurrentYarnPicture;  // the yarn picture
extern std::unique_ptr<TDibImage> ExportYarnPicture;   // copy kept for the ".y2t" export
extern std::unique_ptr<TDibImage> WizardYarnPicture;   // made by the textured or fancy wizard
extern std::unique_ptr<TDibImage> TextureSourcePicture; // the scanned picture of a textured yarn

// ---- shades ----------------------------------------------------------------------
// L8 (the low byte) raised or lowered by Amount, clamped to 0..255; other bytes kept.
inline uint32_t LighterPixel(uint32_t Color, int32_t Amount)
{
    // 64-bit, so that any Amount (and its negation) clamps instead of wrapping.
    int64_t v = static_cast<int64_t>(Color & 0xFFu) + Amount;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    return (Color & 0xFFFFFF00u) | static_cast<uint32_t>(v);
}
inline uint32_t DarkerPixel(uint32_t Color, int32_t Amount)
{
    int64_t v = static_cast<int64_t>(Color & 0xFFu) - Amount;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    return (Color & 0xFFFFFF00u) | static_cast<uint32_t>(v);
}

// A slot made from a base colour and a relief; the base gets alpha 255.
TYarnColorSlot MakeYarnColorSlot(uint32_t Base, int32_t Relief);
// Packs Lab bytes and alpha into a pixel.
inline uint32_t LabPixel(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t Alpha = 255)
{
    return static_cast<uint32_t>(L8) | (static_cast<uint32_t>(a8) << 8) |
           (static_cast<uint32_t>(b8) << 16) | (static_cast<uint32_t>(Alpha) << 24);
}

// ---- texture routines ------------------------------------------------------------
// Twisted sections: Len columns from X, each row y shifted by round(Slope * y),
// the body light in the top third, dark in the bottom third, with the twist
// stripes of width min(round(Len / 3), 2 * round(H / 3)). Only rows that exist
// in the picture are drawn.
void DrawTwistedSection(TDibImage& Picture, int32_t X, int32_t Len, float Slope, int32_t Slot,
                        int32_t H);
// The same with the colours sampled from ComponentYarnTextures[Slot].
void DrawTwistedTextureSection(TDibImage& Picture, int32_t X, int32_t Len, float Slope,
                               int32_t Slot, int32_t H);
// A twisted section blending from SlotFrom's base colour to SlotTo's.
void DrawTwistedGradientSection(TDibImage& Picture, int32_t X, int32_t Len, float Slope,
                                int32_t SlotTo, int32_t SlotFrom, int32_t H);
// Untwisted sections: no slope and no stripes.
void DrawStraightSection(TDibImage& Picture, int32_t X, int32_t Len, int32_t Slot, int32_t H);
void DrawGradientSection(TDibImage& Picture, int32_t X, int32_t Len, int32_t SlotTo,
                         int32_t SlotFrom, int32_t H);
// Lightens and darkens the twist stripes of a section already drawn; Mode 2
// (no twist) leaves the middle rows alone.
void ShadeTwistStripes(TDibImage& Picture, int32_t X, int32_t Len, float Slope, int32_t Mode,
                       int32_t H);

// Chiné: squares of side Size, or slanted one-pixel fibres, coloured from ChinePool.
void DrawChineSquares(TDibImage& Picture, int32_t X, int32_t Len, int32_t Size);
void DrawChineLines(TDibImage& Picture, int32_t X, int32_t Len, float Slope, int32_t Size,
                    int32_t H);

// Byte-wise blend of A towards B at step i of n (n below 1 counts as 1); alpha 255.
uint32_t BlendColor(uint32_t A, uint32_t B, int32_t i, int32_t n);

// The per-row colour counts of a chiné yarn (from the slots in use). False,
// with the tables left empty, when the spacing asks for more rows than
// MaxChineRows.
bool BuildChineRows(int32_t Spacing);
constexpr int64_t MaxChineRows = 1000000;
// Number of rows BuildChineRows would make for the slots in use.
int64_t ChineRowCountFor(int32_t Spacing);
// ChinePool := each slot in use repeated by its count in row Row of ChineRows.
void FillChinePool(int32_t Row);

// ---- finishing routines -------------------------------------------------------
void MirrorYarnPicture(TDibImage& Picture);
// Roundness A: rows darkened away from the middle; Shiny shades a 20-row strip
// from the values of its top row.
void ShadeRoundness(TDibImage& Picture, int32_t A, bool Shiny);
// Stretches the picture into Count sections of random lengths around its width
// (amplitude P percent), at most MaxIrregularYarnWidth pixels in all; Count
// returns the number of sections used.
void ApplyLengthIrregularity(TDibImage& Picture, int32_t P, int32_t& Count);
constexpr int64_t MaxIrregularYarnWidth = 60000;
// Half a sine wave of brightness (A percent) over the yarn pixels.
void AddSineBrightness(TDibImage& Picture, int32_t A);
// Target := Source with about Amount in 20 pixels taken from a random
// neighbour within Radius.
void ScatterPixels(TDibImage& Source, TDibImage& Target, int32_t Radius, int32_t Amount);

// Releases the chiné tables, the names and the file name (program end).
void FinalizeYarnUnit();

} // namespace yarn
