/*
 * Parses QTX colour libraries into TQTXColor records. LoadFromFile checks the size and reads the
 * bytes, then LoadFromText splits them into lines. A line starting with "[" opens a record, and
 * HandleKeyLine fills the latest record from each following line. Records are built in a local
 * vector and only replace Colors once the whole text has parsed, so any EQTXConvertError leaves
 * the previous colours in place. ComputeLab and ToColorLibList then turn the usable curves into
 * L*a*b* through SpectraToLab.
 */
#include "colour/QTXColorLib.h"

#include "colour/CMProfile_colorimetry.h"
#include "platform/Cp1252.h"
#include "platform/Stream.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

namespace colour {

namespace {

// CR, LF and CR LF each end one line, and a final line without an ending is kept. For example,
// "a\r\nb\n" gives "a" and "b", while "a\n\nb" keeps the empty middle line.
std::vector<std::string> SplitLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(bytes.substr(start, i - start));
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n) lines.emplace_back(bytes.substr(start));
    return lines;
}

std::string WithoutBlanks(const std::string& s, bool dropCommas = false)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (c != ' ' && c != '\t' && !(dropCommas && c == ','))
            out.push_back(c);
    return out;
}

[[noreturn]] void Invalid(size_t lineIndex, const std::string& value, const char* what)
{
    // lineIndex is zero-based, so one is added for the message, and the value is converted to
    // UTF-8 for display.
    throw EQTXConvertError("Line " + std::to_string(lineIndex + 1) + ": '" +
                           platform::AnsiToUtf8(value) + "' is not a valid " + what);
}

// A decimal number with "." as the decimal mark: [sign] digits [. digits]
// [e [sign] digits], at least one digit before the exponent.
bool ParseFloat(const std::string& s, long double& out)
{
    size_t i = 0;
    bool negative = false;
    // The sign is handled here because from_chars does not accept a leading '+'. Only the body
    // after the sign is parsed.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const size_t body = i;
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // A lone "." or sign has no digits and is rejected before the exponent is examined.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    long double v = 0;
    std::string text = s.substr(body);
    // Because digits is above 0, text is never empty here. For example, ".5" becomes "0.5", and
    // "-1.5e3" yields -1500.
    if (text[0] == '.') text.insert(text.begin(), '0');
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    out = negative ? -v : v;
    return true;
}

float ToSingle(size_t lineIndex, const std::string& text)
{
    long double v;
    if (!ParseFloat(text, v)) Invalid(lineIndex, text, "floating point value");
    const float f = static_cast<float>(v);
    // A value beyond the float range, such as "1e39", becomes infinite and is rejected.
    if (!std::isfinite(f)) Invalid(lineIndex, text, "floating point value");
    return f;
}

// A decimal integer, optionally followed by one comma.
int32_t ToInteger(size_t lineIndex, const std::string& raw)
{
    // Blanks are removed first, so "1 000," reads as 1000.
    std::string s = WithoutBlanks(raw);
    if (!s.empty() && s.back() == ',') s.pop_back();
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) Invalid(lineIndex, s, "integer value");
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') Invalid(lineIndex, s, "integer value");
        v = v * 10 + (s[i] - '0');
        // Checking inside the loop keeps v from overflowing int64. The limit of INT32_MAX + 1
        // still admits "-2147483648", while the positive "2147483648" is rejected after the sign
        // is applied.
        if (v > int64_t(INT32_MAX) + 1) Invalid(lineIndex, s, "integer value");
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) Invalid(lineIndex, s, "integer value");
    return static_cast<int32_t>(v);
}

TQTXColor NewColor()
{
    TQTXColor c;
    // A start, end and step of -1 mark values not yet read. HasUsableCurve rejects them, and an
    // end of -1 lets LoadFromText compute the end later.
    c.Curve = std::make_unique<TSpectralCurveSingle>();
    c.Curve->start = -1;
    c.Curve->end = -1;
    c.Curve->step = -1;
    c.Curve->SetCount(0);
    return c;
}

