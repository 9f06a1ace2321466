/*
 * Holds the fabric model as globals (repeat lengths, per-end and per-pick tables, lift plan, weave
 * matrix, selvedges, reed and density values) and the TDM methods that derive data from them. Each
 * table keeps a repeat of given entries at its start; the Extend methods copy that repeat
 * cyclically through the remaining capacity, while most readers also wrap indexes with the repeat
 * length. The weave is derived in order: ClampThreading, then BuildWeaveMatrix from LiftPlan and
 * Threading, then BuildBandWeave from WeaveMatrix. Dent counts come from changes between
 * consecutive dent markers. DoublePicks and UndoDoublePicks work as a pair, tied together by a
 * file-local flag.
 */
#include "data/FabricModel.h"

#include "data/DM.h"

#include <algorithm>
#include <cmath>
#include <numeric>

// ---- the model's state --------------------------------------------------------

int32_t PicksInRepeat = 0;
int32_t ThreadingRepeat = 0;
int32_t ShaftCount = 0;
int32_t DentingRepeat = 0;
int32_t WarpSequenceLength = 0;
int32_t WeftSequenceLength = 0;
int32_t PickTableLength = 0;
int32_t DensityZoneLength = 0;
int32_t TotalEnds = 0;
int32_t BodyEnds = 0;
int32_t LeftSelvedgeEnds = 0;
int32_t RightSelvedgeEnds = 0;
int32_t WarpYarnCount = 0;
int32_t WeftYarnCount = 0;
int32_t ColourwayCount = 0;
int32_t CurrentWarpColourway = 0;
int32_t CurrentWeftColourway = 0;
int32_t CurrentColourway = 0;
bool IsJacquard = false;

// Yarn slot of each end; the first WarpSequenceLength entries are given and ExtendWarpSequence
// repeats them.
std::array<uint8_t, MaxTableEntries> WarpSequence{};
// Shaft of each end; -1 or below means no shaft, which LiftOfShaft reads as lying under the weft.
std::array<int32_t, MaxTableEntries> Threading{};
// Only changes matter: a new dent starts wherever the marker differs from the previous end's
// marker.
std::array<uint8_t, MaxTableEntries> DentMarkers{};
// Empty dents tied to an end; CountTotalDents adds them only where a dent change follows that end.
std::array<int32_t, MaxTableEntries> EmptyDents{};
// Yarn slot of each pick; 255 marks a pick without weft, which the band weave shows as an empty
// row.
std::array<uint8_t, MaxTableEntries> WeftSequence{};
// Flag 0 marks a pick that counts as an insertion in densities, repeat heights and pixel heights.
std::array<uint8_t, MaxTableEntries> PickFlags{};
// Density zone of each pick; values above the last zone read as the last zone.
std::array<uint8_t, MaxTableEntries> PickDensityZone{};

// One row per pick, one column per shaft; cells outside the rows read as 0.
TMatrix LiftPlan;
// One row per pick and one column per end of the threading repeat, rebuilt by BuildWeaveMatrix.
TMatrix WeaveMatrix;
TBandWeave BandWeave;

std::array<int32_t, SelvedgeEntries> LeftSelvedgeThreading{};
std::array<int32_t, SelvedgeEntries> RightSelvedgeThreading{};
std::array<uint8_t, SelvedgeEntries> LeftSelvedgeDentMarkers{};
std::array<uint8_t, SelvedgeEntries> RightSelvedgeDentMarkers{};
std::array<uint8_t, SelvedgeEntries> LeftSelvedgeYarns{};
std::array<uint8_t, SelvedgeEntries> RightSelvedgeYarns{};

// Defaults match SetDefaultFabric: 12.93 × 170 = 2198.1, rounded to 2198 dents.
long double ReedSpace = 170;
long double ReedNumber = 12.93L;
int32_t Dents = 2198;
long double RawWidth = 160;
long double FinishedWidth = 155;
int32_t Denting = 2;
long double WarpDensity = 28;
// 4480 default ends over the finished width of 155 gives 28.9, as ComputeWarpDensity would.
long double WarpFinishedDensity = 28.9L;
std::array<long double, DensityZoneCount> WeftDensities = {20, 20, 20, 20, 20, 20, 20, 20,
                                                          20, 20, 20, 20, 20, 20, 20, 20};
long double WeftShrinkage = 0;
std::array<long double, DensityZoneCount> WeftFinishedDensities = {20, 20, 20, 20, 20, 20, 20, 20,
                                                                  20, 20, 20, 20, 20, 20, 20, 20};
long double WeftFinishedDensity = 20;

long double Separator = 0;
std::array<bool, 32> SineWarpYarns{};
std::array<bool, 32> SineWeftYarns{};

bool TuftsEnabled = false;
// Brace initialisation gives one entry of value 0, not an empty vector; SetDefaultFabric restores
// the same shape.
std::vector<uint8_t> TuftPicks{0};
std::vector<uint8_t> TuftEndRuns{0};
std::vector<uint8_t> TuftKinds{0};
std::array<long double, 16> TuftLengths = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};

