#pragma once
// The peg-plan block at the right of the general pattern layout: the
// compressed peg plan of the lift-plan repeat, identical picks drawn once and
// repeats as brackets with counts, in cells of WeaveZoom units.

#include <QSize>

class QPainter;

namespace reports {

// The block's size for a dobby fabric: WeaveZoom × (shafts + 12) wide and
// (reference items of the code text) × WeaveZoom + 20 high; 10 × 10 for a
// jacquard fabric.
QSize GeneralPegPlanBlockSize(int WeaveZoom);

// Draws the block with its left edge at X0: the caption box at the top, the
// rows growing upwards from Height (the block's height in the layout) and the
// header of shaft numbers below them, in the painter's font scaled by
// WeaveZoom / 10. Nothing for a jacquard fabric.
void DrawGeneralPegPlanBlock(QPainter& Canvas, int X0, int Height, int WeaveZoom);

} // namespace reports
