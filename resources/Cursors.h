#pragma once
// The program's screen cursors by number, in the manner of the classic
// screen's cursor table: code installs a cursor under a number and windows ask
// for it by that number.

#include <QCursor>

namespace resources {

void SetScreenCursor(int id, const QCursor& cursor);
// True when a cursor is installed under id.
bool HasScreenCursor(int id);
// The cursor installed under id; the arrow when there is none.
QCursor ScreenCursor(int id);

} // namespace resources
