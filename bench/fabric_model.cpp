// The fabric model's per-render work: the weave rebuild, the table extensions
// and the band weave over the whole table length (with its memory).

#include "data/DM.h"
#include "data/FabricModel.h"

#include <benchmark/benchmark.h>

namespace {

// Sets the shared weave globals to a square Jacquard repeat with one raised end per pick, at (p *
// 7) % ends: with ends = 16, pick 3 raises end 5; ends must be above zero.
void JacquardRepeat(int32_t picks, int32_t ends) {
    IsJacquard = true;
    PicksInRepeat = picks;
    ThreadingRepeat = ends;
    WeaveMatrix.assign(static_cast<size_t>(picks), std::vector<uint8_t>(static_cast<size_t>(ends), 0));
    for (int32_t p = 0; p < picks; ++p) WeaveMatrix[static_cast<size_t>(p)][static_cast<size_t>((p * 7) % ends)] = 1;
}

void BM_BuildBandWeaveWholeTable(benchmark::State& state) {
    TDM dm;
    dm.SetDefaultFabric();
    JacquardRepeat(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        // Builds over the full table in both directions; range(1) is passed as the flag, set only
        // for the 4000 repeat.
        dm.BuildBandWeave(MaxTableEntries, MaxTableEntries, state.range(1) != 0);
        benchmark::DoNotOptimize(BandWeave.Cell(MaxTableEntries - 1, MaxTableEntries - 1));
    }
    // Memory of the last build in units of 2^20 bytes; the band weave is cleared afterwards so
    // later benchmarks do not keep it.
    state.counters["MB"] = static_cast<double>(BandWeave.MemoryBytes()) / (1 << 20);
    BandWeave.Clear();
}
BENCHMARK(BM_BuildBandWeaveWholeTable)->Args({16, 0})->Args({1000, 0})->Args({4000, 1})->Unit(benchmark::kMillisecond);

void BM_ReadBandWeave(benchmark::State& state) {
    TDM dm;
    dm.SetDefaultFabric();
    JacquardRepeat(1000, 1000);
    // Built once, outside timing, as 4000 ends by 400 picks; the loop only reads it row by row.
    dm.BuildBandWeave(4000, 400, false);
    for (auto _ : state) {
        uint32_t sum = 0;
        for (int32_t p = 0; p < 400; ++p) {
            const auto row = BandWeave[p];
            for (int32_t e = 0; e < 4000; ++e) sum += row[e];
        }
        benchmark::DoNotOptimize(sum);
    }
    // 400 * 4000 = 1,600,000 cells read per iteration.
    state.SetItemsProcessed(state.iterations() * 400 * 4000);
}
BENCHMARK(BM_ReadBandWeave)->Unit(benchmark::kMillisecond);

void BM_BuildWeaveMatrix(benchmark::State& state) {
    TDM dm;
    dm.SetDefaultFabric();
    // A 24-shaft draft: pick p lifts shaft p % 24 and end e is on shaft e % 24, so the matrix is
    // built from lift plan and threading; Threading must already hold at least ThreadingRepeat
    // entries, as it is written without resizing.
    ShaftCount = 24;
    PicksInRepeat = static_cast<int32_t>(state.range(0));
    ThreadingRepeat = static_cast<int32_t>(state.range(0));
    LiftPlan.assign(static_cast<size_t>(PicksInRepeat), std::vector<uint8_t>(24, 0));
    for (int32_t p = 0; p < PicksInRepeat; ++p) LiftPlan[static_cast<size_t>(p)][static_cast<size_t>(p % 24)] = 1;
    for (int32_t e = 0; e < ThreadingRepeat; ++e) Threading[static_cast<size_t>(e)] = e % 24;
    for (auto _ : state) dm.BuildWeaveMatrix();
}
BENCHMARK(BM_BuildWeaveMatrix)->Arg(240)->Arg(2400)->Unit(benchmark::kMillisecond);

void BM_ExtendDentMarkers(benchmark::State& state) {
    TDM dm;
    dm.SetDefaultFabric();
    // A denting repeat of four markers, 0, 1, 1, 0, extended afresh at every iteration.
    DentingRepeat = 4;
    DentMarkers[0] = 0; DentMarkers[1] = 1; DentMarkers[2] = 1; DentMarkers[3] = 0;
    for (auto _ : state) dm.ExtendDentMarkers();
}
BENCHMARK(BM_ExtendDentMarkers)->Unit(benchmark::kMicrosecond);

} // namespace