// Pixel height of one pick in each density zone, summed by PicksPixelHeight.
std::array<int32_t, DensityZoneCount> PickPixelHeights{};
double SimulationZoom = 1.0;
std::array<int32_t, MaxHeddleShafts> HeddlesPerShaft{};

// Copy of the repeat lengths and tables taken by SnapshotFabricTables.
TFabricSnapshot SavedFabricTables;

namespace {

// Set by DoublePicks, cleared by UndoDoublePicks and SetDefaultFabric, so an undo without a
// doubling does nothing.
bool picksDoubled = false;

// A repeat length usable as a divisor and as a count of given entries.
int32_t Repeat(int32_t length) { return std::clamp(length, 1, MaxTableEntries); }

// Negative counts become 0, so loops bounded by the result simply do not run.
int32_t ClampCount(int32_t n, int32_t limit) { return std::clamp(n, 0, limit); }

// Every entry from the repeat on receives entry (i mod length). A length outside
// 1..capacity leaves the table as it is.
template <typename T, size_t N>
void ExtendCyclic(std::array<T, N>& table, int32_t length) {
    // A length equal to the capacity has nothing left to fill.
    if (length < 1 || static_cast<size_t>(length) >= N) return;
    // Copying forward from entry i - length repeats the pattern: with length 3, entries a b c
    // continue as a b c a b c.
    for (size_t i = static_cast<size_t>(length); i < N; ++i) table[i] = table[i - length];
}

// The zone of a pick, read from the zone repeat; zones beyond the last read the last.
int32_t ZoneOfPick(int64_t pick) {
    // The pick wraps with the zone repeat; a length of 0 or less reads entry 0 for every pick.
    const int32_t z = PickDensityZone[static_cast<size_t>(pick % Repeat(DensityZoneLength))];
    return std::min(z, DensityZoneCount - 1);
}

uint8_t FlagOfPick(int64_t pick) {
    return PickFlags[static_cast<size_t>(pick % Repeat(PickTableLength))];
}

uint8_t MatrixCell(const TMatrix& m, int64_t row, int64_t column) {
    // Out-of-range rows, negative indexes and short rows all read 0, so ragged matrices are
    // tolerated.
    if (row < 0 || column < 0 || static_cast<size_t>(row) >= m.size()) return 0;
    const auto& r = m[static_cast<size_t>(row)];
    return static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)] : 0;
}

// The lift of a shaft in a pick: an end on no shaft (-1 or below) lies under the
// weft; a shaft beyond the last reads the last.
uint8_t LiftOfShaft(int64_t pick, int32_t shaft) {
    if (shaft < 0) return 1;
    if (shaft > ShaftCount - 1) {
        // With no shafts, every end reads as lying under the weft.
        if (ShaftCount < 1) return 1;
        shaft = ShaftCount - 1;
    }
    return MatrixCell(LiftPlan, pick, shaft);
}

// 1 + the marker changes between consecutive entries of a marker run.
template <typename Marker>
int32_t DentsOfMarkers(int32_t count, Marker marker) {
    // Example: markers 0 0 1 1 0 give 3 dents; a count of 0 or 1 gives 1.
    int32_t dents = 1;
    for (int32_t i = 1; i < count; ++i)
        if (marker(i) != marker(i - 1)) ++dents;
    return dents;
}

int32_t SelvedgeDents(const std::array<uint8_t, SelvedgeEntries>& markers, int32_t ends) {
    const int32_t n = ClampCount(ends, SelvedgeEntries);
    // A selvedge with no ends has no dents, rather than the 1 that DentsOfMarkers gives.
    if (n < 1) return 0;
    return DentsOfMarkers(n, [&](int32_t i) { return markers[static_cast<size_t>(i)]; });
}

int32_t SelvedgeChanges(const std::array<uint8_t, SelvedgeEntries>& markers, int32_t n) {
    // Capped one below the table size because entry i + 1 is read; unlike SelvedgeDents, there is
    // no leading 1.
    n = ClampCount(n, SelvedgeEntries - 1);
    int32_t changes = 0;
    for (int32_t i = 0; i < n; ++i)
        if (markers[static_cast<size_t>(i + 1)] != markers[static_cast<size_t>(i)]) ++changes;
    return changes;
}

int32_t ClampedBodyEnds() { return ClampCount(BodyEnds, MaxTableEntries); }

// Finished density from the woven one; a shrinkage of 100 % or more is not applied.
long double FinishedFromWoven(long double woven) {
    // Example: woven 20 with shrinkage 10 gives 20 × 100 / 90 ≈ 22.22.
    const long double kept = 100 - WeftShrinkage;
    return kept > 0 ? woven * 100 / kept : woven;
}

