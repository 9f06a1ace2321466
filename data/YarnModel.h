#pragma once
// The current yarn as the main window edits it, without any widget: the yarn
// type and small flags, the values of the main window's editors and grids, the
// section tables of the space-dye and slub kinds, the operations that keep them
// consistent, and the yarn picture builder.
//
// The main window binds its widgets to this state: it writes an editor's value
// here and calls the matching operation, and it shows what the operations
// leave here (rows of the grids, checked actions, the yarn picture). The
// colour slots and pictures live in YarnUnit.h.

#include "platform/Stream.h"
#include "data/YarnUnit.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace yarn {

// ---- yarn kinds ------------------------------------------------------------------
enum TYarnKind : int32_t {
    ykMouline = 0,   // plied
    ykChine = 1,     // mottled
    ykMultico = 2,   // multicolour
    ykImprime = 3,   // printed
    ykJaspe = 4,     // plied from component yarns
    ykTexture = 5,   // from a scanned picture
    ykFancy = 6,     // drawn skeleton
    ykSpaceDye = 7,
    ykSlub = 8,
};
constexpr int32_t YarnKindCount = 9;

struct TYarnKindInfo {
    const char* Name;    // the French name of the kind
    const char* Action;  // the action that chooses it
    const char* Caption; // the action's caption
};
extern const std::array<TYarnKindInfo, YarnKindCount> YarnKinds;
// The French name of a kind; empty outside 0..8.
std::string YarnTypeName(int32_t Type);

// ---- state of the main unit ----------------------------------------------------
extern int32_t YarnType;               // 0..8
extern bool NoWeaveDefined;            // until the weave wizard gave a weave
extern bool WritingForSimulation;      // while the yarn is written for the hand-over
extern int32_t YarnZoomPercent;        // zoom of the simulation, one of YarnZoomChoices
constexpr std::array<int32_t, 8> YarnZoomChoices{30, 50, 100, 200, 300, 400, 600, 800};
extern std::unique_ptr<platform::TMemoryStream> YarnHandOverStream;
extern std::unique_ptr<TDibImage> SimulationYarnPicture; // created with disk mapping
extern std::string PickerColorName;
extern std::array<uint8_t, 3> PickerLab;
extern int32_t YarnTopRow;     // rows of the 20-row strip covered by the yarn body
extern int32_t YarnBottomRow;
// The wizards' core limits (fancy and slub yarns).
extern int32_t CoreLimitUp;
extern int32_t CoreLimitDown;
// Technical and commercial data: material code, colour code, description, then
// the sixteen technical strings in file order; and the yarn-dyed flag.
constexpr int YarnTechnicalDataCount = 19;
extern std::array<std::string, YarnTechnicalDataCount> YarnTechnicalData;
extern bool YarnDyed;

// Action states the window mirrors.
extern std::array<bool, YarnKindCount> YarnKindChecked; // ActMouline .. ActSlub
struct TYarnActionStates {
    bool ExportPicture = false; // export of the yarn picture as ".y2t"
    bool SaveAs = false;
    bool Save = false;
    bool Print = false;
    bool ColorAdjust = false;
};
extern TYarnActionStates YarnActions;

// ---- the main window's editors -------------------------------------------------
// Each member holds the value of the editor of the same name.
struct TYarnEditors {
    double fil_nbcolor = 1;            // colour count, 1..10 (rounded where used)
    int32_t RG_sens_fil = 0;           // twist direction: 0 S, 1 Z, 2 none
    double fil_titre = 24.0;           // count
    int32_t TitreCb = 0;               // count unit: Nm, Tex, DTex, Den, Ne
    double RetorsEdit = 1;             // plies, 1..10
    double fil_densite = 14.0;         // material factor
    int32_t fil_torsion = 400;         // twist, turns per metre
    double fil_prix = 6.0;             // price
    int32_t RangeEdit = 1;             // composition rows, 1..10
    int32_t ContrastEdit = 25;         // relief, 1..100
    bool CompressReliefCB = false;     // automatic relief limit
    int32_t RondeurEdit = 10;          // roundness, 0..100
    bool CompressRondeurCB = false;    // automatic roundness limit
    int32_t PilositeEdit = 0;          // hair length, 0..1000
    int32_t DensPoilEdit = 0;          // hair density, 0..100
    bool DelavableCB = false;          // washable
    int32_t PrelavageEdit = 0;         // prewash, 0..100
    int32_t fil_irregularite_Longueur = 25; // irregularity amplitude (percent), 0..100
    int32_t F_Irregularite = 20;       // irregularity sections, 1..40
    int32_t DiametreEdit = 0;          // diameter variation, 0..100
    bool FibreCB = true;               // chiné drawn as oriented fibres
    int32_t Edit_TailleCarreau = 4;    // chiné square size, 1..20
    int32_t EspacementEdit = 0;        // chiné spacing, 0..100
    int32_t multico_random_max = 5;    // 1..20
    int32_t multico_rapport = 3;       // multicolour repeat, 1..10
    int32_t space_rapport = 5;         // space-dye repeat, 1..20
};
extern TYarnEditors YarnEditors;

struct TEditorRange {
    const char* Editor;
    double Min, Max, Default;
};
// The numeric editors with a range, in the order of TYarnEditors.
extern const std::vector<TEditorRange> YarnEditorRanges;
constexpr const char* CountUnitNames[5] = {"Nm", "Tex", "DTex", "Den", "Ne"};

