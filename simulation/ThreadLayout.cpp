/*
 * Lays out the warp ends and weft picks of the simulated fabric in pixels. It starts from the
 * per-end tables (yarn slot, dent marker, empty dents after), the pick flags, the density zones
 * and the weft sequence. From these it groups ends into dents and picks into insertions, draws
 * each thread's irregularity, and walks picks down the rows and ends across the columns until the
 * output size plus a 10-pixel margin is covered. CountThreadsNeeded walks the same runs and rows
 * beforehand without drawing any sizes, and TInsertionRows is shared by both walks so their
 * insertion rows agree. LayOutThreads must run its steps in order, because later steps read the
 * groups, sizes and final row of earlier ones; ClearLayout releases what a layout holds.
 */
#include "simulation/ThreadLayout.h"

#include "data/DM.h"
#include "data/Messages.h"
#include "data/Settings.h"
#include "platform/PasRandom.h"
#include "simulation/SimulationGlobals.h"
#include "simulation/YarnGeometry.h"
#include "simulation/YarnStrips.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace simulation {

// Per end, by absolute end number: the warp yarn slot, the dent marker (neighbouring ends with
// equal markers share a dent) and the empty dents after the end; EndEmpty is only read at the last
// end of a dent.
std::array<uint8_t, MaxTableEntries> EndYarn{};
std::array<uint8_t, MaxTableEntries> EndDent{};
std::array<int32_t, MaxTableEntries> EndEmpty{};
// Per yarn slot, the length handed to RandomStart when a picture's start offset is drawn.
std::array<int32_t, data::UsedYarnSlots> WarpPictureLength{};
std::array<int32_t, data::UsedYarnSlots> WeftPictureLength{};

// Where each laid pick and end is drawn, indexed by absolute number; LayOutThreads sizes both to
// MaxTableEntries.
std::vector<TPickPlacement> PickPlacement;
std::vector<TEndPlacement> EndPlacement;
// Size factors in percent; 100 leaves a thread's size unchanged.
std::vector<int32_t> PickIrregularity;
std::vector<int32_t> EndIrregularity;
// Threads placed by the last LayOutThreads, counted from its first pick or end.
int32_t PicksLaid = 0;
int32_t EndsLaid = 0;
std::vector<uint8_t> EndYarns;
std::vector<uint8_t> PickYarns;
std::vector<uint8_t> TuftVariants;
// Called at the end of LayOutThreads when tufts are on; it may be left unset, which skips that
// step.
std::function<void()> BuildTuftData;

namespace {

constexpr int32_t LastTableIndex = MaxTableEntries - 1; // 49,999

// A length of zero or less is taken as 1, so every index maps to 0 instead of dividing by zero.
int32_t Mod(int64_t i, int32_t length) { return static_cast<int32_t>(i % std::max(length, 1)); }
// The tables wrap: pick p reads its flag, zone and weft slot at p modulo each table's length, and
// the zone is clamped to the last one.
uint8_t FlagOf(int64_t p) { return PickFlags[static_cast<size_t>(Mod(p, PickTableLength))]; }
int32_t ZoneOf(int64_t p)
{
    return std::min<int32_t>(PickDensityZone[static_cast<size_t>(Mod(p, DensityZoneLength))], DensityZoneCount - 1);
}
uint8_t WeftSlotOf(int64_t p) { return WeftSequence[static_cast<size_t>(Mod(p, WeftSequenceLength))]; }

// Gives 0 for a missing or empty picture; the height's sign is dropped.
int32_t PictureWidth(const std::unique_ptr<data::TDibImage>& p) { return p && p->HasImage() ? p->GetWidth() : 0; }
int32_t PictureHeight(const std::unique_ptr<data::TDibImage>& p)
{
    return p && p->HasImage() ? std::abs(p->GetHeight()) : 0;
}

// Irregularity of a yarn as a size factor in percent: Random(2r) + 100 − r.
int32_t DrawIrregularity(const data::TParamYarnImage& Yarn)
{
    // For example, irregularity 15 gives 85 plus a draw of Random(30).
    const int32_t r = std::clamp(Yarn.Irregularity, 0, 100);
    return platform::Random(2 * r) + 100 - r;
}

// Where insertions start down the picture. The rows of a new insertion do not
// depend on the sizes drawn inside the previous one, so the driver's capacity
// check and the layout walk the same rows.
struct TInsertionRows {
    // Zones and Precise are read once, when the walker is made. LastRow and LastInsertion hold the
    // row and first pick of the previous insertion, whose zone sets the next step. ZoneStart and
    // Count anchor the precise mode.
    bool Zones = UsesDensityZones();
    bool Precise = data::PreciseDensities;
    int64_t LastRow = 0;
    int64_t LastInsertion = 0;
    int64_t Insertions = 0;
    long double ZoneStart = 0;
    int64_t Count = 0;

