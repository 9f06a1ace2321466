// Feeds arbitrary stored pattern texts ("WarpPattern" and "WeftPattern" of an
// article record) to the warp and weft pattern sheets and to the general
// pattern layout of a small twill. Input: one option byte, then the warp
// text up to the first line break, then the weft text.

#include "data/DM.h"
#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "reports/GeneralPatternLayout.h"
#include "reports/PatternSheet.h"
#include "resources/Messages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPicture>

#include <cstdint>
#include <string>

namespace {

// Twill resets the fabric globals on every run, so both sheets always draw the same small twill
// whatever earlier inputs left. It sets 4 shafts, repeats of 4, 22 ends with 2-end selvedges, 3
// warp yarns and 2 weft yarns in one colourway.
void Twill()
{
    // The data module is built once and kept across runs; only its weave matrix is rebuilt below.
    static TDM dm;
    IsJacquard = false;
    ShaftCount = 4;
    ThreadingRepeat = PicksInRepeat = DentingRepeat = PickTableLength = DensityZoneLength = 4;
    WarpSequenceLength = 4;
    WeftSequenceLength = 3;
    TotalEnds = 22;
    LeftSelvedgeEnds = RightSelvedgeEnds = 2;
    WarpYarnCount = 3;
    WeftYarnCount = 2;
    ColourwayCount = 1;
    CurrentWarpColourway = CurrentWeftColourway = 0;
    data::SelvedgesIndependent = false;
    for (int i = 0; i < MaxTableEntries; ++i) {
        Threading[size_t(i)] = i % 4;
        WarpSequence[size_t(i)] = uint8_t(i % 3);
        // Every third weft entry is 255 instead of a yarn index, so entries 0 to 5 read 0, 1, 255,
        // 1, 0, 255.
        WeftSequence[size_t(i)] = i % 3 == 2 ? uint8_t(255) : uint8_t(i % 2);
        // Dent markers go in pairs: 0, 0, 1, 1, 0, 0 and so on.
        DentMarkers[size_t(i)] = uint8_t((i / 2) % 2);
        PickFlags[size_t(i)] = 0;
        PickDensityZone[size_t(i)] = 0;
        EmptyDents[size_t(i)] = 0;
    }
    LiftPlan.assign(4, std::vector<uint8_t>(4, 0));
    // Pick p lifts shafts p and p+1 (mod 4), so pick 3 lifts shafts 3 and 0, which gives the
    // twill's diagonal.
    for (int p = 0; p < 4; ++p)
        for (int s = 0; s < 4; ++s)
            LiftPlan[size_t(p)][size_t(s)] = ((s - p + 4) % 4) < 2;
    // This runs only after the threading and lift plan above are in place.
    dm.BuildWeaveMatrix();
    data::WarpYarnBeams.fill(0);
    data::WarpYarnBeams[1] = 1;
    resources::SetActiveLanguage(resources::lgFrench);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_pattern_texts";
    static char* argv[] = {name, nullptr};
    // The application object is created once, and only if none exists, because painting needs it.
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
    // An empty input has no option byte.
    if (size < 1 || size > 65536)
        return 0;
    Twill();
    const uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Without a line break, the whole text is the warp pattern and the weft pattern stays empty.
    const size_t cut = text.find('\n');
    reports::TGeneralPatternRecords records;
    records.WarpPattern = text.substr(0, cut);
    records.WeftPattern = cut == std::string::npos ? std::string() : text.substr(cut + 1);

    reports::TPatternSheetOptions sheet;
    // The bits are taken apart as follows: option 22 gives inches, 1 + 3 = 4 columns, no reversal
    // and no repeat shown.
    sheet.Millimetres = options & 1;
    sheet.NBColumn = 1 + ((options >> 1) & 3);
    sheet.ReverseWarpPattern = options & 8;
    sheet.ShowRepeat = !(options & 16);
    QPicture picture;
    {
        // The painter must end before the picture is dropped, so it lives in its own scope.
        QPainter p(&picture);
        reports::DrawPatternSheet(p, QSize(2000, 1500), sheet, records.WarpPattern);
        sheet.Weft = true;
        reports::DrawPatternSheet(p, QSize(2000, 1500), sheet, records.WeftPattern);
    }
    reports::TGeneralPatternOptions layout;
    layout.UsePegPlan = options & 32;
    const QSize size2 = reports::GeneralPatternLayoutSize(layout, records);
    // A negative layout size aborts the run.
    if (size2.width() < 0 || size2.height() < 0)
        std::abort();
    QPicture second;
    {
        QPainter p(&second);
        reports::DrawGeneralPatternLayout(p, layout, records);
    }
    return 0;
}
