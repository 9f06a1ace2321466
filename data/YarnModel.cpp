/*
 * Holds the yarn editor's global state and builds one yarn picture strip, YarnStripHeight rows
 * high, from that state. SetYarnModelDefaults resets the globals. The editor change handlers keep
 * the grid sizes, twist choices and colour shades in step with the editors. BuildYarnImage is the
 * main path: it reads repeat counts from the colour grid, limits relief, computes the geometry,
 * fills the chiné pool, then draws one of the geometry-driven kinds or takes a wizard or loaded
 * picture, post-processes it and shows a display-RGB copy. Pictures hold Lab pixels internally,
 * and the Convert functions move them to and from RGB through colour profiles. A refused build
 * throws TBuildRefused after its message has been shown, and BuildYarnImage catches it.
 */
#include "data/YarnModel.h"

#include "colour/CMProfile.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/YarnFile.h"
#include "imaging/Dib.h"
#include "platform/Dialogs.h"
#include "platform/PasMath.h"
#include "platform/PasRandom.h"
#include "platform/Stream.h"

#include <algorithm>
#include <filesystem>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace yarn {

// Indexed by yarn type. YarnTypeName returns the first string of an entry, and ActChineExecute
// treats indices 5 and up differently from 0 to 4.
const std::array<TYarnKindInfo, YarnKindCount> YarnKinds{{
    {"Mouliné", "ActMouline", "&Mouliné"},
    {"Chiné", "ActChine", "&Chiné"},
    {"Multicouleurs", "ActMultico", "&Multicouleurs"},
    {"Imprimé", "ActImprime", "&Imprimé"},
    {"Jaspé", "ActJaspe", "&Jaspé"},
    {"Scannés", "ActTexture", "&Texturé"},
    {"Fantaisie", "ActFancy", "&Fantaisie"},
    {"Space dye", "ActSpaceDye", "Space-Dye"},
    {"Flammés", "ActSlub", "Flammé"},
}};

std::string YarnTypeName(int32_t Type)
{
    // An out-of-range type gives an empty name instead of reading past the table.
    if (Type < 0 || Type >= YarnKindCount)
        return std::string();
    return YarnKinds[Type].Name;
}

// Index into YarnKinds. BuildYarnImage resets an out-of-range value to 0 before it builds
// anything.
int32_t YarnType = 0;
bool NoWeaveDefined = true;
bool WritingForSimulation = false;
int32_t YarnZoomPercent = 100;
std::unique_ptr<platform::TMemoryStream> YarnHandOverStream;
std::unique_ptr<TDibImage> SimulationYarnPicture;
std::string PickerColorName;
std::array<uint8_t, 3> PickerLab{};
// The row band kept by the build. For texture, fancy and slub yarns it comes from CoreLimitUp and
// CoreLimitDown, put in order; for every other type it is 0 to 19.
int32_t YarnTopRow = 0;
int32_t YarnBottomRow = 19;
int32_t CoreLimitUp = 0;
int32_t CoreLimitDown = 19;
std::array<std::string, YarnTechnicalDataCount> YarnTechnicalData;
bool YarnDyed = false;
// Aggregate initialisation sets only element 0 to true, which matches YarnType starting at 0.
std::array<bool, YarnKindCount> YarnKindChecked{true};
TYarnActionStates YarnActions;

TYarnEditors YarnEditors;

const std::vector<TEditorRange> YarnEditorRanges{
    {"fil_nbcolor", 1, 10, 1},
    {"RetorsEdit", 1, 10, 1},
    {"RangeEdit", 1, 10, 1},
    {"ContrastEdit", 1, 100, 25},
    {"RondeurEdit", 0, 100, 10},
    {"PilositeEdit", 0, 1000, 0},
    {"DensPoilEdit", 0, 100, 0},
    {"PrelavageEdit", 0, 100, 0},
    {"fil_irregularite_Longueur", 0, 100, 25},
    {"F_Irregularite", 1, 40, 20},
    {"DiametreEdit", 0, 100, 0},
    {"Edit_TailleCarreau", 1, 20, 4},
    {"EspacementEdit", 0, 100, 0},
    {"multico_random_max", 1, 20, 5},
    {"multico_rapport", 1, 10, 3},
    {"space_rapport", 1, 20, 5},
};

// Row 0 is the header and row i+1 belongs to colour slot i. BuildYarnImage parses column 2 of each
// used row as that colour's repeat count.
std::array<std::array<std::string, 3>, ColorGridCapacity> ColorGridCells;
// Always the editor colour count plus one header row, kept by fil_nbcolorValueChanged.
int32_t ColorGridRowCount = 2;
std::vector<std::array<std::string, 2>> GrilleMatiereCells;
int32_t GrilleMatiereRowCount = 2;
// fil_nbcolorValueChanged appends a third entry, the French text of MsgTwistNone, only while one
// colour is used. RG_sens_fil == 2 then selects the untwisted fill in BuildPictureKind.
std::vector<std::string> TwistDirectionItems{"S", "Z"};

int32_t SpaceDyeSectionCount = 4;
std::array<TSpaceDyeSection, SectionTableCapacity> SpaceDyeSections;
long double SlubYarnCount = 10.0L;
int32_t SlubSectionCount = 2;
int32_t SlubContrast = 4;
std::array<TSlubSection, SectionTableCapacity> SlubSections;

