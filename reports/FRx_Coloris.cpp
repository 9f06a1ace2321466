/*
 * Registers the colour palette object and draws its pictures. The report run supplies three
 * pictures. The base class places the graphic by PictureDisplay's size, and DrawGraphic draws the
 * paper or screen picture there, with the text picture on top.
 */
#include "reports/FRx_Coloris.h"

namespace reports {

const QStringList& TfrxColorisTypeNames()
{
    static const QStringList n = {QStringLiteral("ctWarp"), QStringLiteral("ctWeft")};
    return n;
}

TfrxColorisView::TfrxColorisView() : Font(frx::MakeFont(QStringLiteral("Arial"), 10, true)) {}

void TfrxColorisView::DrawGraphic(QPainter& Canvas, const QRect& Place)
{
    // When printing, PicturePrint goes into the rectangle placed for PictureDisplay, so both
    // pictures are stretched onto the same place.
    DrawPictureInto(Canvas, QRectF(Place), IsPrinting ? PicturePrint : PictureDisplay, IsPrinting);
    if (!PictureText.IsEmpty())
        DrawPictureInto(Canvas, QRectF(Place), PictureText, IsPrinting);
}

frx::TfrxClassInfo TfrxColorisView::ClassInfo()
{
    using T = TfrxColorisView;
    std::vector<frx::TfrxPropInfo> p = {
        CadPictureProp<T>(QStringLiteral("PictureDisplay"), &T::PictureDisplay),
        CadPictureProp<T>(QStringLiteral("PicturePrint"), &T::PicturePrint),
        CadPictureProp<T>(QStringLiteral("PictureText"), &T::PictureText),
        frx::frxIntProp<T>(QStringLiteral("NBColorMax"), &T::NBColorMax, 16, 0, 1000),
        frx::frxBoolProp<T>(QStringLiteral("AutomaticFontColor"), &T::AutomaticFontColor, true),
        frx::frxBoolProp<T>(QStringLiteral("ShowYarnName"), &T::ShowYarnName, true),
        frx::frxEnumProp<T>(QStringLiteral("YarnType"), &T::YarnType, ctWarp, TfrxColorisTypeNames()),
        CadCenterProp(),
        CadKeepAspectRatioProp(),
        CadStretchedProp(),
        frx::frxBoolProp<T>(QStringLiteral("SmallRectangleMode"), &T::SmallRectangleMode, false),
        frx::frxBoolProp<T>(QStringLiteral("TextBelowPatch"), &T::TextBelowPatch, false),
    };
    // The four font properties Font.Name, .Size, .Style and .Color follow the others, with the
    // same default font that the constructor sets.
    for (frx::TfrxPropInfo& f : CadFontProps<T>(QStringLiteral("Font"), &T::Font, &T::FontColor,
                                                frx::MakeFont(QStringLiteral("Arial"), 10, true), Qt::black))
        p.push_back(std::move(f));
    return CadClassInfo<T>(QStringLiteral("TfrxView"), QStringLiteral("Color Palette"), QStringLiteral("FRX_ColorisVIEW"),
                           std::move(p));
}

} // namespace reports
