/*
 * Registers the weave report view with the report engine under the names given to CadClassInfo.
 * Its properties and defaults are NBColumn 3 (range 0 to 1000), Zoom 10 (range 0 to 10000) and
 * Reverse off, alongside the shared picture, centring, aspect and stretch properties.
 */
#include "reports/FRx_Armure.h"

namespace reports {

frx::TfrxClassInfo TfrxArmureView::ClassInfo()
{
    using T = TfrxArmureView;
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("Weave"), QStringLiteral("FRX_ARMUREVIEW"),
                           {CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture),
                            frx::frxIntProp<T>(QStringLiteral("NBColumn"), &T::NBColumn, 3, 0, 1000),
                            frx::frxIntProp<T>(QStringLiteral("Zoom"), &T::Zoom, 10, 0, 10000),
                            frx::frxBoolProp<T>(QStringLiteral("Reverse"), &T::Reverse, false), CadCenterProp(),
                            CadKeepAspectRatioProp(), CadStretchedProp()});
}

} // namespace reports
