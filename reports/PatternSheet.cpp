/*
 * Draws the warp or weft pattern sheet of the current article into a picture for a sequence view.
 * The sheet has an optional header of yarns with colour patches and counts, the pattern as rows in
 * columns, then totals. PreparePatternSheet turns the view's settings into TPatternSheetOptions,
 * reads the stored pattern text and calls DrawPatternSheet, which runs a TSheet between painter
 * save and restore. TSheet::Draw lists either the parsed repeat text, with brackets for groups, or
 * plain runs of equal yarns from the sequence table, placing each row through TSheetRows. When the
 * rows run out, the sheet is marked truncated and the caller shows a message.
 */
#include "reports/PatternSheet.h"

#include "data/DM.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/SequenceTexts.h"
#include "data/Settings.h"
#include "data/WeavingIndices.h"
#include "data/YarnTables.h"
#include "reports/DataModuleReport.h"
#include "reports/FRx_Sequence.h"
#include "reports/FRx_Tables.h"
#include "reports/GeneralPatternLayout.h"
#include "reports/PegPlanCodes.h"
#include "reports/WarpBeams.h"
#include "reports/engine/frxClass.h"
#include "reports/engine/frxExpr.h"
#include "resources/Messages.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

// Sheet units: header lines are 50 apart and list rows 40 apart.
constexpr int HeaderLine = 50;
constexpr int RowHeight = 40;
constexpr int FontSize = 32; // 24 points at 96 units an inch
// The sequence value of a pick without weft yarn. It is shown as "@", and PatternEntries parses
// "@" back to it.
constexpr int NoWeft = 255;

// Falls back to a local TDM when the global DM is null. The static local lives until the program
// ends.
TDM& Module()
{
    static TDM local;
    return DM ? *DM : local;
}

QString Text(const char* Id) { return QString::fromStdString(data::TextById(Id)); }

QString Letter(int32_t Slot)
{
    return QString::fromStdString(Slot == NoWeft ? std::string("@") : data::IndexSymbol(Slot));
}

// Red is in the low byte, then green, then blue: 0x0000FF gives pure red.
QColor FromColourValue(uint32_t v) { return QColor(int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255)); }

QFont SheetFont()
{
    QFont f;
    if (resources::ActiveLanguage() == resources::lgChinese) {
        // Qt's font matching takes the glyphs this family lacks from an
        // installed font that has them.
        f.setFamilies({QStringLiteral("Arial Unicode MS"), frx::ResolveFontFamily(QStringLiteral("Arial"))});
    } else {
        f.setFamily(frx::ResolveFontFamily(QStringLiteral("Arial")));
    }
    f.setPixelSize(FontSize);
    f.setKerning(false);
    return f;
}

// Empty digits mean a count of 1. Digits stop being added once the value passes MaxTableEntries ×
// 1000, so a long digit string cannot overflow. "12" gives 12.
int64_t CountOf(const std::string& Digits)
{
    if (Digits.empty())
        return 1;
    int64_t v = 0;
    for (char c : Digits) {
        v = v * 10 + (c - '0');
        if (v > MaxTableEntries * int64_t(1000))
            break;
    }
    return v;
}

// The rows of the list in columns: row r of column c at (c × column width +
// First, r × 40 + Top), rows from 1.
class TSheetRows {
public:
    // Columns below 1 become 1. A run list keeps its last row free: Height 1000 at Top 200 gives
    // 20 rows, or 19 for a run list.
    TSheetRows(int Width, int Height, int Top, int Columns, int First, bool RunList)
        : FTop(Top), FColumns(std::max(Columns, 1)), FFirst(First)
    {
        FColumnWidth = Width / FColumns;
        FMaxRows = (Height - Top) / RowHeight - (RunList ? 1 : 0);
    }
    // The place of the next row, a new column when this one is full; false
    // when no column is left.
    bool Upcoming(int& X, int& Y) const
    {
        // Only looks ahead; the current position does not move.
        int column = 0, row = 0;
        if (!Next(column, row))
            return false;
        X = column * FColumnWidth + FFirst;
        Y = row * RowHeight + FTop;
        return true;
    }
    // Moves to the next row; false, and the sheet cut, when it has no place.
    bool Advance()
    {
        if (FTruncated || !Next(FColumn, FRow)) {
            FTruncated = true;
            return false;
        }
        return true;
    }
    int X() const { return FColumn * FColumnWidth + FFirst; }
    int Y() const { return FRow * RowHeight + FTop; }
    bool Truncated() const { return FTruncated; }
    void MarkTruncated() { FTruncated = true; }

private:
    int FTop, FColumns, FFirst;
    int FColumnWidth = 0, FMaxRows = 0;
    int FColumn = 0, FRow = 0;
    bool FTruncated = false;