// The colour grid: a header row and one row per slot in use; column 0 "Col n",
// column 1 the colour name, column 2 the repeat count. Cells of rows beyond the
// row count keep their text, as a grid does.
constexpr int ColorGridCapacity = MainWindowSlotCount + 1;
extern std::array<std::array<std::string, 3>, ColorGridCapacity> ColorGridCells;
extern int32_t ColorGridRowCount;
// The composition grid: header row, then per row the percentage and material.
extern std::vector<std::array<std::string, 2>> GrilleMatiereCells;
extern int32_t GrilleMatiereRowCount;
// Items of the twist-direction choice: "S", "Z" and, for one colour, the third.
extern std::vector<std::string> TwistDirectionItems;

// ---- section tables of the space-dye and slub kinds ------------------------------
constexpr int SectionTableCapacity = 21;
struct TSpaceDyeSection {
    uint32_t Color = 0; // Lab pixel
    int32_t Length = 0;
    std::string Name;
};
struct TSlubSection {
    int32_t Length = 0;    // millimetres
    int32_t LeftSlope = 0; // 0..100
    int32_t RightSlope = 0;
    uint32_t Color = 0;    // Lab pixel
    std::string Name;
};
extern int32_t SpaceDyeSectionCount;
extern std::array<TSpaceDyeSection, SectionTableCapacity> SpaceDyeSections;
extern long double SlubYarnCount;
extern int32_t SlubSectionCount;
extern int32_t SlubContrast;
extern std::array<TSlubSection, SectionTableCapacity> SlubSections;

// ---- messages and window hooks ---------------------------------------------------
// A message of the main window: its number in the window's table (-1 for a
// plain text) and its French and English texts.
struct TMainMessage {
    int32_t Id;
    const char* French;
    const char* English;
};
// Shows a message; the window installs one that reads its translation table.
// The default shows the French text through platform::ShowMessage.
extern std::function<void(const TMainMessage&)> ShowMainMessage;
// Updates the interface that depends on the yarn type. The default checks the
// action of the present type; the window's own must do the same.
extern std::function<void()> UpdateYarnTypeUI;
void CheckPresentYarnTypeAction();
// Called at the end of a successful build with the picture converted for the
// screen (the window shows it, updates the colour panel).
extern std::function<void(TDibImage& DisplayPicture)> ShowYarnPicture;

// Messages used here.
extern const TMainMessage MsgAffectAllYarnPictures;   // IDS_0
extern const TMainMessage MsgCreateFancyYarn;         // IDS_1
extern const TMainMessage MsgTwistNone;               // IDS_9
extern const TMainMessage MsgUseTheWizards;
extern const TMainMessage MsgCreateSpaceDyeYarn;
extern const TMainMessage MsgProfileConversionFailed;
extern const TMainMessage MsgBadYarnGeometry;
extern const TMainMessage MsgNoColorRepeat;
extern const TMainMessage MsgYarnPictureTooLarge;

// ---- operations --------------------------------------------------------------------
// The defaults of the main window's creation: yarn type, relief, zoom, tables,
// editors, grids, hand-over objects.
void SetYarnModelDefaults();
// Relief editor changed: YarnContrast takes it and the shades of the slots in use follow.
void ContrastEditChange();
// Automatic limits: lower the relief or the roundness so that no shade clips.
void LimitRelief();
void LimitRoundness();
// Scales the repeat counts of the slots in use to at most 15.
void NormalizeColorRepeats();
// Colour-count editor changed.
void fil_nbcolorValueChanged();
// Composition-rows editor changed.
void RangeEditChange();
// A yarn-type action; Tag is the type.
void ActChineExecute(int32_t Tag);
// A zoom menu item; Tag is the percentage.
void N301Click(int32_t Tag);
// The colour count of the editor as an integer, clamped to 0..10.
int32_t EditorColorCount();

// ---- yarn picture --------------------------------------------------------------------
// Derived sizes of the yarn picture.
struct TYarnGeometry {
    double s = 0;     // scale
    double Nm = 0;    // count in Nm
    double d = 0;
    double D = 0;
    double P = 0;     // twist pitch
    double W5 = 0;
    double P5 = 0;
    float k = 0;      // slope
};
// False when the count, plies, material factor, twist or screen calibration
// are not positive finite numbers (the sizes would be infinite).
bool ComputeYarnGeometry(TYarnGeometry& G);
// The count converted to Nm.
double CountToNm(double Count, int32_t Unit);

// Longest yarn picture the builder draws.
constexpr int64_t MaxYarnPictureWidth = 500000;

// Builds CurrentYarnPicture from the model, with the finishing passes, and
// hands a screen copy to ShowYarnPicture. False after a refusal (a message
// was shown; the picture stays as far as it got).
bool BuildYarnImage();

// The picture chosen for a textured or fancy yarn without a wizard picture: a
// BMP file as a 32-bit RGB picture, alpha 255 where any colour byte is set.
// False for a file that cannot be read or exceeds the yarn-file picture budget.
bool LoadRgbPicture(const std::string& FileName, TDibImage& Out);

// Conversions of a 32-bit picture in place: Lab to RGB through the display or
// the printer profile, RGB to Lab through the printer profile (YarnUnit.h);
// nothing for a picture without pixels. A failing conversion (no profile
// among them) shows MsgProfileConversionFailed and returns false.
bool ConvertLabToDisplayRGB(TDibImage& Picture);
bool ConvertLabToPrinterRGB(TDibImage& Picture);
bool ConvertRGBToLab(TDibImage& Picture);

} // namespace yarn
