#pragma once
// The application data module TDM and its one instance DM.
//
// The class is declared here once. Each area of the data side adds its members
// in its own section below and defines them in its own source file (in data/,
// or in the folder of the subsystem that owns the area), so that the areas can
// grow without touching each other. Unit-level state of the data side lives in
// the headers of each area, not here.

#include <cstdint>
#include <string>

namespace imaging {
class TBitmap32;
}
namespace frx {
class TfrxReport;
class TfrxCustomExportFilter;
class TfrxComponent;
class TfrxDesigner;
} // namespace frx

class TDM {
public:
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    // ---- start-up and shut-down, folders, language dispatch -------------
    // The start-up of the data side (data/DataModule.h). False when the program
    // is to end: the message has been shown and data::RequestTerminate called.
    bool DataModuleCreate();
    // Closes the tables, deletes the program's temporary files, frees what the
    // start-up created.
    void DataModuleDestroy();


    // ---- settings file "Vexo.ini" -------------------------------------------


    // ---- messages, progress and utilities -----------------------------------
    // Progress forwarders to the main window.
    void SetProgress(int Percent);
    void StepProgress();
    void ResetProgress();
    // Progress of a colour profile being opened at start-up: the splash, then
    // the throttled progress bar.
    void ProfileLoadProgress(void* Sender, int Percent);
    // Show-message event of the main window's alert window: the error sound.
    void AlertWindowShowMessage(void* Sender);
    // Pixel combine of the simulation: Target := Source when Source's alpha byte
    // is not 0 (Master is not used).
    static void CombineOpaquePixel(uint32_t Source, uint32_t& Target, uint32_t Master);


    // ---- database tables ----------------------------------------------------
    // Creates the four article tables empty in the in-memory database and opens
    // them (data/Tables.h); engine errors raise.
    void CreateTables();


    // ---- LAB chart, report languages, colour-library list, palettes ---------
    // The main window's colour list and captions from ColorLibrary (data/LabChart.h).
    void UpdateColorLibraryList();


    // ---- yarn tables and yarn pictures --------------------------------------
    // The tables and routines: data/YarnTables.h. True when every used slot of
    // the current colourways has a picture (restored first in low-memory
    // storage); else Index is the slot and IsWarp true for a warp slot.
    bool CheckYarnPictures(int32_t& Index, bool& IsWarp);


    // ---- yarn stream reader -------------------------------------------------
    // ReadYarnStream and LoadYarnFile: data/YarnStream.h.


    // ---- effect settings ----------------------------------------------------
    // The settings and DefaultEffectSettings: data/EffectSettings.h.


    // ---- fabric file reader ---------------------------------------------------
    // Reads a fabric file (".kvf") into the fabric model, the yarn tables, the
    // technical values and the effect settings (data/FabricFile.h). True when
    // the file was read and every yarn it names was found; a refused file shows
    // its message and changes nothing.
    bool LoadFabricFile(const std::string& FileName);
    // Every entry of the weft sequence repeat equal to Slot becomes 255 (no yarn).
    void ClearWeftYarnInSequence(int32_t Slot);


    // ---- fabric model (simulation/) -------------------------------------------
    // The model's state and free routines: simulation/FabricModel.h.
    void SetDefaultFabric();          // the fabric the simulation starts from
    void ClampThreading();
    void BuildWeaveMatrix();
    void ExtendWarpSequence();
    void ExtendWeftSequence();
    void ExtendThreading();
    void ExtendPickDensityTable();
    void ExtendPickTable();
    void ExtendEmptyDents();
    void ExtendDentMarkers();
    void NormalizePickTable();
    int32_t WarpColorCount();
    int32_t WeftColorCount();
    void SetWarpYarnCount(int32_t n);
    void SetWeftYarnCount(int32_t n);
    void ComputeWarpDensity();
    void ComputeWeftDensities();
    int32_t CountTotalDents();
    int32_t CountReedDents(int32_t n);
    int32_t CountLeftSelvedgeDents(int32_t n);
    int32_t CountRightSelvedgeDents(int32_t n);
    int32_t GetMediumDenting(bool ignoreEmptyDents);
    // needleLoom: the "Needle Loom" setting of section "Simulation".
    void BuildBandWeave(int32_t ends, int32_t picks, bool needleLoom);
    // simulationTarget: the driver's target (4 and 5 double the weave itself).
    // False, and nothing changed, when the doubled picks would not fit the tables.
    bool DoublePicks(int32_t simulationTarget);
    void UndoDoublePicks();
    void SnapshotFabricTables();
    void ReverseWarpSequence();
    void ReverseThreading();
    void CountHeddlesPerShaft();


