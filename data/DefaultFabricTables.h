#pragma once
// Tables of the default fabric that the start-up fills and the shut-down
// releases: the sixteen design colours and the letters of yarns and shafts.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace data {

// The sixteen colours of design maps, 32-bit with red in the low byte (bytes
// R, G, B, 0): white, yellow, black, red, money green, fuchsia, grey, green,
// lime, navy, maroon, teal, purple, blue, cream, aqua. Empty before start-up
// and after shut-down.
extern std::vector<uint32_t> DesignColors16;
// Letter of a yarn or shaft index: 0 to 25 "A" to "Z", 255 (no weft) "@",
// every other entry empty.
extern std::array<std::string, 256> YarnLetters;

// Fills both tables.
void InitDefaultFabricTables();
// Releases DesignColors16.
void FreeDefaultFabricTables();

} // namespace data
