// A page of fabric printed at 600 dpi, A4 (4960 × 7016) and A3 (7016 × 9921):
// a Lab picture converted band by band through the printer profile into the
// band picture file and printed with PrintBmpFileAntiMoire (draft and Lanczos
// resampling) onto a 600-dpi page of a PDF print job, beside the peer: the same
// page converted whole in memory and drawn with one QPainter::drawImage onto
// the same kind of page. Counters: the process's peak resident memory during
// the run (MB) and the budget of the high-resolution output (MB).

#include "colour/CMProfile.h"
#include "data/Settings.h"
#include "imaging/Bitmap32.h"
#include "reports/FRx_Simul.h"
#include "simulation/BandPictureFile.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

struct TPage {
    int32_t Width, Height;
    QPageSize::PageSizeId Size;
};
constexpr TPage A4{4960, 7016, QPageSize::A4};
constexpr TPage A3{7016, 9921, QPageSize::A3};
constexpr int32_t RenderBand = 256;

void App()
{
    static int argc = 1;
    static char name[] = "bench_simulation_print";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
}

const colour::TCMProfile& PrinterProfile()
{
    static std::unique_ptr<colour::TCMProfile> profile = [] {
        auto p = colour::TCMProfile::OpenProfileFile(std::string(VEXO_BINARY_DIR) + "/system/OldPrinter.cmp");
        if (!p)
            throw std::runtime_error("the shipped printer profile is not made in the build folder");
        return p;
    }();
    return *profile;
}

// Rows First .. First + Rows − 1 of a Lab fabric-like pattern (L, a, b bytes
// in the red, green and blue places).
void FillLab(imaging::TBitmap32& Band, int32_t First)
{
    for (int32_t y = 0; y < Band.Height(); ++y) {
        uint32_t* row = Band.ScanLine(y);
        const int32_t py = First + y;
        for (int32_t x = 0; x < Band.Width(); ++x) {
            const bool warp = ((x / 24) + (py / 24)) & 1;
            const uint8_t l = uint8_t(warp ? 150 + (x % 24) * 3 : 90 + (py % 24) * 4);
            row[x] = imaging::Color32(l, warp ? 140 : 120, warp ? 100 : 150);
        }
    }
}

// The process's peak resident memory in bytes; ResetPeak starts a new peak.
int64_t PeakRss()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BeginPage(QPrinter& Printer, const TPage& Page, const QString& File)
{
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(File);
    Printer.setResolution(600);
    Printer.setPageSize(QPageSize(Page.Size));
    Printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    Printer.setFullPage(true);
}

void BM_BandFileAntiMoire(benchmark::State& state, TPage Page, bool Lanczos)
{
    App();
    const colour::TCMProfile& profile = PrinterProfile();
    data::VeryHighQuality = Lanczos;
    data::AlwaysCheckMemory = false;
    reports::PrintThreadCount = 4;
    QTemporaryDir dir;
    int64_t peak = 0;
    for (auto _ : state) {
        ResetPeak();
        const std::string name = dir.filePath("JQW1-1.bmp").toStdString();
        {
            simulation::TBandPictureFile file;
            file.Create(name, Page.Width, Page.Height, 32);
            imaging::TBitmap32 band;
            for (int32_t top = 0; top < Page.Height; top += RenderBand) {
                const int32_t rows = std::min(RenderBand, Page.Height - top);
                if (band.Height() != rows)
                    band.SetSize(Page.Width, rows);
                FillLab(band, top);
                colour::TCMProfile::ConvertImageLab2RGB(band.Bits(), band.Width(), band.Height(), &profile);
                file.AppendBand(band);
            }
            file.Close();
        }
        QPrinter printer(QPrinter::HighResolution);
        BeginPage(printer, Page, dir.filePath("ours.pdf"));
        QPainter painter(&printer);
        reports::PrintBmpFileAntiMoire(name, imaging::Rect(0, 0, Page.Width, Page.Height), painter);
        painter.end();
        std::remove(name.c_str());
        peak = std::max(peak, PeakRss());
    }
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["budget_MB"] = double(reports::AntiMoireBudget()) / 1e6;
    data::VeryHighQuality = false;
}

void BM_WholePageDrawImage(benchmark::State& state, TPage Page)
{
    App();
    const colour::TCMProfile& profile = PrinterProfile();
    QTemporaryDir dir;
    int64_t peak = 0;
    for (auto _ : state) {
        ResetPeak();
        imaging::TBitmap32 page(Page.Width, Page.Height);
        FillLab(page, 0);
        colour::TCMProfile::ConvertImageLab2RGB(page.Bits(), page.Width(), page.Height(), &profile);
        const QImage image(reinterpret_cast<const uchar*>(page.Bits()), page.Width(), page.Height(), page.RowStride(),
                           QImage::Format_RGB32);
        QPrinter printer(QPrinter::HighResolution);
        BeginPage(printer, Page, dir.filePath("peer.pdf"));
        QPainter painter(&printer);
        painter.setRenderHint(QPainter::LosslessImageRendering, true);
        painter.drawImage(QPoint(0, 0), image);
        painter.end();
        peak = std::max(peak, PeakRss());
    }
    state.counters["peak_MB"] = double(peak) / 1e6;
}

BENCHMARK_CAPTURE(BM_BandFileAntiMoire, A4_draft, A4, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_BandFileAntiMoire, A4_lanczos, A4, true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_WholePageDrawImage, A4, A4)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_BandFileAntiMoire, A3_draft, A3, false)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_WholePageDrawImage, A3, A3)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
