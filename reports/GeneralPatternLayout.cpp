/*
 * Draws the general pattern layout: a warp table, a drafting strip and a weft table stacked down
 * the left, and the numeric peg plan block to their right. Each entry point sets up a
 * TDraftingTables. BuildModel then reads the sequence globals and the pattern texts once into a
 * TLayoutModel, whose part sizes drive both LayoutSize and DrawModel, so size and drawing agree.
 * TTableDrawer turns a grid of 20-unit cells into boxes, centred texts and the repeat brackets
 * read from a pattern text. The exported helpers give yarn names, threading and drafting texts,
 * empty pick counts, the weight caption and consumption records from the in-memory database.
 */
#include "reports/GeneralPatternLayout.h"

#include "data/DM.h"
#include "data/FabricModel.h"
#include "data/Messages.h"
#include "data/SequenceTexts.h"
#include "data/Settings.h"
#include "data/Tables.h"
#include "data/WeavingIndices.h"
#include "data/YarnTables.h"
#include "reports/DataModuleReport.h"
#include "reports/FRx_Tables.h"
#include "reports/GeneralPegPlanBlock.h"
#include "reports/PegPlanCodes.h"
#include "reports/WarpBeams.h"
#include "reports/engine/frxExpr.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

constexpr int L = 20;              // table cell
constexpr int M = 10;              // cells of the name column
constexpr int NameWidth = M * L;   // the name column
// 15 units: the yarn letter cell at the left of the name column; the name text starts 2 units
// after it.
constexpr int LetterWidth = L * 3 / 4;
// 160 units: the colour patch fills the name column from here to NameWidth (200), and yarn names
// are clipped to end here.
constexpr int PatchLeft = M * L * 4 / 5;
constexpr int TotalWidth = 3 * L;  // one total column
constexpr int FontSize = 11;       // 8 points at 96 units an inch
constexpr int SmallerBy2 = 8;      // 6 points
constexpr int SmallerBy4 = 5;      // 4 points
// The weft sequence entry of a pick without weft; CountSlots skips it because it is not below the
// yarn count, and CountEmptyPicks counts it.
constexpr int NoWeft = 255;

// The global data module when one exists, else one default-built module kept for the program's
// life, so the yarn counts can still be asked for.
TDM& Module()
{
    static TDM local;
    return DM ? *DM : local;
}

QString Text(const char* Id) { return QString::fromStdString(data::TextById(Id)); }

// Unpacks R + 256 G + 65536 B: 0x0080FF gives red 255, green 128, blue 0.
QColor FromColourValue(uint32_t v) { return QColor(int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255)); }

// Sizes are in pixels, not points, so a layout unit is one pixel whatever the device; kerning is
// off so widths do not depend on letter pairs.
QFont LayoutFont(int Pixels = FontSize, bool Bold = false, bool Italic = false)
{
    QFont f(frx::ResolveFontFamily(QStringLiteral("Arial")));
    f.setPixelSize(Pixels);
    f.setBold(Bold);
    f.setItalic(Italic);
    f.setKerning(false);
    return f;
}

// Widths measured as on a 10 × 10 bitmap.
int TextWidth(const QString& S, const QFont& Font = LayoutFont())
{
    // One raster device serves every call, so the drafting widths BuildModel measures do not
    // depend on the painter the layout is later drawn on.
    static QImage device(10, 10, QImage::Format_RGB32);
    return QFontMetrics(Font, &device).horizontalAdvance(S);
}