    // Rows count from 1. The first call moves from row 0 to row 1, so nothing is placed at Top
    // itself. Past FMaxRows it goes to row 1 of the next column. With FMaxRows below 1, or on the
    // last column, there is no place.
    bool Next(int& Column, int& Row) const
    {
        if (FRow + 1 <= FMaxRows) {
            Column = FColumn;
            Row = FRow + 1;
            return true;
        }
        if (FMaxRows < 1 || FColumn + 1 >= FColumns)
            return false;
        Column = FColumn + 1;
        Row = 1;
        return true;
    }
};

class TSheet {
public:
    TSheet(QPainter& Canvas, QSize Size, const TPatternSheetOptions& Options)
        : P(Canvas), FSize(Size), O(Options), FMetrics(SheetFont(), MetricsDevice())
    {
        P.setFont(SheetFont());
        P.setBackgroundMode(Qt::TransparentMode);
        // Chosen once; every millimetre length on the sheet uses this density.
        FDensity = O.Weft ? WeftFinishedDensity : WarpFinishedDensity;
    }

    bool Draw(const std::string& StoredPattern);

private:
    static QPaintDevice* MetricsDevice()
    {
        // Metrics come from a fixed image, so text placement doesn't depend on the device the
        // painter draws on.
        static QImage device(10, 10, QImage::Format_RGB32);
        return &device;
    }
    // drawText takes the baseline; adding the ascent makes Y the top of the text.
    void TextOut(int X, int Y, const QString& S) { P.drawText(QPoint(X, Y + FMetrics.ascent()), S); }
    void Patch(const QRect& R, const QColor& C)
    {
        P.setPen(Qt::black);
        P.setBrush(C);
        P.drawRect(R);
        P.setBrush(Qt::NoBrush);
    }
    void NoYarnPatch(int X, int Y, int W, int H)
    {
        Patch(QRect(X, Y, W / 2, H), Qt::red);
        // The left half is red and the rest yellow, so an odd width gives the extra unit to the
        // yellow part.
        Patch(QRect(X + W / 2, Y, W - W / 2, H), Qt::yellow);
    }
    void Line(int X1, int Y1, int X2, int Y2, const QColor& C)
    {
        P.setPen(C);
        P.drawLine(X1, Y1, X2, Y2);
    }
    QColor YarnColour(int32_t Slot) const
    {
        return FromColourValue(O.Weft ? WeftYarnColour(CurrentWeftColourway, Slot)
                                      : WarpYarnColour(CurrentWarpColourway, Slot));
    }
    QString DisplayName(int32_t Slot) const
    {
        if (O.Weft && Slot == NoWeft)
            return Text("IDS_781");
        return QString::fromStdString(O.Weft ? WeftYarnDisplayName(CurrentWeftColourway, Slot)
                                             : WarpYarnDisplayName(CurrentWarpColourway, Slot));
    }
    // Warp rows take their beam's colour; weft rows are black.
    QColor RowColour(int32_t Slot) const { return O.Weft ? QColor(Qt::black) : BeamColour(WarpYarnBeam(Slot)); }
    // The count of a run, or its length in millimetre mode (the count when
    // the finished density is 0).
    QString Amount(int64_t Count, const QString& Digits, const QString& Letter) const
    {
        if (O.Millimetres) {
            const QString length = PatternLength(Count, FDensity);
            // An empty length, from a density that is not positive or not finite, falls back to
            // the digits.
            if (!length.isEmpty())
                return length + QStringLiteral(" mm ") + Letter;
        }
        return Digits + QLatin1Char(' ') + Letter;
    }

