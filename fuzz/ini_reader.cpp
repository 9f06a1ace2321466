// Reads arbitrary bytes as an INI file, queries it, and writes a key into it.
#include "platform/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    platform::TIniFile ini = platform::TIniFile::FromBytes(bytes);
    for (const std::string& section : ini.ReadSections()) {
        for (const auto& [key, value] : ini.ReadSectionValues(section)) {
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadFloat(section, key, 0);
            (void)value;
        }
    }
    (void)ini.ReadString("Simulation", "Number of Core", "2");
    ini.WriteString("Simulation", "Number of Core", "4");
    if (ini.ReadString("Simulation", "Number of Core", "") != "4")
        __builtin_trap();
    std::string out = ini.Bytes();
    // Reading what we wrote gives the same key back.
    platform::TIniFile again = platform::TIniFile::FromBytes(out);
    if (again.ReadString("Simulation", "Number of Core", "") != "4")
        __builtin_trap();
    ini.EraseSection("Simulation");
    return 0;
}