// Only ASCII letters change; other bytes, such as parts of UTF-8 characters, pass through
// unchanged.
std::string Upper(std::string S)
{
    for (char& c : S)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return S;
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
// A character that takes a column: anything but digits and brackets.
bool TakesColumn(char C) { return !IsDigit(C) && C != '(' && C != ')'; }

// For example "2(AB)C" has three columns, because the digit and the brackets take none.
int Columns(const std::string& S) { return int(std::count_if(S.begin(), S.end(), TakesColumn)); }

// A stored pattern text up to its MaxTableEntries-th column: no warp or weft
// holds more runs than that, and a longer text would only widen the picture.
std::string StoredPattern(const std::string& S)
{
    int columns = 0;
    for (size_t i = 0; i < S.size(); ++i)
        if (TakesColumn(S[i]) && ++columns == MaxTableEntries)
            return Upper(S.substr(0, i + 1));
    return Upper(S);
}

QString General(long double V) { return frx::FloatToStr(double(V)); }

long double Weight(long double Consumption)
{
    const long double factor = data::WeightUnitFactor > 0 ? data::WeightUnitFactor : 1;
    // Divides by the unit factor (1 when the factor is not positive) and rounds to four decimals:
    // 1234.56789 with factor 1000 gives 1.2346.
    return std::nearbyint(Consumption / factor * 10000) / 10000;
}

// What the tables and the strip show, computed once for the size and the drawing.
struct TLayoutModel {
    // Only dobby layouts get the drafting strip and the peg plan block.
    bool Dobby = false;
    // Warp table.
    int E = 0;
    // The left selvedge, stored pattern, remainder and right selvedge texts joined; the warp
    // table's pattern cells are read from it.
    std::string P;
    // Column counts of P: the left selvedge ends at F, the pattern repeat at G and the whole text
    // at H, and the last e columns are the right selvedge, so the remainder is columns G to H − e.
    int F = 0, G = 0, H = 0, e = 0;
    // Weft table.
    int I = 0;
    // The stored weft pattern, capped and upper-cased; J is its column count.
    std::string Q;
    int J = 0;
    // Drafting strip.
    std::vector<TDraftingString> Sections;
    // Each section's threading text width plus 4, in Sections order; DrawDraftingStrip lays the
    // boxes side by side with these widths.
    std::vector<int> SectionWidths;
    // Parts' sizes.
    QSize Warp{0, 0}, Drafting{0, 0}, Weft{0, 0}, PegPlan{0, 0};
};

// The per-end tables are to be extended (TDraftingTables).
TLayoutModel BuildModel(const TGeneralPatternOptions& O, const TGeneralPatternRecords& R)
{
    TLayoutModel m;
    m.Dobby = !IsJacquard;
    if (O.UseWarpSequence) {
        // Clamped to 0 .. UsedYarnSlots, which is the number of yarn rows drawn.
        m.E = std::clamp(Module().WarpColorCount(), 0, int(data::UsedYarnSlots));
        const std::string pattern = StoredPattern(R.WarpPattern);
        std::string left, right;
        if (data::SelvedgesIndependent && LeftSelvedgeEnds > 0)
            data::LeftSelvedgeSequenceText(left);
        if (data::SelvedgesIndependent && RightSelvedgeEnds > 0)
            data::RightSelvedgeSequenceText(right);
        // Fills data::WarpRemainderText, which the next line reads, so this call must run first.
        data::WarpRemainderSequenceText();
        // "0" or nothing: the width is whole repeats.
        const std::string remainder = data::WarpRemainderText.size() < 2 ? std::string() : data::WarpRemainderText;
        m.P = left + pattern + remainder + right;
        m.F = Columns(left);
        m.G = m.F + Columns(pattern);
        m.H = Columns(m.P);
        m.e = Columns(right);
        // The width covers the H pattern columns, the 10-cell name column and 12 cells for the
        // four 3-cell totals. The height covers the caption, E yarn rows, three group and count
        // rows and one spare row. E = 3 and H = 20 give 840 × 160.
        m.Warp = QSize(L * (m.H + M + 12), (m.E + 5) * L);
    }
    if (O.UseDrafting && m.Dobby) {
        int32_t count = 0;
        DraftingSections(m.Sections, count);
        int width = 0;
        for (const TDraftingString& s : m.Sections) {
            // Measured in the default layout font that DrawModel sets, plus 4 so the text clears
            // the box lines.
            m.SectionWidths.push_back(TextWidth(QString::fromStdString(s.Threading)) + 4);
            width += m.SectionWidths.back();
        }
        // Five rows: the title on the second row, threading and dents on the third and fourth.
        m.Drafting = QSize(width, 5 * L);
    }
    if (O.UseWeftSequence) {
        m.I = std::clamp(Module().WeftColorCount(), 0, int(data::UsedYarnSlots));
        m.Q = StoredPattern(R.WeftPattern);
        m.J = Columns(m.Q);
        m.Weft = QSize(L * (m.J + M + 6), (m.I + 4) * L);
    }
    // Without a peg plan block a 10 × 10 area is still kept at the right.
    m.PegPlan = O.UsePegPlan && m.Dobby ? GeneralPegPlanBlockSize(O.WeaveZoom) : QSize(10, 10);
    return m;
}

int TablesWidth(const TLayoutModel& m)
{
    // The stacked parts share the left edge; the widest one's width is also handed to the peg plan
    // block.
    return std::max({m.Warp.width(), m.Drafting.width(), m.Weft.width()});
}

QSize LayoutSize(const TLayoutModel& m)
{
    // The height is the taller of the peg plan block plus 10 and the stacked tables: parts 160,
    // 100 and 140 high beside a 300-high block give 400.
    return QSize(TablesWidth(m) + m.PegPlan.width(),
                 std::max(m.PegPlan.height() + 10, m.Warp.height() + m.Drafting.height() + m.Weft.height()));
}

// Draws one table on a grid of L-unit rows whose row 0 lies at FTop; the pattern columns start
// after the name column. Pattern records the inner group row that Bracket's lines hang from, so
// Bracket relies on being called through Pattern.
class TTableDrawer {
public:
    TTableDrawer(QPainter& Canvas, int Top) : P(Canvas), FTop(Top) {}

    // Pattern column c starts at NameWidth + 20c: column 0 at 200, column 3 at 260.
    int X(int Column) const { return NameWidth + Column * L; }
    QRect Row(int R, int Left, int Right) const { return QRect(Left, FTop + R * L, Right - Left, L); }
    void Box(const QRect& R)
    {
        P.setPen(Qt::black);
        P.setBrush(Qt::NoBrush);
        P.drawRect(R);
    }
    // The text may run past the cell unless Clip is set; save and restore keep the pen and the
    // clip from leaking into later drawing.
    void Centred(const QRect& R, const QString& S, const QColor& C = Qt::black, bool Clip = false)
    {
        P.save();
        if (Clip)
            P.setClipRect(R);
        P.setPen(C);
        P.drawText(R, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, S);
        P.restore();
    }
    void CaptionBox(int Left, int Right, const QString& S)
    {
        const QRect r = Row(0, Left, Right);
        Box(r);
        Centred(r, S);
    }
    // The name cell's text at 2 units from its left.
    void Name(int R, const QString& S, const QColor& C)
    {
        const QRect r = Row(R, LetterWidth + 2, PatchLeft);
        P.save();
        P.setPen(C);
        // Clipped to the cell between the letter and the patch, so a long name never covers the
        // colour patch.
        P.setClipRect(Row(R, LetterWidth, PatchLeft));
        P.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip, S);
        P.restore();
    }
    // The boxes of one yarn row: the letter cell, the name cell, Columns pattern cells and then
    // Totals cells of TotalWidth.
    void YarnRowCells(int R, int Columns, int Totals)
    {
        Box(Row(R, 0, LetterWidth));
        Box(Row(R, LetterWidth, NameWidth));
        for (int c = 0; c < Columns; ++c)
            Box(Row(R, X(c), X(c + 1)));
        for (int t = 0; t < Totals; ++t)
            Box(Row(R, X(Columns) + t * TotalWidth, X(Columns) + (t + 1) * TotalWidth));
    }
    void Patch(int R, const QColor& C)
    {
        P.setPen(Qt::black);
        P.setBrush(C);
        P.drawRect(Row(R, PatchLeft, NameWidth));
        // Back to no brush so later boxes stay hollow.
        P.setBrush(Qt::NoBrush);
    }
    // Reads the pattern text into the cells of rows 1 to Yarns (letters
    // A... and, with NoWeftRow, "@"), the groups into rows InnerRow and
    // InnerRow + 1 (outer) with their brackets.
    void Pattern(const std::string& Text, int Yarns, int NoWeftRow, int InnerRow)
    {
        struct TGroup {
            std::string Count;
            int First;
        };
        FInnerRow = InnerRow;
        std::vector<TGroup> open;
        std::string digits;
        int column = 0;
        int row = 1;
        // Digits build the count for the next cell or group. A '(' opens a group at the current
        // column with that count. A ')' closes the latest group, drawn in InnerRow while groups
        // remain open around it, else in InnerRow + 1. Each other character is one cell. For
        // "3A2(BC)" with three yarns, A's cell shows 3 in row 1, B and C fill rows 2 and 3 at
        // columns 1 and 2, and the "2 x" bracket covers columns 1 and 2 in row InnerRow + 1.
        for (const char c : Text) {
            if (IsDigit(c)) {
                digits += c;
                continue;
            }
            if (c == '(') {
                open.push_back({digits, column});
                digits.clear();
                continue;
            }
            if (c == ')') {
                // A stray ')' is ignored.
                if (open.empty())
                    continue;
                const TGroup g = open.back();
                open.pop_back();
                const bool inner = !open.empty();
                Bracket(g.First, column - 1, inner ? InnerRow : InnerRow + 1, inner, g.Count);
                digits.clear();
                continue;
            }
            // A letter past the yarn count, or '@' without a no-weft row, keeps the previous
            // cell's row (row 1 at the start).
            if (c >= 'A' && c < 'A' + Yarns)
                row = c - 'A' + 1;
            else if (c == '@' && NoWeftRow > 0)
                row = NoWeftRow;
            const QRect cell = Row(row, X(column), X(column + 1));
            // The white fill starts one unit inside the left and top edges, so those box lines
            // stay visible.
            P.fillRect(cell.adjusted(1, 1, 0, 0), Qt::white);
            // Counts longer than two digits use the 6-point font to fit the cell.
            QFont f = LayoutFont(digits.size() > 2 ? SmallerBy2 : FontSize);
            P.save();
            P.setFont(f);
            Centred(cell, QString::fromStdString(digits));
            P.restore();
            digits.clear();
            ++column;
        }
    }
    void Bracket(int First, int Last, int GroupRow, bool Inner, const std::string& Count)
    {
        // An empty group "()" still gets a one-column bracket.
        if (Last < First)
            Last = First;
        // Inner groups are blue and outermost groups red.
        const QColor c = Inner ? QColor(Qt::blue) : QColor(Qt::red);
        const QRect box = Row(GroupRow, X(First), X(Last + 1));
        const QFontMetrics fm(P.font(), P.device());
        // The "<count> x" label sits at the bottom of the group's row; the bracket's sides run
        // from the top of the inner group row down to the label's top.
        const int textTop = box.bottom() + 1 - fm.height();
        P.save();
        P.setBrush(Qt::NoBrush);
        P.setPen(c);
        P.drawText(QRect(box.left(), textTop, box.width(), fm.height()),
                   Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, QString::fromStdString(Count) + " x");
        // Inner brackets are set 2 units in and outer ones 1 unit, so nested sides do not
        // coincide.
        const int inset = Inner ? 2 : 1;
        const int top = FTop + FInnerRow * L;
        const QPoint points[4] = {QPoint(box.left() + inset, top), QPoint(box.left() + inset, textTop),
                                  QPoint(X(Last + 1) - inset, textTop), QPoint(X(Last + 1) - inset, top)};
        P.drawPolyline(points, 4);
        P.restore();
    }
private:
    QPainter& P;
    int FTop;
    // Set by Pattern; Bracket hangs every bracket from the top of this row.
    int FInnerRow = 0;
};

