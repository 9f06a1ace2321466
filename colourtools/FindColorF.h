#pragma once
// TFindColorForm: the picker's "Recherche" dialog. Lists the colours of the
// loaded colour library nearest (CIEDE2000) to the picker's current colour;
// one can be taken as the current colour, or a checked selection printed
// through the picker's library report.

#include "colour/CMProfile_types.h"
#include "colour/ColorLib.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QAction;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QMenu;
class QPainter;
class QPushButton;
class QRect;
class QSpinBox;

namespace colourtools {

class TCPickerForm;
class TColorPanel;

// The finder's message table (resources/messages/FindColor.tsv).
inline constexpr const char* FindColorMessageTable = "FindColor";

class TFindColorForm : public QDialog {
public:
    // The target is the picker's current colour at creation.
    explicit TFindColorForm(TCPickerForm& Picker, QWidget* Parent = nullptr);
    ~TFindColorForm() override;

    long double TargetL = 0, TargetA = 0, TargetB = 0;
    // Library indices of the found colours, nearest first.
    std::vector<int32_t> FoundIndices;
    int32_t FoundCount = 0;
    // Copies (name, L*, a*, b*) of the found colours, in FoundIndices' order.
    colour::TColorLibList FoundColors;

    TColorPanel* PanelColor = nullptr;
    QSpinBox* NBColorEdit = nullptr;
    QDoubleSpinBox* DEmaxEdit = nullptr;
    QCheckBox* UseDeltaEThresholdCB = nullptr;
    QCheckBox* ShowDECB = nullptr;
    QCheckBox* GamutCB = nullptr;
    QLabel* dELabel = nullptr;
    QListWidget* FindListBox = nullptr;
    QMenu* FindListMenu = nullptr;
    QAction* ActCheckAll = nullptr;   // tag 0
    QAction* ActUncheckAll = nullptr; // tag 1
    QPushButton* FindBtn = nullptr;
    QPushButton* PrintBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void FormCreate();
    // The search; also run by a threshold change and both check boxes.
    void FindBtnClick();
    // One found colour's row: swatch, gamut mark, distance to the target and
    // the name coloured by how well the printer reproduces it.
    void FindListBoxDrawItem(QPainter& Painter, const QRect& Rect, int Index) const;
    void ShowDECBClick();
    // Offers the selected colour as the picker's current colour; closes with OK.
    void OkBtnClick();
    // Prints the checked colours through the picker's library report.
    void PrintBtnClick();
    // Checks every found colour for tag 0, unchecks them for tag 1.
    void ActCheckAllExecute(int Tag);
    void FormClose();

    // The rows of FindListBox that are checked.
    std::vector<int> CheckedRows() const;

private:
    QString Text(const char* Id) const;
    TCPickerForm& picker_;
};

// "Recherche" of the picker: the modal finder, when the library has colours.
void ShowFindColorForm(TCPickerForm& Picker);

} // namespace colourtools
