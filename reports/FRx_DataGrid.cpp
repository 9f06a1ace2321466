/*
 * Supplies the name lists and the class description that let the report engine store and edit the
 * Data Grid view's enum properties as text.
 */
#include "reports/FRx_DataGrid.h"

namespace reports {

const QStringList& TFrGridtypeNames()
{
    // Names follow the order of TFrGridtype, so a name's index is its enum value; a new grid type
    // needs its name at the same place.
    static const QStringList n = {QStringLiteral("GtWarpColorway"), QStringLiteral("GtWeftColorway"),
                                  QStringLiteral("GtYarnPerBeam"), QStringLiteral("GtHeddlesPerShaft")};
    return n;
}

const QStringList& TFrOrientationNames()
{
    static const QStringList n = {QStringLiteral("oLandScape"), QStringLiteral("oPortrait")};
    return n;
}

frx::TfrxClassInfo TfrxDataGridView::ClassInfo()
{
    using T = TfrxDataGridView;
    // Registers the view under TfrxView with the shared picture-layout properties plus GridType
    // and Orientation, defaulting to GtWarpColorway and oLandScape.
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("Data Grid"), QStringLiteral("FRX_DataGridVIEW"),
                           {CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture), CadCenterProp(),
                            CadKeepAspectRatioProp(), CadStretchedProp(),
                            frx::frxEnumProp<T>(QStringLiteral("GridType"), &T::GridType, GtWarpColorway, TFrGridtypeNames()),
                            frx::frxEnumProp<T>(QStringLiteral("Orientation"), &T::Orientation, oLandScape,
                                                TFrOrientationNames())});
}

} // namespace reports
