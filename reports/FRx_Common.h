#pragma once
// What the woven-article report objects share: the palette category "CAD",
// the picture-holder base with its placement rules and design placeholder, the
// objects' own drawings (palette icons, "frxEMPTY", "PINCEAU") and helpers for
// registering their properties with the engine's class registry.
//
// Sizes are report units, 3.77953 to the millimetre.

#include "reports/engine/frxClass.h"
#include "reports/engine/frxRegistry.h"

#include <QImage>
#include <QRect>
#include <QString>

namespace reports {

inline constexpr double CadUnitsPerMm = 3.77953;
// 5 mm and 1 mm, the default sides of the objects.
inline constexpr double CadSide5 = 5 * CadUnitsPerMm;
inline constexpr double CadSide1 = 1 * CadUnitsPerMm;

inline const QString CadCategory = QStringLiteral("CAD");
inline const QString CadCategoryCaption = QStringLiteral("CAD Objects");
inline const QString CadCategoryBitmap = QStringLiteral("FRX_CAD");

// The program's own drawings of the report objects, by resource name
// ("FRX_CAD", "FRX_ARMUREVIEW" ..., "frxEMPTY", "PINCEAU"); a null picture for
// an unknown name. Names are compared without case.
QImage CadResourceBitmap(const QString& Name);

// Where a picture of PictureWidth × PictureHeight pixels goes in the device
// rectangle Rect (right and bottom outside) under the placement flags.
QRect PlacePicture(const QRect& Rect, double PictureWidth, double PictureHeight, bool Stretched,
                   bool KeepAspectRatio, bool Center, double ScaleX, double ScaleY);

// The device rectangle of a view in whole pixels.
QRect DeviceRectOf(const frx::TfrxView& View, double ScaleX, double ScaleY, double OffsetX, double OffsetY);

// The design placeholder: Caption in Tahoma 8 at (X + 20, Y + 3) clipped to
// Rect, and "frxEMPTY" at (X + 1, Y + 2).
void DrawDesignPlaceholder(QPainter& Canvas, const QRect& Rect, const QString& Caption);

// Draws Picture stretched onto Target: smoothly on screen, plainly on paper.
void DrawPictureInto(QPainter& Canvas, const QRectF& Target, const frx::TfrxPicture& Picture, bool Printing);

// A picture holder among the report objects: Picture with the placement flags
// Center, KeepAspectRatio and Stretched. Draw paints the background, the
// picture (or the design placeholder when it is empty) and the frame.
class TfrxCadPictureView : public frx::TfrxView {
public:
    frx::TfrxPicture Picture;
    bool Center = false;
    bool KeepAspectRatio = true;
    bool Stretched = true;

    void Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY) override;
    // The caption of the design placeholder.
    virtual QString DesignCaption() const = 0;

protected:
    TfrxCadPictureView();
    TfrxCadPictureView(const TfrxCadPictureView&) = default;
    TfrxCadPictureView& operator=(const TfrxCadPictureView&) = default;
    // The picture that decides the placement and whether there is anything to draw.
    virtual const frx::TfrxPicture& PlacedPicture() const { return Picture; }
    // Draws the graphic into its place (the whole rectangle without placement).
    virtual void DrawGraphic(QPainter& Canvas, const QRect& Place);
    // No placement: the graphic fills the whole rectangle.
    virtual bool PlacesPicture() const { return true; }
    // In the designer the placeholder stands even for a set picture.
    virtual bool AlwaysPlaceholderInDesign() const { return false; }
};

// ---- registration helpers ---------------------------------------------------------

// The class info of a report object of the category "CAD": palette caption
// (also the id of its description among the engine's texts), palette bitmap.
template <class T>
frx::TfrxClassInfo CadClassInfo(const QString& Parent, const QString& PaletteCaption, const QString& BitmapName,
                                std::vector<frx::TfrxPropInfo> Props)
{
    frx::TfrxClassInfo i;
    i.ClassName = T::StaticClassName();
    i.ParentClassName = Parent;
    i.Kind = frx::TfrxCategory::Object;
    i.Category = CadCategory;
    i.CategoryBitmap = CadResourceBitmap(CadCategoryBitmap);
    i.PaletteBitmap = CadResourceBitmap(BitmapName);
    i.DescriptionId = PaletteCaption;
    i.Description = PaletteCaption;
    i.Factory = [] { return std::unique_ptr<frx::TfrxComponent>(new T()); };
    i.Properties = std::move(Props);
    return i;
}

