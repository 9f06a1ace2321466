#pragma once
// Shared colour data of the data module: the printed LAB chart of the colour
// picker, the report engine's language files, the loaded colour library with
// its list in the main window, and two palettes built from the system's
// default palette.

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "imaging/ZBitMap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace imaging {
class TZDataBitMap;
}

namespace data {

// ---- LAB chart ---------------------------------------------------------------
// 60 pages of 16 x 16 patches of three Lab bytes (L8, a8, b8), no header.
inline constexpr int LabChartPages = 60;
inline constexpr int64_t LabChartSize = 46080;
extern std::vector<uint8_t> LabChart; // empty until loaded

// Reads <system folder>/<LabChartName> into LabChart: exactly its first 46,080
// bytes. A shorter file raises the stream's read error and leaves LabChart
// as it was.
void LoadLabChart();
// Offset of a patch in the chart: page x 768 + row x 48 + column x 3.
inline int64_t LabChartOffset(int Page, int Row, int Column) { return int64_t(Page) * 768 + Row * 48 + Column * 3; }

// ---- report languages ----------------------------------------------------------
// Hands a language file to the report engine's resources; set by the report
// layer. Until then the loaders only find the file.
extern std::function<void(const std::string& FileName)> ReportResourcesLoader;
// Each builds <system folder>/<Language>.xml and, when it exists, hands it to
// the report engine. They return the file handed over ("" when none).
std::string LoadReportLanguageFrench();
std::string LoadReportLanguageEnglish();
std::string LoadReportLanguageGerman();
std::string LoadReportLanguageSpanish();
std::string LoadReportLanguageTurkish();
std::string LoadReportLanguageChinese();
// The loader of a "Langage" value: 1 French, 2 English, 3 German, 5 Spanish,
// 7 Turkish, 8 Chinese; the others load nothing.
std::string LoadReportLanguage(int Language);

// ---- colour library ------------------------------------------------------------
extern colour::TColorLibList ColorLibrary;
// When FileName exists: ColorLibrary is filled from it and ColorLibraryFile :=
// FileName. A missing file changes nothing.
void LoadColorLibrary(const std::string& FileName);

// The main window's side of the colour-library list.
struct TColorLibraryListSink {
    std::function<void(const std::vector<std::string>& Names)> SetColors; // ColorListBox items
    std::function<void(const std::string& Caption)> SetCountCaption;     // ColorCountTxt
    std::function<void(const std::string& Caption)> SetFileCaption;      // LibraryFilename
};
TColorLibraryListSink& ColorLibraryListSink();

// ---- palettes -------------------------------------------------------------------
// The 20 entries of the system's default palette (the Windows stock palette).
extern const std::array<imaging::TPalEntry, 20> SystemDefaultPalette;
// Colours of the warp beams in the report drawings.
extern std::array<imaging::TPalEntry, 16> BeamColors;
void Build16ColorPalette();
// 17 x 16 pixels, 8 bits, 17 palette entries; made by the start-up.
extern std::unique_ptr<imaging::TZDataBitMap> PaletteChart;
// Fills PaletteChart (created when there is none, cleared first otherwise).
void BuildPaletteChart();

} // namespace data