const TMainMessage MsgAffectAllYarnPictures{
    0, "Affecter toutes les images de fil avant de lancer la création du fil composé",
    "Affect all yarn picture before launching simulation of composed yarn"};
const TMainMessage MsgCreateFancyYarn{1, "Concevoir le fil fantaisie avant de lancer la simulation",
                                      "Create Fancy yarn befor launching simulation"};
const TMainMessage MsgTwistNone{9, "Sans", "None"};
const TMainMessage MsgUseTheWizards{
    -1,
    "Impossible de modifier directement cette propriété, vous devez passez par les assistants pour "
    "le faire !",
    "This property cannot be changed directly: use the wizards to change it!"};
const TMainMessage MsgCreateSpaceDyeYarn{-1, "Concevoir le fil space dye avant de lancer la simulation",
                                         "Create the space-dye yarn before launching the simulation"};
const TMainMessage MsgProfileConversionFailed{-1, "Profile to Profile conversion Failed",
                                              "Profile to Profile conversion Failed"};
const TMainMessage MsgBadYarnGeometry{
    -1, "Le titre, le nombre de bouts, le coefficient matière et la torsion doivent être positifs.",
    "The count, plies, material factor and twist must be positive."};
const TMainMessage MsgNoColorRepeat{-1, "Au moins une couleur doit avoir une répétition positive.",
                                    "At least one colour needs a repeat count above 0."};
const TMainMessage MsgYarnPictureTooLarge{
    -1, "Ces réglages donnent une image de fil trop grande pour être dessinée.",
    "These settings give a yarn picture too large to draw."};

// The default handler shows only the French text. It can be replaced or emptied.
std::function<void(const TMainMessage&)> ShowMainMessage = [](const TMainMessage& m) {
    platform::ShowMessage(m.French);
};

// If YarnType is out of range, every check stays cleared.
void CheckPresentYarnTypeAction()
{
    YarnKindChecked.fill(false);
    if (YarnType >= 0 && YarnType < YarnKindCount)
        YarnKindChecked[YarnType] = true;
}

// The default handler only re-syncs the checks. ShowYarnPicture starts empty, so BuildYarnImage
// shows nothing until a handler is assigned.
std::function<void()> UpdateYarnTypeUI = [] { CheckPresentYarnTypeAction(); };
std::function<void(TDibImage&)> ShowYarnPicture;

