// The report outputs (targets 4, 5 and 7): see PrintOutputs.h.

#include "data/DM.h"
#include "data/EffectSettings.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "platform/PasMath.h"
#include "platform/Tick.h"
#include "simulation/BandPictureFile.h"
#include "simulation/OutputSteps.h"
#include "simulation/PrintOutputs.h"
#include "simulation/SimThreads.h"
#include "simulation/SimulationBuffer.h"
#include "simulation/SimulationDriver.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/SimulationOutputs.h"
#include "simulation/WaveDistort.h"

#include <cmath>

namespace simulation {

// OutputReportPicture fills this only when it already holds an image object.
std::unique_ptr<imaging::TDibImage> ReportPicture;
// OutputReportScreen moves each result into slot 0 while that slot is empty, and otherwise into
// slot 1, replacing what slot 1 held.
std::array<imaging::TBitmap32, 2> ReportBitmaps;
std::unique_ptr<imaging::TDibImage> ReportAreaPicture;
// When set, OutputReportPicture also resamples every rendered band into its picture. When clear,
// that picture is only cleared to white.
bool ReportPreview = false;
bool ReportScreenColours = false;
bool ExportScreenColours = false;
bool ExportMappingCopy = false;

namespace {

// A non-finite product, such as from a NaN or infinite scale, gives a side of 0 instead of
// rounding an undefined value.
int64_t RoundSide(double x) { return std::isfinite(x) ? platform::Round(x) : 0; }

void ToDisplay(imaging::TBitmap32& P)
{
    if (DM)
        DM->ConvertToDisplayRGB(P);
}

void ToPrinter(imaging::TBitmap32& P)
{
    if (DM)
        DM->ConvertToPrinterRGB(P);
}

} // namespace

void OutputReportPicture()
{
    TBandPictureFile file;
    file.CreatePrintFile(SimulationTempFolder(), OutputWidth, OutputHeight, 32);
    PrintFileName = file.FileName();
    imaging::TBitmap32 P;
    MakeOutputPicture(P, RoundSide(ScreenPixelsPerMMAt96Dpi * PrintWidth),
                      RoundSide(ScreenPixelsPerMMAt96Dpi * PrintHeight));
    const bool preview = ReportPreview;
    if (!preview)
        P.Clear(LabWhite(TransparentBackground));
    // Each band is mirrored after its edges are drawn, so the edges flip with the rest of the
    // band.
    const bool mirror = data::FirstEndRight || SimulationMirror;
    WithFinish(
        [&] {
            ScaleEdgesForPrintArea();
            // The preview resample reads the band before ToPrinter converts it in place. The
            // preview picture is converted once, as a whole, in the finishing step.
            RenderBands([&](int32_t Band, int64_t RowOffset) {
                DrawBandEdges(RowOffset);
                if (mirror)
                    SimulationBuffer.FlipHorz();
                if (preview)
                    ResampleBandInto(P, Band);
                ToPrinter(SimulationBuffer);
                file.AppendBand(SimulationBuffer);
            });
            file.Close();
        },
        [&] {
            // A partial file is deleted; the preview shows what was rendered.
            file.Discard();
            FreeOutputBuffers();
            FreeSimulationBuffers();
            if (preview) {
                P.FlipVert();
                // Screen colours use the display conversion; otherwise the preview gets the same
                // printer conversion as the file.
                if (ReportScreenColours)
                    ToDisplay(P);
                else
                    ToPrinter(P);
            }
            // The picture is copied only into an existing ReportPicture, and is then emptied.
            if (ReportPicture)
                data::Bitmap32ToDib(P, *ReportPicture);
            P.Clear();
        });
    // Waves change the written print file by its name, so this runs only after WithFinish has
    // returned.
    if (WavesOn) {
        platform::ProcessMessages();
        ApplyIrregularWaves(PrintFileName);
    }
}

void OutputReportScreen()
{
    imaging::TBitmap32 P;
    MakeOutputPicture(P, DisplayWidth, DisplayHeight);
    WithFinish([&] { RenderBands([&](int32_t Band, int64_t) { ResampleBandInto(P, Band); }); },
               [&] {
                   FreeOutputBuffers();
                   ToDisplay(P);
                   // Sets the top byte of every pixel to 0xFF, so the screen picture is fully
                   // opaque whatever the conversion left there.
                   for (int32_t y = 0; y < P.Height(); ++y) {
                       uint32_t* row = P.ScanLine(y);
                       for (int32_t x = 0; x < P.Width(); ++x)
                           row[x] |= 0xFF000000u;
                   }
                   // With FirstEndRight the two horizontal flips cancel and only the vertical flip
                   // remains. Otherwise the picture is turned by 180 degrees.
                   if (data::FirstEndRight)
                       P.FlipHorz();
                   P.FlipVert();
                   P.FlipHorz();
                   imaging::TBitmap32& slot = ReportBitmaps[0].Empty() ? ReportBitmaps[0] : ReportBitmaps[1];
                   slot = std::move(P);
               });
}

void OutputReportArea()
{
    // The print area at the screen's scale (3810 / calibration = pixels per inch).
    const double perInch = data::ScreenCalibrationWidth > 0 ? 3810.0 / data::ScreenCalibrationWidth : 0.0;
    imaging::TBitmap32 P;
    // Example: a calibration of 38.1 gives 100 pixels per inch, so a 254 mm print width becomes
    // 1000 pixels. A calibration of 0 or less gives sides of 0.
    MakeOutputPicture(P, RoundSide(perInch * PrintWidth / 25.4), RoundSide(perInch * PrintHeight / 25.4));
    WithFinish(
        [&] {
            ScaleEdgesForPrintArea();
            RenderBands([&](int32_t Band, int64_t RowOffset) {
                DrawBandEdges(RowOffset);
                ResampleBandInto(P, Band);
            });
        },
        [&] {
            FreeOutputBuffers();
            ToDisplay(P);
            if (data::FirstEndRight)
                P.FlipHorz();
            P.FlipVert();
            auto picture = std::make_unique<imaging::TDibImage>();
            // The old picture is dropped first, so a failed conversion leaves ReportAreaPicture
            // empty rather than holding the previous area.
            ReportAreaPicture.reset();
            if (data::Bitmap32ToDib(P, *picture))
                ReportAreaPicture = std::move(picture);
        });
}

} // namespace simulation
