#pragma once
// Sequence texts of the fabric model: the warp and selvedge sequences, the
// warp remainder, the threading and the denting as run-length lists folded
// into repeat groups, e.g. 3(1A2B)1C for the ends A B B A B B A B B C.
//
// A run item is the count of a run of equal neighbouring entries followed by
// the entry's symbol (12A, 2-); a group item is "n(" + items + ")" for n >= 2
// copies of a group of at least two items.

#include "data/DefaultFabricTables.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace data {

// The symbol of an index: its letter (YarnLetters), or "{n}" (n = Index + 1) for an index
// without a letter (26 to 254), so that no index vanishes from a text; an
// index below 0 (an end on no shaft) has no symbol.
std::string IndexSymbol(int32_t Index);

// One run item per run of equal neighbouring entries.
std::vector<std::string> RunItems(const std::vector<int32_t>& Entries);

// Folds an item list into repeat groups, pass after pass, until a pass
// shortens the list no more; returns the items of the final list.
std::vector<std::string> FoldItems(std::vector<std::string> Items);
// The concatenation of the folded list.
std::string FoldedText(const std::vector<std::string>& Items);

// Turns run items of one to three ends of a folded threading text into shaft
// numbers: 2C becomes "3,3," (then ",)" -> ")", "(," -> "(", no trailing
// comma); runs of four or more keep their letter form, a run without a symbol
// stays as it is.
void ExpandShortRuns(std::string& Text);

// Text of the ends after the last whole warp repeat across the width,
// set by WarpRemainderSequenceText.
extern std::string WarpRemainderText;

// The record the warp-pattern text is stored in: "Article" by its VarNumber,
// "MultiFabric" by its ItemIndex and VarNumber; -1: no current record (the
// text is then not stored). The report run keeps them on the record being
// printed.
struct TArticleCursor {
    int64_t ArticleVarNumber = -1;
    int64_t MultiFabricItemIndex = -1;
    int64_t MultiFabricVarNumber = -1;
};
extern TArticleCursor ArticleCursor;

// The warp sequence's text; unless NoStore, also stored in field
// "WarpPattern" of the current "MultiFabric" (ToMultiFabric) or "Article"
// record. Storing never fails the caller: without a current record or open
// tables nothing is stored.
void SequenceText(bool ToMultiFabric, bool NoStore, std::string& Text);
void LeftSelvedgeSequenceText(std::string& Text);
void RightSelvedgeSequenceText(std::string& Text);
// Fills WarpRemainderText (extends the warp sequence first).
void WarpRemainderSequenceText();

// The threading repeat as a folded text with short runs as shaft numbers
// (1,2,3,4 for a straight draft on four shafts).
void ThreadingText(std::string& Text);
// The denting of the threading repeat: ends per dent followed by "-", one
// "0-" per empty dent after a dent. Extends the dent markers first.
void DentingText(std::string& Text);

// Stores Text in field "WarpPattern" of the current record of the table; true
// when a record was updated.
bool StoreWarpPattern(bool ToMultiFabric, const std::string& Text);

} // namespace data
