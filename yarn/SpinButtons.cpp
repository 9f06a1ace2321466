/*
 * Provides the spin editors' beep, which calls SpinEditBeep only when one is set, and builds their
 * two arrow buttons as flat, auto-repeating children of the line editor that never take the focus.
 */
#include "yarn/SpinButtons.h"

#include "yarn/UnitSpin.h"

#include <QLineEdit>
#include <QToolButton>

namespace yarn {

void SpinBeep()
{
    if (SpinEditBeep)
        SpinEditBeep();
}

void CreateSpinButtons(QLineEdit* Edit, QToolButton*& Up, QToolButton*& Down)
{
    Up = new QToolButton(Edit);
    Down = new QToolButton(Edit);
    Up->setArrowType(Qt::UpArrow);
    Down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {Up, Down}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setCursor(Qt::ArrowCursor);
        b->setAutoRepeat(true);
        b->setStyleSheet("QToolButton { border: none; padding: 0px; }");
    }
}

} // namespace yarn
