#pragma once
// The state one fabric simulation shares between the driver (TDM::SimulateFabric),
// the layout, the band renderer, the effects and the outputs: what the caller
// sets before the call, the scale chosen by the driver, the size of the output
// and its bands. Every value is recomputed by each call; the ones the outputs
// and callers read afterwards keep the last call's value.
//
// GUI thread only, except that the renderer's workers read them while the
// driver waits for them.

#include <array>
#include <cstdint>
#include <vector>

#include "data/FabricModel.h"

namespace simulation {

// The 32-bit working pixel of yarn and simulation pictures: byte 0 L8
// (L × 2.55), byte 1 a8 (a + 128), byte 2 b8 (b + 128), byte 3 the yarn slot
// of the thread seen here (0..15 warp, 16..31 weft, 32 and above none) or an
// alpha value. As a 32-bit word (little-endian) L8 is the low byte; LabPixel
// and LabWhite (simulation/SimThreads.h) make them.
using TLabPixel = uint32_t;

// ---- set by the caller ----------------------------------------------------------
// What the call delivers: 0 the simulation window, 6 the yarn-file picture,
// 13 the printer, 3/14/15 and above 15 nothing; the others are outputs no
// command of the program asks for.
extern int32_t SimulationTarget;
// Dots per inch of the output; the driver may change it ("OptimizedDPI").
extern int32_t SimulationResolution;
// True after a call that was refused; cleared first by every call.
extern bool SimulationFailed;
// The band buffers are cleared with byte 3 = 200 instead of 255.
extern bool TransparentBackground;

// Start values of the data module.
// (SimulationZoom, the zoom factor, lives with the fabric model.)
extern int32_t PrintScalePercent;  // 100
extern bool ResampleSmooth;        // Lanczos when resampling the bands
extern int32_t SimulationStartEnd; // first end and pick of the main window's simulation
extern int32_t SimulationStartPick;

// The FloatEnds argument of the last call, for the weft-float shaping.
extern bool FloatEnds;

// ---- scale (set by the driver) ----------------------------------------------------
extern double ScreenPixelsPerMM;      // 150 / the screen calibration width
extern double InvZoom;                // 1 / zoom
extern int32_t YarnPixels;            // pixel size the yarn scale is built on
extern int32_t ThinnestYarn;          // slots: 0..15 warp, 16..31 weft (16 + slot)
extern int32_t ThickestYarn;
extern double ThinnestDiameter;       // millimetres
extern double ThickestDiameter;
extern int32_t DentPixelWidth;        // pixels of one finished dent (at least 1)
// PickPixelHeights (pixels of one pick per density zone) lives with the fabric model.
extern long double ExactDentPixelWidth;
extern std::array<long double, DensityZoneCount> ExactPickPixelHeights;
extern int32_t SeparatorPixels;       // round(DentPixelWidth × separator / 150)
extern long double FinishedDentsPerCm;                            // F
extern std::array<long double, DensityZoneCount> FinishedPicksPerCm; // G(zone)
extern bool WarpSplit;                // some warp / weft yarn in use is split
extern bool WeftSplit;
extern int32_t WarpRepeat;            // ends and picks of the simulated repeat
extern int32_t WeftRepeat;
extern int32_t EmptyDentsInRepeat;    // needle loom: empty dents of the threading repeat

// ---- output geometry ------------------------------------------------------------------
extern int64_t OutputWidth;           // pixels of the rendered fabric
extern int64_t OutputHeight;
extern int32_t DisplayWidth;          // size of the delivered picture where it differs
extern int32_t DisplayHeight;
extern float PrintWidth;              // millimetres, or inches for targets 1 and 15
extern float PrintHeight;
extern int64_t BandRows;              // rows of one band (at least 1)
extern int32_t BandCount;             // full bands
extern bool PartialLastBand;
extern int32_t LastBandRows;          // OutputHeight mod BandRows
extern std::vector<int32_t> BandFirstPick; // BandCount + 1 entries
extern std::vector<int32_t> BandLastPick;

// First end and pick of the current call.
extern int32_t FirstEnd;
extern int32_t FirstPick;

// ---- effect preparation (step 14 of the driver) ------------------------------------------
extern int32_t FeltingRadiusPixels;
extern int32_t AllOverPileScatterPixels;
extern std::vector<uint8_t> SineWaveBytes; // one Random(50) per column with the sine waves
// Picture pixels per fabric pixel of the over-print and pressure pictures,
// across and along (0: the effect does nothing).
extern double OverPrintScaleX, OverPrintScaleY;
extern double PressureScaleX, PressureScaleY;

} // namespace simulation