namespace {
void Message(const TMainMessage& m)
{
    // An emptied ShowMainMessage turns every message of this file into a no-op.
    if (ShowMainMessage)
        ShowMainMessage(m);
}

void RecomputeShades()
{
    // The clamp keeps a bad YarnColorCount from indexing past the slots. Each used slot rebuilds
    // its light and dark shades from its own base at the current contrast.
    const int32_t n = std::clamp(YarnColorCount, 0, YarnSlotCapacity);
    for (int32_t i = 0; i < n; ++i)
        YarnColors[i] = MakeYarnColorSlot(YarnColors[i].Base, YarnContrast);
}

// An integer cell of a grid: optional blanks, an optional sign, digits.
bool ParseIntCell(const std::string& text, int32_t& value)
{
    // Blanks are trimmed from both ends first, so " -12 " gives -12 while "1 2", "+" and "" fail.
    // On failure value is left untouched.
    size_t i = 0, n = text.size();
    while (i < n && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    while (n > i && std::isspace(static_cast<unsigned char>(text[n - 1])))
        --n;
    if (i >= n)
        return false;
    bool neg = false;
    if (text[i] == '+' || text[i] == '-') {
        neg = text[i] == '-';
        ++i;
    }
    if (i >= n)
        return false;
    int64_t v = 0;
    for (; i < n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        v = v * 10 + (text[i] - '0');
        // The check runs before the sign is applied, so "-2147483648" is rejected along with
        // anything above INT32_MAX.
        if (v > INT32_MAX)
            return false;
    }
    value = static_cast<int32_t>(neg ? -v : v);
    return true;
}
} // namespace

int32_t EditorColorCount()
{
    // A NaN or infinite editor value counts as 0 colours. Otherwise the value is clamped to 0..10
    // and rounded, so 3.6 gives 4.
    const double v = YarnEditors.fil_nbcolor;
    if (!std::isfinite(v))
        return 0;
    return static_cast<int32_t>(platform::Round(std::clamp(v, 0.0, 10.0)));
}

void SetYarnModelDefaults()
{
    // Editor defaults come first, because YarnContrast, the slot shades and the colour count below
    // are all taken from them.
    YarnEditors = TYarnEditors{};
    YarnType = 0;
    YarnContrast = YarnEditors.ContrastEdit;
    YarnZoomPercent = 100;
    NoWeaveDefined = true;
    WritingForSimulation = false;
    YarnTopRow = 0;
    YarnBottomRow = 19;
    CoreLimitUp = 0;
    CoreLimitDown = 19;
    YarnTechnicalData.fill(std::string());
    YarnDyed = false;
    PickerColorName.clear();
    PickerLab = {};

    // Slots start white with their shades, so that every slot has alpha 255.
    for (int i = 0; i < YarnSlotCapacity; ++i) {
        YarnColors[i] = MakeYarnColorSlot(LabPixel(255, 128, 128), YarnContrast);
        YarnColorRepeats[i] = 1;
        YarnColorNames[i].clear();
    }
    // Row 0 is left empty as the header. Rows 1 and up get "Col r" and a repeat of "1".
    for (int r = 0; r < ColorGridCapacity; ++r) {
        ColorGridCells[r] = {};
        if (r > 0) {
            std::string name = "Col ";
            name += std::to_string(r);
            ColorGridCells[r][0] = std::move(name);
            ColorGridCells[r][2] = std::string(1, '1');
        }
    }
    TwistDirectionItems = {"S", "Z"};
    // Sizes the colour grid and twist choices from the editor before YarnColorCount takes the same
    // count.
    fil_nbcolorValueChanged();
    YarnColorCount = EditorColorCount();

    // A header row and one material row. RangeEditChange then only grows this to the editor's row
    // count.
    GrilleMatiereCells.assign(2, {});
    GrilleMatiereCells[0] = {"Qtité", "Matiere"};
    GrilleMatiereCells[1] = {"100", "Coton"};
    RangeEditChange();

    SpaceDyeSectionCount = 4;
    for (auto& s : SpaceDyeSections)
        s = TSpaceDyeSection{LabPixel(255, 127, 127, 255), 10, std::string()};
    SlubYarnCount = 10.0L;
    SlubSectionCount = 2;
    SlubContrast = 4;
    for (int i = 0; i < SectionTableCapacity; ++i)
        SlubSections[i] = TSlubSection{i % 2 == 0 ? 30 : 150, 75, 75, 0, std::string()};

    // Each reset replaces the simulation picture and hand-over stream, so the earlier ones are
    // dropped.
    SimulationYarnPicture = std::make_unique<TDibImage>(true);
    YarnHandOverStream = std::make_unique<platform::TMemoryStream>();
    CheckPresentYarnTypeAction();
    YarnActions = TYarnActionStates{};
}

void ContrastEditChange()
{
    // The value is copied before the shades are rebuilt, because RecomputeShades reads
    // YarnContrast.
    YarnContrast = YarnEditors.ContrastEdit;
    RecomputeShades();
}

namespace {

// Limit, lowered to the room each colour of the yarn leaves to either end of
// the lightness byte: of its base shade, or of all three shades.
int32_t LightnessRoom(int32_t Limit, bool AllShades)
{
    // The low byte of each shade is read as its lightness. With Limit 25 and a base lightness of
    // 240, the room is 255 - 240 = 15, so 15 is returned.
    const int32_t n = std::clamp(YarnColorCount, 0, YarnSlotCapacity);
    for (int32_t i = 0; i < n; ++i) {
        const TYarnColorSlot& c = YarnColors[i];
        for (uint32_t shade : {c.Base, c.Light, c.Dark}) {
            const int32_t L8 = static_cast<int32_t>(shade & 0xFFu);
            Limit = std::min({Limit, 255 - L8, L8});
            // Without AllShades only the base shade, visited first, is checked.
            if (!AllShades)
                break;
        }
    }
    return Limit;
}

} // namespace

void LimitRelief()
{
    // Runs only when its check box is set and the type is below 4.
    if (!YarnEditors.CompressReliefCB || YarnType >= 4)
        return;
    const int32_t limit = LightnessRoom(YarnEditors.ContrastEdit, false);
    // ContrastEditChange is called only when the contrast was actually lowered, so the shades are
    // rebuilt at the new value.
    if (limit != YarnEditors.ContrastEdit) {
        YarnEditors.ContrastEdit = limit;
        ContrastEditChange();
    }
}

void LimitRoundness()
{
    // Same gate as LimitRelief, but all three shades of each colour bound the roundness.
    if (!YarnEditors.CompressRondeurCB || YarnType >= 4)
        return;
    YarnEditors.RondeurEdit = LightnessRoom(YarnEditors.RondeurEdit, true);
}

void NormalizeColorRepeats()
{
    const int32_t n = std::clamp(YarnColorCount, 0, YarnSlotCapacity);
    int32_t largest = 0;
    for (int32_t i = 0; i < n; ++i)
        largest = std::max(largest, YarnColorRepeats[i]);
    // Repeats are scaled only when the largest exceeds 14, and then the largest becomes 15. For
    // 30, 10 and 2 the result is 15, 5 and 1.
    if (largest <= 14)
        return;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t c = YarnColorRepeats[i];
        // Zero repeats stay zero, and every positive repeat keeps at least 1 so that no colour
        // vanishes.
        if (c > 0) {
            const int64_t v = platform::Round(static_cast<double>(c) * 15.0 / largest);
            YarnColorRepeats[i] = static_cast<int32_t>(std::max<int64_t>(1, v));
        }
    }
}

void fil_nbcolorValueChanged()
{
    const int32_t n = EditorColorCount();
    ColorGridRowCount = n + 1;
    const std::string none = MsgTwistNone.French;
    // The third, untwisted choice exists only for a single colour. Leaving that case trims it and
    // resets any RG_sens_fil outside 0 and 1.
    if (n == 1) {
        if (TwistDirectionItems.size() == 2)
            TwistDirectionItems.push_back(none);
    } else {
        if (TwistDirectionItems.size() > 2)
            TwistDirectionItems.resize(2);
        if (YarnEditors.RG_sens_fil < 0 || YarnEditors.RG_sens_fil > 1)
            YarnEditors.RG_sens_fil = 0;
    }
}

