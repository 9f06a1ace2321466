// The printing outputs (targets 1, 2, 10 and 13): see PrintOutputs.h.

#include "simulation/PrintOutputs.h"

#include "data/DM.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "platform/PasMath.h"
#include "platform/TempFiles.h"
#include "simulation/BandPictureFile.h"
#include "simulation/OutputSteps.h"
#include "simulation/SimulationBuffer.h"
#include "simulation/SimulationDriver.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/SimulationOutputs.h"

#include <new>
#include <stdexcept>
#include <unistd.h>

namespace simulation {

std::string PrintFileName;
std::string ExportFileName;

TSimulationPrintHooks& SimulationPrintHooks()
{
    static TSimulationPrintHooks hooks;
    return hooks;
}

bool TargetFileFits(int32_t Target, int64_t Width, int64_t Height)
{
    switch (Target) {
    case 1:
    case 4:
    case 9:
    case 10:
    case 13:
        return BandPictureFits(Width, Height, 32);
    case 8:
        return BandPictureFits(Width, Height, 24);
    default:
        return true;
    }
}

namespace {

[[noreturn]] void PrintingMissing() { throw std::runtime_error(data::TextById("SIM_PRINT_MISSING")); }

// Runs Body; a failed allocation reaches the caller as the memory message.
template <typename B> void WithMemoryMessage(B&& Body)
{
    try {
        Body();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(data::TextById("IDS_1176"));
    }
}

// A rendered band mirrored when asked, converted to printer RGB and appended.
void AppendPrinterBand(TBandPictureFile& File, bool Mirror)
{
    if (Mirror)
        SimulationBuffer.FlipHorz();
    if (DM)
        DM->ConvertToPrinterRGB(SimulationBuffer);
    File.AppendBand(SimulationBuffer);
}

// Renders every band into File in printer RGB (cut edges when Edges) and
// closes it. On failure the file is deleted; the buffers (but the working
// one) are freed in both cases.
void RenderPrinterFile(TBandPictureFile& File, bool Mirror, bool Edges)
{
    WithFinish(
        [&] {
            WithMemoryMessage([&] {
                if (Edges)
                    ScaleEdgesForPrintArea();
                RenderBands([&](int32_t, int64_t RowOffset) {
                    if (Edges)
                        DrawBandEdges(RowOffset);
                    AppendPrinterBand(File, Mirror);
                });
                File.Close();
            });
        },
        [&] {
            File.Discard();
            FreeOutputBuffers();
        });
}

} // namespace

void OutputPrinter()
{
    DisplayWidth = static_cast<int32_t>(platform::Round(ScreenPixelsPerMMAt96Dpi * PrintWidth));
    DisplayHeight = static_cast<int32_t>(platform::Round(ScreenPixelsPerMMAt96Dpi * PrintHeight));
    TBandPictureFile file;
    file.CreatePrintFile(SimulationTempFolder(), OutputWidth, OutputHeight, 32);
    PrintFileName = file.FileName();
    RenderPrinterFile(file, data::FirstEndRight || SimulationMirror, true);
    FreeSimulationBuffers();
    // The print routine deletes the file; without one it is left for the caller.
    if (auto& print = SimulationPrintHooks().PrintSimulationFile)
        print(PrintFileName);
}

void OutputDirectPrint()
{
    auto& print = SimulationPrintHooks().PrintSimulationCentered;
    if (!print)
        PrintingMissing();
    TBandPictureFile file;
    file.CreatePrintFile(SimulationTempFolder(), OutputWidth, OutputHeight, 32);
    PrintFileName = file.FileName();
    RenderPrinterFile(file, data::FirstEndRight, false);
    FreeSimulationBuffers();
    struct TRemove {
        ~TRemove() { ::unlink(PrintFileName.c_str()); }
    } remove;
    print(PrintFileName, OutputWidth, OutputHeight);
}

void OutputMultipagePrint()
{
    auto& print = SimulationPrintHooks().PrintMultipage;
    if (!print)
        PrintingMissing();
    TBandPictureFile file;
    const std::string name = platform::PathJoin(SimulationTempFolder(), "multi.bmp");
    file.Create(name, OutputWidth, OutputHeight, 32);
    RenderPrinterFile(file, data::FirstEndRight, false);
    struct TRemove {
        const std::string& Name;
        ~TRemove() { ::unlink(Name.c_str()); }
    } remove{name};
    // The printed size in inches from the finished densities.
    const long double across = FinishedDentsPerCm * DentPixelWidth * 2.54L;
    const long double along = static_cast<long double>(PickPixelHeights[0]) * WeftFinishedDensity * 2.54L;
    PrintWidth = across > 0 ? static_cast<float>(OutputWidth / across) : 0.0f;
    PrintHeight = along > 0 ? static_cast<float>(OutputHeight / along) : 0.0f;
    print(name, SimulationBuffer, PrintScalePercent * double(PrintWidth) / 100.0,
          PrintScalePercent * double(PrintHeight) / 100.0);
}

void OutputBandedPrint()
{
    auto& print = SimulationPrintHooks().PrintBanded;
    if (!print)
        PrintingMissing();
    FreeOutputBuffers();
    if (data::FirstEndRight)
        SimulationBuffer.FlipHorz();
    SimulationBuffer.FlipVert();
    if (DM)
        DM->ConvertToPrinterRGB(SimulationBuffer);
    // The print area in inches (millimetres / 25.4).
    print(SimulationBuffer, PrintWidth / 25.4, PrintHeight / 25.4);
}

} // namespace simulation