// Ends of each yarn in a run of entries.
std::vector<int64_t> CountSlots(const uint8_t* Sequence, int32_t Length, int Yarns)
{
    // Entries at or past Yarns, such as NoWeft, are not counted, and a negative yarn count gives
    // an empty list. {0, 1, 0, 255} with two yarns gives {2, 1}.
    std::vector<int64_t> counts(size_t(std::max(Yarns, 0)), 0);
    for (int32_t i = 0; i < Length; ++i)
        if (Sequence[i] < Yarns)
            ++counts[Sequence[i]];
    return counts;
}

void DrawWarpTable(QPainter& Canvas, const TLayoutModel& m, const TGeneralPatternOptions& O,
                   const TGeneralPatternRecords& R)
{
    // The warp table is the top part, so its row 0 is at 0.
    TTableDrawer t(Canvas, 0);
    const int E = m.E, F = m.F, G = m.G, H = m.H, e = m.e;
    // Captions.
    t.CaptionBox(0, NameWidth, Text("IDS_1118"));
    // Captions over column ranges: left selvedge 0 .. F, pattern F .. G, remainder G .. H − e,
    // right selvedge H − e .. H.
    if (F > 0)
        t.CaptionBox(t.X(0), t.X(F), Text("IDS_1127"));
    if (H > 1)
        t.CaptionBox(t.X(F), t.X(G), Text("IDS_1131"));
    if (H > G)
        t.CaptionBox(t.X(G), t.X(H - e), Text("IDS_1132"));
    if (e > 0)
        t.CaptionBox(t.X(H - e), t.X(H), Text("IDS_1129"));
    // The four totals: ends per repeat, selvedge ends, ends across the width, and weight.
    const QString totalCaptions[4] = {Text("IDS_1139"), Text("IDS_1140"), Text("IDS_1147"),
                                      QString::fromStdString(WeightCaption())};
    for (int k = 0; k < 4; ++k)
        t.CaptionBox(t.X(H) + k * TotalWidth, t.X(H) + (k + 1) * TotalWidth, totalCaptions[k]);

    // Yarn rows and their totals.
    const int32_t repeat = std::clamp(WarpSequenceLength, 0, MaxTableEntries);
    const std::vector<int64_t> perRepeat = CountSlots(WarpSequence.data(), repeat, E);
    long double sums[4] = {0, 0, 0, 0};
    for (int w = 0; w < E; ++w) {
        const int row = w + 1;
        t.YarnRowCells(row, H, 4);
        const int32_t beam = WarpYarnBeam(w);
        const QString letter = QString::fromStdString(data::IndexSymbol(w));
        // A yarn on a beam other than 0 shows its letter italic in the beam's colour, with the
        // beam number counted from 1 at the bottom right. Yarns on beam 0 get a plain centred
        // letter and a navy name.
        if (beam != 0) {
            Canvas.save();
            Canvas.setPen(BeamColour(beam));
            Canvas.setFont(LayoutFont(FontSize, false, true));
            Canvas.drawText(t.Row(row, 0, LetterWidth).adjusted(1, 0, 0, -L / 4), Qt::AlignLeft | Qt::AlignVCenter,
                            letter);
            Canvas.setFont(LayoutFont(SmallerBy4, true));
            Canvas.drawText(t.Row(row, 0, LetterWidth).adjusted(0, L / 2, -1, 0),
                            Qt::AlignRight | Qt::AlignBottom | Qt::TextDontClip, QString::number(beam + 1));
            Canvas.restore();
        } else {
            t.Centred(t.Row(row, 0, LetterWidth), letter);
        }
        const std::string name = O.UseLongName ? WarpYarnLongName(CurrentWarpColourway, w)
                                               : WarpYarnDisplayName(CurrentWarpColourway, w);
        t.Name(row, QString::fromStdString(name), beam == 0 ? QColor(0, 0, 128) : QColor(Qt::black));
        t.Patch(row, FromColourValue(WarpYarnColour(CurrentWarpColourway, w)));
        const long double selvedge = data::CountSelvedgeEndsOfYarn(w);
        const long double width = data::CountBodyEndsOfYarn(w) + selvedge;
        // The weight is shown only when the records hold a consumption for yarn w, else 0.
        const long double weight = size_t(w) < R.WarpConsumption.size() ? Weight(R.WarpConsumption[size_t(w)]) : 0;
        const long double values[4] = {static_cast<long double>(perRepeat[size_t(w)]), selvedge, width, weight};
        for (int k = 0; k < 4; ++k) {
            sums[k] += values[k];
            t.Centred(t.Row(row, t.X(H) + k * TotalWidth, t.X(H) + (k + 1) * TotalWidth), General(values[k]));
        }
    }

    // Group rows and the totals row.
    const QColor blue(Qt::blue), red(Qt::red), navy(0, 0, 128);
    t.Centred(t.Row(E + 1, 0, NameWidth), Text("IDS_1154"), blue);
    t.Centred(t.Row(E + 2, 0, NameWidth), Text("IDS_1155"), blue);
    t.Centred(t.Row(E + 3, 0, NameWidth), Text("IDS_1157"), blue);
    // The total caption spans the two group rows over all four total columns; the summed values go
    // in row E + 3 below it.
    const QRect totalBox(t.X(H), (E + 1) * L, 4 * TotalWidth, 2 * L);
    t.Box(totalBox);
    t.Centred(totalBox, Text("IDS_1153"));
    for (int k = 0; k < 4; ++k) {
        const QRect r = t.Row(E + 3, t.X(H) + k * TotalWidth, t.X(H) + (k + 1) * TotalWidth);
        t.Box(r);
        // The weight total is rounded to a whole number; the other sums show as added.
        t.Centred(r, General(k == 3 ? std::nearbyint(sums[k]) : sums[k]), red);
    }
    t.Box(QRect(t.X(0), (E + 1) * L, H * L, 2 * L));
    t.Box(QRect(t.X(0), (E + 3) * L, H * L, L));

    // With NoWeftRow 0, '@' gets no row of its own in the warp; groups go into rows E + 1 (inner)
    // and E + 2 (outer).
    t.Pattern(m.P, E, 0, E + 1);

    // Repeats, selvedges and remainder across the width.
    const int32_t main = CountMainBeamEnds();
    const int64_t widthMain = CountWidthMainBeamEndsLessSelvedges();
    // A navy line through the yarn and group rows marks a column boundary.
    auto mark = [&](int Column) {
        Canvas.setPen(navy);
        Canvas.drawLine(t.X(Column), L, t.X(Column), (E + 4) * L);
    };
    // Labels go in row E + 3 under each span, clipped to it; the selvedge labels are drawn after
    // the repeat label in the same row.
    if (G > 1) {
        mark(G);
        t.Centred(t.Row(E + 3, t.X(0), t.X(G)),
                  QString::number(main > 0 ? widthMain / main : 0) + QStringLiteral(" x"), red, true);
    }
    if (F > 0) {
        mark(F);
        t.Centred(t.Row(E + 3, t.X(0), t.X(F)), QString::number(LeftSelvedgeEnds), red, true);
    }
    if (e > 0) {
        mark(H - e);
        t.Centred(t.Row(E + 3, t.X(H - e), t.X(H)), QString::number(RightSelvedgeEnds), red, true);
    }
    if (main > 0 && widthMain % main != 0)
        t.Centred(t.Row(E + 3, t.X(G), t.X(H)), QString::number(widthMain % main), red, true);
}

