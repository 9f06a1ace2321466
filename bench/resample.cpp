// Resampling and nearest stretching of one 4000 x 3000 32-bit picture, each
// beside a well-known implementation timed in the same run:
//   ResampleDib (Lanczos3, radius 3) on 1, 2, 4, 8 threads and on every core,
//   down to 1000 x 750 and up to 8000 x 6000, against Pillow's
//   resize(LANCZOS) through /usr/bin/python3 (single thread, 4-byte RGBX
//   pixels, timed inside Python around resize alone) and, when the vips
//   command is installed, libvips' `vips reduce` (lanczos3, 4 bands) on 1 and
//   8 threads: the time of the command less that of a crop of the same size
//   from the same file (start-up, loading and saving);
//   StretchBltDibToDib32Fast against QImage::scaled(Qt::FastTransformation).
// At the end a summary gives the ratios of ResampleDib to each peer.

#include "imaging/Dib.h"
#include "imaging/Dib32.h"
#include "imaging/DibResample.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include "PillowTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace imaging;

namespace {

constexpr int SrcW = 4000, SrcH = 3000;

// A smooth picture with some noise, bottom-up as all working pictures are.
TDibImage& Picture()
{
    static TDibImage* dib = [] {
        auto* d = new TDibImage;
        NewDib32(d, SrcW, SrcH);
        std::mt19937 rng(1);
        for (int y = 0; y < SrcH; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(d->ScanLine(y));
            for (int x = 0; x < SrcW; ++x) {
                uint32_t b = uint32_t((x * 255) / SrcW) ^ (rng() & 15);
                uint32_t g = uint32_t((y * 255) / SrcH) ^ (rng() & 15);
                uint32_t r = uint32_t(((x + y) * 127) / (SrcW + SrcH)) ^ (rng() & 31);
                row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
            }
        }
        return d;
    }();
    return *dib;
}

QImage& PictureQ()
{
    static QImage img = [] {
        QImage q(SrcW, SrcH, QImage::Format_ARGB32);
        TDibImage& d = Picture();
        for (int y = 0; y < SrcH; ++y)
            std::memcpy(q.scanLine(y), d.ScanLine(y), size_t(SrcW) * 4);
        return q;
    }();
    return img;
}

// Seconds per run of each timed case, by name, for the closing summary.
struct TSummary {
    std::map<std::string, double> Times;
    ~TSummary()
    {
        if (Times.empty())
            return;
        std::printf("\nResampleDib, Lanczos3, 4000 x 3000:\n");
        for (const char* size : {"1000x750", "8000x6000"}) {
            auto get = [&](const std::string& k) {
                auto it = Times.find(k + " " + size);
                return it == Times.end() ? 0.0 : it->second;
            };
            double all = get("ResampleDib all"), one = get("ResampleDib 1");
            std::printf("  to %s: every core %.1f ms, one thread %.1f ms (scaling %.2f)\n", size, all * 1e3,
                        one * 1e3, all > 0 ? one / all : 0.0);
            if (double p = get("Pillow"); p > 0)
                std::printf("    Pillow %.1f ms: ResampleDib takes %.3f x its time (%.1f x faster)\n", p * 1e3,
                            all / p, p / all);
            for (const char* v : {"vips 1", "vips 8"})
                if (double t = get(v); t > 0)
                    std::printf("    libvips on %s thread(s) %.1f ms: ResampleDib takes %.3f x its time\n", v + 5,
                                t * 1e3, all / t);
        }
    }
} Summary;

std::string SizeName(const benchmark::State& state)
{
    return std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
}

// range(2): threads, 0 for every core.
void BM_ResampleDib_Lanczos3(benchmark::State& state)
{
    TDibImage& src = Picture();
    TDibImage dst;
    NewDib32(&dst, int32_t(state.range(0)), int32_t(state.range(1)));
    TResampleOptions options;
    options.Threads = int32_t(state.range(2));
    ResampleDib(&src, &dst, Lanczos3Filter, 3.0f, options); // pages of the destination mapped
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ResampleDib(&src, &dst, Lanczos3Filter, 3.0f, options);
        benchmark::DoNotOptimize(dst.Bits);
    }
    double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                 double(state.iterations());
    std::string threads = options.Threads == 0 ? "all" : std::to_string(options.Threads);
    Summary.Times["ResampleDib " + threads + " " + SizeName(state)] = per;
    state.SetLabel(options.Threads == 0 ? std::to_string(ResampleThreadCount) + " threads (every core)"
                                        : threads + " thread(s)");
}
BENCHMARK(BM_ResampleDib_Lanczos3)
    ->ArgsProduct({{1000}, {750}, {1, 2, 4, 8, 0}})
    ->ArgsProduct({{8000}, {6000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The picture as raw BGRA bytes in a temporary file, made on first use and
// removed at exit with the files made from it.
struct TRawFile {
    std::string Path;
    ~TRawFile()
    {
        if (!Path.empty())
            for (const char* ext : {"", ".v", ".out.v"})
                std::remove((Path + ext).c_str());
    }
} RawFile;

std::string RawPicture()
{
    if (!RawFile.Path.empty())
        return RawFile.Path;
    char name[] = "/tmp/vexo_bench_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        return std::string();
    close(fd);
    std::ofstream out(name, std::ios::binary);
    TDibImage& d = Picture();
    for (int y = 0; y < SrcH; ++y)
        out.write(reinterpret_cast<const char*>(d.ScanLine(y)), SrcW * 4);
    RawFile.Path = name;
    return RawFile.Path;
}

// Times measured by Pillow itself, one per resize.
std::vector<double> PillowTimes(int dw, int dh, int runs)
{
    std::string path = RawPicture();
    if (path.empty())
        return {};
    std::vector<double> times = PillowLanczosTimes(path, SrcW, SrcH, dw, dh, runs);
    return times;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_Pillow_Lanczos(benchmark::State& state)
{
    const int runs = 5;
    std::vector<double> times = PillowTimes(int(state.range(0)), int(state.range(1)), runs);
    if (times.empty()) {
        state.SkipWithError("Pillow through /usr/bin/python3 is not available");
        return;
    }
    Summary.Times["Pillow " + SizeName(state)] = Median(times);
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(times[i++ % times.size()]);
}
BENCHMARK(BM_Pillow_Lanczos)->Args({1000, 750})->Args({8000, 6000})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The evaluation time libvips reports for one command ("done in 0.1s" of
// --vips-progress): the work itself, without start-up, loading and saving.
double VipsTime(const std::string& cmd)
{
    double t = -1;
    if (FILE* p = popen((cmd + " --vips-progress 2>&1").c_str(), "r")) {
        std::string all;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            all.append(buf, n);
        pclose(p);
        size_t at = all.rfind("done in ");
        if (at != std::string::npos)
            t = std::atof(all.c_str() + at + 8);
    }
    return t;
}

// range(2): libvips threads. Reduction by 4 both ways, as 4000 x 3000 to 1000 x 750.
void BM_Vips_Reduce(benchmark::State& state)
{
    if (std::system("command -v vips >/dev/null 2>&1") != 0) {
        state.SkipWithError("the vips command is not installed (Debian package libvips-tools)");
        return;
    }
    std::string raw = RawPicture(), in = raw + ".v", out = raw + ".out.v";
    if (std::system(("vips rawload " + raw + " " + in + " " + std::to_string(SrcW) + " " + std::to_string(SrcH) +
                     " 4 >/dev/null 2>&1").c_str()) != 0) {
        state.SkipWithError("vips rawload failed");
        return;
    }
    const std::string reduce = "VIPS_CONCURRENCY=" + std::to_string(state.range(2)) + " vips reduce " + in + " " +
                               out + " 4 4 --kernel lanczos3";
    std::vector<double> times;
    VipsTime(reduce); // file pages in memory
    for (int i = 0; i < 5; ++i)
        if (double t = VipsTime(reduce); t > 0)
            times.push_back(t);
    if (times.empty()) {
        state.SkipWithError("vips reduce gave no time");
        return;
    }
    Summary.Times["vips " + std::to_string(state.range(2)) + " " + SizeName(state)] = Median(times);
    state.SetLabel(std::to_string(state.range(2)) + " thread(s), as libvips reports it");
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(times[i++ % times.size()]);
}
BENCHMARK(BM_Vips_Reduce)->Args({1000, 750, 1})->Args({1000, 750, 8})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_StretchBltDibToDib32Fast(benchmark::State& state)
{
    TDibImage& src = Picture();
    TDibImage dst;
    int32_t dw = int32_t(state.range(0)), dh = int32_t(state.range(1));
    NewDib32(&dst, dw, dh);
    StretchBltDibToDib32Fast(&dst, &src, 0, 0, SrcW, SrcH, 0, 0, dw, dh); // pages of the destination mapped
    for (auto _ : state) {
        StretchBltDibToDib32Fast(&dst, &src, 0, 0, SrcW, SrcH, 0, 0, dw, dh);
        benchmark::DoNotOptimize(dst.Bits);
    }
}
BENCHMARK(BM_StretchBltDibToDib32Fast)->Args({1000, 750})->Args({8000, 6000})->Args({4100, 3100})->Unit(benchmark::kMillisecond);

// The same with a new destination picture each time, as QImage::scaled makes.
void BM_StretchBltDibToDib32Fast_NewDest(benchmark::State& state)
{
    TDibImage& src = Picture();
    int32_t dw = int32_t(state.range(0)), dh = int32_t(state.range(1));
    for (auto _ : state) {
        TDibImage dst;
        NewDib32(&dst, dw, dh);
        StretchBltDibToDib32Fast(&dst, &src, 0, 0, SrcW, SrcH, 0, 0, dw, dh);
        benchmark::DoNotOptimize(dst.Bits);
    }
}
BENCHMARK(BM_StretchBltDibToDib32Fast_NewDest)->Args({1000, 750})->Args({8000, 6000})->Args({4100, 3100})->Unit(benchmark::kMillisecond);

void BM_QImage_ScaledFast(benchmark::State& state)
{
    QImage& src = PictureQ();
    int dw = int(state.range(0)), dh = int(state.range(1));
    for (auto _ : state) {
        QImage out = src.scaled(dw, dh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_QImage_ScaledFast)->Args({1000, 750})->Args({8000, 6000})->Args({4100, 3100})->Unit(benchmark::kMillisecond);

} // namespace
