#pragma once
// TSlubForm: the slub-yarn wizard. The designer gives the yarn's and the
// slubs' counts, the material factor, twist, relief and roundness, and a table
// of sections (plain sections alternating with slubs of chosen length, slopes
// and colour, the colours dragged from the colour-library list). "Créer le
// fil" draws the yarn's outline, fills and colours it, computes the mean count
// and lays the twist stripes over the core; "Valider le fil" makes the
// picture the current yarn's and writes the wizard's values into the main
// window. An MDI child of the main window; the section tables outlive it.
#include "yarn/TwistStripes.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QMimeData;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace imageview {
class TZImageBox;
}

namespace yarn {

// ---- the core (no window) -----------------------------------------------------------
// One section of a build, in pixels.
struct TSlubSectionRecord {
    int32_t Length = 0;
    int32_t IsSlub = 0;
    double RightSlope = 0; // percent
    double LeftSlope = 0;  // percent
    int32_t Thickness = 20;
    uint32_t Color = 0; // Lab pixel
};

// Draws the yarn's outline section by section (lines and Bézier slopes),
// fills it from the centre, colours each section's opaque pixels with its
// colour and the rest with a transparent white, and brightens the sections
// with a sine wash when Wash is on and Prewash above 0 (slubs fully, plain
// sections divided by Contrast). Picture gets L x (D + 31) pixels (L the sum
// of the lengths, D the largest thickness); returns the mean thickness: per
// column its opaque pixels plus one, summed and divided by the width. -1 (no
// picture) for sections without length.
int32_t DrawSectionProfile(const std::vector<TSlubSectionRecord>& Sections, bool Wash, double Contrast,
                           int32_t Prewash, std::unique_ptr<imaging::TZDataBitMap>& Picture);

// What the wizard's editors hold.
struct TSlubParams {
    double Count = 24;        // fil_titre, in the unit of Unit
    int32_t Unit = 0;         // TitreCb: Nm, Tex, DTex, Den, Ne
    double SlubCount = 10;    // flamme_titre
    double MaterialFactor = 14;
    double Twist = 400;       // turns per metre
    int32_t TwistDirection = 0; // 0 S, 1 Z, 2 none
    double Relief = 25;       // ContrastEdit
    double Roundness = 10;    // RondeurEdit
    double Contrast = 4;      // ContEdit: divisor of the plain sections' wash
    bool Wash = false;        // the main window's DelavableCB
    int32_t Prewash = 0;      // the main window's PrelavageEdit
};
// A section row of the grid: the texts of columns 1 (length, mm), 3 and 4
// (left and right slopes) and the section's colour.
struct TSlubRow {
    std::string Length, LeftSlope, RightSlope;
    uint32_t Color = 0;
};

struct TSlubBuild {
    std::unique_ptr<imaging::TZDataBitMap> Picture; // the yarn from top to bottom
    std::vector<TSlubSectionRecord> Sections;
    int32_t MeanThickness = 0;
    double MeanCount = 0; // in the unit of the parameters
    int32_t Period = 0;   // of the twist, in pixels
};

// The refusal of the parameters and rows before anything is built: counts,
// material factor and twist above 0, whole numbers in the slope cells (and,
// with Lengths, in the length cells), lengths not negative, some length, a
// twist period of at least one pixel and a picture that can be drawn. Rows
// are numbered as the grid's (the first section is row 1).
TWizardCheck CheckSlubInput(const TSlubParams& Params, const std::vector<TSlubRow>& Rows, bool Lengths);
// The build of "Créer le fil" (steps 1 to 10): refused as CheckSlubInput
// refuses, nothing built.
TWizardCheck BuildSlubYarn(const TSlubParams& Params, const std::vector<TSlubRow>& Rows, TSlubBuild& Out);
// The mean count as shown: two decimals, a blank and the unit.
std::string FormatMeanCount(double Count, int32_t Unit);
// A count in Nm shown in Unit (Nm, Tex, DTex, Den, Ne).
double NmToCount(double Nm, int32_t Unit);
// The slub count the "Diviseur" box gives: round(Count x 10 / Divisor) / 10.
double DividedSlubCount(double Count, double Divisor);
// The yarn picture of a validation: as wide as Picture is high and as high as
// it is wide; Picture's row i, column j becomes column i, row j from the bottom.
bool ProfileToYarnPicture(const imaging::TZDataBitMap& Picture, imaging::TDibImage& Out);

// ---- the window ----------------------------------------------------------------------
class TSlubForm : public QWidget {
public:
    explicit TSlubForm(QWidget* Parent = nullptr);
    ~TSlubForm() override;

    QDoubleSpinBox* fil_titre = nullptr;
    QComboBox* TitreCb = nullptr;
    QDoubleSpinBox* flamme_titre = nullptr;
    QDoubleSpinBox* fil_densite = nullptr;
    QSpinBox* RowEdit = nullptr;
    QDoubleSpinBox* ContEdit = nullptr;
    QLabel* Panelcolor = nullptr;
    QComboBox* RG_sens_fil = nullptr;
    QDoubleSpinBox* TorsionEdit = nullptr;
    QDoubleSpinBox* ContrastEdit = nullptr;
    QDoubleSpinBox* RondeurEdit = nullptr;
    QTableWidget* Grid1 = nullptr;
    QPushButton* CreateYarn = nullptr;
    QPushButton* ValidateYarn = nullptr;
    QPushButton* DivisorBtn = nullptr;
    imageview::TZImageBox* Z = nullptr;

    std::unique_ptr<imaging::TZDataBitMap> SlubPicture;
    std::unique_ptr<imaging::TZDataBitMap> SlubDisplayPicture;
    std::vector<TSlubSectionRecord> Sections; // of the last build

    void FormCreate();
    void RowEditChange();
    // A library colour dropped on a cell; false when refused.
    bool GridDrop(int Row, int Column, const QMimeData* Data);
    void PanelcolorDblClick();
    void DivisorClick();
    // False after a refusal (shown).
    bool CreateYarnClick();
    bool ValidateYarnClick();
    void UpdateFooter();
    TSlubParams Params() const;
    std::vector<TSlubRow> Rows() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void SetTexts();
    void ShowSectionColor(int Row, uint32_t Lab, const std::string& Name);
    void ShowYarnColor();
    void ShowPicture();
    bool filling_ = false;
};

// The wizard's yarn colour: three Lab bytes L8, a8, b8.
extern std::array<uint8_t, 3> SlubYarnColor;

} // namespace yarn
