/*
 * Loads resources from the system folder and builds the small colour tables the program keeps in
 * globals. The lab chart is read as a fixed-size byte block. Report language files are found by
 * language number and handed to an optional loader callback. The colour library is loaded into
 * ColorLibrary, and its names reach the windows through a sink of optional callbacks. BeamColors
 * and PaletteChart are both derived from a fixed 20-entry system palette through a 17-entry
 * selection of it.
 */
#include "data/LabChart.h"

#include "data/DM.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "imaging/ZDataBitmap.h"
#include "platform/Folders.h"
#include "platform/Stream.h"
#include "platform/TempFiles.h"

namespace data {

std::vector<uint8_t> LabChart;
std::function<void(const std::string&)> ReportResourcesLoader;
colour::TColorLibList ColorLibrary;
std::array<imaging::TPalEntry, 16> BeamColors{};
std::unique_ptr<imaging::TZDataBitMap> PaletteChart;

void LoadLabChart()
{
    const std::string name = platform::PathJoin(GetSystemFolder(), LabChartName);
    platform::TFileStream f(name, platform::fmOpenRead);
    // Exactly LabChartSize bytes are read, and LabChart is replaced only after the read returns.
    std::vector<uint8_t> bytes(LabChartSize);
    f.ReadBuffer(bytes.data(), LabChartSize);
    LabChart = std::move(bytes);
}

namespace {

std::string LoadReportLanguageFile(const char* fileName)
{
    const std::string name = platform::PathJoin(GetSystemFolder(), fileName);
    // A missing file gives an empty string and the loader is not called; when the file exists, its
    // full path is returned whether or not a loader is set.
    if (!platform::FileExists(name))
        return "";
    if (ReportResourcesLoader)
        ReportResourcesLoader(name);
    return name;
}

} // namespace

std::string LoadReportLanguageFrench() { return LoadReportLanguageFile("French.xml"); }
std::string LoadReportLanguageEnglish() { return LoadReportLanguageFile("English.xml"); }
std::string LoadReportLanguageGerman() { return LoadReportLanguageFile("German.xml"); }
std::string LoadReportLanguageSpanish() { return LoadReportLanguageFile("Spanish.xml"); }
std::string LoadReportLanguageTurkish() { return LoadReportLanguageFile("Turkish.xml"); }
std::string LoadReportLanguageChinese() { return LoadReportLanguageFile("Chinese.xml"); }

std::string LoadReportLanguage(int Language)
{
    // Numbers 4, 6 and any other value not listed give an empty string.
    switch (Language) {
    case 1: return LoadReportLanguageFrench();
    case 2: return LoadReportLanguageEnglish();
    case 3: return LoadReportLanguageGerman();
    case 5: return LoadReportLanguageSpanish();
    case 7: return LoadReportLanguageTurkish();
    case 8: return LoadReportLanguageChinese();
    default: return "";
    }
}

void LoadColorLibrary(const std::string& FileName)
{
    if (FileName.empty() || !platform::FileExists(FileName))
        return;
    colour::LoadColorLibList(ColorLibrary, FileName);
    // ColorLibraryFile is updated only when a nonempty name of an existing file was loaded.
    ColorLibraryFile = FileName;
}

TColorLibraryListSink& ColorLibraryListSink()
{
    static TColorLibraryListSink sink;
    return sink;
}

namespace {

// Fields are stored in blue, green, red, reserved order, so Pal takes R, G, B and reverses them.
constexpr imaging::TPalEntry Pal(uint8_t r, uint8_t g, uint8_t b) { return {b, g, r, 0}; }

// Positions 0..7: system entries 0..7; 8..15: entries 12..19; 16: entry 9.
std::array<imaging::TPalEntry, 17> SeventeenColorList()
{
    std::array<imaging::TPalEntry, 17> list{};
    for (int i = 0; i < 8; ++i)
        list[i] = SystemDefaultPalette[i];
    for (int i = 8; i < 16; ++i)
        list[i] = SystemDefaultPalette[i + 4];
    list[16] = SystemDefaultPalette[9];
    for (auto& e : list)
        e.Reserved = 0;
    return list;
}

} // namespace

const std::array<imaging::TPalEntry, 20> SystemDefaultPalette = {
    Pal(0x00, 0x00, 0x00), Pal(0x80, 0x00, 0x00), Pal(0x00, 0x80, 0x00), Pal(0x80, 0x80, 0x00),
    Pal(0x00, 0x00, 0x80), Pal(0x80, 0x00, 0x80), Pal(0x00, 0x80, 0x80), Pal(0xC0, 0xC0, 0xC0),
    Pal(0xC0, 0xDC, 0xC0), Pal(0xA6, 0xCA, 0xF0), Pal(0xFF, 0xFB, 0xF0), Pal(0xA0, 0xA0, 0xA4),
    Pal(0x80, 0x80, 0x80), Pal(0xFF, 0x00, 0x00), Pal(0x00, 0xFF, 0x00), Pal(0xFF, 0xFF, 0x00),
    Pal(0x00, 0x00, 0xFF), Pal(0xFF, 0x00, 0xFF), Pal(0x00, 0xFF, 0xFF), Pal(0xFF, 0xFF, 0xFF),
};

void Build16ColorPalette()
{
    const auto list = SeventeenColorList();
    // Worked trace: entries 0..6 take list 8..14, which are system entries 12..18; entries 7..14
    // take list 1..8, so entry 7 is system entry 1 and entry 14 is system entry 12. Entries 3, 0
    // and 15 are then overwritten, and 15 is set only by the explicit line below.
    for (int i = 0; i <= 6; ++i)
        BeamColors[i] = list[i + 8];
    for (int i = 7; i <= 14; ++i)
        BeamColors[i] = list[i - 6];
    BeamColors[3] = Pal(255, 128, 0);
    BeamColors[15] = Pal(255, 255, 0);
    BeamColors[0] = Pal(0, 0, 0);
}

void BuildPaletteChart()
{
    // An existing chart is reused after its image is freed, so other holders of the pointer keep a
    // valid object.
    if (!PaletteChart)
        PaletteChart = std::make_unique<imaging::TZDataBitMap>();
    else
        PaletteChart->FreeImage();
    const auto list = SeventeenColorList();
    const imaging::TPalArray palette(list.begin(), list.end());
    PaletteChart->CreateMemoryImage(17, 16, imaging::pf8bit, true, palette);
    PaletteChart->SetPalette(palette);
    // Columns 0 and 1 show index 15 − r, from 15 (system white) in row 0 down to 0 (black) in row
    // 15; columns 2..16 show index 16, system entry 9.
    for (int r = 0; r < 16; ++r)
        for (int x = 0; x < 17; ++x)
            PaletteChart->SetPixel8(x, r, x < 2 ? uint8_t(15 - r) : uint8_t(16));
}

} // namespace data

void TDM::UpdateColorLibraryList()
{
    auto& sink = data::ColorLibraryListSink();
    // With an empty library the name list and count caption are left unchanged, and a null library
    // entry gives an empty name.
    if (!data::ColorLibrary.empty()) {
        std::vector<std::string> names;
        names.reserve(data::ColorLibrary.size());
        for (const auto& lib : data::ColorLibrary)
            names.push_back(lib ? lib->Name : std::string());
        if (sink.SetColors)
            sink.SetColors(names);
        if (sink.SetCountCaption)
            sink.SetCountCaption(std::to_string(names.size()) + data::TextById("IDS_1455"));
    }
    if (sink.SetFileCaption) {
        const std::string& f = data::ColorLibraryFile;
        // Only the text after the last '/' is shown, or the whole path when it has no slash.
        const auto slash = f.find_last_of('/');
        sink.SetFileCaption(slash == std::string::npos ? f : f.substr(slash + 1));
    }
}
