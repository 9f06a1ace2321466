// Resampling and nearest stretching of one 4000 x 3000 32-bit picture, each
// beside a well-known implementation timed in the same run:
//   ResampleDib (Lanczos3, radius 3) against Pillow's resize(LANCZOS) through
//   /usr/bin/python3 (single thread, 4-byte RGBX pixels, timed inside Python
//   around resize alone), down to 1000 x 750 and up to 8000 x 6000;
//   StretchBltDibToDib32Fast against QImage::scaled(Qt::FastTransformation).

#include "imaging/Dib.h"
#include "imaging/Dib32.h"
#include "imaging/DibResample.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

void BM_ResampleDib_Lanczos3(benchmark::State& state)
{
    TDibImage& src = Picture();
    TDibImage dst;
    NewDib32(&dst, int32_t(state.range(0)), int32_t(state.range(1)));
    for (auto _ : state) {
        ResampleDib(&src, &dst, Lanczos3Filter, 3.0f);
        benchmark::DoNotOptimize(dst.Bits);
    }
}
BENCHMARK(BM_ResampleDib_Lanczos3)->Args({1000, 750})->Args({8000, 6000})->Unit(benchmark::kMillisecond)->Iterations(5);

// Times measured by Pillow itself, one per resize.
std::vector<double> PillowTimes(int dw, int dh, int runs)
{
    char path[] = "/tmp/vexo_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return {};
    close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        TDibImage& d = Picture();
        for (int y = 0; y < SrcH; ++y)
            out.write(reinterpret_cast<const char*>(d.ScanLine(y)), SrcW * 4);
    }
    std::ostringstream cmd;
    cmd << "/usr/bin/python3 -c \""
           "import sys,time\n"
           "from PIL import Image\n"
           "data=open(sys.argv[1],'rb').read()\n"
           "im=Image.frombuffer('RGBX',(" << SrcW << "," << SrcH << "),data,'raw','BGRX',0,1)\n"
           "im.load()\n"
           "t=[]\n"
           "for i in range(" << runs << "):\n"
           "  s=time.perf_counter(); r=im.resize((" << dw << "," << dh << "),Image.LANCZOS); t.append(time.perf_counter()-s)\n"
           "print(' '.join(repr(x) for x in t))\n"
           "\" " << path;
    std::vector<double> times;
    if (FILE* p = popen(cmd.str().c_str(), "r")) {
        double v;
        while (std::fscanf(p, "%lf", &v) == 1)
            times.push_back(v);
        pclose(p);
    }
    std::remove(path);
    return times;
}

void BM_Pillow_Lanczos(benchmark::State& state)
{
    const int runs = 5;
    std::vector<double> times = PillowTimes(int(state.range(0)), int(state.range(1)), runs);
    if (times.empty()) {
        state.SkipWithError("Pillow through /usr/bin/python3 is not available");
        return;
    }
    size_t i = 0;
    for (auto _ : state)
        state.SetIterationTime(times[i++ % times.size()]);
}
BENCHMARK(BM_Pillow_Lanczos)->Args({1000, 750})->Args({8000, 6000})->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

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
