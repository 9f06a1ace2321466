/*
 * Keeps an INI text as a vector of raw lines plus an index of sections and keys whose line numbers
 * point into that vector. Parse splits the bytes and builds the index. Refresh runs before each
 * read and write and decides from a stat stamp, and while the file is recent from a content hash,
 * whether the file must be read and parsed again. Writes edit lines_ in place, then re-index the
 * one changed line through IndexKeyLine or parse Bytes() again, and finish in Store. Store writes
 * the file atomically unless a BeginUpdate run defers that to EndUpdate. After every edit the
 * index must agree with lines_, because later writes find lines by those numbers.
 */
#include "platform/IniFile.h"

#include "platform/Cp1252.h"
#include "platform/Stream.h"

#include <QString>

#include <charconv>
#include <cstring>
#include <unordered_set>

#include <sys/stat.h>
#include <time.h>

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Case folding through QString, so names match without regard to case beyond ASCII; both sides of
// every name comparison are folded with this function.
std::string Fold(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toCaseFolded().toStdString();
}

// Strips one pair of matching quotes only: "\"a\"" gives a, "\"a'" and a lone "\"" are left as
// they are.
std::string_view Unquote(std::string_view v)
{
    if (v.size() >= 2 && v.front() == v.back() && (v.front() == '"' || v.front() == '\''))
        return v.substr(1, v.size() - 2);
    return v;
}

// FNV-1a over the file's bytes.
uint64_t HashBytes(const uint8_t* p, size_t n)
{
    // The 64-bit FNV offset basis and prime; only equality of two hashes of the same file is ever
    // used.
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

int64_t NowNanoseconds()
{
    // The real-time clock, so it can be compared with file modification times from stat.
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t MtimeNanoseconds(const struct stat& st)
{
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// The name of a "[...]" line (its text trimmed, starting with '[').
std::string_view HeaderName(std::string_view t)
{
    // A header with no ']' takes the rest of the line: "[ Main ] x" gives Main, "[Main" also gives
    // Main.
    size_t close = t.find(']', 1);
    return Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

bool HexDigit(char c, unsigned& d)
{
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
    else return false;
    return true;
}

} // namespace

bool TryStrToInt(std::string_view s, int32_t& value)
{
    // Only leading blanks are skipped; a trailing blank is a non-digit and makes the text fail.
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    }
    // Text that is empty after the sign and prefix fails, e.g. "", "-" or "$".
    if (i >= s.size())
        return false;
    uint64_t acc = 0;
    for (; i < s.size(); ++i) {
        unsigned d;
        if (hex) {
            if (!HexDigit(s[i], d))
                return false;
            acc = acc * 16 + d;
            // Checked after each digit, so the accumulator can never wrap while 64 bits wide.
            if (acc > 0xFFFFFFFFull)
                return false;
        } else {
            if (s[i] < '0' || s[i] > '9')
                return false;
            acc = acc * 10 + unsigned(s[i] - '0');
            // Allows 2147483648 here so that "-2147483648" can give INT32_MIN; a positive value
            // that large is refused below.
            if (acc > 0x80000000ull)
                return false;
        }
    }
    if (hex) {
        uint32_t u = static_cast<uint32_t>(acc);
        // Hex negation wraps in 32 bits: "-$10" gives 0u - 16 = 0xFFFFFFF0, i.e. -16; "$FFFFFFFF"
        // gives -1.
        if (neg)
            u = 0u - u;
        value = static_cast<int32_t>(u);
        return true;
    }
    if (!neg && acc > 0x7FFFFFFFull)
        return false;
    value = neg ? static_cast<int32_t>(-static_cast<int64_t>(acc)) : static_cast<int32_t>(acc);
    return true;
}

bool TryStrToFloat(std::string_view s, double& value)
{
    // The sign is taken by hand because std::from_chars does not accept a leading '+'.
    s = Trim(s);
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    size_t start = i;
    // Digits are counted across both sides of the point, so ".5" and "5." pass but "." fails.
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++digits; }
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t ed = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; ++ed; }
        if (ed == 0)
            return false;
    }
    // This scan admits only plain decimal text, so words such as "inf" or "nan", which from_chars
    // would take, are refused before it is called.
    if (i != s.size())
        return false;
    double v = 0;
    auto r = std::from_chars(s.data() + start, s.data() + s.size(), v, std::chars_format::general);
    // An out-of-range number such as "1e999" sets an error code here and fails, leaving value
    // untouched.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    value = neg ? -v : v;
    return true;
}

