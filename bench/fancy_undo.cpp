// One undo state of the fancy-yarn wizard on a 3000 x 600 picture: the raw
// picture stream written and read back into the picture, beside QImage::copy
// of the same pixels (one copy; the undo state makes two).

#include "platform/Stream.h"
#include "yarn/FancyPicture.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int W = 3000, H = 600;

std::unique_ptr<imaging::TZDataBitMap> Yarn()
{
    auto p = yarn::NewFancyPicture(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            yarn::SetFancyPixel(*p, x, y, (y > 200 && y < 400 ? 0xFF000000u : 0u) | uint32_t(x * 7 + y));
    return p;
}

void BM_FancyUndoSaveAndRestore(benchmark::State& state)
{
    auto picture = Yarn();
    platform::TMemoryStream stream;
    for (auto _ : state) {
        yarn::WritePictureRaw(*picture, stream);
        yarn::ReadPictureRaw(stream, picture);
        benchmark::DoNotOptimize(picture->Bits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}
BENCHMARK(BM_FancyUndoSaveAndRestore)->Unit(benchmark::kMillisecond);

void BM_QImageCopy(benchmark::State& state)
{
    QImage image(W, H, QImage::Format_ARGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            image.setPixel(x, y, (y > 200 && y < 400 ? 0xFF000000u : 0u) | uint32_t(x * 7 + y));
    for (auto _ : state) {
        QImage copy = image.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}
BENCHMARK(BM_QImageCopy)->Unit(benchmark::kMillisecond);

} // namespace
