// The tint routine of the yarn layers, used here for the fabric-edge pictures.

#include "simulation/TintLabImage.h"

#include "colour/CMProfile.h"
#include "data/DataModule.h"
#include "imaging/Dib.h"

#include <cstdlib>

// Colour's lowest byte is taken as red, the next as green, the third as blue; the top byte is
// ignored.
bool TintLabImage(imaging::TDibImage& Picture, uint32_t Colour, const colour::TCMProfile* Profile)
{
    if (!Profile || !Picture.HasImage() || Picture.GetBitCount() != 32)
        return false;
    uint8_t L = 0, a = 0, b = 0;
    Profile->RGBToLabBytes(uint8_t(Colour), uint8_t(Colour >> 8), uint8_t(Colour >> 16), L, a, b);
    const int32_t w = Picture.GetWidth(), h = std::abs(Picture.GetHeight());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* px = Picture.ScanLine(y);
        for (int32_t x = 0; x < w; ++x, px += 4) {
            // Only lightness is scaled, as a fraction of the colour's L: a pixel L of 200 under a
            // colour L of 128 becomes 200 × 128 / 255 = 100.
            px[0] = uint8_t(px[0] * L / 255);
            px[1] = a;
            px[2] = b;
        }
    }
    return true;
}

bool TintLabImage(imaging::TDibImage& Picture, uint32_t Colour)
{
    return TintLabImage(Picture, Colour, data::PrinterProfile);
}
