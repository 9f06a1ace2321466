// Whole fabric simulations at 1, 2, 4 and 8 threads, beside the memory floor
// measured in the same run.
//
// The fabric: the default fabric of the data module (its reed and densities)
// woven plain on 2 shafts, one 40 Nm yarn each way (a textured 200 x 24 yarn
// picture), effects off unless said, the cut edges of the program's resources.
//   Preview: the yarn-file picture (target 6) with the resolution raised from
//   100 to 600 dpi: about 10 MP rendered, then reduced to 123 x 123.
//   Screen: the simulation window's path (target 0) for a 1,000 x 1,000
//   picture control at 600 dpi and zoom 100 % with the cut edges: tens of
//   megapixels rendered, then reduced to the control.
//   Screen with effects: the same with felting, wash-down on every yarn and
//   the shadow of the "FIBER" texture switched on.
// Each reports the rendered megapixels per second (MP/s) of the whole call
// (scaling, layout, bands, resampling, conversion).
//   Hairy preview: the preview with a hairy yarn (HairDensity 50, HairLength
//   10) both ways; "hairs_ms" is its time per call less the plain preview's at
//   the same thread count in the same run: the cost of the hairs.
//
// The floor: every rendered pixel moves at least BytesPerPixel bytes through
// memory in the band steps (clear: 4 working + 2 x 4 layers + 2 x 2 maps = 16
// written; each layer: 4 read from the yarn strip, 4 + 2 written = 10, twice;
// interlacing: 12 read, 4 written = 16; resampling: 4 read), 56 in all. The
// floor is a plain streaming write (memset) of that many bytes per pixel on as
// many threads, timed in the same run; "floor_ratio" is the simulation's time
// over the floor's time for the same pixels.
//
// A4 print: the printer's path (target 13) for a print area of 210 x 297 mm
// at 600 dpi (about 34.8 MP) with the cut edges, each band converted to
// printer RGB and appended to the band picture file, which the print hook
// deletes. Once in one band, once with "Secure memory Stack" and a "Memory
// Limit" of 300 MB (three bands). "render_s" is the time per call, "peak_MB"
// the peak resident memory during the call (the high-water mark reset before
// it), "bands_MB" the band buffers, "strips_MB" the yarn strips and "file_MB"
// the file written. Beside it, the streaming write of the same bytes to a file
// in the same folder, band by band, from a buffer of one band.

#include "colour/CMProfile.h"
#include "colour/TripletInterp.h"
#include "tests/IdentityGrid.h"
#include "data/DM.h"
#include "data/DataModule.h"
#include "data/EffectSettings.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "data/YarnTables.h"
#include "imaging/Dib.h"
#include "platform/Dialogs.h"
#include "platform/PasRandom.h"
#include "simulation/BandPictureFile.h"
#include "simulation/PrintOutputs.h"
#include "simulation/SimThreads.h"
#include "simulation/SimulationBuffer.h"
#include "simulation/SimulationDriver.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/SimulationOutputs.h"
#include "simulation/YarnGeometry.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace simulation;

