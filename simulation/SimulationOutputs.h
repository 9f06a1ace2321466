#pragma once
// The outputs of a simulation: the band loop that renders the fabric band by
// band, and the deliveries of the screen picture (target 0, the simulation
// window) and of the yarn-file picture (target 6). They plug into the driver
// through its output hooks (InstallSimulationOutputs).
//
// The finishing steps of an output (freeing the band buffers, converting and
// delivering the picture) run also when a band raises; the exception then goes
// on to the driver's caller.

#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/Bitmap32.h"
#include "imaging/Dib.h"

namespace simulation {

// The fabric picture target 6 leaves for the yarn-file writer: 123 × 123,
// 24 bits, screen RGB, first end on the left (on the right with "Premier Fil A
// Droite") and first pick at the bottom. Empty until a target-6 call.
extern std::unique_ptr<imaging::TDibImage> FabricThumbnail;

// Sees every band right after it is rendered, before the output's band work
// (tests): the working buffer and the band's first output row.
extern std::function<void(const imaging::TBitmap32& Band, int64_t RowOffset)> BandRenderedHook;

// Renders every band of the current call (the full bands, then the partial
// last band in buffers re-created at its height) and runs BandWork(band,
// first output row) after each; band BandCount is the partial one. Progress
// one step per band.
void RenderBands(const std::function<void(int32_t Band, int64_t RowOffset)>& BandWork);

// Rows Top .. Bottom - 1 of a picture of PictureHeight rows that band Band
// (BandCount: the partial last band) is resampled into.
void BandDestinationRows(int32_t Band, int32_t PictureHeight, int32_t& Top, int32_t& Bottom);
// Resamples the whole working buffer into those rows of P, over its full width
// (Lanczos with ResampleSmooth, ThreadCount bands).
void ResampleBandInto(imaging::TBitmap32& P, int32_t Band);

// Target 0: the picture at the size of the simulation window's picture
// control, with the cut edges when "Scisor", shown in the window when it is
// still open.
void OutputScreen();
// Target 6: the 123 × 123 picture of one repeat into FabricThumbnail.
void OutputYarnFilePicture();

// The yarn-file preview render: target 6 at 100 dpi, YarnSize 10, with the
// missing-picture messages muted. nullptr when the call is refused; an
// exception of the render goes on to the writer.
std::unique_ptr<imaging::TDibImage> RenderYarnFilePreviewPicture();

// Registers the outputs of every target with the driver (the printing, report
// and export ones: PrintOutputs.h) and the preview render with the yarn-file
// writer, and installs the surface effects of the band renderer.
// Called once where the program starts (and by tests).
void InstallSimulationOutputs();

} // namespace simulation
