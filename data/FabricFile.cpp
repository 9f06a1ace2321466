/*
 * Loads a fabric file in two phases. Parse walks the byte buffer through TFabricReader into a
 * TStaged record, gating each field on the version byte and raising EFabricField on a short or
 * out-of-range field. Only when Parse reports Read does Commit clear and overwrite the unit-level
 * fabric model, yarn tables, folders and effect settings. For files before version 24, Commit also
 * reshapes the repeats through ReconcileRepeats, then extends every table and snapshots them
 * through the data module. LoadFabricBytes turns parse failures into messages, and
 * TDM::LoadFabricFile reads a file whole and hands it over.
 */
#include "data/FabricFile.h"

#include "data/DM.h"
#include "data/DesignHeader.h"
#include "data/EffectSettings.h"
#include "data/FabricModel.h"
#include "data/FabricSections.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "data/Utils.h"
#include "data/YarnStream.h"
#include "data/YarnTables.h"
#include "platform/Dialogs.h"
#include "platform/PasMath.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <optional>

namespace data {

// Yarn names are resolved against these two folders. Commit sets them to DataFolder and
// YarnFolderName, or to the file's stored folder pair when that folder exists.
std::string FabricDataFolder;
std::string FabricYarnFolder;
std::string FabricFileName;
std::string FabricFilePath;
// Taken over from the parsed file. The overview becomes an empty image when the file has none.
std::unique_ptr<imaging::TDibImage> FabricThumbnailSmall;
std::unique_ptr<imaging::TDibImage> FabricThumbnailLarge;
std::unique_ptr<imaging::TDibImage> FabricDesignOverview;

// Sixteen beams per table. The staged loss and weaving-in tables are zeroed before reading. Waste
// starts from these values, so a file before version 15 keeps the waste of the fabric loaded
// before it.
std::array<long double, 16> BeamLoss{};
std::array<long double, 16> BeamWeavingIn{};
std::array<long double, 16> BeamWaste{};
std::array<long double, 2> BeamLengths{};
long double BeamLengthExtra = 0;
std::array<uint8_t, 32> WarpYarnBeams{};
// Read back as the file's "reserved value" and stored as is.
long double Reserved5 = 5;

std::array<std::string, FabricArticleTextCount> ArticleTexts;
std::array<double, 7> ArticleDates{};
std::array<float, 6> ArticleFactors = {1, 1, 1, 1, 1, 1};
std::array<std::vector<std::string>, 4> ArticleLists;

std::array<std::string, FabricColourways> ColourwayNames;
std::array<std::string, FabricColourways> ColourwayCodes;
std::array<std::array<std::string, FabricColourways>, FabricColourways> ColourwayCrossNames;
std::array<std::array<uint8_t, 5>, FabricColourways> ColourwayFlags{};
// Each colourway starts at the text "0". Commit resets them to "0" before filling them from the
// file.
std::array<std::string, FabricColourways> ColourwayQuantities = [] {
    std::array<std::string, FabricColourways> q;
    q.fill("0");
    return q;
}();

// A single zero byte until a Jacquard file of version 30 or later supplies the further table. Any
// other file puts the staged default, also {0}, back.
std::vector<uint8_t> FabricExtraTable{0};

namespace {

// Bounds of the values a fabric may hold.
constexpr long double MaxLength = 100000;   // centimetres
constexpr long double MaxDensity = 10000;   // per centimetre
constexpr long double MaxBeamValue = 1e9;
constexpr int32_t MaxYarnSlots = 16;
constexpr int32_t MaxEmptyDents = 1000;
// Pixel budget for each thumbnail or picture read: 2^24 = 16,777,216 pixels. Every call of Picture
// starts with a fresh budget.
constexpr int64_t ThumbnailPixels = int64_t(1) << 24;

// Embedded without EmbeddedRead means the record was present but unreadable. Commit then keeps
// only the name and leaves the slot as cleared.
struct TYarnEntry {
    bool Embedded = false;      // the file carried a record
    bool EmbeddedRead = false;  // and it could be read
    std::unique_ptr<TParamYarnImage> Record;
    std::string Name;
};

// Everything a fabric file carries, read before anything loaded is touched.
struct TStaged {
    int v = 0;
    bool Jacquard = false;
    std::string Folder, SubFolder;
    int32_t Colourways = 0, Ends = 0, Picks = 0, Shafts = 0, DentRepeat = 0;
    int32_t WarpLength = 0, PickLength = 0, ZoneLength = 1, WeftLength = 0, Total = 0;
    long double ReedSpace = 0, ReedNumber = 0;
    int32_t Dents = 0;
    long double RawWidth = ::RawWidth, FinishedWidth = ::FinishedWidth;
    int32_t Denting = ::Denting, Left = 0, Right = 0;
    std::array<long double, 16> Loss = BeamLoss, WeavingIn = BeamWeavingIn, Waste = BeamWaste;
    long double Reserved = Reserved5, Shrinkage = 0, WarpDensity = ::WarpDensity;
    std::array<long double, 2> Lengths = BeamLengths;
    long double LengthExtra = BeamLengthExtra;
    // Present only for files before version 19. Commit then gives every colourway this quantity.
    std::optional<int32_t> CommonQuantity;
    std::array<std::string, FabricArticleTextCount> Texts = ArticleTexts;
    std::array<double, 7> Dates = ArticleDates;
    std::array<float, 6> Factors = ArticleFactors;
    std::array<std::vector<std::string>, 4> Lists = ArticleLists;
    long double Separator = 0;
    std::array<long double, 16> WeftDensities{};
    int32_t WarpYarns = 0, WeftYarns = 0;
    TMatrix Weave;
    std::vector<uint8_t> Markers, WarpSeq, PickFlags, Zones, WeftSeq;
    std::vector<int32_t> Threading;
    std::array<uint8_t, 32> Beams{};
    std::array<uint8_t, 32> SineWarp{}, SineWeft{};
    bool Tufts = false;
    std::vector<uint8_t> TuftPicks{0}, TuftEndRuns{0}, TuftKinds{0};
    std::array<long double, 16> TuftLengths = ::TuftLengths;
    std::vector<uint8_t> OldEmptyFlags;
    std::vector<int32_t> EmptyDents;
    std::vector<uint8_t> Extra{0};
    std::array<std::string, FabricColourways> Names, Codes;
    std::vector<std::vector<std::string>> Cross;
    // Flat tables holding colourway c, yarn k at index c × yarn count + k.
    std::vector<TYarnEntry> WarpEntries, WeftEntries; // [colourway × yarn count]
    std::unique_ptr<TFabricDesign> Design;
    std::unique_ptr<imaging::TDibImage> Small, Large, Overview;
    std::optional<int32_t> ClearedSlot;
    std::vector<uint8_t> LeftMarkers, LeftYarns, RightMarkers, RightYarns;
    std::vector<int32_t> LeftThreading, RightThreading;
    bool HasColourwayData = false;
    std::array<std::array<uint8_t, 5>, FabricColourways> Flags{};
    std::array<std::string, FabricColourways> Quantities;
    std::optional<TEffectValues> Effects;
    std::optional<std::array<std::array<uint8_t, 2>, 16>> SineAgain;
};

// NotFabric means the header is short or wrong, and Newer means version 33 or above. Selvedges
// means fewer than one body end, and its messages are already shown.
enum class TOutcome { Read, NotFabric, Newer, Selvedges };

std::vector<uint8_t> Bytes(TFabricReader& r, int32_t n, const char* field)
{
    const uint8_t* p = r.Take(size_t(n), field);
    return std::vector<uint8_t>(p, p + n);
}

// Checks the 4 × n bytes before allocating. A huge or negative count (which wraps to a huge
// unsigned value) stops with CutShort instead of building a large vector.
std::vector<int32_t> Ints(TFabricReader& r, int32_t n, const char* field)
{
    if (uint64_t(n) * 4 > r.Remaining())
        TFabricReader::CutShort(field);
    std::vector<int32_t> v(static_cast<size_t>(n));
    for (auto& x : v)
        x = r.I32(field);
    return v;
}

// A yarn slot table: every entry below the slot count (255 "no yarn" where allowed).
void CheckSlots(const std::vector<uint8_t>& t, bool AllowNone, const char* field)
{
    for (uint8_t s : t)
        if (s >= MaxYarnSlots && !(AllowNone && s == 255))
            TFabricReader::OutOfRange(field);
}

// A thumbnail or picture stream: one that cannot be read is passed over when
// its declared end lies inside the file.
std::unique_ptr<imaging::TDibImage> Picture(TFabricReader& r, const char* field)
{
    // Never returns null. A picture that fails to read is freed to an empty image, and parsing
    // goes on.
    auto p = std::make_unique<imaging::TDibImage>();
    int64_t budget = ThumbnailPixels;
    if (!ReadFabricBmp(r, field, *p, budget))
        p->FreeImage();
    return p;
}

// Splits on CR, LF or CRLF, with CRLF counting as one break. "a\r\n\r\nb" gives "a", "", "b". A
// trailing break adds no empty line, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

TOutcome Parse(TFabricReader& r, TStaged& S, std::optional<platform::TBusyCursor>& busy)
{
    {
        // The header is tested on a read-only view of the next bytes, so a foreign file returns
        // NotFabric rather than raising. The header is skipped only once accepted.
        if (r.Remaining() < size_t(DesignHeaderSize))
            return TOutcome::NotFabric;
        platform::TReadOnlyMemoryStream s(r.Here(), DesignHeaderSize);
        TDesignHeader header;
        if (!ReadDesignHeader(s, FabricFileFormatWord, header))
            return TOutcome::NotFabric;
        r.Skip(DesignHeaderSize, "header");
    }
    // The cursor lives in the caller's optional, so it stays busy through Commit.
    busy.emplace(-11);
    S.Small = Picture(r, "small thumbnail");
    S.Large = Picture(r, "large thumbnail");
    // Versions 33 and above are reported as newer, and version 0 is rejected.
    const int v = S.v = r.U8("version");
    if (v >= 33)
        return TOutcome::Newer;
    if (v < 1)
        TFabricReader::OutOfRange("version");
    // One reserved byte from version 4 on, six before.
    r.Skip(v >= 4 ? 1 : 6, "reserved bytes");
    // Only a byte of exactly 1 marks a Jacquard fabric.
    S.Jacquard = r.U8("jacquard") == 1;
    if (v >= 6) {
        S.Folder = r.Text("folder");
        S.SubFolder = r.Text("yarn sub-folder");
    }
    S.Colourways = r.Count("colourway count", 0, FabricColourways);
    S.Ends = r.Count("ends in weave repeat", 1, MaxTableEntries);
    S.Picks = r.Count("picks in weave repeat", 1, MaxTableEntries);
    if (!S.Jacquard)
        S.Shafts = r.Count("shafts", 1, MaxHeddleShafts);
    S.DentRepeat = r.Count("denting repeat", 1, MaxTableEntries);
    S.WarpLength = r.Count("warp sequence length", 1, MaxTableEntries);
    S.PickLength = r.Count("pick table length", 1, MaxTableEntries);
    S.ZoneLength = v >= 14 ? r.Count("density zone length", 1, MaxTableEntries) : 1;
    S.WeftLength = r.Count("weft sequence length", 1, MaxTableEntries);
    S.Total = r.Count("total ends", 0, MaxTableEntries);
    // The lower bound keeps reed space above zero for the division in the version 1 branch.
    S.ReedSpace = r.Extended("reed space", 1e-6L, MaxLength);

    // Version 1 stores dents instead of a reed number, and has no widths, selvedges, beams or
    // article data. With 2000 dents over a reed space of 100, the reed number is 20.
    if (v == 1) {
        S.Dents = r.Count("dents", 0, 10000000);
        S.ReedNumber = platform::Round(S.Dents / S.ReedSpace);
        if (S.Total < 1) {
            ShowMsg(TextById("IDS_1145"));
            ShowMsg(TextById("IDS_1146") + "1" + TextById("IDS_320"));
            return TOutcome::Selvedges;
        }
    } else {
        // A zero reed number only warns; Dents then becomes 0. For example, 12.5 × 80 gives 1000
        // dents.
        S.ReedNumber = r.Extended("reed number", 0, MaxDensity);
        if (S.ReedNumber == 0)
            ShowMsg(TextById("IDS_1144"));
        S.Dents = static_cast<int32_t>(platform::Round(S.ReedNumber * S.ReedSpace));
        S.RawWidth = r.Extended("raw width", 0, MaxLength);
        S.FinishedWidth = r.Extended("finished width", 0, MaxLength);
        S.Denting = r.I32("denting");
        S.Left = r.Count("left selvedge ends", 0, SelvedgeEntries);
        S.Right = r.Count("right selvedge ends", 0, SelvedgeEntries);
        // At least one body end must remain after the selvedges. With 4 + 4 selvedge ends and 8 in
        // total, the message asks for 9.
        if (S.Total - S.Left - S.Right < 1) {
            ShowMsg(TextById("IDS_1145"));
            ShowMsg(TextById("IDS_1146") + std::to_string(S.Left + S.Right + 1) + TextById("IDS_320"));
            return TOutcome::Selvedges;
        }
        // One beam before version 5, two from 5, sixteen from 12. Before version 19 the loss
        // values are multiplied by 100; weaving-in values are not.
        const int beams = v >= 12 ? 16 : v >= 5 ? 2 : 1;
        const long double scale = v < 19 ? 100 : 1;
        S.Loss.fill(0);
        S.WeavingIn.fill(0);
        for (int i = 0; i < beams; ++i)
            S.Loss[size_t(i)] = r.Extended("beam loss", -MaxBeamValue, MaxBeamValue) * scale;
        for (int i = 0; i < beams; ++i)
            S.WeavingIn[size_t(i)] = r.Extended("beam weaving-in", -MaxBeamValue, MaxBeamValue);
        if (v >= 15)
            for (auto& w : S.Waste)
                w = r.Extended("beam waste", -MaxBeamValue, MaxBeamValue);
        S.Reserved = r.Extended("reserved value", -MaxBeamValue, MaxBeamValue);
        // Read in the range −1000 to 100, then 100 itself is refused, so shrinkage stays below
        // 100. Files before version 7 give 0.
        S.Shrinkage = v >= 7 ? r.Extended("weft shrinkage", -1000, 100) : 0;
        if (S.Shrinkage >= 100)
            TFabricReader::OutOfRange("weft shrinkage");
        S.WarpDensity = r.Extended("warp density", 0, MaxDensity);
        // Before version 19 the lengths are three singles multiplied by 100. The second is read in
        // any case but kept only from version 5.
        if (v < 19) {
            const float a = r.Single("beam lengths"), b = r.Single("beam lengths"), c = r.Single("beam lengths");
            S.Lengths = {a * 100.0L, v >= 5 ? b * 100.0L : 0};
            S.LengthExtra = c * 100.0L;
        } else {
            S.Lengths[0] = r.Extended("beam lengths", -MaxBeamValue, MaxBeamValue);
            S.Lengths[1] = r.Extended("beam lengths", -MaxBeamValue, MaxBeamValue);
            S.LengthExtra = r.Extended("beam lengths", -MaxBeamValue, MaxBeamValue);
        }
        if (v < 19)
            S.CommonQuantity = r.I32("common quantity");
        // Five texts always, ten more from version 3, two from 12 and one from 19, making 18
        // slots. Slots a version lacks are emptied.
        size_t t = 0;
        for (int i = 0; i < 5; ++i)
            S.Texts[t++] = r.Text("article texts");
        for (int i = 0; i < 10; ++i)
            S.Texts[t++] = v >= 3 ? r.Text("article texts") : std::string();
        for (int i = 0; i < 2; ++i)
            S.Texts[t++] = v >= 12 ? r.Text("article texts") : std::string();
        S.Texts[t++] = v >= 19 ? r.Text("article texts") : std::string();
        // Seven dates interleaved with six factors: date, factor, …, date.
        for (int i = 0; i < 7; ++i) {
            S.Dates[size_t(i)] = r.F64("article dates");
            if (i < 6)
                S.Factors[size_t(i)] = r.Single("article dates");
        }
        for (auto& list : S.Lists)
            list = Lines(r.Text("article lists"));
    }
    S.Separator = r.Extended("separator", 0, 100);
    // Before version 14 one density fills all 16 zones.
    if (v < 14)
        S.WeftDensities.fill(r.Extended("weft densities", 0, MaxDensity));
    else
        for (auto& d : S.WeftDensities)
            d = r.Extended("weft densities", 0, MaxDensity);
    S.WarpYarns = r.U8("warp yarn count");
    S.WeftYarns = r.U8("weft yarn count");
    if (S.WarpYarns > MaxYarnSlots)
        TFabricReader::OutOfRange("warp yarn count");
    if (S.WeftYarns > MaxYarnSlots)
        TFabricReader::OutOfRange("weft yarn count");

    // The weave.
    if (S.Jacquard) {
        // The cell count is bounded before reading. Version 9 and later use the packed form.
        if (int64_t(S.Picks) * S.Ends > MaxWeaveCells)
            TFabricReader::OutOfRange("weave");
        if (v < 9)
            ReadJacquardWeave(r, S.Picks, S.Ends, S.Weave);
        else
            ReadPackedJacquardWeave(r, S.Picks, S.Ends, S.Weave);
    } else {
        // Picks rows of Shafts bytes each. The whole plan is checked against the remaining bytes
        // before any row is allocated.
        if (uint64_t(S.Picks) * uint64_t(S.Shafts) > r.Remaining())
            TFabricReader::CutShort("lift plan");
        S.Weave.assign(size_t(S.Picks), {});
        for (auto& row : S.Weave)
            row = Bytes(r, S.Shafts, "lift plan");
    }
    S.Markers = Bytes(r, S.DentRepeat, "dent markers");
    S.WarpSeq = Bytes(r, S.WarpLength, "warp sequence");
    CheckSlots(S.WarpSeq, false, "warp sequence");
    // From version 5 on; otherwise every beam entry stays 0.
    if (v >= 5)
        r.Read(S.Beams.data(), 32, "warp yarn beams");
    S.PickFlags = Bytes(r, S.PickLength, "pick table");
    // Insertions 3, 3, 5, 5 give flags 0, 1, 0, 1, because the first pick compares with the last.
    // The table has at least one entry, so the modulo is defined.
    if (v < 10) {
        // The old table gives each pick's insertion: a pick is flagged when it
        // shares the previous pick's (the first compares with the last).
        std::vector<uint8_t> flags(S.PickFlags.size());
        const size_t n = flags.size();
        for (size_t i = 0; i < n; ++i)
            flags[i] = S.PickFlags[i] == S.PickFlags[(i + n - 1) % n] ? 1 : 0;
        S.PickFlags = std::move(flags);
    }
    // Density zones come from version 14; older files get the single zone 0.
    S.Zones = v >= 14 ? Bytes(r, S.ZoneLength, "density zones") : std::vector<uint8_t>{0};
    S.WeftSeq = Bytes(r, S.WeftLength, "weft sequence");
    CheckSlots(S.WeftSeq, true, "weft sequence");
    if (!S.Jacquard)
        S.Threading = Ints(r, S.Ends, "threading");
    // Thirty-two pairs, warp flag then weft flag.
    if (v >= 18)
        for (size_t i = 0; i < 32; ++i) {
            S.SineWarp[i] = r.U8("sine yarn flags");
            S.SineWeft[i] = r.U8("sine yarn flags");
        }
    // From version 16 the byte is always read, but tufts are enabled only for Jacquard fabrics.
    S.Tufts = v >= 16 && r.U8("tufts") != 0 && S.Jacquard;
    if (S.Tufts) {
        S.TuftPicks = Bytes(r, r.Count("tuft picks", 1, MaxTableEntries), "tuft picks");
        S.TuftEndRuns = Bytes(r, r.Count("tuft end runs", 1, MaxTableEntries), "tuft end runs");
        const int32_t c = r.Count("tuft kinds", 1, MaxTableEntries);
        S.TuftKinds.resize(size_t(c));
        for (auto& k : S.TuftKinds) {
            // Each kind is stored as an Int32 and kept as a byte no higher than 9.
            k = static_cast<uint8_t>(r.I32("tuft kinds"));
            if (k > 9)
                TFabricReader::OutOfRange("tuft kinds");
        }
        for (auto& l : S.TuftLengths) {
            l = r.Extended("tuft lengths", 0, MaxLength);
            // A stored length of 0 becomes 4.
            if (l == 0)
                l = 4;
        }
    }
    // Versions 11 to 23 store a flag count, raised to at least 1, followed by that many flag
    // bytes. From version 24 there is one empty-dent count per end, from 0 to 1000.
    int32_t k = 1;
    if (v >= 11 && v < 24)
        k = std::max(r.Count("empty-dent count", std::numeric_limits<int32_t>::min(), MaxTableEntries), 1);
    if (v >= 24) {
        S.EmptyDents = Ints(r, S.Ends, "empty dents");
        for (int32_t e : S.EmptyDents)
            if (e < 0 || e > MaxEmptyDents)
                TFabricReader::OutOfRange("empty dents");
    }
    if (v >= 11 && v < 24)
        S.OldEmptyFlags = Bytes(r, k, "empty-dent flags");
    if (v >= 11 && S.Jacquard && v >= 30)
        S.Extra = Bytes(r, r.Count("further table", 0, MaxTableEntries), "further table");

    // From version 2 on. Codes appear from version 25; before that a code copies the name. Older
    // cross names fill only the diagonal with the colourway's own name.
    if (v >= 2) {
        for (int32_t c = 0; c < S.Colourways; ++c) {
            S.Names[size_t(c)] = r.Text("colourway names");
            S.Codes[size_t(c)] = v >= 25 ? r.Text("colourway names") : S.Names[size_t(c)];
        }
        S.Cross.assign(size_t(S.Colourways), std::vector<std::string>(size_t(S.Colourways)));
        if (v >= 25) {
            for (auto& row : S.Cross)
                for (auto& t : row)
                    t = r.Text("cross names");
        } else {
            for (int32_t c = 0; c < S.Colourways; ++c)
                S.Cross[size_t(c)][size_t(c)] = S.Names[size_t(c)];
        }
        // Colourway by colourway, yarn by yarn. From version 27 a non-zero byte announces an
        // embedded yarn record before the name, which is always read.
        auto entries = [&](std::vector<TYarnEntry>& list, int32_t count) {
            list.resize(size_t(S.Colourways) * size_t(count));
            for (auto& e : list) {
                if (v >= 27 && r.U8("yarn entry") != 0) {
                    e.Embedded = true;
                    e.Record = std::make_unique<TParamYarnImage>();
                    e.EmbeddedRead = ReadEmbeddedYarn(*e.Record, r);
                }
                e.Name = ReadYarnText(r);
            }
        };
        entries(S.WarpEntries, S.WarpYarns);
        entries(S.WeftEntries, S.WeftYarns);
    }
    if (S.Jacquard && v >= 6) {
        S.Design = std::make_unique<TFabricDesign>();
        // A design that cannot be read is dropped, and parsing goes on.
        if (!ReadDesignAndSetup(r, v, *S.Design))
            S.Design.reset();
    }
    if (v >= 8)
        S.Overview = Picture(r, "design overview");
    if (v >= 8 && v < 20)
        S.ClearedSlot = r.I32("cleared weft slot");
    // Files before version 13 store no selvedge tables, so the counts read earlier are zeroed.
    if (v < 13) {
        S.Left = S.Right = 0;
    } else {
        // Each side stores n dent markers and n yarn slots, plus n threading values for
        // non-Jacquard fabrics.
        auto selvedge = [&](int32_t n, std::vector<uint8_t>& markers, std::vector<uint8_t>& yarns,
                            std::vector<int32_t>& threading, const char* field) {
            if (n <= 0)
                return;
            markers = Bytes(r, n, field);
            yarns = Bytes(r, n, field);
            CheckSlots(yarns, false, field);
            if (!S.Jacquard)
                threading = Ints(r, n, field);
        };
        selvedge(S.Left, S.LeftMarkers, S.LeftYarns, S.LeftThreading, "left selvedge");
        selvedge(S.Right, S.RightMarkers, S.RightYarns, S.RightThreading, "right selvedge");
    }
    if (v >= 19) {
        S.HasColourwayData = true;
        for (int32_t c = 0; c < S.Colourways; ++c) {
            r.Read(S.Flags[size_t(c)].data(), 5, "colourway data");
            // From version 21 the quantity is text; before that it is an Int32 turned into text.
            S.Quantities[size_t(c)] = v >= 21 ? r.Text("colourway data") : std::to_string(r.I32("colourway data"));
        }
    }
    if (v >= 23) {
        S.Effects.emplace();
        ReadEffectSettings(r, v, *S.Effects);
    }
    // Sixteen warp/weft pairs. Commit applies them after the version 18 flags.
    if (v >= 27) {
        S.SineAgain.emplace();
        for (auto& pair : *S.SineAgain)
            r.Read(pair.data(), 2, "yarn wave flags");
    }
    return TOutcome::Read;
}

std::string Slashes(std::string p)
{
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// An empty first part gives the second part unchanged, and no second slash is added.
// Join(TempFolder, "") yields the folder with one trailing slash.
std::string Join(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

// A lone "/" is kept.
std::string StripSlash(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// The error_code overload reports failure as false instead of raising. An empty path is never a
// file.
bool IsFile(const std::string& p)
{
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

bool IsFolder(const std::string& p)
{
    std::error_code ec;
    return !p.empty() && std::filesystem::is_directory(p, ec);
}

// Cuts at either slash kind, so stored names with backslashes work too.
std::string BareName(const std::string& p)
{
    const size_t cut = p.find_last_of("/\\");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}

// The file a stored yarn name stands for; "" when none exists.
std::string ResolveYarn(const TStaged& S, const std::string& Stored)
{
    const std::string name = Slashes(Stored);
    const std::string current = Join(FabricDataFolder, FabricYarnFolder);
    if (S.v >= 24) {
        if (IsFile(name))
            return name;
        const std::string old = StripSlash(Join(Slashes(S.Folder), Slashes(S.SubFolder)));
        if (!old.empty() && name.size() > old.size() && name.compare(0, old.size(), old) == 0 && name[old.size()] == '/') {
            const std::string moved = Join(current, name.substr(old.size() + 1));
            if (IsFile(moved))
                return moved;
        }
        const std::string bare = Join(current, BareName(name));
        return IsFile(bare) ? bare : std::string();
    }
    const std::string relative = Join(FabricDataFolder, name);
    if (IsFile(relative))
        return relative;
    const std::string bare = Join(current, BareName(name));
    if (IsFile(bare))
        return bare;
    return IsFile(name) ? name : std::string();
}

// Repeats of files older than version 24: the threading repeat becomes a
// multiple of the denting repeat, and the old empty-dent flags become counts.
void ReconcileRepeats(TDM& dm, const TStaged& S)
{
    dm.ExtendDentMarkers();
    dm.ExtendThreading();
    dm.ExtendWarpSequence();
    // Repeats are never widened beyond the body ends (at least 1).
    const int32_t body = std::max(BodyEnds, 1);
    auto widen = [&](int32_t from) {
        // Only Jacquard weave rows need widening. Each row repeats its first cells: [1,0,0]
        // widened to 6 becomes [1,0,0,1,0,0].
        if (!IsJacquard || ThreadingRepeat == from)
            return;
        for (auto& row : WeaveMatrix) {
            const size_t a = std::min(row.size(), size_t(from));
            if (a == 0)
                continue;
            row.resize(size_t(ThreadingRepeat));
            for (size_t i = a; i < row.size(); ++i)
                row[i] = row[i % a];
        }
    };
    const int32_t a = ThreadingRepeat;
    // A threading repeat of 6 with a denting repeat of 4 and 100 body ends becomes 12.
    ThreadingRepeat = std::min(RepeatLcm(ThreadingRepeat, DentingRepeat), body);
    widen(a);
    DentingRepeat = ThreadingRepeat;
    dm.ExtendDentMarkers();
    dm.ExtendThreading();

    const auto& flags = S.OldEmptyFlags;
    const int32_t k = int32_t(flags.size());
    const int32_t e = int32_t(std::count_if(flags.begin(), flags.end(), [](uint8_t f) { return f != 0; }));
    // Nothing more is done with one flag or fewer, or with none set.
    if (k <= 1 || e < 1)
        return;
    // d counts the dents in the repeat: one, plus one for each marker change.
    int32_t d = 1;
    for (int32_t i = 1; i < DentingRepeat; ++i)
        if (DentMarkers[size_t(i)] != DentMarkers[size_t(i - 1)])
            ++d;
    const int32_t c = RepeatLcm(k - e, d);
    const int32_t before = ThreadingRepeat;
    // The product is taken in 64 bits. For example, k = 3 with one flag set, d = 3 and a repeat of
    // 12 gives lcm(2, 3) = 6, so the repeat becomes 6 × 12 / 3 = 24.
    ThreadingRepeat = int32_t(std::min<int64_t>(int64_t(c) * ThreadingRepeat / d, body));
    ThreadingRepeat = std::max(ThreadingRepeat, 1);
    widen(before);
    DentingRepeat = ThreadingRepeat;
    dm.ExtendDentMarkers();
    dm.ExtendThreading();
    dm.ExtendWarpSequence();
    // Walk the dents: at each end followed by a new dent, the counter moves on
    // and then over every set flag; the end gets the flags passed. A file whose
    // flags are all set passes each at most once.
    int32_t counter = 0;
    // With flags 0, 1, 0, the first dent change moves the counter to 1, passes that set flag and
    // stops at 2, so that end gets 1 empty dent. The next change moves to 0, which passes nothing.
    for (int32_t i = 0; i < ThreadingRepeat; ++i) {
        int32_t passed = 0;
        if (i + 1 < MaxTableEntries && DentMarkers[size_t(i + 1)] != DentMarkers[size_t(i)]) {
            counter = (counter + 1) % k;
            // passed < k ends the loop when every flag is set.
            while (flags[size_t(counter)] != 0 && passed < k) {
                ++passed;
                counter = (counter + 1) % k;
            }
        }
        EmptyDents[size_t(i)] = passed;
    }
    dm.ExtendDentMarkers();
}

// Copies at most N values, converting each. Entries beyond the values keep their old contents.
template <typename T, size_t N, typename V>
void Fill(std::array<T, N>& table, const std::vector<V>& values)
{
    const size_t n = std::min(N, values.size());
    for (size_t i = 0; i < n; ++i)
        table[i] = static_cast<T>(values[i]);
}

// Clears and overwrites the loaded fabric from S. Returns false when any referenced yarn file is
// missing or fails to load; everything else is still applied.
bool Commit(TDM& dm, const std::string& FileName, TStaged& S)
{
    const int v = S.v;
    // Clearing.
    ClearAlertMessages();
    if (!TempFolder.empty())
        DeleteFilesByMask(Join(TempFolder, ""), "*.fmp", false);
    FreeYarnPictures(true, true);
    for (auto& f : ColourwayFlags)
        f.fill(0);
    ColourwayQuantities.fill("0");
    WeaveMatrix.clear();
    LiftPlan.clear();
    for (auto& row : ColourwayCrossNames)
        row.fill(std::string());
    EmptyDents.fill(0);

    // Folders.
    FabricDataFolder = DataFolder;
    FabricYarnFolder = YarnFolderName;
    // From version 6 the stored folder is written to folder.txt in DataFolder, followed by CRLF.
    // The stored folder is used only when it is non-empty, differs from FabricIgnoreFolder and
    // exists. Its subfolder falls back to YarnFolderName when missing.
    if (v >= 6) {
        const std::string stored = StripSlash(Slashes(S.Folder));
        if (IsFolder(DataFolder)) {
            const std::string line = S.Folder + "\r\n";
            platform::WriteWholeFileAtomic(Join(DataFolder, "folder.txt"), line.data(), line.size());
        }
        if (!stored.empty() && stored != StripSlash(Slashes(FabricIgnoreFolder)) && IsFolder(stored)) {
            FabricDataFolder = stored;
            FabricYarnFolder = Slashes(S.SubFolder);
            if (!IsFolder(Join(FabricDataFolder, FabricYarnFolder)))
                FabricYarnFolder = YarnFolderName;
        }
    }
    FabricFilePath = FileName;
    FabricFileName = BareName(FileName);
    FabricThumbnailSmall = std::move(S.Small);
    FabricThumbnailLarge = std::move(S.Large);
    FabricDesignOverview = S.Overview ? std::move(S.Overview) : std::make_unique<imaging::TDibImage>();

    // The model.
    IsJacquard = S.Jacquard;
    ColourwayCount = S.Colourways;
    ThreadingRepeat = S.Ends;
    PicksInRepeat = S.Picks;
    if (!S.Jacquard)
        ShaftCount = S.Shafts;
    DentingRepeat = S.DentRepeat;
    WarpSequenceLength = S.WarpLength;
    PickTableLength = S.PickLength;
    DensityZoneLength = S.ZoneLength;
    WeftSequenceLength = S.WeftLength;
    TotalEnds = S.Total;
    LeftSelvedgeEnds = S.Left;
    RightSelvedgeEnds = S.Right;
    BodyEnds = TotalEnds - LeftSelvedgeEnds - RightSelvedgeEnds;
    ::ReedSpace = S.ReedSpace;
    ::ReedNumber = S.ReedNumber;
    ::Dents = S.Dents;
    ::RawWidth = S.RawWidth;
    ::FinishedWidth = S.FinishedWidth;
    ::Denting = S.Denting;
    ::WarpDensity = S.WarpDensity;
    ::WeftShrinkage = S.Shrinkage;
    ::WeftDensities = S.WeftDensities;
    ::Separator = S.Separator;
    BeamLoss = S.Loss;
    BeamWeavingIn = S.WeavingIn;
    BeamWaste = S.Waste;
    Reserved5 = S.Reserved;
    BeamLengths = S.Lengths;
    BeamLengthExtra = S.LengthExtra;
    WarpYarnBeams = S.Beams;
    ArticleTexts = S.Texts;
    ArticleDates = S.Dates;
    ArticleFactors = S.Factors;
    ArticleLists = S.Lists;
    // Only files before version 19 carry this, and only version 19 and later carry per-colourway
    // quantities, so the two never meet.
    if (S.CommonQuantity)
        ColourwayQuantities.fill(std::to_string(*S.CommonQuantity));
    ::WarpYarnCount = S.WarpYarns;
    ::WeftYarnCount = S.WeftYarns;
    if (S.Jacquard)
        WeaveMatrix = std::move(S.Weave);
    else
        LiftPlan = std::move(S.Weave);
    Fill(DentMarkers, S.Markers);
    Fill(WarpSequence, S.WarpSeq);
    Fill(PickFlags, S.PickFlags);
    // Runs right after the flags are filled, before the remaining tables.
    dm.NormalizePickTable();
    Fill(PickDensityZone, S.Zones);
    Fill(WeftSequence, S.WeftSeq);
    if (!S.Jacquard)
        Fill(::Threading, S.Threading);
    // The version 18 flags for all 32 slots. The loop further down then replaces slots 0 to 15.
    for (size_t i = 0; i < 32; ++i) {
        SineWarpYarns[i] = S.SineWarp[i] != 0;
        SineWeftYarns[i] = S.SineWeft[i] != 0;
    }
    ::TuftsEnabled = S.Tufts;
    ::TuftPicks = std::move(S.TuftPicks);
    ::TuftEndRuns = std::move(S.TuftEndRuns);
    ::TuftKinds = std::move(S.TuftKinds);
    ::TuftLengths = S.TuftLengths;
    if (v >= 24)
        Fill(EmptyDents, S.EmptyDents);
    // From version 24 on, the counts come from the file; versions 11 to 23 have theirs rebuilt in
    // ReconcileRepeats.
    if (v >= 11)
        dm.ExtendEmptyDents();
    FabricExtraTable = std::move(S.Extra);
    if (v >= 2) {
        for (int32_t c = 0; c < S.Colourways; ++c) {
            ColourwayNames[size_t(c)] = S.Names[size_t(c)];
            ColourwayCodes[size_t(c)] = S.Codes[size_t(c)];
            for (int32_t c2 = 0; c2 < S.Colourways; ++c2)
                ColourwayCrossNames[size_t(c)][size_t(c2)] = S.Cross[size_t(c)][size_t(c2)];
        }
    }
    if (S.Design) {
        FabricDesign = std::move(*S.Design);
        // A design that read its own tuft switch overrides the header's.
        if (FabricDesign.Design.TuftsRead)
            ::TuftsEnabled = FabricDesign.Design.Tufts;
    }
    // Runs after the weft sequence is filled, so the slot's entries become 255.
    if (S.ClearedSlot)
        dm.ClearWeftYarnInSequence(*S.ClearedSlot);
    if (v >= 13) {
        Fill(LeftSelvedgeDentMarkers, S.LeftMarkers);
        Fill(LeftSelvedgeYarns, S.LeftYarns);
        Fill(LeftSelvedgeThreading, S.LeftThreading);
        Fill(RightSelvedgeDentMarkers, S.RightMarkers);
        Fill(RightSelvedgeYarns, S.RightYarns);
        Fill(RightSelvedgeThreading, S.RightThreading);
    }
    if (S.HasColourwayData) {
        for (int32_t c = 0; c < S.Colourways; ++c) {
            ColourwayFlags[size_t(c)] = S.Flags[size_t(c)];
            ColourwayQuantities[size_t(c)] = S.Quantities[size_t(c)];
        }
    }
    if (S.Effects)
        ApplyEffectValues(*S.Effects);
    else
        DefaultEffectSettings();
    // Before version 27 the first 16 slots of both tables are switched on, whatever the version 18
    // flags said. Slots 16 to 31 keep those flags.
    for (size_t i = 0; i < 16; ++i) {
        SineWarpYarns[i] = S.SineAgain ? (*S.SineAgain)[i][0] != 0 : true;
        SineWeftYarns[i] = S.SineAgain ? (*S.SineAgain)[i][1] != 0 : true;
    }

    // The yarns.
    bool allFound = true;
    // An embedded yarn records its name as the file. Only a readable record is moved in and its
    // picture rebuilt; an unreadable one still counts as found. An empty name leaves the slot as
    // cleared.
    auto load = [&](TYarnEntry& e, TParamYarnImage& slot, uint32_t& colour, std::string& file) {
        if (e.Embedded) {
            file = e.Name;
            if (e.EmbeddedRead) {
                slot = std::move(*e.Record);
                RebuildYarnPicture(slot, colour);
            }
            return;
        }
        if (e.Name.empty())
            return;
        const std::string path = ResolveYarn(S, e.Name);
        if (path.empty()) {
            ShowAlertText(TextById("IDS_317") + BareName(Slashes(e.Name)) + TextById("IDS_1061"));
            allFound = false;
            return;
        }
        file = path;
        if (!LoadYarnFile(path, slot, colour))
            allFound = false;
    };
    // Version 1 names no yarns.
    const int32_t yarnColourways = v >= 2 ? S.Colourways : 0;
    for (int32_t c = 0; c < yarnColourways; ++c) {
        for (int32_t k = 0; k < S.WarpYarns; ++k)
            load(S.WarpEntries[size_t(c) * size_t(S.WarpYarns) + size_t(k)], WarpYarns[c][k], WarpYarnColors[size_t(c)][size_t(k)],
                 WarpYarnFiles[size_t(c)][size_t(k)]);
        for (int32_t k = 0; k < S.WeftYarns; ++k)
            load(S.WeftEntries[size_t(c) * size_t(S.WeftYarns) + size_t(k)], WeftYarns[c][k], WeftYarnColors[size_t(c)][size_t(k)],
                 WeftYarnFiles[size_t(c)][size_t(k)]);
        // The slot colours follow the first colourway's yarns.
        if (c == 0) {
            for (size_t k = 0; k < 16; ++k) {
                WarpSlotColors[k] = WarpYarnColors[0][k];
                WeftSlotColors[k] = WeftYarnColors[0][k];
            }
        }
        ProgressStep(c + 1, yarnColourways);
    }
    // Runs after the yarns, so the design's slot colours take their loaded colours.
    if (S.Design)
        ApplyDesignSlotColours(FabricDesign.Design);

    // End.
    dm.ComputeWarpDensity();
    dm.ComputeWeftDensities();
    CurrentColourway = CurrentWarpColourway = CurrentWeftColourway = 0;
    if (v < 24)
        ReconcileRepeats(dm, S);
    dm.ExtendWarpSequence();
    dm.ExtendWeftSequence();
    dm.ExtendDentMarkers();
    dm.ExtendPickTable();
    dm.ExtendPickDensityTable();
    if (!IsJacquard)
        dm.ExtendThreading();
    ::WarpYarnCount = dm.WarpColorCount();
    ::WeftYarnCount = dm.WeftColorCount();
    dm.SnapshotFabricTables();
    ShowPendingAlert();
    return allFound;
}

} // namespace

bool LoadFabricBytes(const std::string& FileName, const std::vector<uint8_t>& Bytes)
{
    std::optional<platform::TBusyCursor> busy;
    TStaged S;
    TOutcome outcome;
    // Parse failures and allocation failures become a message and false. Nothing has been
    // committed yet at this point.
    try {
        TFabricReader r(Bytes);
        outcome = Parse(r, S, busy);
    } catch (const EFabricField& e) {
        if (e.Kind == EFabricField::NoMemory)
            ShowMsg(TextById("FABRIC_NO_MEMORY") + e.Field);
        else
            ShowMsg(TextById("FABRIC_BAD_FIELD") + e.Field);
        return false;
    } catch (const std::bad_alloc&) {
        ShowMsg(TextById("FABRIC_NO_MEMORY") + FileName);
        return false;
    }
    switch (outcome) {
    case TOutcome::NotFabric:
        ShowMsg(TextById("IDS_1138"));
        return false;
    case TOutcome::Newer:
        ShowMsg(TextById("IDS_1141"));
        return false;
    // Its messages were shown by Parse.
    case TOutcome::Selvedges:
        return false;
    case TOutcome::Read:
        break;
    }
    // The model's routines keep no state of their own: without the program's
    // data module (tests, the fuzz target) a scratch one serves.
    static TDM scratch;
    return Commit(DM ? *DM : scratch, FileName, S);
}

} // namespace data

// A path that is not a regular file, or cannot be read, gets the open-failure message.
bool TDM::LoadFabricFile(const std::string& FileName)
{
    std::vector<uint8_t> bytes;
    if (!data::IsFile(FileName) || !platform::ReadWholeFile(FileName, bytes)) {
        data::ShowMsg(data::TextById("IDS_1133") + FileName + data::TextById("IDS_1134"));
        return false;
    }
    return data::LoadFabricBytes(FileName, bytes);
}

// The length is clamped to the table, and every matching entry becomes 255 ("no yarn"). A slot
// that never appears changes nothing.
void TDM::ClearWeftYarnInSequence(int32_t Slot)
{
    const int32_t n = std::clamp(WeftSequenceLength, 0, MaxTableEntries);
    for (int32_t i = 0; i < n; ++i)
        if (WeftSequence[size_t(i)] == Slot)
            WeftSequence[size_t(i)] = 255;
}
