/*
 * Converts RTF bytes into a QTextDocument in one pass. Run walks the bytes with a stack of State
 * copies, so each closing brace restores the formatting and destination of the enclosing group;
 * control words go through ControlWord and Word, which change the top State, fill the font and
 * color tables, or add characters. Plain and \'hh bytes collect in Bytes and are decoded with the
 * code page of the current font before any state change or added character; decoded text collects
 * in Text with the State of its first character and is inserted as one run on each format change,
 * group end and paragraph.
 */
#include "reports/engine/frxRtf.h"

#include "platform/Cp1252.h"
#include "reports/engine/frxClass.h"

#include <QColor>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <map>
#include <string_view>
#include <vector>

namespace frx {

namespace {

// ReadRtf rejects larger input outright.
constexpr qsizetype MaxRtfSize = 16 * 1024 * 1024;
// Braces beyond this depth only count in Overflow, so such groups share the state of the deepest
// kept group.
constexpr int MaxGroupDepth = 2000;
// Caps the number of font and color table entries kept.
constexpr int MaxTableEntries = 4096;

enum class Dest { Text, FontTable, ColorTable, Skip };

// One per open group; '{' pushes a copy of the top one, so a change inside a group ends with it.
struct State {
    Dest Destination = Dest::Text;
    bool Bold = false, Italic = false, Underline = false;
    int FontSize2 = 24; // half points
    int Font = -1;
    // An index into Colors; 0 prints black.
    int Color = 0;
    int SkipAfterUnicode = 1; // \ucN
    Qt::Alignment Align = Qt::AlignLeft;
    // Font table entry being read.
    int TableFont = -1;
};

struct FontEntry {
    QString Name;
    int Charset = 0;
};

// Charsets not listed map to 1252, which FlushBytes decodes through platform::AnsiToUtf8.
int CodePageOfCharset(int charset)
{
    switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 1252;
    }
}

// Destinations whose content is not printed text.
bool IsSkippedDestination(const QByteArray& w)
{
    // Compared exactly, so the match is case-sensitive.
    static const char* const names[] = {
        "stylesheet", "info", "pict", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
        "footerf", "footnote", "fldinst", "listtable", "listoverridetable", "rsidtbl", "generator", "themedata",
        "colorschememapping", "latentstyles", "datastore", "xmlnsstbl", "pgdsctbl", "object", "bkmkstart",
        "bkmkend", "filetbl", "revtbl", "annotation", "atnid", "atnauthor", "comment", "title", "subject",
        "author", "operator", "keywords", "doccomm", "nonshppict", "shppict", "shpinst", "sp", "sn", "sv",
        "mmathPr", "wgrffmtfilter", "pnseclvl", "listtext", "objdata", "objclass", "txe", "xe", "tc", "private",
        "userprops", "docvar", "passwordhash", "blipuid", "fchars", "lchars", "pntext", "pntxta", "pntxtb"};
    for (const char* n : names)
        if (w == n)
            return true;
    return false;
}

class RtfReader {
public:
    RtfReader(const QByteArray& in, QTextDocument& doc) : In(in), Cursor(&doc) {}

    void Run()
    {
        // The bottom state is never popped, so S() always has a group to work on.
        States.push_back(State());
        qsizetype i = 0;
        const qsizetype n = In.size();
        while (i < n) {
            const char c = In[i];
            if (c == '{') {
                // Bytes are decoded before the state changes, so they use the font of the group
                // they were written in.
                FlushBytes();
                ++i;
                if (int(States.size()) < MaxGroupDepth)
                    States.push_back(States.back());
                else
                    ++Overflow;
                continue;
            }
            if (c == '}') {
                FlushBytes();
                ++i;
                // A brace closing an overflowed group only undoes its count.
                if (Overflow > 0) {
                    --Overflow;
                } else if (States.size() > 1) {
                    const State closing = States.back();
                    // A font name closed by the brace rather than by ';' still ends here.
                    if (closing.Destination == Dest::FontTable && closing.TableFont >= 0)
                        EndFontName(closing.TableFont);
                    States.pop_back();
                    // A text run keeps the format it was written in.
                    if (closing.Destination == Dest::Text)
                        FlushText(TextState);
                } else {
                    break; // the end of the document
                }
                continue;
            }
            if (c == '\\') {
                i = ControlWord(i + 1);
                continue;
            }
            // Bare line breaks are dropped; they are not text in RTF.
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            ++i;
            if (Skip > 0) {
                --Skip;
                continue;
            }
            AddByte(uchar(c));
        }
        FlushBytes();
        FlushText(TextState);
    }

private:
    const QByteArray& In;
    QTextCursor Cursor;
    std::vector<State> States;
    int Overflow = 0;
    int Skip = 0;
    int DefaultCodePage = 1252;
    int DefaultFont = -1;
    std::map<int, FontEntry> Fonts;
    std::vector<QColor> Colors;
    QColor PendingColor;
    bool ColorSet = false;
    QByteArray Bytes;   // \'hh and plain bytes waiting to be decoded
    QString Text;       // decoded text waiting for its format
    State TextState;    // the format of Text

