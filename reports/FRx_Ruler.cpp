/*
 * Registers the Ruler report object with the report framework. It supplies the orientation names,
 * the default height and a frame on all four sides, and the class info with the Orientation and
 * Picture properties. It also supplies the CAD palette category used by the CAD objects.
 */
#include "reports/FRx_Ruler.h"

namespace reports {

const QStringList& TfrxRulerOrientationNames()
{
    // The names follow the enum order, so each TfrxRulerOrientation value indexes its own name;
    // the two lists must be kept in the same order.
    static const QStringList n = {QStringLiteral("ROHorizontal"), QStringLiteral("ROVertical"),
                                  QStringLiteral("ROHorizontalMirrored"), QStringLiteral("ROVerticalFlipped")};
    return n;
}

TfrxRulerView::TfrxRulerView()
{
    Height = CadSide1;
    Frame.Typ = frx::ftLeft | frx::ftRight | frx::ftTop | frx::ftBottom;
}

frx::TfrxClassInfo TfrxRulerView::ClassInfo()
{
    using T = TfrxRulerView;
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("Ruler"), QStringLiteral("FRX_RulerVIEW"),
                           {frx::frxEnumProp<T>(QStringLiteral("Orientation"), &T::Orientation, ROHorizontal,
                                                TfrxRulerOrientationNames()),
                            CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture)});
}

frx::TfrxCategoryInfo TfrxRulerView::CategoryInfo()
{
    frx::TfrxCategoryInfo c;
    c.Name = CadCategory;
    c.Bitmap = CadResourceBitmap(CadCategoryBitmap);
    c.ButtonIndex = -1;
    c.Caption = CadCategoryCaption;
    return c;
}

} // namespace reports
