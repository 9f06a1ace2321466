#pragma once
// The brightness and colour effects of a rendered band: over-printing (a
// printed design laid over chosen yarns), pressure (a grey map pressed into
// the fabric), shadow (the fibre texture darkening and lightening the fabric)
// and sine waves (waved brightness on chosen yarns). Over-printing, pressure
// and shadow have an inline and a banded form, which give the same pixels.
//
// The program has no loader of the over-print and pressure pictures: they are
// set through this interface only (and by the tests).
//
// InstallSurfaceEffects registers these effects, wash-down, the economic view
// and felting with the band renderer.

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"
#include "simulation/SimThreads.h"

namespace simulation {

// ---- settings and pictures -------------------------------------------------------------

// Yarns that receive the over-print when tufts are off (all on).
extern std::array<bool, 16> OverPrintWarpYarns;
extern std::array<bool, 16> OverPrintWeftYarns;
// The over-print picture (byte 3 its opacity) and the size it stands for in
// millimetres across and along the fabric.
extern imaging::TBitmap32 OverPrintPicture;
extern double OverPrintWidthMM, OverPrintHeightMM;
// The pressure picture (8-bit grey) and its size in millimetres.
extern imaging::TDibImage PressurePicture;
extern double PressureWidthMM, PressureHeightMM;
// The grey level of the pressure picture that leaves L unchanged.
extern uint8_t PressureReference;

// Picture pixels per fabric pixel: (picture pixels / millimetres) over the
// fabric's pixels per millimetre. 0 when any of them is not a positive finite
// number (the effect then does nothing).
double PictureScale(int32_t PicturePixels, double PictureMM, long double FabricPixelsPerMM);

// ---- over-printing ----------------------------------------------------------------------

// w = ((Opacity + 1) × P's byte 3) shr 8 (Opacity taken in 0..255); w = 0
// gives T; otherwise each of bytes 0..2 is ((P × w + 128) shr 8) + ((T ×
// (255 − w) + 128) shr 8) and byte 3 is 0.
uint32_t BlendPixel(uint32_t P, uint32_t T, int32_t Opacity);

// The blend table: 256 entries of two 32-bit values, both i × 65,537 for entry
// i, built when the unit starts and freed when it ends (empty between
// FreeBlendTable and the next InitBlendTable).
void InitBlendTable();
void FreeBlendTable();
const std::array<std::array<uint32_t, 2>, 256>* BlendTable();

// A picture laid over a band: the columns and rows of the picture that band
// column x and band row y read, round(x × ScaleX) and round((y + RowOffset) ×
// ScaleY), each modulo the picture's side.
struct TPictureGrid {
    std::vector<int32_t> Columns;
    std::vector<int32_t> Rows;
    bool Empty() const { return Columns.empty() || Rows.empty(); }
};
TPictureGrid PictureGrid(int32_t PictureWidth, int32_t PictureHeight, int32_t BandWidth, int32_t BandHeight,
                         int64_t RowOffset, double ScaleX, double ScaleY);

struct TSurImpressionJob {
    const imaging::TBitmap32* Picture = nullptr;
    TPictureGrid Grid;
    int32_t Opacity = 0;
    bool EveryPixel = false;          // tufts on
    std::array<bool, 32> Flagged{};   // slots 0..15 warp, 16..31 weft
};
void SurImpressionRows(imaging::TBitmap32& Band, const TSurImpressionJob& Job, int32_t First, int32_t Last);

class TSurImpressionThread : public TSimWorker {
public:
    TSurImpressionThread(imaging::TBitmap32* Band, const TSurImpressionJob* Job, int32_t First, int32_t Last)
        : Band(Band), Job(Job), First(First), Last(Last)
    {
    }
    void Execute() override;
    imaging::TBitmap32* Band;
    const TSurImpressionJob* Job;
    int32_t First, Last;
};

// Over-printing of Band with Picture: a picture pixel whose byte 3 is above 20
// is blended (BlendPixel, OverPrintOpacity) over the band pixel, when tufts are
// on over every pixel, otherwise over the pixels of the yarns flagged in
// OverPrintWarpYarns and OverPrintWeftYarns.
void SurImpressionEffect(const imaging::TBitmap32& Picture, imaging::TBitmap32& Band, int64_t RowOffset,
                         double ScaleX, double ScaleY);

// ---- pressure -------------------------------------------------------------------------

// L moved by the grey g against Reference: with s = Strength × 82, L + ((g −
// Reference) × s shr 13) above the reference, L − ((Reference − g) × s shr 13)
// otherwise, kept in 0..255; the other bytes kept.
uint32_t PressPixel(uint32_t Pixel, uint8_t Grey, uint8_t Reference, int32_t Strength);

struct TPressureJob {
    const imaging::TDibImage* Picture = nullptr; // 8 bits
    TPictureGrid Grid;
    int32_t Strength = 0;
    uint8_t Reference = 0;
};
void PressureRows(imaging::TBitmap32& Band, const TPressureJob& Job, int32_t First, int32_t Last);

class TPressureThread : public TSimWorker {
public:
    TPressureThread(imaging::TBitmap32* Band, const TPressureJob* Job, int32_t First, int32_t Last)
        : Band(Band), Job(Job), First(First), Last(Last)
    {
    }
    void Execute() override;
    imaging::TBitmap32* Band;
    const TPressureJob* Job;
    int32_t First, Last;
};

// Pressure of PressurePicture on Band.
void PressureEffect(imaging::TBitmap32& Band, int64_t RowOffset, int32_t Strength, double ScaleX, double ScaleY);

// ---- shadow ------------------------------------------------------------------------------

// The grey of the shadow texture that leaves L unchanged.
constexpr uint8_t ShadowNeutral = 170;

struct TShadowJob {
    const imaging::TDibImage* Texture = nullptr; // 8 bits
    int32_t Strength = 0;                        // the level's low byte
    int64_t RowOffset = 0;
};
void ShadowRows(imaging::TBitmap32& Band, const TShadowJob& Job, int32_t First, int32_t Last);

class TShadowThread : public TSimWorker {
public:
    TShadowThread(imaging::TBitmap32* Band, const TShadowJob* Job, int32_t First, int32_t Last)
        : Band(Band), Job(Job), First(First), Last(Last)
    {
    }
    void Execute() override;
    imaging::TBitmap32* Band;
    const TShadowJob* Job;
    int32_t First, Last;
};

// Shadow of the fibre texture (FiberPicture) on Band: the texture's grey at
// column x mod its width, row (y + RowOffset) mod its height, pressed in as
// PressPixel does with reference 170 and the strength Level's low byte.
void ShadowEffect(imaging::TBitmap32& Band, int32_t Level, int64_t RowOffset);

// ---- sine waves -----------------------------------------------------------------------

// Waves on the pixels of warp yarns flagged in SineWarpYarns: the warp map
// gives each pixel's end, the driver's random byte r[k] (SineWaveBytes) its
// phase; k advances on every yarn pixel of an end that is not flagged. L' =
// round(sin((100 − r[k]) / 100 × SinePeriod / 100 × output row) ×
// SineAmplitude + L), kept in 0..255. Nothing when no warp yarn is flagged.
void WarpSineWaves(imaging::TBitmap32& Band, const imaging::TDibImage& WarpMap, int64_t RowOffset);
// Waves on the pixels of weft yarns flagged in SineWeftYarns: one random byte
// per row, whose index (wrapping at the number of columns) advances after a
// row that holds weft but none of a flagged yarn. L' = round(sin(SinePeriod /
// 100 × x × (100 − r) / 100) × SineAmplitude + L). Nothing when no weft yarn is
// flagged.
void WeftSineWaves(imaging::TBitmap32& Band, const imaging::TDibImage& WeftMap);

// ---- installation ------------------------------------------------------------------------

// Fills the band renderer's dispatchers of wash-down, felting, sine waves,
// over-printing, pressure, shadow and the economic view. InstallSimulationOutputs
// calls it.
void InstallSurfaceEffects();

} // namespace simulation