    State& S() { return States.back(); }
    const State& S() const { return States.back(); }

    // i points just past the backslash; returns the index after the control word or symbol and its
    // delimiter.
    qsizetype ControlWord(qsizetype i)
    {
        const qsizetype n = In.size();
        if (i >= n)
            return i;
        const char c = In[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            // Control symbols.
            ++i;
            // \'hh takes up to two hex digits; with none the symbol adds nothing, and under a
            // pending skip it is consumed as one fallback character.
            if (c == '\'') {
                int v = 0, got = 0;
                while (got < 2 && i < n) {
                    const char h = In[i];
                    const int d = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                                                               : (h >= 'A' && h <= 'F')   ? h - 'A' + 10
                                                                                          : -1;
                    if (d < 0)
                        break;
                    v = v * 16 + d;
                    ++got;
                    ++i;
                }
                if (Skip > 0)
                    --Skip;
                else if (got > 0)
                    AddByte(uchar(v));
                return i;
            }
            if (Skip > 0) {
                --Skip;
                return i;
            }
            switch (c) {
            case '\\':
            case '{':
            case '}':
                AddByte(uchar(c));
                break;
            case '~': AddChar(QChar(0x00A0)); break;
            case '_': AddChar(QChar(0x2011)); break;
            case '-': break; // optional hyphen
            case '*':
                // An ignorable destination: skipped unless we read it.
                PendingStar = true;
                break;
            // A backslash before a line break is a paragraph mark.
            case '\r':
            case '\n': Paragraph(); break;
            default: break;
            }
            return i;
        }
        const qsizetype start = i;
        while (i < n && ((In[i] >= 'a' && In[i] <= 'z') || (In[i] >= 'A' && In[i] <= 'Z')))
            ++i;
        // Control words are at most 32 letters; a longer one matches none.
        const QByteArray word = In.mid(start, std::min<qsizetype>(i - start, 33));
        bool hasParam = false;
        bool negative = false;
        long long param = 0;
        // A '-' counts as a sign only when a digit follows it.
        if (i < n && In[i] == '-' && i + 1 < n && In[i + 1] >= '0' && In[i + 1] <= '9') {
            negative = true;
            ++i;
        }
        int digits = 0;
        // Every digit is consumed but only the first ten build the value, which fits long long and
        // is then clamped to int range: \fs99999999999 gives 9999999999, then 2147483647, which fs
        // clamps to 2000.
        while (i < n && In[i] >= '0' && In[i] <= '9') {
            if (digits < 10)
                param = param * 10 + (In[i] - '0');
            ++digits;
            hasParam = true;
            ++i;
        }
        if (negative)
            param = -param;
        if (param > 2147483647LL)
            param = 2147483647LL;
        if (param < -2147483647LL)
            param = -2147483647LL;
        // One space after a control word is its delimiter and is not text.
        if (i < n && In[i] == ' ')
            ++i;
        Word(word, hasParam, int(param));
        return i;
    }

    // Set by \* and cleared by the next control word, which reads it.
    bool PendingStar = false;

