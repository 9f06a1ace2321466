#pragma once
// High-resolution simulation output: a simulation picture far larger than the
// memory, held in a band picture file (simulation/BandPictureFile.h), printed
// onto a print job's painter within a memory budget and resampled to device
// pixels in tiles of 1024 × 1024 (the "anti-moire" pass), each tile on
// PrintThreadCount workers.
//
// Coordinates on the painter are device pixels. Every picture reaches the
// device as it is in the file: the files hold printer RGB already, so the
// tiles are drawn as plain device RGB, losslessly.
//
// All on the GUI thread; only the resampling of a tile runs on workers.

#include "imaging/Bitmap32.h"
#include "imaging/ZTypes.h"
#include "reports/FRx_Common.h"

#include <cstdint>
#include <string>
#include <vector>

class QImage;
class QPainter;

namespace reports {

// ---- settings ------------------------------------------------------------------
// (AlwaysCheckMemory and VeryHighQuality are the data side's settings.)
extern bool ReduceMemoryNeeds;     // the report object prints its file in chunks
extern bool ResamplePrintOutputs;  // the report object prints with the anti-moire pass
extern bool DisableOptimizations;  // the DIB printer sends pictures whole (Direct)
extern bool WindowsReduction;      // the DIB printer bands its output, no replication
extern bool PrinterCompression;    // the DIB printer replicates pixels CompressionRate × CompressionRate
extern int32_t CompressionRate;
extern int32_t PrintThreadCount;   // resampling workers (the processor count at start)
// Puts the settings above back to their start values.
void ResetHighResolutionSettings();

// The fixed budget, and the highest one taken from the free memory.
constexpr int64_t FixedPrintBudget = 100000000;
constexpr int64_t MaxPrintBudget = 1000000000;
constexpr int32_t AntiMoireTileSize = 1024;

// ---- the band picture file --------------------------------------------------------
// Width and height of a band picture file this output takes (each side).
constexpr int32_t MaxBandFileSide = 262144;

struct TBandFileInfo {
    int32_t Width = 0;
    int32_t Height = 0;  // rows, bottom row first in the file
    int64_t FileSize = 0;
};
// Checks FileName before a print job begins: "BM", pixel offset 54, info
// header 40, one plane, 32 bits, no compression, width and height from 1 to
// MaxBandFileSide, and at least 54 + W × H × 4 bytes. False with the reason in
// Error (a message of the active language) when it is not such a file.
bool CheckBandFile(const std::string& FileName, TBandFileInfo& Info, std::string& Error);
// The same on bytes held in memory (the header and the file's size).
bool CheckBandFileHeader(const uint8_t* Header, size_t Length, int64_t FileSize, TBandFileInfo& Info,
                         std::string& Error);

// ---- memory ------------------------------------------------------------------------
// The largest single block that can be allocated now, found bit by bit from
// bit 40 down to bit 20 (each candidate allocated and freed at once).
int64_t LargestAllocatableBlock();
// Gives freed heap memory back to the system.
void TrimWorkingSet();
// The reserve of "Memoire" in section "Simulation" of "Morvane.Ini" in the
// settings folder, in bytes (default 128 MB).
int64_t MemoryReserve();
// The budget of PrintBmpFileAntiMoire: FixedPrintBudget, or with
// AlwaysCheckMemory min(free memory, largest block) less the reserve, at most
// MaxPrintBudget, the available memory itself when the reserve leaves nothing.
int64_t AntiMoireBudget(bool CheckMemory, int64_t FreeMemory, int64_t LargestBlock, int64_t Reserve);
int64_t AntiMoireBudget();

// ---- plans ------------------------------------------------------------------------
// One pass of a file printed in several: Rows file rows (counted from the
// bottom row of the picture, from FirstFileRow) drawn into device rows
// DestTop .. DestBottom (bottom outside). A pass whose band is 0 device pixels
// high is read but not drawn.
struct TAntiMoirePass {
    int32_t FirstFileRow = 0;
    int32_t Rows = 0;
    int32_t DestTop = 0;
    int32_t DestBottom = 0;
};
// The passes of a Width × Height file within Budget bytes into device rows
// Top .. Bottom: one pass when the whole picture fits, else RowsPerPass rows
// per pass from the bottom up and the remaining rows into the top of the
// rectangle. A budget below one row reads one row per pass.
std::vector<TAntiMoirePass> AntiMoirePasses(int32_t Width, int32_t Height, int64_t Budget, int32_t Top,
                                            int32_t Bottom);

// One tile of the anti-moire pass: its device rectangle and the source
// rectangle of the picture resampled into it.
struct TAntiMoireTile {
    imaging::TRect Dest;
    imaging::TRect Source;
};
// Tiles of TileSize over Dest, column by column, for a SourceWidth ×
// SourceHeight picture (none when Dest or the picture is empty).
std::vector<TAntiMoireTile> AntiMoireTiles(const imaging::TRect& Dest, int32_t SourceWidth, int32_t SourceHeight,
                                           int32_t TileSize);

// ---- printing ----------------------------------------------------------------------
// Resamples Source onto Rect of Painter tile by tile (TileSize always 1024),
// with Lanczos under VeryHighQuality, else the draft resampler, on
// PrintThreadCount workers, and draws each tile pixel for pixel. Every pixel
// of Source becomes opaque. An empty Source shows the not-enough-memory
// message and draws nothing.
void PrintBitmapAntiMoire(QPainter& Painter, imaging::TBitmap32& Source, const imaging::TRect& Rect,
                          int32_t TileSize = AntiMoireTileSize);
// Prints the band picture file FileName into Rect (right column and bottom
// row outside) of Painter within AntiMoireBudget(). False after a message when
// the memory cannot be had (the page keeps the passes already drawn); raises
// when the file is not a band picture file or cannot be read in full.
bool PrintBmpFileAntiMoire(const std::string& FileName, const imaging::TRect& Rect, QPainter& Painter);
// The same with a budget of the caller's.
bool PrintBmpFileAntiMoire(const std::string& FileName, const imaging::TRect& Rect, QPainter& Painter,
                           int64_t Budget);

// Draws Picture smoothly scaled into Rect.
void DrawGraphicGdiPlus(QPainter& Painter, const imaging::TRect& Rect, const QImage& Picture);

// ---- the report object "3D Simulation" ----------------------------------------------
// Shows its preview picture on screen; on paper it prints the high-resolution
// band picture file Filename instead, through the memory and resampling
// settings above (DrawSimulationPicture).
class TfrxSimulView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(TfrxSimulView)
    TfrxSimulView();
    QString Filename;
    bool BackSide = false;
    bool OnlyOneRepeat = false;
    bool UseCustomBackGround = false;
    QColor CustomBackGroundColor = Qt::white;
    int Scale = 100;
    bool RemoveScisors = false;
    QString DesignCaption() const override { return QStringLiteral("3D Simulation"); }
    static frx::TfrxClassInfo ClassInfo();

protected:
    void DrawGraphic(QPainter& Canvas, const QRect& Place) override;

private:
    void DrawSimulationPicture(QPainter& Canvas, const QRect& Rect);
};

} // namespace reports