template <typename T>
void DoubleEntries(std::array<T, MaxTableEntries>& table, int32_t length) {
    for (int32_t i = length - 1; i >= 0; --i) {
        table[static_cast<size_t>(2 * i + 1)] = table[static_cast<size_t>(i)];
        table[static_cast<size_t>(2 * i)] = table[static_cast<size_t>(i)];
    }
}

template <typename T>
void KeepEvenEntries(std::array<T, MaxTableEntries>& table, int32_t halfLength) {
    // Runs forward because entry 2i is never earlier than i; this is the inverse of DoubleEntries.
    for (int32_t i = 0; i < halfLength; ++i) table[static_cast<size_t>(i)] = table[static_cast<size_t>(2 * i)];
}

void DoubleRows(TMatrix& m) {
    // Each row is followed by its copy: the first push copies and the second moves.
    TMatrix doubled;
    doubled.reserve(m.size() * 2);
    for (auto& row : m) {
        doubled.push_back(row);
        doubled.push_back(std::move(row));
    }
    m = std::move(doubled);
}

void KeepEvenRows(TMatrix& m) {
    TMatrix half;
    half.reserve(m.size() / 2);
    // Keeps rows 0, 2, 4 and so on; an odd row count keeps the last row.
    for (size_t i = 0; i < m.size(); i += 2) half.push_back(std::move(m[i]));
    m = std::move(half);
}

} // namespace

// ---- band weave -----------------------------------------------------------------

void TBandWeave::Clear() {
    // shrink_to_fit releases capacity, which MemoryBytes reports.
    patterns_.clear();
    patterns_.shrink_to_fit();
    patternWidth_ = 0;
    patternOfPick_.clear();
    patternOfPick_.shrink_to_fit();
    column_.clear();
    column_.shrink_to_fit();
}

size_t TBandWeave::MemoryBytes() const {
    // Counted from capacity rather than size; pattern cells are one byte each.
    return patterns_.capacity() + patternOfPick_.capacity() * sizeof(int32_t) +
           column_.capacity() * sizeof(int32_t);
}

// ---- default fabric ---------------------------------------------------------------

void TDM::SetDefaultFabric() {
    // Resets to a four-shaft, four-end, four-pick weave with an all-zero lift plan and clears any
    // pick doubling.
    IsJacquard = false;
    WarpYarnCount = 1;
    WeftYarnCount = 1;
    ThreadingRepeat = 4;
    PicksInRepeat = 4;
    ShaftCount = 4;
    DentingRepeat = 4;
    LiftPlan.assign(4, std::vector<uint8_t>(4, 0));
    SavedFabricTables.LiftPlan.assign(4, std::vector<uint8_t>(4, 0));
    WeaveMatrix.clear();
    BandWeave.Clear();

    WarpSequence.fill(0);
    Threading.fill(0);
    WeftSequence.fill(0);
    EmptyDents.fill(0);
    DentMarkers.fill(0);
    // Markers 0 0 1 1 put two ends in each dent, matching Denting 2; the last marker differs from
    // the first, so the extension is plainly cyclic.
    DentMarkers[2] = 1;
    DentMarkers[3] = 1;
    // DentingRepeat is already 4 here, which ExtendDentMarkers needs to repeat these markers.
    ExtendDentMarkers();
    for (int32_t i = 0; i < SelvedgeEntries; ++i) {
        // Selvedge markers follow 0 0 1 1 repeated, two ends per dent as in the body.
        const uint8_t m = (i % 4 > 1) ? 1 : 0;
        LeftSelvedgeDentMarkers[static_cast<size_t>(i)] = m;
        RightSelvedgeDentMarkers[static_cast<size_t>(i)] = m;
    }
    LeftSelvedgeThreading.fill(0);
    RightSelvedgeThreading.fill(0);
    LeftSelvedgeYarns.fill(0);
    RightSelvedgeYarns.fill(0);

    PickTableLength = 1;
    PickFlags[0] = 0;
    // The length is set before extending because ExtendCyclic reads it.
    ExtendPickTable();
    DensityZoneLength = 1;
    PickDensityZone[0] = 0;
    ExtendPickDensityTable();
    WarpSequenceLength = 1;
    WeftSequenceLength = 1;

    ColourwayCount = 0;
    CurrentWarpColourway = 0;
    CurrentWeftColourway = 0;
    CurrentColourway = 0;
    // 4480 is WarpDensity 28 × RawWidth 160.
    TotalEnds = 4480;
    LeftSelvedgeEnds = 0;
    RightSelvedgeEnds = 0;
    BodyEnds = TotalEnds;

    ReedSpace = 170;
    ReedNumber = 12.93L;
    Dents = static_cast<int32_t>(std::llrint(ReedNumber * ReedSpace));
    RawWidth = 160;
    FinishedWidth = 155;
    Denting = 2;
    WarpDensity = 28;
    WarpFinishedDensity = 28.9L;
    WeftShrinkage = 0;
    WeftDensities.fill(20);
    WeftFinishedDensities.fill(20);
    WeftFinishedDensity = 20;

    TuftsEnabled = false;
    TuftPicks.assign(1, 0);
    TuftEndRuns.assign(1, 0);
    TuftKinds.assign(1, 0);
    TuftLengths.fill(4);
    picksDoubled = false;
}