void RangeEditChange()
{
    // The editor value plus one header row, at least 2 rows: a RangeEdit of 0 gives 2.
    const int32_t rows = std::max(2, std::clamp(YarnEditors.RangeEdit, 0, 1000) + 1);
    GrilleMatiereRowCount = rows;
    // The cells only ever grow, so rows beyond a lowered count keep their text.
    if (static_cast<int32_t>(GrilleMatiereCells.size()) < rows)
        GrilleMatiereCells.resize(rows);
}

void ActChineExecute(int32_t Tag)
{
    // Tags 0 to 4 select a yarn type directly.
    if (Tag >= 0 && Tag <= 4) {
        YarnKindChecked.fill(false);
        YarnKindChecked[Tag] = true;
        YarnType = Tag;
        if (UpdateYarnTypeUI)
            UpdateYarnTypeUI();
    } else if (Tag >= 5 && Tag < YarnKindCount) {
        YarnKindChecked.fill(false);
        if (UpdateYarnTypeUI)
            UpdateYarnTypeUI();
        Message(MsgUseTheWizards);
    }
}

void N301Click(int32_t Tag)
{
    // Only a value listed in YarnZoomChoices is accepted. Any other tag leaves the zoom unchanged.
    if (std::find(YarnZoomChoices.begin(), YarnZoomChoices.end(), Tag) != YarnZoomChoices.end())
        YarnZoomPercent = Tag;
}

double CountToNm(double Count, int32_t Unit)
{
    // Units 1 to 3 are inverse to Nm and unit 4 scales linearly. For example unit 2 with count 200
    // gives 50. Unit 0 and unknown units pass the count through.
    switch (Unit) {
    case 1: return 1000.0 / Count;
    case 2: return 10000.0 / Count;
    case 3: return 9000.0 / Count;
    case 4: return Count * 61.0 / 36.0;
    default: return Count;
    }
}

bool ComputeYarnGeometry(TYarnGeometry& G)
{
    const TYarnEditors& e = YarnEditors;
    // The simulation takes the same zoom as the yarn picture.
    SimulationZoom = YarnZoomPercent / 100.0;
    auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    // Guards every divisor below against zero, negatives and NaN. fil_torsion is only checked for
    // <= 0 here; the final check catches a non-finite result.
    if (!positive(data::ScreenCalibrationWidth) || !positive(e.fil_titre) ||
        !positive(e.RetorsEdit) || !positive(e.fil_densite) || e.fil_torsion <= 0)
        return false;
    // Worked example: calibration 200 at 100% gives s = 1. Nm 50 with 2 plies gives d = sqrt(1000
    // / 25) ≈ 6.32, and density 1 gives D ≈ 6.32. Twist 500 gives P = 2, so W5 ≈ 31.6, P5 = 10 and
    // k ≈ 0.21.
    G.s = (200.0 / data::ScreenCalibrationWidth) * (YarnZoomPercent / 100.0);
    G.Nm = CountToNm(e.fil_titre, e.TitreCb);
    G.d = std::sqrt(1000.0 / (G.Nm / e.RetorsEdit));
    G.D = G.d / e.fil_densite * G.s;
    G.P = (1000.0 / e.fil_torsion) * G.s;
    G.W5 = 5 * G.D;
    G.P5 = 5 * G.P;
    G.k = static_cast<float>(G.P5 / (1.5 * G.W5));
    return positive(G.s) && positive(G.W5) && positive(G.P5) && std::isfinite(G.k);
}

namespace {

// Refusal of a build: the message has been shown.
struct TBuildRefused {};

// Pixels the drawing loops may write before the settings are judged absurd
// (a section drawn over and over itself on a tiny picture).
class TDrawBudget {
public:
    // Allows 32 redraws of every column plus a fixed 4,000,000 pixels. A zero or negative width
    // counts as 1.
    explicit TDrawBudget(int64_t pictureWidth)
        : left_(32 * std::max<int64_t>(pictureWidth, 1) * YarnStripHeight + 4000000)
    {
    }
    void Spend(int64_t len)
    {
        // Each call charges at least one column, so even empty sections use up the budget.
        left_ -= std::max<int64_t>(len, 1) * YarnStripHeight;
        if (left_ < 0) {
            Message(MsgYarnPictureTooLarge);
            throw TBuildRefused{};
        }
    }

private:
    int64_t left_;
};

int32_t RoundLen(double v)
{
    // NaN and huge values map to INT32_MAX / 2, so two such lengths can be added without leaving
    // int32.
    if (!std::isfinite(v) || v > static_cast<double>(INT32_MAX) / 2)
        return INT32_MAX / 2;
    if (v < static_cast<double>(INT32_MIN) / 2)
        return INT32_MIN / 2;
    return static_cast<int32_t>(platform::Round(v));
}

// A new 32-bit picture of Width x 20 for CurrentYarnPicture.
void NewYarnPicture(double width)
{
    // The width is checked as a double before rounding, so NaN or infinity cannot reach the int
    // conversion.
    if (!std::isfinite(width) || width > static_cast<double>(MaxYarnPictureWidth)) {
        Message(MsgYarnPictureTooLarge);
        throw TBuildRefused{};
    }
    int32_t w = RoundLen(width);
    // A width that rounds below 1 becomes 1, so the drawing loops always have a column to fill.
    if (w < 1)
        w = 1;
    if (!imaging::NewDib32(CurrentYarnPicture.get(), w, YarnStripHeight)) {
        Message(MsgYarnPictureTooLarge);
        throw TBuildRefused{};
    }
}

void FillPicture(TDibImage& pic, uint32_t color)
{
    for (int32_t y = 0; y < pic.GetHeight(); ++y) {
        // Assumes 32-bit rows, which NewYarnPicture and NewDib32 produce.
        uint32_t* row = reinterpret_cast<uint32_t*>(pic.ScanLine(y));
        std::fill(row, row + pic.GetWidth(), color);
    }
}

void FlipRows(TDibImage& pic)
{
    const int32_t h = pic.GetHeight(), w = pic.GetWidth();
    // Swaps row i with row h-1-i. The middle row of an odd height stays where it is.
    for (int32_t i = 0; i < h / 2; ++i)
        std::swap_ranges(reinterpret_cast<uint32_t*>(pic.ScanLine(i)),
                         reinterpret_cast<uint32_t*>(pic.ScanLine(i)) + w,
                         reinterpret_cast<uint32_t*>(pic.ScanLine(h - 1 - i)));
}

void CopyToExport()
{
    // The export copy is created on first use, and each later call overwrites it and enables the
    // export action.
    if (!ExportYarnPicture)
        ExportYarnPicture = std::make_unique<TDibImage>();
    ExportYarnPicture->Assign(CurrentYarnPicture.get());
    YarnActions.ExportPicture = true;
}

} // namespace

