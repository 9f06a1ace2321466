/*
 * Describes the Heddles Listing rich-text view to the report engine, adding no properties to its
 * base.
 */
#include "reports/FRx_LissesRichText.h"

namespace reports {

frx::TfrxClassInfo TfrxHeddlesTxtView::ClassInfo()
{
    return CadClassInfo<TfrxHeddlesTxtView>(QStringLiteral("TfrxRichView"), QStringLiteral("Heddles Listing"),
                                            QStringLiteral("FRX_HeddlesTxtVIEW"), {});
}

} // namespace reports
