/*
 * Finds data compiled into the program by walking the detail::kEmbedded table from its start and
 * matching type and name without regard to case. The first matching entry wins. The returned view
 * points into the embedded table, so no bytes are copied.
 */
#include "resources/Resources.h"

#include <QString>

namespace resources {

namespace {
// Both sides become QString before comparing, so the case-insensitive match also covers letters
// outside A–Z.
bool SameName(std::string_view a, const char* b)
{
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}
} // namespace

bool FindResource(std::string_view type, std::string_view name, std::string_view& bytes)
{
    for (size_t i = 0; i < detail::kEmbeddedCount; ++i) {
        const detail::TEmbedded& e = detail::kEmbedded[i];
        if (SameName(type, e.type) && SameName(name, e.name)) {
            bytes = std::string_view(reinterpret_cast<const char*>(e.data), e.size);
            return true;
        }
    }
    // On a miss, bytes is left as it was, so callers must check the result first.
    return false;
}

std::vector<std::string> ResourceNames(std::string_view type)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < detail::kEmbeddedCount; ++i)
        if (SameName(type, detail::kEmbedded[i].type))
            out.emplace_back(detail::kEmbedded[i].name);
    return out;
}

} // namespace resources
