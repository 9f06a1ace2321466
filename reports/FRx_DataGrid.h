#pragma once
// "Data Grid": one of the article's tables (yarns per colourway, yarns per
// beam, heddles per shaft), drawn by the report run into the picture.

#include "reports/FRx_Common.h"

namespace reports {

enum TFrGridtype { GtWarpColorway, GtWeftColorway, GtYarnPerBeam, GtHeddlesPerShaft };
enum TFrOrientation { oLandScape, oPortrait };
const QStringList& TFrGridtypeNames();
const QStringList& TFrOrientationNames();

class TfrxDataGridView : public TfrxCadPictureView {
public:
    FRX_COMPONENT(TfrxDataGridView)
    TfrxDataGridView() { Stretched = false; }
    TFrGridtype GridType = GtWarpColorway;
    TFrOrientation Orientation = oLandScape;
    QString DesignCaption() const override { return QStringLiteral("Pattern"); }
    static frx::TfrxClassInfo ClassInfo();
};

} // namespace reports
