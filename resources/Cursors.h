#pragma once
// The program's screen cursors by number, in the manner of the classic
// screen's cursor table: code installs a cursor under a number and windows ask
// for it by that number. A number may hold an animated cursor: shown through
// ShowScreenCursor, its frames step with a timer through the application's
// override cursor.

#include <QCursor>

#include <memory>
#include <vector>

class QTimer;

namespace resources {

// An animated cursor: frames and the order and time in which they show.
struct TAnimatedCursor {
    struct TStep {
        int Frame;        // index into Frames
        int Milliseconds; // at least 1
    };
    std::vector<QCursor> Frames;
    std::vector<TStep> Steps; // never empty
};

void SetScreenCursor(int id, const QCursor& cursor);
// Installs an animated cursor under id; several numbers may share one.
void SetAnimatedScreenCursor(int id, std::shared_ptr<const TAnimatedCursor> cursor);
// True when a cursor is installed under id.
bool HasScreenCursor(int id);
// The cursor installed under id (the first step's frame of an animated one);
// the arrow when there is none.
QCursor ScreenCursor(int id);
// The animated cursor installed under id; nullptr when none is.
std::shared_ptr<const TAnimatedCursor> AnimatedScreenCursor(int id);

// Shows cursor id as the application's override cursor: set when none of ours
// is shown, changed otherwise; fallback when nothing is installed under id.
// An animated cursor starts at its first step.
void ShowScreenCursor(int id, const QCursor& fallback = QCursor(Qt::WaitCursor));
// Restores the override cursor set by ShowScreenCursor and stops the animation.
void RestoreScreenCursor();
// The number shown by ShowScreenCursor; 0 when none.
int ShownScreenCursor();
// The step of the animation on screen; -1 when no animated cursor is shown.
int ShownCursorStep();
// Shows the next step now (what the animation timer does). The animation
// stops when the override cursor was restored by someone else, and waits
// while another override cursor lies above ours. False when nothing animates.
bool AdvanceScreenCursor();
// The animation timer (single-shot, re-armed with each step's time); nullptr
// before the first animated cursor was shown.
QTimer* ScreenCursorTimer();

} // namespace resources
