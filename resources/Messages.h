#pragma once
// Message tables by id in eight languages, and the active language of the
// whole program.
//
// Every window and the data module have one table: resources/messages/<Table>.tsv,
// UTF-8, tab-separated. The first line is the header
//     id  fr  en  de  it  es  pt  tr  zh
// and every further line one message: its id ("IDS_" + number) and its text in
// the eight languages, numbered 1 French, 2 English, 3 German, 4 Italian,
// 5 Spanish, 6 Portuguese, 7 Turkish, 8 Chinese. In a text, "\n", "\r", "\t"
// and "\\" stand for a line break, a carriage return, a tab and a backslash;
// blanks at the start and end of a text are kept. Lines starting with "#" are
// comments.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace resources {

constexpr int LanguageCount = 8;
enum TLanguage { lgFrench = 1, lgEnglish, lgGerman, lgItalian, lgSpanish, lgPortuguese, lgTurkish, lgChinese };

// The active language, 1..8 (French until set).
int ActiveLanguage();
// Sets the active language and tells the listeners; a value outside 1..8 is
// ignored.
void SetActiveLanguage(int language);
// Called after every change of the active language; returns a handle for
// RemoveLanguageListener.
int AddLanguageListener(std::function<void(int language)> listener);
void RemoveLanguageListener(int handle);

// The text of Id in a table in the given language (0: the active one). When that
// language has no text, the French one; "" when the table has no such id.
std::string MessageText(std::string_view table, std::string_view id, int language = 0);
bool HasMessage(std::string_view table, std::string_view id);

std::vector<std::string> MessageTables();
std::vector<std::string> MessageIds(std::string_view table);
// Every message that lacks a text in one of the eight languages, as
// "<table> <id> <language number>".
std::vector<std::string> MissingTexts();

// A window's table, named once.
class TMessageTable {
public:
    explicit TMessageTable(std::string table) : table_(std::move(table)) {}
    std::string Text(std::string_view id, int language = 0) const { return MessageText(table_, id, language); }
    const std::string& Name() const { return table_; }

private:
    std::string table_;
};

} // namespace resources
