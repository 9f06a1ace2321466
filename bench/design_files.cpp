// Design files: SaveDataBitmapToDff of a 4000 x 3000 24-bit data bitmap (the
// simulation's high-resolution output) beside QImageWriter writing the same
// pixels as PNG at the fastest compression, both into memory.

#include "data/DffFormat.h"
#include "imaging/DataBitmapFacts.h"
#include "imaging/ZDataBitmap.h"
#include "platform/Stream.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int W = 4000, H = 3000;

imaging::TZDataBitMap& Picture()
{
    static imaging::TZDataBitMap* picture = [] {
        auto* p = new imaging::TZDataBitMap;
        // The picture is built by the lambda on the first call and kept for the whole run, so both
        // benchmarks read the same pixels; each one calls Picture() before its timed loop, so the
        // fill is never timed.
        p->CreateData(W, H, 3, 2, true);
        const imaging::TDataBitmapFacts f = imaging::DataBitmapFacts(p);
        // A fixed seed gives the same noise on every run, so output sizes stay comparable between
        // runs.
        std::mt19937 rng(7);
        for (int y = 0; y < H; ++y) {
            // Rows are reached through FirstRow and Stride from DataBitmapFacts, so row padding
            // and row order follow the bitmap itself; x * 3 picks the pixel's three bytes within a
            // row.
            uint8_t* row = f.FirstRow + y * f.Stride;
            for (int x = 0; x < W; ++x) {
                // A woven-looking picture: stripes, a check and some noise.
                row[x * 3] = uint8_t((x / 6 % 2 ? 180 : 60) + (rng() & 7));
                // The noise adds 0 to 7, so a byte stays within 40 to 207; six-pixel stripes: x =
                // 0..5 gives 60 plus noise, x = 6..11 gives 180 plus noise.
                row[x * 3 + 1] = uint8_t((y / 6 % 2 ? 140 : 90) + (rng() & 7));
                // Squares of 24 pixels alternate: x = 30, y = 0 gives (1 + 0) % 2 = 1, so 200 plus
                // noise.
                row[x * 3 + 2] = uint8_t(((x / 24 + y / 24) % 2 ? 200 : 40) + (rng() & 7));
            }
        }
        return p;
    }();
    return *picture;
}

void BM_SaveDataBitmapToDff(benchmark::State& state)
{
    imaging::TZDataBitMap& p = Picture();
    size_t bytes = 0;
    for (auto _ : state) {
        // A fresh stream each iteration, so the size read below is one file's bytes only.
        platform::TMemoryStream s;
        data::SaveDataBitmapToDff(p, 300, 300, s, "");
        bytes = s.Bytes().size();
        benchmark::DoNotOptimize(s.Memory());
    }
    // The size of the last output, in decimal megabytes, beside the PNG's for comparison.
    state.counters["MB"] = double(bytes) / 1e6;
    // Throughput counts the input pixels, W * H * 3 = 36,000,000 bytes per iteration, the same for
    // both benchmarks.
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 3);
}
BENCHMARK(BM_SaveDataBitmapToDff)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QImageWriterPng(benchmark::State& state)
{
    const imaging::TDataBitmapFacts f = imaging::DataBitmapFacts(&Picture());
    // The QImage wraps the bitmap's own memory with its stride, reading each pixel's bytes as
    // blue, green, red.
    const QImage img(f.FirstRow, W, H, qsizetype(f.Stride), QImage::Format_BGR888);
    const int level = int(state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        // Buffer and writer are made anew each iteration, so every write starts into an empty
        // array.
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setCompression(level);
        writer.write(img);
        bytes = size_t(out.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MB"] = double(bytes) / 1e6;
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 3);
}
BENCHMARK(BM_QImageWriterPng)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
