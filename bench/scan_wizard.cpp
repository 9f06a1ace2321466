// The textured-yarn wizard's "Créer le fil" on a 4000 x 600 photograph
// (strip, Lab, core, Lanczos3 resampling, modulation, irregularity and the
// screen copy) beside QImage::scaled with smooth transformation of the same
// photograph to height 20.

#include "data/YarnModel.h"
#include "data/YarnUnit.h"
#include "imaging/Dib.h"
#include "platform/PasRandom.h"
#include "yarn/ScanWizardF.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

using namespace yarn;

QImage Photograph()
{
    QImage img(4000, 600, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = qRgb((x * 7 + y) & 0xFF, (x ^ y) & 0xFF, (y * 3) & 0xFF);
    }
    return img;
}

void BM_ScanWizardCreateYarn(benchmark::State& state)
{
    SetYarnModelDefaults();
    const QImage photo = Photograph();
    for (auto _ : state) {
        platform::RandSeed = 1;
        TScanParams p;
        p.Twist = 400;
        TScanBuild b;
        if (CreateScannedYarn(photo, p, b) != TScanRefusal::None) {
            state.SkipWithError("refused");
            return;
        }
        benchmark::DoNotOptimize(b.Result.constBits());
    }
    WizardYarnPicture.reset();
    TextureSourcePicture.reset();
}
BENCHMARK(BM_ScanWizardCreateYarn)->Unit(benchmark::kMillisecond);

void BM_QImageScaledSmooth(benchmark::State& state)
{
    const QImage photo = Photograph();
    for (auto _ : state) {
        QImage s = photo.scaledToHeight(20, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(s.constBits());
    }
}
BENCHMARK(BM_QImageScaledSmooth)->Unit(benchmark::kMillisecond);

} // namespace