// ---- weave ------------------------------------------------------------------------

void TDM::ClampThreading() {
    // Entries below -1 mean "no shaft" like -1 does.
    const int32_t last = std::max(ShaftCount - 1, -1);
    // Example with 4 shafts: 7 becomes 3 and -5 becomes -1; with no shafts, every entry becomes
    // -1.
    auto clamp = [last](int32_t& shaft) { shaft = std::clamp(shaft, -1, std::max(last, -1)); };
    const int32_t n = ClampCount(ThreadingRepeat, MaxTableEntries);
    for (int32_t i = 0; i < n; ++i) clamp(Threading[static_cast<size_t>(i)]);
    for (auto& s : LeftSelvedgeThreading) clamp(s);
    for (auto& s : RightSelvedgeThreading) clamp(s);
    // Extended after clamping so the copies carry clamped shafts.
    ExtendThreading();
}

// Each cell is the lift of the shaft that end is threaded on in that pick. LiftPlan and Threading
// must be set first, and BuildBandWeave reads the result.
void TDM::BuildWeaveMatrix() {
    ClampThreading();
    const int32_t picks = ClampCount(PicksInRepeat, MaxTableEntries);
    const int32_t ends = ClampCount(ThreadingRepeat, MaxTableEntries);
    WeaveMatrix.assign(static_cast<size_t>(picks), std::vector<uint8_t>(static_cast<size_t>(ends), 0));
    for (int32_t p = 0; p < picks; ++p) {
        auto& row = WeaveMatrix[static_cast<size_t>(p)];
        for (int32_t e = 0; e < ends; ++e) row[static_cast<size_t>(e)] = LiftOfShaft(p, Threading[static_cast<size_t>(e)]);
    }
}

// Builds distinct pattern rows, a row index for each band pick and a pattern column for each band
// end, so a cell is patterns_[row × width + column].
void TDM::BuildBandWeave(int32_t ends, int32_t picks, bool needleLoom) {
    BandWeave.Clear();
    ends = std::max(ends, 0);
    picks = std::max(picks, 0);
    const int32_t weavePicks = Repeat(PicksInRepeat);
    const int32_t weaveEnds = Repeat(ThreadingRepeat);
    const int32_t left = needleLoom ? ClampCount(LeftSelvedgeEnds, SelvedgeEntries) : 0;
    const int32_t right = needleLoom ? ClampCount(RightSelvedgeEnds, SelvedgeEntries) : 0;
    // On a Jacquard needle loom the left selvedge copies weave columns and the right selvedge ends
    // fall into the weave columns.
    const bool dobbySelvedges = needleLoom && !IsJacquard;
    // Example: 2 left, 4 weave and 2 right ends on a dobby needle loom give a width of 8.
    const int32_t width = left + weaveEnds + (dobbySelvedges ? right : 0);

    // Row 0 is the empty row of the picks without weft; row 1 + p is weave pick p.
    auto& patterns = BandWeave.patterns_;
    // Row 0 stays zero because assign fills every cell with 0 before the weave rows are written.
    patterns.assign(static_cast<size_t>(width) * static_cast<size_t>(weavePicks + 1), 0);
    for (int32_t p = 0; p < weavePicks; ++p) {
        uint8_t* row = patterns.data() + static_cast<size_t>(p + 1) * static_cast<size_t>(width);
        for (int32_t b = 0; b < left; ++b)
            row[b] = dobbySelvedges ? LiftOfShaft(p, LeftSelvedgeThreading[static_cast<size_t>(b)])
                                    : MatrixCell(WeaveMatrix, p, b % weaveEnds);
        for (int32_t c = 0; c < weaveEnds; ++c) row[left + c] = MatrixCell(WeaveMatrix, p, c);
        if (dobbySelvedges)
            for (int32_t k = 0; k < right; ++k)
                row[left + weaveEnds + k] = LiftOfShaft(p, RightSelvedgeThreading[static_cast<size_t>(k)]);
    }

    BandWeave.patternWidth_ = static_cast<size_t>(width);
    auto& patternOfPick = BandWeave.patternOfPick_;
    patternOfPick.resize(static_cast<size_t>(picks));
    const int32_t weftLength = Repeat(WeftSequenceLength);
    for (int32_t i = 0; i < picks; ++i) {
        // Example: with a weft sequence of length 3 whose entry 2 is 255, picks 2, 5 and 8 map to
        // row 0.
        const bool noWeft = WeftSequence[static_cast<size_t>(i % weftLength)] == 255;
        // Example: with 4 weave picks, pick 6 maps to row 6 % 4 + 1 = 3.
        patternOfPick[static_cast<size_t>(i)] = noWeft ? 0 : i % weavePicks + 1;
    }

    auto& column = BandWeave.column_;
    column.resize(static_cast<size_t>(ends));
    // At least 1 so the modulo below never divides by zero.
    const int32_t total = std::max(TotalEnds, 1);
    for (int32_t j = 0; j < ends; ++j) {
        int32_t c;
        if (!needleLoom) {
            c = j % weaveEnds;
        } else {
            // Band ends repeat every TotalEnds. Example: 10 total, 2 left, 2 right, 4 weave ends:
            // b 1 gives column 1, b 8 gives 2 + 4 + 0 = 6 and b 5 gives 2 + 3 % 4 = 5.
            const int32_t b = j % total;
            if (b < left)
                c = b;
            else if (dobbySelvedges && b >= total - right)
                c = left + weaveEnds + (b + right - total);
            else
                c = left + (b - left) % weaveEnds;
        }
        column[static_cast<size_t>(j)] = c;
    }
}

