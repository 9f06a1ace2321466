/*
 * Builds code texts for the picks of a peg plan and the ends of a drafting from the global loom
 * tables, then reads such texts back and sizes a grid for them. Each pick or end becomes a code
 * string. Equal codes share the reference "1<k>" of their first occurrence, and runs of references
 * are folded into one text. DraftingEndCount gives the number of ends to walk, DraftingEnd maps
 * each text position to a selvedge or body end, and EndCode turns it into a string.
 * TDraftingTables extends the warp tables and sets BodyEnds, which DraftingEnd reads through
 * BodyCount, and puts back only BodyEnds when destroyed.
 */
#include "reports/PegPlanCodes.h"

#include "data/DM.h"
#include "data/Messages.h"
#include "data/SequenceTexts.h"
#include "data/Settings.h"
#include "platform/Dialogs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace reports {

namespace {

// The busy cursor of the drafting's code text.
constexpr int DraftingBusyCursor = 905;

TDM& Module()
{
    // The fallback module serves when DM is null, so callers always get a module to call the table
    // helpers on.
    static TDM local;
    return DM ? *DM : local;
}

// Lengths below 1 count as 1, so Cyclic never takes a remainder by zero; lengths above
// MaxTableEntries are cut to it.
int32_t Repeat(int32_t Length) { return std::clamp(Length, 1, MaxTableEntries); }

// Index modulo a repeat length, never negative.
size_t Cyclic(int64_t Index, int32_t Length)
{
    const int64_t n = Repeat(Length);
    // Adding n before the second remainder turns a negative C++ remainder positive: Index -1 with
    // Length 4 gives ((-1 + 4) % 4) = 3.
    return size_t(((Index % n) + n) % n);
}

// An index of a per-end table: the entry itself when it lies in the table,
// else its place in the repeat.
size_t EndEntry(int64_t Index, int32_t Length)
{
    // A negative index, or one past the table, is taken as its place in the repeat instead of read
    // out of bounds.
    return Index >= 0 && Index < MaxTableEntries ? size_t(Index) : Cyclic(Index, Length);
}

size_t SelvedgeEntry(int32_t k) { return size_t(std::clamp(k, 0, SelvedgeEntries - 1)); }

int32_t BodyCount() { return std::max(BodyEnds, 0); }

// First is zero-based and the text is one-based: First 0 gives "1<1>", First 11 gives "1<12>".
std::string Reference(int32_t First) { return "1<" + std::to_string(int64_t(First) + 1) + ">"; }

// Runs of equal neighbouring code indices as items "n(1<k>)" and "1<k>",
// folded into groups; a single item is the whole text.
std::string FoldedCodeText(const std::vector<std::string>& Items)
{
    if (Items.size() == 1)
        return Items.front();
    return data::FoldedText(data::FoldItems(Items));
}

} // namespace

// ---- pick codes -------------------------------------------------------------------------

std::string PickCode(int32_t Pick, bool ShowYarnColor)
{
    // The code joins density zone, pick flags, the optional weft yarn and one letter per shaft
    // between "S" and "E": zone 2, flags 0, three shafts lifting {1,0,1} give "S2|0|NYNE".
    std::string code = "S";
    code += std::to_string(PickDensityZone[Cyclic(Pick, DensityZoneLength)]);
    code += '|';
    code += std::to_string(PickFlags[Cyclic(Pick, PickTableLength)]);
    code += '|';
    if (ShowYarnColor) {
        code += std::to_string(WeftSequence[Cyclic(Pick, WeftSequenceLength)]);
        code += '|';
    }
    const int32_t shafts = std::max(ShaftCount, 0);
    const std::vector<uint8_t>* lifts = nullptr;
    // With no picks in the repeat, or a row past LiftPlan, lifts stays null and every shaft is
    // written 'Y'.
    if (PicksInRepeat > 0) {
        const size_t row = Cyclic(Pick, PicksInRepeat);
        if (row < LiftPlan.size())
            lifts = &LiftPlan[row];
    }
    for (int32_t s = 0; s < shafts; ++s)
        code += lifts && size_t(s) < lifts->size() && (*lifts)[size_t(s)] != 0 ? 'N' : 'Y';
    code += 'E';
    return code;
}