    void Word(const QByteArray& w, bool hasParam, int p)
    {
        const bool star = PendingStar;
        PendingStar = false;
        // Inside a skipped destination only braces matter, and Run tracks those itself.
        if (S().Destination == Dest::Skip)
            return;
        if (w == "u") {
            if (Skip > 0)
                Skip = 0;
            int v = p;
            if (v < 0)
                v += 65536;
            if (v >= 0 && v <= 0xFFFF)
                AddChar(QChar(char16_t(v)));
            Skip = std::max(0, std::min(S().SkipAfterUnicode, 16));
            return;
        }
        if (Skip > 0) {
            // A control word stands for one character of the fallback text.
            --Skip;
            return;
        }
        // The table destination applies to the current group and ends with it.
        if (w == "fonttbl") {
            FlushBytes();
            S().Destination = Dest::FontTable;
            return;
        }
        if (w == "colortbl") {
            FlushBytes();
            S().Destination = Dest::ColorTable;
            return;
        }
        if (star || IsSkippedDestination(w)) {
            // The result of a field is read as ordinary text even when marked ignorable.
            if (star && w == "fldrslt")
                return;
            // Text so far goes out before the group is silenced; nested groups inherit Dest::Skip.
            FlushBytes();
            FlushText(TextState);
            S().Destination = Dest::Skip;
            return;
        }
        State& s = S();
        if (s.Destination == Dest::FontTable) {
            // A new \fN closes the name of the previous entry. Once MaxTableEntries fonts exist,
            // new numbers get no entry, yet TableFont still points at them so their names go to no
            // other font; a repeated number starts over with an empty entry.
            if (w == "f" && hasParam) {
                if (s.TableFont >= 0)
                    EndFontName(s.TableFont);
                s.TableFont = p;
                if (int(Fonts.size()) < MaxTableEntries || Fonts.count(p))
                    Fonts[p] = FontEntry();
            } else if (w == "fcharset" && hasParam && s.TableFont >= 0 && Fonts.count(s.TableFont)) {
                Fonts[s.TableFont].Charset = p;
            }
            return;
        }
        if (s.Destination == Dest::ColorTable) {
            // The first component word of an entry starts it from black; an entry ended by ';'
            // with no words is stored as an invalid color, which CharFormat prints black.
            if (!ColorSet) {
                PendingColor = QColor(0, 0, 0);
                ColorSet = true;
            }
            // Components are clamped to 0..255, a missing parameter giving 0.
            const int v = std::max(0, std::min(p, 255));
            if (w == "red")
                PendingColor.setRed(v);
            else if (w == "green")
                PendingColor.setGreen(v);
            else if (w == "blue")
                PendingColor.setBlue(v);
            return;
        }
        // The code page for fonts without a usable charset.
        if (w == "ansicpg" && hasParam) {
            DefaultCodePage = p;
            return;
        }
        if (w == "deff" && hasParam) {
            DefaultFont = p;
            return;
        }
        // Stored in the group's state, so the count reverts when the group closes.
        if (w == "uc" && hasParam) {
            s.SkipAfterUnicode = std::max(0, std::min(p, 16));
            return;
        }
        if (w == "par" || w == "sect") {
            Paragraph();
            return;
        }
        // A line break within the paragraph (U+2028), not a new block.
        if (w == "line") {
            AddChar(QChar(0x2028));
            return;
        }
        if (w == "tab") {
            AddChar(QLatin1Char('\t'));
            return;
        }
        if (w == "emdash" || w == "endash" || w == "bullet" || w == "lquote" || w == "rquote" || w == "ldblquote"
            || w == "rdblquote") {
            static const std::map<QByteArray, char16_t> map = {{"emdash", 0x2014}, {"endash", 0x2013},
                                                                 {"bullet", 0x2022}, {"lquote", 0x2018},
                                                                 {"rquote", 0x2019}, {"ldblquote", 0x201C},
                                                                 {"rdblquote", 0x201D}};
            AddChar(QChar(map.at(w)));
            return;
        }
        // Formatting: the text so far keeps its own.
        FlushBytes();
        // A bare word or a nonzero parameter switches on: \b and \b1 set bold, \b0 clears it. \fs
        // is clamped to 2..2000 half points; \pard resets only the alignment.
        const bool on = !hasParam || p != 0;
        if (w == "b")
            SetFormat([&](State& t) { t.Bold = on; });
        else if (w == "i")
            SetFormat([&](State& t) { t.Italic = on; });
        else if (w == "ul")
            SetFormat([&](State& t) { t.Underline = on; });
        else if (w == "ulnone")
            SetFormat([&](State& t) { t.Underline = false; });
        else if (w == "fs" && hasParam)
            SetFormat([&](State& t) { t.FontSize2 = std::max(2, std::min(p, 2000)); });
        else if (w == "f" && hasParam)
            SetFormat([&](State& t) { t.Font = p; });
        else if (w == "cf" && hasParam)
            SetFormat([&](State& t) { t.Color = p; });
        else if (w == "plain")
            SetFormat([&](State& t) {
                // \plain resets the character format to the State defaults, leaving alignment and
                // destination alone.
                t.Bold = t.Italic = t.Underline = false;
                t.FontSize2 = 24;
                t.Font = -1;
                t.Color = 0;
            });
        else if (w == "pard")
            s.Align = Qt::AlignLeft;
        else if (w == "ql")
            s.Align = Qt::AlignLeft;
        else if (w == "qr")
            s.Align = Qt::AlignRight;
        else if (w == "qc")
            s.Align = Qt::AlignHCenter;
        else if (w == "qj")
            s.Align = Qt::AlignJustify;
    }

