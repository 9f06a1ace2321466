/*
 * Builds the two arrow buttons of a spin editor inside its line edit, and holds the replaceable
 * sound the spin editors make when they refuse input.
 */
#include "imageview/SpinButtons.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>

namespace yarn {

std::function<void()> SpinEditBeep = [] { QApplication::beep(); };

void SpinBeep()
{
    // An empty SpinEditBeep makes every refusal silent.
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
