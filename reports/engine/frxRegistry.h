#pragma once
// The class registry: every report class with its palette category and bitmap,
// its description (translated through the engine's resources), its factory and
// its published properties. Templates and the designer work only from here, so
// further classes plug in by registering themselves.

#include "reports/engine/frxClass.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace frx {

enum class TfrxPropType { Integer, Float, Boolean, String, Color, Enum, Set, Picture, RichText };

struct TfrxPropInfo {
    QString Name;            // "Left", "Font.Size", "Frame.Typ" ...
    TfrxPropType Type = TfrxPropType::String;
    QString Default;         // the value of a new object, as text
    bool StoredDefault = false; // written even when it equals Default
    QStringList EnumNames;   // Enum: names by value; Set: names of bits 0, 1 ...
    double Min = -1e9, Max = 1e9; // Integer and Float
    // The value as text, and its setter: false (nothing changed) when the text
    // is not a value of this property.
    std::function<QString(const TfrxComponent&)> Get;
    std::function<bool(TfrxComponent&, const QString&)> Set;
};

enum class TfrxCategory { Band, Object, Page, Report, Other };

struct TfrxClassInfo {
    QString ClassName;
    QString ParentClassName;   // properties are inherited from it
    TfrxCategory Kind = TfrxCategory::Object;
    QString Category;          // palette category caption ("Other objects" ...)
    QImage CategoryBitmap;
    QImage PaletteBitmap;      // the palette button
    QString DescriptionId;     // resource id of the description
    QString Description;       // English description when the resources have none
    bool Hidden = false;       // not on the palette
    std::function<std::unique_ptr<TfrxComponent>()> Factory;
    std::vector<TfrxPropInfo> Properties; // its own; see frxClasses::Properties
    // Which parents an object of this class may be placed in (empty: bands).
    std::function<bool(const TfrxComponent& Parent)> AcceptsParent;
};

// A palette category: the name classes give in TfrxClassInfo::Category, and
// the caption and bitmap of its palette button.
struct TfrxCategoryInfo {
    QString Name;
    QString Caption;
    QImage Bitmap;
    int ButtonIndex = -1; // -1: the category's own button
};

class frxClasses {
public:
    // Adds or replaces a class.
    static void Register(TfrxClassInfo Info);
    // Takes a class off the registry (nothing for an unknown one).
    static void Unregister(const QString& ClassName);
    // Adds or replaces a palette category; categories keep the order of
    // their first registration.
    static void RegisterCategory(const QString& Name, const QImage& Bitmap, const QString& Caption,
                                 int ButtonIndex = -1);
    static void UnregisterCategory(const QString& Name);
    static void RegisterCategory(TfrxCategoryInfo Info);
    static std::vector<TfrxCategoryInfo> Categories();
    // The category of that name (any case), or nullptr; valid until the
    // next category is registered or taken off.
    static const TfrxCategoryInfo* FindCategory(const QString& Name);
    static const TfrxClassInfo* Find(const QString& ClassName);
    static std::vector<const TfrxClassInfo*> All();
    // Inherited properties first, then the class's own.
    static std::vector<const TfrxPropInfo*> Properties(const QString& ClassName);
    static const TfrxPropInfo* Property(const QString& ClassName, const QString& PropName);
    // A new object of the class (nullptr for an unknown one).
    static std::unique_ptr<TfrxComponent> Create(const QString& ClassName);
    // The description in the active language.
    static QString Description(const TfrxClassInfo& Info);
};

// A new object of class T named Name, made through the registry and placed in
// Parent (nullptr: not placed).
template <class T>
T* frxCreateObject(TfrxComponent* Parent, const QString& Name)
{
    std::unique_ptr<TfrxComponent> c = frxClasses::Create(T::StaticClassName());
    T* t = dynamic_cast<T*>(c.get());
    if (!t)
        return nullptr;
    t->Name = Name;
    if (Parent) {
        Parent->AddChild(std::move(c));
        return t;
    }
    c.release();
    return t;
}

// ---- helpers for registering properties ---------------------------------------
QString FloatToText(double v);
bool TextToFloat(const QString& s, double& v);
QString ColorToText(const QColor& c);
bool TextToColor(const QString& s, QColor& c);

