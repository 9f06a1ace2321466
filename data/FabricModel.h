#pragma once
// The fabric model: the woven construction that the simulation renders.
//
// It is unit-level state of the data side (beside TDM), not an object. Every
// per-end and per-pick table holds its repeat in its first entries and is then
// extended cyclically to MaxTableEntries, so that the renderer can index any end
// or pick below that bound directly. The operations on the model are members of
// TDM (declared in data/DM.h, section "fabric model", defined in
// simulation/FabricModel.cpp) or the free routines declared below.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Capacity of every per-end and per-pick table.
constexpr int32_t MaxTableEntries = 50000;
// Capacity of every selvedge table.
constexpr int32_t SelvedgeEntries = 1001;
// Density zones.
constexpr int32_t DensityZoneCount = 16;
// Shafts counted by TDM::CountHeddlesPerShaft.
constexpr int32_t MaxHeddleShafts = 256;
// Longest repeat RepeatLcm gives.
constexpr int32_t MaxCommonRepeat = 49999;

class TDM;

// A dynamic array of dynamic arrays of bytes, indexed [row][column].
using TMatrix = std::vector<std::vector<uint8_t>>;

// The weave of the band being rendered: Picks() × Ends() cells, 1 (non-zero)
// where the weft covers the end, 0 where the end covers the weft.
//
// Every row of a band is one of a few distinct patterns (one per pick of the
// weave repeat, plus an all-zero row for picks without weft), and every column
// repeats with the weave (or, on a needle loom, with the whole warp). The band
// therefore keeps the patterns once and maps each pick to its pattern and each
// end to its column in the pattern: the memory grows with the repeats and the
// band's length, never with picks × ends. Cells outside the band read 0.
class TBandWeave {
public:
    class TRow {
    public:
        uint8_t operator[](int32_t end) const {
            return (end >= 0 && end < ends_) ? pattern_[columns_[end]] : 0;
        }
    private:
        friend class TBandWeave;
        TRow(const uint8_t* pattern, const int32_t* columns, int32_t ends)
            : pattern_(pattern), columns_(columns), ends_(ends) {}
        const uint8_t* pattern_;
        const int32_t* columns_;
        int32_t ends_;
    };

    int32_t Picks() const { return static_cast<int32_t>(patternOfPick_.size()); }
    int32_t Ends() const { return static_cast<int32_t>(column_.size()); }
    bool Empty() const { return patternOfPick_.empty() || column_.empty(); }
    void Clear();

    TRow operator[](int32_t pick) const {
        if (pick < 0 || pick >= Picks()) return TRow(nullptr, nullptr, 0);
        const size_t pattern = static_cast<size_t>(patternOfPick_[static_cast<size_t>(pick)]);
        return TRow(patterns_.data() + pattern * patternWidth_, column_.data(), Ends());
    }
    uint8_t Cell(int32_t pick, int32_t end) const { return (*this)[pick][end]; }

    // Bytes held, for measurements.
    size_t MemoryBytes() const;

private:
    friend class TDM;  // TDM::BuildBandWeave fills it
    std::vector<uint8_t> patterns_;       // distinct rows of patternWidth_ bytes; row 0 is all zero
    size_t patternWidth_ = 0;
    std::vector<int32_t> patternOfPick_;  // per pick: its row in patterns_
    std::vector<int32_t> column_;         // per end: its column in a row
};

// ---- repeat lengths and counts --------------------------------------------
extern int32_t PicksInRepeat;        // rows of WeaveMatrix and LiftPlan
extern int32_t ThreadingRepeat;      // columns of WeaveMatrix, entries of the threading repeat
extern int32_t ShaftCount;           // columns of LiftPlan (dobby)
extern int32_t DentingRepeat;        // given entries of DentMarkers and EmptyDents
extern int32_t WarpSequenceLength;
extern int32_t WeftSequenceLength;
extern int32_t PickTableLength;      // repeat of PickFlags
extern int32_t DensityZoneLength;    // repeat of PickDensityZone
extern int32_t TotalEnds;            // all ends of the width, selvedges included
extern int32_t BodyEnds;             // TotalEnds minus both selvedges
extern int32_t LeftSelvedgeEnds;
extern int32_t RightSelvedgeEnds;
extern int32_t WarpYarnCount;        // warp yarns in use (at most 16)
extern int32_t WeftYarnCount;        // weft yarns in use (at most 16)
extern int32_t ColourwayCount;       // colourways stored (at most 100)
extern int32_t CurrentWarpColourway;
extern int32_t CurrentWeftColourway;
extern int32_t CurrentColourway;     // colourway chosen for the article
extern bool IsJacquard;              // the weave is given as WeaveMatrix, not threading × lift plan

// ---- per-end tables ----------------------------------------------------------
extern std::array<uint8_t, MaxTableEntries> WarpSequence;  // warp yarn slot of each end
extern std::array<int32_t, MaxTableEntries> Threading;     // shaft of each end, -1 = no shaft
extern std::array<uint8_t, MaxTableEntries> DentMarkers;   // a change of marker starts a new dent
extern std::array<int32_t, MaxTableEntries> EmptyDents;    // empty dents after this end's dent

// ---- per-pick tables ---------------------------------------------------------
extern std::array<uint8_t, MaxTableEntries> WeftSequence;    // weft yarn slot, 255 = no weft
extern std::array<uint8_t, MaxTableEntries> PickFlags;       // 1 = same insertion as the previous pick
extern std::array<uint8_t, MaxTableEntries> PickDensityZone; // density zone 0..15

