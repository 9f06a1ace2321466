#pragma once
// Lab and sRGB bytes without a colour profile: the fallback wherever no
// display or printer profile is loaded. Lab is relative to the D50 white, as
// in the profiles; sRGB's D65 primaries are adapted to D50 by Bradford.
// Lab bytes: L8 = L × 2.55, a8 = a + 128, b8 = b + 128, each rounded and
// clamped to 0..255.

#include <cstdint>

namespace colour {

void LabBytesToSRGB(uint8_t L8, uint8_t a8, uint8_t b8, uint8_t& R, uint8_t& G, uint8_t& B);
void SRGBToLabBytes(uint8_t R, uint8_t G, uint8_t B, uint8_t& L8, uint8_t& a8, uint8_t& b8);

} // namespace colour