    explicit TInsertionRows(int64_t First) : LastInsertion(First) {}

    // Pick P starts a new insertion (Insertions already counts the insertion heads passed).
    int64_t Next(int64_t P, int64_t First)
    {
        int64_t row;
        // Without zones every insertion has the same height, so the row is the number of heads
        // passed times that height.
        if (!Zones) {
            row = Insertions * PickPixelHeights[0];
        } else {
            const int32_t z = ZoneOf(LastInsertion);
            // The previous insertion's zone height is added to its row, so any rounding in the
            // heights accumulates.
            if (!Precise) {
                row = LastRow + PickPixelHeights[static_cast<size_t>(z)];
            } else if (z == 0 || LastInsertion == First) {
                row = LastRow + PickPixelHeights[static_cast<size_t>(z)];
                ZoneStart = static_cast<long double>(row);
                Count = 1;
            } else {
                row = std::llrint(static_cast<long double>(Count) * ExactPickPixelHeights[static_cast<size_t>(z)] + ZoneStart);
                ++Count;
            }
        }
        // P's zone sets the step of the next call.
        LastRow = row;
        LastInsertion = P;
        return row;
    }
};

// Runs of equal entries found once: for every index the first and last index
// of its run (within 0 .. Count − 1).
template <typename Same>
void FindRuns(int32_t Count, Same same, std::vector<int32_t>& Start, std::vector<int32_t>& End)
{
    // Two passes keep this linear: the forward pass takes the start of the previous index when it
    // matches, the backward pass the end of the next. Markers 5, 5, 7 give starts 0, 0, 2 and ends
    // 1, 1, 2.
    Start.assign(static_cast<size_t>(Count), 0);
    End.assign(static_cast<size_t>(Count), 0);
    for (int32_t i = 0; i < Count; ++i)
        Start[static_cast<size_t>(i)] = (i > 0 && same(i - 1, i)) ? Start[static_cast<size_t>(i - 1)] : i;
    for (int32_t i = Count - 1; i >= 0; --i)
        End[static_cast<size_t>(i)] = (i + 1 < Count && same(i, i + 1)) ? End[static_cast<size_t>(i + 1)] : i;
}

// Only the first missing yarn picture of a layout is reported; LayOutThreads clears the flag when
// it starts.
bool fadeMessageShown = false;

void ShowOutOfRange(int32_t Slot, int32_t Index)
{
    if (fadeMessageShown)
        return;
    fadeMessageShown = true;
    data::ShowMsg("Fil en cours " + std::to_string(Slot) + " zone " + std::to_string(Index) + " hors limite !");
}

} // namespace

// For example, First 100 gives 49,899; a negative First counts as 0, and a First at or past the
// last index gives 0.
int32_t LayoutCapacity(int32_t First) { return std::max(LastTableIndex - std::max(First, 0), 0); }

