#pragma once
// Code texts of the peg plan and of the drafting.
//
// Every pick (or end) is given a code; identical picks (ends) share one code,
// and the code list keeps the codes in order of first appearance. A code
// text lists the picks (ends) as reference items "1<k>" (k - 1 being the
// position of the code's first occurrence), runs of a pick as "n(1<k>)",
// empty dents as "n<Ø>", folded into repeat groups "n(...)". The peg-plan
// sheet, the compressed drafting and the general pattern layout draw one row
// (column) per reference item and a bracket with its count per group.

#include "data/FabricModel.h"
#include "reports/WarpBeams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace reports {

// Most picks or ends a code text covers, and most distinct codes.
inline constexpr int32_t MaxCodeEntries = MaxTableEntries;

// ---- pick codes -------------------------------------------------------------------
// "S", density zone, "|", pick flag, "|", [weft yarn, "|"], then "N" for a
// shaft the lift plan raises on the pick and "Y" for one it does not, "E".
std::string PickCode(int32_t Pick, bool ShowYarnColor);

// Code text of the first Picks picks ("1<1>" for fewer than 2). With Merge a
// pick takes the code of an earlier identical pick; without it every pick is
// a code of its own.
void PegPlanCodeText(int32_t Picks, bool ShowYarnColor, bool Merge, std::string& Text);

// ---- end codes --------------------------------------------------------------------
enum class TEndKind : char { Body = 'M', LeftSelvedge = 'L', RightSelvedge = 'R' };

// One end of the drafting and what its code is made of.
struct TDraftingEnd {
    TEndKind Kind = TEndKind::Body;
    int32_t Index = 0;      // body end, or selvedge end, counted from the left
    int32_t Yarn = 0;       // warp yarn slot
    int32_t Shaft = 0;      // -1: on no shaft
    int32_t DentMarker = 0; // alternates from one dent to the next
    int32_t EmptyDents = 0; // empty dents between this end and the end before it in the text
};

// End i of a drafting of the current fabric: with PrintSelvedges the
// selvedge ends at the start (left, or right with LastThreads) and beyond the
// body; with LastThreads the ends are counted from the right edge. The
// warp tables are to be extended (TDraftingTables).
TDraftingEnd DraftingEnd(int32_t i, bool LastThreads, bool PrintSelvedges);

// Dents from body end b - 1 to body end b: 1 for a new dent plus the empty
// dents between them (TDM::CountReedDents(b) - TDM::CountReedDents(b - 1));
// 0 for b < 1.
int32_t BodyDentStep(int32_t b);

// "S", [warp yarn, "|"], dent marker, "|", shaft, "M" / "L" / "R",
// [for a body end with empty dents before it: "|", their count, "Ø"], "E".
std::string EndCode(const TDraftingEnd& End, bool ShowYarnColor);

// A code of the drafting's code list with the first end that carries it.
struct TEndCode {
    std::string Code;
    int32_t First = 0;
    int32_t Yarn = 0;
    int32_t Shaft = 0;
    int32_t DentMarker = 0;
    bool Selvedge = false;
    int32_t DentIndex = 0; // dents from the first end of the drafting
    int32_t EmptyDents = 0;
};

// The ends a drafting shows: every end of the fabric for a needle loom; else
// the threading repeat (OnlyRepeat) or the larger of the threading and warp
// repeats, with the left selvedge when it is printed; with LastThreads the
// ends of the width after the last whole count are added.
// Remainder, when given, receives the ends added with LastThreads (the first
// ends of the drafting, at the right edge).
int32_t DraftingEndCount(bool NeedleLoom, bool OnlyRepeat, bool PrintSelvedges, bool LastThreads,
                         int32_t* Remainder = nullptr);

// Code text of Ends ends ("1<1>" for fewer than 2): an item 1<k> per end,
// preceded by "n<Ø>" where n empty dents lie before it, folded into groups.
// Codes, when given, receives the code list. Busy cursor while it runs.
void DraftingCodeText(int32_t Ends, bool ShowYarnColor, bool LastThreads, bool PrintSelvedges, std::string& Text,
                      std::vector<TEndCode>* Codes = nullptr);

// ---- reading a code text ------------------------------------------------------------
// k - 1 of an item <k>; -1 for the empty-dent item "<Ø>" (or anything else).
int32_t ReferenceIndex(const std::string& Item);

// A repeat group of a code text: its count and the first and last of the
// reference items it spans (positions among the reference items); Depth 0
// for an outer group, 1 and more for a group inside another.
struct TCodeGroup {
    int32_t Count = 0;
    int32_t First = 0;
    int32_t Last = 0;
    int32_t Depth = 0;
};

// The reference items of a code text in order (ReferenceIndex of each) and
// its groups in the order they close. Groups without an item are left out,
// and so are unbalanced brackets.
struct TCodeTextItems {
    std::vector<int32_t> References;
    std::vector<TCodeGroup> Groups;
};
TCodeTextItems ReadCodeText(const std::string& Text);

// ---- grid fitting -----------------------------------------------------------------
// The rows per column d (Items down to 1) whose proportions d / f, f being the
// width ColumnCells × ceil(Items / d), lie nearest ObjectHeight / ObjectWidth
// (single precision; the largest d wins ties). Rows := d, Width := f, in cells.
void FitPegPlanGrid(int32_t& Rows, int32_t& Width, int32_t Items, double ObjectHeight, double ObjectWidth,
                    int32_t ColumnCells);
// The same with ObjectWidth / ObjectHeight: the columns per band and the
// height in cells of bands BandCells high.
void FitDraftingGrid(int32_t& Height, int32_t& Columns, int32_t Items, double ObjectHeight, double ObjectWidth,
                     int32_t BandCells);

// ---- the warp tables of a drafting ---------------------------------------------------------
// Extends the warp sequence, the threading, the dent markers and the empty
// dents to their full length and, with Reverse, reverses the warp sequence
// and the threading (the empty dents staying between the same two ends);
// on leaving the scope (also by an exception) every table
// and BodyEnds are as they were.
class TDraftingTables {
public:
    explicit TDraftingTables(bool Reverse);
    ~TDraftingTables();
    TDraftingTables(const TDraftingTables&) = delete;
    TDraftingTables& operator=(const TDraftingTables&) = delete;

private:
    TEndTablesKeeper Tables;
    int32_t SavedBodyEnds;
};

} // namespace reports