bool LoadRgbPicture(const std::string& fileName, TDibImage& out)
{
    // Held to the budget of a yarn-file picture: the file before it is read,
    // its pixels before they are expanded.
    std::error_code ec;
    // The file size is checked against the pixel budget before decoding. The allowance is 4 bytes
    // per pixel plus 4096 bytes.
    const auto size = std::filesystem::file_size(fileName, ec);
    if (ec || size > static_cast<uintmax_t>(MaxYarnFilePicturePixels) * 4 + 4096)
        return false;
    TDibImage bmp;
    if (!bmp.LoadFromFile(fileName, 0) || !bmp.HasImage())
        return false;
    const int32_t w = bmp.GetWidth(), h = bmp.GetHeight(), bits = bmp.GetBitCount();
    if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > MaxYarnFilePicturePixels)
        return false;
    if (!imaging::NewDib32(&out, w, h))
        return false;
    std::vector<uint8_t> bgr(static_cast<size_t>(w) * 3);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = nullptr;
        // 24- and 32-bit rows are read in place. Any other depth must be expanded through ReadRow
        // into a 3-byte-per-pixel row, and fails if ReadRow is unbound.
        if (bits == 24 || bits == 32) {
            src = bmp.ScanLine(y);
        } else {
            if (!bmp.ReadRow.IsBound())
                return false;
            bmp.ReadRow(y, static_cast<void*>(bgr.data()));
            src = bgr.data();
        }
        const int step = bits == 32 ? 4 : 3;
        uint32_t* dst = reinterpret_cast<uint32_t*>(out.ScanLine(y));
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = src + static_cast<size_t>(x) * step;
            // A pixel whose three bytes are all zero gets alpha 0 and every other pixel gets alpha
            // 255, so pure black is loaded as transparent.
            const bool any = p[0] || p[1] || p[2];
            dst[x] = LabPixel(p[0], p[1], p[2], any ? 255 : 0);
        }
    }
    return true;
}

