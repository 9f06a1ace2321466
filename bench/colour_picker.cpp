// The colour picker's read-outs of one colour change (the work of one slider
// move): the printer's reproduction, the gamut tests, the screen colours of
// the colour and of its reproduction, the four colour differences and the
// three 256-colour ramps, through the shipped screen and printer profiles;
// beside LittleCMS converting the same 772 Lab colours to sRGB with one
// cmsDoTransform and computing four cmsCIE2000DeltaE. The colour changes at
// every iteration, as it does while a slider is dragged.

#include "colour/CMProfile.h"
#include "colourtools/ColorReadouts.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace colourtools;

namespace {

struct Fixture {
    std::unique_ptr<colour::TCMProfile> display, printer;
    std::vector<TLab> colours;
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toRGB = nullptr;

    Fixture()
    {
        const std::string system = std::string(VEXO_BINARY_DIR) + "/system/";
        display = colour::TCMProfile::OpenProfileFile(system + "OldDisplay.cmp");
        printer = colour::TCMProfile::OpenProfileFile(system + "OldPrinter.cmp");
        if (!display || !printer)
            throw std::runtime_error("the shipped profiles are not made in " + system);
        toRGB = cmsCreateTransform(lab, TYPE_Lab_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
        // A drag of the three sliders across and beyond the gamut.
        for (int i = 0; i < 256; ++i)
            colours.push_back({10 + (i * 80) / 255.0L, -90.0L + (i * 7 % 181), 90.0L - (i * 13 % 181)});
    }
    ~Fixture()
    {
        cmsDeleteTransform(toRGB);
        cmsCloseProfile(lab);
        cmsCloseProfile(srgb);
    }
};

Fixture& F()
{
    static Fixture f;
    return f;
}

void BM_PickerReadouts(benchmark::State& state)
{
    Fixture& f = F();
    TColorReadouts out;
    size_t i = 0;
    for (auto _ : state) {
        const TLab& c = f.colours[i++ % f.colours.size()];
        ComputeColorReadouts(c.L, c.A, c.B, *f.printer, *f.display, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_LittleCMSReadouts(benchmark::State& state)
{
    Fixture& f = F();
    std::vector<uint8_t> in(772 * 3), rgb(772 * 3);
    size_t i = 0;
    for (auto _ : state) {
        const TLab& c = f.colours[i++ % f.colours.size()];
        const std::array<uint8_t, 3> bytes = LabToBytes(c.L, c.A, c.B);
        // The three ramps, then the colour itself four times.
        for (int k = 0; k < 256; ++k) {
            const uint8_t ramp[3][3] = {{LabToBytes(std::nearbyint(k / 2.55L), 0, 0)[0], bytes[1], bytes[2]},
                                        {bytes[0], uint8_t(k), bytes[2]},
                                        {bytes[0], bytes[1], uint8_t(k)}};
            for (int r = 0; r < 3; ++r)
                for (int ch = 0; ch < 3; ++ch)
                    in[size_t((r * 256 + k) * 3 + ch)] = ramp[r][ch];
        }
        for (int k = 768; k < 772; ++k)
            for (int ch = 0; ch < 3; ++ch)
                in[size_t(k * 3 + ch)] = bytes[size_t(ch)];
        cmsDoTransform(f.toRGB, in.data(), rgb.data(), 772);
        const cmsCIELab current{double(c.L), double(c.A), double(c.B)};
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
            const cmsCIELab other{double(c.L) + k * 0.5, double(c.A) - k, double(c.B) + k};
            sum += cmsCIE2000DeltaE(&current, &other, 1, 1, 1);
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

} // namespace

BENCHMARK(BM_PickerReadouts);
BENCHMARK(BM_LittleCMSReadouts);
