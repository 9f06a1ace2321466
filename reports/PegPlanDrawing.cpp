/*
 * Draws a peg-plan code text with a QPainter. ReadCodeText turns the text into pick references and
 * repeat groups. Each reference becomes one row of cells (shafts, pick flag, optional yarn colour
 * and density), stacked up from Layout.Bottom; a new column starts every Layout.Rows rows,
 * Layout.ColumnWidth further right, with a header row of labels under it. The groups are then
 * drawn as brackets beside the shaft cells with their counts. Every fabric table is read
 * cyclically, so any pick index lands inside its table.
 */
#include "reports/PegPlanDrawing.h"

#include "data/FabricModel.h"
#include "data/SequenceTexts.h"
#include "reports/FRx_Tables.h"
#include "reports/PegPlanCodes.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

// Maps any index, negatives included, into 0..n-1, where n is Length clamped to
// 1..MaxTableEntries. The second modulo undoes C++'s negative remainder: Index -1 with Length 4
// gives (-1 % 4 + 4) % 4 = 3. A Length of 0 or less yields 0 for every index instead of dividing
// by zero.
size_t Cyclic(int64_t Index, int32_t Length)
{
    const int64_t n = std::clamp(Length, 1, MaxTableEntries);
    return size_t(((Index % n) + n) % n);
}

void Box(QPainter& p, const QRect& r, const QColor& Fill) { FilledCell(p, r, Fill); }

void Centred(QPainter& p, const QRect& r, const QString& Text, const QColor& Colour = Qt::black)
{
    p.setPen(Colour);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, Text);
}

// A shaft counts as raised only when the lift-plan row of the pick (taken cyclically over
// PicksInRepeat) exists, is long enough, and holds a non-zero entry. Short rows and an empty
// repeat give false.
bool Raised(int32_t Pick, int32_t Shaft)
{
    if (PicksInRepeat < 1)
        return false;
    const size_t row = Cyclic(Pick, PicksInRepeat);
    return row < LiftPlan.size() && size_t(Shaft) < LiftPlan[row].size() && LiftPlan[row][size_t(Shaft)] != 0;
}

struct TColumnCells {
    int Colour, Flag, Density, Shafts; // cell indices from the column's left edge
};

// Optional cells shift the ones after them by one. With both colour and densities shown, colour is
// 2, flag 3, density 4 and shafts start at 6. A non-negative ShaftCell overrides only the shaft
// start.
TColumnCells Cells(const TPegPlanLayout& l)
{
    const int y = l.ShowYarnColor ? 1 : 0, d = l.ShowDensities ? 1 : 0;
    return {2, 2 + y, 3 + y, l.ShaftCell >= 0 ? l.ShaftCell : 4 + y + d};
}

} // namespace

// The low byte is red, the next green and the third blue, and the top byte is ignored; for example
// 0x0080FF gives red 255, green 128, blue 0.
QColor ColourOfValue(uint32_t v) { return QColor(int(v & 255), int((v >> 8) & 255), int((v >> 16) & 255)); }

QColor TextColourOn(const QColor& c) { return c.lightness() < 110 ? QColor(Qt::white) : QColor(Qt::black); }

void FilledCell(QPainter& Canvas, const QRect& Rect, const QColor& Fill)
{
    Canvas.setPen(Qt::black);
    Canvas.setBrush(Fill);
    Canvas.drawRect(Rect);
}

int PictureZoom(int Zoom) { return std::clamp(Zoom, 1, 100); }

QSize PictureSize(int64_t Width, int64_t Height)
{
    return QSize(int(std::clamp<int64_t>(Width, 1, MaxPictureCoordinate)),
                 int(std::clamp<int64_t>(Height, 1, MaxPictureCoordinate)));
}

// Strip k starts at k × Pitch, so strips 0 to MaxPictureCoordinate / Pitch start inside, hence the
// + 1. With Pitch 2^29 that is 3 strips, so at 10 per strip at most 30 items. A pitch of 0 or less
// sets no limit beyond INT32_MAX strips.
int DrawableItems(int Count, int PerStrip, int64_t Pitch)
{
    const int64_t strips = Pitch > 0 ? MaxPictureCoordinate / Pitch + 1 : INT32_MAX;
    return int(std::min<int64_t>(Count, strips * std::max(PerStrip, 1)));
}

