#pragma once
// The tint routine of the yarn layers: a 32-bit picture of Lab pixels takes
// the hue of an RGB colour and keeps its own lightness as a fraction of it.

#include <cstdint>

namespace colour {
class TCMProfile;
}
namespace imaging {
class TDibImage;
}

// Colour (red in the low byte) becomes Lab bytes (L, a, b) through Profile;
// every pixel then gets L8 := L8 x L div 255, a8 := a, b8 := b, byte 3 kept.
// False, nothing changed, for a picture that is not 32-bit or without profile.
bool TintLabImage(imaging::TDibImage& Picture, uint32_t Colour, const colour::TCMProfile* Profile);
// The same through the printer profile of the data module.
bool TintLabImage(imaging::TDibImage& Picture, uint32_t Colour);