    int HeaderHeight(int Yarns, bool EmptyPicks) const;
    void WeftHeader(int Yarns, const std::vector<int64_t>& Counts, int64_t EmptyPicks);
    void WarpHeader(int Yarns, const std::vector<int64_t>& Counts);
    void RunRow(TSheetRows& Rows, int64_t Count, const QString& Digits, int32_t Slot);
    void EntryRows(TSheetRows& Rows, const std::vector<TPatternEntry>& Entries);
    void RunRows(TSheetRows& Rows, const uint8_t* Sequence, int32_t Length);
    void WarpTotals(TSheetRows& Rows);

    QPainter& P;
    QSize FSize;
    const TPatternSheetOptions& O;
    QFontMetrics FMetrics;
    long double FDensity = 0;
};

void TSheet::WeftHeader(int Yarns, const std::vector<int64_t>& Counts, int64_t EmptyPicks)
{
    for (int i = 0; i < Yarns; ++i) {
        P.setPen(Qt::black);
        TextOut(150, HeaderLine * i,
                Text("IDS_770") + Letter(i) + QStringLiteral(" : ") + DisplayName(i) + QStringLiteral("     ")
                    + QString::number(Counts[size_t(i)]) + Text("IDS_771"));
        Patch(QRect(25, HeaderLine * i, 100, 45), YarnColour(i));
    }
    // The empty-pick line takes one more header line, which is why HeaderHeight then adds 80
    // instead of 30.
    if (EmptyPicks > 0) {
        const int y = HeaderLine * Yarns;
        P.setPen(Qt::black);
        TextOut(150, y, Text("IDS_772") + QString::number(EmptyPicks) + Text("IDS_771"));
        NoYarnPatch(25, y, 100, 45);
    }
}

void TSheet::WarpHeader(int Yarns, const std::vector<int64_t>& Counts)
{
    for (int i = 0; i < Yarns; ++i) {
        const int32_t beam = WarpYarnBeam(i);
        // Body plus selvedge ends of the yarn, cut to a whole number for display.
        const long double width = data::CountBodyEndsOfYarn(i) + data::CountSelvedgeEndsOfYarn(i);
        P.setPen(BeamColour(beam));
        TextOut(150, HeaderLine * i,
                Text("IDS_317") + Letter(i) + QStringLiteral(" : ") + DisplayName(i) + QStringLiteral("     ")
                    + QString::number(Counts[size_t(i)]) + Text("IDS_320") + QStringLiteral("  |  ")
                    + QString::number(qint64(width)) + Text("IDS_322") + QString::number(beam + 1));
        Patch(QRect(25, HeaderLine * i, 100, 45), YarnColour(i));
    }
    P.setPen(Qt::black);
}

void TSheet::RunRow(TSheetRows& Rows, int64_t Count, const QString& Digits, int32_t Slot)
{
    // A row without a place draws nothing, and Advance has marked the sheet truncated.
    if (!Rows.Advance())
        return;
    const int x = Rows.X(), y = Rows.Y();
    QString s = Amount(Count, Digits, Letter(Slot));
    if (!O.DontShowName)
        s += QStringLiteral("   ") + DisplayName(Slot);
    P.setPen(RowColour(Slot));
    TextOut(x + 100, y, s);
    P.setPen(Qt::black);
    if (O.Weft && Slot == NoWeft)
        NoYarnPatch(x, y, 80, 36);
    else
        Patch(QRect(x, y, 80, 36), YarnColour(Slot));
}

