/*
 * Keeps the registry of report classes, keyed by upper-cased class name, with each class's
 * factory, palette glyph and property accessors, plus the text forms used to read and write
 * property values. The registry is a function-local static. The built-in classes are added once,
 * on the first call into it, and later registrations can replace them. Properties are stored per
 * class and merged on request by walking the ParentClassName chain from the root down. Every
 * property getter and setter goes through the text converters here, so a template or designer only
 * ever handles strings.
 */
#include "reports/engine/frxRegistry.h"

#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace frx {

namespace {

// Largest decoded PNG, as width times height: 2^26, which is 67,108,864 pixels (for example 8192 x
// 8192). The header is checked against it before any pixel data is decoded.
constexpr qint64 MaxPicturePixels = qint64(1) << 26;
// Cap on the decoded picture bytes (64 MiB). TextToPicture turns it into a limit on the base64
// text length.
constexpr qint64 MaxPictureBytes = 64 * 1024 * 1024;

// The whole registry state. Classes holds the entries, and Order keeps the upper-cased keys in
// first-registration order so that All() returns a stable sequence.
struct TRegistry {
    std::map<QString, TfrxClassInfo> Classes; // key: upper-case name
    std::vector<QString> Order;
    std::vector<TfrxCategoryInfo> Categories;
};

// Declared here so the registration helpers above its definition can use it. The definition runs
// the built-in registration on first use.
TRegistry& Registry();

// Makes class lookups case-insensitive: "tfrxmemoview" and "TfrxMemoView" map to the same entry.
QString Key(const QString& name) { return name.toUpper(); }

} // namespace

// Whole values print without a decimal point, and other values print with up to 15 significant
// digits. For example 12.0 gives "12" and 0.1 gives "0.1".
QString FloatToText(double v)
{
    // The 1e15 bound keeps the qlonglong conversion in range and within the digits a double holds
    // exactly.
    if (v == std::trunc(v) && std::fabs(v) < 1e15)
        return QString::number(qlonglong(v));
    return QString::number(v, 'g', 15);
}

// Returns false for text that does not parse, and also for results that are NaN or infinite, so no
// setter ever stores a non-finite value.
bool TextToFloat(const QString& s, double& v)
{
    bool ok = false;
    v = s.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}

// Invalid and fully transparent colours both write as "None". Any other colour writes as "#RRGGBB"
// with its alpha dropped; for example QColor(255, 0, 128) gives "#FF0080".
QString ColorToText(const QColor& c)
{
    if (!c.isValid() || c.alpha() == 0)
        return QStringLiteral("None");
    return c.name(QColor::HexRgb).toUpper();
}

// Accepts "None" in any case, which gives an invalid QColor, or exactly '#' followed by six hex
// digits. Anything else returns false and leaves c unchanged.
bool TextToColor(const QString& s, QColor& c)
{
    const QString t = s.trimmed();
    if (t.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0) {
        c = QColor();
        return true;
    }
    // Length 7 means '#' plus six digits, so a short "#FFF" form or an 8-digit form with alpha is
    // rejected.
    if (t.size() != 7 || !t.startsWith(QLatin1Char('#')))
        return false;
    bool ok = false;
    const uint v = t.mid(1).toUInt(&ok, 16);
    if (!ok)
        return false;
    // Forces full alpha, so an opaque colour survives a round trip through ColorToText.
    c = QColor::fromRgb(QRgb(0xFF000000u | v));
    return true;
}

// Bit i maps to names[i]. For example, bits 5 (binary 101) with FrameNames gives "[ftLeft,ftTop]",
// and 0 gives "[]".
QString SetToText(int bits, const QStringList& names)
{
    QStringList on;
    for (int i = 0; i < names.size(); ++i)
        if (bits & (1 << i))
            on << names[i];
    return QLatin1Char('[') + on.join(QLatin1Char(',')) + QLatin1Char(']');
}

