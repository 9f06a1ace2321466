/*
 * Sizes and draws the compressed peg-plan block of a dobby fabric. Both functions take the code
 * text of the lift-plan repeat from BlockText, count its reference items through ReadCodeText to
 * get the row count, and use PictureZoom of WeaveZoom as the cell size. Drawing hands a
 * TPegPlanLayout to DrawPegPlanCodeText between save and restore, so the caller's painter state
 * comes back unchanged.
 */
#include "reports/GeneralPegPlanBlock.h"

#include "data/FabricModel.h"
#include "data/Messages.h"
#include "reports/PegPlanCodes.h"
#include "reports/PegPlanDrawing.h"

#include <QPainter>

#include <algorithm>

namespace reports {

namespace {

// The code text of the lift-plan repeat, identical picks merged, no yarn colours.
std::string BlockText()
{
    std::string text;
    PegPlanCodeText(PicksInRepeat, false, true, text);
    return text;
}

} // namespace

QSize GeneralPegPlanBlockSize(int WeaveZoom)
{
    if (IsJacquard)
        return QSize(10, 10);
    const int z = PictureZoom(WeaveZoom);
    // The size uses the raw row count, while drawing takes at least one row, so an empty code text
    // still gets a one-row layout.
    const int rows = int(ReadCodeText(BlockText()).References.size());
    return QSize(z * (PegPlanShafts() + 12), rows * z + 20);
}

void DrawGeneralPegPlanBlock(QPainter& Canvas, int X0, int Height, int WeaveZoom)
{
    if (IsJacquard)
        return;
    const int z = PictureZoom(WeaveZoom);
    const int shafts = PegPlanShafts();
    Canvas.save();
    const QRect caption(X0 + z, 0, z * (shafts + 8), 20);
    Canvas.setPen(Qt::black);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(caption);
    Canvas.drawText(caption, Qt::AlignCenter | Qt::TextSingleLine,
                    QString::fromStdString(data::TextById("IDS_1178")));

    QFont font = Canvas.font();
    // Whichever size the font carries is scaled: the pixel size if set, else the point size. At
    // zoom 10 the font is unchanged, at 20 it is doubled, and it never drops below 1.
    if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() * z / 10));
    else
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * z / 10));
    TPegPlanLayout l;
    l.X0 = X0;
    l.Bottom = Height;
    l.Cell = z;
    l.ShowDensities = true;
    l.ShaftCell = 4;
    l.SmallDensity = true;
    l.Font = font;
    const std::string text = BlockText();
    l.Rows = std::max<int>(int(ReadCodeText(text).References.size()), 1);
    l.ColumnWidth = z * (shafts + 12);
    DrawPegPlanCodeText(Canvas, l, text);
    Canvas.restore();
}

} // namespace reports
