// The band loop and the screen and yarn-file outputs: see SimulationOutputs.h.

#include "simulation/SimulationOutputs.h"

#include "data/DM.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "data/YarnFile.h"
#include "data/YarnTables.h"
#include "platform/PasMath.h"
#include "simulation/BandEffects.h"
#include "simulation/FabricEdges.h"
#include "simulation/OutputSteps.h"
#include "simulation/PileEffect.h"
#include "simulation/PrintOutputs.h"
#include "simulation/RenderBand.h"
#include "simulation/SimThreads.h"
#include "simulation/SimulationBuffer.h"
#include "simulation/SimulationDriver.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/SurfaceEffects.h"
#include "simulation/ThreadLayout.h"
#include "simulation/simulf.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace simulation {

// Filled only by the finishing step of OutputYarnFilePicture, and only when the 24-bit copy
// succeeds. RenderYarnFilePreviewPicture moves it out, which leaves it empty again.
std::unique_ptr<imaging::TDibImage> FabricThumbnail;
// Called through Rendered after every band, while the working buffer still holds that band.
std::function<void(const imaging::TBitmap32& Band, int64_t RowOffset)> BandRenderedHook;

namespace {

// The buffers of the partial last band: emptied, then made again at its height.
void RecreateForLastBand()
{
    // Whether the effect buffer and the weft-over layer were in use is read before anything is
    // freed, so only the buffers the full bands had are made again. Freeing first means the
    // full-height and partial-height buffers never exist together. Any failed allocation raises
    // the text of IDS_1177.
    const bool effect = !EffectBuffer.Empty();
    const bool weftOver = WeftOverLayer.HasImage();
    SimulationBuffer.SetSize(0, 0);
    FreeSimulationLayers();
    EffectBuffer.SetSize(0, 0);
    if (!SizeSimulationBitmap(SimulationBuffer, OutputWidth, LastBandRows) ||
        (effect && !SizeSimulationBitmap(EffectBuffer, OutputWidth, LastBandRows)) ||
        !CreateSimulationLayers(OutputWidth, LastBandRows, weftOver))
        throw std::runtime_error(data::TextById("IDS_1177"));
}

void Rendered(int64_t RowOffset)
{
    if (BandRenderedHook)
        BandRenderedHook(SimulationBuffer, RowOffset);
}

} // namespace

// Frees the six layers and index maps only; SimulationBuffer and EffectBuffer are left to the
// callers.
void FreeSimulationLayers()
{
    WeftOverLayer.FreeImage();
    WeftOverIndexMap.FreeImage();
    WeftLayer.FreeImage();
    WarpLayer.FreeImage();
    WarpIndexMap.FreeImage();
    WeftIndexMap.FreeImage();
}

// Leaves SimulationBuffer allocated. OutputScreen calls this in its finishing step, while the
// yarn-file output uses FreeSimulationBuffers instead.
void FreeOutputBuffers()
{
    EffectBuffer.SetSize(0, 0);
    FreeSimulationLayers();
    FreeScaledEdges();
}

void MakeOutputPicture(imaging::TBitmap32& P, int64_t Width, int64_t Height)
{
    // The sizes are checked before the narrowing casts, so a zero, negative or over-32-bit size
    // raises the text of IDS_1176 instead of wrapping. A SetSize that fails or leaves the picture
    // empty raises the same text.
    if (Width <= 0 || Height <= 0 || Width > INT32_MAX || Height > INT32_MAX ||
        !P.SetSize(static_cast<int32_t>(Width), static_cast<int32_t>(Height)) || P.Empty())
        throw std::runtime_error(data::TextById("IDS_1176"));
}

void ScaleEdgesForPrintArea()
{
    if (data::ScissorCut)
        ScaleEdgesForPrint(static_cast<int32_t>(OutputWidth), static_cast<int32_t>(OutputHeight), PrintHeight / 10.0,
                           PrintWidth / 10.0);
}

