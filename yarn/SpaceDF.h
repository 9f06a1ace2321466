#pragma once
// TSpaceDyeForm: the space-dye wizard. The designer gives the count, material
// factor, twist, relief and roundness, the length of the colour transitions and
// a table of coloured sections (colours dragged from the colour-library list).
// "Créer le fil" draws the sections with soft transitions, the last one
// running into the first rows so that the yarn repeats without a seam, lays
// the twist stripes over them and scatters the pixels slightly; "Valider le
// fil" makes the picture the current yarn's and writes the wizard's values
// into the main window. An MDI child of the main window; the section table
// outlives it.
#include "yarn/TwistStripes.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QMimeData;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace imageview {
class TZImageBox;
}

namespace yarn {

// ---- the core (no window) -----------------------------------------------------------
struct TSpaceDyeParams {
    double Count = 24;
    int32_t Unit = 0; // Nm, Tex, DTex, Den, Ne
    double MaterialFactor = 14;
    double Twist = 400;
    int32_t TwistDirection = 0; // 0 S, 1 Z, 2 none
    double Transition = 3;      // DegradeEdit, mm
    double Relief = 25;
    double Roundness = 10;
};
// A section row: the text of its length cell (mm) and its colour.
struct TSpaceDyeRow {
    std::string Length;
    uint32_t Color = 0;
};
// Refuses a count, material factor or twist that is not above 0, a zero total
// length, a twist period below one pixel and a picture too long to draw.
TWizardCheck CheckSpaceDyeInput(const TSpaceDyeParams& Params, const std::vector<TSpaceDyeRow>& Rows);
// Steps 1 to 8 of the build: the sections, their transitions (the last one
// wrapping into the first rows) and the twist stripes; 20 pixels wide, the
// yarn from top to bottom. Refused as CheckSpaceDyeInput refuses.
TWizardCheck BuildSpaceDyePicture(const TSpaceDyeParams& Params, const std::vector<TSpaceDyeRow>& Rows,
                                  std::unique_ptr<imaging::TZDataBitMap>& Picture);
// Step 9: every pixel, with a chance of 4 in 20, takes the pixel of the
// unscattered picture 4 rows up to 3 down and 4 columns left to 3 right,
// clamped to the picture. Draws from the program's random generator.
void ScatterSpaceDyePicture(imaging::TZDataBitMap& Picture);
// The yarn picture of a validation: N wide and 20 high, Picture's row i,
// column j becoming column i, row j from the bottom.
bool SpaceDyeToYarnPicture(const imaging::TZDataBitMap& Picture, imaging::TDibImage& Out);

// ---- the window ----------------------------------------------------------------------
class TSpaceDyeForm : public QWidget {
public:
    explicit TSpaceDyeForm(QWidget* Parent = nullptr);
    ~TSpaceDyeForm() override;

    QDoubleSpinBox* fil_titre = nullptr;
    QComboBox* TitreCb = nullptr;
    QDoubleSpinBox* fil_densite = nullptr;
    QComboBox* RG_sens_fil = nullptr;
    QDoubleSpinBox* TorsionEdit = nullptr;
    QSpinBox* RowEdit = nullptr;
    QDoubleSpinBox* DegradeEdit = nullptr;
    QDoubleSpinBox* ContrastEdit = nullptr;
    QDoubleSpinBox* RondeurEdit = nullptr;
    QTableWidget* Grid1 = nullptr;
    QPushButton* CreateYarn = nullptr;
    QPushButton* ValidateYarn = nullptr;
    imageview::TZImageBox* Z = nullptr;

    std::unique_ptr<imaging::TZDataBitMap> SpaceDyePicture;
    std::unique_ptr<imaging::TZDataBitMap> SpaceDyeDisplayPicture;

    void FormCreate();
    void RowEditChange();
    bool GridDrop(int Row, int Column, const QMimeData* Data);
    bool CreateYarnClick();
    bool ValidateYarnClick();
    void UpdateFooter();
    TSpaceDyeParams Params() const;
    std::vector<TSpaceDyeRow> Rows() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool filling_ = false;
};

} // namespace yarn
