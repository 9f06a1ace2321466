#pragma once
// Fibres on the woven band: the hairs of hairy yarns (every yarn whose
// HairDensity is above 0 sprouts straight fibres in its own colour) and the
// all-over pile (fibres over every yarn of the fabric).
//
// Both first copy the band into the copy buffer and sprout the fibres from the
// copy's pixels, so that a fibre never seeds another. The random values come
// from tables drawn from the system generator when the effect starts; every
// row walks them from where its row in the whole output says. The band's rows
// are shared among ThreadCount workers; a worker scans the seed rows of its own
// rows plus the longest fibre's reach above and below, in row order, and draws
// only into its own rows, so that every fibre is drawn whole and the pixels are
// the same for any number of threads.

#include <cstdint>

#include "imaging/Bitmap32.h"

namespace simulation {

// Hairs of the yarns with HairDensity above 0 (out of 200; 200 and more: every
// pixel of the yarn): Copy receives the band, fibres of angle Random(2 ×
// HairAngle) − HairAngle − 90 degrees and length Random(HairLength ×
// round(PixelsPerMM / 10)) are drawn into Band. RowOffset is the band's first
// output row. Returns the fibres sprouted.
int64_t PileEffect(imaging::TBitmap32& Copy, imaging::TBitmap32& Band, double PixelsPerMM, int64_t RowOffset);

// All-over pile: every pixel of a yarn sprouts with chance Density out of 200 a
// fibre of length Random(HairLength × round(PixelsPerMM / 10)), moved by the
// same random offset in −Scatter .. Scatter − 1 across and down. With "New
// raising" (RandomRaising) width × height random pixels are tried instead, on
// the calling thread. Returns the fibres sprouted.
int64_t PileAllOverEffect(imaging::TBitmap32& Copy, imaging::TBitmap32& Band, int32_t Density, int32_t HairLength,
                          int32_t Scatter, double PixelsPerMM, int64_t RowOffset);

// Fills the renderer's entries for the hairs, the all-over pile and the tufts
// (BandEffects.h) and the driver's making and freeing of the tuft stamps.
void InstallPileEffects();

} // namespace simulation
