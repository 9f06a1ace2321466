#pragma once
// The letters of yarns and shafts, which the start-up fills. (The sixteen
// design colours of the default fabric are DesignColors16 of
// data/FabricSections.h.)

#include <array>
#include <cstdint>
#include <string>

namespace data {

// Letter of a yarn or shaft index: 0 to 25 "A" to "Z", 255 (no weft) "@",
// every other entry empty.
extern std::array<std::string, 256> YarnLetters;

// Fills YarnLetters.
void InitDefaultFabricTables();

} // namespace data
