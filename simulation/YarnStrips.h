#pragma once
// Yarn pictures made ready for the renderer: resampled to the simulation's
// pixel size, tiled into strips as long as the output, turned for the warp,
// and the random place where a strip starts.

#include <cstdint>
#include <memory>

#include "imaging/Dib.h"

namespace simulation {

using imaging::TDibImage;

// Resamples the whole of Source into the whole of Target at Target's size
// with the Lanczos kernel (radius 3). Both must be 32-bit pictures with
// pixels; false (nothing changed) otherwise. Target keeps its size and rows
// order; the rows are cut into ThreadCount bands (same bytes for any count).
bool LanczosResize(const TDibImage& Source, TDibImage& Target);

// Replaces Picture (width W) by a new 32-bit yarn picture Extra pixels wider
// and as high: (W + Extra) div W whole copies side by side from x = 0, then the
// first (W + Extra) mod W columns once more. Refused (false, Picture left as
// it was) for a picture without pixels, 0 wide or not 32-bit, a negative
// Extra, or a width that does not fit.
bool TileYarnPicture(std::unique_ptr<TDibImage>& Picture, int32_t Extra);

// Replaces Picture by its quarter turn (transpose): width = old height, height
// = old width, the pixel at (column r, row c) is the old pixel (column c, row
// r), rows counted in storage order, so that a warp yarn runs vertically.
// Refused (false, Picture unchanged) for a picture without pixels or not 32-bit.
bool TurnYarnPicture(std::unique_ptr<TDibImage>& Picture);

// A random start into a strip of Length pixels: Random(Length), or Length
// minus it when Flip is set (from the system generator).
int32_t RandomStart(int32_t Length, bool Flip);

} // namespace simulation