void ClearPicture(QPainter& Canvas, QSize Size)
{
    Canvas.setPen(Qt::white);
    Canvas.setBrush(Qt::white);
    Canvas.drawRect(0, 0, Size.width(), Size.height());
    Canvas.setPen(Qt::black);
}

// A jacquard fabric has no shaft cells; otherwise the shaft count is clamped to
// 0..MaxHeddleShafts.
int PegPlanShafts() { return IsJacquard ? 0 : std::clamp(ShaftCount, 0, MaxHeddleShafts); }

int PegPlanColumnCells(bool ShowYarnColor, bool ShowDensities)
{
    return PegPlanShafts() + 11 + (ShowYarnColor ? 1 : 0) + (ShowDensities ? 1 : 0);
}

// Points become canvas units at 4/3 per point, rounded and at least 1; 9 points give 12.
QFont PegPlanFont(const QFont& Base, double Points)
{
    QFont f = Base;
    f.setPixelSize(std::max(1, int(std::lround(Points * 4 / 3))));
    return f;
}

// Shrinks the font in the unit it is sized in. A pixel-sized font loses round(Points × 4/3) pixels
// (2 points give 3); a point-sized one loses Points. Either way it stays at least 1.
QFont SmallerFont(const QFont& Font, double Points)
{
    QFont f = Font;
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, f.pixelSize() - int(std::lround(Points * 4 / 3))));
    else
        f.setPointSizeF(std::max(1.0, f.pointSizeF() - Points));
    return f;
}

