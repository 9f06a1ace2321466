/*
 * Message tables are read once, on first use, from every "messages" resource, and are found by a
 * case-insensitive name. Each table keeps its ids in file order and a text per language for each
 * id; a lookup falls back to the first language, French, when the requested text is empty. The
 * active language is an atomic shared by all threads. Listeners sit in a map under a mutex and are
 * called after each change, outside the lock, from a copy of that map.
 */
#include "resources/Messages.h"

#include "resources/Resources.h"

#include <QString>

#include <array>
#include <atomic>
#include <map>
#include <mutex>

namespace resources {

namespace {

using TTexts = std::array<std::string, LanguageCount>;

struct TTable {
    std::string name;
    std::vector<std::string> order;         // ids in file order
    std::map<std::string, TTexts, std::less<>> texts;
};

// "a\nb" becomes a, a line break and b; an unknown escape such as "\x" and a final lone backslash
// are kept as written.
std::string Unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            switch (c) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            default: out += '\\'; out += c; break;
            }
        } else {
            out += s[i];
        }
    }
    return out;
}

// Always gives at least one cell: "a\t\tb" gives "a", "" and "b", and a final tab adds an empty
// last cell.
std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> cells;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        cells.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    return cells;
}

// CRLF and LF line ends both work; blank lines and "#" lines are skipped, and the first remaining
// line is taken as the header whatever it holds.
TTable ParseTable(std::string name, std::string_view bytes)
{
    TTable t;
    t.name = std::move(name);
    bool header = true;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t e = bytes.find('\n', pos);
        std::string_view line = bytes.substr(pos, e == std::string_view::npos ? std::string_view::npos : e - pos);
        pos = e == std::string_view::npos ? bytes.size() : e + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (header) { // "id fr en de it es pt tr zh"
            header = false;
            continue;
        }
        auto cells = SplitTabs(line);
        std::string id(cells[0]);
        // For an empty or repeated id, only the first line with that id counts.
        if (id.empty() || t.texts.count(id))
            continue;
        TTexts texts;
        // Cell l + 1 holds language l, so a line with only three cells fills French and English
        // and leaves the rest empty; extra cells are ignored.
        for (int l = 0; l < LanguageCount && l + 1 < static_cast<int>(cells.size()); ++l)
            texts[static_cast<size_t>(l)] = Unescape(cells[static_cast<size_t>(l) + 1]);
        t.order.push_back(id);
        t.texts.emplace(std::move(id), std::move(texts));
    }
    return t;
}

const std::vector<TTable>& Tables()
{
    // Initialised once, even when the first calls come from several threads at the same time;
    // names whose resource is not found are skipped.
    static const std::vector<TTable> tables = [] {
        std::vector<TTable> out;
        for (const std::string& name : ResourceNames("messages")) {
            std::string_view bytes;
            if (FindResource("messages", name, bytes))
                out.push_back(ParseTable(name, bytes));
        }
        return out;
    }();
    return tables;
}

const TTable* FindTable(std::string_view name)
{
    QString n = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // A linear search: "selimp" finds "SelImp", and the first matching table wins.
    for (const TTable& t : Tables())
        if (n.compare(QString::fromStdString(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

std::atomic<int> gLanguage{lgFrench};
std::mutex gListenersMutex;
std::map<int, std::function<void(int)>> gListeners;
// Incremented under gListenersMutex, so handles are never reused.
int gNextHandle = 1;

} // namespace

int ActiveLanguage() { return gLanguage.load(); }

void SetActiveLanguage(int language)
{
    // An out-of-range value changes nothing and calls no listener, while setting the same language
    // again still notifies every listener.
    if (language < 1 || language > LanguageCount)
        return;
    gLanguage.store(language);
    // Calling from a copy lets a listener add or remove listeners without deadlock; a listener
    // removed meanwhile may still be called for this change.
    std::map<int, std::function<void(int)>> copy;
    {
        std::lock_guard<std::mutex> lock(gListenersMutex);
        copy = gListeners;
    }
    for (auto& [handle, fn] : copy)
        if (fn)
            fn(language);
}

int AddLanguageListener(std::function<void(int)> listener)
{
    std::lock_guard<std::mutex> lock(gListenersMutex);
    int h = gNextHandle++;
    gListeners.emplace(h, std::move(listener));
    return h;
}

void RemoveLanguageListener(int handle)
{
    std::lock_guard<std::mutex> lock(gListenersMutex);
    gListeners.erase(handle);
}

std::string MessageText(std::string_view table, std::string_view id, int language)
{
    const TTable* t = FindTable(table);
    if (!t)
        return {};
    auto it = t->texts.find(id);
    if (it == t->texts.end())
        return {};
    // 0 or any other out-of-range value means the active language.
    if (language < 1 || language > LanguageCount)
        language = ActiveLanguage();
    const std::string& s = it->second[static_cast<size_t>(language - 1)];
    // When the French text is empty too, the result is empty.
    return s.empty() ? it->second[0] : s;
}

bool HasMessage(std::string_view table, std::string_view id)
{
    const TTable* t = FindTable(table);
    return t && t->texts.count(id) > 0;
}

std::vector<std::string> MessageTables()
{
    std::vector<std::string> out;
    for (const TTable& t : Tables())
        out.push_back(t.name);
    return out;
}

std::vector<std::string> MessageIds(std::string_view table)
{
    const TTable* t = FindTable(table);
    return t ? t->order : std::vector<std::string>{};
}

std::vector<std::string> MissingTexts()
{
    std::vector<std::string> out;
    for (const TTable& t : Tables())
        for (const std::string& id : t.order) {
            // Cannot throw, because order and texts hold the same ids; a missing Chinese text of
            // IDS_3 in SelImp gives "SelImp IDS_3 8".
            const TTexts& texts = t.texts.at(id);
            for (int l = 0; l < LanguageCount; ++l)
                if (texts[static_cast<size_t>(l)].empty())
                    out.push_back(t.name + " " + id + " " + std::to_string(l + 1));
        }
    return out;
}

} // namespace resources