namespace {

void BuildPictureKind(int32_t n, int64_t T, const TYarnGeometry& G)
{
    TYarnEditors& e = YarnEditors;
    const float k = G.k;
    const int32_t H = YarnStripHeight;
    const bool untwisted = e.RG_sens_fil == 2;
    auto rep = [](int32_t j) { return YarnColorRepeats[j]; };

    switch (YarnType) {
    case ykMouline: {
        if (untwisted) {
            NewYarnPicture(100);
            FillPicture(*CurrentYarnPicture, YarnColors[0].Base);
            break;
        }
        // Example with n = 2, P5 = 10 and W5 = 31.6: round(20) = 20, and 20 × 20 / 31.6 gives a
        // width of 13.
        const double L = platform::Round(20.0 * platform::Round(n * G.P5) / G.W5);
        NewYarnPicture(L);
        const int32_t width = CurrentYarnPicture->GetWidth();
        TDrawBudget budget(width);
        // Colours take turns, each with a share width × repeat / T. The caller guarantees T > 0,
        // so at least one colour gets a length of 1 or more and the loop advances.
        for (int64_t x = 0, m = 0; x < width; ++m) {
            const int32_t j = static_cast<int32_t>(m % n);
            int32_t len = RoundLen(static_cast<double>(width) * rep(j) / T);
            if (rep(j) > 0 && len < 1)
                len = 1;
            if (len <= 0)
                continue;
            budget.Spend(len);
            DrawTwistedSection(*CurrentYarnPicture, static_cast<int32_t>(x), len, k, j, H);
            x += len;
        }
        break;
    }
    case ykChine: {
        const int32_t spacing = e.EspacementEdit;
        const int64_t rows = ChineRowCountFor(spacing);
        // One row of the chiné pool is o columns wide. The picture holds ChineRowCountFor(spacing)
        // of them side by side.
        int32_t o = RoundLen(20.0 * platform::Round(G.P5) / G.W5);
        if (o < 1)
            o = 1;
        const double width = static_cast<double>(o) * static_cast<double>(rows);
        NewYarnPicture(width);
        if (untwisted) {
            FillPicture(*CurrentYarnPicture, YarnColors[0].Base);
            break;
        }
        if (!BuildChineRows(spacing)) {
            Message(MsgYarnPictureTooLarge);
            throw TBuildRefused{};
        }
        ChineSquareSize = std::max(1, ChineSquareSize);
        for (int32_t r = 0; r < ChineRowCount; ++r) {
            const int32_t x = r * o;
            FillChinePool(r);
            if (e.FibreCB)
                DrawChineLines(*CurrentYarnPicture, x, o, k, ChineSquareSize, H);
            else
                DrawChineSquares(*CurrentYarnPicture, x, o, ChineSquareSize);
        }
        CopyToExport();
        // The stripes are shaded after the export copy is taken, and the row state is cleared
        // before returning, so the final CopyToExport is skipped.
        for (int32_t r = 0; r < ChineRowCount; ++r)
            ShadeTwistStripes(*CurrentYarnPicture, r * o, o, k, e.RG_sens_fil, H);
        ChineRows.clear();
        ChineRowCount = 0;
        return; // the export copy is taken before the stripes
    }
    case ykMultico: {
        const int32_t R = std::max(1, e.multico_rapport);
        // Holds R entries per colour, each a random multiplier of 1 plus platform::Random. sigma
        // weighs them by repeat count to size the picture.
        std::vector<int32_t> list(static_cast<size_t>(n) * R);
        int64_t sigma = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            list[i] = 1 + platform::Random(e.multico_random_max);
            sigma += static_cast<int64_t>(list[i]) * rep(static_cast<int32_t>(i % n));
        }
        const double width = platform::Round(20.0 * 3 * platform::Round(sigma * G.P5) / G.W5);
        NewYarnPicture(width);
        if (untwisted) {
            FillPicture(*CurrentYarnPicture, YarnColors[0].Base);
            break;
        }
        const int32_t w = CurrentYarnPicture->GetWidth();
        TDrawBudget budget(w);
        int64_t x = 0;
        do {
            for (size_t i = 0; i < list.size(); ++i) {
                const int32_t j = static_cast<int32_t>(i % n);
                int32_t lambda = RoundLen(rep(j) * G.P5 * 20 / G.W5);
                if (rep(j) > 0 && lambda < 1)
                    lambda = 1;
                const double limit = static_cast<double>(list[i]) * rep(j) * G.P5;
                int64_t u = 0;
                // Each entry draws lambda-wide sections until its multiplier × repeat × P5 is
                // covered. Positions wrap modulo w, and the outer do-loop repeats the list until x
                // reaches the width.
                while (lambda > 0 && u < limit) {
                    budget.Spend(lambda);
                    DrawTwistedSection(*CurrentYarnPicture, static_cast<int32_t>((x + u) % w), lambda, k, j, H);
                    u += lambda;
                }
                x += u;
            }
        } while (x < w);
        break;
    }
    case ykImprime: {
        const int32_t SR = std::max(0, e.space_rapport);
        int64_t E = 0;
        for (int32_t j = 0; j < n; ++j)
            E += static_cast<int64_t>(rep(j)) * SR + 1;
        const double width = platform::Round(20.0 * platform::Round(E * G.P5) / G.W5);
        NewYarnPicture(width);
        if (untwisted) {
            FillPicture(*CurrentYarnPicture, YarnColors[0].Base);
            break;
        }
        const int32_t w = CurrentYarnPicture->GetWidth();
        TDrawBudget budget(w);
        // Each twist period starts at round(c x (a - 1)), the gradient at the
        // end of the periods, the next slot after it. The periods and the
        // gradient run up to where the next one starts, so that no rounding
        // leaves a column of background inside the yarn.
        const double c = 20 * G.P5 / G.W5;
        for (int64_t x = 0, m = 0; x < w;) {
            const int32_t j = static_cast<int32_t>(m % n);
            ++m;
            const int64_t count = static_cast<int64_t>(rep(j)) * SR;
            // Worked case: repeat 2 and SR 5 give 10 periods. The gradient starts at round(10c)
            // and the next slot at round(11c).
            const int64_t gradientAt = RoundLen(SR * G.P5 * 20 / G.W5 * rep(j));
            const int64_t advance =
                std::max<int64_t>(1, RoundLen((static_cast<double>(rep(j)) * SR + 1) * G.P5 * 20 / G.W5));
            for (int64_t a = 1; a <= count; ++a) {
                const int64_t from = RoundLen(c * (a - 1));
                const int64_t to = a == count ? gradientAt : RoundLen(c * a);
                if (to <= from)
                    continue;
                budget.Spend(to - from);
                DrawTwistedSection(*CurrentYarnPicture, static_cast<int32_t>((x + from) % w),
                                   static_cast<int32_t>(to - from), k, j, H);
            }
            if (advance > gradientAt) {
                budget.Spend(advance - gradientAt);
                // m has already been incremented, so m % n is the next colour, and the gradient
                // runs from colour j into it.
                DrawTwistedGradientSection(*CurrentYarnPicture, static_cast<int32_t>((x + gradientAt) % w),
                                           static_cast<int32_t>(advance - gradientAt), k,
                                           static_cast<int32_t>(m % n), j, H);
            }
            x += advance;
        }
        break;
    }
    case ykJaspe: {
        int32_t M = 0;
        for (int32_t j = 0; j < n; ++j) {
            const TDibImage* img = ComponentYarnImages[j].get();
            // Every used component needs a 32-bit picture before anything is drawn. M is the
            // widest component.
            if (!img || !img->HasImage() || img->GetBitCount() != 32) {
                Message(MsgAffectAllYarnPictures);
                throw TBuildRefused{};
            }
            M = std::max(M, img->GetWidth());
        }
        int32_t O = RoundLen(20.0 * platform::Round(n * G.P5) / G.W5);
        if (O < 1)
            O = 1; // a sequence shorter than a pixel would never advance
        double width = O;
        // When the sequence is narrower than the components, the width becomes a rounded multiple
        // of O: O = 13 and M = 40 give 3 × 13 = 39.
        if (O < M)
            width = static_cast<double>(O) * platform::Round(static_cast<double>(M) / O);
        NewYarnPicture(width);
        // Textures are refreshed for all main-window slots, not only the n in use. Slots without a
        // picture lose their texture, and twist 1 flips a texture upside down.
        for (int32_t i = 0; i < MainWindowSlotCount; ++i) {
            const TDibImage* img = ComponentYarnImages[i].get();
            if (!img || !img->HasImage()) {
                ComponentYarnTextures[i].reset();
                continue;
            }
            if (!ComponentYarnTextures[i])
                ComponentYarnTextures[i] = std::make_unique<TDibImage>();
            ComponentYarnTextures[i]->Assign(const_cast<TDibImage*>(img));
            if (ComponentYarnTwist[i] == 1)
                FlipRows(*ComponentYarnTextures[i]);
        }
        const int32_t w = CurrentYarnPicture->GetWidth();
        TDrawBudget budget(w);
        for (int64_t x = 0, m = 0; x < w; ++m) {
            const int32_t j = static_cast<int32_t>(m % n);
            // Lengths are shares of O rather than of the width, so the colour sequence repeats
            // every O columns.
            int32_t len = RoundLen(static_cast<double>(rep(j)) * O / T);
            if (rep(j) > 0 && len < 1)
                len = 1;
            if (len <= 0)
                continue;
            budget.Spend(len);
            DrawTwistedTextureSection(*CurrentYarnPicture, static_cast<int32_t>(x), len, k, j, H);
            x += len;
        }
        break;
    }
    default:
        break;
    }
    CopyToExport();
}

