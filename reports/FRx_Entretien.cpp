/*
 * Describes the Care Labelling picture view to the report engine: its base class, caption, stored
 * class name and the shared picture-layout properties.
 */
#include "reports/FRx_Entretien.h"

namespace reports {

frx::TfrxClassInfo TfrxEntretienView::ClassInfo()
{
    using T = TfrxEntretienView;
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("Care Labelling"), QStringLiteral("FRX_ENTRETIENVIEW"),
                           {CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture), CadCenterProp(),
                            CadKeepAspectRatioProp(), CadStretchedProp()});
}

} // namespace reports
