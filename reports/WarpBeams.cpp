/*
 * Gives the beam a warp yarn lies on and that beam's drawing colour, counts ends by beam from the
 * shared weaving tables, and keeps a snapshot of the four per-end tables. The counters only read
 * the globals; the keeper copies the tables when it is built and writes them back when it is
 * destroyed.
 */
#include "reports/WarpBeams.h"

#include "data/FabricFile.h"
#include "data/FabricModel.h"
#include "data/LabChart.h"
#include "data/Settings.h"
#include "data/WeavingIndices.h"
#include "reports/FRx_Tables.h"

#include <algorithm>

namespace reports {

int32_t WarpYarnBeam(int32_t Slot)
{
    // A negative or too-large slot falls back to beam 0 rather than indexing outside the table.
    if (Slot < 0 || Slot >= int32_t(data::WarpYarnBeams.size()))
        return 0;
    return data::WarpYarnBeams[size_t(Slot)];
}

QColor BeamColour(int32_t Beam)
{
    // Beam 0, negative beams and beams past the table all get black, so entry 0 of BeamColors is
    // never read.
    if (Beam <= 0 || Beam >= int32_t(data::BeamColors.size()))
        return QColor(Qt::black);
    const imaging::TPalEntry& e = data::BeamColors[size_t(Beam)];
    return QColor(e.Red, e.Green, e.Blue);
}

int32_t CountMainBeamEnds() { return CountRepeatBeamEnds(0); }

int32_t CountExtraBeamEnds()
{
    // The length is clamped to 0 .. MaxTableEntries, so a negative or oversized length cannot
    // index outside WarpSequence.
    const int32_t n = std::clamp(WarpSequenceLength, 0, MaxTableEntries);
    int32_t count = 0;
    for (int32_t e = 0; e < n; ++e)
        count += WarpYarnBeam(WarpSequence[size_t(e)]) != 0;
    return count;
}

namespace {

int32_t WidthBeamEnds(int32_t Beam, bool Selvedges)
{
    // Sums the body ends of every yarn slot on Beam, plus its selvedge ends when Selvedges is set,
    // then truncates the total to int32_t.
    long double ends = 0;
    for (int32_t slot = 0; slot < int32_t(data::WarpYarnBeams.size()); ++slot)
        if (WarpYarnBeam(slot) == Beam)
            ends += data::CountBodyEndsOfYarn(slot) + (Selvedges ? data::CountSelvedgeEndsOfYarn(slot) : 0);
    return int32_t(ends);
}

} // namespace

int32_t CountWidthMainBeamEnds() { return WidthBeamEnds(0, true); }
int32_t CountWidthSecondBeamEnds() { return WidthBeamEnds(1, true); }
// Selvedge ends are added only when the selvedges are not independent.
int32_t CountWidthMainBeamEndsLessSelvedges() { return WidthBeamEnds(0, !data::SelvedgesIndependent); }

struct TEndTablesKeeper::TCopy {
    std::array<uint8_t, MaxTableEntries> WarpSequence;
    std::array<int32_t, MaxTableEntries> Threading;
    std::array<uint8_t, MaxTableEntries> DentMarkers;
    std::array<int32_t, MaxTableEntries> EmptyDents;
};

TEndTablesKeeper::TEndTablesKeeper()
    : FCopy(new TCopy{::WarpSequence, ::Threading, ::DentMarkers, ::EmptyDents})
{
}

TEndTablesKeeper::~TEndTablesKeeper()
{
    ::WarpSequence = FCopy->WarpSequence;
    ::Threading = FCopy->Threading;
    ::DentMarkers = FCopy->DentMarkers;
    ::EmptyDents = FCopy->EmptyDents;
}

} // namespace reports
