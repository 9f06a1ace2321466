#pragma once
// "Color Tile": the engine's picture object showing one colour, as a plain
// tile or as the brush template "PINCEAU" filled with the colour. The colour
// picker's printed colour chart uses it.

#include "reports/FRx_Common.h"

#include <QPoint>

namespace reports {

enum TfrxColorChartShape { csNone, csBrush };
const QStringList& TfrxColorChartShapeNames();

// Fills the 4-connected area of Image around Seed that has the colour found at
// Seed with Colour (iteratively, inside the image; nothing for a seed outside it).
void FloodFill(QImage& Image, QPoint Seed, QRgb Colour);

class TfrxColorChartView : public frx::TfrxPictureView {
public:
    FRX_COMPONENT(TfrxColorChartView)
    TfrxColorChartView();
    TfrxColorChartShape Shape = csNone;
    QPoint FillPoint = QPoint(20, 20);
    QImage Template;

    // csNone: KeepAspectRatio off and no picture. csBrush: KeepAspectRatio on,
    // the brush template shown in the designer, fill point (20, 20).
    void SetShape(TfrxColorChartShape Value);
    // csNone: a 10 × 10 tile of the colour; csBrush: the template filled with
    // the colour from the fill point.
    void SetColor(int R, int G, int B);
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
