// The simulation's parallel steps at 1, 2, 4 and 8 threads, each beside its
// peer timed in the same run:
//   ResampleBanded (Lanczos) of an 8,000 x 8,000 picture down to 1,000 x 1,000
//   against Pillow's resize(LANCZOS) of the same picture through
//   /usr/bin/python3 (single thread, 4-byte RGBX pixels, timed inside Python
//   around resize alone);
//   ClearSimulationBuffers on an 8,000 x 2,000 band (two 16-bit index maps,
//   the working bitmap and two 32-bit layers: 256 MB) against a plain
//   streaming write of the same bytes (memset, the floor), on as many threads.

#include "data/EffectSettings.h"
#include "data/Settings.h"
#include "simulation/SimThreads.h"

#include <benchmark/benchmark.h>

#include "PillowTiming.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace simulation;

namespace {

// The destination is eight times smaller each way, so there are 64 source pixels per destination
// pixel.
constexpr int SrcW = 8000, SrcH = 8000, DstW = 1000, DstH = 1000;

// A smooth picture with some noise.
TBitmap32& Picture()
{
    // Built on the first call, never freed, and shared by the resampling benchmarks and the Pillow
    // file, so both work on the same pixels.
    static TBitmap32* b = [] {
        auto* p = new TBitmap32(SrcW, SrcH);
        // A linear congruential state with a fixed seed of 1 is advanced once per pixel, so the
        // picture is the same in every run. Blue takes 4 noise bits from the top byte, green takes
        // 4 from bits 16 to 19, and red takes 5 from bits 8 to 12.
        uint32_t s = 1;
        for (int y = 0; y < SrcH; ++y) {
            uint32_t* row = p->ScanLine(y);
            for (int x = 0; x < SrcW; ++x) {
                s = s * 1664525u + 1013904223u;
                const uint32_t b = uint32_t((x * 255) / SrcW) ^ ((s >> 24) & 15);
                const uint32_t g = uint32_t((y * 255) / SrcH) ^ ((s >> 16) & 15);
                // At x = 4000, y = 0, the gradients give blue 127, green 0 and red 31 (508,000 /
                // 16,000) before the noise is applied. The largest product, 16,000 x 127, fits in
                // an int.
                const uint32_t r = uint32_t(((x + y) * 127) / (SrcW + SrcH)) ^ ((s >> 8) & 31);
                row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
        return p;
    }();
    return *b;
}

void BM_ResampleBanded_Lanczos(benchmark::State& state)
{
    const TBitmap32& src = Picture();
    TBitmap32 dst(DstW, DstH);
    const int32_t bands = int32_t(state.range(0));
    for (auto _ : state) {
        // The two ResampleBanded benchmarks differ only in this last argument. The band count is
        // also reported below as the thread count.
        ResampleBanded(src, dst, imaging::Rect(0, 0, DstW, DstH), imaging::Rect(0, 0, SrcW, SrcH), bands, true);
        benchmark::DoNotOptimize(dst.Bits());
    }
    state.counters["threads"] = double(bands);
}
// Three runs per thread count, the same number of runs Pillow is asked for.
BENCHMARK(BM_ResampleBanded_Lanczos)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ResampleBanded_Draft(benchmark::State& state)
{
    const TBitmap32& src = Picture();
    TBitmap32 dst(DstW, DstH);
    const int32_t bands = int32_t(state.range(0));
    for (auto _ : state) {
        ResampleBanded(src, dst, imaging::Rect(0, 0, DstW, DstH), imaging::Rect(0, 0, SrcW, SrcH), bands, false);
        benchmark::DoNotOptimize(dst.Bits());
    }
}
BENCHMARK(BM_ResampleBanded_Draft)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(3);

// Times measured by Pillow itself, one per resize.
std::vector<double> PillowTimes(int runs)
{
    // mkstemp fills in the XXXXXX and creates the file. Its descriptor is closed because the
    // picture is then written by name through an ofstream.
    char path[] = "/tmp/vexo_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return {};
    close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        const TBitmap32& p = Picture();
        out.write(reinterpret_cast<const char*>(p.Bits()), std::streamsize(p.ByteSize()));
    }
    std::vector<double> times = PillowLanczosTimes(path, SrcW, SrcH, DstW, DstH, runs);
    std::remove(path);
    return times;
}

void BM_Pillow_Lanczos(benchmark::State& state)
{
    const std::vector<double> times = PillowTimes(3);
    if (times.empty()) {
        state.SkipWithError("Pillow through /usr/bin/python3 is not available");
        return;
    }
    size_t i = 0;
    // Pillow's own times are reported as manual iteration times. The index wraps around if fewer
    // times came back than there are iterations.
    for (auto _ : state)
        state.SetIterationTime(times[i++ % times.size()]);
}
BENCHMARK(BM_Pillow_Lanczos)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- buffer clearing ---------------------------------------------------------------

constexpr int BandW = 8000, BandH = 2000;

struct TBand {
    TDibImage maps[2], layers[2];
    TBitmap32 buffer;
    TBand()
    {
        for (auto& m : maps)
            imaging::NewDib16(&m, BandW, BandH);
        for (auto& l : layers)
            imaging::NewDib32(&l, BandW, BandH);
        buffer.SetSize(BandW, BandH);
        // Every page touched once, so that no run pays for mapping them.
        for (auto& m : maps)
            std::memset(m.Bits, 0, m.BitsSize);
        for (auto& l : layers)
            std::memset(l.Bits, 0, l.BitsSize);
        buffer.Clear(0);
    }
    // Points into this band's members, so the result stays valid only as long as the band does,
    // and Band() never frees it.
    TBandBuffers Buffers()
    {
        TBandBuffers b;
        b.WarpIndexMap = &maps[0];
        b.WeftIndexMap = &maps[1];
        b.SimulationBuffer = &buffer;
        b.WarpLayer = &layers[0];
        b.WeftLayer = &layers[1];
        return b;
    }
    size_t Bytes() const
    {
        // Sums the sizes the buffers report. With no row padding, that is 2 + 2 + 4 + 4 + 4 = 16
        // bytes per pixel over 16,000,000 pixels.
        return size_t(maps[0].BitsSize) + maps[1].BitsSize + layers[0].BitsSize + layers[1].BitsSize +
               buffer.ByteSize();
    }
};

TBand& Band()
{
    static TBand* b = new TBand;
    return *b;
}

void BM_ClearSimulationBuffers(benchmark::State& state)
{
    TBand& band = Band();
    // The global thread count is saved here and restored after the loop, so later benchmarks run
    // with the value they found.
    const int saved = data::ThreadCount;
    data::ThreadCount = int(state.range(0));
    BackgroundColour = 0xFFFFFF;
    const TBandBuffers b = band.Buffers();
    for (auto _ : state) {
        ClearSimulationBuffers(b, false, false);
        benchmark::DoNotOptimize(band.buffer.Bits());
    }
    data::ThreadCount = saved;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(band.Bytes()));
}
// Uses real time, because the work runs on other threads whose CPU time would not appear on the
// main thread's clock.
BENCHMARK(BM_ClearSimulationBuffers)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: the same bytes written with memset, cut into as many pieces as
// threads.
void BM_StreamingFloor(benchmark::State& state)
{
    TBand& band = Band();
    struct TPiece {
        uint8_t* p;
        size_t n;
    };
    std::vector<TPiece> all = {{band.maps[0].Bits, band.maps[0].BitsSize},
                               {band.maps[1].Bits, band.maps[1].BitsSize},
                               {band.layers[0].Bits, band.layers[0].BitsSize},
                               {band.layers[1].Bits, band.layers[1].BitsSize},
                               {reinterpret_cast<uint8_t*>(band.buffer.Bits()), band.buffer.ByteSize()}};
    const int32_t threads = int32_t(state.range(0));
    // Equal shares of the whole.
    std::vector<std::vector<TPiece>> shares(static_cast<size_t>(threads));
    // The share size is rounded up, so all the shares together hold at least the total and the
    // last share never runs out of room. For example, 10 bytes on 4 threads give shares of 3, 3, 3
    // and 1.
    const size_t total = band.Bytes(), share = (total + size_t(threads) - 1) / size_t(threads);
    size_t t = 0, room = share;
    for (TPiece piece : all)
        while (piece.n > 0) {
            const size_t n = std::min(piece.n, room);
            shares[t].push_back({piece.p, n});
            piece.p += n;
            piece.n -= n;
            room -= n;
            // Once the last share is reached, it keeps taking bytes instead of moving past the end
            // of shares.
            if (room == 0 && t + 1 < shares.size()) {
                ++t;
                room = share;
            }
        }
    for (auto _ : state) {
        // Each task writes its own share with one memset per piece, so a buffer that straddles a
        // share boundary is split between two tasks.
        ParallelTasks(threads, threads, [&](int32_t i) {
            for (const TPiece& p : shares[size_t(i)])
                std::memset(p.p, 0xFF, p.n);
        });
        benchmark::DoNotOptimize(band.buffer.Bits());
    }
    // Bytes per second over the same total that the clear benchmark counts, so the two figures can
    // be compared.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}
BENCHMARK(BM_StreamingFloor)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
