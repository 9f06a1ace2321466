#pragma once
// INI files with the semantics of the classic Windows profile functions, our
// own reader and writer (Qt's QSettings speaks another dialect):
//
//  - the file's bytes are Windows-1252 text (a file that starts with the UTF-8
//    byte-order mark is read and written as UTF-8); inside the program every
//    string is UTF-8;
//  - section and key names are compared without regard to case;
//  - the first of duplicate sections, and the first of duplicate keys in it,
//    is the one that counts;
//  - blanks (spaces and tabs) around names and values are trimmed, then one
//    pair of matching quotes ('...' or "...") around a value is stripped;
//    there are no escapes;
//  - lines starting with ';' are comments; lines end with CR LF, LF or CR;
//  - integers are decimal, or hexadecimal after "$" or "0x"; text that is not
//    an integer gives the caller's default;
//  - Booleans are integers ("0" is False, any other number True), written as
//    "1" and "0";
//  - writing one key keeps every other line of the file as it was, line ends
//    included, and the file is replaced through a temporary file and a rename,
//    so that a failed write never leaves half a file.
//
// Reads come from a copy of the file taken when the object is made; the copy
// is refreshed when the file on disk changes, so two objects on one file see
// each other's writes as the profile functions do. A change is noticed by the
// file's size, modification time and inode, and, while the modification time
// is recent enough that a rewrite of the same size could share it (a coarse
// file-system clock), by the bytes themselves.

#include <cstdint>
#include <sys/stat.h>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Conversions shared with the settings readers, in the manner of the classic
// run-time's StrToInt and StrToFloat: leading blanks allowed, an optional sign,
// "$" or "0x" for hexadecimal (32 bits, wrapping as the run time does); nothing
// may follow the number. False (and value untouched) when the text is not one.
bool TryStrToInt(std::string_view text, int32_t& value);
// Decimal point "."; an exponent is allowed; no "inf" or "nan".
bool TryStrToFloat(std::string_view text, double& value);
// Case-insensitive comparison of two UTF-8 names.
bool SameText(std::string_view a, std::string_view b);

class TIniFile {
public:
    // A missing or unreadable file reads as empty; it is created by the first write.
    explicit TIniFile(std::string fileName);
    // An INI text held in memory (Windows-1252 bytes), not tied to a file; the
    // write operations change the text only (for tests and fuzzing).
    static TIniFile FromBytes(std::string_view bytes);

    const std::string& FileName() const { return fileName_; }

    // A missing key gives def without its trailing spaces, as the profile
    // functions give it.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    double ReadFloat(std::string_view section, std::string_view key, double def) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Section names in file order (first of duplicates only).
    std::vector<std::string> ReadSections() const;
    // Key names of a section in file order (first of duplicates only).
    std::vector<std::string> ReadSection(std::string_view section) const;
    // "key=value" pairs of a section, values as ReadString gives them.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

    // Single-key writes. Returns false when the file cannot be written or when
    // a name cannot be stored (empty, a line break, "=" in a key, "]" in a
    // section name); line breaks in a value become blanks. A value that would
    // lose blanks or quotes when read back is written inside double quotes.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, int32_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    bool WriteFloat(std::string_view section, std::string_view key, double value);
    bool DeleteKey(std::string_view section, std::string_view key);
    bool EraseSection(std::string_view section);

    // The current text as it would be written (for tests, and whole-file copies).
    std::string Bytes() const;
    // Writes the whole current text to the file (temporary file, then rename).
    bool UpdateFile() const;
    // Reads the file again now.
    void Reload() const;

    // A run of writes: between BeginUpdate and EndUpdate the writes change the
    // copy only, and EndUpdate writes the file once (false when it cannot).
    // Nested runs write at the end of the outermost one.
    void BeginUpdate();
    bool EndUpdate();

    // Files larger than this read as empty (a settings file is a few kilobytes).
    static constexpr int64_t kMaxFileSize = 1024 * 1024;
    // How long after its modification a file is compared by content as well:
    // longer than the coarsest file-system clock (FAT keeps two seconds).
    static constexpr int64_t kFreshNanoseconds = 3'000'000'000;

private:
    struct Line {
        std::string text; // bytes as in the file, without the line end
        std::string eol;  // "\r\n", "\n", "\r" or "" (last line)
    };
    struct Key {
        std::string name;   // UTF-8 as written
        std::string folded; // for comparisons
        std::string value;  // UTF-8, trimmed and unquoted
        size_t line;
    };
    struct Section {
        std::string name;
        std::string folded;
        size_t line;    // the "[...]" line
        size_t endLine; // one past the last line that belongs to it
        std::vector<Key> keys;
    };

    TIniFile() = default;
    void Parse(std::string_view bytes) const;
    void Refresh() const;
    std::string Decode(std::string_view bytes) const;
    std::string Encode(std::string_view utf8) const;
    const Section* FindSection(std::string_view section) const;
    const Key* FindKey(std::string_view section, std::string_view key) const;
    std::string NewLineEnd() const;
    bool Store();
    // Index the key line just written or inserted at Line (no new parse).
    void IndexKeyLine(size_t Line, bool Inserted, const Section* In);
    void Stamp(const struct stat& st, uint64_t hash, int64_t now) const;

    std::string fileName_;
    bool inMemory_ = false;
    mutable bool utf8_ = false;
    mutable std::vector<Line> lines_;
    mutable std::vector<Section> sections_;
    // What the copy was taken from, to notice changes on disk.
    mutable bool stamped_ = false;
    mutable int64_t stampSize_ = -1, stampMtime_ = 0, stampIno_ = 0;
    mutable uint64_t stampHash_ = 0;
    mutable bool stampFresh_ = false; // the content must be compared too
    mutable bool tooLarge_ = false;   // the file was refused for its size
    int updateDepth_ = 0;
    bool updatePending_ = false;
};

} // namespace platform
