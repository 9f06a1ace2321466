#pragma once
// Drawing of a peg-plan code text: one row per reference item, filling
// columns from the bottom up, a header row of shaft numbers under each
// column, and the repeat groups as brackets with their counts (red for an
// outer group, blue inside it). Used by the "Peg Plan" sheet and by the peg
// plan of the general pattern layout.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>

#include <cstdint>

#include <string>

class QPainter;

namespace reports {

// The place of the rows. Within a column, counting cells of width Cell from
// its left edge from 0: the yarn colour cell is cell 2 (ShowYarnColor), the
// flag cell 2 + [ShowYarnColor], the density cell 3 + [ShowYarnColor]
// (ShowDensities), the shaft cells from 4 + [ShowYarnColor] + [ShowDensities].
struct TPegPlanLayout {
    int X0 = 0;          // left edge of the first column
    int Bottom = 0;      // bottom edge of the first row of every column
    int Cell = 20;
    int ColumnWidth = 0; // a further column starts this much to the right
    int Rows = 1;        // rows per column
    bool ShowYarnColor = false;
    bool ShowDensities = false;
    // The first shaft cell when it is not the one above.
    int ShaftCell = -1;
    // The density number in the header's smaller font (else in Font).
    bool SmallDensity = false;
    QFont Font;          // the rows' font; header and letters 2 points smaller
};

// Shaft cells of the current fabric drawn by the layout.
int PegPlanShafts();
// Width of a column in cells: shafts + 11, one more for each of the colour
// and density cells.
int PegPlanColumnCells(bool ShowYarnColor, bool ShowDensities);

// Draws the rows, headers and brackets of Text (from PegPlanCodeText); row
// k of the fabric's picks is pick ReferenceIndex of the k-th item.
void DrawPegPlanCodeText(QPainter& Canvas, const TPegPlanLayout& Layout, const std::string& Text);

// Shared by the peg-plan and drafting pictures: a colour value R + 256 G +
// 65536 B as a colour; black text on light colours, white on dark ones; a
// cell filled with a colour inside a black outline; the dent colours.
QColor ColourOfValue(uint32_t Value);
QColor TextColourOn(const QColor& Colour);
void FilledCell(QPainter& Canvas, const QRect& Rect, const QColor& Fill);
inline const QColor DentNavy{0, 0, 128};
inline const QColor DentSilver{192, 192, 192};

// The largest coordinate of these pictures (tenths of a millimetre): what
// would lie further is not drawn.
inline constexpr int MaxPictureCoordinate = 1 << 30;
// The zoom of a picture: cells of 2 × zoom, zoom from 1 to 100.
int PictureZoom(int Zoom);
// A picture size of Width × Height, each from 1 to MaxPictureCoordinate.
QSize PictureSize(int64_t Width, int64_t Height);
// How many of Count items laid out PerStrip to a strip, strips Pitch apart,
// start within MaxPictureCoordinate.
int DrawableItems(int Count, int PerStrip, int64_t Pitch);

// The start of every such picture: white over the whole Size, then a black pen.
void ClearPicture(QPainter& Canvas, QSize Size);

// Font sizes given in points on a canvas of 0.1 mm units, as on the 96-dpi
// reference canvas the pictures are measured on (a point is 4/3 units).
QFont PegPlanFont(const QFont& Base, double Points);
// The font less Points points (at least 1 unit).
QFont SmallerFont(const QFont& Font, double Points);

} // namespace reports