void TSheet::EntryRows(TSheetRows& Rows, const std::vector<TPatternEntry>& Entries)
{
    // For each open group: its nesting depth and the rows drawn inside it so far.
    struct TGroup {
        int Depth;
        int Rows = 0;
    };
    std::vector<TGroup> open;
    for (const TPatternEntry& e : Entries) {
        if (Rows.Truncated())
            return;
        switch (e.Kind) {
        case TPatternEntry::Open: {
            const int depth = int(open.size()) + 1;
            int x = 0, y = 0;
            // The opening corner sits one row above the group's first row. When no row is left,
            // the sheet is cut.
            if (!Rows.Upcoming(x, y)) {
                Rows.MarkTruncated();
                return;
            }
            y -= RowHeight; // the row before the group's first row
            // Outermost groups sit 20 units further left in BracketColor; nested groups are black.
            const int j = depth == 1 ? 20 : 0;
            const QColor c = depth == 1 ? O.BracketColor : QColor(Qt::black);
            P.setPen(c);
            // The outer count of the first column would lie left of the picture.
            TextOut(std::max(x - j - 100, 0), O.Weft ? y + 2 * j + 40 : y - 2 * j + 80,
                    QString::fromStdString(e.Count.empty() ? std::string("1") : e.Count));
            P.drawLine(x - j - 2, y + 60, x - j - 25, y + 60);
            P.drawLine(x - j - 25, y + 60, x - j - 25, y + 100);
            P.setPen(Qt::black);
            open.push_back({depth});
            break;
        }
        case TPatternEntry::Close: {
            // A ")" with no open group is ignored.
            if (open.empty())
                break;
            const int depth = open.back().Depth;
            open.pop_back();
            const int j = depth == 1 ? 20 : 0;
            const int x = Rows.X(), y = Rows.Y();
            P.setPen(depth == 1 ? O.BracketColor : QColor(Qt::black));
            // The closing corner goes beside the last drawn row.
            P.drawLine(x - j - 25, y - 20, x - j - 25, y + 20);
            P.drawLine(x - j - 25, y + 20, x - j - 2, y + 20);
            P.setPen(Qt::black);
            break;
        }
        case TPatternEntry::Run: {
            RunRow(Rows, CountOf(e.Count), QString::fromStdString(e.Count.empty() ? std::string("1") : e.Count),
                   e.Slot);
            if (Rows.Truncated())
                return;
            const int x = Rows.X(), y = Rows.Y();
            // Every open group that already has a row gets a vertical stroke beside this row. The
            // stroke joins the group's opening corner to its closing corner without overlapping
            // the first row's bracket.
            for (TGroup& g : open) {
                if (g.Rows > 0) {
                    const int lx = g.Depth == 1 ? x - 45 : x - 25;
                    Line(lx, y - 20, lx, y + 20, g.Depth == 1 ? O.BracketColor : QColor(Qt::black));
                }
                ++g.Rows;
            }
            P.setPen(Qt::black);
            break;
        }
        }
    }
}

void TSheet::RunRows(TSheetRows& Rows, const uint8_t* Sequence, int32_t Length)
{
    // Groups equal neighbours into runs: the sequence A A B gives a row of 2 A and a row of 1 B.
    int32_t i = 0;
    while (i < Length && !Rows.Truncated()) {
        int32_t k = i + 1;
        while (k < Length && Sequence[k] == Sequence[i])
            ++k;
        RunRow(Rows, k - i, QString::number(k - i), Sequence[i]);
        i = k;
    }
}

int TSheet::HeaderHeight(int Yarns, bool EmptyPicks) const
{
    if (!O.ShowHeader)
        return 0;
    // Three yarns give 180 units, or 230 with the empty-pick line.
    return Yarns * HeaderLine + (EmptyPicks ? 80 : 30);
}