void PegPlanCodeText(int32_t Picks, bool ShowYarnColor, bool Merge, std::string& Text)
{
    // Fewer than two picks always give the single reference "1<1>".
    const int32_t picks = std::clamp(Picks, 0, MaxCodeEntries);
    if (picks < 2) {
        Text = "1<1>";
        return;
    }
    // The code of each pick, as the position of its first occurrence.
    std::unordered_map<std::string, int32_t> firstOf;
    std::vector<int32_t> first(size_t(picks), 0);
    for (int32_t p = 0; p < picks; ++p)
        first[size_t(p)] = Merge ? firstOf.emplace(PickCode(p, ShowYarnColor), p).first->second : p;
    std::vector<std::string> items;
    // Neighbours with the same first index make one item: first = {0,0,2,0} gives "2(1<1>)",
    // "1<3>", "1<1>".
    for (int32_t p = 0; p < picks;) {
        int32_t q = p + 1;
        while (q < picks && first[size_t(q)] == first[size_t(p)])
            ++q;
        const int32_t run = q - p;
        items.push_back(run > 1 ? std::to_string(run) + "(" + Reference(first[size_t(p)]) + ")"
                                : Reference(first[size_t(p)]));
        p = q;
    }
    Text = FoldedCodeText(items);
}

// ---- end codes --------------------------------------------------------------------------

int32_t BodyDentStep(int32_t b)
{
    if (b < 1)
        return 0;
    b = std::min(b, MaxTableEntries - 1);
    // A change of dent marker from the previous end adds one dent step.
    const int32_t change = DentMarkers[size_t(b)] != DentMarkers[size_t(b - 1)] ? 1 : 0;
    // A file's empty-dent counts may be anything: never fewer than none, never
    // more than the tables hold.
    const int32_t empty = std::clamp(EmptyDents[Cyclic(b - 1, ThreadingRepeat)], 0, MaxTableEntries);
    // Change plus empty dents; DraftingEnd subtracts 1, so an end moving to the next dent with no
    // empty dents gets 0, and a change with 2 empty entries gets 2.
    return change + empty;
}