void DrawBandEdges(int64_t RowOffset)
{
    if (data::ScissorCut)
        DrawEdges(SimulationBuffer, static_cast<int32_t>(RowOffset), static_cast<int32_t>(OutputHeight), EconomicOn);
}

void RenderBands(const std::function<void(int32_t Band, int64_t RowOffset)>& BandWork)
{
    for (int32_t b = 0; b < BandCount; ++b) {
        data::ProgressStep(b, BandCount - 1);
        // Each full band is rendered with three picks beyond its own pick range on each side, the
        // first clamped at pick 0.
        const int64_t rowOffset = int64_t(b) * BandRows;
        RenderBand(std::max(0, BandFirstPick[static_cast<size_t>(b)] - 3), BandLastPick[static_cast<size_t>(b)] + 3,
                   rowOffset);
        Rendered(rowOffset);
        if (BandWork)
            BandWork(b, rowOffset);
    }
    if (PartialLastBand) {
        // Example: OutputHeight 2500 and BandRows 1000 give full bands at rows 0 and 1000, then
        // this 500-row band at row 2000. It reads entry BandCount of BandFirstPick, which is why
        // that table holds BandCount + 1 entries, and it ends at the last pick laid.
        RecreateForLastBand();
        const int64_t rowOffset = OutputHeight - LastBandRows;
        RenderBand(std::max(0, BandFirstPick[static_cast<size_t>(BandCount)] - 3), PicksLaid + FirstPick, rowOffset);
        Rendered(rowOffset);
        if (BandWork)
            BandWork(BandCount, rowOffset);
    }
}

void BandDestinationRows(int32_t Band, int32_t PictureHeight, int32_t& Top, int32_t& Bottom)
{
    // A single full band covers the whole picture, with no rounding.
    if (BandCount == 1 && !PartialLastBand) {
        Top = 0;
        Bottom = PictureHeight;
        return;
    }
    // trunc(b × BandRows / OutputHeight × height), in this order.
    auto row = [&](int64_t b) {
        // b × BandRows is taken in 64 bits before the division. Example: BandRows 1000,
        // OutputHeight 2500 and a 500-row picture give band 0 rows 0..199, band 1 rows 200..399
        // and the partial band 2 rows 400..499.
        const double v = double(b * BandRows) / double(OutputHeight) * PictureHeight;
        return static_cast<int32_t>(std::clamp(std::trunc(v), 0.0, double(PictureHeight)));
    };
    Top = row(Band);
    // The last band always ends at PictureHeight, so truncation never leaves the bottom rows
    // unfilled.
    Bottom = Band >= BandCount ? PictureHeight : row(int64_t(Band) + 1);
}

void ResampleBandInto(imaging::TBitmap32& P, int32_t Band)
{
    int32_t top = 0, bottom = 0;
    BandDestinationRows(Band, P.Height(), top, bottom);
    if (bottom <= top || P.Empty() || SimulationBuffer.Empty())
        return;
    // The whole working buffer is stretched into the band's rows, so bands of any height tile the
    // picture from top to bottom.
    ResampleBanded(SimulationBuffer, P, imaging::Rect(0, top, P.Width(), bottom),
                   imaging::Rect(0, 0, SimulationBuffer.Width(), SimulationBuffer.Height()), data::ThreadCount,
                   ResampleSmooth);
}