// Counts the ends and picks needed to cover Width by Height plus the same 10-pixel margin the
// layout walks. A dent or insertion that reaches past the edge counts only as many threads as
// pixels remain.
void CountThreadsNeeded(int64_t Width, int64_t Height, int64_t& Ends, int64_t& Picks)
{
    const int64_t cap = MaxTableEntries;
    // Ends: dent by dent while the dent starts inside the width.
    Ends = 0;
    {
        int64_t e = std::max(FirstEnd, 0);
        int64_t dents = 0;
        int64_t column = 0;
        // Each pass takes one dent, the run of ends sharing e's marker. After a full dent the
        // column jumps to the dent grid, counting the empty dents after its last end: with
        // DentPixelWidth 20 and EndEmpty 1, the next dent starts at column 40.
        while (column < Width + 10 && e < cap) {
            int64_t last = e;
            while (last + 1 < cap && EndDent[static_cast<size_t>(last + 1)] == EndDent[static_cast<size_t>(e)])
                ++last;
            // Every end advances the column by at least one pixel.
            const int64_t run = std::min(last - e + 1, Width + 10 - column);
            Ends += run;
            if (run < last - e + 1)
                break;
            dents += 1 + EndEmpty[static_cast<size_t>(last)];
            column = dents * DentPixelWidth;
            e = last + 1;
        }
        // Running out of table entries raises the count to at least the table size, which
        // LayoutCapacity can never reach.
        if (column < Width + 10 && e >= cap)
            Ends = std::max<int64_t>(Ends, cap); // runs out of the tables
    }
    // Picks: insertion by insertion while the insertion starts inside the height.
    Picks = 0;
    {
        const int64_t first = std::max(FirstPick, 0);
        TInsertionRows rows(first);
        int64_t p = first;
        int64_t row = 0;
        // Each pass takes one insertion, the pick at p and the flag-1 picks after it. Its next row
        // comes from TInsertionRows exactly as in the layout's pick walk.
        while (row < Height + 10 && p < cap) {
            int64_t last = p;
            while (last + 1 < cap && FlagOf(last + 1) == 1)
                ++last;
            const int64_t run = std::min(last - p + 1, Height + 10 - row);
            Picks += run;
            if (run < last - p + 1)
                break;
            // Insertion heads passed: the walk counts a pick of flag 0 when it leaves it.
            for (int64_t q = p; q <= last; ++q)
                if (FlagOf(q) == 0)
                    ++rows.Insertions;
            p = last + 1;
            row = rows.Next(p, first);
        }
        if (row < Height + 10 && p >= cap)
            Picks = std::max<int64_t>(Picks, cap);
    }
}

// shrink_to_fit releases the large per-entry tables' memory, not only their contents; the yarn
// copies and tuft variants keep their capacity.
void ClearLayout()
{
    PickPlacement.clear();
    PickPlacement.shrink_to_fit();
    EndPlacement.clear();
    EndPlacement.shrink_to_fit();
    PickIrregularity.clear();
    PickIrregularity.shrink_to_fit();
    EndIrregularity.clear();
    EndIrregularity.shrink_to_fit();
    PickGeometry.clear();
    PickGeometry.shrink_to_fit();
    EndGeometry.clear();
    EndGeometry.shrink_to_fit();
    InsertionGroups.clear();
    InsertionGroups.shrink_to_fit();
    DentEnds.clear();
    DentEnds.shrink_to_fit();
    EndYarns.clear();
    PickYarns.clear();
    TuftVariants.clear();
    BandWeave.Clear();
}