TDraftingEnd DraftingEnd(int32_t i, bool LastThreads, bool PrintSelvedges)
{
    const int32_t left = std::clamp(LeftSelvedgeEnds, 0, SelvedgeEntries);
    const int32_t right = std::clamp(RightSelvedgeEnds, 0, SelvedgeEntries);
    const int32_t body = BodyCount();
    TDraftingEnd e;
    int32_t bodyIndex = i;
    if (PrintSelvedges) {
        // The selvedge met first in the text is the right one when LastThreads walks the ends from
        // the right.
        const int32_t lead = LastThreads ? right : left;
        const int32_t trail = LastThreads ? left : right;
        if (i < lead) {
            e.Kind = LastThreads ? TEndKind::RightSelvedge : TEndKind::LeftSelvedge;
            // From the right the selvedge is counted backwards: right = 3 and i = 0 give index 2.
            e.Index = LastThreads ? right - i - 1 : i;
        } else if (i - lead >= body && i - lead - body < trail) {
            const int32_t t = i - lead - body;
            e.Kind = LastThreads ? TEndKind::LeftSelvedge : TEndKind::RightSelvedge;
            e.Index = LastThreads ? left - t - 1 : t;
        }
        // Text positions after the lead selvedge are shifted so that the first body end is 0;
        // without selvedges the position is the body index itself.
        bodyIndex = i - lead;
    }
    switch (e.Kind) {
    case TEndKind::LeftSelvedge: {
        const size_t k = SelvedgeEntry(e.Index);
        e.DentMarker = LeftSelvedgeDentMarkers[k];
        e.Shaft = LeftSelvedgeThreading[k];
        // When selvedges are not independent they take their yarns from the warp sequence, whose
        // first entries belong to the left selvedge.
        e.Yarn = data::SelvedgesIndependent ? LeftSelvedgeYarns[k] : WarpSequence[Cyclic(e.Index, WarpSequenceLength)];
        return e;
    }
    case TEndKind::RightSelvedge: {
        const size_t k = SelvedgeEntry(e.Index);
        e.DentMarker = RightSelvedgeDentMarkers[k];
        e.Shaft = RightSelvedgeThreading[k];
        e.Yarn = data::SelvedgesIndependent ? RightSelvedgeYarns[k]
                                            : WarpSequence[Cyclic(int64_t(left) + body + e.Index, WarpSequenceLength)];
        return e;
    }
    case TEndKind::Body:
        break;
    }
    // With LastThreads the body is read from its last end: body = 10 and bodyIndex = 0 give b = 9.
    const int32_t b = LastThreads ? body - bodyIndex - 1 : bodyIndex;
    e.Index = b;
    e.DentMarker = DentMarkers[EndEntry(b, DentingRepeat)];
    e.Shaft = Threading[Cyclic(b, ThreadingRepeat)];
    // The left selvedge ends come before the body in the shared warp sequence, so they are skipped
    // when selvedges are not independent.
    const int64_t position = data::SelvedgesIndependent ? int64_t(b) : int64_t(b) + left;
    e.Yarn = WarpSequence[Cyclic(position, WarpSequenceLength)];
    // The empty dents between this end and the end before it in the text:
    // its left neighbour, or with LastThreads (ends from the right) its right
    // neighbour, so that the empty dents stand where they lie in the reed.
    if (LastThreads)
        e.EmptyDents = b + 1 < body ? std::max(BodyDentStep(b + 1) - 1, 0) : 0;
    else
        e.EmptyDents = b >= 1 ? std::max(BodyDentStep(b) - 1, 0) : 0;
    return e;
}

std::string EndCode(const TDraftingEnd& End, bool ShowYarnColor)
{
    std::string code = "S";
    if (ShowYarnColor) {
        code += std::to_string(End.Yarn);
        code += '|';
    }
    code += std::to_string(End.DentMarker);
    code += '|';
    code += std::to_string(End.Shaft);
    // The kind adds one character from its enum value, so a selvedge and a body end with the same
    // yarn, dent and shaft get different codes.
    code += char(End.Kind);
    // Empty dents enter only body codes, so ends that differ only in empty dents are kept apart.
    if (End.Kind == TEndKind::Body && End.EmptyDents > 0) {
        code += '|';
        code += std::to_string(End.EmptyDents);
        code += data::TextById("IDS_1187");
    }
    code += 'E';
    return code;
}

int32_t DraftingEndCount(bool NeedleLoom, bool OnlyRepeat, bool PrintSelvedges, bool LastThreads, int32_t* Remainder)
{
    // Remainder is cleared first, so it reads 0 on every path that adds nothing.
    if (Remainder)
        *Remainder = 0;
    const int32_t total = std::clamp(TotalEnds, 0, MaxCodeEntries);
    if (NeedleLoom)
        return total;
    const int32_t threading = std::clamp(ThreadingRepeat, 0, MaxCodeEntries);
    // OnlyRepeat walks one threading repeat; otherwise the longer of threading and warp sequence
    // is walked.
    int64_t ends = OnlyRepeat ? threading : std::max(threading, std::clamp(WarpSequenceLength, 0, MaxCodeEntries));
    if (PrintSelvedges && !LastThreads)
        ends += std::clamp(LeftSelvedgeEnds, 0, SelvedgeEntries);
    if (LastThreads && ends != total && ends > 0) {
        const int32_t right = std::clamp(RightSelvedgeEnds, 0, SelvedgeEntries);
        // Example without selvedges: total 100 and ends 24 add 100 % 24 = 4, giving 28. With
        // selvedges and right = 2: (98 % 24) + 2 = 4, also 28.
        const int64_t added = PrintSelvedges ? (std::max(total - right, 0) % ends) + right : total % ends;
        ends += added;
        if (Remainder)
            *Remainder = int32_t(std::min<int64_t>(added, MaxCodeEntries));
    }
    return int32_t(std::clamp<int64_t>(ends, 0, MaxCodeEntries));
}

