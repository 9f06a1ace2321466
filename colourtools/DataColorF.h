#pragma once
// TDataColorForm: the values a DataColor SF600 displays, typed by the
// designer (the program does not drive that instrument), and what becomes of
// them: the boundary replacements and the mapping onto the Eye-One's scale
// through the conversion file's control points.

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace colour {
class TInterpTriplNonLinearCtrlPts;
}
namespace yarn {
class TTNTFloatSpinEdit;
}

namespace colourtools {

// The message table of the dialog (resources/messages/DataColorF.tsv).
inline constexpr const char* DataColorMessageTable = "DataColorF";

// ---- the core (no window) -----------------------------------------------------------
// Exact boundary values moved inside: L 100 -> 99.9, L 0 -> 0.1, a or b 128
// -> 127.9, a or b -127 -> -126.9; every other value as it is.
void DataColorBoundaries(float& L, float& A, float& B);
// The typed values after the boundary replacements, mapped through Mapping
// and rounded to 0.01 (round(v x 100) / 100).
void MapDataColor(const colour::TInterpTriplNonLinearCtrlPts& Mapping, float L, float A, float B, float& ML,
                  float& MA, float& MB);

// ---- the window ------------------------------------------------------------------------
class TDataColorForm : public QDialog {
public:
    explicit TDataColorForm(QWidget* Parent = nullptr);
    ~TDataColorForm() override;

    QLabel* LabelL = nullptr;
    QLabel* LabelA = nullptr;
    QLabel* LabelB = nullptr;
    yarn::TTNTFloatSpinEdit* DataL = nullptr; // 0..100
    yarn::TTNTFloatSpinEdit* DataA = nullptr; // -127..128
    yarn::TTNTFloatSpinEdit* DataB = nullptr; // -127..128
    QPushButton* okbtn = nullptr;
    QPushButton* CancelButton = nullptr;

    // OK: the typed values are taken (a value typed and not yet confirmed
    // counts as shown) and the dialog closes with OK.
    void okbtnClick();

private:
    void SetTexts();
    int languageListener_ = -1;
};

// Runs the dialog modally and gives its result; tests replace it to answer
// without a modal loop.
extern std::function<int(TDataColorForm&)> DataColorFormExec;

} // namespace colourtools