// Irregularities of picks are drawn before those of ends, and tuft variants after both, all from
// platform::Random, so reordering the steps changes which draw each thread gets.
void LayOutThreads(TDM& Dm)
{
    // Clamping keeps firstPick + k and firstEnd + k inside the tables sized in step 1.
    const int32_t firstPick = std::clamp(FirstPick, 0, LastTableIndex);
    const int32_t firstEnd = std::clamp(FirstEnd, 0, LastTableIndex);
    fadeMessageShown = false;
    ResetGroupSpareWarning();

    // 1. Sizes.
    const size_t pickEntries = static_cast<size_t>(firstPick) + MaxTableEntries;
    const size_t endEntries = static_cast<size_t>(firstEnd) + MaxTableEntries;
    PickGeometry.assign(pickEntries, TYarnGeometry{});
    InsertionGroups.assign(pickEntries, TParamDent{});
    PickIrregularity.assign(pickEntries, 100);
    EndGeometry.assign(endEntries, TYarnGeometry{});
    DentEnds.assign(endEntries, TParamDent{});
    EndIrregularity.assign(endEntries, 100);
    PickPlacement.assign(MaxTableEntries, TPickPlacement{});
    EndPlacement.assign(MaxTableEntries, TEndPlacement{});

    // 2. Picks: the picks of each one's insertion and its irregularity. The
    // flag-1 runs before and after every pick are counted once.
    {
        const int32_t count = static_cast<int32_t>(pickEntries);
        // after[p] counts the flag-1 picks directly after p, and before[p] those directly before
        // it. The spare zero entry of after keeps after[p + 1] valid at the last pick.
        std::vector<int32_t> after(static_cast<size_t>(count) + 1, 0), before(static_cast<size_t>(count), 0);
        for (int32_t p = count - 1; p >= 0; --p)
            after[static_cast<size_t>(p)] = FlagOf(p + 1) == 1 ? 1 + after[static_cast<size_t>(p) + 1] : 0;
        for (int32_t p = 1; p < count; ++p)
            before[static_cast<size_t>(p)] = FlagOf(p - 1) == 1 ? 1 + before[static_cast<size_t>(p - 1)] : 0;
        for (int32_t k = 0; k < MaxTableEntries; ++k) {
            const int32_t p = firstPick + k;
            // Scale is the size of the pick's insertion. With flags 0, 1, 1, 0 from pick 0, pick 0
            // gets 1 + 2, pick 1 gets 1 + 1 + 1 + 0 and pick 2 gets 1 + 0 + 1 + 1, each 3.
            int32_t scale = 1 + after[static_cast<size_t>(p)];
            if (FlagOf(p) == 1 && p > 0)
                scale += 1 + before[static_cast<size_t>(p)];
            PickGeometry[static_cast<size_t>(p)].Scale = scale;
            PickIrregularity[static_cast<size_t>(p)] = DrawIrregularity(data::WeftYarns[CurrentWeftColourway][WeftSlotOf(p)]);
        }
    }

    // 3. Ends: the ends of each one's dent marker run and its irregularity.
    {
        std::vector<int32_t> start, end;
        // The runs are found from index 0, so a dent that begins before firstEnd still counts its
        // earlier ends in Scale.
        FindRuns(MaxTableEntries, [](int32_t a, int32_t b) { return EndDent[static_cast<size_t>(a)] == EndDent[static_cast<size_t>(b)]; },
                 start, end);
        for (int32_t e = firstEnd; e < MaxTableEntries; ++e) {
            EndGeometry[static_cast<size_t>(e)].Scale = end[static_cast<size_t>(e)] - start[static_cast<size_t>(e)] + 1;
            EndIrregularity[static_cast<size_t>(e)] = DrawIrregularity(data::WarpYarns[CurrentWarpColourway][EndYarn[static_cast<size_t>(e)]]);
        }
    }

    // 4. Dents: the ends of each dent; empty dents leave their lists empty.
    int32_t dentWalkEnd = firstEnd; // ends below it have their dent
    {
        // d is the dent number; before each dent but the first it skips the empty dents noted on
        // the previous dent's last end. If ends 0 and 1 share a marker and EndEmpty[1] is 2, they
        // form dent 0, dents 1 and 2 stay empty, and end 2 opens dent 3.
        int64_t d = 0;
        int32_t e = firstEnd;
        while (e < LastTableIndex && d < LastTableIndex) {
            if (e > firstEnd)
                d += EndEmpty[static_cast<size_t>(e - 1)];
            if (d >= LastTableIndex)
                break;
            auto& list = DentEnds[static_cast<size_t>(d)].Members;
            const uint8_t marker = EndDent[static_cast<size_t>(e)];
            do {
                list.push_back(e);
                EndGeometry[static_cast<size_t>(e)].Group = static_cast<int32_t>(d);
                ++e;
            } while (e < LastTableIndex && EndDent[static_cast<size_t>(e)] == marker);
            ++d;
        }
        // Ends from dentWalkEnd on have no dent group, so step 7 stops before them.
        dentWalkEnd = e;
    }

    // 5. Insertions: each pick of flag 0 starts one, the picks of flag 1 join it.
    int32_t groupWalkEnd = firstPick;
    {
        // Each pass opens an insertion at p whatever its flag, so a flag-1 pick at firstPick still
        // heads a group; limit works out to the last table index.
        int32_t g = 0;
        int32_t p = firstPick;
        const int32_t limit = firstPick + LayoutCapacity(firstPick);
        while (p < limit) {
            auto& list = InsertionGroups[static_cast<size_t>(g)].Members;
            do {
                list.push_back(p);
                PickGeometry[static_cast<size_t>(p)].Group = g;
                ++p;
            } while (p < limit && FlagOf(p) == 1);
            ++g;
        }
        groupWalkEnd = p;
    }

    // 6. Pick rows.
    int64_t row = 0;
    {
        const int32_t limit = std::min(groupWalkEnd, LastTableIndex);
        TInsertionRows rows(firstPick);
        int32_t band = 0;
        const int32_t bandEntries = static_cast<int32_t>(BandFirstPick.size());
        if (bandEntries > 0)
            BandFirstPick[0] = firstPick;
        int32_t cachedGroup = -1, cachedScale = 0;
        int64_t cachedTotal = 0;
        int32_t p = firstPick;
        // The walk stops once the rows cover the output height plus 10 pixels, or when the grouped
        // picks run out.
        while (row < OutputHeight + 10 && p < limit) {
            TYarnGeometry& g = PickGeometry[static_cast<size_t>(p)];
            int32_t y = WeftSlotOf(p);
            // Slot 255 is read as slot 0 without a message; any other slot without a scaled
            // picture is reported once and also falls back to 0.
            if (y == 255)
                y = 0;
            if (y >= data::UsedYarnSlots || !ScaledWeftPictures[static_cast<size_t>(y)]) {
                ShowOutOfRange(y, p);
                y = 0;
            }
            const auto& picture = ScaledWeftPictures[static_cast<size_t>(y)];
            const int32_t height = PictureHeight(picture);
            const int32_t offset = RandomStart(WeftPictureLength[static_cast<size_t>(y)], false);
            // The insertion's total height is summed once per group and scale and reused by its
            // consecutive picks. Heights 40 and 30 at irregularities 110 and 90 give 44 + 27 = 71.
            if (g.Group != cachedGroup || g.Scale != cachedScale) {
                cachedGroup = g.Group;
                cachedScale = g.Scale;
                cachedTotal = 0;
                const auto& members = InsertionGroups[static_cast<size_t>(g.Group)].Members;
                const size_t n = std::min(members.size(), static_cast<size_t>(std::max(g.Scale, 0)));
                for (size_t i = 0; i < n; ++i) {
                    const int32_t q = members[i];
                    int32_t qy = WeftSlotOf(q);
                    if (qy == 255 || qy >= data::UsedYarnSlots || !ScaledWeftPictures[static_cast<size_t>(qy)])
                        qy = 0;
                    cachedTotal += static_cast<int64_t>(PictureHeight(ScaledWeftPictures[static_cast<size_t>(qy)])) *
                                   PickIrregularity[static_cast<size_t>(q)] / 100;
                }
            }
            const int32_t insertionHeight = PickPixelHeights[static_cast<size_t>(ZoneOf(p))];
            const int32_t own = static_cast<int32_t>(static_cast<int64_t>(height) * PickIrregularity[static_cast<size_t>(p)] / 100);
            SetPickGeometry(g, own, static_cast<int32_t>(std::min<int64_t>(cachedTotal, INT32_MAX)), insertionHeight);
            // A size below 1% of the picture height, or a picture without height, becomes 1; with
            // a 300-pixel picture, any size of 2 or less is set to 1.
            if (height <= 0 || static_cast<double>(g.Size) / height < 0.01)
                g.Size = 1;
            PickPlacement[static_cast<size_t>(p)] = {offset, static_cast<int32_t>(row + (g.Gap >> 1)), g.Size, y};
            SetGroupSpare(p, insertionHeight, false);

            ++p;
            // A head is counted in Insertions as the walk leaves it, as CountThreadsNeeded does. A
            // following flag-1 pick stacks under this one; any other pick starts a new insertion
            // at the row TInsertionRows gives.
            if (FlagOf(p - 1) == 0)
                ++rows.Insertions;
            if (FlagOf(p) == 1)
                row += static_cast<int64_t>(g.Size) + g.Gap;
            else
                row = rows.Next(p, firstPick);

            // Bands: every band boundary the rows have passed.
            while (band + 1 < bandEntries && (band + 1) * BandRows < row) {
                // The pick that crosses a boundary is listed in both bands. With BandRows 100,
                // pick 7 taking the row from 95 to 105 sets band 0's last to 8 and band 1's first
                // to 7.
                BandLastPick[static_cast<size_t>(band)] = p;
                ++band;
                BandFirstPick[static_cast<size_t>(band)] = p - 1;
            }
        }
        // Bands the rows never reached end where the walk stopped, and bands after the current one
        // start one pick before it, never below firstPick.
        for (int32_t b = band; b < bandEntries; ++b) {
            BandLastPick[static_cast<size_t>(b)] = p;
            if (b > band)
                BandFirstPick[static_cast<size_t>(b)] = std::max(p - 1, firstPick);
        }
        PicksLaid = p - firstPick;
    }

    // 7. End columns.
    {
        const int32_t limit = std::min(dentWalkEnd, LastTableIndex);
        // The flip passed to RandomStart is the parity of the row where the pick walk stopped, so
        // step 6 must run first.
        const bool flip = (row & 1) != 0;
        int64_t column = 0;
        int64_t dents = 0;
        int32_t cachedGroup = -1;
        int64_t cachedTotal = 0;
        int32_t e = firstEnd;
        while (column < OutputWidth + 10 && e < limit) {
            // With separators, end 0 starts SeparatorPixels in, and the first end of each later
            // dent starts SeparatorPixels past the dent's grid column.
            if (SeparatorPixels * 2 >= 1) {
                if (e == 0)
                    column = SeparatorPixels;
                else if (EndDent[static_cast<size_t>(e)] != EndDent[static_cast<size_t>(e - 1)])
                    column += SeparatorPixels;
            }
            TYarnGeometry& g = EndGeometry[static_cast<size_t>(e)];
            int32_t y = EndYarn[static_cast<size_t>(e)];
            if (y >= data::UsedYarnSlots || !ScaledWarpPictures[static_cast<size_t>(y)]) {
                ShowOutOfRange(y, e);
                y = 0;
            }
            const int32_t width = PictureWidth(ScaledWarpPictures[static_cast<size_t>(y)]);
            const int32_t offset = RandomStart(WarpPictureLength[static_cast<size_t>(y)], flip);
            // The dent's total width is summed as in step 6 but cached by dent alone.
            if (g.Group != cachedGroup) {
                cachedGroup = g.Group;
                cachedTotal = 0;
                const auto& members = DentEnds[static_cast<size_t>(g.Group)].Members;
                const size_t n = std::min(members.size(), static_cast<size_t>(std::max(g.Scale, 0)));
                for (size_t i = 0; i < n; ++i) {
                    const int32_t q = members[i];
                    int32_t qy = EndYarn[static_cast<size_t>(q)];
                    if (qy >= data::UsedYarnSlots || !ScaledWarpPictures[static_cast<size_t>(qy)])
                        qy = 0;
                    cachedTotal += static_cast<int64_t>(PictureWidth(ScaledWarpPictures[static_cast<size_t>(qy)])) *
                                   EndIrregularity[static_cast<size_t>(q)] / 100;
                }
            }
            const int32_t own = static_cast<int32_t>(static_cast<int64_t>(width) * EndIrregularity[static_cast<size_t>(e)] / 100);
            SetEndGeometry(g, own, static_cast<int32_t>(std::min<int64_t>(cachedTotal, INT32_MAX)), 2 * SeparatorPixels,
                           DentPixelWidth);
            if (width <= 0 || static_cast<double>(g.Size) / width < 0.01)
                g.Size = 1;
            EndPlacement[static_cast<size_t>(e)] = {offset, static_cast<int32_t>(column + (g.Gap >> 1)),
                                                    static_cast<int32_t>(column + (g.Gap2 >> 1) - SeparatorPixels),
                                                    g.Size, g.Size, y};
            SetGroupSpare(e, DentPixelWidth, true);

            ++e;
            // A change of dent snaps the column back to the dent grid, so sizes and gaps inside
            // one dent never carry into the next. Inside a dent, ends follow each other by size
            // plus gap.
            if (EndDent[static_cast<size_t>(e)] != EndDent[static_cast<size_t>(e - 1)]) {
                dents += 1 + EndEmpty[static_cast<size_t>(e - 1)];
                column = dents * DentPixelWidth;
            } else {
                column += static_cast<int64_t>(g.Size) + g.Gap;
            }
        }
        EndsLaid = e - firstEnd;
    }

    // 8. Tuft variants, from the system generator.
    if (TuftsEnabled) {
        // Makes 100 × 100 variants, each a draw of Random(10).
        TuftVariants.resize(100 * 100);
        for (auto& v : TuftVariants)
            v = static_cast<uint8_t>(platform::Random(10));
    }

    // 9. The band weave and the yarns of the ends and picks laid.
    Dm.BuildBandWeave(EndsLaid + firstEnd + 1, PicksLaid + PicksInRepeat + firstPick + 1, data::NeedleLoom);
    EndYarns.assign(static_cast<size_t>(EndsLaid + firstEnd + 1), 0);
    for (size_t i = 0; i < EndYarns.size() && i < EndYarn.size(); ++i)
        EndYarns[i] = EndYarn[i];
    // PickYarns spans the laid picks plus one whole weft sequence, with the same wrap as
    // WeftSlotOf; a negative sequence length adds nothing.
    PickYarns.assign(static_cast<size_t>(PicksLaid) + static_cast<size_t>(std::max(WeftSequenceLength, 0)) +
                         static_cast<size_t>(firstPick) + 1,
                     0);
    for (size_t i = 0; i < PickYarns.size(); ++i)
        PickYarns[i] = WeftSlotOf(static_cast<int64_t>(i));

    // 10. The tufts' stamps and map.
    if (TuftsEnabled && BuildTuftData)
        BuildTuftData();
}

} // namespace simulation
