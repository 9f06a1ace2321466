/*
 * Converts between single-byte Windows-1252 text and UTF-8. Decoding widens each byte to a code
 * point, through kHigh for 0x80..0x9F and unchanged otherwise, and writes it with AppendUtf8.
 * Encoding parses UTF-8 by hand and maps each code point back through UnicodeToAnsi, which
 * searches the same table. Malformed input and characters with no byte both become '?', so neither
 * direction fails.
 */
#include "platform/Cp1252.h"

#include <cstdint>

namespace platform {

namespace {
// 0x80..0x9F; 0 marks the five unassigned bytes, which map to U+0080.. as
// Windows' own conversion does.
const char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The code-point range picks the byte count; e.g. U+00E9 is below 0x800 and becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Below 0x80 and 0xA0..0xFF the code point equals the byte; any other value needs an exact table
// match.
char UnicodeToAnsi(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    return '?';
}
} // namespace

std::string AnsiToUtf8(std::string_view ansi)
{
    std::string out;
    // A quarter extra, since bytes from 0x80 up grow to two or three UTF-8 bytes.
    out.reserve(ansi.size() + ansi.size() / 4);
    for (unsigned char ch : ansi) {
        char32_t c = ch;
        if (ch >= 0x80 && ch < 0xA0)
            c = kHigh[ch - 0x80];
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf8ToAnsi(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        auto b = static_cast<unsigned char>(utf8[i]);
        char32_t c;
        int len;
        // The lead byte fixes the length and seeds c; a stray continuation byte or a lead of 0xF8
        // and up gives one '?' and advances one byte.
        if (b < 0x80) { c = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
        else { out += '?'; ++i; continue; }
        // A sequence cut off by the end gives a single '?' and ends the loop.
        if (i + len > n) { out += '?'; break; }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto cb = static_cast<unsigned char>(utf8[i + k]);
            if ((cb & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (cb & 0x3F);
        }
        // Only the lead is skipped, so the byte that broke the sequence is read again as a new
        // start.
        if (!ok) { out += '?'; ++i; continue; }
        out += UnicodeToAnsi(c);
        i += len;
    }
    return out;
}

} // namespace platform