void BuildWizardPicture()
{
    // Texture and fancy yarns take the wizard picture when one exists. Otherwise they load a
    // bitmap, and a cancelled dialog refuses the build without a message.
    if (YarnType == ykTexture || YarnType == ykFancy) {
        if (!CurrentYarnPicture)
            CurrentYarnPicture = std::make_unique<TDibImage>();
        if (WizardYarnPicture) {
            if (!WizardYarnPicture->HasImage()) {
                Message(MsgCreateFancyYarn);
                throw TBuildRefused{};
            }
            CurrentYarnPicture->Assign(WizardYarnPicture.get());
        } else {
            const std::string file = platform::Dialogs().OpenFileName(
                "", "", {{"Bitmap", "*.bmp"}});
            if (file.empty())
                throw TBuildRefused{};
            auto pic = std::make_unique<TDibImage>();
            if (LoadRgbPicture(file, *pic)) {
                // The loaded picture is converted to Lab and also kept as TextureSourcePicture.
                ConvertRGBToLab(*pic);
                CurrentYarnPicture = std::move(pic);
                if (!TextureSourcePicture)
                    TextureSourcePicture = std::make_unique<TDibImage>();
                TextureSourcePicture->Assign(CurrentYarnPicture.get());
            } else {
                // A failed load empties the current picture, so the check below shows the
                // fancy-yarn message.
                CurrentYarnPicture->FreeImage();
            }
        }
        if (!CurrentYarnPicture->HasImage()) {
            Message(MsgCreateFancyYarn);
            throw TBuildRefused{};
        }
        CopyToExport();
    } else {
        // Any other wizard type must already have drawn CurrentYarnPicture.
        if (!CurrentYarnPicture || !CurrentYarnPicture->HasImage()) {
            Message(MsgCreateSpaceDyeYarn);
            throw TBuildRefused{};
        }
    }
}

} // namespace

