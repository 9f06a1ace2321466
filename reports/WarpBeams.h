#pragma once
// The warp by beams as the pattern pictures of the report run show it: the
// beam and beam colour of a warp yarn, the four counters of ends by beam,
// and the keeper that gives the per-end tables back after a picture has
// reversed or extended them.

#include <QColor>

#include <array>
#include <cstdint>
#include <memory>

namespace reports {

// The beam of warp yarn Slot (its WarpYarnBeams entry, 0 = main beam; 0 for
// a slot outside the table).
int32_t WarpYarnBeam(int32_t Slot);
// The colour of Beam in the report drawings (BeamColors, beam 0 black).
QColor BeamColour(int32_t Beam);

// Ends of the warp-sequence repeat whose yarn is on beam 0, and on another beam.
int32_t CountMainBeamEnds();
int32_t CountExtraBeamEnds();
// Ends of the whole width on beam 0, and on beam 1: the body's ends by the
// warp sequence, the selvedges' by their own yarns when they have them.
int32_t CountWidthMainBeamEnds();
int32_t CountWidthSecondBeamEnds();
// The main-beam ends across the width without selvedges of their own yarns
// (all of them when the selvedges are woven from the warp sequence): what
// the repeats of the warp sequence and the remainder share.
int32_t CountWidthMainBeamEndsLessSelvedges();

// Keeps a copy of the per-end tables (warp sequence, threading, dent markers,
// empty dents) and puts it back when it goes, on every path: a picture may
// extend or reverse them while it draws.
class TEndTablesKeeper {
public:
    TEndTablesKeeper();
    ~TEndTablesKeeper();
    TEndTablesKeeper(const TEndTablesKeeper&) = delete;
    TEndTablesKeeper& operator=(const TEndTablesKeeper&) = delete;

private:
    struct TCopy;
    std::unique_ptr<TCopy> FCopy;
};

} // namespace reports