// Draws the title on row 1, then a threading box on row 2 above a dents box on row 3 for each
// section, left to right. SectionWidths must hold one width per section, which BuildModel ensures
// by building them together.
void DrawDraftingStrip(QPainter& Canvas, const TLayoutModel& m, int Top)
{
    Canvas.setPen(Qt::black);
    const QFontMetrics fm(Canvas.font(), Canvas.device());
    // The baseline is placed an ascent below row 1's top, so the title's top aligns with the row.
    Canvas.drawText(QPoint(0, Top + L + fm.ascent()), Text("IDS_1161"));
    int x = 0;
    for (size_t k = 0; k < m.Sections.size(); ++k) {
        const int w = m.SectionWidths[k];
        const QRect threading(x, Top + 2 * L, w, L), dents(x, Top + 3 * L, w, L);
        Canvas.setPen(Qt::black);
        Canvas.drawRect(threading);
        Canvas.drawRect(dents);
        Canvas.drawText(threading, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                        QString::fromStdString(m.Sections[k].Threading));
        Canvas.drawText(dents, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip,
                        QString::fromStdString(m.Sections[k].Dents));
        x += w;
    }
}

void DrawWeftTable(QPainter& Canvas, const TLayoutModel& m, const TGeneralPatternRecords& R, int Top)
{
    TTableDrawer t(Canvas, Top);
    const int I = m.I, J = m.J;
    const int noWeftRow = I + 1;
    t.CaptionBox(0, NameWidth, Text("IDS_1164"));
    if (J > 0)
        t.CaptionBox(t.X(0), t.X(J), Text("IDS_1131"));
    t.CaptionBox(t.X(J), t.X(J) + TotalWidth, Text("IDS_1139"));
    t.CaptionBox(t.X(J) + TotalWidth, t.X(J) + 2 * TotalWidth, QString::fromStdString(WeightCaption()));

    const QColor navy(0, 0, 128), red(Qt::red), blue(Qt::blue);
    const int32_t repeat = std::clamp(WeftSequenceLength, 0, MaxTableEntries);
    const std::vector<int64_t> picks = CountSlots(WeftSequence.data(), repeat, I);
    long double sums[2] = {0, 0};
    for (int row = 1; row <= noWeftRow; ++row) {
        const int yarn = row - 1;
        const bool noWeft = row == noWeftRow;
        t.YarnRowCells(row, J, 2);
        t.Centred(t.Row(row, 0, LetterWidth), noWeft ? QStringLiteral("@") : QString::fromStdString(data::IndexSymbol(yarn)));
        t.Name(row, noWeft ? Text("IDS_1163") : QString::fromStdString(WeftYarnDisplayName(CurrentWeftColourway, yarn)),
               navy);
        if (!noWeft)
            t.Patch(row, FromColourValue(WeftYarnColour(CurrentWeftColourway, yarn)));
        // Empty picks join the count total; the no-weft row adds 0 to the weight total.
        const long double count = noWeft ? CountEmptyPicks() : picks[size_t(yarn)];
        const long double weight =
            !noWeft && size_t(yarn) < R.WeftConsumption.size() ? Weight(R.WeftConsumption[size_t(yarn)]) : 0;
        sums[0] += count;
        sums[1] += weight;
        t.Centred(t.Row(row, t.X(J), t.X(J) + TotalWidth), General(count));
        if (!noWeft)
            t.Centred(t.Row(row, t.X(J) + TotalWidth, t.X(J) + 2 * TotalWidth), General(weight));
    }
    t.Centred(t.Row(I + 2, 0, NameWidth), Text("IDS_1154"), blue);
    t.Centred(t.Row(I + 3, 0, NameWidth), Text("IDS_1155"), blue);
    // The totals caption is on row I + 2 and the sums are in row I + 3; the weight sum is rounded
    // to a whole number.
    const QRect totalBox = t.Row(I + 2, t.X(J), t.X(J) + 2 * TotalWidth);
    t.Box(totalBox);
    t.Centred(totalBox, Text("IDS_1153"));
    for (int k = 0; k < 2; ++k) {
        const QRect r = t.Row(I + 3, t.X(J) + k * TotalWidth, t.X(J) + (k + 1) * TotalWidth);
        t.Box(r);
        t.Centred(r, General(k == 1 ? std::nearbyint(sums[k]) : sums[k]), red);
    }
    t.Box(QRect(t.X(0), Top + (I + 2) * L, J * L, 2 * L));
    // '@' goes to the no-weft row; groups go into rows I + 2 (inner) and I + 3 (outer).
    t.Pattern(m.Q, I, noWeftRow, I + 2);
}

