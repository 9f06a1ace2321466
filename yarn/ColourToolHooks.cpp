#include "yarn/ColourToolHooks.h"

#include "colourtools/ColorLibEdit.h"
#include "colourtools/cpickerLibrary.h"
#include "reports/ColorLibraryReports.h"
#include "yarn/MainF.h"

namespace yarn {

void InstallColourToolHooks()
{
    IsColorLibraryModified = [] { return colourtools::ColorLibraryModified; };
    colourtools::ColorRangeList.clear();
    colourtools::PrintColorLibrary = [](QWidget* parent, const std::vector<int>& indices) {
        reports::PrintColorLibraryReport(parent, indices);
    };
    colourtools::PrintColorGradient = [](QWidget* parent, const colourtools::TGradientCells& cells, long double L,
                                         long double A, long double B) {
        std::array<reports::TGradientReportCell, 49> out;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = {cells[i].Text, cells[i].L, cells[i].A, cells[i].B};
        reports::PrintColorGradientReport(parent, out, L, A, B);
    };
    colourtools::CustomizeColorLibraryReport = [](QWidget* parent) { reports::CustomizeColorLibraryReport(parent); };
}

void ReleaseColourToolData() { colourtools::ColorRangeList.clear(); }

} // namespace yarn