void DraftingCodeText(int32_t Ends, bool ShowYarnColor, bool LastThreads, bool PrintSelvedges, std::string& Text,
                      std::vector<TEndCode>* Codes)
{
    // The busy cursor lasts until the function returns.
    const platform::TBusyCursor busy(DraftingBusyCursor);
    const int32_t ends = std::clamp(Ends, 0, MaxCodeEntries);
    std::vector<TEndCode> list;
    std::unordered_map<std::string, size_t> indexOf;
    std::vector<std::string> items;
    const std::string emptyDents = data::TextById("IDS_1190");
    int32_t dents = 0;
    int32_t previousMarker = -1;
    TEndKind previousKind = TEndKind::Body;
    for (int32_t i = 0; i < ends; ++i) {
        const TDraftingEnd end = DraftingEnd(i, LastThreads, PrintSelvedges);
        // The running dent count moves on when the marker or the end kind changes, then adds the
        // end's empty dents; each new code records the count reached at its first end.
        if (i > 0 && (end.DentMarker != previousMarker || end.Kind != previousKind))
            ++dents;
        dents += end.EmptyDents;
        previousMarker = end.DentMarker;
        previousKind = end.Kind;
        std::string code = EndCode(end, ShowYarnColor);
        // Only the first end with a given code adds a TEndCode; later ends reuse its index and
        // reference.
        const auto found = indexOf.emplace(std::move(code), list.size());
        if (found.second)
            list.push_back({found.first->first, i, end.Yarn, end.Shaft, end.DentMarker, end.Kind != TEndKind::Body,
                            dents, end.EmptyDents});
        const TEndCode& c = list[found.first->second];
        // A code's empty dents are part of its string, so the stored count equals this end's, and
        // it is written as its own item before the reference.
        if (c.EmptyDents > 0)
            items.push_back(std::to_string(c.EmptyDents) + emptyDents);
        items.push_back(Reference(c.First));
    }
    Text = ends < 2 ? std::string("1<1>") : FoldedCodeText(items);
    if (Codes)
        *Codes = std::move(list);
}

// ---- reading a code text ------------------------------------------------------------------

int32_t ReferenceIndex(const std::string& Item)
{
    const size_t open = Item.find('<');
    if (open == std::string::npos)
        return -1;
    const size_t close = Item.find('>', open + 1);
    // An empty or longer-than-9-digit number is rejected, which keeps k below 10^9 and inside
    // int32_t.
    if (close == std::string::npos || close == open + 1 || close - open - 1 > 9)
        return -1;
    int64_t k = 0;
    for (size_t i = open + 1; i < close; ++i) {
        if (Item[i] < '0' || Item[i] > '9')
            return -1;
        k = k * 10 + (Item[i] - '0');
    }
    // "<0>" gives -1; "<12>" gives 11.
    return k >= 1 ? int32_t(k - 1) : -1;
}

TCodeTextItems ReadCodeText(const std::string& Text)
{
    struct TOpen {
        int32_t Count;
        int32_t First;
    };
    TCodeTextItems out;
    std::vector<TOpen> open;
    int64_t count = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char ch = Text[i];
        if (ch >= '0' && ch <= '9') {
            // Digits gather into the count of the next group and are capped at INT32_MAX; a '(',
            // '<' or ')' resets the count.
            count = std::min<int64_t>(count * 10 + (ch - '0'), INT32_MAX);
        } else if (ch == '(') {
            // A group records its count and the index of the reference that will come next.
            open.push_back({int32_t(count), int32_t(out.References.size())});
            count = 0;
        } else if (ch == '<') {
            const size_t close = Text.find('>', i + 1);
            const size_t end = close == std::string::npos ? Text.size() : close + 1;
            // A reference without '>' runs to the end of the text; the loop resumes after it.
            out.References.push_back(ReferenceIndex(Text.substr(i, end - i)));
            i = end - 1;
            count = 0;
        } else if (ch == ')') {
            // An unmatched ')' is ignored, an empty group adds nothing, and groups still open at
            // the end are dropped; depth is the number of groups still open.
            if (!open.empty()) {
                const TOpen g = open.back();
                open.pop_back();
                const int32_t last = int32_t(out.References.size()) - 1;
                if (last >= g.First)
                    out.Groups.push_back({g.Count, g.First, last, int32_t(open.size())});
            }
            count = 0;
        }
    }
    return out;
}

