#pragma once
// The up and down arrow buttons of the program's spin editors: two small
// buttons inside the right edge of a line editor, repeating while held, never
// taking the focus.

class QLineEdit;
class QToolButton;

namespace yarn {

// The spin editors' refusal sound (SpinEditBeep, which tests replace).
void SpinBeep();

// Creates the two buttons as children of Edit; the caller connects their
// clicks and places them when Edit is resized.
void CreateSpinButtons(QLineEdit* Edit, QToolButton*& Up, QToolButton*& Down);

} // namespace yarn
