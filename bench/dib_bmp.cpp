// Loading and saving a 4000 x 3000 32-bit BMP with TDibImage, beside QImage
// doing the same on the same picture.

#include "imaging/Dib.h"
#include "platform/Stream.h"
#include "platform/TempFiles.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace imaging;

namespace {

// SetBytes counts W * H * 4 = 48,000,000 bytes per iteration for every benchmark here.
constexpr int W = 4000, H = 3000;

// One shared source file in the temporary folder; the static instance's destructor removes it and
// the Qt output when the program ends.
struct Files {
    std::string dir, dibFile, qtFile;
    Files()
    {
        dir = platform::TempFolder();
        dibFile = platform::PathJoin(dir, "vexo-bench-dib.bmp");
        qtFile = platform::PathJoin(dir, "vexo-bench-qt.bmp");
        TDibImage dib;
        NewDib32(&dib, W, H);
        // Every byte of the pixel data gets i * 31 + (i >> 12) cut to a byte: i = 1 gives 31, i =
        // 4096 gives 126977, which is 1 as a byte, so the data does not repeat in short runs.
        for (uint32_t i = 0; i < dib.BitsSize; ++i)
            dib.Bits[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
        dib.SaveToFile(dibFile);
    }
    ~Files()
    {
        // The Qt file exists only if BM_QImageSaveBmpFile ran; removing a missing file just
        // returns an error that is ignored.
        std::remove(dibFile.c_str());
        std::remove(qtFile.c_str());
    }
};

Files& TheFiles()
{
    // Made on the first call, which each benchmark makes before its timed loop.
    static Files f;
    return f;
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}

void BM_DibLoadFromFile(benchmark::State& state)
{
    const std::string file = TheFiles().dibFile; // made before the timing starts
    // range(0) is passed to the constructor and shown as diskMapping: 0 and 1 give the two runs.
    TDibImage dib(state.range(0) != 0);
    for (auto _ : state) {
        // The same object is loaded again each iteration.
        bool ok = dib.LoadFromFile(file, 0);
        benchmark::DoNotOptimize(ok);
    }
    SetBytes(state);
}
BENCHMARK(BM_DibLoadFromFile)->Arg(0)->ArgName("diskMapping")->Arg(1)->Unit(benchmark::kMillisecond);

void BM_QImageLoadBmpFile(benchmark::State& state)
{
    QString name = QString::fromStdString(TheFiles().dibFile);
    for (auto _ : state) {
        QImage img;
        bool ok = img.load(name, "BMP");
        benchmark::DoNotOptimize(ok);
    }
    SetBytes(state);
}
BENCHMARK(BM_QImageLoadBmpFile)->Unit(benchmark::kMillisecond);

void BM_DibLoadFromStream(benchmark::State& state)
{
    // The whole file is read into memory before timing, so only decoding from memory is timed.
    platform::TMemoryStream ms;
    ms.LoadFromFile(TheFiles().dibFile);
    TDibImage dib;
    for (auto _ : state) {
        // The stream is rewound each iteration so each load starts at the file's header.
        ms.SetPosition(0);
        bool ok = dib.LoadFromStream(ms, 0);
        benchmark::DoNotOptimize(ok);
    }
    SetBytes(state);
}
BENCHMARK(BM_DibLoadFromStream)->Unit(benchmark::kMillisecond);

void BM_QImageLoadBmpFromData(benchmark::State& state)
{
    platform::TMemoryStream ms;
    ms.LoadFromFile(TheFiles().dibFile);
    for (auto _ : state) {
        QImage img;
        // The file is about 48 MB, well inside int, so the size cast holds.
        bool ok = img.loadFromData(ms.Memory(), int(ms.Size()), "BMP");
        benchmark::DoNotOptimize(ok);
    }
    SetBytes(state);
}
BENCHMARK(BM_QImageLoadBmpFromData)->Unit(benchmark::kMillisecond);

// SaveToFile writes beside the target, flushes it to the disk and renames it.
void BM_DibSaveToFile(benchmark::State& state)
{
    TDibImage dib;
    dib.LoadFromFile(TheFiles().dibFile, 0);
    // A separate output name so the shared source file is never overwritten; it is removed after
    // the loop.
    std::string out = TheFiles().dibFile + ".out";
    for (auto _ : state) {
        bool ok = dib.SaveToFile(out);
        benchmark::DoNotOptimize(ok);
    }
    std::remove(out.c_str());
    SetBytes(state);
}
BENCHMARK(BM_DibSaveToFile)->Unit(benchmark::kMillisecond);

// The same bytes through a plain file stream, without the flush: what QImage does.
void BM_DibSaveToPlainFile(benchmark::State& state)
{
    TDibImage dib;
    dib.LoadFromFile(TheFiles().dibFile, 0);
    std::string out = TheFiles().dibFile + ".plain";
    for (auto _ : state) {
        // The file stream is made anew each iteration with fmCreate, so every pass writes the file
        // again from empty.
        platform::TFileStream f(out, platform::fmCreate);
        bool ok = dib.SaveToStream(f, true);
        benchmark::DoNotOptimize(ok);
    }
    std::remove(out.c_str());
    SetBytes(state);
}
BENCHMARK(BM_DibSaveToPlainFile)->Unit(benchmark::kMillisecond);

void BM_QImageSaveBmpFile(benchmark::State& state)
{
    QImage img(QString::fromStdString(TheFiles().dibFile), "BMP");
    // Converted once, outside timing, so Qt writes 32-bit pixels as the DIB does.
    img = img.convertToFormat(QImage::Format_ARGB32);
    QString out = QString::fromStdString(TheFiles().qtFile);
    for (auto _ : state) {
        // The same file is overwritten each iteration; the Files destructor removes it at exit.
        bool ok = img.save(out, "BMP");
        benchmark::DoNotOptimize(ok);
    }
    SetBytes(state);
}
BENCHMARK(BM_QImageSaveBmpFile)->Unit(benchmark::kMillisecond);

void BM_DibSaveToStream(benchmark::State& state)
{
    TDibImage dib;
    dib.LoadFromFile(TheFiles().dibFile, 0);
    for (auto _ : state) {
        platform::TMemoryStream ms;
        // The stream is sized to the whole file before writing, so it need not grow while the
        // image is written, and rewound so writing starts at offset 0.
        ms.SetSize(dib.GetFileSize());
        ms.SetPosition(0);
        bool ok = dib.SaveToStream(ms, true);
        benchmark::DoNotOptimize(ok);
    }
    SetBytes(state);
}
BENCHMARK(BM_DibSaveToStream)->Unit(benchmark::kMillisecond);

void BM_QImageSaveBmpToBuffer(benchmark::State& state)
{
    QImage img(QString::fromStdString(TheFiles().dibFile), "BMP");
    img = img.convertToFormat(QImage::Format_ARGB32);
    for (auto _ : state) {
        // A fresh array each iteration, grown by the buffer as Qt writes.
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        bool ok = img.save(&buf, "BMP");
        benchmark::DoNotOptimize(ok);
    }
    SetBytes(state);
}
BENCHMARK(BM_QImageSaveBmpToBuffer)->Unit(benchmark::kMillisecond);

} // namespace
