#include "reports/FRx_Rentrage.h"

namespace reports {

const QStringList& TfrxShapeStyleNames()
{
    static const QStringList n = {QStringLiteral("ssCircle"), QStringLiteral("ssCross"), QStringLiteral("ssRectangle")};
    return n;
}

frx::TfrxClassInfo TfrxRentrageView::ClassInfo()
{
    using T = TfrxRentrageView;
    std::vector<frx::TfrxPropInfo> p = {
        CadPictureProp<T>(QStringLiteral("Picture"), &T::Picture),
        frx::frxIntProp<T>(QStringLiteral("NBColumn"), &T::NBColumn, 3, 0, 1000),
        frx::frxIntProp<T>(QStringLiteral("Zoom"), &T::Zoom, 10, 0, 10000),
        frx::frxBoolProp<T>(QStringLiteral("Reverse"), &T::Reverse, false),
        frx::frxBoolProp<T>(QStringLiteral("OnlyRepeat"), &T::OnlyRepeat, true),
        frx::frxBoolProp<T>(QStringLiteral("ShowRepeat"), &T::ShowRepeat, true),
        frx::frxBoolProp<T>(QStringLiteral("ShowYarnColor"), &T::ShowYarnColor, true),
        frx::frxBoolProp<T>(QStringLiteral("LastThreads"), &T::LastThreads, false),
        frx::frxBoolProp<T>(QStringLiteral("PrintSelvedges"), &T::PrintSelvedges, false),
        frx::frxBoolProp<T>(QStringLiteral("NeedleLoom"), &T::NeedleLoom, false),
        frx::frxBoolProp<T>(QStringLiteral("PrintBeamLegend"), &T::PrintBeamLegend, false),
        frx::frxEnumProp<T>(QStringLiteral("SelvedgesStyle"), &T::SelvedgesStyle, ssCircle, TfrxShapeStyleNames()),
        frx::frxBoolProp<T>(QStringLiteral("AutoSize"), &T::AutoSize, false),
        CadCenterProp(),
        CadKeepAspectRatioProp(),
        CadStretchedProp(),
        // White from the constructor, but the stored default is red (255):
        // a new object always writes its colour.
        frx::frxColorProp<T>(QStringLiteral("MissDentColor"), &T::MissDentColor, QColor(255, 0, 0)),
        frx::frxBoolProp<T>(QStringLiteral("NewStyle"), &T::NewStyle, false),
        frx::frxStringProp<T>(QStringLiteral("SelvedgesText"), &T::SelvedgesText, {}, 4096),
    };
    for (int i = 1; i <= TCustomDraftingShape::ItemCount; ++i) {
        const QString item = QStringLiteral("CustomDraftingShape.Item%1").arg(i);
        p.push_back(CadProp(
            item + QStringLiteral(".Style"), frx::TfrxPropType::Enum, QStringLiteral("ssRectangle"),
            [i](const frx::TfrxComponent& c) {
                return TfrxShapeStyleNames().value(int(dynamic_cast<const T&>(c).CustomDraftingShape.Item(i).Style));
            },
            [i](frx::TfrxComponent& c, const QString& s) {
                const int v = int(TfrxShapeStyleNames().indexOf(s.trimmed()));
                if (v < 0)
                    return false;
                dynamic_cast<T&>(c).CustomDraftingShape.Item(i).Style = TfrxShapeStyle(v);
                return true;
            },
            TfrxShapeStyleNames()));
        p.push_back(CadProp(
            item + QStringLiteral(".Text"), frx::TfrxPropType::String, {},
            [i](const frx::TfrxComponent& c) { return dynamic_cast<const T&>(c).CustomDraftingShape.Item(i).Text; },
            [i](frx::TfrxComponent& c, const QString& s) {
                if (s.size() > 256)
                    return false;
                dynamic_cast<T&>(c).CustomDraftingShape.Item(i).Text = s;
                return true;
            }));
    }
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("Drafting"), QStringLiteral("FRX_RentrageVIEW"),
                           std::move(p));
}

} // namespace reports
