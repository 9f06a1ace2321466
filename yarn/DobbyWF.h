#pragma once
// TDobbyWizardFrom: the weave wizard. The designer chooses the weave the yarn
// is simulated in (plain weave, 2/2 twill or double 2/2 twill) and the warp
// and weft densities; OK writes the weave as the dobby lift plan of the fabric
// model with a plain 150 cm width, the densities and the reed, and remembers
// the densities in "Vexo-Yarn.ini" of the product folder. The main window then
// completes the dobby fabric (CompleteDobbyFabric).
#include "data/FabricModel.h"

#include <QDialog>

#include <functional>
#include <string>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class QRadioButton;

class TDM;

namespace yarn {

class TUnitSpinEdit;

// ---- the core (no window) -----------------------------------------------------------
// The weaves of the wizard's items: 0 "Toile" (4 × 4), 1 "Serge 2/2" (4 × 4),
// 2 "Double Serge" (8 × 8); [row][column], 1 = the end is over the weft. Any
// other item gives the plain weave.
TMatrix DobbyWeave(int Item);

// The store of the densities: "Vexo-Yarn.ini" in ProductFolder, section
// "Default contexture", per centimetre. "" while there is no product folder.
std::string DobbyIniFileName();
inline constexpr double DefaultWarpDensity = 28.0;
inline constexpr double DefaultWeftDensity = 20.0;
// The stored densities; the defaults for a missing file, key or number.
void ReadDefaultContexture(long double& WarpDensity, long double& WeftDensity);
// Writes both densities; false when the file could not be written.
bool WriteDefaultContexture(long double WarpDensity, long double WeftDensity);

// The width the wizard's fabric is woven at, in centimetres.
inline constexpr long double DobbyFabricWidth = 150.0L;
// "" when the densities (per centimetre) make a fabric the tables can hold: a
// warp density giving 1 to MaxTableEntries ends over the width, a weft density
// above 0. Otherwise the message that refuses them, in the active language.
std::string CheckDobbyDensities(long double WarpDensity, long double WeftDensity);
// The writes of the wizard's OK into the fabric model (densities per
// centimetre, already checked), in their order; the INI file is not written.
void WriteDobbyWeave(const TMatrix& Weave, long double WarpDensity, long double WeftDensity);
// What the main window makes of the wizard's weave: a dobby fabric with one
// warp and one weft yarn, two ends per dent, a straight draw and no tufts, its
// dent markers and pick table extended and its densities computed.
void CompleteDobbyFabric(TDM& Dm);

// ---- the window ----------------------------------------------------------------------
class TDobbyWizardFrom;

// The preview of the weave: 8 × 8 cells of 10 pixels.
class TDobbyPreview : public QWidget {
public:
    TDobbyPreview(TDobbyWizardFrom& Form, QWidget* Parent);
    QSize sizeHint() const override { return {80, 80}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TDobbyWizardFrom& form_;
};

class TDobbyWizardFrom : public QDialog {
public:
    explicit TDobbyWizardFrom(QWidget* Parent = nullptr);
    ~TDobbyWizardFrom() override;

    QGroupBox* RGArmure = nullptr;
    QButtonGroup* RGArmureItems = nullptr; // ids 0, 1, 2
    QGroupBox* gb = nullptr;
    TUnitSpinEdit* ChaineEdit = nullptr; // ends per centimetre, shown in the density unit
    TUnitSpinEdit* TrameEdit = nullptr;  // picks per centimetre, shown in the density unit
    QLabel* Label1 = nullptr;            // "X"
    TDobbyPreview* PaintBox1 = nullptr;
    QPushButton* OkBtn = nullptr;

    // The weave of the selected item.
    TMatrix Weave;
    int WeaveRows() const { return static_cast<int>(Weave.size()); }
    int WeaveColumns() const { return Weave.empty() ? 0 : static_cast<int>(Weave[0].size()); }

    int ItemIndex() const;
    void SetItemIndex(int Item);

    void FormCreate();
    void RGArmureClick();
    void PaintBox1Paint(QPainter& Canvas) const;
    // OK: checks the densities, writes the fabric model and the INI file and
    // closes with OK. False (the dialog stays open, nothing written) when the
    // densities are refused.
    bool GoBtnClick();
    // Empties the fabric model's WeaveMatrix.
    void FormClose();

    void done(int Result) override;

private:
    void SetTexts();
    QList<QRadioButton*> items_;
};

// Runs the wizard modally and gives its result; tests replace it to answer
// without a modal loop.
extern std::function<int(TDobbyWizardFrom&)> DobbyWizardExec;

} // namespace yarn