void HandleKeyLine(TQTXColor& c, const std::string& line, const std::string& prefix, size_t lineIndex,
                   int64_t& pointsLeft)
{
    static const char* const keys[] = {"_NAME=", "_REFLPOINTS=", "_REFLINTERVAL=", "_REFLLOW=",
                                       "_R=",    "_X=",          "_Y=",            "_Z="};
    // The keys are tried in order, and the first one found anywhere in the line handles it; all
    // other lines are ignored.
    for (int k = 0; k < 8; ++k) {
        const std::string key = prefix + keys[k];
        if (line.find(key) == std::string::npos) continue;
        // Keys stand at the start of their line: the value is what follows.
        const std::string value = line.substr(key.size());
        TSpectralCurveSingle& curve = *c.Curve;
        switch (k) {
        case 0:
            c.Name = platform::AnsiToUtf8(value);
            break;
        case 1: {
            const int32_t n = ToInteger(lineIndex, value);
            if (n < 0 || n > TQTXColorLib::MaxReflPoints)
                Invalid(lineIndex, value, "reflectance point count");
            // The points come out of the file's budget (given back when a
            // colour declares its count again).
            pointsLeft += curve.count;
            if (n > pointsLeft)
                Invalid(lineIndex, value, "reflectance point count for the size of the file");
            pointsLeft -= n;
            curve.SetCount(n);
            break;
        }
        case 2:
            curve.step = ToInteger(lineIndex, value);
            break;
        case 3:
            curve.start = ToInteger(lineIndex, value);
            break;
        case 4: {
            const std::string s = WithoutBlanks(value);
            size_t pos = 0;
            int32_t index = 0;
            while (pos < s.size()) {
                size_t comma = s.find(',', pos);
                const bool last = comma == std::string::npos;
                if (last) comma = s.size();
                const std::string item = s.substr(pos, comma - pos);
                const float v = ToSingle(lineIndex, item);
                if (index < curve.count) curve.values[static_cast<size_t>(index)] =
                    static_cast<float>(static_cast<long double>(v) / 100.0L);
                ++index;
                pos = comma + 1;
            }
            break;
        }
        default: {
            // Commas are removed too, so "1,234.5" reads as 1234.5. An empty value leaves the
            // field at -1.
            const std::string s = WithoutBlanks(value, true);
            if (s.empty()) break;
            const float v = ToSingle(lineIndex, s);
            (k == 5 ? c.X : k == 6 ? c.Y : c.Z) = v;
            break;
        }
        }
        return;
    }
}

} // namespace

void TQTXColorLib::FreeColor(TQTXColor& Record)
{
    // Afterwards the record has no curve, so HasUsableCurve is false for it.
    Record.Curve.reset();
}

bool TQTXColorLib::HasUsableCurve(const TQTXColor& Color)
{
    return Color.Curve && Color.Curve->start > 0 && Color.Curve->step > 0 && Color.Curve->count > 0;
}

void TQTXColorLib::LoadFromFile(const std::string& FileName, const TQTXProgressEvent& OnProgress)
{
    std::error_code ec;
    // A missing path or a directory returns without changing anything. The size check is skipped
    // when the size cannot be read.
    if (!std::filesystem::exists(FileName, ec) || std::filesystem::is_directory(FileName, ec)) return;
    const auto size = std::filesystem::file_size(FileName, ec);
    if (!ec && size > static_cast<uintmax_t>(MaxFileBytes))
        throw EQTXConvertError("\"" + FileName + "\" is too large for a QTX colour library");
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(FileName, bytes))
        throw platform::EFOpenError("Cannot open file \"" + FileName + "\"");
    LoadFromText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), OnProgress);
}

