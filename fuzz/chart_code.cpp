// Chart codes typed by the user from hostile text, on both chart kinds: a code
// that reads gives a patch in range whose colour and code read back the same.

#include "colourtools/ColorChart.h"
#include "data/LabChart.h"
#include "data/Settings.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool optimized = data[0] & 1;
    data::ChartOptimized = optimized;
    if (optimized && data::LabChart.size() != size_t(data::LabChartSize)) {
        data::LabChart.assign(size_t(data::LabChartSize), 0);
        for (size_t i = 0; i < data::LabChart.size(); ++i)
            data::LabChart[i] = uint8_t(i * 7 + i / 768);
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const colourtools::TChartCode code = colourtools::ParseChartCode(text, colourtools::ChartIsOptimized());
    if (code.Status != colourtools::ccOk)
        return 0;
    const colourtools::TChartPatch p = code.Patch;
    if (p.Page < 0 || p.Page > 61 || p.Column < 0 || p.Column > 15 || p.Row < 0 || p.Row > 15)
        std::abort();
    const colourtools::TLab lab = colourtools::ThroughBytes(colourtools::ChartCodeLab(p.Page, p.Column, p.Row));
    if (!(lab.L >= 0 && lab.L <= 100.0001L && lab.A >= -128 && lab.A <= 127 && lab.B >= -128 && lab.B <= 127))
        std::abort();
    const colourtools::TChartCode again =
        colourtools::ParseChartCode(colourtools::ChartCode(p), colourtools::ChartIsOptimized());
    if (again.Status != colourtools::ccOk || !(again.Patch == p))
        std::abort();
    return 0;
}
