#pragma once
// A vendor library opened with dlopen, for the instrument drivers.

#include <string>
#include <vector>

namespace colour {

class TVendorLibrary {
public:
    TVendorLibrary() = default;
    ~TVendorLibrary();
    TVendorLibrary(const TVendorLibrary&) = delete;
    TVendorLibrary& operator=(const TVendorLibrary&) = delete;

    // Opens the library at path and looks up every name. On failure returns
    // false with a message in error ("no library configured", the loader's
    // reason, or the first missing function) and holds nothing.
    bool Open(const std::string& path, const char* const* names, size_t count, std::string& error);
    // The address of names[i] of the last successful Open.
    void* Symbol(size_t i) const { return i < symbols_.size() ? symbols_[i] : nullptr; }
    // Keeps the library loaded for the rest of the process.
    void KeepLoaded() { keep_ = true; }

private:
    void* handle_ = nullptr;
    bool keep_ = false;
    std::vector<void*> symbols_;
};

} // namespace colour
