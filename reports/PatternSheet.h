#pragma once
// The warp or weft pattern sheet of a "Warp/Weft Pattern" object: a header
// line per yarn, the pattern as one row per run with its repeat brackets,
// in list columns, and the totals; drawn by the report run in units of
// 0.1 mm from the fabric model and the article's stored pattern text.

#include <QColor>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QPainter;

namespace reports {

class TfrxSequenceView;

struct TPatternSheetOptions {
    bool Weft = false;        // Pattern ptWeft
    bool Millimetres = false; // PatternUnit ptMM
    int32_t NBColumn = 3;
    bool ShowHeader = true;
    bool ShowRepeat = true;
    bool ShowExtraYarns = true;
    bool ReverseWarpPattern = false;
    bool DontShowName = false;
    QColor BracketColor = QColor(255, 0, 0);
};

// One entry of a stored pattern text: a run (count and yarn letter), the
// opening of a group ("3(") or its closing (")").
struct TPatternEntry {
    enum TKind { Run, Open, Close };
    TKind Kind = Run;
    std::string Count; // the digits written before the letter or bracket
    int32_t Slot = 0;  // yarn slot of the letter; 255 for "@" (no weft yarn)
    std::string Letter;
};
// The text upper-cased and cut into entries: an entry ends at a yarn letter
// (A to Z, "@") or a bracket; characters after the last of them are dropped.
std::vector<TPatternEntry> PatternEntries(const std::string& Text);

// The length in millimetres of Count ends or picks at Density per
// centimetre, in tenths rounded half to even and at least 0.1; empty when
// the density is not above 0.
QString PatternLength(int64_t Count, long double Density);

// Draws the sheet on Canvas over Size (0.1 mm). StoredPattern is the
// article's "WeftPattern" or "WarpPattern"; with ReverseWarpPattern the
// warp is listed from the reversed warp sequence's own text and the stored
// text is not touched. The per-end tables are as before on every path.
// False when the list did not fit in its columns (the rest is not drawn).
bool DrawPatternSheet(QPainter& Canvas, QSize Size, const TPatternSheetOptions& Options,
                      const std::string& StoredPattern);

// The sheet of View as the report run prepares it, from the current
// "Article" record; shows IDS_345 once when the list was cut.
void PreparePatternSheet(TfrxSequenceView& View);

} // namespace reports
