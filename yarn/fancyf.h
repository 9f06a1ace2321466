#pragma once
// TFancyForm: the fancy-yarn wizard. The designer loads a photograph or scan
// of a fancy yarn (loops, knots, bouclé), turns and corrects it, cuts it to
// the yarn, repeats all or part of it, undoes and redoes, keeps its grey
// skeleton in a ".str" file to recolour it later and validates the picture,
// with its transparency, as the picture of a fancy yarn. An MDI child of the
// main window, made on first use; it frees its pictures when closed.
#include "yarn/FancyPicture.h"
#include "yarn/FancyToolEngine.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QToolBar;
class QToolButton;

namespace platform {
class TMemoryStream;
}
namespace imageview {
class TZImageBox;
class TZGraphLayer;
class TZRegionLayer;
} // namespace imageview

namespace yarn {

// Places of each undo stream array; UndoCapacity of them are used.
constexpr int32_t UndoStreamPlaces = 100;

class TFancyForm : public QWidget {
public:
    explicit TFancyForm(QWidget* Parent = nullptr);
    ~TFancyForm() override;

    // ---- the view and its layers --------------------------------------------------------
    imageview::TZImageBox* Z = nullptr;
    imageview::TZGraphLayer* CrayonLayer = nullptr;      // the drawing tools
    imageview::TZGraphLayer* CrayonCheckLayer = nullptr; // the pencil layer the main window activates
    imageview::TZRegionLayer* RegionLayer = nullptr;     // "Outils de selections"
    QToolBar* CommandBar = nullptr; // scan, open, save, rotate, correct, undo, redo
    QToolBar* EditBar = nullptr;    // selection, cuts, repeat, skeleton, validation
    QToolBar* ToolBar = nullptr;    // the painting and colouring tools

    // ---- pictures ------------------------------------------------------------------------
    std::unique_ptr<imaging::TZDataBitMap> WorkPicture;    // the picture being edited
    std::unique_ptr<imaging::TZDataBitMap> ShadeReference; // grey copy of the skeleton
    std::unique_ptr<imaging::TZDataBitMap> FillReference;  // grey copy of the shadowed fill
    int32_t BaseGrey = 0;     // mean grey of ShadeReference
    int32_t FillBaseGrey = 0; // mean grey of FillReference

    // ---- the undo ring -------------------------------------------------------------------
    std::array<std::unique_ptr<platform::TMemoryStream>, UndoStreamPlaces> UndoStates;
    std::array<std::unique_ptr<platform::TMemoryStream>, UndoStreamPlaces> RedoStates;
    int32_t UndoIndex = 0;
    int32_t RedoTop = 0;
    int32_t UndoBottom = 0;
    bool CanUndo = false;
    bool CanRedo = false;

    // ---- tool state ----------------------------------------------------------------------
    int32_t CursorRow = -1;
    int32_t LastCleanColumn = -1;
    int32_t BrushLeft = 0, BrushTop = 0, BrushRight = 0, BrushBottom = 0;

    // ---- commands ------------------------------------------------------------------------
    QAction* ActScan = nullptr;        // "&Scanner un fil"
    QAction* ActOpen = nullptr;        // "Ouvrir"
    QAction* ActRotate = nullptr;      // "Tourner le fil"
    QAction* ActSavePicture = nullptr; // "Sauver L'image du fil"
    QAction* ActUndo = nullptr;        // "&Défaire"
    QAction* ActRedo = nullptr;        // "&Refaire"
    QAction* ActSelect = nullptr;      // "Selectionner" (in ToolGroup)
    QAction* ActCrop = nullptr;        // "Couper"
    QAction* ActUnselect = nullptr;    // "Deselectionner"
    QAction* ActCorrection = nullptr;  // "Correction de couleurs"
    QAction* ActRepeat = nullptr;      // "Repeter tout ou partie du fil"
    QAction* ActAutoCut = nullptr;     // "Decoupe automatique"
    QAction* ActExportSkeleton = nullptr;
    QAction* ActImportSkeleton = nullptr;
    QAction* ActValidate = nullptr;    // "Valider"
    QActionGroup* ToolGroup = nullptr; // checking one tool unchecks the others

    // ---- undo ring ---------------------------------------------------------------------
    // The state before an edit and the state after it.
    void SaveUndoState();
    void SaveRedoState();
    // Ctrl+Z and Ctrl+Shift+Z.
    void Undo();
    void Redo();