    // Ends the current run in its old format before changing the top state, so the next character
    // starts a run with the new one.
    template <class F>
    void SetFormat(F f)
    {
        FlushText(TextState);
        f(S());
    }

    void EndFontName(int font)
    {
        // The name ends at ';'; what was gathered as text belongs to it.
        auto it = Fonts.find(font);
        FlushBytes();
        // Only the first name given to a font number is kept, trimmed, without a trailing ';' and
        // cut to 128 characters; the buffer is emptied either way.
        if (it != Fonts.end() && it->second.Name.isEmpty()) {
            QString name = FontNameBuffer.trimmed();
            if (name.endsWith(QLatin1Char(';')))
                name.chop(1);
            it->second.Name = name.left(128);
        }
        FontNameBuffer.clear();
    }

    // Name bytes of the open font entry, up to 256, with non-ASCII bytes stored as '?'.
    QString FontNameBuffer;

    void AddByte(uchar b)
    {
        State& s = S();
        if (s.Destination == Dest::Skip)
            return;
        if (s.Destination == Dest::ColorTable) {
            // ';' ends a color entry; other bytes in the color table are ignored.
            if (b == ';') {
                if (int(Colors.size()) < MaxTableEntries)
                    Colors.push_back(ColorSet ? PendingColor : QColor());
                ColorSet = false;
            }
            return;
        }
        if (s.Destination == Dest::FontTable) {
            if (s.TableFont < 0)
                return;
            if (b == ';') {
                EndFontName(s.TableFont);
                s.TableFont = -1;
                return;
            }
            if (FontNameBuffer.size() < 256)
                FontNameBuffer += QChar(ushort(b < 0x80 ? b : '?'));
            return;
        }
        // Text bytes wait to be decoded together, so consecutive \'hh bytes of one multibyte
        // character decode as one.
        Bytes.append(char(b));
    }

    void AddChar(QChar c)
    {
        if (S().Destination != Dest::Text)
            return;
        FlushBytes();
        StartRun();
        Text += c;
    }

    void StartRun()
    {
        // The first character of a run fixes the run's format.
        if (Text.isEmpty())
            TextState = S();
    }

    int CodePage() const
    {
        const int f = S().Font >= 0 ? S().Font : DefaultFont;
        const auto it = Fonts.find(f);
        // A font with charset 0 or 1, or no font entry, falls back to the \ansicpg code page.
        if (it != Fonts.end() && it->second.Charset != 0 && it->second.Charset != 1)
            return CodePageOfCharset(it->second.Charset);
        return DefaultCodePage;
    }

