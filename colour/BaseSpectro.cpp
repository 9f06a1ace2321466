#include "colour/BaseSpectro.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <thread>

namespace colour {

void TQtSpectroApplication::ProcessMessages(int waitMs)
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (waitMs <= 0)
        return;
    // Sleeps in the event dispatcher until an event arrives; the timer is
    // the event that ends the wait when nothing else comes.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(waitMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QueueToGuiThread(std::function<void()> fn)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !fn)
        return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void TBaseSpectro::WaitPass(ISpectroApplication* app)
{
    if (app)
        app->ProcessMessages(PollIntervalMs);
    else if (PollIntervalMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(PollIntervalMs));
}

} // namespace colour