bool BuildYarnImage()
{
    // Its lifetime spans the whole build, including a refused one.
    platform::TBusyCursor busy(901);
    try {
        if (YarnType < 0 || YarnType >= YarnKindCount) {
            YarnType = 0;
            if (UpdateYarnTypeUI)
                UpdateYarnTypeUI();
        }
        TYarnEditors& e = YarnEditors;
        YarnColorCount = std::max(1, EditorColorCount());
        const int32_t n = YarnColorCount;
        for (int32_t i = 0; i < n; ++i) {
            int32_t v = 1;
            // A cell that does not parse counts as repeat 1, and a negative value counts as 0.
            if (!ParseIntCell(ColorGridCells[i + 1][2], v))
                v = 1;
            YarnColorRepeats[i] = std::max(0, v); // a negative repeat counts as none
        }
        // Repeats are normalised and relief is limited before the contrast is read back, because
        // LimitRelief may lower ContrastEdit.
        NormalizeColorRepeats();
        LimitRelief();
        YarnContrast = e.ContrastEdit;
        ChineSquareSize = e.Edit_TailleCarreau;

        TYarnGeometry G;
        // Computed for every type, which also sets SimulationZoom, but required only for the
        // geometry-driven types.
        const bool geometryOk = ComputeYarnGeometry(G);
        if (YarnType == ykTexture || YarnType == ykFancy || YarnType == ykSlub) {
            YarnTopRow = std::min(CoreLimitUp, CoreLimitDown);
            YarnBottomRow = std::max(CoreLimitUp, CoreLimitDown);
        } else {
            YarnTopRow = 0;
            YarnBottomRow = 19;
        }

        if (YarnType <= ykJaspe) {
            if (!geometryOk) {
                Message(MsgBadYarnGeometry);
                return false;
            }
            CurrentYarnPicture = std::make_unique<TDibImage>();
        }

        ChinePool.clear();
        int64_t T = 0;
        // The pool lists each colour once per repeat, so repeats 2 and 1 give [c0, c0, c1] and T =
        // 3.
        for (int32_t j = 0; j < n; ++j) {
            for (int32_t r = 0; r < YarnColorRepeats[j]; ++r)
                ChinePool.push_back(YarnColors[j]);
            T += YarnColorRepeats[j];
        }
        ChinePoolCount = static_cast<int32_t>(ChinePool.size());

        if (YarnType <= ykJaspe) {
            if (T <= 0) {
                Message(MsgNoColorRepeat);
                return false;
            }
            BuildPictureKind(n, T, G);
        } else {
            BuildWizardPicture();
        }

        TDibImage& pic = *CurrentYarnPicture;
        // Mirroring and roundness apply only to types below 5, and roundness is limited first.
        if (e.RG_sens_fil == 1 && YarnType < 5)
            MirrorYarnPicture(pic);
        if (YarnType < 5) {
            LimitRoundness();
            ShadeRoundness(pic, e.RondeurEdit, data::ShinyYarns);
        }
        if ((YarnType == ykMouline || YarnType == ykChine) && e.fil_irregularite_Longueur > 0) {
            int32_t count = e.F_Irregularite;
            // count may be changed by the calls. The same count goes to the export copy, and the
            // value left after both calls is stored back into F_Irregularite.
            ApplyLengthIrregularity(pic, e.fil_irregularite_Longueur, count);
            if (ExportYarnPicture)
                ApplyLengthIrregularity(*ExportYarnPicture, e.fil_irregularite_Longueur, count);
            e.F_Irregularite = count;
        }
        if (YarnType != ykSlub && e.DelavableCB && e.PrelavageEdit > 0)
            AddSineBrightness(pic, e.PrelavageEdit);
        if (YarnType < 5 && YarnColorCount > 1) {
            // The scattered copy becomes the yarn picture.
            auto scattered = std::make_unique<TDibImage>();
            // Chiné yarns scatter with 10 and 10, other types with 6 and 6. An empty result keeps
            // the unscattered picture.
            if (YarnType == ykChine)
                ScatterPixels(*CurrentYarnPicture, *scattered, 10, 10);
            else
                ScatterPixels(*CurrentYarnPicture, *scattered, 6, 6);
            if (scattered->HasImage())
                CurrentYarnPicture = std::move(scattered);
        }

        if (ShowYarnPicture) {
            TDibImage display;
            // Only a copy is converted to display RGB, so CurrentYarnPicture stays in Lab.
            display.Assign(CurrentYarnPicture.get());
            ConvertLabToDisplayRGB(display);
            ShowYarnPicture(display);
        }
        YarnActions.SaveAs = YarnActions.Save = YarnActions.Print = YarnActions.ColorAdjust = true;
        return true;
    } catch (const TBuildRefused&) {
        // A refusal can happen while chiné rows are built, so they are cleared here as well.
        ChineRows.clear();
        ChineRowCount = 0;
        return false;
    }
}

namespace {
// Converts every pixel of a 32-bit picture in place; a conversion that raises
// shows its message.
bool ConvertPicture(TDibImage& Picture, const colour::TCMProfile* Profile, bool LabToRGB)
{
    // An empty picture or one that is not 32-bit is left unchanged and counts as success.
    if (!Picture.HasImage() || Picture.GetBitCount() != 32)
        return true;
    const int64_t count = static_cast<int64_t>(Picture.GetWidth()) * Picture.GetHeight();
    try {
        if (LabToRGB)
            colour::TCMProfile::LabPixelsToRGB(Picture.Bits, count, Profile, colour::PixelType32Bits);
        else
            colour::TCMProfile::RGBPixelsToLab(Picture.Bits, count, Profile, colour::PixelType32Bits);
    } catch (const std::exception&) {
        Message(MsgProfileConversionFailed);
        return false;
    }
    return true;
}
} // namespace

bool ConvertLabToDisplayRGB(TDibImage& Picture)
{
    return ConvertPicture(Picture, YarnDisplayProfile, true);
}

bool ConvertLabToPrinterRGB(TDibImage& Picture)
{
    return ConvertPicture(Picture, YarnPrinterProfile, true);
}

bool ConvertRGBToLab(TDibImage& Picture)
{
    // RGB to Lab also goes through YarnPrinterProfile, not the display profile.
    return ConvertPicture(Picture, YarnPrinterProfile, false);
}

} // namespace yarn