// Paints the model's parts on a white ground of LayoutSize: the warp table at 0, the drafting
// strip below it, the weft table below both and the peg plan block beside them. The same
// conditions as in BuildModel decide which parts appear.
void DrawModel(QPainter& Canvas, const TLayoutModel& m, const TGeneralPatternOptions& O,
               const TGeneralPatternRecords& R)
{
    Canvas.save();
    // Restores the caller's painter state on every way out of the function.
    struct TRestore {
        QPainter& P;
        ~TRestore() { P.restore(); }
    } restore{Canvas};
    const QSize size = LayoutSize(m);
    Canvas.setPen(Qt::white);
    Canvas.setBrush(Qt::white);
    Canvas.drawRect(0, 0, size.width(), size.height());
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(Qt::black);
    Canvas.setFont(LayoutFont());
    // A transparent background keeps drawn texts from hiding the cells and lines under them.
    Canvas.setBackgroundMode(Qt::TransparentMode);
    if (O.UseWarpSequence)
        DrawWarpTable(Canvas, m, O, R);
    if (O.UseDrafting && m.Dobby)
        DrawDraftingStrip(Canvas, m, m.Warp.height());
    if (O.UseWeftSequence)
        DrawWeftTable(Canvas, m, R, m.Warp.height() + m.Drafting.height());
    if (O.UsePegPlan && m.Dobby) {
        Canvas.save();
        Canvas.setPen(Qt::black);
        Canvas.setFont(LayoutFont());
        DrawGeneralPegPlanBlock(Canvas, TablesWidth(m), m.PegPlan.height(), O.WeaveZoom);
        Canvas.restore();
    }
}

