// The design colours and the yarn letters of the default fabric: see
// DefaultFabricTables.h.

#include "data/DefaultFabricTables.h"

namespace data {

std::vector<uint32_t> DesignColors16;
std::array<std::string, 256> YarnLetters;

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

} // namespace

void InitDefaultFabricTables()
{
    DesignColors16 = {
        Rgb(0xFF, 0xFF, 0xFF), Rgb(0xFF, 0xFF, 0x00), Rgb(0x00, 0x00, 0x00), Rgb(0xFF, 0x00, 0x00),
        Rgb(0xC0, 0xDC, 0xC0), Rgb(0xFF, 0x00, 0xFF), Rgb(0x80, 0x80, 0x80), Rgb(0x00, 0x80, 0x00),
        Rgb(0x00, 0xFF, 0x00), Rgb(0x00, 0x00, 0x80), Rgb(0x80, 0x00, 0x00), Rgb(0x00, 0x80, 0x80),
        Rgb(0x80, 0x00, 0x80), Rgb(0x00, 0x00, 0xFF), Rgb(0xFF, 0xFB, 0xF0), Rgb(0x00, 0xFF, 0xFF),
    };
    for (std::string& s : YarnLetters)
        s.clear();
    for (int i = 0; i < 26; ++i)
        YarnLetters[size_t(i)] = std::string(1, char('A' + i));
    YarnLetters[255] = "@";
}

void FreeDefaultFabricTables() { DesignColors16.clear(); }

} // namespace data
