#pragma once
// The up and down arrow buttons of the program's spin editors: two small
// buttons inside the right edge of a line editor, repeating while held, never
// taking the focus.

#include <functional>

class QLineEdit;
class QToolButton;

namespace yarn {

// The sound of a refused key or a click on a read-only edit; tests replace it.
extern std::function<void()> SpinEditBeep;

// The spin editors' refusal sound (SpinEditBeep, which tests replace).
void SpinBeep();

// Creates the two buttons as children of Edit; the caller connects their
// clicks and places them when Edit is resized.
void CreateSpinButtons(QLineEdit* Edit, QToolButton*& Up, QToolButton*& Down);

} // namespace yarn
