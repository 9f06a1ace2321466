/*
 * Draws the drafting of a dobby fabric into a view's picture as bands of cell columns, with one
 * column per warp end plus one per empty dent before it. The ends come from DraftingEndCount and
 * DraftingEnd, while a TDraftingTables object built from the reverse setting lives for the whole
 * drawing. The columns are split into bands of B columns, each band bandCells cells tall and
 * stacked below an optional beam legend. Cells are painted through the shared peg-plan helpers,
 * and the recorded QPicture is handed to the view's Picture together with its size.
 */
#include "reports/DraftingPicture.h"

#include "data/FabricModel.h"
#include "data/Settings.h"
#include "reports/FRx_Rentrage.h"
#include "reports/FRx_Tables.h"
#include "reports/PegPlanCodes.h"
#include "reports/PegPlanDrawing.h"
#include "reports/WarpBeams.h"

#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <vector>

namespace reports {

namespace {

// Every cell in this file is painted through this, so changing it restyles all of them.
void Box(QPainter& p, const QRect& r, const QColor& Fill) { FilledCell(p, r, Fill); }

// A column of the picture: an end, or an empty dent before one.
struct TColumn {
    // An empty column repeats the Index and End of the end that follows it.
    bool Empty = false;
    int32_t Index = 0; // end of the drafting
    TDraftingEnd End;
};

} // namespace

void DraftingPicture(TfrxRentrageView& View, QSize Size)
{
    // A jacquard fabric has no shafts to draw, so the view's picture is left as it was.
    if (IsJacquard)
        return;
    // Reverse takes effect only when the ends are not counted from the last threads.
    const TDraftingTables tables(View.Reverse && !View.LastThreads);
    int32_t remainder = 0;
    const int32_t ends =
        DraftingEndCount(View.NeedleLoom, View.OnlyRepeat, View.PrintSelvedges, View.LastThreads, &remainder);

    // The columns: each end, after the empty dents that lie before it.
    std::vector<TColumn> columns;
    // The column list is capped at MaxTableEntries; empty dents stop one short of the cap, so the
    // end after them still fits.
    for (int32_t i = 0; i < ends && int32_t(columns.size()) < MaxTableEntries; ++i) {
        const TDraftingEnd end = DraftingEnd(i, View.LastThreads, View.PrintSelvedges);
        for (int32_t k = 0; k < end.EmptyDents && int32_t(columns.size()) < MaxTableEntries - 1; ++k)
            columns.push_back({true, i, end});
        columns.push_back({false, i, end});
    }

    const int zoom = PictureZoom(View.Zoom);
    const int c = 2 * zoom;
    const int shafts = PegPlanShafts();
    const int colour = View.ShowYarnColor ? 1 : 0;
    // Example: 8 shafts with colour gives shaftRow 3, shaft rows 3 to 10, a gap at row 11 and the
    // reed at row 12; the band is 14 rows, so row 13 stays blank between bands.
    const int bandCells = shafts + 5 + colour;
    // 60 units are reserved above the first band for the beam legend.
    const int top = View.PrintBeamLegend ? 60 : 0;
    if (View.AutoSize) {
        int32_t height = 1, across = 1;
        // With AutoSize, FitDraftingGrid chooses the cells across and down for all the columns,
        // and the size is recomputed from them.
        FitDraftingGrid(height, across, int32_t(columns.size()), View.Height, View.Width, bandCells);
        Size = PictureSize(int64_t(across) * c, int64_t(height) * c + top);
    }
    Size = Size.expandedTo(QSize(1, 1));
    const int width = Size.width();
    // B, the columns per band, is at least 1, so the divisions below never divide by zero.
    const int B = std::max(width / c, 1);
    // Rows of a band: the end numbers, the ticks, the yarn colour, the shafts,
    // a gap, the reed.
    const int shaftRow = 2 + colour;
    const int reedRow = shafts + 3 + colour;
    // The picture is mirrored when exactly one of FirstEndRight and LastThreads holds; columns
    // then run leftward from the right edge.
    const bool mirrored = data::FirstEndRight != View.LastThreads;

    QPicture picture;
    {
        QPainter p(&picture);
        ClearPicture(p, Size);
        p.setBackgroundMode(Qt::TransparentMode);
        const QFont font = PegPlanFont(QFont(QStringLiteral("Arial")), zoom * 12 / 10);
        const QFont beamFont = PegPlanFont(font, std::max(zoom * 6 / 10, 1));

        if (View.PrintBeamLegend) {
            const int w = width / 16;
            p.setFont(PegPlanFont(font, 8));
            // Sixteen beam swatches, left out entirely when a slot is 20 units or narrower. The
            // first swatch is black, and the labels are 1-based.
            for (int i = 0; i < 16 && w > 20; ++i) {
                Box(p, QRect(QPoint(i * w, 10), QPoint((i + 1) * w - 20, 40)), i == 0 ? QColor(Qt::black) : BeamColour(i));
                p.setPen(Qt::black);
                p.drawText(QPoint((i + 1) * w - 15, 14 + p.fontMetrics().ascent()), QString::number(i + 1));
            }
        }

        QLine remainderLine;
        const int drawable = DrawableItems(int(columns.size()), B, int64_t(bandCells) * c);
        for (size_t k = 0; k < size_t(drawable); ++k) {
            const TColumn& col = columns[k];
            const int band = int(k) / B, n = int(k) % B;
            // Example: B = 50 and c = 20 put column 53 in band 1 at n = 3, so x = 60, or 920 when
            // mirrored.
            const int x = mirrored ? c * (B - n - 1) : c * n;
            const int y0 = top + band * bandCells * c;
            auto cell = [&](int Row) { return QRect(x, y0 + Row * c, c, c); };
            if (col.Empty) {
                for (int s = 0; s < shafts; ++s)
                    Box(p, cell(shaftRow + s), View.MissDentColor);
                continue;
            }
            const TDraftingEnd& e = col.End;
            // With LastThreads the numbers count down from the other end of the TotalEnds ends.
            const int32_t position = View.LastThreads ? TotalEnds - col.Index - 1 : col.Index;
            if (View.ShowYarnColor)
                Box(p, cell(2), ColourOfValue(WarpYarnColour(CurrentWarpColourway, e.Yarn)));
            // Every tenth end gets a tick from the middle of the number row down to the shafts,
            // with its number beside the tick on the outward side. A number that would cross the
            // picture's edge is left out.
            if (position % 10 == 0) {
                const int edge = mirrored ? x + c : x;
                p.setPen(Qt::black);
                p.drawLine(edge, y0 + c / 2, edge, y0 + shaftRow * c);
                p.setFont(font);
                const QString number = QString::number(position);
                const int tw = p.fontMetrics().horizontalAdvance(number);
                const int tx = mirrored ? edge - tw - 2 : edge + 2;
                if (tx >= 0 && tx + tw <= width)
                    p.drawText(QPoint(tx, y0 + p.fontMetrics().ascent()), number);
            }
            const int beam = WarpYarnBeam(e.Yarn);
            const QColor beamColour = BeamColour(beam);
            const bool selvedge = e.Kind != TEndKind::Body;
            for (int s = 0; s < shafts; ++s) {
                // FirstShaftTop decides whether shaft 0 is drawn in the top shaft row or the
                // bottom one.
                const QRect r = cell(shaftRow + (data::FirstShaftTop ? s : shafts - s - 1));
                if (s != e.Shaft) {
                    Box(p, r, Qt::white);
                } else if (selvedge) {
                    Box(p, r, Qt::white);
                    p.setPen(QPen(beamColour, std::max(zoom / 5, 1)));
                    p.setBrush(Qt::NoBrush);
                    const QRect inset = r.adjusted(2, 2, -2, -2);
                    if (View.SelvedgesStyle == ssCircle) {
                        p.drawEllipse(inset);
                    } else {
                        p.drawLine(inset.topLeft(), inset.bottomRight());
                        p.drawLine(inset.topRight(), inset.bottomLeft());
                    }
                } else {
                    Box(p, r, beamColour);
                    p.setFont(beamFont);
                    p.setPen(TextColourOn(beamColour));
                    // The beam number is 1-based, and its text colour is taken by TextColourOn
                    // from the fill.
                    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QString::number(beam + 1));
                }
            }
            Box(p, cell(reedRow), e.DentMarker == 1 ? DentSilver : DentNavy);
            // Records a line on one edge of the remainder-th end's column, only when the remainder
            // is above zero and below the end count.
            if (View.LastThreads && remainder > 0 && col.Index == remainder - 1 && remainder < ends) {
                const int edge = mirrored ? x : x + c;
                remainderLine = QLine(edge, y0 + c, edge, y0 + (reedRow + 1) * c);
            }
        }
        // The end where the ends added from the right edge stop, over the cells.
        if (!remainderLine.isNull()) {
            p.setPen(QPen(Qt::red, 3));
            p.drawLine(remainderLine);
        }
    }
    // The painter's scope has closed before this, so the picture's recording is finished when it
    // is handed over.
    View.Picture.SetMetafile(picture, Size);
}

} // namespace reports