void TQTXColorLib::LoadFromText(std::string_view Text, const TQTXProgressEvent& OnProgress)
{
    const std::vector<std::string> lines = SplitLines(Text);

    size_t opening = 0;
    for (const auto& l : lines)
        if (!l.empty() && l[0] == '[') ++opening;
    // The colours are counted before any parsing, so an oversized file fails before it allocates
    // records.
    if (opening > static_cast<size_t>(MaxColors))
        throw EQTXConvertError("The file holds more than " + std::to_string(MaxColors) + " colours");
    // For example, a 1,000-byte text allows at most 1,000 reflectance points in total.
    int64_t pointsLeft = std::min<int64_t>(MaxTotalReflPoints, static_cast<int64_t>(Text.size()));
    std::vector<TQTXColor> colors;
    colors.reserve(opening);

    std::string prefix;
    int32_t lastReported = 0;
    const size_t lineCount = lines.size();
    for (size_t i = 0; i < lineCount; ++i) {
        const std::string& line = lines[i];
        if (!line.empty() && line[0] == '[') {
            // The prefix applies to every line until the next "[".
            prefix = line.find("STANDARD_DATA ") != std::string::npos ? "STD" : "BAT";
            colors.push_back(NewColor());
            if (OnProgress) {
                const int32_t p = static_cast<int32_t>(
                    std::nearbyint(static_cast<double>(i) * 100.0 / static_cast<double>(lineCount)));
                if (p > lastReported) {
                    lastReported = p;
                    OnProgress(this, p);
                }
            }
        } else if (!colors.empty()) {
            HandleKeyLine(colors.back(), line, prefix, i, pointsLeft);
        }
        if (!colors.empty()) {
            TSpectralCurveSingle& c = *colors.back().Curve;
            // The end is set once, on the first line where the start, step and count are all
            // positive. For example, start 400, step 10 and count 31 give an end of 700.
            if (c.start > 0 && c.step > 0 && c.count > 0 && c.end <= 0) {
                const int64_t end = int64_t(c.start) + int64_t(c.step) * (c.count - 1);
                if (end > INT32_MAX) Invalid(i, line, "wavelength range");
                c.end = static_cast<int32_t>(end);
            }
        }
    }

    // Colors changes only here, after every line has parsed.
    Colors = std::move(colors);
    Count = static_cast<int32_t>(Colors.size());
    ComputeLab();
    if (OnProgress) OnProgress(this, 0);
}

int32_t TQTXColorLib::IndexOfName(const std::string& Name) const
{
    auto upper = [](std::string s) {
        // Only ASCII letters are uppercased; other bytes of the UTF-8 names are compared as they
        // are.
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    const std::string wanted = upper(Name);
    // The loop is bounded by both Count and Colors.size(), whichever is smaller.
    for (int32_t i = 0; i < Count && i < static_cast<int32_t>(Colors.size()); ++i)
        if (upper(Colors[static_cast<size_t>(i)].Name) == wanted) return i;
    return -1;
}

void TQTXColorLib::ComputeLab()
{
    std::vector<TLabPoint> lab;
    // Unusable curves are passed as null, and their L, A and B are taken from lab at the same
    // index.
    SpectraToLab(UsableCurves(), lab);
    for (size_t i = 0; i < Colors.size(); ++i) {
        Colors[i].L = float(lab[i].L);
        Colors[i].A = float(lab[i].A);
        Colors[i].B = float(lab[i].B);
    }
}

std::vector<const TSpectralCurve*> TQTXColorLib::UsableCurves() const
{
    std::vector<const TSpectralCurve*> curves(Colors.size(), nullptr);
    for (size_t i = 0; i < Colors.size(); ++i)
        if (HasUsableCurve(Colors[i]))
            curves[i] = Colors[i].Curve.get();
    return curves;
}

TColorLibList TQTXColorLib::ToColorLibList() const
{
    std::vector<TLabPoint> lab;
    SpectraToLab(UsableCurves(), lab);
    TColorLibList list;
    list.reserve(Colors.size());
    for (size_t i = 0; i < Colors.size(); ++i) {
        const TQTXColor& c = Colors[i];
        auto lib = std::make_unique<TColorLib>();
        lib->Name = c.Name;
        lib->L = lab[i].L;
        lib->A = lab[i].A;
        lib->B = lab[i].B;
        lib->Illuminant = CurrentIlluminant;
        lib->Observer = CurrentObserver;
        // The values are the curve's own, so the curve goes with them, as
        // SetColor would keep it, unless they are not numbers.
        if (HasUsableCurve(c) && std::isfinite(lab[i].L) && std::isfinite(lab[i].A) && std::isfinite(lab[i].B)) {
            auto copy = std::make_unique<TSpectralCurveSingle>();
            copy->Assign(*c.Curve);
            lib->Curve = std::move(copy);
        }
        list.push_back(std::move(lib));
    }
    return list;
}

} // namespace colour