bool SameText(std::string_view a, std::string_view b)
{
    return a == b || Fold(a) == Fold(b);
}

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName))
{
    // Takes the first copy of the file; a missing file leaves the object empty.
    Refresh();
}

TIniFile TIniFile::FromBytes(std::string_view bytes)
{
    TIniFile ini;
    // With inMemory_ set, Refresh never reads a file and Store never writes one, so writes only
    // change the text.
    ini.inMemory_ = true;
    ini.Parse(bytes);
    return ini;
}

std::string TIniFile::Decode(std::string_view bytes) const
{
    if (utf8_)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
    return AnsiToUtf8(bytes);
}

std::string TIniFile::Encode(std::string_view utf8) const
{
    return utf8_ ? std::string(utf8) : Utf8ToAnsi(utf8);
}

void TIniFile::Parse(std::string_view bytes) const
{
    lines_.clear();
    sections_.clear();
    // The byte-order mark decides the encoding for the whole object; Bytes() writes it back, so a
    // later Parse(Bytes()) keeps utf8_ as it was.
    utf8_ = bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0;
    if (utf8_)
        bytes.remove_prefix(3);

    size_t pos = 0;
    // A final line end produces no empty trailing line, and only an unterminated last line has an
    // empty eol.
    while (pos < bytes.size()) {
        size_t e = pos;
        while (e < bytes.size() && bytes[e] != '\r' && bytes[e] != '\n')
            ++e;
        Line line;
        line.text.assign(bytes.substr(pos, e - pos));
        if (e < bytes.size()) {
            if (bytes[e] == '\r' && e + 1 < bytes.size() && bytes[e + 1] == '\n')
                line.eol = "\r\n";
            else
                line.eol = std::string(1, bytes[e]);
        }
        pos = e + line.eol.size();
        lines_.push_back(std::move(line));
    }

    std::unordered_set<std::string> seenKeys;
    std::unordered_set<std::string> seenSections;
    Section* current = nullptr;
    // Lines of a later section with a name already seen still extend that section's endLine but
    // index no keys, so the first of duplicate sections is the one that counts.
    bool currentIsFirst = false;
    for (size_t n = 0; n < lines_.size(); ++n) {
        std::string_view t = Trim(lines_[n].text);
        if (t.empty())
            continue;
        if (t.front() == '[') {
            Section s;
            s.name = Decode(HeaderName(t));
            s.folded = Fold(s.name);
            s.line = n;
            s.endLine = n + 1;
            // Inserted before the push, because sections_ may reallocate there; current is taken
            // only afterwards.
            currentIsFirst = seenSections.insert(s.folded).second;
            sections_.push_back(std::move(s));
            current = &sections_.back();
            seenKeys.clear();
            continue;
        }
        // Lines before the first header belong to no section and are ignored.
        if (!current)
            continue;
        // Set before the comment test, so comments extend a section but blank lines (skipped
        // above) do not; keys written later go right after the last non-blank line.
        current->endLine = n + 1;
        if (t.front() == ';' || !currentIsFirst)
            continue;
        size_t eq = t.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view name = Trim(t.substr(0, eq));
        if (name.empty())
            continue;
        Key k;
        k.name = Decode(name);
        k.folded = Fold(k.name);
        // A repeated key name in the same section is skipped, so the first one counts.
        if (!seenKeys.insert(k.folded).second)
            continue;
        k.value = Decode(Unquote(Trim(t.substr(eq + 1))));
        k.line = n;
        current->keys.push_back(std::move(k));
    }
}