void TSheet::WarpTotals(TSheetRows& Rows)
{
    const int32_t repeat = std::clamp(WarpSequenceLength, 0, MaxTableEntries);
    const int32_t body = TotalEnds - LeftSelvedgeEnds - RightSelvedgeEnds;
    // With independent selvedges the width leaves them out. repeats is the number of whole repeats
    // across it: 2400 ends at a repeat of 100 give 24, and a repeat length of 0 gives 0.
    const int64_t width = data::SelvedgesIndependent ? body : TotalEnds;
    const int64_t repeats = repeat > 0 ? width / repeat : 0;
    const int32_t main = CountMainBeamEnds();
    const int32_t extra = CountExtraBeamEnds();
    const int64_t widthMain = CountWidthMainBeamEndsLessSelvedges();
    const int64_t widthSecond = CountWidthSecondBeamEnds();

    auto total = [&](int64_t Ends) {
        if (O.Millimetres) {
            const QString length = PatternLength(Ends, FDensity);
            if (!length.isEmpty())
                return length + QStringLiteral(" mm x ") + QString::number(repeats);
        }
        return QString::number(Ends) + Text("IDS_326") + QString::number(repeats);
    };
    int x = Rows.X(), y = Rows.Y();
    Line(x, y + 50, x + 300, y + 50, Qt::black);
    P.setPen(Qt::black);
    TextOut(x, y + 60, total(main));
    if (extra > 0) {
        Line(x + 320, y + 50, x + 550, y + 50, Qt::red);
        P.setPen(Qt::red);
        TextOut(x + 320, y + 60, total(extra));
        P.setPen(Qt::black);
    }

    // This call fills data::WarpRemainderText, so it has to come before the read below.
    data::WarpRemainderSequenceText();
    const std::string remainder = data::WarpRemainderText;
    // Two blank rows under the totals.
    for (int k = 0; k < 2; ++k)
        if (!Rows.Advance())
            return;
    if (O.ShowExtraYarns) {
        EntryRows(Rows, PatternEntries(remainder));
        if (Rows.Truncated())
            return;
    }
    if (!Rows.Advance())
        return;
    x = Rows.X();
    y = Rows.Y();
    // The ends left after whole repeats, plus the full width. Width 2430 with 100 per repeat gives
    // a rest of 30 and " + 30… = 2430…". A remainder text shorter than 2 characters shows only the
    // total. PerRepeat 0 makes the rest the whole width.
    auto grand = [&](int64_t Width, int64_t PerRepeat) {
        const QString yarns = Text("IDS_320");
        const int64_t rest = PerRepeat > 0 ? Width % PerRepeat : Width;
        if (O.Millimetres) {
            const QString all = PatternLength(Width, FDensity);
            if (!all.isEmpty()) {
                if (remainder.size() < 2)
                    return QStringLiteral(" = ") + all + QStringLiteral(" mm");
                return QStringLiteral(" + ") + PatternLength(rest, FDensity) + QStringLiteral(" mm = ") + all
                       + QStringLiteral(" mm");
            }
        }
        if (remainder.size() < 2)
            return Text("IDS_331") + QString::number(Width) + yarns;
        return QStringLiteral(" + ") + QString::number(rest) + yarns + QStringLiteral(" = ") + QString::number(Width)
               + yarns;
    };
    P.setPen(Qt::black);
    TextOut(x, y, grand(widthMain, main));
    if (extra > 0) {
        P.setPen(Qt::red);
        TextOut(x + 320, y, grand(widthSecond, extra));
        P.setPen(Qt::black);
    }
}

bool TSheet::Draw(const std::string& StoredPattern)
{
    // The white page, then black.
    P.setPen(Qt::white);
    P.setBrush(Qt::white);
    P.drawRect(0, 0, FSize.width(), FSize.height());
    P.setBrush(Qt::NoBrush);
    P.setPen(Qt::black);

    // Extended here, as they were when the sheet is done.
    const TDraftingTables tables(false);
    std::string pattern = StoredPattern;
    if (!O.Weft && O.ReverseWarpPattern) {
        // The reversed warp's own text: what is stored stays as it is.
        Module().ReverseWarpSequence();
        data::SequenceText(false, true, pattern);
    }

    // Clamped to UsedYarnSlots. Sequence values at or above the yarn count are not counted, so
    // counts is never indexed out of range.
    const int yarns = std::clamp(O.Weft ? Module().WeftColorCount() : Module().WarpColorCount(), 0,
                                 int(data::UsedYarnSlots));
    const uint8_t* sequence = O.Weft ? WeftSequence.data() : WarpSequence.data();
    const int32_t length = std::clamp(O.Weft ? WeftSequenceLength : WarpSequenceLength, 0, MaxTableEntries);
    std::vector<int64_t> counts(size_t(yarns), 0);
    int64_t emptyPicks = 0;
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t s = sequence[i];
        if (O.Weft && s == NoWeft)
            ++emptyPicks;
        else if (s < yarns)
            ++counts[s];
    }

    if (O.ShowHeader) {
        if (O.Weft)
            WeftHeader(yarns, counts, emptyPicks);
        else
            WarpHeader(yarns, counts);
    }
    const int top = HeaderHeight(yarns, O.Weft && emptyPicks > 0);
    // The repeat list is shifted 100 units right to leave room for brackets and counts. The run
    // list keeps its last row free.
    TSheetRows rows(FSize.width(), FSize.height(), top, O.NBColumn, O.ShowRepeat ? 100 : 0, !O.ShowRepeat);
    if (O.ShowRepeat)
        EntryRows(rows, PatternEntries(pattern));
    else
        RunRows(rows, sequence, length);
    // A cut sheet returns false without drawing totals.
    if (rows.Truncated())
        return false;

    // The weft total is the picks of the sequence, or their length in millimetres when one can be
    // given.
    if (O.Weft) {
        const int x = rows.X(), y = rows.Y();
        Line(x, y + 50, x + 200, y + 50, Qt::black);
        QString total;
        if (O.Millimetres) {
            const QString l = PatternLength(length, FDensity);
            if (!l.isEmpty())
                total = l + QStringLiteral(" mm");
        }
        if (total.isEmpty())
            total = QString::number(length) + Text("IDS_342");
        P.setPen(Qt::black);
        TextOut(x, y + 60, total);
        return true;
    }
    WarpTotals(rows);
    return !rows.Truncated();
}

} // namespace