// A property of the registry's kind from a getter and a setter.
frx::TfrxPropInfo CadProp(const QString& Name, frx::TfrxPropType Type, const QString& Default,
                          std::function<QString(const frx::TfrxComponent&)> Get,
                          std::function<bool(frx::TfrxComponent&, const QString&)> Set, const QStringList& Names = {});

// A picture member as a property (template text of TEMPLATES.md).
template <class T>
frx::TfrxPropInfo CadPictureProp(const QString& Name, frx::TfrxPicture T::*m)
{
    return CadProp(
        Name, frx::TfrxPropType::Picture, {},
        [m](const frx::TfrxComponent& c) { return frx::PictureToText(dynamic_cast<const T&>(c).*m); },
        [m](frx::TfrxComponent& c, const QString& s) {
            frx::TfrxPicture p;
            if (!frx::TextToPicture(s, p))
                return false;
            dynamic_cast<T&>(c).*m = p;
            return true;
        });
}

// Center, KeepAspectRatio, Stretched of a picture holder, with their stored defaults.
frx::TfrxPropInfo CadCenterProp();
frx::TfrxPropInfo CadKeepAspectRatioProp();
frx::TfrxPropInfo CadStretchedProp();

// A font as four properties "<Prefix>.Name", ".Size", ".Style", ".Color".
template <class T>
std::vector<frx::TfrxPropInfo> CadFontProps(const QString& Prefix, QFont T::*Font, QColor T::*Color,
                                            const QFont& Default, const QColor& DefaultColor);

// Every report object of the category "CAD" with its category, and off again.
void RegisterCadObjects();
void UnregisterCadObjects();

} // namespace reports

// ---- template definitions ------------------------------------------------------------
namespace reports {

QString CadFontStyleText(const QFont& f);
bool CadFontStyleFromText(const QString& s, QFont& f);

template <class T>
std::vector<frx::TfrxPropInfo> CadFontProps(const QString& Prefix, QFont T::*Font, QColor T::*Color,
                                            const QFont& Default, const QColor& DefaultColor)
{
    std::vector<frx::TfrxPropInfo> v;
    v.push_back(CadProp(
        Prefix + QStringLiteral(".Name"), frx::TfrxPropType::String, Default.family(),
        [Font](const frx::TfrxComponent& c) { return (dynamic_cast<const T&>(c).*Font).family(); },
        [Font](frx::TfrxComponent& c, const QString& s) {
            if (s.size() > 256)
                return false;
            (dynamic_cast<T&>(c).*Font).setFamily(frx::ResolveFontFamily(s));
            return true;
        }));
    v.push_back(CadProp(
        Prefix + QStringLiteral(".Size"), frx::TfrxPropType::Float, frx::FloatToText(Default.pointSizeF()),
        [Font](const frx::TfrxComponent& c) { return frx::FloatToText((dynamic_cast<const T&>(c).*Font).pointSizeF()); },
        [Font](frx::TfrxComponent& c, const QString& s) {
            double d = 0;
            if (!frx::TextToFloat(s, d) || d < 1 || d > 1000)
                return false;
            (dynamic_cast<T&>(c).*Font).setPointSizeF(d);
            return true;
        }));
    v.push_back(CadProp(
        Prefix + QStringLiteral(".Style"), frx::TfrxPropType::Set, CadFontStyleText(Default),
        [Font](const frx::TfrxComponent& c) { return CadFontStyleText(dynamic_cast<const T&>(c).*Font); },
        [Font](frx::TfrxComponent& c, const QString& s) { return CadFontStyleFromText(s, dynamic_cast<T&>(c).*Font); },
        {QStringLiteral("fsBold"), QStringLiteral("fsItalic"), QStringLiteral("fsUnderline")}));
    v.push_back(frx::frxColorProp<T>(Prefix + QStringLiteral(".Color"), Color, DefaultColor));
    return v;
}

} // namespace reports
