/*
 * Supplies a millisecond clock that can be replaced by a stored function, pumps Qt events when an
 * application exists, and reports the processor count.
 */
#include "platform/Tick.h"

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace platform {

namespace {
std::function<uint32_t()>& TickSource()
{
    static std::function<uint32_t()> source;
    return source;
}
} // namespace

uint32_t GetTickCount()
{
    // A set source takes over. Otherwise the steady clock's milliseconds are cut to 32 bits, so
    // the value wraps.
    if (TickSource())
        return TickSource()();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickSource(std::function<uint32_t()> source) { TickSource() = std::move(source); }

void ProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

int ProcessorCount()
{
    unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when it is unknown, so at least 1 is reported.
    return n == 0 ? 1 : static_cast<int>(n);
}

} // namespace platform