void DrawPegPlanCodeText(QPainter& Canvas, const TPegPlanLayout& Layout, const std::string& Text)
{
    // Cell and Rows are forced to at least 1 so the divisions in the lambdas below cannot divide
    // by zero. Row r lies in column r / H, its top (r % H + 1) cells above Bottom; with H 10, row
    // 23 is in column 2 with its top at Bottom − 4c.
    const int c = std::max(Layout.Cell, 1);
    const int H = std::max(Layout.Rows, 1);
    const int shafts = PegPlanShafts();
    const TColumnCells cells = Cells(Layout);
    const QFont small = SmallerFont(Layout.Font, 2);
    const TCodeTextItems items = ReadCodeText(Text);
    auto columnX = [&](int Row) { return Layout.X0 + (Row / H) * Layout.ColumnWidth; };
    auto rowTop = [&](int Row) { return Layout.Bottom - (Row % H + 1) * c; };
    auto cell = [&](int Row, int Index) { return QRect(columnX(Row) + Index * c, rowTop(Row), c, c); };

    // save/restore gives the caller back its pen, brush, font and background mode.
    Canvas.save();
    Canvas.setBackgroundMode(Qt::TransparentMode);
    // Rows in columns that would start beyond MaxPictureCoordinate are not drawn. Groups reaching
    // into them are skipped below.
    const int rows = DrawableItems(int(items.References.size()), H, Layout.ColumnWidth);
    for (int r = 0; r < rows; ++r) {
        const int32_t pick = items.References[size_t(r)];
        // Each column's header is drawn when its first row comes up, in the cell band from Bottom
        // to Bottom + c, so it sits under the lowest row.
        if (r % H == 0) {
            // The header under the column.
            Canvas.setFont(small);
            const int x = columnX(r);
            auto head = [&](int Index, const QString& t) {
                const QRect box(x + Index * c, Layout.Bottom, c, c);
                Box(Canvas, box, Qt::white);
                Centred(Canvas, box, t);
            };
            if (Layout.ShowYarnColor)
                head(cells.Colour, QStringLiteral("C"));
            for (int s = 0; s < shafts; ++s)
                head(cells.Shafts + s, QString::number(s + 1));
            head(cells.Flag, QStringLiteral("R"));
            if (Layout.ShowDensities)
                head(cells.Density, QStringLiteral("D"));
        }
        // A negative reference (the empty-dent item) still takes a row and can start a column's
        // header, but it gets no cells.
        if (pick < 0)
            continue;
        // A weft value of 255 makes every shaft cell and the colour cell white, whatever the lift
        // plan holds. Otherwise a raised shaft is white and a lowered one black.
        const uint8_t weft = WeftSequence[Cyclic(pick, WeftSequenceLength)];
        for (int s = 0; s < shafts; ++s)
            Box(Canvas, cell(r, cells.Shafts + s), Raised(pick, s) || weft == 255 ? Qt::white : Qt::black);
        Box(Canvas, cell(r, cells.Flag), PickFlags[Cyclic(pick, PickTableLength)] != 0 ? Qt::red : Qt::white);
        if (Layout.ShowYarnColor) {
            const QColor colour =
                weft == 255 ? QColor(Qt::white) : ColourOfValue(WeftYarnColour(CurrentWeftColourway, weft));
            Box(Canvas, cell(r, cells.Colour), colour);
            Canvas.setFont(small);
            Centred(Canvas, cell(r, cells.Colour), QString::fromStdString(data::IndexSymbol(weft)), TextColourOn(colour));
        }
        if (Layout.ShowDensities) {
            Box(Canvas, cell(r, cells.Density), Qt::white);
            Canvas.setFont(Layout.SmallDensity ? small : Layout.Font);
            // Density zones are stored from 0 and shown from 1.
            Centred(Canvas, cell(r, cells.Density),
                    QString::number(int(PickDensityZone[Cyclic(pick, DensityZoneLength)]) + 1));
        }
    }

    // The brackets of the groups, to the right of the shaft cells.
    Canvas.setFont(Layout.Font);
    Canvas.setBrush(Qt::NoBrush);
    const QFontMetrics fm(Layout.Font);
    // Groups come in closing order, so inner brackets are drawn before the outer ones that contain
    // them.
    for (const TCodeGroup& g : items.Groups) {
        // A group whose last row was not drawn is left out entirely.
        if (g.Last >= rows)
            continue;
        const QColor colour = g.Depth == 0 ? QColor(Qt::red) : QColor(Qt::blue);
        Canvas.setPen(colour);
        // Brackets start at the right edge of the shaft cells. Outer groups reach 3 cells out and
        // inner ones 1, so a nested bracket sits inside the outer one.
        const int right = (cells.Shafts + shafts) * c;
        const int offset = g.Depth == 0 ? 3 * c : c;
        const int x1 = columnX(g.First) + right, xb1 = x1 + offset;
        const int x2 = columnX(g.Last) + right, xb2 = x2 + offset;
        // Rows grow upward: yFirst is the bottom edge of the first row and yLast the top edge of
        // the last, so the bracket spans both rows fully.
        const int yFirst = rowTop(g.First) + c;
        const int yLast = rowTop(g.Last);
        const QString count = QString::number(g.Count) + QStringLiteral(" x");
        Canvas.drawLine(x1, yFirst, xb1, yFirst);
        Canvas.drawLine(x2, yLast, xb2, yLast);
        int textTop;
        // Both rows are in the same column when their row / H are equal.
        if (g.First / H == g.Last / H) {
            Canvas.drawLine(xb1, yFirst, xb1, yLast);
            textTop = (yFirst + yLast) / 2 - fm.height() / 2;
        } else {
            // Across columns: up to the top of the first, down from the top
            // of the last to its bottom.
            Canvas.drawLine(xb1, yFirst, xb1, Layout.Bottom - H * c);
            Canvas.drawLine(xb2, yLast, xb2, Layout.Bottom);
            textTop = yLast;
        }
        // The count goes to the right of the last row's bracket arm. It is level with the middle
        // for a bracket within one column, and level with the last row's top otherwise.
        Canvas.drawText(QRect(xb2 + 2, textTop, fm.horizontalAdvance(count) + 2, fm.height()),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, count);
    }
    Canvas.restore();
}

} // namespace reports
