/*
 * Describes the General Pattern Layout picture view to the report engine: the shared
 * picture-layout properties plus its zoom and a switch for each part of the layout.
 */
#include "reports/FRx_GeneralGrid.h"

namespace reports {

frx::TfrxClassInfo TfrxGeneralGridView::ClassInfo()
{
    using T = TfrxGeneralGridView;
    // The defaults given here match the header's member initialisers (zoom 10, every part on, long
    // names off), so a fresh object holds the stored defaults; WeaveZoom is accepted from 0 to
    // 10000.
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("General Pattern Layout"),
                           QStringLiteral("FRX_GENERALGRIDVIEW"),
                           {CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture), CadCenterProp(),
                            CadKeepAspectRatioProp(), CadStretchedProp(),
                            frx::frxIntProp<T>(QStringLiteral("WeaveZoom"), &T::WeaveZoom, 10, 0, 10000),
                            frx::frxBoolProp<T>(QStringLiteral("UseDrafting"), &T::UseDrafting, true),
                            frx::frxBoolProp<T>(QStringLiteral("UsePegPlan"), &T::UsePegPlan, true),
                            frx::frxBoolProp<T>(QStringLiteral("UseWarpSequence"), &T::UseWarpSequence, true),
                            frx::frxBoolProp<T>(QStringLiteral("UseWeftSequence"), &T::UseWeftSequence, true),
                            frx::frxBoolProp<T>(QStringLiteral("UseLongName"), &T::UseLongName, false)});
}

} // namespace reports
