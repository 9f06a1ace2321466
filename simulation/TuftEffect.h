#pragma once
// Tufts of a jacquard fabric: the crossings that carry a tuft (TuftMap) and
// the tuft pictures stamped there (TuftStamps), both declared in
// BandEffects.h. The driver makes them once per simulation after the layout
// and frees the stamps when it ends; the band renderer stamps them.

namespace simulation {

// TuftMap [PicksInRepeat][ThreadingRepeat]: on each odd end, a run of picks
// starts at a pick that carries tufts (TuftPicks) and ends at the first pick
// whose TuftEndRuns entry is set, looked for over at most one pick repeat; the
// run's first pick gets a tuft when the end covers the weft on more than half
// of the run's picks (the weave read modulo the repeat). Even ends never get
// tufts.
void BuildTuftMap();

// TuftStamps: for each tuft kind up to the highest in TuftKinds (at most 9),
// each warp yarn in use and ten variants, a random tuft in the warp yarn's
// average colour, as high as the kind's TuftLengths entry in millimetres (at
// most the output's height and 4,096 pixels, as wide at most as the output),
// its pixels scrambled by up to 4 pixels; the stamps past a budget of about
// 64 M pixels stay empty. Draws from the system generator.
void MakeTuftStamps();
void FreeTuftStamps();

} // namespace simulation