namespace {

constexpr double BytesPerPixel = 56;

class TQuietDialogs : public platform::TScriptedDialogs {
public:
    int MessageBox(const std::string&, const std::string&, platform::TMsgKind, platform::TMsgButtons) override
    {
        return 1;
    }
    void SetCursor(int) override {}
};

// A yarn picture: Lab noise around a mid blue-grey, its top and bottom rows
// half transparent, as a built yarn picture has fibres at its edges.
std::unique_ptr<imaging::TDibImage> YarnPicture(uint32_t Seed, uint8_t B8)
{
    auto p = data::NewYarnPicture();
    imaging::NewDib32(p.get(), 200, 24);
    for (int32_t y = 0; y < 24; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(p->ScanLine(y));
        for (int32_t x = 0; x < 200; ++x) {
            Seed = Seed * 1664525u + 1013904223u;
            const uint32_t L = 110 + (Seed >> 27) + uint32_t(12 - std::abs(y - 12)) * 4;
            const bool edge = y < 2 || y > 21;
            row[x] = L | (uint32_t(128 + ((Seed >> 20) & 7)) << 8) | (uint32_t(B8) << 16) |
                     ((edge && (Seed & 0x100)) ? 0u : 0xFF000000u);
        }
    }
    return p;
}

std::unique_ptr<colour::TCMProfile> GridProfile() { return testsupport::IdentityDisplayProfile(); }

TDM& Fabric()
{
    static TDM* dm = [] {
        static TQuietDialogs dialogs;
        platform::SetDialogs(&dialogs);
        auto* d = new TDM;
        DM = d;
        data::ResetSettings();
        data::UseFileMapping = false;
        data::ScreenCalibrationWidth = data::ScreenCalibrationHeight = 50;
        d->SetDefaultFabric();
        ::DefaultEffectSettings();
        IsJacquard = false;
        ShaftCount = 2;
        ThreadingRepeat = 2;
        PicksInRepeat = 2;
        Threading[0] = 0;
        Threading[1] = 1;
        LiftPlan = {{1, 0}, {0, 1}};
        for (auto* table : {&data::WarpYarns, &data::WeftYarns}) {
            data::TParamYarnImage& y = (*table)[0][0];
            y = data::TParamYarnImage{};
            y.NmCount = 40;
            y.MaterialFactor = 13;
            y.Picture = YarnPicture(table == &data::WarpYarns ? 1 : 2, table == &data::WarpYarns ? 100 : 160);
        }
        static auto display = GridProfile();
        data::DisplayProfile = display.get();
        static auto printer = GridProfile();
        data::PrinterProfile = printer.get();
        const char* edges[] = {"CR_UP", "CR_DOWN", "CR_LEFT", "CR_RIGHT"};
        for (size_t i = 0; i < 4; ++i)
            data::LoadDibResource(edges[i], data::FabricEdgePictures[i]);
        InstallSimulationOutputs();
        return d;
    }();
    return *dm;
}

// Streaming-write bandwidth in bytes per second at each thread count.
std::array<double, 9> FloorBandwidth{};

void BM_StreamingFloor(benchmark::State& state)
{
    const int32_t threads = int32_t(state.range(0));
    constexpr size_t Bytes = size_t(512) << 20;
    static std::vector<uint8_t>* buffer = new std::vector<uint8_t>(Bytes, 1);
    uint8_t* p = buffer->data();
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ParallelTasks(threads, threads, [&](int32_t i) {
            const size_t share = Bytes / size_t(threads);
            std::memset(p + share * size_t(i), 0xA5 + i, share);
        });
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        benchmark::DoNotOptimize(p);
    }
    FloorBandwidth[size_t(threads)] = double(Bytes) * double(state.iterations()) / seconds;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Bytes));
}
BENCHMARK(BM_StreamingFloor)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seconds per call of the plain preview at each thread count.
std::array<double, 9> PlainPreviewSeconds{};

// The shadow texture as the start-up makes it: "FIBER" ten times enlarged.
void MakeFiberPicture()
{
    if (data::FiberPicture.HasImage())
        return;
    QImage fiber;
    data::LoadImageResource("FIBER", fiber);
    imaging::TDibImage source;
    if (source.CopyFromBitmap(fiber.convertToFormat(QImage::Format_RGB32)) &&
        data::FiberPicture.NewImage(fiber.width() * 10, fiber.height() * 10, 8, imaging::BI_RGB, 256, 0, false,
                                    nullptr)) {
        data::FiberPicture.SetGrayPalette();
        data::FiberPicture.StretchFromDib(&source);
    }
}

// Felting, wash-down on every yarn and shadow on, or every effect off.
void SetEffects(bool On)
{
    ::DefaultEffectSettings();
    if (!On)
        return;
    MakeFiberPicture();
    FeltingOn = 1;
    WashDownOn = 1;
    WashDownAllYarns = 1;
    ShadowOn = 1;
}

void Simulate(benchmark::State& state, int32_t Target, bool Hairy = false, bool Effects = false)
{
    TDM& dm = Fabric();
    SetEffects(Effects);
    const int32_t threads = int32_t(state.range(0));
    data::ThreadCount = threads;
    for (auto* table : {&data::WarpYarns, &data::WeftYarns}) {
        (*table)[0][0].HairDensity = Hairy ? 50 : 0;
        (*table)[0][0].HairLength = Hairy ? 10 : 0;
    }
    SimulationWindowWidth = SimulationWindowHeight = 1000;
    ::SimulationZoom = 1.0;
    double seconds = 0, pixels = 0;
    for (auto _ : state) {
        SimulationTarget = Target;
        SimulationResolution = 600;
        platform::RandSeed = 1;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = dm.SimulateFabric(10, true, 0, 0, 0, 0, false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError("the simulation was refused");
            return;
        }
        pixels += double(OutputWidth) * double(OutputHeight);
    }
    SetEffects(false);
    state.counters["MP"] = double(OutputWidth) * double(OutputHeight) / 1e6;
    state.counters["MP/s"] = pixels / seconds / 1e6;
    state.counters["bytes/px"] = BytesPerPixel;
    const double floor = FloorBandwidth[size_t(threads)];
    if (floor > 0)
        state.counters["floor_ratio"] = seconds / (pixels * BytesPerPixel / floor);
    const double perCall = seconds / double(state.iterations());
    if (Target == 6 && !Hairy)
        PlainPreviewSeconds[size_t(threads)] = perCall;
    if (Hairy && PlainPreviewSeconds[size_t(threads)] > 0)
        state.counters["hairs_ms"] = (perCall - PlainPreviewSeconds[size_t(threads)]) * 1e3;
}