// ---- weave -------------------------------------------------------------------
extern TMatrix LiftPlan;     // [PicksInRepeat][ShaftCount], 1 = the shaft's ends lie under the weft
extern TMatrix WeaveMatrix;  // [PicksInRepeat][ThreadingRepeat], 1 = the weft covers the end
extern TBandWeave BandWeave; // the weave of the band being rendered

// ---- selvedges -----------------------------------------------------------------
extern std::array<int32_t, SelvedgeEntries> LeftSelvedgeThreading;
extern std::array<int32_t, SelvedgeEntries> RightSelvedgeThreading;
extern std::array<uint8_t, SelvedgeEntries> LeftSelvedgeDentMarkers;
extern std::array<uint8_t, SelvedgeEntries> RightSelvedgeDentMarkers;
extern std::array<uint8_t, SelvedgeEntries> LeftSelvedgeYarns;
extern std::array<uint8_t, SelvedgeEntries> RightSelvedgeYarns;

// ---- reed and densities (centimetres, per centimetre) ----------------------------
extern long double ReedSpace;            // width of the warp in the reed
extern long double ReedNumber;           // dents per centimetre
extern int32_t Dents;                    // round(ReedNumber × ReedSpace)
extern long double RawWidth;             // width off the loom
extern long double FinishedWidth;
extern int32_t Denting;                  // ends per dent as entered
extern long double WarpDensity;          // warp density entered
extern long double WarpFinishedDensity;  // TotalEnds / FinishedWidth
extern std::array<long double, DensityZoneCount> WeftDensities;          // insertions per cm on the loom
extern long double WeftShrinkage;        // percent
extern std::array<long double, DensityZoneCount> WeftFinishedDensities;  // finished picks per cm
extern long double WeftFinishedDensity;  // average over the pick repeat

// Thickness of the reed wire, 0 to 100.
extern long double Separator;

// Yarns that take the sine waves, per warp and weft slot.
extern std::array<bool, 32> SineWarpYarns;
extern std::array<bool, 32> SineWeftYarns;

// ---- pile tufts stored with the model -------------------------------------------
extern bool TuftsEnabled;
extern std::vector<uint8_t> TuftPicks;    // cyclic: a pick carries tufts when its entry is not 0
extern std::vector<uint8_t> TuftEndRuns;  // cyclic: a non-zero entry ends a run of picks
extern std::vector<uint8_t> TuftKinds;    // cyclic: tuft kind 0..9 of each pick
extern std::array<long double, 16> TuftLengths;  // tuft length of each kind

// ---- values set by the simulation driver and read here ------------------------------
// Pixels of one pick in each density zone.
extern std::array<int32_t, DensityZoneCount> PickPixelHeights;

// ---- values set by the yarn picture builder and read by the simulation driver ---------
// Zoom of the main window as a factor (1.0 = 100 %): YarnZoomPercent / 100,
// set whenever the yarn picture builder computes its scale.
extern double SimulationZoom;

// ---- report counts ------------------------------------------------------------------
// Heddles on each shaft, filled by TDM::CountHeddlesPerShaft.
extern std::array<int32_t, MaxHeddleShafts> HeddlesPerShaft;

// ---- saved copies (TDM::SnapshotFabricTables) ------------------------------------------
struct TFabricSnapshot {
    int32_t WarpSequenceLength = 0, ThreadingRepeat = 0, DentingRepeat = 0,
            WeftSequenceLength = 0, PickTableLength = 0, DensityZoneLength = 0,
            ShaftCount = 0, PicksInRepeat = 0, WarpYarnCount = 0, WeftYarnCount = 0;
    std::array<uint8_t, MaxTableEntries> WarpSequence{};
    std::array<int32_t, MaxTableEntries> Threading{};
    std::array<uint8_t, MaxTableEntries> DentMarkers{};
    std::array<int32_t, MaxTableEntries> EmptyDents{};
    std::array<uint8_t, MaxTableEntries> WeftSequence{};
    std::array<uint8_t, MaxTableEntries> PickFlags{};
    std::array<uint8_t, MaxTableEntries> PickDensityZone{};
    TMatrix LiftPlan;
};
extern TFabricSnapshot SavedFabricTables;

// ---- free routines of the model ---------------------------------------------------------

// Common repeat of two lengths, at most MaxCommonRepeat. Lengths below 1 count as 1.
int32_t RepeatLcm(int32_t a, int32_t b);

// max(PicksInRepeat, WeftSequenceLength) and max(ThreadingRepeat, WarpSequenceLength),
// each clamped to 400..800.
int32_t ClampedPickRepeat();
int32_t ClampedEndRepeat();

// Width in centimetres of the end repeat in the reed; height in centimetres of the pick repeat.
long double WarpRepeatWidth();
long double WeftRepeatHeight();

// Dents taken by the first n body ends, empty dents not counted (n <= 1 gives 1).
int32_t CountDents(int32_t n);
// Dents across the whole width (left selvedge, body, right selvedge), empty dents not counted.
int32_t CountAllDents();
// Dents of the whole left or right selvedge, 0 when it has no ends.
int32_t LeftSelvedgeDents();
int32_t RightSelvedgeDents();

// Insertions among the first n picks; the first pick always counts.
int32_t CountInsertions(int32_t n);
// True when some pick of the zone repeat lies in a zone other than 0.
bool UsesDensityZones();
// Sum of the per-zone pick heights (PickPixelHeights) over the insertions among the first n picks.
int32_t PicksPixelHeight(int32_t n);

// True between a TDM::DoublePicks that doubled the picks and the TDM::UndoDoublePicks
// that restores them.
bool PicksAreDoubled();