    // ---- picture commands (false when nothing changed) ---------------------------------
    bool OpenClick();
    bool OpenPictureFile(const std::string& FileName);
    // "&Scanner un fil": a scanned picture, every pixel opaque.
    bool ScanClick();
    bool TakeScannedPicture(const QImage& Scanned);
    // "Correction de couleurs": the correction dialog on the picture, previewed
    // in the view; TakeCorrectedPicture gives the yarn pixels their corrected
    // colour (opaque) while the background keeps what it had.
    bool CorrectionClick();
    bool TakeCorrectedPicture(const QImage& Corrected);
    bool RotateClick();
    bool RotatePicture(double Degrees);
    bool SavePictureClick();
    void SelectClick(bool Checked);
    bool CropClick();
    void UnselectClick();
    bool RepeatClick();
    // The repeat with RepeatCount and RepeatPosition.
    bool RepeatPicture();
    bool AutoCutClick();
    bool ExportSkeletonClick();
    bool ImportSkeletonClick();
    bool ExportSkeleton(const std::string& FileName);
    bool ImportSkeleton(const std::string& FileName);
    bool ValidateClick();
    // A new WorkPicture, shown; the previous one goes.
    void SetWorkPicture(std::unique_ptr<imaging::TZDataBitMap> Picture);
    // Shows WorkPicture again after its pixels changed.
    void ShowWorkPicture();
    // A new picture from a file or a scanner, within its undo bracket.
    void TakeNewPicture(std::unique_ptr<imaging::TZDataBitMap> Picture);
    // The rectangle of the selection (right column and bottom row excluded);
    // false without a rectangular selection.
    bool SelectionBox(imaging::TRect& Box);
    // Enabled states that follow the picture and the selection.
    void UpdateCommands();

    // ---- painting and colouring tools (fancyfTools.cpp) --------------------------------
    QAction* ActLimitUp = nullptr;      // "Specifier la limitation haute"
    QAction* Actlimitdown = nullptr;    // "Specifier la limitation basse"
    QAction* ActCleanUp = nullptr;      // "Nettoyer le haut de l'ame"
    QAction* ActCleanDown = nullptr;    // "Nettoyer le bas de l'ame"
    QAction* ActCrayon = nullptr;       // "Dessiner"
    QAction* ActClean = nullptr;        // "Nettoyer au pinceau"
    QAction* ActPipette = nullptr;      // "Pipette de selection de couleur"
    QAction* ActFil = nullptr;          // "Remplissage avec tolerance"
    QAction* ActShadowedFill = nullptr; // "Remplissage intelligent"
    QAction* ActKeepShadow = nullptr;   // "Garder l'ombrage": the shaded form of the fill
    QAction* ActKeepShadows = nullptr;  // "Conserver l'ombrage du squelette": the shaded brush
    QDoubleSpinBox* ToleranceEdit = nullptr;    // "Tolerance : "
    QDoubleSpinBox* TailleBrosseEdit = nullptr; // brush size "Taille :"
    QToolButton* FondColor = nullptr;           // background colour "Fond :"
    QToolButton* PinceauColor = nullptr;        // brush colour "Pinceau : "
    QToolButton* ColoriserColor = nullptr;      // colouring colour "Coloriser : "
    QSlider* IntensiteTB = nullptr;             // lightness offset "Luminosité :"
    QLabel* LuminositeVal = nullptr;
    // The tools' colours and settings, and the stroke under way.
    TFancyToolEngine Tools;
    void CreateTools();
    // Checking a tool (Checked false: none is checked any more).
    void ToolClick(TFancyTool Tool, bool Checked);
    void UpdateToolCommands();
    void CrayonLayerMouseDown(platform::TMouseButton Button, platform::TShiftState Shift, double X, double Y);
    void CrayonLayerMouseMove(platform::TShiftState Shift, double X, double Y);
    void CrayonLayerMouseUp(platform::TMouseButton Button, platform::TShiftState Shift, double X, double Y);
    // The limit lines, the cursor row and the brush outline over the picture.
    void PaintToolOverlays();
    bool ColoriserClick();
    bool PinceauClick();
    bool FondClick();
    void IntensiteTBChange(int Position);
    void IntensiteTBRelease();
    // ---- end of the painting and colouring tools ---------------------------------------

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void FreePictures();
    void SetTexts();
    // Reads the ring's stream into WorkPicture and shows it; false (message
    // shown) when it cannot be read.
    bool LoadSkeletonStream(platform::TMemoryStream* Stream);
    bool SaveSkeletonStream(std::unique_ptr<platform::TMemoryStream>& Stream);
};

// The size of the undo ring actually used (set by the main window's creation).
extern int32_t UndoCapacity;

} // namespace yarn