// Reads the text left to right, with letters case-folded. Digits collect into the count of the
// next entry. A letter or "@" makes a run, "(" opens a group with the pending digits as its repeat
// count, and ")" closes a group, dropping any pending digits. Other characters are skipped and
// keep the digits. "2(3A b)" gives Open "2", Run A "3", Run B "", Close.
std::vector<TPatternEntry> PatternEntries(const std::string& Text)
{
    std::vector<TPatternEntry> entries;
    std::string digits;
    for (const char raw : Text) {
        const char c = raw >= 'a' && raw <= 'z' ? char(raw - 'a' + 'A') : raw;
        if (c >= '0' && c <= '9') {
            digits += c;
            continue;
        }
        TPatternEntry e;
        if (c == '(') {
            e.Kind = TPatternEntry::Open;
        } else if (c == ')') {
            e.Kind = TPatternEntry::Close;
        } else if ((c >= 'A' && c <= 'Z') || c == '@') {
            e.Kind = TPatternEntry::Run;
            e.Slot = c == '@' ? NoWeft : c - 'A';
            e.Letter = std::string(1, c);
        } else {
            continue; // part of the entry, not one of its ends
        }
        e.Count = e.Kind == TPatternEntry::Close ? std::string() : digits;
        digits.clear();
        entries.push_back(std::move(e));
    }
    return entries;
}

QString PatternLength(int64_t Count, long double Density)
{
    if (!(Density > 0) || !std::isfinite(double(Density)))
        return {};
    // Count × 100 / Density is rounded, floored at 1 and divided by 10. 120 at density 35 gives
    // 342.857, rounded to 343, so "34.3".
    long double m = std::nearbyint(static_cast<long double>(Count) * 100 / Density);
    if (m < 1)
        m = 1;
    return frx::FloatToStr(double(m / 10));
}

bool DrawPatternSheet(QPainter& Canvas, QSize Size, const TPatternSheetOptions& Options,
                      const std::string& StoredPattern)
{
    Canvas.save();
    // Restores the painter on every way out of the function, including an exception from Draw.
    struct TRestore {
        QPainter& P;
        ~TRestore() { P.restore(); }
    } restore{Canvas};
    TSheet sheet(Canvas, Size, Options);
    return sheet.Draw(StoredPattern);
}

void PreparePatternSheet(TfrxSequenceView& View)
{
    TPatternSheetOptions o;
    o.Weft = View.Pattern == ptWeft;
    o.Millimetres = View.PatternUnit == ptMM;
    o.NBColumn = View.NBColumn;
    o.ShowHeader = View.ShowHeader;
    o.ShowRepeat = View.ShowRepeat;
    o.ShowExtraYarns = View.ShowExtraYarns;
    o.ReverseWarpPattern = View.ReverseWarpPattern;
    o.DontShowName = View.DontShowName;
    o.BracketColor = View.BracketColor;
    const QSize size(UnitsToTenthsMm(View.Width), UnitsToTenthsMm(View.Height));
    const QVariant stored =
        DataModuleDataSets().frxArticle.Value(o.Weft ? QStringLiteral("WeftPattern") : QStringLiteral("WarpPattern"));
    // A null field gives empty pattern text.
    const std::string pattern = stored.isNull() ? std::string() : stored.toString().toStdString();
    QPicture picture;
    bool complete = true;
    {
        // The painter must end before SetMetafile takes the picture, hence the inner scope.
        QPainter p(&picture);
        complete = DrawPatternSheet(p, size, o, pattern);
    }
    View.Picture.SetMetafile(picture, size);
    // Shown when the sheet did not fit in the view.
    if (!complete)
        data::ShowMsg(data::TextById("IDS_345"));
}

} // namespace reports
