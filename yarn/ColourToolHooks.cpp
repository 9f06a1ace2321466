/*
 * Fills the colour tools' function hooks. The quit check reads the tools' modified flag, and the
 * print and customise hooks call the report engine. The gradient and QTX hooks first copy the
 * tools' records field by field into the report engine's own record types.
 */
#include "yarn/ColourToolHooks.h"

#include "colourtools/ColorLibEdit.h"
#include "colourtools/UnitCloseQTXColorsFinderForm.h"
#include "colourtools/cpickerLibrary.h"
#include "reports/ColorLibraryReports.h"
#include "yarn/MainF.h"

namespace yarn {

void InstallColourToolHooks()
{
    IsColorLibraryModified = [] { return colourtools::ColorLibraryModified; };
    // Starts the run with an empty hue-range result; ReleaseColourToolData empties it again.
    colourtools::ColorRangeList.clear();
    colourtools::PrintColorLibrary = [](QWidget* parent, const std::vector<int>& indices) {
        reports::PrintColorLibraryReport(parent, indices);
    };
    colourtools::PrintColorGradient = [](QWidget* parent, const colourtools::TGradientCells& cells, long double L,
                                         long double A, long double B) {
        // Copies exactly 49 cells, so the tools' gradient cells must hold at least 49 entries.
        std::array<reports::TGradientReportCell, 49> out;
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = {cells[i].Text, cells[i].L, cells[i].A, cells[i].B};
        reports::PrintColorGradientReport(parent, out, L, A, B);
    };
    colourtools::CustomizeColorLibraryReport = [](QWidget* parent) { reports::CustomizeColorLibraryReport(parent); };
    colourtools::PrintQTXFinderReport = [](QWidget* parent, const std::vector<colourtools::TQTXReportRecord>& records,
                                           const std::string& referenceFile) {
        std::vector<reports::TQTXReportRecord> out;
        // Reserving once avoids regrowing the vector while each record is copied.
        out.reserve(records.size());
        for (const auto& r : records)
            out.push_back({r.Name, r.L, r.A, r.B, r.DeltaE});
        reports::PrintQTXFinderReport(parent, out, referenceFile);
    };
}

void ReleaseColourToolData() { colourtools::ColorRangeList.clear(); }

} // namespace yarn