void TIniFile::Refresh() const
{
    // An object in memory, or one holding writes of a run not yet stored,
    // keeps its copy.
    if (inMemory_ || updatePending_)
        return;
    struct stat st {};
    // A missing file, or anything that is not a regular file, reads as empty; the copy is cleared
    // only when it held something.
    if (::stat(fileName_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (stamped_ || stampSize_ != -1 || !lines_.empty()) {
            lines_.clear();
            sections_.clear();
            utf8_ = false;
        }
        stamped_ = false;
        stampSize_ = -1;
        tooLarge_ = false;
        return;
    }
    const int64_t mtime = MtimeNanoseconds(st);
    const bool sameStat =
        stamped_ && stampSize_ == st.st_size && stampMtime_ == mtime && stampIno_ == int64_t(st.st_ino);
    // Same size, time and inode, with a modification time old enough that a same-size rewrite
    // would show a new time: the copy stands without reading.
    if (sameStat && !stampFresh_)
        return;
    // Taken before the bytes are read: once the clock is a tick past the
    // modification time, any later rewrite gets a later time.
    const int64_t now = NowNanoseconds();
    std::vector<uint8_t> bytes;
    if (st.st_size > kMaxFileSize || !ReadWholeFile(fileName_, bytes) ||
        static_cast<int64_t>(bytes.size()) > kMaxFileSize) {
        // A refused file keeps a stamp with hash 0 and is not fresh, so it is not read again until
        // its size, time or inode change, and tooLarge_ blocks UpdateFile.
        Stamp(st, 0, now);
        stampFresh_ = false;
        tooLarge_ = true;
        Parse({});
        return;
    }
    const uint64_t hash = HashBytes(bytes.data(), bytes.size());
    // The !tooLarge_ test makes a file that was once refused and is now readable parse even if its
    // stat still matches.
    if (sameStat && hash == stampHash_ && !tooLarge_) {
        // Content comparison stops once the modification time is kFreshNanoseconds old; later
        // checks rely on stat alone.
        if (now - mtime >= kFreshNanoseconds)
            stampFresh_ = false;
        return;
    }
    Stamp(st, hash, now);
    tooLarge_ = false;
    Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void TIniFile::Stamp(const struct stat& st, uint64_t hash, int64_t now) const
{
    stamped_ = true;
    stampSize_ = st.st_size;
    stampMtime_ = MtimeNanoseconds(st);
    stampIno_ = int64_t(st.st_ino);
    stampHash_ = hash;
    // A modification time in the future (another clock) counts as recent.
    stampFresh_ = now - stampMtime_ < kFreshNanoseconds;
}

void TIniFile::Reload() const
{
    // Clearing the stamp makes sameStat false, so Refresh reads and parses the file whatever its
    // stat; it still does nothing for an in-memory object or one with pending writes.
    stamped_ = false;
    Refresh();
}

const TIniFile::Section* TIniFile::FindSection(std::string_view section) const
{
    std::string f = Fold(Trim(section));
    // First match only, so a later duplicate section is never found here.
    for (const Section& s : sections_)
        if (s.folded == f)
            return &s;
    return nullptr;
}

const TIniFile::Key* TIniFile::FindKey(std::string_view section, std::string_view key) const
{
    const Section* s = FindSection(section);
    if (!s)
        return nullptr;
    std::string f = Fold(Trim(key));
    for (const Key& k : s->keys)
        if (k.folded == f)
            return &k;
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    Refresh();
    const Key* k = FindKey(section, key);
    if (k)
        return k->value;
    // The profile functions drop the default's trailing spaces.
    while (!def.empty() && def.back() == ' ')
        def.remove_suffix(1);
    return std::string(def);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const
{
    Refresh();
    const Key* k = FindKey(section, key);
    // TryStrToInt leaves v untouched on failure, and def is returned then; "12 " or "yes" give
    // def.
    int32_t v = def;
    if (k && TryStrToInt(k->value, v))
        return v;
    return def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    // Any integer other than 0 is true: "0x0" is false, "-1" true, "on" gives def.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const
{
    Refresh();
    const Key* k = FindKey(section, key);
    double v = def;
    if (k && TryStrToFloat(k->value, v))
        return v;
    return def;
}

bool TIniFile::SectionExists(std::string_view section) const
{
    Refresh();
    return FindSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    Refresh();
    return FindKey(section, key) != nullptr;
}

std::vector<std::string> TIniFile::ReadSections() const
{
    Refresh();
    std::vector<std::string> out;
    // sections_ holds every header, duplicates too, so names are deduplicated here by folded form.
    std::unordered_set<std::string> seen;
    for (const Section& s : sections_)
        if (seen.insert(s.folded).second)
            out.push_back(s.name);
    return out;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const
{
    Refresh();
    std::vector<std::string> out;
    if (const Section* s = FindSection(section))
        for (const Key& k : s->keys)
            out.push_back(k.name);
    return out;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(std::string_view section) const
{
    Refresh();
    std::vector<std::pair<std::string, std::string>> out;
    if (const Section* s = FindSection(section))
        for (const Key& k : s->keys)
            out.emplace_back(k.name, k.value);
    return out;
}

std::string TIniFile::NewLineEnd() const
{
    // New lines take the first line end found in the file, so a CR LF file stays CR LF; a file
    // with none uses "\n".
    for (const Line& l : lines_)
        if (!l.eol.empty())
            return l.eol;
    return "\n";
}

std::string TIniFile::Bytes() const
{
    std::string out;
    if (utf8_)
        out = "\xEF\xBB\xBF";
    for (const Line& l : lines_) {
        out += l.text;
        out += l.eol;
    }
    return out;
}

bool TIniFile::UpdateFile() const
{
    if (inMemory_)
        return true;
    // A file refused for its size is never replaced by what little was read.
    if (tooLarge_)
        return false;
    const std::string bytes = Bytes();
    // Taken before the write, so the fresh test in Stamp measures from a time no later than the
    // file's new modification time.
    const int64_t now = NowNanoseconds();
    if (!WriteWholeFileAtomic(fileName_, bytes.data(), bytes.size()))
        return false;
    // The copy is what was written: stamp it without reading it back.
    struct stat st {};
    if (::stat(fileName_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == int64_t(bytes.size()))
        Stamp(st, HashBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), now);
    else
        stamped_ = false;
    return true;
}

bool TIniFile::Store()
{
    if (updateDepth_ > 0) {
        updatePending_ = true;
        // Inside a run, the result foretells whether EndUpdate could write: a file refused for
        // size never can.
        return !tooLarge_ || inMemory_;
    }
    if (UpdateFile())
        return true;
    // Not written: reads go on showing what the file holds.
    if (!inMemory_)
        Reload();
    return false;
}

void TIniFile::BeginUpdate()
{
    // Only the outermost call refreshes. From the first write of the run on, updatePending_ makes
    // Refresh skip the disk, so the run edits one consistent copy.
    if (updateDepth_ == 0)
        Refresh();
    ++updateDepth_;
}

bool TIniFile::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate does nothing and reports success.
    if (updateDepth_ == 0 || --updateDepth_ > 0)
        return true;
    if (!updatePending_)
        return true;
    // Cleared before Store, because Store with updateDepth_ at zero writes at once and, on
    // failure, Reload must not be blocked by a pending flag.
    updatePending_ = false;
    return Store();
}

void TIniFile::IndexKeyLine(size_t at, bool inserted, const Section* in)
{
    // The line as a fresh parse would index it; anything unusual (a name the
    // file's code page cannot hold, so that it meets another) takes a parse.
    std::string_view t = Trim(lines_[at].text);
    const size_t eq = t.find('=');
    Key k;
    k.name = Decode(Trim(t.substr(0, eq)));
    k.folded = Fold(k.name);
    k.value = Decode(Unquote(Trim(t.substr(eq + 1))));
    k.line = at;
    Section* sec = nullptr;
    if (in)
        sec = &sections_[static_cast<size_t>(in - sections_.data())];
    // A new line at `at` shifts every header, endLine and key line at or after it by one. A
    // section that ends exactly at `at` (the one written to) only grows its endLine.
    if (inserted) {
        for (Section& s : sections_) {
            if (s.line >= at) {
                ++s.line;
                ++s.endLine;
            } else if (s.endLine >= at) {
                ++s.endLine;
            }
            for (Key& other : s.keys)
                if (other.line >= at)
                    ++other.line;
        }
    }
    if (!sec) {
        // A new section at the end: its header is the line before.
        Section s;
        s.name = Decode(HeaderName(Trim(lines_[at - 1].text)));
        s.folded = Fold(s.name);
        s.line = at - 1;
        s.endLine = at + 1;
        // The header as encoded and decoded again may fold like a name already present; only a
        // full parse then indexes the file as a fresh read would.
        for (const Section& other : sections_)
            if (other.folded == s.folded) {
                Parse(Bytes());
                return;
            }
        s.keys.push_back(std::move(k));
        sections_.push_back(std::move(s));
        return;
    }
    for (Key& other : sec->keys) {
        if (other.folded != k.folded)
            continue;
        // Rewriting an existing key keeps its place; the name matched again after the round trip
        // through the code page.
        if (!inserted && other.line == at) {
            other = std::move(k);
            return;
        }
        Parse(Bytes());
        return;
    }
    // A rewritten line whose name no longer folds as before needs a full parse.
    if (!inserted) {
        Parse(Bytes());
        return;
    }
    sec->keys.push_back(std::move(k));
}

namespace {
bool ValidName(std::string_view name, bool isSection)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (c == '\r' || c == '\n' || (isSection ? c == ']' : c == '='))
            return false;
    // A key starting with ';' or '[' would read back as a comment or a header.
    if (!isSection && (name.front() == ';' || name.front() == '['))
        return false;
    return true;
}
} // namespace

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    if (!ValidName(section, true) || !ValidName(key, false))
        return false;
    std::string v(value);
    for (char& c : v)
        if (c == '\r' || c == '\n')
            c = ' ';
    // Quoted when blanks at either end would be trimmed or a matching quote pair stripped: 'x' is
    // written as "'x'", which reads back as 'x'.
    bool quote = !v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) || Unquote(v).size() != v.size());
    if (quote)
        v = "\"" + v + "\"";

    Refresh();
    std::string text = Encode(key) + "=" + Encode(v);
    std::string eol = NewLineEnd();
    if (const Key* k = FindKey(section, key)) {
        const size_t at = k->line;
        lines_[at].text = text;
        IndexKeyLine(at, false, FindSection(section));
    } else if (const Section* s = FindSection(section)) {
        size_t at = s->endLine;
        // The section's last line may be the file's unterminated last line; it needs a line end
        // before a line can follow it.
        if (lines_[at - 1].eol.empty())
            lines_[at - 1].eol = eol;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{text, eol});
        IndexKeyLine(at, true, s);
    } else {
        // The header and key go at the end of the file; IndexKeyLine takes the header from the
        // line before the key.
        if (!lines_.empty() && lines_.back().eol.empty())
            lines_.back().eol = eol;
        std::string header = "[";
        header += Encode(section);
        header += ']';
        lines_.push_back(Line{std::move(header), eol});
        lines_.push_back(Line{text, eol});
        IndexKeyLine(lines_.size() - 1, false, nullptr);
    }
    return Store();
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::WriteFloat(std::string_view section, std::string_view key, double value)
{
    char buf[64];
    // Fifteen significant digits in general format, e.g. 0.1 is written as 0.1; 64 bytes always
    // hold the result.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    return WriteString(section, key, std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    Refresh();
    const Key* k = FindKey(section, key);
    // A missing key is not an error and writes nothing.
    if (!k)
        return true;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(k->line));
    Parse(Bytes());
    return Store();
}

bool TIniFile::EraseSection(std::string_view section)
{
    Refresh();
    std::string f = Fold(Trim(section));
    bool any = false;
    // Every section of that name goes, each up to the next section header.
    for (size_t i = sections_.size(); i-- > 0;) {
        if (sections_[i].folded != f)
            continue;
        size_t from = sections_[i].line;
        size_t to = i + 1 < sections_.size() ? sections_[i + 1].line : lines_.size();
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from), lines_.begin() + static_cast<std::ptrdiff_t>(to));
        any = true;
    }
    // Nothing matched: the file is left untouched and the call succeeds.
    if (!any)
        return true;
    Parse(Bytes());
    return Store();
}

} // namespace platform
