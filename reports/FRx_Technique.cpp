/*
 * Describes the DrawDown view to the report engine: the base view it extends, its names, and the
 * properties it stores.
 */
#include "reports/FRx_Technique.h"

namespace reports {

frx::TfrxClassInfo TfrxTechniqueView::ClassInfo()
{
    using T = TfrxTechniqueView;
    // Zoom defaults to 100 and is kept between 0 and 10000; the colour weave defaults on and
    // weave-only off.
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("DrawDown"), QStringLiteral("FRX_TechniqueVIEW"),
                           {CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture),
                            frx::frxIntProp<T>(QStringLiteral("Zoom"), &T::Zoom, 100, 0, 10000),
                            frx::frxBoolProp<T>(QStringLiteral("ShowWeaveInColor"), &T::ShowWeaveInColor, true),
                            frx::frxBoolProp<T>(QStringLiteral("OnlyWeave"), &T::OnlyWeave, false), CadCenterProp(),
                            CadKeepAspectRatioProp(), CadStretchedProp()});
}

} // namespace reports
