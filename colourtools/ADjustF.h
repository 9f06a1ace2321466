#pragma once
// TADjustForm: the colour adjustment against a print. The designer enters (or
// measures) the colour that was wanted and the colour the printer produced,
// sets a multiplier per channel, and OK leaves the correction vector in
// ColorCorrection; the main window then moves the yarn's colours the
// opposite way.

#include "colour/BaseSpectro.h"
#include "colour/CMProfile.h"

#include <QDialog>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace yarn {
class TTNTFloatSpinEdit;
}

namespace colourtools {

// The dialog's message table (resources/messages/Adjust.tsv).
inline constexpr const char* AdjustMessageTable = "Adjust";

// The correction of the last OK: (found - wanted) x coefficient per channel.
extern colour::TLabCorrection ColorCorrection;
// The six entries, remembered from one opening to the next (0 at start).
extern float AdjustWantedL, AdjustWantedA, AdjustWantedB;
extern float AdjustPrintedL, AdjustPrintedA, AdjustPrintedB;

class TADjustForm : public QDialog {
public:
    explicit TADjustForm(QWidget* Parent = nullptr);
    ~TADjustForm() override;

    // ---- state ---------------------------------------------------------------------------
    std::shared_ptr<colour::TBaseSpectro> Spectro;
    bool SpectroConnected = false;

    // ---- components ---------------------------------------------------------------------
    QGroupBox* OriginGroup = nullptr; // "Couleur recherchée"
    yarn::TTNTFloatSpinEdit* LOrigin = nullptr;
    yarn::TTNTFloatSpinEdit* AOrigin = nullptr;
    yarn::TTNTFloatSpinEdit* BOrigin = nullptr;
    QFrame* PanelOrigin = nullptr;
    QPushButton* MesureOriginBtn = nullptr;
    QGroupBox* FoundGroup = nullptr; // "Couleur imprimée"
    yarn::TTNTFloatSpinEdit* LFound = nullptr;
    yarn::TTNTFloatSpinEdit* AFound = nullptr;
    yarn::TTNTFloatSpinEdit* BFound = nullptr;
    QFrame* PanelFound = nullptr;
    QPushButton* MesureFoundBtn = nullptr;
    QGroupBox* CoeffGroup = nullptr; // "Coefficients multiplicateurs"
    yarn::TTNTFloatSpinEdit* CoeffL = nullptr;
    yarn::TTNTFloatSpinEdit* Coeffa = nullptr;
    yarn::TTNTFloatSpinEdit* Coeffb = nullptr;
    QCheckBox* PropCB = nullptr;
    QGroupBox* SpectroRG = nullptr;
    QButtonGroup* SpectroRGItems = nullptr; // 0 "Eye One", 1 "Spectrocam"
    QPushButton* CalibBtn = nullptr;
    QPushButton* DeltaEBtn = nullptr;
    QLabel* DeltaELabel = nullptr;
    QPushButton* okbtn = nullptr;
    QPushButton* CancelButton = nullptr;

    // ---- operations ------------------------------------------------------------------------
    void FormCreate();
    // Frees the driver and remembers the six entries (OK and Cancel alike).
    void FormClose();
    int SpectroItem() const;
    void SpectroRGClick();
    bool CreateSpectroDriver();
    bool ConnectSpectro();
    void MesureOriginBtnClick();
    void MesureFoundBtnClick();
    void CalibBtnClick();
    void DeltaEBtnClick();
    void CoeffLChange();
    void CoeffaChange();
    void CoeffbChange();
    // Computes ColorCorrection and closes with OK.
    void okbtnClick();

    void done(int Result) override;

private:
    void SetTexts();
    // Connects when not connected; false after the message.
    bool EnsureConnected();
    void Measure(yarn::TTNTFloatSpinEdit* L, yarn::TTNTFloatSpinEdit* A, yarn::TTNTFloatSpinEdit* B, QFrame* Panel);
    void ShowPanelColor(QFrame* Panel, float L, float A, float B);
    // Copies the text of From into the other coefficients while PropCB is checked.
    void CopyCoefficient(yarn::TTNTFloatSpinEdit* From);
    bool copying_ = false;
    bool closed_ = false;
    int languageListener_ = -1;
    QList<QRadioButton*> items_;
};

// Runs the dialog modally and gives its result; tests replace it to answer
// without a modal loop.
extern std::function<int(TADjustForm&)> ADjustFormExec;

} // namespace colourtools