// ---- grid fitting -------------------------------------------------------------------------

namespace {

// d from Items down to 1 across, f = Cells × ceil(Items / d) along; the d whose
// d / f lies nearest Ratio.
void FitGrid(int32_t& Across, int32_t& Along, int32_t Items, double Numerator, double Denominator, int32_t Cells)
{
    const int32_t items = std::clamp(Items, 1, MaxCodeEntries);
    const int32_t cells = std::max(Cells, 1);
    // A zero or negative denominator, or a negative numerator, sets a very large ratio, so the
    // widest layout is chosen.
    const float ratio = Denominator > 0 && Numerator >= 0 ? float(Numerator / Denominator) : 1e7f;
    Across = items;
    Along = cells;
    float best = 10000000.0f;
    // The difference must be strictly smaller, so ties keep the larger d. Example: 10 items, 2
    // cells, ratio 0.5 gives Across 3, Along 8, since 3 / 8 differs from 0.5 by 0.125.
    for (int32_t d = items; d >= 1; --d) {
        const int32_t f = cells * ((items + d - 1) / d);
        const float difference = float(std::fabs(double(d) / f - double(ratio)));
        if (difference < best) {
            best = difference;
            Across = d;
            Along = f;
        }
    }
}

} // namespace

void FitPegPlanGrid(int32_t& Rows, int32_t& Width, int32_t Items, double ObjectHeight, double ObjectWidth,
                    int32_t ColumnCells)
{
    // Rows run across against height over width; Width is the cells along.
    FitGrid(Rows, Width, Items, ObjectHeight, ObjectWidth, ColumnCells);
}

void FitDraftingGrid(int32_t& Height, int32_t& Columns, int32_t Items, double ObjectHeight, double ObjectWidth,
                     int32_t BandCells)
{
    // The ratio here is width over height, so Columns are the d that is chosen and Height the
    // cells along.
    FitGrid(Columns, Height, Items, ObjectWidth, ObjectHeight, BandCells);
}

// ---- the warp tables of a drafting ------------------------------------------------------------

TDraftingTables::TDraftingTables(bool Reverse) : SavedBodyEnds(::BodyEnds)
{
    TDM& dm = Module();
    dm.ExtendWarpSequence();
    dm.ExtendThreading();
    dm.ExtendDentMarkers();
    ::BodyEnds = TotalEnds - LeftSelvedgeEnds - RightSelvedgeEnds;
    if (Reverse) {
        dm.ReverseWarpSequence();
        dm.ReverseThreading();
        // An end's entry counts the empty dents after its dent: reversed, they
        // lie after the dent of the end before it.
        const int32_t n = std::clamp(TotalEnds, 0, MaxTableEntries);
        if (n > 0) {
            // Rotating left by one moves each count to the end before it: n = 3 and {1,0,2} give
            // {0,2,0}.
            std::rotate(::EmptyDents.begin(), ::EmptyDents.begin() + 1, ::EmptyDents.begin() + n);
            ::EmptyDents[size_t(n - 1)] = 0;
        }
    }
}

// Only BodyEnds is put back; the extended and reversed tables stay as the constructor left them.
TDraftingTables::~TDraftingTables() { ::BodyEnds = SavedBodyEnds; }

} // namespace reports
