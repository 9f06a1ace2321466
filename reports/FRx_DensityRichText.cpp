/*
 * Describes the Density Listing rich-text view to the report engine, adding no properties to its
 * base.
 */
#include "reports/FRx_DensityRichText.h"

namespace reports {

frx::TfrxClassInfo TfrxDensityTxtView::ClassInfo()
{
    return CadClassInfo<TfrxDensityTxtView>(QStringLiteral("TfrxRichView"), QStringLiteral("Density Listing"),
                                            QStringLiteral("FRX_DensityTxtVIEW"), {});
}

} // namespace reports
