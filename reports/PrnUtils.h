#pragma once
// Printing of simulations: the page metrics of a printer, fitting a picture to
// a page, the abort window, and the print routines of the simulation's
// printing targets, which the printing layer installs in
// simulation::SimulationPrintHooks() at program start:
//
//   PrintSimulationFile      the band picture file into the print area (the
//                            print command's road)
//   PrintMultipage           a band picture file over several pages
//   PrintBanded              a picture in memory, with an abort window
//   PrintSimulationCentered  a band picture file fitted and centred on a page
//
// Every job prints on the program's printer (PrintLayer.h) and begins through
// BeginPrintJob. Device coordinates count from the paper's top-left corner,
// as the print area does. All on the GUI thread.

#include "imaging/Bitmap32.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QPainter;
class QPrinter;
class QPushButton;

namespace reports {

// What a printer says of its page, in device pixels.
struct TDeviceCaps {
    int32_t PhysWidth = 0, PhysHeight = 0;     // the paper
    int32_t HorzRes = 0, VertRes = 0;          // the printable area
    int32_t PhysOffsetX = 0, PhysOffsetY = 0;  // where it starts on the paper
    int32_t DpiX = 0, DpiY = 0;
};
// The capabilities of Printer's current page.
TDeviceCaps DeviceCapsOf(const QPrinter& Printer);

struct TPageMetrics {
    int32_t PhysOffsetX = 0, PhysOffsetY = 0;
    int32_t UnprintableRight = 0, UnprintableBottom = 0;
    int32_t PhysWidth = 0, PhysHeight = 0;
    int32_t HorzRes = 0, VertRes = 0;
    int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
    int32_t UsableWidth = 0, UsableHeight = 0;
    int32_t OriginX = 0, OriginY = 0;  // the equal-margin area, from the printable origin
    int32_t DpiX = 0, DpiY = 0;
};
// Fills Metrics from Caps; false when either is missing. The four margins are
// the largest unprintable margin, so the usable area has an equal margin all
// round.
bool GetPageMetrics(const TDeviceCaps* Caps, TPageMetrics* Metrics);

struct TFitToPage {
    double SourceWidth = 0, SourceHeight = 0;
    double TargetWidth = 0, TargetHeight = 0;
    double ScaleX = 0, ScaleY = 0;
};
// Shrinks the target to the source's proportions; false (nothing changed)
// for a source without width or height.
bool FitToPage(TFitToPage& Fit);

// The DIB printer's settings from DisableOptimizations, WindowsReduction,
// PrinterCompression and CompressionRate; PrintThreadCount takes the data
// side's ThreadCount.
void ApplyPrintOptimizations();

// ---- the abort window ----------------------------------------------------------
class TAbortDialog : public QDialog {
public:
    explicit TAbortDialog(QWidget* Owner);
    void suitempbtnCancelClick() { Cancelled = -1; }
    QPushButton* btnCancel = nullptr;
    int32_t Cancelled = 0;
};
// Shown non-modal; nullptr when it cannot be made.
TAbortDialog* ShowAbortDialog(QWidget* Owner);
void SetAbortDialogText(TAbortDialog* Dialog, const std::string& Text);
int32_t AbortDialogCancelled(TAbortDialog* Dialog);
void FreeAbortDialog(TAbortDialog* Dialog);

struct TPrintProgressData {
    TAbortDialog* Dialog = nullptr;
    int32_t Column = 0, Row = 0;
};
// The DIB printer's progress: the abort window's caption, events processed;
// false once the user cancelled.
bool PrintProgressCallback(int64_t Done, int64_t Total, void* Data);

// ---- the print routines ------------------------------------------------------------
// The band picture file into PrintArea; the file is deleted on every path.
// A missing file shows IDS_1325 and begins no job; a file that is not a whole
// band picture shows why and begins no job; a job that cannot begin shows
// IDS_1414. A failure while printing ends the job, deletes the file and
// raises.
void PrintSimulationFile(const std::string& FileName);
// The band picture file over as many pages as its printed size needs, with
// the centring and page-count questions and a progress window that can cancel.
void PrintMultipage(const std::string& FileName, imaging::TBitmap32& Picture, double WidthInches,
                    double HeightInches);
// A picture in memory (printer RGB, first row at the bottom) on one page,
// centred, with the abort window.
void PrintBanded(imaging::TBitmap32& Picture, double WidthInches, double HeightInches);
// Begins a job, prints the band picture file of WidthPx × HeightPx fitted and
// centred on the printable page, and ends the job.
void PrintSimulationCentered(const std::string& FileName, int64_t WidthPx, int64_t HeightPx);
// The same on a painter whose job has begun, on a page of PageWidth × PageHeight.
void PrintSimulationCentered(const std::string& FileName, QPainter& Canvas, int32_t PageWidth, int32_t PageHeight,
                             int64_t WidthPx, int64_t HeightPx);

// The footer line of a printed simulation.
std::string SimulationFooter();

// What tests script: the multipage progress window (false: cancelled after
// that page) and the abort window's cancel (checked at each progress call).
struct TSimulationPrintScript {
    std::function<bool(int32_t Page, int32_t Pages)> MultipageProgress;
    std::function<bool()> AbortRequested;
};
TSimulationPrintScript& SimulationPrintScript();

// Installs the routines above in simulation::SimulationPrintHooks().
void InstallSimulationPrinting();

} // namespace reports