// ---- extensions ---------------------------------------------------------------------

void TDM::ExtendWarpSequence() { ExtendCyclic(WarpSequence, WarpSequenceLength); }
void TDM::ExtendWeftSequence() { ExtendCyclic(WeftSequence, WeftSequenceLength); }
void TDM::ExtendThreading() { ExtendCyclic(Threading, ThreadingRepeat); }
void TDM::ExtendPickDensityTable() { ExtendCyclic(PickDensityZone, DensityZoneLength); }
void TDM::ExtendPickTable() { ExtendCyclic(PickFlags, PickTableLength); }
void TDM::ExtendEmptyDents() { ExtendCyclic(EmptyDents, DentingRepeat); }

void TDM::ExtendDentMarkers() {
    const int32_t length = DentingRepeat;
    if (length >= 1 && length < MaxTableEntries) {
        // Only the boundary between one copy of the repeat and the next is checked.
        if (DentMarkers[static_cast<size_t>(length - 1)] != DentMarkers[0]) {
            ExtendCyclic(DentMarkers, length);
        } else {
            // The last dent of a repeat would merge with the first dent of the
            // next one: every other copy has its markers inverted.
            for (int32_t i = length; i < MaxTableEntries; ++i) {
                // Example: length 3 with markers 0 1 0 continues as 1 0 1 then 0 1 0. Only markers
                // 0 and 1 are inverted; other values are copied as they are.
                const uint8_t m = DentMarkers[static_cast<size_t>(i % length)];
                const bool inverted = (i / length) % 2 == 1;
                DentMarkers[static_cast<size_t>(i)] = (inverted && m < 2) ? static_cast<uint8_t>(1 - m) : m;
            }
        }
    }
    // Runs on every path, including a repeat length outside the table.
    ExtendEmptyDents();
}

void TDM::NormalizePickTable() {
    // A table whose every given flag is 1 is replaced by a single 0 flag; an empty table is left
    // alone.
    const int32_t n = ClampCount(PickTableLength, MaxTableEntries);
    if (n < 1) return;
    for (int32_t i = 0; i < n; ++i)
        if (PickFlags[static_cast<size_t>(i)] != 1) return;
    PickTableLength = 1;
    PickFlags[0] = 0;
    ExtendPickTable();
}

// ---- counts -----------------------------------------------------------------------------

int32_t TDM::WarpColorCount() {
    // The result is the highest slot plus one, not the number of distinct slots: slots 0 and 3
    // give 4, and an empty sequence gives 1.
    const int32_t n = ClampCount(WarpSequenceLength, MaxTableEntries);
    int32_t highest = 0;
    for (int32_t i = 0; i < n; ++i) highest = std::max<int32_t>(highest, WarpSequence[static_cast<size_t>(i)]);
    return highest + 1;
}

int32_t TDM::WeftColorCount() {
    const int32_t n = ClampCount(WeftSequenceLength, MaxTableEntries);
    int32_t highest = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t slot = WeftSequence[static_cast<size_t>(i)];
        if (slot != 255) highest = std::max<int32_t>(highest, slot);
    }
    return highest + 1;
}

void TDM::SetWarpYarnCount(int32_t n) { WarpYarnCount = n; }
void TDM::SetWeftYarnCount(int32_t n) { WeftYarnCount = n; }

// Lengths below 1 count as 1, and the result is capped at MaxCommonRepeat. Example: 4 and 6 give 4
// / 2 × 6 = 12; dividing first keeps the product small.
int32_t RepeatLcm(int32_t a, int32_t b) {
    a = std::max(a, 1);
    b = std::max(b, 1);
    if (a == b) return std::min(a, MaxCommonRepeat);
    const int64_t lcm = static_cast<int64_t>(a) / std::gcd(a, b) * b;
    return static_cast<int32_t>(std::min<int64_t>(lcm, MaxCommonRepeat));
}

// ---- densities and repeat sizes --------------------------------------------------------------

