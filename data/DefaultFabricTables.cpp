// The yarn letters of the default fabric: see DefaultFabricTables.h.

#include "data/DefaultFabricTables.h"

namespace data {

std::array<std::string, 256> YarnLetters;

void InitDefaultFabricTables()
{
    for (std::string& s : YarnLetters)
        s.clear();
    for (int i = 0; i < 26; ++i)
        YarnLetters[size_t(i)] = std::string(1, char('A' + i));
    YarnLetters[255] = std::string(1, '@');
}

} // namespace data
