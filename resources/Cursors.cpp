#include "resources/Cursors.h"

#include <map>
#include <mutex>

namespace resources {

namespace {
std::mutex gMutex;
std::map<int, QCursor>& Table()
{
    // Never destroyed: cursors may be asked for until the very end.
    static auto* table = new std::map<int, QCursor>;
    return *table;
}
} // namespace

void SetScreenCursor(int id, const QCursor& cursor)
{
    std::lock_guard<std::mutex> lock(gMutex);
    Table()[id] = cursor;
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
    return it == Table().end() ? QCursor(Qt::ArrowCursor) : it->second;
}

} // namespace resources