void TDM::ComputeWarpDensity() {
    // Ends per unit of finished width; a width of 0 leaves the previous value in place.
    if (FinishedWidth != 0) WarpFinishedDensity = TotalEnds / FinishedWidth;
}

// Walks the longer of the zone and flag repeats, counting picks and insertions per zone. Each
// woven density is scaled by picks / insertions and then shrinkage is applied; for example, 4
// picks with 2 insertions at density 20 give 40.
void TDM::ComputeWeftDensities() {
    const int32_t zoneLength = ClampCount(DensityZoneLength, MaxTableEntries);
    const int32_t flagLength = ClampCount(PickTableLength, MaxTableEntries);
    const int32_t n = std::max(zoneLength, flagLength);
    std::array<int32_t, DensityZoneCount> picks{}, insertions{};
    for (int32_t i = 0; i < n; ++i) {
        const int32_t z = ZoneOfPick(i);
        ++picks[static_cast<size_t>(z)];
        if (FlagOfPick(i) == 0) ++insertions[static_cast<size_t>(z)];
    }
    for (int32_t z = 0; z < DensityZoneCount; ++z) {
        const size_t k = static_cast<size_t>(z);
        long double woven;
        // With no picks, every zone takes zone 0's density.
        if (n == 0)
            woven = WeftDensities[0];
        else if (picks[k] < 1 || insertions[k] < 1)
            woven = 0;
        else
            woven = WeftDensities[k] * picks[k] / insertions[k];
        WeftFinishedDensities[k] = FinishedFromWoven(woven);
    }
    if (n == 0) {
        WeftFinishedDensity = WeftFinishedDensities[0];
        return;
    }
    long double sum = 0;
    for (int32_t i = 0; i < n; ++i) sum += WeftFinishedDensities[static_cast<size_t>(ZoneOfPick(i))];
    // The overall value is averaged over every pick, whether or not it is an insertion.
    WeftFinishedDensity = sum / n;
}

// Example: a repeat of 120 gives 400, and one of 1000 gives 800.
int32_t ClampedPickRepeat() { return std::clamp(std::max(PicksInRepeat, WeftSequenceLength), 400, 800); }
int32_t ClampedEndRepeat() { return std::clamp(std::max(ThreadingRepeat, WarpSequenceLength), 400, 800); }

long double WarpRepeatWidth() {
    if (ReedNumber == 0) return 0;
    // Dents of the longer warp repeat divided by the reed number; a reed number of 0 gives 0.
    return CountDents(std::max(ThreadingRepeat, WarpSequenceLength)) / ReedNumber;
}

long double WeftRepeatHeight() {
    // Each inserted pick adds 1 / density of its zone, so 20 insertions in a zone of density 20
    // add 1; zones of density 0 add nothing.
    const int32_t n = std::max({PicksInRepeat, WeftSequenceLength, PickTableLength, 0});
    std::array<int32_t, DensityZoneCount> insertions{};
    for (int32_t i = 0; i < n; ++i)
        if (FlagOfPick(i) == 0) ++insertions[static_cast<size_t>(ZoneOfPick(i))];
    long double height = 0;
    for (int32_t z = 0; z < DensityZoneCount; ++z) {
        const long double density = WeftFinishedDensities[static_cast<size_t>(z)];
        if (insertions[static_cast<size_t>(z)] > 0 && density != 0) height += insertions[static_cast<size_t>(z)] / density;
    }
    return height;
}

// ---- dents --------------------------------------------------------------------------------

int32_t CountDents(int32_t n) {
    // Counts body markers only and adds no empty dents.
    n = ClampCount(n, MaxTableEntries);
    return DentsOfMarkers(n, [](int32_t i) { return DentMarkers[static_cast<size_t>(i)]; });
}

int32_t LeftSelvedgeDents() { return SelvedgeDents(LeftSelvedgeDentMarkers, LeftSelvedgeEnds); }
int32_t RightSelvedgeDents() { return SelvedgeDents(RightSelvedgeDentMarkers, RightSelvedgeEnds); }

int32_t CountAllDents() {
    const int32_t left = ClampCount(LeftSelvedgeEnds, SelvedgeEntries);
    const int32_t right = ClampCount(RightSelvedgeEnds, SelvedgeEntries);
    const int32_t body = ClampedBodyEnds();
    // Treats left selvedge, body and right selvedge as one run, so a marker change across a join
    // counts; the count is capped at the parts' sum so each index stays in range.
    const int32_t total = ClampCount(TotalEnds, left + body + right);
    return DentsOfMarkers(total, [&](int32_t i) -> uint8_t {
        if (i < left) return LeftSelvedgeDentMarkers[static_cast<size_t>(i)];
        if (i < left + body) return DentMarkers[static_cast<size_t>(i - left)];
        return RightSelvedgeDentMarkers[static_cast<size_t>(i - left - body)];
    });
}

