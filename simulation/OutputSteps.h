#pragma once
// Steps the outputs of a simulation share (SimulationOutputs.cpp and the
// print, report and export outputs).

#include <cstdint>

namespace imaging {
class TBitmap32;
}

namespace simulation {

// The layers and their maps (the weft-over pair too) freed.
void FreeSimulationLayers();
// The effect buffer, the layers and the scaled edges freed (the working
// buffer is kept).
void FreeOutputBuffers();

// P made Width × Height; raises IDS_1176 when it cannot be.
void MakeOutputPicture(imaging::TBitmap32& P, int64_t Width, int64_t Height);

// The cut edges scaled for a print area (the "Scisor" setting): the print
// area in centimetres.
void ScaleEdgesForPrintArea();
// The cut edges drawn into the band whose first row is RowOffset (when
// "Scisor").
void DrawBandEdges(int64_t RowOffset);

// Runs Body, then Finish, also when Body raises (the exception goes on).
template <typename B, typename F> void WithFinish(B&& Body, F&& Finish)
{
    try {
        Body();
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

} // namespace simulation
