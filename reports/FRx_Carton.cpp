/*
 * Registers the peg plan object's properties and renders the coded peg plan of the current dobby
 * fabric into the view's picture. The code text from PegPlanCodeText is laid out in cells sized
 * from Zoom, recorded into a QPicture and stored as the view's metafile. The picture's size comes
 * from the object or, with AutoSize, from the fitted grid.
 */
#include "reports/FRx_Carton.h"

#include "data/FabricModel.h"
#include "reports/PegPlanCodes.h"
#include "reports/PegPlanDrawing.h"

#include <QPainter>
#include <QPicture>

#include <algorithm>

namespace reports {

frx::TfrxClassInfo TfrxCartonView::ClassInfo()
{
    using T = TfrxCartonView;
    // Defaults match the member initialisers of the header; NBColumn accepts 0 to 1000 and Zoom 0
    // to 10000.
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("Peg Plan"), QStringLiteral("FRX_CARTONVIEW"),
                           {CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture),
                            frx::frxIntProp<T>(QStringLiteral("NBColumn"), &T::NBColumn, 3, 0, 1000),
                            frx::frxIntProp<T>(QStringLiteral("Zoom"), &T::Zoom, 10, 0, 10000),
                            frx::frxBoolProp<T>(QStringLiteral("Reverse"), &T::Reverse, false),
                            frx::frxBoolProp<T>(QStringLiteral("OnlyRepeat"), &T::OnlyRepeat, false),
                            frx::frxBoolProp<T>(QStringLiteral("ShowRepeat"), &T::ShowRepeat, false),
                            frx::frxBoolProp<T>(QStringLiteral("ShowYarnColor"), &T::ShowYarnColor, false),
                            frx::frxBoolProp<T>(QStringLiteral("ShowDensities"), &T::ShowDensities, false),
                            frx::frxBoolProp<T>(QStringLiteral("AutoSize"), &T::AutoSize, false),
                            frx::frxBoolProp<T>(QStringLiteral("NewStyle"), &T::NewStyle, true), CadCenterProp(),
                            CadKeepAspectRatioProp(), CadStretchedProp()});
}

void CodedPegPlanPicture(TfrxCartonView& View, QSize Size)
{
    if (IsJacquard)
        return;
    int32_t picks = PicksInRepeat;
    // With yarn colours over the whole article, the code covers the longer of the repeat and the
    // weft sequence, e.g. a repeat of 8 picks and a sequence of 24 picks gives 24.
    if (View.ShowYarnColor && !View.OnlyRepeat)
        picks = std::max(picks, WeftSequenceLength);
    std::string text;
    PegPlanCodeText(picks, View.ShowYarnColor, View.NewStyle, text);

    const int zoom = PictureZoom(View.Zoom);
    TPegPlanLayout l;
    // A cell is two zoom steps: zoom 10 gives 20, so an object 200 high holds 200 / 20 - 1 = 9
    // rows, and an object under two cells high still gets one row.
    l.Cell = 2 * zoom;
    l.ShowYarnColor = View.ShowYarnColor;
    l.ShowDensities = View.ShowDensities;
    const int columnCells = PegPlanColumnCells(l.ShowYarnColor, l.ShowDensities);
    l.ColumnWidth = l.Cell * columnCells;
    if (View.AutoSize) {
        int32_t rows = 1, width = columnCells;
        FitPegPlanGrid(rows, width, int32_t(ReadCodeText(text).References.size()), View.Height, View.Width, columnCells);
        l.Rows = rows;
        // One row more for the header under the columns.
        Size = PictureSize(int64_t(width) * l.Cell, int64_t(rows + 1) * l.Cell);
    } else {
        // The header row stays inside the object.
        l.Rows = std::max(Size.height() / l.Cell - 1, 1);
    }
    Size = Size.expandedTo(QSize(1, 1));
    l.Bottom = l.Rows * l.Cell;
    // The font size is zoom × 1.2 in integer arithmetic, e.g. zoom 10 gives 12 and zoom 3 gives 3.
    l.Font = PegPlanFont(QFont(QStringLiteral("Arial")), zoom * 12 / 10);

    QPicture picture;
    {
        // The painter's scope closes before SetMetafile, because a QPicture holds its recording
        // only once its painter has ended.
        QPainter p(&picture);
        ClearPicture(p, Size);
        DrawPegPlanCodeText(p, l, text);
    }
    View.Picture.SetMetafile(picture, Size);
}

} // namespace reports
