#pragma once
// Data compiled into the program: message tables and the program's own
// pictures. A resource is found by its type (the folder below resources/:
// "messages", "BITMAP", "Image", "RCDATA", "CURSOR", "PNG") and its name (the
// file name without extension, compared without regard to case).
//
// Adding a resource: put the file in the folder of its type; the build embeds
// every file there.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace resources {

// True and the bytes (owned by the program) when the resource exists.
bool FindResource(std::string_view type, std::string_view name, std::string_view& bytes);
// Names of every resource of a type, in no particular order.
std::vector<std::string> ResourceNames(std::string_view type);

namespace detail {
struct TEmbedded {
    const char* type;
    const char* name;
    const unsigned char* data;
    size_t size;
};
extern const TEmbedded kEmbedded[];
extern const size_t kEmbeddedCount;
} // namespace detail

} // namespace resources