void BM_PreviewAt600Dpi(benchmark::State& state) { Simulate(state, 6); }
BENCHMARK(BM_PreviewAt600Dpi)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_HairyPreviewAt600Dpi(benchmark::State& state) { Simulate(state, 6, true); }
BENCHMARK(BM_HairyPreviewAt600Dpi)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Screen1000At600Dpi(benchmark::State& state) { Simulate(state, 0); }
BENCHMARK(BM_Screen1000At600Dpi)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The screen path with felting, wash-down and shadow on (their extra passes
// over every pixel are not in the floor's bytes).
void BM_Screen1000At600DpiFeltWashShadow(benchmark::State& state) { Simulate(state, 0, false, true); }
BENCHMARK(BM_Screen1000At600DpiFeltWashShadow)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// ---- A4 at 600 dpi through the printer's path -------------------------------------------------

// The peak resident memory since the last reset, in megabytes.
double PeakResidentMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}
void ResetPeakResident()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

double ScaledBytes(const TScaledPictures& Pictures)
{
    double bytes = 0;
    for (const auto& p : Pictures)
        if (p)
            bytes += p->BitsSize;
    return bytes;
}

// Band rows, band buffers and file of the last A4 call, for the write beside it.
int64_t A4Width = 0, A4Height = 0, A4BandRows = 0;

void A4Print(benchmark::State& state, bool ThreeBands)
{
    TDM& dm = Fabric();
    SetEffects(false);
    data::ThreadCount = int32_t(state.range(0));
    data::SecureMemoryStack = ThreeBands;
    data::MemoryLimitMB = 300;
    data::ScissorCut = true;
    for (auto* table : {&data::WarpYarns, &data::WeftYarns}) {
        (*table)[0][0].HairDensity = 0;
        (*table)[0][0].HairLength = 0;
    }
    ::SimulationZoom = 1.0;
    SimulationPrintHooks().PrintSimulationFile = [](const std::string& Name) { ::unlink(Name.c_str()); };
    double strips = 0;
    BandRenderedHook = [&](const imaging::TBitmap32&, int64_t RowOffset) {
        if (RowOffset == 0)
            strips = ScaledBytes(ScaledWarpPictures) + ScaledBytes(ScaledWeftPictures);
    };
    double seconds = 0, peak = 0;
    for (auto _ : state) {
        SimulationTarget = 13;
        SimulationResolution = 600;
        platform::RandSeed = 1;
        ResetPeakResident();
        const double before = PeakResidentMB();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = dm.SimulateFabric(10, true, 210, 297, 0, 0, false);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        peak = std::max(peak, PeakResidentMB() - before);
        if (!ok) {
            state.SkipWithError("the simulation was refused");
            break;
        }
    }
    BandRenderedHook = nullptr;
    SimulationPrintHooks() = TSimulationPrintHooks{};
    data::SecureMemoryStack = false;
    A4Width = OutputWidth;
    A4Height = OutputHeight;
    A4BandRows = BandRows;
    state.counters["MP"] = double(OutputWidth) * double(OutputHeight) / 1e6;
    state.counters["bands"] = BandCount + (PartialLastBand ? 1 : 0);
    state.counters["render_s"] = seconds / double(state.iterations());
    state.counters["peak_MB"] = peak;
    state.counters["bands_MB"] = double(BandRows) * double(OutputWidth) * double(BandBytesPerPixel) / 1e6;
    state.counters["strips_MB"] = strips / 1e6;
    state.counters["file_MB"] = double(OutputWidth) * double(OutputHeight) * 4 / 1e6;
}

void BM_A4At600DpiPrintOneBand(benchmark::State& state) { A4Print(state, false); }
BENCHMARK(BM_A4At600DpiPrintOneBand)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_A4At600DpiPrintThreeBands(benchmark::State& state) { A4Print(state, true); }
BENCHMARK(BM_A4At600DpiPrintThreeBands)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same bytes written to a file of the same folder, one band at a time.
void BM_A4StreamingFileWrite(benchmark::State& state)
{
    if (A4Width <= 0) {
        state.SkipWithError("run the A4 print first");
        return;
    }
    const size_t bandBytes = size_t(A4BandRows) * size_t(A4Width) * 4;
    const size_t total = size_t(A4Height) * size_t(A4Width) * 4 + 54;
    std::vector<uint8_t> band(bandBytes, 0x5A);
    const std::string name = SimulationTempFolder() + "/bench-a4-write.bmp";
    for (auto _ : state) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        size_t left = total;
        while (left > 0) {
            const size_t n = std::min(left, bandBytes);
            if (::write(fd, band.data(), n) != ssize_t(n))
                state.SkipWithError("write failed");
            left -= n;
        }
        ::close(fd);
        ::unlink(name.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_A4StreamingFileWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
