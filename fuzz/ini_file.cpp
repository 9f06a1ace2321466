// INI files on disk from hostile bytes: read through an object on the file,
// written key by key and in a run, and the object's index compared with a
// fresh read of what it wrote.

#include "FuzzTempFile.h"
#include "platform/IniFile.h"

#include <cstdlib>

namespace {

void SameAsAFreshRead(const platform::TIniFile& ini)
{
    const platform::TIniFile fresh(ini.FileName());
    const auto sections = ini.ReadSections();
    if (sections != fresh.ReadSections())
        std::abort();
    for (const auto& s : sections)
        if (ini.ReadSectionValues(s) != fresh.ReadSectionValues(s))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzztemp::WriteInput("Vexo.ini", data, size);
    platform::TIniFile ini(path);
    for (const std::string& section : ini.ReadSections())
        for (const auto& [key, value] : ini.ReadSectionValues(section)) {
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadFloat(section, key, 0);
            (void)value;
        }
    // Names and values taken from the input itself, so that writes meet the
    // sections and keys it holds.
    const auto sections = ini.ReadSections();
    const std::string first = sections.empty() ? std::string("Datas") : sections.front();
    const auto keys = ini.ReadSection(first);
    const std::string key = keys.empty() ? std::string("Folder") : keys.back();
    if (!ini.WriteString(first, key, "v1"))
        return 0; // refused (a name that cannot be stored, or a file beyond the cap)
    if (ini.ReadString(first, key, "") != "v1")
        std::abort();
    SameAsAFreshRead(ini);
    ini.BeginUpdate();
    ini.WriteString(first, "New Key", " spaced ");
    ini.WriteString("Units", "Width", "50");
    ini.WriteString(first, key, "v2");
    ini.DeleteKey("Units", "Width");
    ini.WriteInteger("Recent", "File1", 7);
    if (!ini.EndUpdate())
        std::abort();
    SameAsAFreshRead(ini);
    if (ini.ReadString(first, key, "") != "v2" || ini.ReadInteger("Recent", "File1", 0) != 7)
        std::abort();
    ini.EraseSection(first);
    SameAsAFreshRead(ini);
    return 0;
}
