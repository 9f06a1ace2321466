/*
 * Defines the shared simulation state declared in SimulationGlobals.h, each with its start value.
 * These values hold until the driver's first call overwrites them; after that, each variable keeps
 * what the last call left.
 */
#include "simulation/SimulationGlobals.h"

namespace simulation {

int32_t SimulationTarget = 0;
// Stays at 600 dots per inch until a caller or the driver sets another resolution.
int32_t SimulationResolution = 600;
bool SimulationFailed = false;
bool TransparentBackground = false;

int32_t PrintScalePercent = 100;
bool ResampleSmooth = true;
int32_t SimulationStartEnd = 0;
int32_t SimulationStartPick = 0;

bool FloatEnds = true;

double ScreenPixelsPerMM = 3.0;
double InvZoom = 1.0;
int32_t YarnPixels = 10;
int32_t ThinnestYarn = 0;
int32_t ThickestYarn = 0;
double ThinnestDiameter = 0;
double ThickestDiameter = 0;
// Starts at 1, so the rule of at least one pixel per dent holds before the driver picks a scale.
int32_t DentPixelWidth = 1;
long double ExactDentPixelWidth = 1;
std::array<long double, DensityZoneCount> ExactPickPixelHeights{};
int32_t SeparatorPixels = 0;
long double FinishedDentsPerCm = 0;
std::array<long double, DensityZoneCount> FinishedPicksPerCm{};
bool WarpSplit = false;
bool WeftSplit = false;
int32_t WarpRepeat = 1;
int32_t WeftRepeat = 1;
int32_t EmptyDentsInRepeat = 0;

int64_t OutputWidth = 0;
int64_t OutputHeight = 0;
int32_t DisplayWidth = 0;
int32_t DisplayHeight = 0;
float PrintWidth = 0;
float PrintHeight = 0;
// Starts at 1, so the rule of at least one row per band holds even before any call sizes the
// bands.
int64_t BandRows = 1;
int32_t BandCount = 0;
bool PartialLastBand = false;
int32_t LastBandRows = 0;
std::vector<int32_t> BandFirstPick;
std::vector<int32_t> BandLastPick;

int32_t FirstEnd = 0;
int32_t FirstPick = 0;

int32_t FeltingRadiusPixels = 0;
int32_t AllOverPileScatterPixels = 0;
std::vector<uint8_t> SineWaveBytes;
double OverPrintScaleX = 0, OverPrintScaleY = 0;
double PressureScaleX = 0, PressureScaleY = 0;

} // namespace simulation