void OutputScreen()
{
    imaging::TBitmap32 P;
    MakeOutputPicture(P, DisplayWidth, DisplayHeight);
    // Read once, so edge scaling and edge drawing agree for the whole call.
    const bool scissor = data::ScissorCut;
    WithFinish(
        [&] {
            if (scissor)
                ScaleEdgesForScreen(imaging::Rect(0, 0, static_cast<int32_t>(platform::Round(DisplayWidth * InvZoom)),
                                                  static_cast<int32_t>(platform::Round(DisplayHeight * InvZoom))),
                                    static_cast<int32_t>(OutputWidth), static_cast<int32_t>(OutputHeight));
            RenderBands([&](int32_t Band, int64_t RowOffset) {
                if (scissor)
                    DrawEdges(SimulationBuffer, static_cast<int32_t>(RowOffset), static_cast<int32_t>(OutputHeight),
                              EconomicOn);
                ResampleBandInto(P, Band);
            });
        },
        [&] {
            // Runs even when a band raised, so the buffers are freed and whatever was resampled so
            // far is still delivered.
            FreeOutputBuffers();
            // Converted, mirrored, turned and shown, when the window is still there.
            DeliverScreenPicture(P);
        });
}

void OutputYarnFilePicture()
{
    imaging::TBitmap32 P;
    MakeOutputPicture(P, 123, 123);
    WithFinish([&] { RenderBands([&](int32_t Band, int64_t) { ResampleBandInto(P, Band); }); },
               [&] {
                   FreeSimulationBuffers();
                   if (DM)
                       DM->ConvertToDisplayRGB(P);
                   // The picture is flipped horizontally only when the first end is on the right.
                   // It is always flipped vertically, which puts the first pick at the bottom.
                   if (data::FirstEndRight)
                       P.FlipHorz();
                   P.FlipVert();
                   // Cleared before the copy, so a failed conversion leaves no picture behind.
                   FabricThumbnail.reset();
                   auto thumbnail = std::make_unique<imaging::TDibImage>();
                   imaging::TDibImage full;
                   if (data::Bitmap32ToDib(P, full) &&
                       imaging::NewDib24(thumbnail.get(), full.GetWidth(), std::abs(full.GetHeight())) &&
                       thumbnail->CopyPixelsFrom(&full))
                       FabricThumbnail = std::move(thumbnail);
               });
}

std::unique_ptr<imaging::TDibImage> RenderYarnFilePreviewPicture()
{
    if (!DM)
        return nullptr;
    // Sets the flag for the call and clears it on return or on an exception. It sets false rather
    // than restoring an earlier value.
    struct TSilent {
        TSilent() { data::SilentYarnRestore = true; }
        ~TSilent() { data::SilentYarnRestore = false; }
    } silent;
    FabricThumbnail.reset();
    SimulationFailed = false;
    SimulationTarget = 6;
    SimulationResolution = 100;
    bool ok = false;
    try {
        ok = DM->SimulateFabric(10, true, 0, 0, 0, 0, false);
    } catch (...) {
        // The partial picture is not kept.
        FabricThumbnail.reset();
        throw;
    }
    if (!ok || SimulationFailed || !FabricThumbnail || !FabricThumbnail->HasImage()) {
        FabricThumbnail.reset();
        return nullptr;
    }
    // Moving the picture out leaves FabricThumbnail empty for the next call.
    return std::move(FabricThumbnail);
}

void InstallSimulationOutputs()
{
    auto& hooks = SimulationDriverHooks();
    // Every entry but 3 is assigned; assigning again replaces the earlier hook.
    hooks.Outputs[0] = OutputScreen;
    hooks.Outputs[6] = OutputYarnFilePicture;
    hooks.Outputs[1] = OutputMultipagePrint;
    hooks.Outputs[2] = OutputBandedPrint;
    hooks.Outputs[4] = OutputReportPicture;
    hooks.Outputs[5] = OutputReportScreen;
    hooks.Outputs[7] = OutputReportArea;
    hooks.Outputs[8] = OutputLabTiff;
    hooks.Outputs[9] = OutputExportThroughFile;
    hooks.Outputs[10] = OutputDirectPrint;
    hooks.Outputs[11] = OutputPictureFile;
    hooks.Outputs[12] = OutputExportByBands;
    hooks.Outputs[13] = OutputPrinter;
    yarn::RenderYarnFilePreview = RenderYarnFilePreviewPicture;
    InstallPileEffects();
    InstallSurfaceEffects();
}

} // namespace simulation
