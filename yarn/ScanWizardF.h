#pragma once
// TScanForm: the textured-yarn wizard. The designer opens or scans a picture
// of a real yarn, corrects it, selects and cuts the useful part, gives the
// yarn's count, plies, material factor, twist, relief, irregularity and
// price, and "Créer le fil" turns the picture into the strip of a textured
// yarn (kind 5) laid over a twisted core of the yarn's diameter and twist.
// A modal dialog of the main window's textured-yarn command.
#include <QDialog>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace imaging {
class TDibImage;
class TZDataBitMap;
}
namespace imageview {
class TZImageBox;
class TZImageRectLayer;
} // namespace imageview

namespace yarn {

// ---- the build (no window) ------------------------------------------------------------------
// What the wizard's editors hold.
struct TScanParams {
    double Count = 24;          // fil_titre, in the unit of Unit
    int32_t Unit = 0;           // TitreCb: Nm, Tex, DTex, Den, Ne
    double Plies = 1;           // RetorsEdit
    double MaterialFactor = 18; // fil_densite
    int32_t Twist = 0;          // fil_torsion, turns per metre
    int32_t TwistDirection = 0; // RG_sens_fil: 0 S, 1 Z, 2 none
    int32_t Relief = 25;        // ContrastEdit
    int32_t Irregularity = 25;  // fil_irregularite, percent
    int32_t IrregularSections = 4; // F_Irregularite
};

// The sizes of the core.
struct TCoreGeometry {
    float S = 0;         // pixels per millimetre x 10
    double Nm = 0;
    int32_t D = 0;       // diameter, pixels
    float P = 0;         // twist pitch, pixels
    int32_t L = 0;       // five turns, pixels
    int32_t CoreWidth = 0;
    float Slope = 0;
};

// Why "Créer le fil" refuses (nothing is changed then).
enum class TScanRefusal { None, NoPicture, NotPositive, TooThin, TooLarge };

// The core's sizes from the parameters and the screen calibration; a refusal
// for values that would divide by zero or give no core.
TScanRefusal ComputeCoreGeometry(const TScanParams& Params, TCoreGeometry& G);
// Steps 6 to 8 of the core: the relief, colour slot 0 and the chiné pool,
// then Core re-created and drawn (mirrored for a "Z" twist).
bool BuildCorePicture(const TScanParams& Params, const TCoreGeometry& G, imaging::TDibImage& Core);

struct TScanBuild {
    std::unique_ptr<imaging::TDibImage> Core;
    int32_t Repeats = 0;  // f
    QImage Result;        // the yarn in printer RGB, for the result view
};
// The whole of "Créer le fil" on Picture: TextureSourcePicture and
// WizardYarnPicture replaced, the relief, slot 0 and the pool set, and
// Params.IrregularSections given the count the irregularity used. Refused
// before anything is changed for a missing picture, a value of 0 or below, a
// core without width or a strip wider than the yarn picture allows.
TScanRefusal CreateScannedYarn(const QImage& Picture, TScanParams& Params, TScanBuild& Out);
// The refusal in the active language ("" for None).
std::string ScanRefusalText(TScanRefusal R);

// ---- the window ---------------------------------------------------------------------------------
class TScanForm : public QDialog {
public:
    explicit TScanForm(QWidget* Parent = nullptr);
    ~TScanForm() override;

    QDoubleSpinBox* fil_titre = nullptr;
    QComboBox* TitreCb = nullptr;
    QDoubleSpinBox* RetorsEdit = nullptr;
    QDoubleSpinBox* fil_densite = nullptr;
    QSpinBox* fil_torsion = nullptr;
    QComboBox* RG_sens_fil = nullptr;
    QSpinBox* ContrastEdit = nullptr;
    QSpinBox* fil_irregularite = nullptr;
    QSpinBox* F_Irregularite = nullptr;
    QDoubleSpinBox* fil_prix = nullptr;
    QSlider* TB1 = nullptr;
    imageview::TZImageBox* ImageEnView1 = nullptr;
    imageview::TZImageBox* ImageEnView1Result = nullptr;
    QAction* ActOpen = nullptr;
    QAction* ActScan = nullptr;
    QAction* ActCorrect = nullptr;
    QAction* ActSelect = nullptr;
    QAction* ActCut = nullptr;
    QAction* ActUndo = nullptr;
    QAction* ActCreate = nullptr;

    std::unique_ptr<imaging::TDibImage> CorePicture;

    void FormCreate();
    TScanParams Params() const;
    void SetParams(const TScanParams& P);
    // The working picture (undo step recorded when Undoable).
    void SetWorkingPicture(const QImage& Picture, bool Undoable = true);
    const QImage& WorkingPicture() const { return working_; }
    // The commands; false when nothing happened (cancelled or refused).
    bool OpenPicture(const std::string& FileName);
    bool OpenImageClick();
    bool ScanClick();
    bool CorrectClick();
    void SelectClick(bool Checked);
    bool CutClick();
    bool UndoClick();
    bool CreateYarn();
    void TB1Change();
    int UndoDepth() const { return int(undo_.size()); }
    // The selection in picture pixels (empty when none).
    QRect Selection() const;
    void SetSelection(const QRect& R);

private:
    void SetTexts();
    void ShowWorking(const QImage& Picture);
    void UpdateCommands();
    void ApplyZoom();
    // The views show their pictures at 100 % until the zoom bar is moved.
    double zoom_ = 1.0;
    QImage working_;
    std::vector<QImage> undo_;
    std::unique_ptr<imaging::TZDataBitMap> workingShown_, resultShown_;
    imageview::TZImageRectLayer* selection_ = nullptr;
};

// The command of the main window: the wizard with the model's values, and
// on OK the yarn becomes textured (kind 5) and is simulated again.
void TexturedWizardExecute(QWidget* Parent);

} // namespace yarn
