#pragma once
// What the band effects of the surface-effect units share: running a worker
// per row band and moving the L byte of a Lab pixel.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "simulation/SimThreads.h"

namespace simulation {

// Runs MakeWorker(First, Last) workers over the rows of a band of Height rows,
// one per row band of Threads, and waits for all of them (inline, one after
// the other, with one thread).
template <typename Make> void RunRowWorkers(int32_t Height, int32_t Threads, Make&& MakeWorker)
{
    const int32_t n = std::max(Threads, 1);
    std::vector<std::unique_ptr<TSimWorker>> workers;
    std::vector<TSimWorker*> list;
    for (int32_t i = 0; i < n; ++i) {
        const TRowBand b = RowBandOf(Height, n, i);
        if (b.Empty())
            continue;
        workers.push_back(MakeWorker(b.First, b.Last));
        list.push_back(workers.back().get());
    }
    RunWorkers(list, n);
}

// The pixel with L8 = clamp(V, 0, 255), the other bytes kept.
inline uint32_t WithL(uint32_t Pixel, int64_t V)
{
    return (Pixel & ~uint32_t(0xFF)) | uint32_t(std::clamp<int64_t>(V, 0, 255));
}

} // namespace simulation
