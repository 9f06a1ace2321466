// The recent-files store ("Registry.ini") from hostile bytes: loaded, added
// to, saved in one run of writes and loaded again.

#include "FuzzTempFile.h"
#include "yarn/MainF.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    yarn::SettingsFolder = fuzztemp::Folder() + "/";
    fuzztemp::WriteInput("Registry.ini", data, size);
    yarn::TRecentFiles recent;
    recent.Load();
    if (recent.Items().size() > size_t(yarn::TRecentFiles::MaxCount))
        std::abort();
    recent.Add("/home/fuzz/yarn.fil");
    recent.Save();
    yarn::TRecentFiles again;
    again.Load();
    // What was saved comes back (names the file's code page cannot hold may
    // change), unless the file was refused for its size.
    if (!again.Items().empty() && again.Items().size() != recent.Items().size())
        std::abort();
    return 0;
}
