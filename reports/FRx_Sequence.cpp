/*
 * Describes the Warp/Weft Pattern object to the report framework. It provides name tables for its
 * two enums and the class info that lists the picture, layout flags, pattern choice, unit and
 * bracket colour as editable properties.
 */
#include "reports/FRx_Sequence.h"

namespace reports {

const QStringList& TfrxPatternTypeNames()
{
    // Kept in the order of TfrxPatternType so a value's index picks its name; the unit names below
    // follow TfrxPatternUnit the same way.
    static const QStringList n = {QStringLiteral("ptWarp"), QStringLiteral("ptWeft")};
    return n;
}

const QStringList& TfrxPatternUnitNames()
{
    static const QStringList n = {QStringLiteral("ptThread"), QStringLiteral("ptMM")};
    return n;
}

frx::TfrxClassInfo TfrxSequenceView::ClassInfo()
{
    using T = TfrxSequenceView;
    // The default passed to each property repeats the member initializer in the header, so a
    // changed default has to change in both places.
    return CadClassInfo<T>(
        QStringLiteral("TfrxView"), QStringLiteral("Warp/Weft Pattern"), QStringLiteral("FRX_SequenceVIEW"),
        {CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture),
         frx::frxIntProp<T>(QStringLiteral("NBColumn"), &T::NBColumn, 3, 0, 1000),
         frx::frxBoolProp<T>(QStringLiteral("ShowRepeat"), &T::ShowRepeat, true),
         frx::frxBoolProp<T>(QStringLiteral("ShowYarnColor"), &T::ShowYarnColor, true),
         frx::frxBoolProp<T>(QStringLiteral("ShowHeader"), &T::ShowHeader, true),
         frx::frxEnumProp<T>(QStringLiteral("Pattern"), &T::Pattern, ptWarp, TfrxPatternTypeNames()),
         frx::frxEnumProp<T>(QStringLiteral("PatternUnit"), &T::PatternUnit, ptThread, TfrxPatternUnitNames()),
         frx::frxBoolProp<T>(QStringLiteral("ShowExtraYarns"), &T::ShowExtraYarns, true),
         frx::frxBoolProp<T>(QStringLiteral("ReverseWarpPattern"), &T::ReverseWarpPattern, false),
         frx::frxBoolProp<T>(QStringLiteral("DontShowName"), &T::DontShowName, false), CadCenterProp(),
         CadKeepAspectRatioProp(), CadStretchedProp(),
         frx::frxColorProp<T>(QStringLiteral("BracketColor"), &T::BracketColor, QColor(255, 0, 0))});
}

} // namespace reports
