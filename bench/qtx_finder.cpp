// The multi-instrument search on a QTX library of 20,000 measured colours and
// a reference library of the same names (other case): the first search
// (spectra to L*a*b*, CIEDE2000 ranking of the ten nearest, namesakes) and a
// rerun after a setting change (the L*a*b* kept); beside LittleCMS computing
// cmsCIE2000DeltaE over the same L*a*b* values followed by std::partial_sort.

#include "colour/CMProfile.h"
#include "colour/CMProfile_colorimetry.h"
#include "colour/CMProfile_curves.h"
#include "colour/SpectralReferences.h"
#include "colourtools/CloseQTXColorsFinder.h"

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace colourtools;

namespace {

constexpr int ColourCount = 20000;

// Builds the QTX text with CRLF line ends: for each colour a [STANDARD_DATA i] section named
// COLORIS i, holding 31 reflectance values that start at 400 and step by 10, each written with two
// decimals.
std::string Library()
{
    std::string text;
    char value[32];
    for (int i = 0; i < ColourCount; ++i) {
        text += "[STANDARD_DATA " + std::to_string(i) + "]\r\nSTD_NAME=COLORIS " + std::to_string(i) +
                "\r\nSTD_REFLPOINTS=31\r\nSTD_REFLINTERVAL=10\r\nSTD_REFLLOW=400\r\nSTD_R=";
        for (int k = 0; k < 31; ++k) {
            // Smooth spectra of many hues and lightnesses.
            const double v = 5 + (i % 90) + 4 * ((i / 90) % 5) * (k - 15) / 15.0 + ((i * 7 + k * (i % 11)) % 9);
            // The comma goes before every value except the first, so the list has no trailing
            // separator.
            std::snprintf(value, sizeof value, "%s%.2f", k ? "," : "", std::clamp(v, 0.5, 99.5));
            text += value;
        }
        text += "\r\n";
    }
    return text;
}

struct Fixture {
    TCloseQTXColorsFinder finder;
    colour::TCMProfile profile;
    std::vector<cmsCIELab> labs;
    cmsCIELab wanted{};

    Fixture()
    {
        colour::BuildSpectralReferences();
        colour::InitWeightingMode();
        colour::SelectIlluminant(colour::ilD65, 2);
        finder.QTXLibrary.LoadFromText(Library());
        for (int i = 0; i < ColourCount; ++i) {
            auto c = std::make_unique<colour::TColorLib>();
            c->Name = "Coloris " + std::to_string(i);
            finder.ReferenceColors.push_back(std::move(c));
        }
        finder.AskedSpectrum = std::make_unique<colour::TSpectralCurveSingle>();
        // The asked spectrum is a copy of library colour 1234, so the search looks for neighbours
        // of a colour that is itself in the library.
        finder.AskedSpectrum->Assign(*finder.QTXLibrary.Colors[1234].Curve);
        finder.MaxCount = 10;
        // The L*a*b* values are converted to the doubles of cmsCIELab once, here, so the LittleCMS
        // benchmark times only the distances and the sort.
        for (const auto& c : finder.QTXLibrary.ToColorLibList())
            labs.push_back({double(c->L), double(c->A), double(c->B)});
        float L, A, B;
        finder.AskedLab(L, A, B);
        wanted = {L, A, B};
    }
};

// Built on the first call and kept for the whole process, so all three benchmarks share one loaded
// library and none of them times the setup.
Fixture& F()
{
    static Fixture f;
    return f;
}

void BM_QTXSearchFirst(benchmark::State& state)
{
    Fixture& f = F();
    for (auto _ : state) {
        // Each pass starts from a finder that holds no measured colours.
        f.finder.ForgetMeasuredColors();
        f.finder.FindCloseColors(f.profile);
        benchmark::DoNotOptimize(f.finder.CloseIndices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ColourCount);
}

void BM_QTXSearchRerun(benchmark::State& state)
{
    Fixture& f = F();
    // This untimed search runs first, so the timed calls start with the measured colours already
    // present. The loop never forgets them.
    f.finder.FindCloseColors(f.profile);
    for (auto _ : state) {
        f.finder.FindCloseColors(f.profile);
        benchmark::DoNotOptimize(f.finder.CloseIndices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ColourCount);
}

void BM_LittleCMSRanking(benchmark::State& state)
{
    Fixture& f = F();
    // Allocated once, outside the timing; each pass overwrites every entry.
    std::vector<std::pair<double, int>> d(f.labs.size());
    for (auto _ : state) {
        for (size_t i = 0; i < f.labs.size(); ++i)
            d[i] = {cmsCIE2000DeltaE(&f.wanted, &f.labs[i], 1, 1, 1), int(i)};
        // Only the ten smallest distances are put in order. Equal distances are ordered by index,
        // because the pair also compares its int.
        std::partial_sort(d.begin(), d.begin() + 10, d.end());
        benchmark::DoNotOptimize(d.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ColourCount);
}

} // namespace

BENCHMARK(BM_QTXSearchFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTXSearchRerun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LittleCMSRanking)->Unit(benchmark::kMillisecond);
