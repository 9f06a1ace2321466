#pragma once
// The surface effects of a band as the band renderer calls them, in its fixed
// order. Each effect's own unit installs its entry here; an empty entry means
// the effect is not available and a band that has it switched on goes on
// without it. Every entry runs on the GUI thread and joins its workers before
// it returns.
//
// Also here: the tuft stamps and the tuft map that the driver makes for a
// fabric with tufts and that the band renderer stamps onto each band.

#include <cstdint>
#include <functional>
#include <vector>

#include "data/FabricModel.h"
#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"

namespace simulation {

// The economic view (a cheaper picture without the right-hand selvedge);
// nothing in the program switches it on.
extern bool EconomicOn;

struct TBandEffectHooks {
    // Wash-down on every pixel (WashDownAllYarns) or on the flagged yarns only:
    // Band, strength in percent, the band's first output row, the fabric's height.
    std::function<void(imaging::TBitmap32& Band, int32_t Strength, int64_t RowOffset, int64_t FabricHeight)> Delave;
    std::function<void(imaging::TBitmap32& Band, int32_t Strength, int64_t RowOffset, int64_t FabricHeight)>
        DelaveFlagged;
    // Hairs of the yarns that have them: the copy buffer, the band, pixels per
    // millimetre.
    std::function<void(imaging::TBitmap32& Effect, imaging::TBitmap32& Band, double PixelsPerMM, int64_t RowOffset)>
        Pile;
    // Felting: the band, the copy buffer, the chance out of 20, the radius in pixels.
    std::function<void(imaging::TBitmap32& Band, imaging::TBitmap32& Effect, int32_t Chance, int32_t Radius,
                       int64_t RowOffset)>
        Feutrage;
    // All-over pile: the copy buffer, the band, density out of 200, hair
    // length, scatter in pixels, pixels per millimetre.
    std::function<void(imaging::TBitmap32& Effect, imaging::TBitmap32& Band, int32_t Density, int32_t HairLength,
                       int32_t Scatter, double PixelsPerMM, int64_t RowOffset)>
        PileAllOver;
    // Sine waves on the flagged warp yarns (by the warp map) and weft yarns.
    std::function<void(imaging::TBitmap32& Band, const imaging::TDibImage& WarpMap, int64_t RowOffset)> WarpSineWaves;
    std::function<void(imaging::TBitmap32& Band, const imaging::TDibImage& WeftMap)> WeftSineWaves;
    // Over-printing with the over-print picture and its scales (picture
    // pixels per fabric pixel across and along).
    std::function<void(imaging::TBitmap32& Band, int64_t RowOffset, double ScaleX, double ScaleY)> SurImpression;
    // Pressure with the pressure picture and its scales.
    std::function<void(imaging::TBitmap32& Band, int64_t RowOffset, int32_t Strength, double ScaleX, double ScaleY)>
        Pressure;
    // Shadow of the fibre texture; the level's low byte is the strength.
    std::function<void(imaging::TBitmap32& Band, int32_t Level, int64_t RowOffset)> Shadow;
    // The economic view.
    std::function<void(imaging::TBitmap32& Band, int64_t RowOffset, int64_t FabricHeight)> Economic;
};
TBandEffectHooks& BandEffectHooks();

// ---- tufts --------------------------------------------------------------------------
// Stamp of tuft kind k, warp slot s and variant v at k × 256 + s × 16 + v
// (TuftStampCount entries when made, empty otherwise); byte 3 of a stamp pixel
// is its opacity.
constexpr int32_t TuftStampCount = 2560;
extern std::vector<imaging::TBitmap32> TuftStamps;
// [PicksInRepeat][ThreadingRepeat]: 1 where a tuft is stamped.
extern TMatrix TuftMap;

// Stamps the tufts of picks First - 20 .. End - 1 + 20 (within the laid picks)
// onto Band, whose first row is output row RowOffset. Nothing without stamps.
void DrawTufts(imaging::TBitmap32& Band, int32_t First, int32_t End, int64_t RowOffset);

} // namespace simulation
