#pragma once
// The general pattern layout of a "General Pattern Layout" object: the warp
// table (a row per warp yarn, a column per run of the warp pattern, repeat
// groups, selvedges, remaining ends and per-yarn totals), the drafting strip
// by dent sections, the weft table and, at the right, the compressed peg
// plan, in one picture drawn by the report run in units of 0.1 mm.

#include "reports/engine/frxClass.h"

#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;

namespace reports {

// ---- yarn names -------------------------------------------------------------------
// The name a yarn is shown by: the name string of the yarn table, or for a
// yarn read from a file its file name without folder and extension.
std::string WarpYarnDisplayName(int32_t Colorway, int32_t Yarn);
std::string WeftYarnDisplayName(int32_t Colorway, int32_t Yarn);
// The yarn's count text, a blank and its display name.
std::string WarpYarnLongName(int32_t Colorway, int32_t Yarn);
std::string WeftYarnLongName(int32_t Colorway, int32_t Yarn);

// ---- drafting ----------------------------------------------------------------------
// One section of the drafting strip: its threading text and its dent text.
struct TDraftingString {
    std::string Threading;
    std::string Dents;
};
// The drafting of one threading repeat cut into sections where the ends per
// dent change and where empty dents lie; a group of empty dents is a section
// of its own ("----", count + "-Ø"). Count is the number of sections.
void DraftingSections(std::vector<TDraftingString>& Sections, int32_t& Count);
// The shafts of ends First to Last as a short text: 1,2,3,4 for a straight
// draft, 3x2 for three ends on shaft 2, 2(1,2) for 1 2 1 2; a text shorter
// than 3 characters gets a blank on each side.
std::string ThreadingSectionText(int32_t First, int32_t Last);

// Picks of the weft-sequence repeat without weft yarn.
int32_t CountEmptyPicks();

// The weight caption: IDS_457 and the unit of WeightUnitFactor (" g", " Kg",
// " lbs", "Oz"; nothing for another factor).
std::string WeightCaption();

// ---- the layout ----------------------------------------------------------------------
// What the layout reads from the article's records.
struct TGeneralPatternRecords {
    std::string WarpPattern; // "Article" "WarpPattern"
    std::string WeftPattern; // "Article" "WeftPattern"
    // "Consumption" of the article's "Warp" and "Weft" records, in yarn order.
    std::vector<long double> WarpConsumption;
    std::vector<long double> WeftConsumption;
};
// The current "Article" record of the report run and its yarn records.
TGeneralPatternRecords CurrentGeneralPatternRecords();

struct TGeneralPatternOptions {
    int32_t WeaveZoom = 10;
    bool UseLongName = false;
    bool UseWarpSequence = true;
    bool UseWeftSequence = true;
    bool UseDrafting = true;
    bool UsePegPlan = true;
};

// The size of the layout in 0.1 mm.
QSize GeneralPatternLayoutSize(const TGeneralPatternOptions& Options, const TGeneralPatternRecords& Records);
// Draws the layout; the per-end tables are as before on every path.
void DrawGeneralPatternLayout(QPainter& Canvas, const TGeneralPatternOptions& Options,
                              const TGeneralPatternRecords& Records);
// A new picture of the layout for the current article record.
void GeneralPatternLayout(frx::TfrxPicture& Metafile, int32_t WeaveZoom, bool UseLongName, bool UseWarpSequence,
                          bool UseWeftSequence, bool UseDrafting, bool UsePegPlan);

} // namespace reports