int32_t TDM::CountTotalDents() {
    ExtendDentMarkers();
    // Updates BodyEnds as a side effect; the markers are extended first so body ends beyond the
    // denting repeat read copied markers.
    BodyEnds = TotalEnds - LeftSelvedgeEnds - RightSelvedgeEnds;
    const int32_t body = ClampedBodyEnds();
    // Counted wide: a file's empty-dent counts may be anything.
    int64_t dents = 1;
    for (int32_t i = 1; i < body; ++i)
        if (DentMarkers[static_cast<size_t>(i)] != DentMarkers[static_cast<size_t>(i - 1)])
            dents += 1 + int64_t(EmptyDents[static_cast<size_t>(i - 1)]);
    if (LeftSelvedgeEnds > 0) dents += LeftSelvedgeDents();
    // Each selvedge adds its own count, with no comparison of markers at its join with the body.
    if (RightSelvedgeEnds > 0) dents += RightSelvedgeDents();
    // The 64-bit total is clamped into the int32 range.
    return static_cast<int32_t>(std::clamp<int64_t>(dents, INT32_MIN, INT32_MAX));
}

int32_t TDM::CountReedDents(int32_t n) {
    // Counts changes among the first n + 1 markers, and adds every end's empty dents, read
    // cyclically by threading repeat.
    n = ClampCount(n, MaxTableEntries - 1);
    const int32_t repeat = Repeat(ThreadingRepeat);
    int32_t dents = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (DentMarkers[static_cast<size_t>(i + 1)] != DentMarkers[static_cast<size_t>(i)]) ++dents;
        dents += EmptyDents[static_cast<size_t>(i % repeat)];
    }
    return dents;
}

int32_t TDM::CountLeftSelvedgeDents(int32_t n) { return SelvedgeChanges(LeftSelvedgeDentMarkers, n); }
int32_t TDM::CountRightSelvedgeDents(int32_t n) { return SelvedgeChanges(RightSelvedgeDentMarkers, n); }

// Returns ends per dent when every marker run in the denting repeat has the same length, else 999.
// Example: 0 0 1 1 gives 2, 0 0 1 gives 999. Any empty dent in the threading repeat also gives 999
// unless ignoreEmptyDents is set.
int32_t TDM::GetMediumDenting(bool ignoreEmptyDents) {
    constexpr int32_t Irregular = 999;
    if (!ignoreEmptyDents) {
        const int32_t n = ClampCount(ThreadingRepeat, MaxTableEntries);
        for (int32_t i = 0; i < n; ++i)
            if (EmptyDents[static_cast<size_t>(i)] > 0) return Irregular;
    }
    const int32_t n = ClampCount(DentingRepeat, MaxTableEntries);
    if (n < 1) return Irregular;
    int32_t runLength = -1, run = 1;
    // The pass at i == n closes the last run.
    for (int32_t i = 1; i <= n; ++i) {
        if (i < n && DentMarkers[static_cast<size_t>(i)] == DentMarkers[static_cast<size_t>(i - 1)]) {
            ++run;
            continue;
        }
        if (runLength >= 0 && run != runLength) return Irregular;
        runLength = run;
        run = 1;
    }
    return runLength;
}

// ---- picks --------------------------------------------------------------------------------

int32_t CountInsertions(int32_t n) {
    // Pick 0 always counts; later picks count only with flag 0, so n of 1 or less gives 1.
    int32_t insertions = 1;
    for (int32_t k = 1; k < n; ++k)
        if (FlagOfPick(k) == 0) ++insertions;
    return insertions;
}

bool UsesDensityZones() {
    const int32_t n = ClampCount(DensityZoneLength, MaxTableEntries);
    for (int32_t i = 0; i < n; ++i)
        if (PickDensityZone[static_cast<size_t>(i)] != 0) return true;
    return false;
}

int32_t PicksPixelHeight(int32_t n) {
    // Same rule as CountInsertions, summing each counted pick's zone height instead of 1.
    int32_t height = PickPixelHeights[static_cast<size_t>(ZoneOfPick(0))];
    for (int32_t k = 1; k < n; ++k)
        if (FlagOfPick(k) == 0) height += PickPixelHeights[static_cast<size_t>(ZoneOfPick(k))];
    return height;
}

bool PicksAreDoubled() { return picksDoubled; }

