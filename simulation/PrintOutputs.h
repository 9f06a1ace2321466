#pragma once
// The outputs of a simulation that go to files, printers, reports and exports
// (every target but the simulation window and the yarn-file picture):
//
//   1  multi-page print: "multi.bmp", printed over several pages
//   2  banded print of the working buffer (nothing rendered)
//   4  report picture: the band picture file PrintFileName, an optional
//      preview into ReportPicture, the irregular waves
//   5  report screen picture into the two report bitmap slots, alternately
//   7  the print area at screen size into ReportAreaPicture
//   8  CIELab TIFF into ExportFileName
//   9  high-resolution export through the band picture file "multi.bmp"
//   10 direct print of PrintFileName centred on one page
//   11 picture file of 1,200 pixels into ExportFileName
//   12 high-resolution export resampled band by band
//   13 printer: the band picture file PrintFileName in printer RGB, handed to
//      the print routine
//
// A band picture file (BandPictureFile.h) is deleted when a band or a write
// fails: nothing partial is printed or left behind, and the exception goes on
// to the driver's caller. The printing routines belong to the printing layer,
// which installs them in SimulationPrintHooks(); until it has, target 13
// leaves its file for the caller and targets 1, 2 and 10 raise
// SIM_PRINT_MISSING before rendering anything.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"

namespace simulation {

// ---- files and pictures ------------------------------------------------------------------

// The band picture file of the last target 4, 10 or 13: the temporary folder
// + "JQW" + Random(65000) + "-" + Random(65000) + ".bmp", created exclusively.
extern std::string PrintFileName;
// The file targets 8, 9, 11 and 12 write (its extension chooses the format).
extern std::string ExportFileName;

// Target 4's picture for the report, created (empty) by the report code
// before the call; nullptr leaves it out.
extern std::unique_ptr<imaging::TDibImage> ReportPicture;
// Target 5's two report bitmaps: the first receives the picture when it is
// empty, else the second is replaced.
extern std::array<imaging::TBitmap32, 2> ReportBitmaps;
// Target 7's picture of the print area at screen size (32 bits, bottom-up).
extern std::unique_ptr<imaging::TDibImage> ReportAreaPicture;

// The report's wishes for targets 4, 9 and 12.
extern bool ReportPreview;        // target 4 resamples every band into its preview
extern bool ReportScreenColours;  // target 4's preview in screen RGB (else printer RGB)
extern bool ExportScreenColours;  // target 12 in screen RGB (else printer RGB)
extern bool ExportMappingCopy;    // targets 9 and 12 also save TempFolder + "mapping.bmp"

// Pixels per inch of the print-area preview of targets 4 and 13 (96 dpi).
constexpr double ScreenPixelsPerMMAt96Dpi = 3.77953;
// The longer side of target 11's picture, and of a ".dff" or mapping export.
constexpr int32_t PictureFileSide = 1200;
constexpr int32_t MappingSideLimit = 3000;

// ---- the printing layer --------------------------------------------------------------------

struct TSimulationPrintHooks {
    // Prints the band picture file into the print area and deletes it
    // (target 13).
    std::function<void(const std::string& FileName)> PrintSimulationFile;
    // Prints the band picture file over as many pages as WidthInches ×
    // HeightInches need (target 1). Picture is the working buffer.
    std::function<void(const std::string& FileName, imaging::TBitmap32& Picture, double WidthInches,
                       double HeightInches)>
        PrintMultipage;
    // Prints a picture in printer RGB, first pick at the bottom (target 2).
    std::function<void(imaging::TBitmap32& Picture, double WidthInches, double HeightInches)> PrintBanded;
    // Begins a printer document, draws the band picture file of WidthPx ×
    // HeightPx fitted and centred on the page, and ends the document
    // (target 10). The file is deleted afterwards by the output.
    std::function<void(const std::string& FileName, int64_t WidthPx, int64_t HeightPx)> PrintSimulationCentered;
};
TSimulationPrintHooks& SimulationPrintHooks();

// ---- the outputs (installed by InstallSimulationOutputs) --------------------------------

void OutputMultipagePrint();  // 1
void OutputBandedPrint();     // 2
void OutputReportPicture();   // 4
void OutputReportScreen();    // 5
void OutputReportArea();      // 7
void OutputLabTiff();         // 8
void OutputExportThroughFile(); // 9
void OutputDirectPrint();     // 10
void OutputPictureFile();     // 11
void OutputExportByBands();   // 12
void OutputPrinter();         // 13

// The bitmap-file limits of the targets that write a band picture file (1, 4,
// 8, 9, 10 and 13): False when Width × Height cannot be held, so the driver
// refuses the call before rendering (SIM_FILE_TOO_LARGE).
bool TargetFileFits(int32_t Target, int64_t Width, int64_t Height);

// Writes Picture (device RGB, top row first) to FileName in the format of its
// extension: ".png" and ".jpg" with DpiX × DpiY, ".tif", ".bmp" and ".dff".
// Raises with the message when the type is unknown or the file cannot be
// written; an existing file is then left as it was.
void WriteExportPicture(imaging::TBitmap32& Picture, const std::string& FileName, int32_t DpiX, int32_t DpiY);

} // namespace simulation
