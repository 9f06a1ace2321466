/*
 * Loads a shared library with dlopen and resolves a list of names into Symbol's index table; the
 * handle is closed on reopen or destruction unless KeepLoaded was called.
 */
#include "colour/VendorLibrary.h"

#include <dlfcn.h>

namespace colour {

TVendorLibrary::~TVendorLibrary()
{
    if (handle_ && !keep_)
        dlclose(handle_);
}

bool TVendorLibrary::Open(const std::string& path, const char* const* names, size_t count, std::string& error)
{
    if (handle_ && !keep_)
        dlclose(handle_);
    handle_ = nullptr;
    symbols_.clear();
    if (path.empty()) {
        error = "No instrument library is configured.";
        return false;
    }
    // RTLD_NOW resolves every reference at load time, so unresolved dependencies fail here rather
    // than at the first call.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        error = "The instrument library \"" + path + "\" cannot be loaded: " + (why ? why : "unknown reason");
        return false;
    }
    std::vector<void*> found(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        // Clears any stale error before each lookup.
        dlerror();
        found[i] = dlsym(h, names[i]);
        if (!found[i]) {
            dlclose(h);
            error = "The instrument library \"" + path + "\" has no function " + names[i] + ".";
            return false;
        }
    }
    handle_ = h;
    symbols_ = std::move(found);
    return true;
}

} // namespace colour