    // ---- simulation driver (simulation/) -------------------------------------
    // State and hooks: simulation/SimulationGlobals.h, simulation/SimulationDriver.h.
    // Renders the fabric for SimulationTarget. YarnSize: pixels of the thinnest
    // yarn with the yarn-size scale; AreaWidth, AreaHeight: the print area in
    // millimetres (print-area targets); FirstEnd, FirstPick: where the picture
    // starts; Mirror: printed and reported pictures mirrored. True when the
    // output was reached; False (SimulationFailed set, message shown) when refused.
    bool SimulateFabric(int32_t YarnSize, bool FloatEnds, long double AreaWidth, long double AreaHeight,
                        int32_t FirstEnd, int32_t FirstPick, bool Mirror);
    // With "Needle Loom" the picks are doubled around the call (False when
    // they cannot be); otherwise SimulateFabric.
    bool SimulateFabricDoublePicks(int32_t YarnSize, bool FloatEnds, long double AreaWidth,
                                   long double AreaHeight, int32_t FirstEnd, int32_t FirstPick, bool Mirror);


    // ---- screen output and simulation window (simulation/) -------------------
    // Lab to device RGB in place through DisplayProfile or PrinterProfile
    // (simulation/SimulConvert.cpp). Nothing for an empty picture; a failed
    // conversion shows IDS_1248 and leaves the picture as far as converted.
    void ConvertToDisplayRGB(imaging::TBitmap32& Bitmap);
    void ConvertToPrinterRGB(imaging::TBitmap32& Bitmap);
    // The same on Width x Height packed pixels (a band buffer).
    void ConvertToDisplayRGB(uint32_t* Pixels, int32_t Width, int32_t Height);
    void ConvertToPrinterRGB(uint32_t* Pixels, int32_t Width, int32_t Height);


    // ---- printing and reports (reports/) ---------------------------------------
    // The report of the data module's report run, made at start-up by the
    // reports library (reports/ReportEngine.h) and owned there; nullptr until
    // then and after the shut-down.
    frx::TfrxReport* frxReport1 = nullptr;
    // The report designer's component, made with frxReport1: its open and save
    // folders are PrinterFolder, and each object inserted in the designer
    // goes to frxDesigner1InsertObject.
    frx::TfrxDesigner* frxDesigner1 = nullptr;
    // The printer colour profile linked to the current printer of the
    // program's printer (reports/ProfileLink.h): loaded in place of
    // PrinterProfile when it is not the one in use. Busy cursor; progress
    // through ProfileLoadProgress, reset on every path.
    void LoadPrinterProfile();
    // The same for the printer a report prints on; pending window events are
    // processed before the profile in use is replaced.
    void LoadReportPrinterProfile(const std::string& ReportPrinterName);
    // Report export (reports/DMExport.h): runs ExportFR3Dialog and exports
    // frxReport1 by the chosen file's extension (Mode has no effect);
    // SetExportValue exports it through Filter to the dialog's file (false
    // with the filter's Errors set).
    void DoExport(int Mode);
    bool SetExportValue(frx::TfrxCustomExportFilter& Filter, int Mode);
    // Report e-mail (reports/ReportMail.h): the mail dialog with the account of
    // section "Internet", then the report sent as an attachment.
    void DoEmail();
    // The notice shown when a care-label or performance-code object is put
    // into a report template (reports/DMExport.cpp).
    void frxDesigner1InsertObject(frx::TfrxComponent* Sender);

    // ---- article export, "Export" table, care symbols (data/ArticleExport.h,
    // data/CareSymbols.h) ------------------------------------------------------------
    // Keys "Text1" .. "Text10" of section "Fields" into CustomFieldCaptions.
    void GetCustomField();
    // "Export" in the in-memory database; called after the article tables.
    void CreateExportTable();
    // The five care-symbol image lists and the performance-code pictures.
    void BuildCareSymbolLists();


    // ---- colour tools (colourtools/) --------------------------------------------

};

// The data module, created by the program entry after the main window.
extern TDM* DM;