// The item of a run of Count ends on shaft index Shaft.
std::string ShaftItem(int64_t Count, int32_t Shaft)
{
    // Shaft indices below -1 count as -1, so the shown shaft is index + 1 and never below 0: 3
    // ends on index 4 give "3<5>".
    return std::to_string(Count) + "<" + std::to_string(int64_t(std::max(Shaft, -1)) + 1) + ">";
}

} // namespace

// ---- yarn names ---------------------------------------------------------------------

std::string WarpYarnDisplayName(int32_t Colorway, int32_t Yarn) { return PaletteYarnName(false, Colorway, Yarn); }
std::string WeftYarnDisplayName(int32_t Colorway, int32_t Yarn) { return PaletteYarnName(true, Colorway, Yarn); }

// Puts the yarn's count text in front of its palette name; a colourway or slot out of range gives
// a space and the name alone.
static std::string LongName(bool Weft, int32_t Colorway, int32_t Yarn)
{
    const std::string name = PaletteYarnName(Weft, Colorway, Yarn);
    if (Colorway < 0 || Colorway >= data::YarnColorwayCount || Yarn < 0 || Yarn >= data::YarnSlotCount)
        return " " + name;
    return (Weft ? data::WeftYarns : data::WarpYarns)[Colorway][size_t(Yarn)].CountText + " " + name;
}

