/*
 * A process-wide table maps cursor numbers to a cursor and, for animated ones, a shared animation;
 * installing and looking up lock gMutex. Showing works on GUI-thread state (gShown) and one
 * single-shot timer owned by the application. The first show sets an override cursor and later
 * shows replace it, so one RestoreScreenCursor undoes them all. An animation re-arms the timer
 * with each step's time, and AdvanceScreenCursor changes the override only while ours is the one
 * on top.
 */
#include "resources/Cursors.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <map>
#include <mutex>

namespace resources {

namespace {
struct TEntry {
    QCursor Cursor;
    std::shared_ptr<const TAnimatedCursor> Animated;
};

std::mutex gMutex;
// Allocated once and never freed, so lookups during static destruction still find a valid map.
std::map<int, TEntry>& Table()
{
    // Never destroyed: cursors may be asked for until the very end.
    static auto* table = new std::map<int, TEntry>;
    return *table;
}

// What ShowScreenCursor put on screen. Used from the GUI thread only.
struct TShown {
    int Id = 0;
    std::shared_ptr<const TAnimatedCursor> Animated;
    int Step = -1;
    // Compared with the top override cursor to tell whether ours is the one on screen.
    QCursor Current; // the cursor we last set as the override
};
TShown gShown;
QPointer<QTimer> gTimer;

bool HaveGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

void StopAnimation()
{
    // Only the animation stops; the override cursor and the shown number stay.
    gShown.Animated.reset();
    gShown.Step = -1;
    if (gTimer)
        gTimer->stop();
}

// The timer is made on first use; each start uses the current step's time, so every step can last
// differently.
void ArmTimer()
{
    if (!gTimer) {
        // Owned by the application, so that it goes with it.
        gTimer = new QTimer(QCoreApplication::instance());
        gTimer->setSingleShot(true);
        gTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(gTimer, &QTimer::timeout, [] { AdvanceScreenCursor(); });
    }
    gTimer->start(gShown.Animated->Steps[size_t(gShown.Step)].Milliseconds);
}

const QCursor& StepCursor(const TAnimatedCursor& a, int step)
{
    return a.Frames[size_t(a.Steps[size_t(step)].Frame)];
}
} // namespace

void SetScreenCursor(int id, const QCursor& cursor)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Replaces whatever is under id, an animated cursor included; the cursor already on screen is
    // not changed.
    Table()[id] = TEntry{cursor, nullptr};
}

void SetAnimatedScreenCursor(int id, std::shared_ptr<const TAnimatedCursor> cursor)
{
    // A null cursor, no steps or a step whose frame is out of range leaves the table as it was.
    if (!cursor || cursor->Steps.empty())
        return;
    for (const auto& s : cursor->Steps)
        if (s.Frame < 0 || size_t(s.Frame) >= cursor->Frames.size())
            return;
    std::lock_guard<std::mutex> lock(gMutex);
    // The plain cursor is the first step's frame, which is what ScreenCursor returns.
    QCursor first = StepCursor(*cursor, 0);
    Table()[id] = TEntry{first, std::move(cursor)};
}

bool HasScreenCursor(int id)
{
    std::lock_guard<std::mutex> lock(gMutex);
    return Table().count(id) > 0;
}

QCursor ScreenCursor(int id)
{
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = Table().find(id);
    return it == Table().end() ? QCursor(Qt::ArrowCursor) : it->second.Cursor;
}

std::shared_ptr<const TAnimatedCursor> AnimatedScreenCursor(int id)
{
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = Table().find(id);
    return it == Table().end() ? nullptr : it->second.Animated;
}

void ShowScreenCursor(int id, const QCursor& fallback)
{
    if (!HaveGui())
        return;
    // The entry is copied under the lock, and the work on the GUI is done outside it.
    TEntry entry{fallback, nullptr};
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = Table().find(id);
        if (it != Table().end())
            entry = it->second;
    }
    StopAnimation();
    gShown.Current = entry.Cursor;
    // Id 0 means none of ours is set, so only then is a new override pushed.
    if (gShown.Id == 0)
        QGuiApplication::setOverrideCursor(gShown.Current);
    else
        QGuiApplication::changeOverrideCursor(gShown.Current);
    gShown.Id = id;
    if (entry.Animated) {
        gShown.Animated = std::move(entry.Animated);
        gShown.Step = 0;
        ArmTimer();
    }
}

void RestoreScreenCursor()
{
    StopAnimation();
    if (gShown.Id != 0 && HaveGui())
        QGuiApplication::restoreOverrideCursor();
    gShown.Id = 0;
    gShown.Current = QCursor();
}

int ShownScreenCursor() { return gShown.Id; }

int ShownCursorStep() { return gShown.Animated ? gShown.Step : -1; }

bool AdvanceScreenCursor()
{
    if (!gShown.Animated || !HaveGui())
        return false;
    const QCursor* top = QGuiApplication::overrideCursor();
    if (!top) {
        // Our override cursor was restored behind our back: nothing of ours
        // is on screen any more.
        StopAnimation();
        gShown.Id = 0;
        gShown.Current = QCursor();
        return false;
    }
    if (*top == gShown.Current) {
        // Wraps around: with 3 steps, step 2 is followed by step 0.
        gShown.Step = int((size_t(gShown.Step) + 1) % gShown.Animated->Steps.size());
        const QCursor& next = StepCursor(*gShown.Animated, gShown.Step);
        // Consecutive steps with the same frame cause no cursor change.
        if (!(next == gShown.Current)) {
            gShown.Current = next;
            QGuiApplication::changeOverrideCursor(next);
        }
    }
    // else another override cursor (a message box's arrow) lies above ours:
    // wait until it is gone.
    ArmTimer();
    return true;
}

QTimer* ScreenCursorTimer() { return gTimer.data(); }

} // namespace resources
