// Interlacing and float relief of one band at 1, 2, 4 and 8 threads, each
// beside its floor timed in the same run:
//   CrossYarns on a 4,000 x 2,500 band (10 MP) of a plain weave (ends and
//   picks 8 pixels apart) against a streaming pass over the same bytes: each
//   pixel's two index entries read and one layer pixel copied into the
//   buffer, cut into as many bands as threads;
//   FloatRelief on the interlaced band against a streaming read-modify-write
//   of the buffer (one pass over its rows, one over its columns' rows).

#include "data/EffectSettings.h"
#include "data/FabricModel.h"
#include "data/DM.h"
#include "data/Settings.h"
#include "simulation/Interlacing.h"
#include "simulation/SimThreads.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace simulation;

namespace {

constexpr int W = 4000, H = 2500, Cell = 8;

struct TBand {
    TDibImage warpLayer, weftLayer, warpMap, weftMap;
    TBitmap32 buffer;
    TBand()
    {
        TDM dm;
        dm.SetDefaultFabric();
        PicksInRepeat = 2;
        ThreadingRepeat = 2;
        WeaveMatrix = {{1, 0}, {0, 1}};
        WeftSequenceLength = 1;
        WeftSequence[0] = 0;
        dm.BuildBandWeave(W / Cell + 1, H / Cell + 1, false);
        imaging::NewDib32(&warpLayer, W, H);
        imaging::NewDib32(&weftLayer, W, H);
        imaging::NewDib16(&warpMap, W, H);
        imaging::NewDib16(&weftMap, W, H);
        buffer.SetSize(W, H);
        buffer.Clear(LabPixel(255, 128, 128, 255));
        for (int y = 0; y < H; ++y) {
            auto* warp = reinterpret_cast<uint32_t*>(warpLayer.ScanLine(y));
            auto* weft = reinterpret_cast<uint32_t*>(weftLayer.ScanLine(y));
            auto* ends = reinterpret_cast<uint16_t*>(warpMap.ScanLine(y));
            auto* picks = reinterpret_cast<uint16_t*>(weftMap.ScanLine(y));
            for (int x = 0; x < W; ++x) {
                // A gap of one pixel between the yarns.
                const bool end = x % Cell != Cell - 1, pick = y % Cell != Cell - 1;
                warp[x] = LabPixel(uint8_t(100 + x % 50), 140, 120, 0);
                weft[x] = LabPixel(uint8_t(150 + y % 50), 110, 130, 16);
                ends[x] = end ? uint16_t(x / Cell) : 0xFFFF;
                picks[x] = pick ? uint16_t(y / Cell) : 0xFFFF;
            }
        }
    }
    size_t CrossBytes() const { return size_t(W) * H * (2 + 2 + 4 + 4); }
};

TBand& Band()
{
    static TBand* b = new TBand;
    return *b;
}

void BM_CrossYarns(benchmark::State& state)
{
    TBand& b = Band();
    const int saved = data::ThreadCount;
    data::ThreadCount = int(state.range(0));
    for (auto _ : state) {
        CrossYarns(b.buffer, b.warpLayer, b.weftLayer, b.warpMap, b.weftMap);
        benchmark::DoNotOptimize(b.buffer.Bits());
    }
    data::ThreadCount = saved;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.CrossBytes()));
    state.counters["MP/s"] = benchmark::Counter(double(W) * H * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CrossYarns)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of CrossYarns: the same bytes streamed, no decision per pixel.
void BM_CrossFloor(benchmark::State& state)
{
    TBand& b = Band();
    const int32_t threads = int32_t(state.range(0));
    std::vector<uint32_t> sums(size_t(threads) * 16);
    for (auto _ : state) {
        ParallelTasks(threads, threads, [&](int32_t i) {
            const TRowBand band = RowBandOf(H, threads, i);
            uint32_t sum = 0;
            for (int y = band.First; y <= band.Last; ++y) {
                const auto* ends = reinterpret_cast<const uint16_t*>(b.warpMap.ScanLine(y));
                const auto* picks = reinterpret_cast<const uint16_t*>(b.weftMap.ScanLine(y));
                for (int x = 0; x < W; ++x)
                    sum += uint32_t(ends[x]) ^ picks[x];
                std::memcpy(b.buffer.ScanLine(y), b.warpLayer.ScanLine(y), size_t(W) * 4);
            }
            sums[size_t(i) * 16] = sum;
        });
        benchmark::DoNotOptimize(sums.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.CrossBytes()));
    state.counters["MP/s"] = benchmark::Counter(double(W) * H * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CrossFloor)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloatRelief(benchmark::State& state)
{
    TBand& b = Band();
    data::ThreadCount = 1;
    CrossYarns(b.buffer, b.warpLayer, b.weftLayer, b.warpMap, b.weftMap);
    const TBitmap32 crossed = b.buffer;
    const int saved = data::ThreadCount;
    data::ThreadCount = int(state.range(0));
    FloatReliefAmplitude = 17;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(b.buffer.Bits(), crossed.Bits(), crossed.ByteSize());
        state.ResumeTiming();
        FloatRelief(b.buffer);
        benchmark::DoNotOptimize(b.buffer.Bits());
    }
    data::ThreadCount = saved;
    state.counters["MP/s"] = benchmark::Counter(double(W) * H * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FloatRelief)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of FloatRelief: every pixel's L byte read and written twice.
void BM_ReliefFloor(benchmark::State& state)
{
    TBand& b = Band();
    const int32_t threads = int32_t(state.range(0));
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass)
            ParallelTasks(threads, threads, [&](int32_t i) {
                const TRowBand band = RowBandOf(H, threads, i);
                for (int y = band.First; y <= band.Last; ++y) {
                    uint32_t* row = b.buffer.ScanLine(y);
                    for (int x = 0; x < W; ++x)
                        row[x] ^= 1u;
                }
            });
        benchmark::DoNotOptimize(b.buffer.Bits());
    }
    state.counters["MP/s"] = benchmark::Counter(double(W) * H * 1e-6 * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReliefFloor)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