std::string WarpYarnLongName(int32_t Colorway, int32_t Yarn) { return LongName(false, Colorway, Yarn); }
std::string WeftYarnLongName(int32_t Colorway, int32_t Yarn) { return LongName(true, Colorway, Yarn); }

// ---- drafting -------------------------------------------------------------------------

std::string ThreadingSectionText(int32_t First, int32_t Last)
{
    // The indices are kept inside the table; Last may fall to -1, which gives an empty range.
    First = std::clamp(First, 0, MaxTableEntries - 1);
    Last = std::clamp(Last, -1, MaxTableEntries - 1);
    std::vector<std::string> items;
    // An empty range shows shaft 1 alone: "1<1>" ends as " 1 " after the rewriting and padding
    // below.
    if (Last < First) {
        items.push_back("1<1>");
    } else {
        int32_t i = First;
        while (i <= Last) {
            int32_t k = i + 1;
            while (k <= Last && Threading[size_t(k)] == Threading[size_t(i)])
                ++k;
            items.push_back(ShaftItem(k - i, Threading[size_t(i)]));
            i = k;
        }
    }
    std::string s = data::FoldedText(data::FoldItems(std::move(items)));
    // A run of one end is its shaft alone: "1<" goes where the 1 is a whole
    // count, not the last digit of 11 or 21.
    std::string t;
    for (size_t k = 0; k < s.size(); ++k) {
        if (s[k] == '1' && k + 1 < s.size() && s[k + 1] == '<' && (k == 0 || !IsDigit(s[k - 1]))) {
            t += ',';
            ++k;
            continue;
        }
        t += s[k] == '<' ? 'x' : s[k] == '>' ? ',' : s[k];
    }
    QString q = QString::fromStdString(t);
    q.replace(QStringLiteral("(,"), QStringLiteral("("));
    q.replace(QStringLiteral(",)"), QStringLiteral(")"));
    while (q.contains(QStringLiteral(",,")))
        q.replace(QStringLiteral(",,"), QStringLiteral(","));
    if (q.startsWith(QLatin1Char(',')))
        q.remove(0, 1);
    if (q.endsWith(QLatin1Char(',')))
        q.chop(1);
    // Texts under three characters get a space on each side so their box is not too narrow.
    if (q.size() < 3)
        q = QLatin1Char(' ') + q + QLatin1Char(' ');
    return q.toStdString();
}

// Walks the threading repeat dent by dent; a dent ends where DentMarkers changes or at the end of
// the repeat. Consecutive dents with equal ends per dent share one section, and a change closes
// it. Empty dents after a dent close the section and add a "----" section. With markers a, a, b,
// b, c, c, c and no empty dents, the dents of 2, 2 and 3 ends give a section of ends 0 .. 3 with
// "2/||" and one of ends 4 .. 6 with "3/||". Count is the number of sections.
void DraftingSections(std::vector<TDraftingString>& Sections, int32_t& Count)
{
    Sections.clear();
    Count = 0;
    const int32_t n = std::clamp(ThreadingRepeat, 0, MaxTableEntries);
    if (n < 1)
        return;
    const TDraftingTables tables(false);
    const std::string emptyMark = data::TextById("IDS_1263");
    // Empty dents come from files: a bound keeps a wild count from filling memory.
    int64_t emptyBudget = MaxTableEntries;
    int32_t first = -1, last = -1, perDent = 0;
    auto close = [&] {
        if (first < 0)
            return;
        Sections.push_back({ThreadingSectionText(first, last), std::to_string(perDent) + "/||"});
        first = -1;
    };
    int32_t start = 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (i < n && DentMarkers[size_t(i)] == DentMarkers[size_t(i - 1)])
            continue;
        // The dent of ends start .. i - 1.
        const int32_t ends = i - start;
        if (first >= 0 && ends == perDent) {
            last = i - 1;
        } else {
            close();
            first = start;
            last = i - 1;
            perDent = ends;
        }
        // Each dent's empty count is clamped to what is left of the budget, so the shown counts
        // add up to at most MaxTableEntries.
        const int64_t empty = std::clamp<int64_t>(EmptyDents[size_t(i - 1)], 0, emptyBudget);
        if (empty > 0) {
            emptyBudget -= empty;
            close();
            Sections.push_back({"----", std::to_string(empty) + emptyMark});
        }
        start = i;
    }
    close();
    Count = int32_t(Sections.size());
}