    void FlushBytes()
    {
        if (Bytes.isEmpty())
            return;
        QString s;
        const int cp = CodePage();
        // Code page 1252 and non-positive values go through platform::AnsiToUtf8; others try Qt
        // decoders by name in turn, falling back to AnsiToUtf8 when none is available.
        if (cp == 1252 || cp <= 0) {
            s = QString::fromStdString(platform::AnsiToUtf8(std::string_view(Bytes.constData(), size_t(Bytes.size()))));
        } else {
            QStringDecoder dec;
            const QString names[] = {QStringLiteral("windows-%1").arg(cp), QStringLiteral("cp%1").arg(cp),
                                     cp == 936 ? QStringLiteral("GBK") : cp == 950 ? QStringLiteral("Big5")
                                                                     : cp == 932 ? QStringLiteral("Shift_JIS")
                                                                     : QStringLiteral("windows-949")};
            for (const QString& name : names) {
                dec = QStringDecoder(name.toLatin1().constData());
                if (dec.isValid())
                    break;
            }
            if (dec.isValid())
                s = dec.decode(Bytes);
            else
                s = QString::fromStdString(platform::AnsiToUtf8(std::string_view(Bytes.constData(), size_t(Bytes.size()))));
        }
        Bytes.clear();
        // Bytes outside the text destination are decoded and discarded.
        if (S().Destination != Dest::Text)
            return;
        StartRun();
        Text += s;
    }

    QTextCharFormat CharFormat(const State& s) const
    {
        QTextCharFormat f;
        const int font = s.Font >= 0 ? s.Font : DefaultFont;
        const auto it = Fonts.find(font);
        // ResolveFontFamily gets an empty name when the font number has no table entry.
        f.setFontFamilies({ResolveFontFamily(it != Fonts.end() ? it->second.Name : QString())});
        f.setFontPointSize(s.FontSize2 / 2.0);
        f.setFontWeight(s.Bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(s.Italic);
        f.setFontUnderline(s.Underline);
        // Index 0, an index past the table and an invalid entry all print black.
        if (s.Color > 0 && s.Color < int(Colors.size()) && Colors[size_t(s.Color)].isValid())
            f.setForeground(Colors[size_t(s.Color)]);
        else
            f.setForeground(QColor(Qt::black));
        return f;
    }

    void FlushText(const State& s)
    {
        if (Text.isEmpty())
            return;
        // Lone surrogates become replacement characters.
        for (qsizetype k = 0; k < Text.size(); ++k) {
            const QChar c = Text[k];
            if (c.isHighSurrogate() && k + 1 < Text.size() && Text[k + 1].isLowSurrogate()) {
                ++k;
                continue;
            }
            if (c.isSurrogate())
                Text[k] = QChar(0xFFFD);
        }
        // The paragraph takes the alignment of the text written into it.
        QTextBlockFormat b = Cursor.blockFormat();
        b.setAlignment(s.Align);
        Cursor.setBlockFormat(b);
        Cursor.insertText(Text, CharFormat(s));
        Text.clear();
    }

    void Paragraph()
    {
        FlushBytes();
        // Paragraph marks inside tables or skipped groups make no block.
        if (S().Destination != Dest::Text)
            return;
        FlushText(TextState);
        QTextBlockFormat b = Cursor.blockFormat();
        b.setAlignment(S().Align);
        Cursor.setBlockFormat(b);
        // The new block gets the current alignment and the current character format.
        Cursor.insertBlock(b, CharFormat(S()));
    }
};

} // namespace

bool ReadRtf(const QByteArray& Rtf, QTextDocument& Document)
{
    // The document is emptied first, so rejected input leaves it empty.
    Document.clear();
    qsizetype start = 0;
    while (start < Rtf.size() && (Rtf[start] == ' ' || Rtf[start] == '\r' || Rtf[start] == '\n' || Rtf[start] == '\t'))
        ++start;
    // Leading whitespace is allowed, but the size limit counts it too; the rest must begin with
    // {\rtf.
    if (Rtf.size() > MaxRtfSize || Rtf.mid(start, 5) != "{\\rtf")
        return false;
    const QByteArray body = Rtf.mid(start);
    RtfReader r(body, Document);
    r.Run();
    // The last paragraph mark of a document makes no empty line.
    QTextCursor c(&Document);
    c.movePosition(QTextCursor::End);
    if (Document.blockCount() > 1 && c.block().text().isEmpty()) {
        // For "{\rtf1 A\par}" the \par leaves an empty second block; deleting the character before
        // the end removes that block separator.
        c.deletePreviousChar();
    }
    return true;
}

bool TfrxRichView::LoadFromBytes(const QByteArray& Rtf)
{
    // On failure the rich text is left empty rather than partly filled.
    if (ReadRtf(Rtf, RichText()))
        return true;
    RichText().clear();
    return false;
}

} // namespace frx
