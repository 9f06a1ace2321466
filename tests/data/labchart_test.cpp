// Palettes built from the system's default palette, the report-language
// loaders and the colour-library list.

#include "TestSupport.h"
#include "data/DM.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "imaging/ZDataBitmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Checks the data palette builders, the report-language loader and the colour-library list against
// fixed expectations, using the shared globals those functions write. Build16ColorPalette fills
// BeamColors, and BuildPaletteChart builds the PaletteChart bitmap from SystemDefaultPalette.
// LoadReportLanguage maps a language number to a file in the folder named by VEXO_SYSTEM_FOLDER
// and hands that path to ReportResourcesLoader. LoadColorLibrary and TDM::UpdateColorLibraryList
// report through the ColorLibraryListSink callbacks. Each test resets the globals, environment
// variable and callbacks it changed so later tests start from the same state.
struct Rgb {
    uint8_t r, g, b;
};

TEST(LabChartPalettes, BeamColorsAreTheSixteenNamedColours)
{
    // black, red, lime, orange, blue, fuchsia, aqua, maroon, green, olive, navy,
    // purple, teal, silver, grey, yellow
    const Rgb expected[16] = {{0, 0, 0},     {255, 0, 0},     {0, 255, 0},   {255, 128, 0},
                              {0, 0, 255},   {255, 0, 255},   {0, 255, 255}, {128, 0, 0},
                              {0, 128, 0},   {128, 128, 0},   {0, 0, 128},   {128, 0, 128},
                              {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 255, 0}};
    // Clearing BeamColors first makes the checks prove that the build writes all sixteen entries,
    // including a zero Reserved byte.
    data::BeamColors = {};
    data::Build16ColorPalette();
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(data::BeamColors[i].Red, expected[i].r);
        EXPECT_EQ(data::BeamColors[i].Green, expected[i].g);
        EXPECT_EQ(data::BeamColors[i].Blue, expected[i].b);
        EXPECT_EQ(data::BeamColors[i].Reserved, 0);
    }
}

TEST(LabChartPalettes, PaletteChartRowsAndPalette)
{
    for (int pass = 0; pass < 2; ++pass) { // a second build clears the first
        data::BuildPaletteChart();
        auto& chart = *data::PaletteChart;
        ASSERT_EQ(chart.Width(), 17);
        ASSERT_EQ(chart.Height(), 16);
        const auto pal = chart.GetPalette();
        // Entries 0 to 7 copy system entries 0 to 7, entries 8 to 15 come from system entries 12
        // to 19 (so pal[8] is system entry 12), and entry 16 is system entry 9.
        ASSERT_GE(pal.size(), 17u);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(pal[i], data::SystemDefaultPalette[i]);
        for (int i = 8; i < 16; ++i)
            EXPECT_EQ(pal[i], data::SystemDefaultPalette[i + 4]);
        EXPECT_EQ(pal[16], data::SystemDefaultPalette[9]);
        // The first two columns hold a descending ramp, index 15 - r, so row 0 shows 15 and row 15
        // shows 0; columns 2 to 16 all hold index 16.
        for (int r = 0; r < 16; ++r)
            for (int x = 0; x < 17; ++x)
                ASSERT_EQ(chart.GetPixel8(x, r), x < 2 ? 15 - r : 16) << x << "," << r;
    }
    // Drops the shared chart so it does not carry into other tests.
    data::PaletteChart.reset();
}

TEST(LabChartLanguages, OnlyTheLanguagesWithAFileLoadOne)
{
    testsupport::TempDir sys;
    // The last argument 1 overwrites any value already set in the environment.
    setenv("VEXO_SYSTEM_FOLDER", sys.Path().c_str(), 1);
    for (const char* n : {"French.xml", "English.xml", "German.xml", "Spanish.xml", "Turkish.xml", "Chinese.xml",
                          "Italian.xml", "Portuguese.xml"})
        std::ofstream(sys.File(n)) << "<x/>";
    std::vector<std::string> handed;
    data::ReportResourcesLoader = [&](const std::string& f) { handed.push_back(f); };
    // Indexed by language number; an empty entry means that number has no file, so 0, 4 and 6 load
    // nothing, and Italian.xml and Portuguese.xml are not named by any of languages 1 to 8.
    const char* expected[9] = {"", "French.xml", "English.xml", "German.xml", "", "Spanish.xml", "", "Turkish.xml",
                               "Chinese.xml"};
    for (int lang = 1; lang <= 8; ++lang) {
        handed.clear();
        const std::string got = data::LoadReportLanguage(lang);
        // A language with a file returns its full path in the temporary folder and calls the
        // loader exactly once; the others return an empty string and never call it.
        const std::string want = *expected[lang] ? sys.File(expected[lang]) : "";
        EXPECT_EQ(got, want) << lang;
        EXPECT_EQ(handed.size(), want.empty() ? 0u : 1u) << lang;
    }
    // With German.xml removed, language 3 yields nothing, so the file must exist and not merely be
    // mapped.
    std::remove(sys.File("German.xml").c_str());
    EXPECT_EQ(data::LoadReportLanguage(3), "");
    data::ReportResourcesLoader = nullptr;
    unsetenv("VEXO_SYSTEM_FOLDER");
}

TEST(LabChartColorLibrary, EmptyLibraryUpdatesOnlyTheFileCaption)
{
    auto& sink = data::ColorLibraryListSink();
    int listCalls = 0;
    std::string fileCaption = "?";
    sink.SetColors = [&](const std::vector<std::string>&) { ++listCalls; };
    sink.SetCountCaption = [&](const std::string&) { ++listCalls; };
    sink.SetFileCaption = [&](const std::string& c) { fileCaption = c; };
    data::ColorLibrary.clear();
    data::ColorLibraryFile = "/somewhere/libs/base.clr";
    data::LoadColorLibrary("/nowhere/missing.clr"); // a missing file changes nothing
    EXPECT_EQ(data::ColorLibraryFile, "/somewhere/libs/base.clr");
    TDM dm;
    // With an empty library neither the colour list nor the count caption is set, and the file
    // caption is the name without its folder: "/somewhere/libs/base.clr" gives "base.clr".
    dm.UpdateColorLibraryList();
    EXPECT_EQ(listCalls, 0);
    EXPECT_EQ(fileCaption, "base.clr");
    // Empties every callback so later tests do not write into this test's locals.
    sink = {};
    data::ColorLibraryFile.clear();
}

} // namespace