int32_t CountEmptyPicks()
{
    const int32_t n = std::clamp(WeftSequenceLength, 0, MaxTableEntries);
    return int32_t(std::count(WeftSequence.begin(), WeftSequence.begin() + n, uint8_t(NoWeft)));
}

// The unit is chosen by exact equality with the four known factors; any other factor leaves the
// caption without a unit.
std::string WeightCaption()
{
    static const char* const units[4] = {" g", " Kg", " lbs", "Oz"};
    std::string caption = data::TextById("IDS_457");
    for (int k = 0; k < 4; ++k)
        if (data::WeightUnitFactor == data::WeightUnitFactors[k])
            return caption + units[k];
    return caption;
}

// ---- the layout -------------------------------------------------------------------------

TGeneralPatternRecords CurrentGeneralPatternRecords()
{
    TGeneralPatternRecords r;
    auto& article = DataModuleDataSets().frxArticle;
    const QVariant warp = article.Value(QStringLiteral("WarpPattern"));
    const QVariant weft = article.Value(QStringLiteral("WeftPattern"));
    r.WarpPattern = warp.isNull() ? std::string() : warp.toString().toStdString();
    r.WeftPattern = weft.isNull() ? std::string() : weft.toString().toStdString();
    // No current record: no yarn records either.
    const QVariant var = article.Value(QStringLiteral("VarNumber"));
    if (!var.isValid() || var.isNull() || !QSqlDatabase::contains(QString::fromLatin1(data::MemoryConnection)))
        return r;
    // The false argument makes this look up an existing connection without opening it.
    QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(data::MemoryConnection), false);
    if (!db.isOpen())
        return r;
    auto read = [&](const char* Table, std::vector<long double>& Out) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT \"Consumption\" FROM \"%1\" WHERE \"VarNumber\" = ? ORDER BY \"YarnNumber\"")
                      .arg(QString::fromLatin1(Table)));
        q.addBindValue(var.toLongLong());
        // A failing query leaves that list empty, and the tables then show weight 0.
        if (!q.exec())
            return;
        // At most one value per yarn slot, in YarnNumber order; the tables use the k-th value for
        // yarn k.
        while (q.next() && Out.size() < size_t(data::YarnSlotCount))
            Out.push_back(static_cast<long double>(q.value(0).toDouble()));
    };
    read("Warp", r.WarpConsumption);
    read("Weft", r.WeftConsumption);
    return r;
}

// Builds the same model that DrawGeneralPatternLayout draws, so the size fits the drawing for the
// same options and records.
QSize GeneralPatternLayoutSize(const TGeneralPatternOptions& Options, const TGeneralPatternRecords& Records)
{
    const TDraftingTables tables(false);
    return LayoutSize(BuildModel(Options, Records));
}

void DrawGeneralPatternLayout(QPainter& Canvas, const TGeneralPatternOptions& Options,
                              const TGeneralPatternRecords& Records)
{
    const TDraftingTables tables(false);
    DrawModel(Canvas, BuildModel(Options, Records), Options, Records);
}

// Draws the layout for the current article into a QPicture and hands it to Metafile with the
// model's size.
void GeneralPatternLayout(frx::TfrxPicture& Metafile, int32_t WeaveZoom, bool UseLongName, bool UseWarpSequence,
                          bool UseWeftSequence, bool UseDrafting, bool UsePegPlan)
{
    TGeneralPatternOptions o;
    o.WeaveZoom = WeaveZoom;
    o.UseLongName = UseLongName;
    o.UseWarpSequence = UseWarpSequence;
    o.UseWeftSequence = UseWeftSequence;
    o.UseDrafting = UseDrafting;
    o.UsePegPlan = UsePegPlan;
    const TGeneralPatternRecords records = CurrentGeneralPatternRecords();
    const TDraftingTables tables(false);
    const TLayoutModel model = BuildModel(o, records);
    QPicture picture;
    {
        // The painter is scoped so that painting ends before the picture is passed on.
        QPainter p(&picture);
        DrawModel(p, model, o, records);
    }
    Metafile.SetMetafile(picture, LayoutSize(model));
}

} // namespace reports
