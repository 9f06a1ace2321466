/*
 * Registers the numeric peg plan as a CAD object derived from the engine's memo, with no
 * properties of its own.
 */
#include "reports/FRx_CartonTxt.h"

namespace reports {

frx::TfrxClassInfo TfrxCartonTxtView::ClassInfo()
{
    return CadClassInfo<TfrxCartonTxtView>(QStringLiteral("TfrxMemoView"), QStringLiteral("Numeric Peg Plan"),
                                           QStringLiteral("FRX_CartonTxtVIEW"), {});
}

} // namespace reports