bool TDM::DoublePicks(int32_t simulationTarget) {
    // Every doubled length must still fit the tables.
    for (int32_t length : {PicksInRepeat, WeftSequenceLength, PickTableLength, DensityZoneLength})
        if (length < 0 || length > MaxTableEntries / 2) return false;

    // Otherwise the matrix is rebuilt from the undoubled lift plan and keeps the old pick count,
    // while the lift plan is doubled.
    const bool weaveItself = IsJacquard || simulationTarget == 4 || simulationTarget == 5;
    if (weaveItself) {
        DoubleRows(WeaveMatrix);
        if (!IsJacquard) DoubleRows(LiftPlan);
    } else {
        BuildWeaveMatrix();
        DoubleRows(LiftPlan);
    }
    if (IsJacquard) ShaftCount = 0;
    PicksInRepeat *= 2;

    DoubleEntries(WeftSequence, WeftSequenceLength);
    WeftSequenceLength *= 2;
    DoubleEntries(PickFlags, PickTableLength);
    PickTableLength *= 2;
    DoubleEntries(PickDensityZone, DensityZoneLength);
    DensityZoneLength *= 2;
    // Densities double with the picks.
    for (auto& d : WeftDensities) d *= 2;

    // The tails are extended after doubling so they repeat the doubled tables.
    ExtendWeftSequence();
    ExtendPickTable();
    ExtendPickDensityTable();
    picksDoubled = true;
    return true;
}

void TDM::UndoDoublePicks() {
    if (!picksDoubled) return;
    picksDoubled = false;
    // A matrix that was doubled (or rebuilt from a doubled lift plan) has the
    // doubled pick count; one that was not is left as it is.
    if (static_cast<int64_t>(WeaveMatrix.size()) == PicksInRepeat) KeepEvenRows(WeaveMatrix);
    if (static_cast<int64_t>(LiftPlan.size()) == PicksInRepeat) KeepEvenRows(LiftPlan);
    PicksInRepeat /= 2;

    // Lengths are halved first because KeepEvenEntries takes the new length.
    WeftSequenceLength /= 2;
    KeepEvenEntries(WeftSequence, WeftSequenceLength);
    PickTableLength /= 2;
    KeepEvenEntries(PickFlags, PickTableLength);
    DensityZoneLength /= 2;
    KeepEvenEntries(PickDensityZone, DensityZoneLength);
    for (auto& d : WeftDensities) d /= 2;

    ExtendWeftSequence();
    ExtendPickTable();
    ExtendPickDensityTable();
}

// ---- snapshot, reversal, heddles ------------------------------------------------------------

void TDM::SnapshotFabricTables() {
    auto& s = SavedFabricTables;
    s.WarpSequenceLength = WarpSequenceLength;
    s.ThreadingRepeat = ThreadingRepeat;
    s.DentingRepeat = DentingRepeat;
    s.WeftSequenceLength = WeftSequenceLength;
    s.PickTableLength = PickTableLength;
    s.DensityZoneLength = DensityZoneLength;
    s.ShaftCount = ShaftCount;
    s.PicksInRepeat = PicksInRepeat;
    s.WarpYarnCount = WarpYarnCount;
    s.WeftYarnCount = WeftYarnCount;
    s.WarpSequence = WarpSequence;
    s.Threading = Threading;
    s.DentMarkers = DentMarkers;
    s.EmptyDents = EmptyDents;
    s.WeftSequence = WeftSequence;
    s.PickFlags = PickFlags;
    s.PickDensityZone = PickDensityZone;
    // For a Jacquard fabric the saved lift plan keeps its previous contents.
    if (!IsJacquard) s.LiftPlan = LiftPlan;
}

void TDM::ReverseWarpSequence() {
    const size_t n = static_cast<size_t>(ClampCount(TotalEnds, MaxTableEntries));
    // Reverses the first TotalEnds entries, capped at the capacity, not just the repeat.
    std::reverse(WarpSequence.begin(), WarpSequence.begin() + n);
}

void TDM::ReverseThreading() {
    const size_t n = static_cast<size_t>(ClampCount(TotalEnds, MaxTableEntries));
    std::reverse(Threading.begin(), Threading.begin() + n);
    // Markers and empty dents are reversed with the threading so they stay with their ends.
    std::reverse(DentMarkers.begin(), DentMarkers.begin() + n);
    std::reverse(EmptyDents.begin(), EmptyDents.begin() + n);
}

void TDM::CountHeddlesPerShaft() {
    BodyEnds = TotalEnds - LeftSelvedgeEnds - RightSelvedgeEnds;
    HeddlesPerShaft.fill(0);
    auto count = [](int32_t shaft) {
        if (shaft >= 0 && shaft < MaxHeddleShafts) ++HeddlesPerShaft[static_cast<size_t>(shaft)];
    };
    const int32_t repeat = Repeat(ThreadingRepeat);
    const int32_t body = std::max(BodyEnds, 0);
    // Body ends read the threading cyclically; shafts below 0 or at MaxHeddleShafts and above are
    // not counted.
    for (int32_t e = 0; e < body; ++e) count(Threading[static_cast<size_t>(e % repeat)]);
    const int32_t left = ClampCount(LeftSelvedgeEnds, SelvedgeEntries);
    const int32_t right = ClampCount(RightSelvedgeEnds, SelvedgeEntries);
    for (int32_t k = 0; k < left; ++k) count(LeftSelvedgeThreading[static_cast<size_t>(k)]);
    for (int32_t k = 0; k < right; ++k) count(RightSelvedgeThreading[static_cast<size_t>(k)]);
}
