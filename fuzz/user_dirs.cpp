// The user-dirs.dirs parser behind DocumentsFolder: any file gives an
// absolute folder.

#include "FuzzTempFile.h"
#include "platform/Folders.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The environment is set once per process, so the parser reads the temporary folder's file
    // under an absolute home.
    static const bool ready = [] {
        ::setenv("XDG_CONFIG_HOME", fuzztemp::Folder().c_str(), 1);
        ::setenv("HOME", "/home/fuzz", 1);
        ::unsetenv("XDG_DOCUMENTS_DIR");
        return true;
    }();
    (void)ready;
    // The input is written afresh each run.
    fuzztemp::WriteInput("user-dirs.dirs", data, size);
    const std::string docs = platform::DocumentsFolder();
    // Anything but a non-empty absolute path aborts.
    if (docs.empty() || docs.front() != '/')
        std::abort();
    return 0;
}
