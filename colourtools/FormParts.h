#pragma once
// Pieces the colour tools' small dialogs share: the float spin edit of a
// Lab value or coefficient, and the OK / Cancel row.

class QBoxLayout;
class QDialog;
class QPushButton;
class QWidget;

namespace yarn {
class TTNTFloatSpinEdit;
}

namespace colourtools {

// An edit named Name holding Value within Min..Max, stepping by Step, wide
// enough for "-888.888".
yarn::TTNTFloatSpinEdit* NewFloatEdit(QWidget* Parent, const char* Name, double Min, double Max, double Step,
                                      double Value);

// The row of "okbtn" (default) and "CancelButton" (rejects) at the right of
// Layout; the caller connects OK and sets the texts.
void AddOkCancelRow(QDialog* Dialog, QBoxLayout* Layout, QPushButton*& Ok, QPushButton*& Cancel);

} // namespace colourtools
