#include "reports/FRx_Carton.h"

namespace reports {

frx::TfrxClassInfo TfrxCartonView::ClassInfo()
{
    using T = TfrxCartonView;
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("Peg Plan"), QStringLiteral("FRX_CARTONVIEW"),
                           {CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture),
                            frx::frxIntProp<T>(QStringLiteral("NBColumn"), &T::NBColumn, 3, 0, 1000),
                            frx::frxIntProp<T>(QStringLiteral("Zoom"), &T::Zoom, 10, 0, 10000),
                            frx::frxBoolProp<T>(QStringLiteral("Reverse"), &T::Reverse, false),
                            frx::frxBoolProp<T>(QStringLiteral("OnlyRepeat"), &T::OnlyRepeat, false),
                            frx::frxBoolProp<T>(QStringLiteral("ShowRepeat"), &T::ShowRepeat, false),
                            frx::frxBoolProp<T>(QStringLiteral("ShowYarnColor"), &T::ShowYarnColor, false),
                            frx::frxBoolProp<T>(QStringLiteral("ShowDensities"), &T::ShowDensities, false),
                            frx::frxBoolProp<T>(QStringLiteral("AutoSize"), &T::AutoSize, false),
                            frx::frxBoolProp<T>(QStringLiteral("NewStyle"), &T::NewStyle, true), CadCenterProp(),
                            CadKeepAspectRatioProp(), CadStretchedProp()});
}

} // namespace reports
