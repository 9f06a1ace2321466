/*
 * Builds the fabric model's sequence texts from the global tables. Entries are collapsed into run
 * items, the items are folded into repeat groups pass after pass, and the final items are joined.
 * Warp and selvedge texts use the yarn tables; the remainder uses only the ends left over after
 * the last whole repeat. Threading expands short runs into shaft numbers, and denting counts ends
 * per dent with empty dents after them. SequenceText can also write its result through
 * StoreWarpPattern, keyed by ArticleCursor, which the caller sets beforehand.
 */
#include "data/SequenceTexts.h"

#include "data/DM.h"
#include "data/FabricModel.h"
#include "data/Settings.h"
#include "data/Tables.h"
#include "data/Utils.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <span>
#include <unordered_map>

namespace data {

std::string WarpRemainderText;
TArticleCursor ArticleCursor;

std::string IndexSymbol(int32_t Index)
{
    if (Index < 0)
        return {};
    // Indexes past the 256-entry letter table always get the braced number, added in 64 bits; 300
    // gives {301}.
    if (Index > 255)
        return "{" + std::to_string(int64_t(Index) + 1) + "}";
    // An empty 26th letter is taken to mean the tables were never filled, so the defaults are
    // loaded before the lookup.
    if (YarnLetters[25].empty())
        InitDefaultFabricTables();
    const std::string& letter = YarnLetters[static_cast<size_t>(Index)];
    if (!letter.empty())
        return letter;
    return "{" + std::to_string(Index + 1) + "}";
}

namespace {

struct TRun {
    int32_t Count;
    int32_t Index; // below 0: no symbol
};

// Only neighbouring equal entries merge: A A B A gives the runs 2A, 1B, 1A.
std::vector<TRun> Runs(std::span<const int32_t> Entries)
{
    std::vector<TRun> runs;
    for (const int32_t e : Entries) {
        if (!runs.empty() && runs.back().Index == e)
            ++runs.back().Count;
        else
            runs.push_back({1, e});
    }
    return runs;
}

std::string RunItem(const TRun& Run) { return std::to_string(Run.Count) + IndexSymbol(Run.Index); }

// A run of one to three ends on shaft k: the number k + 1 followed by ","
// once per end; longer runs and runs without a symbol as they are.
std::string ExpandedRunItem(const TRun& Run)
{
    if (Run.Index < 0 || Run.Count < 1 || Run.Count > 3)
        return RunItem(Run);
    const std::string number = std::to_string(int64_t(Run.Index) + 1) + ",";
    std::string text;
    for (int32_t i = 0; i < Run.Count; ++i)
        text += number;
    return text;
}

void ReplaceAll(std::string& Text, const std::string& From, const std::string& To)
{
    size_t pos = 0;
    while ((pos = Text.find(From, pos)) != std::string::npos) {
        // Moving past the inserted text keeps the scan from re-examining what it just wrote.
        Text.replace(pos, From.size(), To);
        pos += To.size();
    }
}

void TidyCommas(std::string& Text)
{
    // Example: 2(1,2,)3, becomes 2(1,2)3.
    ReplaceAll(Text, ",)", ")");
    ReplaceAll(Text, "(,", "(");
    if (!Text.empty() && Text.back() == ',')
        Text.pop_back();
}

std::vector<int32_t> Entries(const uint8_t* Source, int32_t Count)
{
    // Byte entries are widened to int32; a negative Count gives an empty list.
    std::vector<int32_t> e(static_cast<size_t>(std::max(Count, 0)));
    for (size_t i = 0; i < e.size(); ++i)
        e[i] = Source[i];
    return e;
}

// Text of a yarn sequence; Fallback when it has no entry.
std::string YarnSequenceText(const std::vector<int32_t>& Source)
{
    if (Source.empty())
        return "1A";
    return FoldedText(FoldItems(RunItems(Source)));
}

bool SameItems(const std::vector<int>& Id, int A, int B, int Length)
{
    // Both ranges stay inside Id because the caller checks (quick + 1) x g against the items
    // remaining.
    for (int j = 0; j < Length; ++j)
        if (Id[static_cast<size_t>(A + j)] != Id[static_cast<size_t>(B + j)])
            return false;
    return true;
}

// One pass of the folding.
std::vector<std::string> FoldPass(const std::vector<std::string>& Items)
{
    const int n = static_cast<int>(Items.size());
    // Items as numbers, and for each position the next position holding the
    // same item: only a group length reaching such a position can repeat.
    std::unordered_map<std::string, int> ids;
    // Equal strings get equal numbers, in order of first sight, so groups are compared as ints.
    std::vector<int> id(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        id[static_cast<size_t>(i)] = ids.emplace(Items[static_cast<size_t>(i)], int(ids.size())).first->second;
    std::vector<int> next(static_cast<size_t>(n), n);
    std::vector<int> last(ids.size(), n);
    // Walking backwards, last holds the nearest later position of each item; n marks none.
    for (int i = n - 1; i >= 0; --i) {
        int& l = last[static_cast<size_t>(id[static_cast<size_t>(i)])];
        next[static_cast<size_t>(i)] = l;
        l = i;
    }

    std::vector<std::string> out;
    int p = 0;
    while (p < n) {
        const int m = n - p;
        int group = 0, copies = 1;
        // Candidate lengths are the distances from p to each later copy of Items[p], shortest
        // first, and the first one confirmed wins. A single remaining item cannot start a group.
        for (int q = next[static_cast<size_t>(p)]; m > 1 && q < n; q = next[static_cast<size_t>(q)]) {
            const int g = q - p;
            if (g > m / 2 + 1)
                break;
            if (g < 2)
                continue;
            // Copies counted on the item numbers; CountRepeats gives the count
            // on a window just long enough to find it, so a pass stays linear.
            int quick = 1;
            // Example: items 1A 2B 1A 2B 1A 2B 1C at p 0. The next 1A is at 2, so g is 2. The
            // copies at 2 and 4 match; a fourth copy would need 8 items, but only 7 remain. So
            // quick is 3 and the window is 7.
            while ((quick + 1) * g <= m && SameItems(id, p, p + quick * g, g))
                ++quick;
            if (quick < 2)
                continue;
            const int window = std::min(m, (quick + 1) * g);
            const std::vector<std::string> values(Items.begin() + p, Items.begin() + p + window);
            const std::vector<std::string> groupItems(Items.begin() + p, Items.begin() + p + g);
            const int c = CountRepeats(values, groupItems, window, g);
            // The copies recorded come from CountRepeats, not from quick.
            if (c >= 2) {
                group = g;
                copies = c;
                break;
            }
        }
        // No group starts at p: the item is kept unchanged and the search moves one step.
        if (group == 0) {
            out.push_back(Items[static_cast<size_t>(p)]);
            ++p;
            continue;
        }
        std::string item = std::to_string(copies) + "(";
        for (int j = 0; j < group; ++j)
            item += Items[static_cast<size_t>(p + j)];
        item += ")";
        out.push_back(std::move(item));
        // All copies are consumed at once. With 3 copies in the example this emits 3(1A2B), p
        // jumps to 6, and 1C stays a plain item.
        p += group * copies;
    }
    return out;
}

} // namespace

std::vector<std::string> RunItems(const std::vector<int32_t>& Entries)
{
    std::vector<std::string> items;
    for (const TRun& r : Runs(Entries))
        items.push_back(RunItem(r));
    return items;
}

std::vector<std::string> FoldItems(std::vector<std::string> Items)
{
    for (;;) {
        std::vector<std::string> folded = FoldPass(Items);
        // A pass replaces at least four items by one whenever it folds, so an unchanged size means
        // nothing folded; otherwise the list shrinks, and the loop must end.
        if (folded.size() == Items.size())
            return folded;
        Items = std::move(folded);
    }
}

std::string FoldedText(const std::vector<std::string>& Items)
{
    std::string text;
    for (const auto& i : Items)
        text += i;
    return text;
}

void ExpandShortRuns(std::string& Text)
{
    std::string out;
    size_t i = 0;
    const size_t n = Text.size();
    auto digit = [&](size_t k) { return k < n && Text[k] >= '0' && Text[k] <= '9'; };
    while (i < n) {
        if (!digit(i)) {
            out += Text[i++];
            continue;
        }
        size_t j = i;
        while (digit(j))
            ++j;
        const std::string count = Text.substr(i, j - i);
        int32_t index = -1;
        size_t end = j;
        // A to Z stand for 0 to 25, @ for 255 and {n} for n - 1; at most nine digits are taken, so
        // stoi stays within int.
        if (j < n && Text[j] >= 'A' && Text[j] <= 'Z') {
            index = Text[j] - 'A';
            end = j + 1;
        } else if (j < n && Text[j] == '@') {
            index = 255;
            end = j + 1;
        } else if (j < n && Text[j] == '{') {
            size_t k = j + 1;
            while (digit(k))
                ++k;
            if (k > j + 1 && k < n && Text[k] == '}' && k - j - 1 <= 9) {
                index = std::stoi(Text.substr(j + 1, k - j - 1)) - 1;
                end = k + 1;
            }
        }
        // Only single-digit counts 1 to 3 with a symbol are expanded. Everything else is copied
        // unchanged, including group counts such as the 3 of 3( and runs without a symbol.
        // Example: 3(1A2B) gives 3(1,2,2,), then 3(1,2,2).
        if (index < 0 || count.size() > 1 || count[0] < '1' || count[0] > '3') {
            out.append(Text, i, end - i);
        } else {
            out += ExpandedRunItem({count[0] - '0', index});
        }
        i = end;
    }
    TidyCommas(out);
    Text = std::move(out);
}

bool StoreWarpPattern(bool ToMultiFabric, const std::string& Text)
{
    if (!TablesOpen())
        return false;
    // The named connection is fetched without opening it; a closed one stores nothing.
    QSqlDatabase db = QSqlDatabase::database(MemoryConnection, false);
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    if (ToMultiFabric) {
        if (ArticleCursor.MultiFabricItemIndex < 0)
            return false;
        q.prepare(QStringLiteral(
            "UPDATE \"MultiFabric\" SET \"WarpPattern\" = ? WHERE \"ItemIndex\" = ? AND \"VarNumber\" = ?"));
        q.addBindValue(QString::fromStdString(Text));
        q.addBindValue(qlonglong(ArticleCursor.MultiFabricItemIndex));
        q.addBindValue(qlonglong(ArticleCursor.MultiFabricVarNumber));
    } else {
        if (ArticleCursor.ArticleVarNumber < 0)
            return false;
        q.prepare(QStringLiteral("UPDATE \"Article\" SET \"WarpPattern\" = ? WHERE \"VarNumber\" = ?"));
        q.addBindValue(QString::fromStdString(Text));
        q.addBindValue(qlonglong(ArticleCursor.ArticleVarNumber));
    }
    // True only when a record matched the key; an update that hits no row counts as not stored.
    return q.exec() && q.numRowsAffected() > 0;
}

void SequenceText(bool ToMultiFabric, bool NoStore, std::string& Text)
{
    // The length is clamped to the table bounds before reading; whether storing succeeded is not
    // passed on.
    Text = YarnSequenceText(Entries(WarpSequence.data(), std::clamp(WarpSequenceLength, 0, MaxTableEntries)));
    if (!NoStore)
        StoreWarpPattern(ToMultiFabric, Text);
}

void LeftSelvedgeSequenceText(std::string& Text)
{
    Text = YarnSequenceText(Entries(LeftSelvedgeYarns.data(), std::clamp(LeftSelvedgeEnds, 0, SelvedgeEntries)));
}

void RightSelvedgeSequenceText(std::string& Text)
{
    Text = YarnSequenceText(Entries(RightSelvedgeYarns.data(), std::clamp(RightSelvedgeEnds, 0, SelvedgeEntries)));
}

void WarpRemainderSequenceText()
{
    // DM is used when set, else a temporary TDM, and the warp sequence is extended before its
    // length is read.
    TDM local;
    (DM ? *DM : local).ExtendWarpSequence();
    const int32_t repeat = std::min(WarpSequenceLength, MaxTableEntries);
    if (repeat < 2) {
        WarpRemainderText.clear();
        return;
    }
    const int32_t ends = std::max(SelvedgesIndependent ? BodyEnds : TotalEnds, 0);
    // Example: a repeat of 6 entries across 20 ends leaves 2, so the text covers the first two
    // entries; 18 ends give 0.
    const int32_t r = ends % repeat;
    if (r == 0) {
        WarpRemainderText = "0";
        return;
    }
    WarpRemainderText = FoldedText(FoldItems(RunItems(Entries(WarpSequence.data(), r))));
}

void ThreadingText(std::string& Text)
{
    const int32_t n = std::clamp(ThreadingRepeat, 0, MaxTableEntries);
    if (n < 1) {
        // With no threading the text is 1A expanded, which after tidying is 1.
        Text = "1A";
        ExpandShortRuns(Text);
        return;
    }
    std::vector<int32_t> shafts(Threading.begin(), Threading.begin() + n);
    // Every negative shaft becomes -1, so neighbouring ends on no shaft merge into one run
    // whatever value they stored.
    for (auto& s : shafts)
        s = std::max(s, -1);
    // The short runs are expanded item by item before the folding: an end on
    // no shaft writes its count alone, which the text could not tell from the
    // count of the next run. The expansion maps different items to different
    // texts, so the groups found are the same.
    std::vector<std::string> items;
    for (const TRun& r : Runs(shafts))
        items.push_back(ExpandedRunItem(r));
    Text = FoldedText(FoldItems(std::move(items)));
    TidyCommas(Text);
}

void DentingText(std::string& Text)
{
    const int32_t n = std::clamp(ThreadingRepeat, 0, MaxTableEntries);
    if (n < 1) {
        Text = "1-";
        return;
    }
    if (DentingRepeat >= 1) {
        TDM local;
        (DM ? *DM : local).ExtendDentMarkers();
    }
    // Empty dents come from files: a bound keeps a wild count from filling memory.
    int64_t emptyBudget = MaxTableEntries;
    std::vector<std::string> items;
    auto addEmpty = [&](int32_t end) {
        // The budget is shared across the whole text: once MaxTableEntries empty dents have been
        // written, later counts add none.
        int64_t e = std::clamp<int64_t>(EmptyDents[static_cast<size_t>(end)], 0, emptyBudget);
        emptyBudget -= e;
        for (; e > 0; --e)
            items.emplace_back("0-");
    };
    int32_t run = 1;
    // i equal to n closes the last run. Example: markers 0 0 1 with one empty dent recorded at end
    // 1 give 2-, 0-, 1-.
    for (int32_t i = 1; i <= n; ++i) {
        if (i < n && DentMarkers[static_cast<size_t>(i)] == DentMarkers[static_cast<size_t>(i - 1)]) {
            ++run;
            continue;
        }
        items.push_back(std::to_string(run) + "-");
        addEmpty(i - 1);
        run = 1;
    }
    Text = FoldedText(FoldItems(std::move(items)));
}

} // namespace data