// Parses the SetToText form. Names may have spaces around them but must match exactly in case. One
// unknown name fails the whole set and leaves bits untouched.
bool TextToSet(const QString& s, const QStringList& names, int& bits)
{
    QString t = s.trimmed();
    if (!t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    // Strips the brackets. "[]" leaves an empty string, which splits into no parts and gives 0.
    t = t.mid(1, t.size() - 2);
    int out = 0;
    for (const QString& part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int i = int(names.indexOf(part.trimmed()));
        if (i < 0)
            return false;
        out |= 1 << i;
    }
    // Written only after every name is found, so a failed parse never stores a partial set.
    bits = out;
    return true;
}

// ---- pictures and rich text as text --------------------------------------------

// "" | "png:<base64>" | "wmf:<width>x<height>:<base64 of the vector picture>"
QString PictureToText(const TfrxPicture& p)
{
    // A bitmap takes precedence. The vector form is written only when there is no bitmap and
    // MetafileSize is non-empty; otherwise the result is an empty string, meaning no picture.
    if (!p.Bitmap.isNull()) {
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        // Encodes losslessly as PNG, and the bytes are then base64-encoded behind the "png:"
        // prefix.
        p.Bitmap.save(&b, "PNG", 100);
        return QStringLiteral("png:") + QString::fromLatin1(png.toBase64());
    }
    // The vector form carries its logical size in front, e.g. "wmf:200x100:" followed by the
    // base64 of the picture bytes.
    if (!p.MetafileSize.isEmpty())
        return QStringLiteral("wmf:%1x%2:").arg(p.MetafileSize.width()).arg(p.MetafileSize.height())
               + QString::fromLatin1(QByteArray(p.Metafile.data(), p.Metafile.size()).toBase64());
    return {};
}

// Empty text clears the picture. Malformed text returns false, and p may then be left partly
// assigned only on a success path. Callers such as PictureProp decode into a temporary for that
// reason.
bool TextToPicture(const QString& s, TfrxPicture& p)
{
    if (s.isEmpty()) {
        p.Clear();
        return true;
    }
    // Base64 turns each 3 bytes into 4 characters. This bounds the text at about 89.5 million
    // characters (plus 64 for the prefix) before anything is decoded.
    if (s.size() > MaxPictureBytes * 4 / 3 + 64)
        return false;
    if (s.startsWith(QLatin1String("png:"))) {
        // With AbortOnBase64DecodingErrors an invalid payload decodes to empty, so bad base64 and
        // a missing payload both fail here.
        const QByteArray bytes = QByteArray::fromBase64(s.mid(4).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (bytes.isEmpty())
            return false;
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        // Reading the header size first lets oversized images be refused before their pixels are
        // allocated.
        QImageReader r(&b, "PNG");
        const QSize size = r.size();
        if (!size.isValid() || qint64(size.width()) * size.height() > MaxPicturePixels)
            return false;
        QImage img;
        if (!r.read(&img))
            return false;
        p.SetBitmap(img);
        return true;
    }
    if (s.startsWith(QLatin1String("wmf:"))) {
        // Finds the colon that ends the size. For "wmf:200x100:AAAA" it is at index 11, so mid(4,
        // 7) is "200x100".
        const qsizetype c1 = s.indexOf(QLatin1Char(':'), 4);
        if (c1 < 0)
            return false;
        const QStringList wh = s.mid(4, c1 - 4).split(QLatin1Char('x'));
        bool ok1 = false, ok2 = false;
        const int w = wh.value(0).toInt(&ok1), h = wh.value(1).toInt(&ok2);
        // Both sides must be integers from 1 to 100000, and the size must have exactly two parts.
        // "200x100x5" and "0x10" are rejected.
        if (wh.size() != 2 || !ok1 || !ok2 || w <= 0 || h <= 0 || w > 100000 || h > 100000)
            return false;
        const QByteArray bytes = QByteArray::fromBase64(s.mid(c1 + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        QPicture pic;
        // An empty payload is allowed and yields an empty QPicture that still carries the declared
        // size.
        if (!bytes.isEmpty()) {
            // setData checks the header and the checksum; a picture that fails
            // them comes out empty.
            pic.setData(bytes.constData(), uint(bytes.size()));
            if (pic.isNull())
                return false;
        }
        p.SetMetafile(pic, QSize(w, h));
        return true;
    }
    return false;
}

namespace {

// Builds a Picture property for member m of T. The setter decodes into a temporary, so the
// object's picture changes only when the whole text is valid.
template <class T>
TfrxPropInfo PictureProp(const QString& name, TfrxPicture T::*m)
{
    TfrxPropInfo p;
    p.Name = name;
    p.Type = TfrxPropType::Picture;
    // dynamic_cast on a reference throws std::bad_cast if c is not a T. The property must
    // therefore be registered only on T or one of its descendants.
    p.Get = [m](const TfrxComponent& c) { return PictureToText(dynamic_cast<const T&>(c).*m); };
    p.Set = [m](TfrxComponent& c, const QString& s) {
        TfrxPicture pic;
        if (!TextToPicture(s, pic))
            return false;
        dynamic_cast<T&>(c).*m = pic;
        return true;
    };
    return p;
}

// Bundles a hand-written getter and setter into a TfrxPropInfo. It is used where the member is
// nested (Frame.*, Font.*) or needs conversions the frx*Prop templates do not give.
TfrxPropInfo Custom(const QString& name, TfrxPropType type, const QString& def,
                    std::function<QString(const TfrxComponent&)> get, std::function<bool(TfrxComponent&, const QString&)> set,
                    const QStringList& names = {})
{
    TfrxPropInfo p;
    p.Name = name;
    p.Type = type;
    p.Default = def;
    p.Get = std::move(get);
    p.Set = std::move(set);
    p.EnumNames = names;
    return p;
}

// Order fixes the bit values: ftLeft is 1, ftRight 2, ftTop 4 and ftBottom 8, as stored in
// Frame.Typ.
const QStringList FrameNames = {QStringLiteral("ftLeft"), QStringLiteral("ftRight"), QStringLiteral("ftTop"),
                                QStringLiteral("ftBottom")};
const QStringList FontStyleNames = {QStringLiteral("fsBold"), QStringLiteral("fsItalic"), QStringLiteral("fsUnderline")};

// The view's frame and fill.
std::vector<TfrxPropInfo> ViewProps()
{
    // These are registered on the hidden TfrxView class, so every view class inherits them through
    // Properties().
    std::vector<TfrxPropInfo> v;
    v.push_back(Custom(
        QStringLiteral("Frame.Typ"), TfrxPropType::Set, QStringLiteral("[]"),
        [](const TfrxComponent& c) { return SetToText(dynamic_cast<const TfrxView&>(c).Frame.Typ, FrameNames); },
        [](TfrxComponent& c, const QString& s) {
            int bits = 0;
            if (!TextToSet(s, FrameNames, bits))
                return false;
            dynamic_cast<TfrxView&>(c).Frame.Typ = bits;
            return true;
        },
        FrameNames));
    v.push_back(Custom(
        QStringLiteral("Frame.Color"), TfrxPropType::Color, QStringLiteral("#000000"),
        [](const TfrxComponent& c) { return ColorToText(dynamic_cast<const TfrxView&>(c).Frame.Color); },
        [](TfrxComponent& c, const QString& s) {
            QColor col;
            if (!TextToColor(s, col))
                return false;
            dynamic_cast<TfrxView&>(c).Frame.Color = col;
            return true;
        }));
    v.push_back(Custom(
        QStringLiteral("Frame.Width"), TfrxPropType::Float, QStringLiteral("1"),
        [](const TfrxComponent& c) { return FloatToText(dynamic_cast<const TfrxView&>(c).Frame.Width); },
        [](TfrxComponent& c, const QString& s) {
            double w = 0;
            if (!TextToFloat(s, w) || w < 0 || w > 100)
                return false;
            dynamic_cast<TfrxView&>(c).Frame.Width = w;
            return true;
        }));
    const QStringList styles = {QStringLiteral("fsSolid"), QStringLiteral("fsDash"), QStringLiteral("fsDot"),
                                QStringLiteral("fsDashDot"), QStringLiteral("fsDashDotDot"), QStringLiteral("fsDouble")};
    // The setter stores the list index as the TfrxFrameStyle value. The order of this list must
    // therefore follow the enum's order, and the getter returns an empty string for a value past
    // the list.
    v.push_back(Custom(
        QStringLiteral("Frame.Style"), TfrxPropType::Enum, styles[0],
        [styles](const TfrxComponent& c) { return styles.value(int(dynamic_cast<const TfrxView&>(c).Frame.Style)); },
        [styles](TfrxComponent& c, const QString& s) {
            const int i = int(styles.indexOf(s.trimmed()));
            if (i < 0)
                return false;
            dynamic_cast<TfrxView&>(c).Frame.Style = TfrxFrameStyle(i);
            return true;
        },
        styles));
    v.push_back(frxColorProp<TfrxView>(QStringLiteral("Color"), &TfrxView::Color, QColor()));
    v.push_back(frxBoolProp<TfrxView>(QStringLiteral("Visible"), &TfrxView::Visible, true));
    v.push_back(frxBoolProp<TfrxView>(QStringLiteral("Printable"), &TfrxView::Printable, true));
    return v;
}

// The getters and setters cast to TfrxMemoView, so this list suits only that class and classes
// derived from it.
std::vector<TfrxPropInfo> FontProps()
{
    std::vector<TfrxPropInfo> v;
    v.push_back(Custom(
        QStringLiteral("Font.Name"), TfrxPropType::String, QStringLiteral("Liberation Sans"),
        [](const TfrxComponent& c) { return dynamic_cast<const TfrxMemoView&>(c).Font.family(); },
        [](TfrxComponent& c, const QString& s) {
            // Names longer than 256 characters are refused. The name actually stored is whatever
            // ResolveFontFamily returns, so reading the property back may not give the same text.
            if (s.size() > 256)
                return false;
            auto& m = dynamic_cast<TfrxMemoView&>(c);
            m.Font.setFamily(ResolveFontFamily(s));
            return true;
        }));
    v.push_back(Custom(
        QStringLiteral("Font.Size"), TfrxPropType::Float, QStringLiteral("10"),
        [](const TfrxComponent& c) { return FloatToText(dynamic_cast<const TfrxMemoView&>(c).Font.pointSizeF()); },
        [](TfrxComponent& c, const QString& s) {
            double v = 0;
            if (!TextToFloat(s, v) || v < 1 || v > 1000)
                return false;
            dynamic_cast<TfrxMemoView&>(c).Font.setPointSizeF(v);
            return true;
        }));
    // The bits follow FontStyleNames: bold 1, italic 2, underline 4. For example, bold plus
    // underline reads as 5, which is "[fsBold,fsUnderline]".
    v.push_back(Custom(
        QStringLiteral("Font.Style"), TfrxPropType::Set, QStringLiteral("[]"),
        [](const TfrxComponent& c) {
            const QFont& f = dynamic_cast<const TfrxMemoView&>(c).Font;
            return SetToText((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0), FontStyleNames);
        },
        [](TfrxComponent& c, const QString& s) {
            int bits = 0;
            if (!TextToSet(s, FontStyleNames, bits))
                return false;
            QFont& f = dynamic_cast<TfrxMemoView&>(c).Font;
            // All three flags are written, so a style that leaves a name out turns that attribute
            // off.
            f.setBold(bits & 1);
            f.setItalic(bits & 2);
            f.setUnderline(bits & 4);
            return true;
        },
        FontStyleNames));
    v.push_back(frxColorProp<TfrxMemoView>(QStringLiteral("Font.Color"), &TfrxMemoView::FontColor, Qt::black));
    return v;
}

// Draws a 16x16 palette button: a transparent background, a one-pixel frame and the short text
// centred in colour c.
QImage Glyph(const QString& text, QColor c)
{
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setPen(c);
    QFont f = MakeFont(QStringLiteral("Arial"), 7, true);
    f.setPixelSize(9);
    p.setFont(f);
    // With the default one-pixel pen, a rectangle from 0 to 15 covers the outermost pixels of the
    // 16x16 image.
    p.drawRect(0, 0, 15, 15);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
    return img;
}

// Builds the entry for a concrete class T. The name comes from T::StaticClassName(), and the
// factory default-constructs a T. The hidden flag defaults to false, so the class shows on the
// palette unless told otherwise.
template <class T>
TfrxClassInfo Info(const QString& parent, TfrxCategory kind, const QString& category, const QString& glyph,
                   const QString& description, std::vector<TfrxPropInfo> props, bool hidden = false)
{
    TfrxClassInfo i;
    i.ClassName = T::StaticClassName();
    i.ParentClassName = parent;
    i.Kind = kind;
    i.Category = category;
    // Bands get a dark blue glyph and all other kinds black, which tells them apart on the
    // palette.
    i.PaletteBitmap = Glyph(glyph, kind == TfrxCategory::Band ? QColor(0, 0, 160) : QColor(0, 0, 0));
    // The resource id is "obj" followed by the class name, e.g. "objTfrxMemoView", and
    // Description() looks it up.
    i.DescriptionId = QStringLiteral("obj") + i.ClassName;
    i.Description = description;
    i.Hidden = hidden;
    i.Factory = [] { return std::unique_ptr<TfrxComponent>(new T()); };
    i.Properties = std::move(props);
    return i;
}

// Adds the built-in classes. The abstract bases (TfrxComponent, TfrxView, TfrxBand, TfrxDataBand)
// are filled in by hand with no Factory, so Create returns nullptr for them. The order of the add
// calls sets the order All() returns.
void RegisterBuiltins(TRegistry& r)
{
    // Same logic as frxClasses::Register. It runs on the instance being built, because calling
    // Registry() from here would re-enter its call_once.
    auto add = [&r](TfrxClassInfo i) {
        const QString k = Key(i.ClassName);
        if (!r.Classes.count(k))
            r.Order.push_back(k);
        r.Classes[k] = std::move(i);
    };
    // TfrxComponent: name, place and size. Registered as a hidden root.
    {
        // The root class has no ParentClassName, so the property chain of every class ends here.
        // Its five properties are listed first for every class.
        TfrxClassInfo i;
        i.ClassName = QStringLiteral("TfrxComponent");
        i.Kind = TfrxCategory::Other;
        i.Hidden = true;
        i.Properties = {frxStringProp<TfrxComponent>(QStringLiteral("Name"), &TfrxComponent::Name, {}, 256),
                        frxFloatProp<TfrxComponent>(QStringLiteral("Left"), &TfrxComponent::Left, 0),
                        frxFloatProp<TfrxComponent>(QStringLiteral("Top"), &TfrxComponent::Top, 0),
                        frxFloatProp<TfrxComponent>(QStringLiteral("Width"), &TfrxComponent::Width, 0, 0, 1e6),
                        frxFloatProp<TfrxComponent>(QStringLiteral("Height"), &TfrxComponent::Height, 0, 0, 1e6)};
        add(std::move(i));
    }
    {
        TfrxClassInfo i;
        i.ClassName = QStringLiteral("TfrxView");
        i.ParentClassName = QStringLiteral("TfrxComponent");
        i.Hidden = true;
        i.Properties = ViewProps();
        add(std::move(i));
    }
    // The report's own properties. Printer is silently cut to 256 characters rather than rejected,
    // while Copies must parse as an integer from 1 to 999.
    auto reportProps = std::vector<TfrxPropInfo>{
        frxStringProp<TfrxReport>(QStringLiteral("ReportTitle"), &TfrxReport::ReportTitle),
        Custom(QStringLiteral("PrintOptions.Printer"), TfrxPropType::String, {},
               [](const TfrxComponent& c) { return dynamic_cast<const TfrxReport&>(c).PrintOptions.Printer; },
               [](TfrxComponent& c, const QString& s) {
                   dynamic_cast<TfrxReport&>(c).PrintOptions.Printer = s.left(256);
                   return true;
               }),
        Custom(QStringLiteral("PrintOptions.Copies"), TfrxPropType::Integer, QStringLiteral("1"),
               [](const TfrxComponent& c) { return QString::number(dynamic_cast<const TfrxReport&>(c).PrintOptions.Copies); },
               [](TfrxComponent& c, const QString& s) {
                   bool ok = false;
                   const int n = s.toInt(&ok);
                   if (!ok || n < 1 || n > 999)
                       return false;
                   dynamic_cast<TfrxReport&>(c).PrintOptions.Copies = n;
                   return true;
               }),
    };
    // The report and page classes both get factories but are hidden (the final true), so they can
    // be created by name without appearing on the palette.
    add(Info<TfrxReport>(QStringLiteral("TfrxComponent"), TfrxCategory::Report, {}, QStringLiteral("R"),
                         QStringLiteral("Report"), reportProps, true));
    add(Info<TfrxReportPage>(
        QStringLiteral("TfrxComponent"), TfrxCategory::Page, {}, QStringLiteral("P"), QStringLiteral("Report page"),
        {frxFloatProp<TfrxReportPage>(QStringLiteral("PaperWidth"), &TfrxReportPage::PaperWidth, 210, 10, 5000),
         frxFloatProp<TfrxReportPage>(QStringLiteral("PaperHeight"), &TfrxReportPage::PaperHeight, 297, 10, 5000),
         frxFloatProp<TfrxReportPage>(QStringLiteral("LeftMargin"), &TfrxReportPage::LeftMargin, 10, 0, 1000),
         frxFloatProp<TfrxReportPage>(QStringLiteral("RightMargin"), &TfrxReportPage::RightMargin, 10, 0, 1000),
         frxFloatProp<TfrxReportPage>(QStringLiteral("TopMargin"), &TfrxReportPage::TopMargin, 10, 0, 1000),
         frxFloatProp<TfrxReportPage>(QStringLiteral("BottomMargin"), &TfrxReportPage::BottomMargin, 10, 0, 1000),
         frxEnumProp<TfrxReportPage>(QStringLiteral("Orientation"), &TfrxReportPage::Orientation, poPortrait,
                                     {QStringLiteral("poPortrait"), QStringLiteral("poLandscape")}),
         frxBoolProp<TfrxReportPage>(QStringLiteral("Visible"), &TfrxReportPage::Visible, true)},
        true));

    // Caption for the palette category shared by every visible band below.
    const QString bands = QStringLiteral("Bands");
    {
        TfrxClassInfo i;
        i.ClassName = QStringLiteral("TfrxBand");
        i.ParentClassName = QStringLiteral("TfrxComponent");
        i.Kind = TfrxCategory::Band;
        i.Hidden = true;
        i.Properties = {frxBoolProp<TfrxBand>(QStringLiteral("Visible"), &TfrxBand::Visible, true)};
        add(std::move(i));
    }
    add(Info<TfrxReportTitle>(QStringLiteral("TfrxBand"), TfrxCategory::Band, bands, QStringLiteral("RT"),
                              QStringLiteral("Report title"), {}));
    add(Info<TfrxPageHeader>(QStringLiteral("TfrxBand"), TfrxCategory::Band, bands, QStringLiteral("PH"),
                             QStringLiteral("Page header"),
                             {frxBoolProp<TfrxPageHeader>(QStringLiteral("PrintOnFirstPage"), &TfrxPageHeader::PrintOnFirstPage, true)}));
    add(Info<TfrxPageFooter>(
        QStringLiteral("TfrxBand"), TfrxCategory::Band, bands, QStringLiteral("PF"), QStringLiteral("Page footer"),
        {frxBoolProp<TfrxPageFooter>(QStringLiteral("PrintOnFirstPage"), &TfrxPageFooter::PrintOnFirstPage, true),
         frxBoolProp<TfrxPageFooter>(QStringLiteral("PrintOnLastPage"), &TfrxPageFooter::PrintOnLastPage, true)}));
    add(Info<TfrxReportSummary>(QStringLiteral("TfrxBand"), TfrxCategory::Band, bands, QStringLiteral("RS"),
                                QStringLiteral("Report summary"), {}));
    {
        // The shared data-band properties live on this hidden base. TfrxMasterData and
        // TfrxDetailData pick them up through their parent name.
        TfrxClassInfo i;
        i.ClassName = QStringLiteral("TfrxDataBand");
        i.ParentClassName = QStringLiteral("TfrxBand");
        i.Kind = TfrxCategory::Band;
        i.Hidden = true;
        i.Properties = {frxStringProp<TfrxDataBand>(QStringLiteral("DataSet"), &TfrxDataBand::DataSetName, {}, 256),
                        frxIntProp<TfrxDataBand>(QStringLiteral("Columns"), &TfrxDataBand::Columns, 1, 1, 100),
                        frxFloatProp<TfrxDataBand>(QStringLiteral("ColumnWidth"), &TfrxDataBand::ColumnWidth, 0, 0, 1e5),
                        frxFloatProp<TfrxDataBand>(QStringLiteral("ColumnGap"), &TfrxDataBand::ColumnGap, 0, 0, 1e5),
                        frxIntProp<TfrxDataBand>(QStringLiteral("RowCount"), &TfrxDataBand::RowCount, 0, 0, 1000000)};
        add(std::move(i));
    }
    // Passing no properties of its own means Properties("TfrxMasterData") gives the TfrxComponent,
    // TfrxBand and TfrxDataBand lists in that order.
    add(Info<TfrxMasterData>(QStringLiteral("TfrxDataBand"), TfrxCategory::Band, bands, QStringLiteral("MD"),
                             QStringLiteral("Master data"), {}));
    add(Info<TfrxDetailData>(QStringLiteral("TfrxDataBand"), TfrxCategory::Band, bands, QStringLiteral("DD"),
                             QStringLiteral("Detail data"),
                             {frxStringProp<TfrxDetailData>(QStringLiteral("MasterField"), &TfrxDetailData::MasterField, {}, 256)}));

    const QString objects = QStringLiteral("Objects");
    {
        // The font properties come first in the memo's own list. The entries added after them
        // follow in list order.
        std::vector<TfrxPropInfo> p = FontProps();
        p.push_back(frxStringProp<TfrxMemoView>(QStringLiteral("Text"), &TfrxMemoView::Text));
        p.push_back(frxEnumProp<TfrxMemoView>(QStringLiteral("HAlign"), &TfrxMemoView::HAlign, haLeft,
                                              {QStringLiteral("haLeft"), QStringLiteral("haRight"),
                                               QStringLiteral("haCenter"), QStringLiteral("haBlock")}));
        p.push_back(frxEnumProp<TfrxMemoView>(QStringLiteral("VAlign"), &TfrxMemoView::VAlign, vaTop,
                                              {QStringLiteral("vaTop"), QStringLiteral("vaBottom"), QStringLiteral("vaCenter")}));
        p.push_back(frxBoolProp<TfrxMemoView>(QStringLiteral("WordWrap"), &TfrxMemoView::WordWrap, true));
        p.push_back(frxBoolProp<TfrxMemoView>(QStringLiteral("AllowExpressions"), &TfrxMemoView::AllowExpressions, true));
        p.push_back(frxFloatProp<TfrxMemoView>(QStringLiteral("GapX"), &TfrxMemoView::GapX, 2, 0, 1000));
        p.push_back(frxFloatProp<TfrxMemoView>(QStringLiteral("GapY"), &TfrxMemoView::GapY, 1, 0, 1000));
        p.push_back(frxStringProp<TfrxMemoView>(QStringLiteral("DataSet"), &TfrxMemoView::DataSetName, {}, 256));
        p.push_back(frxStringProp<TfrxMemoView>(QStringLiteral("DataField"), &TfrxMemoView::DataField, {}, 256));
        p.push_back(frxStringProp<TfrxMemoView>(QStringLiteral("URL"), &TfrxMemoView::URL, {}, 4096));
        add(Info<TfrxMemoView>(QStringLiteral("TfrxView"), TfrxCategory::Object, objects, QStringLiteral("A"),
                               QStringLiteral("Text object"), std::move(p)));
    }
    add(Info<TfrxPictureView>(
        QStringLiteral("TfrxView"), TfrxCategory::Object, objects, QStringLiteral("P"), QStringLiteral("Picture object"),
        {PictureProp<TfrxPictureView>(QStringLiteral("Picture"), &TfrxPictureView::Picture),
         frxBoolProp<TfrxPictureView>(QStringLiteral("Center"), &TfrxPictureView::Center, false),
         frxBoolProp<TfrxPictureView>(QStringLiteral("KeepAspectRatio"), &TfrxPictureView::KeepAspectRatio, true),
         frxBoolProp<TfrxPictureView>(QStringLiteral("Stretched"), &TfrxPictureView::Stretched, true),
         frxBoolProp<TfrxPictureView>(QStringLiteral("AutoSize"), &TfrxPictureView::AutoSize, false),
         frxStringProp<TfrxPictureView>(QStringLiteral("DataSet"), &TfrxPictureView::DataSetName, {}, 256),
         frxStringProp<TfrxPictureView>(QStringLiteral("DataField"), &TfrxPictureView::DataField, {}, 256)}));
    // The RichText property converts between the document and HTML. An empty document reads as an
    // empty string, which matches its empty default.
    add(Info<TfrxRichView>(
        QStringLiteral("TfrxView"), TfrxCategory::Object, objects, QStringLiteral("R"), QStringLiteral("Rich text object"),
        {Custom(
             QStringLiteral("RichText"), TfrxPropType::RichText, {},
             [](const TfrxComponent& c) {
                 const QTextDocument& d = dynamic_cast<const TfrxRichView&>(c).RichText();
                 return d.isEmpty() ? QString() : d.toHtml();
             },
             [](TfrxComponent& c, const QString& s) {
                 // Text over 16 MiB characters (16,777,216) is refused. Empty text clears the
                 // document rather than parsing empty HTML.
                 if (s.size() > (16 << 20))
                     return false;
                 QTextDocument& d = dynamic_cast<TfrxRichView&>(c).RichText();
                 if (s.isEmpty())
                     d.clear();
                 else
                     d.setHtml(s);
                 return true;
             }),
         frxFloatProp<TfrxRichView>(QStringLiteral("GapX"), &TfrxRichView::GapX, 2, 0, 1000),
         frxFloatProp<TfrxRichView>(QStringLiteral("GapY"), &TfrxRichView::GapY, 1, 0, 1000),
         frxStringProp<TfrxRichView>(QStringLiteral("DataSet"), &TfrxRichView::DataSetName, {}, 256),
         frxStringProp<TfrxRichView>(QStringLiteral("DataField"), &TfrxRichView::DataField, {}, 256)}));
    // The line object adds no properties, so it has exactly the inherited component and view
    // properties.
    add(Info<TfrxLineView>(QStringLiteral("TfrxView"), TfrxCategory::Object, objects, QStringLiteral("/"),
                           QStringLiteral("Line"), {}));
    add(Info<TfrxShapeView>(
        QStringLiteral("TfrxView"), TfrxCategory::Object, objects, QStringLiteral("O"), QStringLiteral("Shape"),
        {frxEnumProp<TfrxShapeView>(QStringLiteral("Shape"), &TfrxShapeView::Shape, skRectangle,
                                    {QStringLiteral("skRectangle"), QStringLiteral("skRoundRectangle"),
                                     QStringLiteral("skEllipse"), QStringLiteral("skTriangle"), QStringLiteral("skDiamond"),
                                     QStringLiteral("skDiagonal1"), QStringLiteral("skDiagonal2")}),
         frxFloatProp<TfrxShapeView>(QStringLiteral("Curve"), &TfrxShapeView::Curve, 2, 0, 1000)}));
}

// The registry is built once through call_once, even when the first calls come from several
// threads. Every frxClasses function goes through here, so the built-ins are always present before
// any lookup or registration.
TRegistry& Registry()
{
    static TRegistry r;
    static std::once_flag once;
    std::call_once(once, [] { RegisterBuiltins(r); });
    return r;
}

} // namespace

// Adds a class, or replaces the entry with the same name in any case. A replaced class keeps its
// original position in Order.
void frxClasses::Register(TfrxClassInfo Info)
{
    TRegistry& r = Registry();
    const QString k = Key(Info.ClassName);
    if (!r.Classes.count(k))
        r.Order.push_back(k);
    r.Classes[k] = std::move(Info);
}

// Erases the map entry and its key in Order. Pointers handed out earlier by Find, All or
// Properties for this class stop being valid.
void frxClasses::Unregister(const QString& ClassName)
{
    TRegistry& r = Registry();
    const QString k = Key(ClassName);
    if (r.Classes.erase(k))
        r.Order.erase(std::remove(r.Order.begin(), r.Order.end(), k), r.Order.end());
}

// Categories match by name in any case. A match is overwritten in place, keeping its position, and
// otherwise the category is appended.
void frxClasses::RegisterCategory(const QString& Name, const QImage& Bitmap, const QString& Caption, int ButtonIndex)
{
    TRegistry& r = Registry();
    TfrxCategoryInfo c{Name, Caption, Bitmap, ButtonIndex};
    for (TfrxCategoryInfo& e : r.Categories)
        if (e.Name.compare(Name, Qt::CaseInsensitive) == 0) {
            e = std::move(c);
            return;
        }
    r.Categories.push_back(std::move(c));
}

void frxClasses::UnregisterCategory(const QString& Name)
{
    TRegistry& r = Registry();
    r.Categories.erase(std::remove_if(r.Categories.begin(), r.Categories.end(),
                                      [&](const TfrxCategoryInfo& e) {
                                          return e.Name.compare(Name, Qt::CaseInsensitive) == 0;
                                      }),
                       r.Categories.end());
}

// Returns a copy, so the caller's list is not affected by later registrations.
std::vector<TfrxCategoryInfo> frxClasses::Categories() { return Registry().Categories; }

// Forwards to the field-wise overload, so both forms keep the same in-place replacement rule.
void frxClasses::RegisterCategory(TfrxCategoryInfo Info)
{
    RegisterCategory(Info.Name, Info.Bitmap, Info.Caption, Info.ButtonIndex);
}

// The pointer points into the category vector. An append can reallocate it and an erase can shift
// it.
const TfrxCategoryInfo* frxClasses::FindCategory(const QString& Name)
{
    for (const TfrxCategoryInfo& e : Registry().Categories)
        if (e.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

// Lookup ignores case because the key is upper-cased the same way Register does it.
const TfrxClassInfo* frxClasses::Find(const QString& ClassName)
{
    TRegistry& r = Registry();
    const auto it = r.Classes.find(Key(ClassName));
    return it == r.Classes.end() ? nullptr : &it->second;
}

// Lists classes in first-registration order, hidden bases included. The map lookups always hit,
// since Order holds only keys that are in the map.
std::vector<const TfrxClassInfo*> frxClasses::All()
{
    TRegistry& r = Registry();
    std::vector<const TfrxClassInfo*> out;
    for (const QString& k : r.Order)
        out.push_back(&r.Classes[k]);
    return out;
}

// Merges the property lists along the parent chain, root first. For TfrxMasterData this walks
// TfrxMasterData, TfrxDataBand, TfrxBand and TfrxComponent, then emits Name, Left, Top, Width and
// Height, then Visible, then the data-band properties.
std::vector<const TfrxPropInfo*> frxClasses::Properties(const QString& ClassName)
{
    std::vector<const TfrxClassInfo*> chain;
    // The walk stops at a parent that is not registered, or after 32 classes, so a chain with a
    // cycle cannot loop forever.
    for (const TfrxClassInfo* i = Find(ClassName); i && chain.size() < 32; i = Find(i->ParentClassName))
        chain.push_back(i);
    std::vector<const TfrxPropInfo*> out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const TfrxPropInfo& p : (*it)->Properties) {
            // A class may redefine an inherited property.
            bool replaced = false;
            // A redefined name keeps the inherited entry's position but points to the derived
            // class's entry. The name match here is case-sensitive.
            for (auto& q : out)
                if (q->Name == p.Name) {
                    q = &p;
                    replaced = true;
                }
            if (!replaced)
                out.push_back(&p);
        }
    return out;
}

// Matches the name in any case against the merged list and returns the first hit. A lookup
// therefore rebuilds the whole chain each time.
const TfrxPropInfo* frxClasses::Property(const QString& ClassName, const QString& PropName)
{
    for (const TfrxPropInfo* p : Properties(ClassName))
        if (p->Name.compare(PropName, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

// Returns nullptr for an unknown class and for a registered class without a factory, such as the
// hidden abstract bases.
std::unique_ptr<TfrxComponent> frxClasses::Create(const QString& ClassName)
{
    const TfrxClassInfo* i = Find(ClassName);
    if (!i || !i->Factory)
        return nullptr;
    return i->Factory();
}

// Passes the resource id together with the English Description to frxResources::Get, which chooses
// the text in the active language.
QString frxClasses::Description(const TfrxClassInfo& Info)
{
    return frxResources::Get(Info.DescriptionId, Info.Description);
}

} // namespace frx