template <class T>
TfrxPropInfo frxFloatProp(const QString& name, double T::*m, double def, double min = -1e6, double max = 1e6)
{
    TfrxPropInfo p;
    p.Name = name;
    p.Type = TfrxPropType::Float;
    p.Default = FloatToText(def);
    p.Min = min;
    p.Max = max;
    p.Get = [m](const TfrxComponent& c) { return FloatToText(dynamic_cast<const T&>(c).*m); };
    p.Set = [m, min, max](TfrxComponent& c, const QString& s) {
        double v = 0;
        if (!TextToFloat(s, v) || v < min || v > max)
            return false;
        dynamic_cast<T&>(c).*m = v;
        return true;
    };
    return p;
}

template <class T>
TfrxPropInfo frxIntProp(const QString& name, int T::*m, int def, int min, int max)
{
    TfrxPropInfo p;
    p.Name = name;
    p.Type = TfrxPropType::Integer;
    p.Default = QString::number(def);
    p.Min = min;
    p.Max = max;
    p.Get = [m](const TfrxComponent& c) { return QString::number(dynamic_cast<const T&>(c).*m); };
    p.Set = [m, min, max](TfrxComponent& c, const QString& s) {
        bool ok = false;
        const int v = s.trimmed().toInt(&ok);
        if (!ok || v < min || v > max)
            return false;
        dynamic_cast<T&>(c).*m = v;
        return true;
    };
    return p;
}

template <class T>
TfrxPropInfo frxBoolProp(const QString& name, bool T::*m, bool def)
{
    TfrxPropInfo p;
    p.Name = name;
    p.Type = TfrxPropType::Boolean;
    p.Default = def ? QStringLiteral("True") : QStringLiteral("False");
    p.EnumNames = {QStringLiteral("False"), QStringLiteral("True")};
    p.Get = [m](const TfrxComponent& c) {
        return (dynamic_cast<const T&>(c).*m) ? QStringLiteral("True") : QStringLiteral("False");
    };
    p.Set = [m](TfrxComponent& c, const QString& s) {
        if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            dynamic_cast<T&>(c).*m = true;
        else if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            dynamic_cast<T&>(c).*m = false;
        else
            return false;
        return true;
    };
    return p;
}

template <class T>
TfrxPropInfo frxStringProp(const QString& name, QString T::*m, const QString& def = {}, int maxLength = 1 << 20)
{
    TfrxPropInfo p;
    p.Name = name;
    p.Type = TfrxPropType::String;
    p.Default = def;
    p.Max = maxLength;
    p.Get = [m](const TfrxComponent& c) { return dynamic_cast<const T&>(c).*m; };
    p.Set = [m, maxLength](TfrxComponent& c, const QString& s) {
        if (s.size() > maxLength)
            return false;
        dynamic_cast<T&>(c).*m = s;
        return true;
    };
    return p;
}

template <class T>
TfrxPropInfo frxColorProp(const QString& name, QColor T::*m, const QColor& def)
{
    TfrxPropInfo p;
    p.Name = name;
    p.Type = TfrxPropType::Color;
    p.Default = ColorToText(def);
    p.Get = [m](const TfrxComponent& c) { return ColorToText(dynamic_cast<const T&>(c).*m); };
    p.Set = [m](TfrxComponent& c, const QString& s) {
        QColor col;
        if (!TextToColor(s, col))
            return false;
        dynamic_cast<T&>(c).*m = col;
        return true;
    };
    return p;
}

// An enumeration stored in an int-sized enum member.
template <class T, class E>
TfrxPropInfo frxEnumProp(const QString& name, E T::*m, E def, const QStringList& names)
{
    TfrxPropInfo p;
    p.Name = name;
    p.Type = TfrxPropType::Enum;
    p.Default = names.value(int(def));
    p.EnumNames = names;
    p.Get = [m, names](const TfrxComponent& c) { return names.value(int(dynamic_cast<const T&>(c).*m)); };
    p.Set = [m, names](TfrxComponent& c, const QString& s) {
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(s.trimmed(), Qt::CaseInsensitive) == 0) {
                dynamic_cast<T&>(c).*m = E(i);
                return true;
            }
        return false;
    };
    return p;
}

// A picture as template text ("", "png:..." or "wmf:...", TEMPLATES.md), and
// back: false when the text is not such a picture.
QString PictureToText(const TfrxPicture& p);
bool TextToPicture(const QString& s, TfrxPicture& p);

// Names of set bits, comma-separated in brackets: "[ftLeft,ftTop]".
QString SetToText(int bits, const QStringList& names);
bool TextToSet(const QString& s, const QStringList& names, int& bits);

} // namespace frx
