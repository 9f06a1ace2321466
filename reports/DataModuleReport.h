#pragma once
// The data module's report run: the report frxReport1 with its data sets over
// the article tables, and the handlers that turn a template holding the
// woven-article report objects into a fabric sheet. Before each object
// prints, its picture or text is computed from the fabric model for the
// colourway of the record being printed.
//
// The pieces of a preparation that need no report object (the colourway, the
// lift plan, the colour palette, the care labels, the 3-D simulation picture)
// are routines of their own below, so that each can be driven without a
// report. All on the GUI thread.

#include "reports/engine/frxDataSet.h"

#include <QFont>
#include <QImage>
#include <QPicture>
#include <QPixmap>
#include <QSize>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace frx {
class TfrxComponent;
class TfrxReport;
} // namespace frx

namespace reports {

// ---- state the caller of a multi-fabric or paired-colourway report sets ----------

// One fabric of a multi-fabric report: the fabric file and its colourway.
struct TMultiFabricPrint {
    std::string FileName;
    int32_t Colorway = 0;
};
inline constexpr int MaxMultiFabricPrints = 300;

struct TColorwayPair {
    int32_t Warp = 0;
    int32_t Weft = 0;
};
inline constexpr int ColorwayPairCount = 100;

struct TReportRunState {
    // One entry per record of "MultiFabric" (at most MaxMultiFabricPrints are
    // read), used while UseMultiFabricPrints is on.
    std::vector<TMultiFabricPrint> MultiFabricPrints;
    bool UseMultiFabricPrints = false;
    // For each colourway index the warp and weft colourways drawn, used while
    // UseColorwayPairs is on.
    std::array<TColorwayPair, ColorwayPairCount> ColorwayPairs{};
    bool UseColorwayPairs = false;
    // The fabric file last loaded by the run; empty at the start and end of
    // every document.
    std::string LoadedFabricFile;
    // Where the 3-D simulation pictures start.
    int32_t FirstEnd = 0;
    int32_t FirstPick = 0;
    // Band picture files the 3-D simulation objects of the last prepared
    // report print from; deleted when that report is discarded (the next
    // document start, or the report's end).
    std::vector<std::string> SimulationFiles;
    // How a fabric file is loaded and the picture simulated; unset, the data
    // module's TDM::LoadFabricFile and TDM::SimulateFabricDoublePicks.
    std::function<bool(const std::string& FileName)> LoadFabricFile;
    std::function<bool(int32_t YarnSize, bool FloatEnds, long double Width, long double Height, int32_t FirstEnd,
                       int32_t FirstPick, bool Mirror)>
        Simulate;
};
TReportRunState& ReportRun();

// Deletes the band picture files of the last prepared report.
void DeleteReportSimulationFiles();

// ---- the report and its data sets --------------------------------------------------

// "frxArticle" ("Article"), "frxWarp" and "frxWeft" (their records of the
// article's "VarNumber") and "frxMultiFabric" ("MultiFabric").
struct TDataModuleDataSets {
    frx::TfrxDBDataset frxArticle;
    frx::TfrxDBDataset frxWarp;
    frx::TfrxDBDataset frxWeft;
    frx::TfrxDBDataset frxMultiFabric;
    TDataModuleDataSets();
};
TDataModuleDataSets& DataModuleDataSets();

// Adds the data sets to Report and binds its events to the handlers below.
void InstallDataModuleReport(frx::TfrxReport& Report);

// ---- handlers ------------------------------------------------------------------------
// Document start: LoadedFabricFile cleared, the six "Printer Settings" keys
// read and applied, the footer added unless the no-advertisement marker exists.
void frxReport1BeginDoc(frx::TfrxReport& Report);
// Document end: the progress reset, LoadedFabricFile cleared.
void frxReport1EndDoc();
// Progress of a page: Progress × 100 div the report's pages.
void frxReport1Progress(frx::TfrxReport& Report, int Progress);
void frxReport1ProgressStop();
// Chooses the colourway of the current record, then prepares the report
// object Sender.
void frxReport1BeforePrint(frx::TfrxReport& Report, frx::TfrxComponent* Sender);

// ---- preparation -----------------------------------------------------------------------

// Prepares one woven-article report object from the fabric model (in the
// order of the classes: 3-D simulation, 2-D simulation, colour palette, data
// grid, drawdown, weave, peg plan, drafting, sequence texts, numeric peg plan,
// general pattern layout, warp/weft pattern, heddle and density listings,
// ruler, care labels, performance code); false, and Sender untouched, for
// any other object.
bool PrepareReportObject(frx::TfrxReport& Report, frx::TfrxComponent& Sender);

// The PNG of performance code Code (its image of the program's collection);
// unset or null: the object keeps its picture.
extern std::function<QImage(int Code)> PerformanceCodePicture;

// Reads the "Printer Settings" keys of "Vexo.ini" into the switches of the
// high-resolution output and the DIB printer, and applies them.
void ReadReportPrinterSettings();

// Sets CurrentColourway, CurrentWarpColourway and CurrentWeftColourway for
// the current records of the data sets; in a multi-fabric report loads the
// record's fabric file when it is not the one last loaded.
void ChooseReportColourway();

// Report units (96 per inch) to whole millimetres and tenths of millimetres.
int32_t UnitsToMm(double Units);
int32_t UnitsToTenthsMm(double Units);

// Rebuilds the weave: a jacquard fabric loses its shafts, a dobby fabric's
// weave matrix is made from threading and lift plan.
void RebuildReportWeave();

// The lift plan picked down the page in columns, on a picture of Size tenths
// of a millimetre: cells of 2 × Zoom, columns of (shafts + 1) cells, every
// tenth pick numbered.
struct TLiftPlanLayout {
    int32_t Cell = 0;   // c
    int32_t Column = 0; // W
    int32_t Rows = 0;   // H
};
TLiftPlanLayout LiftPlanLayout(QSize Size, int Zoom, int Shafts);
QPicture LiftPlanPicture(QSize Size, int Zoom, bool Reverse);

// The colour palette of the warp (Weft false) or weft yarns of their current
// colourway: patches in a 1000 × 40 band, texts on their own picture.
struct TColorPaletteOptions {
    bool Weft = false;
    bool SmallRectangleMode = false;
    int NBColorMax = 16;
    bool TextBelowPatch = false;
    bool AutomaticFontColor = true;
    bool ShowYarnName = true;
    QFont Font;
};
struct TColorPalettePictures {
    QImage Display;
    QImage Print;
    QPicture Text;
    int32_t PatchWidth = 0;
};
TColorPalettePictures ColorPalettePictures(const TColorPaletteOptions& Options);
// A yarn's name as the palette shows it: the name of its yarn file without
// folder and extension, else its count.
std::string PaletteYarnName(bool Weft, int32_t Colorway, int32_t Slot);

// Care labels: the five symbols of each colourway (washing, bleaching,
// ironing, professional care, tumble drying), as indices into the care-symbol
// image lists; set with the article.
extern std::array<std::array<uint8_t, 5>, 100> CareSymbolIndices;
// The five care-symbol image lists (30 × 25 pictures) the care labels draw
// from; the report run takes them from the program's image lists.
extern std::array<std::vector<QPixmap>, 5> CareSymbolLists;
// The care-label picture of Colorway, "®" at the top right.
QImage CareLabelPicture(int32_t Colorway);

// The 3-D simulation picture of a report object.
struct TSimulationRequest {
    double Width = 0, Height = 0; // report units
    int32_t Scale = 100;
    bool RemoveScisors = false;
    bool BackSide = false;
    std::string PrinterName;
};
struct TSimulationResult {
    bool Simulated = false;          // the simulation reached its output
    QImage Picture;                  // the preview, null when none was made
    std::string FileName;            // the band picture file the object prints from
    bool UseCustomBackGround = false;
    uint32_t CustomBackGroundColor = 0xFFFFFF;
    bool Resized = false;            // on a needle loom, the printed size
    double NewWidth = 0, NewHeight = 0;
};
// Renders through the simulation driver's report target. The scissors
// switch, the zoom and the weave matrix are as before on every path, also
// when the simulation fails or raises (the exception goes on).
TSimulationResult SimulateReportPicture(const TSimulationRequest& Request);

} // namespace reports
