/*
 * Implements the shared parts of the CAD report objects: the drawn resource images, the rounding
 * of a view into device pixels, picture placement and drawing, and the picture holder's Draw. Draw
 * ties these together: it rounds the view to a device rectangle and paints the background. It then
 * draws either the design placeholder or the placed picture through the overridable DrawGraphic,
 * and draws the frame last. The helpers at the end build registry entries for the placement flags
 * and the font styles.
 */
#include "reports/FRx_Common.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace reports {

namespace {

// One palette icon: its resource name, the letters drawn when the name has no drawing of its own,
// and the drawing colour.
struct TIconSpec {
    const char* Name;
    const char* Letters;
    QRgb Colour;
};

// The palette buttons: a small framed tile in the object's colour with its
// letters, so that the palette tells the objects apart at a glance.
const TIconSpec Icons[] = {
    {"FRX_CAD", "CAD", 0xFF1F4E9A},
    {"FRX_COLORCHARTVIEW", "", 0xFFC0392B},
    {"FRX_PERFORMANCECODEVIEW", "PV", 0xFF16A085},
    {"FRX_ENTRETIENVIEW", "CL", 0xFF2C3E50},
    {"FRX_DATAGRIDVIEW", "#", 0xFF8E44AD},
    {"FRX_DENSITYTXTVIEW", "D", 0xFF7F8C8D},
    {"FRX_HEDDLESTXTVIEW", "H", 0xFF7F8C8D},
    {"FRX_SEQUENCETXTVIEW", "12", 0xFF7F8C8D},
    {"FRX_CARTONTXTVIEW", "01", 0xFF7F8C8D},
    {"FRX_RULERVIEW", "", 0xFF000000},
    {"FRX_RENTRAGEVIEW", "", 0xFF2E86C1},
    {"FRX_ARMUREVIEW", "", 0xFF000000},
    {"FRX_CARTONVIEW", "", 0xFF34495E},
    {"FRX_SIMUL2DVIEW", "2D", 0xFFD35400},
    {"FRX_TECHNIQUEVIEW", "", 0xFF1ABC9C},
    {"FRX_COLORISVIEW", "", 0xFFE67E22},
    {"FRX_SEQUENCEVIEW", "", 0xFF27AE60},
    {"FRX_SIMULVIEW", "3D", 0xFFB03A2E},
    {"FRX_GENERALGRIDVIEW", "", 0xFF5D6D7E},
};

// An ARGB image cleared to transparent, the base of each 16 × 16 drawing.
QImage Blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// A twill of 4 × 4 cells in the tile, the mark of the weave objects.
void Twill(QPainter& p, QRect r, QColor c)
{
    // Cells are a quarter of the width, at least one pixel. (x + y) % 4 < 2 fills two cells per
    // row, shifting one step each row: row 0 fills cells 0 and 1, row 1 fills cells 0 and 3, row 2
    // fills cells 2 and 3.
    const int cell = std::max(1, r.width() / 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if ((x + y) % 4 < 2)
                p.fillRect(r.left() + x * cell, r.top() + y * cell, cell, cell, c);
}

QImage Icon(const TIconSpec& s)
{
    QImage img = Blank(16, 16);
    QPainter p(&img);
    const QColor c = QColor::fromRgba(s.Colour);
    p.setPen(Qt::NoPen);
    p.fillRect(1, 1, 14, 14, Qt::white);
    const QString name = QLatin1String(s.Name);
    if (name == QLatin1String("FRX_RULERVIEW")) {
        p.setPen(c);
        p.drawLine(1, 12, 14, 12);
        // Ticks every two pixels up from the baseline; those at x = 1 and 11 reach y 4, the others
        // y 9.
        for (int x = 1; x <= 14; x += 2)
            p.drawLine(x, 12, x, x % 10 == 1 ? 4 : (x % 5 == 1 ? 7 : 9));
    } else if (name == QLatin1String("FRX_ARMUREVIEW") || name == QLatin1String("FRX_TECHNIQUEVIEW")) {
        Twill(p, QRect(2, 2, 12, 12), c);
    } else if (name == QLatin1String("FRX_CARTONVIEW")) {
        // Four dashes stepping down three pixels each, at x 2, 7, 12 and 5 from (y × 5) % 12.
        for (int y = 0; y < 4; ++y)
            p.fillRect(2 + ((y * 5) % 12), 2 + y * 3, 3, 2, c);
        p.setPen(c);
        p.drawLine(8, 1, 8, 14);
    } else if (name == QLatin1String("FRX_RENTRAGEVIEW")) {
        // Six marks at x 2 to 12, cycling through three heights.
        for (int x = 0; x < 6; ++x)
            p.fillRect(2 + x * 2, 2 + (x % 3) * 4, 2, 3, c);
    } else if (name == QLatin1String("FRX_COLORISVIEW") || name == QLatin1String("FRX_COLORCHARTVIEW")) {
        const QRgb swatches[] = {0xFFC0392B, 0xFF27AE60, 0xFF2E86C1, 0xFFF1C40F};
        for (int i = 0; i < 4; ++i)
            p.fillRect(2 + (i % 2) * 6, 2 + (i / 2) * 6, 5, 5, QColor::fromRgba(swatches[i]));
    } else if (name == QLatin1String("FRX_SEQUENCEVIEW") || name == QLatin1String("FRX_GENERALGRIDVIEW")) {
        const QRgb stripes[] = {0xFF27AE60, 0xFFF1C40F, 0xFF27AE60, 0xFF8E44AD, 0xFF27AE60, 0xFFF1C40F};
        for (int i = 0; i < 6; ++i)
            p.fillRect(2 + i * 2, 2, 2, name == QLatin1String("FRX_SEQUENCEVIEW") ? 12 : 6, QColor::fromRgba(stripes[i]));
        if (name == QLatin1String("FRX_GENERALGRIDVIEW"))
            Twill(p, QRect(2, 8, 12, 6), Qt::black);
    } else {
        QFont f(QStringLiteral("DejaVu Sans"));
        // Three letters, such as "CAD", need the smaller size to fit the 14-pixel tile.
        f.setPixelSize(std::strlen(s.Letters) > 2 ? 6 : 8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QLatin1String(s.Letters));
    }
    // The frame comes last so that no drawing covers it.
    p.setPen(c);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, 15, 15);
    return img;
}

// The empty-picture mark of the design placeholder: a framed picture crossed out.
QImage EmptyMark()
{
    QImage img = Blank(16, 16);
    QPainter p(&img);
    p.fillRect(1, 1, 14, 14, Qt::white);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(0, 0, 15, 15);
    p.fillRect(3, 9, 10, 4, QColor(160, 200, 160));
    p.fillRect(9, 3, 3, 3, QColor(230, 200, 60));
    p.setPen(QColor(200, 0, 0));
    p.drawLine(2, 2, 13, 13);
    p.drawLine(13, 2, 2, 13);
    return img;
}

// The brush template of the colour tile: a white brush stroke outlined in
// black on white, its inside reached from (20, 20).
QImage BrushTemplate()
{
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    // Aliased drawing leaves only black and white pixels, so a fill from (20, 20) that matches the
    // colour exactly covers the white inside up to the black outline, with no grey edge left
    // unfilled.
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath path;
    path.moveTo(4, 26);
    path.cubicTo(6, 10, 22, 3, 35, 6);
    path.cubicTo(38, 14, 34, 30, 20, 35);
    path.cubicTo(12, 37, 6, 34, 4, 26);
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::white);
    p.drawPath(path);
    return img;
}

} // namespace

QImage CadResourceBitmap(const QString& Name)
{
    // The two special names are tested before the icon table; an unmatched name gives a null
    // image.
    if (Name.compare(QLatin1String("frxEMPTY"), Qt::CaseInsensitive) == 0)
        return EmptyMark();
    if (Name.compare(QLatin1String("PINCEAU"), Qt::CaseInsensitive) == 0)
        return BrushTemplate();
    for (const TIconSpec& s : Icons)
        if (Name.compare(QLatin1String(s.Name), Qt::CaseInsensitive) == 0)
            return Icon(s);
    return {};
}

QRect DeviceRectOf(const frx::TfrxView& View, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    // Each edge is rounded on its own and the right and bottom are made exclusive, so abutting
    // views share no pixel: Left 10 and Width 20 at scale 1.5 give x 15 to 44, 30 pixels.
    const int x = int(std::lround(View.Left * ScaleX + OffsetX));
    const int y = int(std::lround(View.Top * ScaleY + OffsetY));
    const int x1 = int(std::lround((View.Left + View.Width) * ScaleX + OffsetX));
    const int y1 = int(std::lround((View.Top + View.Height) * ScaleY + OffsetY));
    return QRect(QPoint(x, y), QPoint(x1 - 1, y1 - 1));
}

QRect PlacePicture(const QRect& Rect, double PictureWidth, double PictureHeight, bool Stretched,
                   bool KeepAspectRatio, bool Center, double ScaleX, double ScaleY)
{
    int x = Rect.left(), y = Rect.top();
    int x1 = x + Rect.width(), y1 = y + Rect.height();
    // A picture with a zero or negative side is not placed; the whole rectangle is used.
    if (PictureWidth <= 0 || PictureHeight <= 0)
        return Rect;
    if (!Stretched) {
        // Unstretched, the picture keeps its own size times the scale; centring a picture larger
        // than Rect gives a negative offset, so it spreads past both sides.
        const int w = int(std::lround(PictureWidth * ScaleX));
        const int h = int(std::lround(PictureHeight * ScaleY));
        if (Center) {
            x += (Rect.width() - w) / 2;
            y += (Rect.height() - h) / 2;
        }
        return QRect(x, y, w, h);
    }
    if (KeepAspectRatio) {
        // The smaller factor wins: Rect 200 × 100 and a 50 × 50 picture give kx 4 and ky 2, so the
        // width becomes 100, and centring moves it 50 to the right.
        const double kx = double(x1 - x) / PictureWidth;
        const double ky = double(y1 - y) / PictureHeight;
        if (ky > kx)
            y1 = y + int(std::lround(PictureHeight * kx));
        else
            x1 = x + int(std::lround(PictureWidth * ky));
        if (Center) {
            const int dx = (Rect.width() - (x1 - x)) / 2;
            const int dy = (Rect.height() - (y1 - y)) / 2;
            x += dx;
            x1 += dx;
            y += dy;
            y1 += dy;
        }
    }
    // Stretched without KeepAspectRatio returns Rect's size unchanged and ignores Center.
    return QRect(x, y, x1 - x, y1 - y);
}

void DrawDesignPlaceholder(QPainter& Canvas, const QRect& Rect, const QString& Caption)
{
    // The state is saved and restored so that the clip and font do not carry over to what the
    // caller draws next.
    Canvas.save();
    Canvas.setClipRect(Rect, Qt::IntersectClip);
    QFont f(frx::ResolveFontFamily(QStringLiteral("Tahoma")));
    f.setPointSizeF(8);
    Canvas.setFont(f);
    Canvas.setPen(Qt::black);
    // In a rectangle under 20 × 3 pixels the text box shrinks to zero rather than a negative size.
    const QRect text(Rect.left() + 20, Rect.top() + 3, std::max(0, Rect.width() - 20), std::max(0, Rect.height() - 3));
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Caption);
    Canvas.drawImage(QPoint(Rect.left() + 1, Rect.top() + 2), CadResourceBitmap(QStringLiteral("frxEMPTY")));
    Canvas.restore();
}

void DrawPictureInto(QPainter& Canvas, const QRectF& Target, const frx::TfrxPicture& Picture, bool Printing)
{
    if (Picture.IsEmpty() || Target.width() <= 0 || Target.height() <= 0)
        return;
    Canvas.save();
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, !Printing);
    // A bitmap takes precedence over the vector picture when both are set.
    if (!Picture.Bitmap.isNull()) {
        Canvas.drawImage(Target, Picture.Bitmap);
    } else {
        // The vector picture's own coordinates cover its 0.1 mm size.
        const QRect b = Picture.Metafile.boundingRect();
        // Without a stored size the picture's bounding rectangle is used, at least 1 wide and
        // high, so the scale below never divides by zero.
        const double sw = Picture.MetafileSize.width() > 0 ? Picture.MetafileSize.width() : std::max(1, b.width());
        const double sh = Picture.MetafileSize.height() > 0 ? Picture.MetafileSize.height() : std::max(1, b.height());
        // The clip is needed because the recorded drawing may reach past its stated size.
        Canvas.setClipRect(Target, Qt::IntersectClip);
        Canvas.translate(Target.topLeft());
        Canvas.scale(Target.width() / sw, Target.height() / sh);
        // Playing a picture scales it from its own resolution to the device's:
        // undone, so that it covers the target on every device.
        if (const QPaintDevice* d = Canvas.device(); d && d->logicalDpiX() > 0 && d->logicalDpiY() > 0)
            Canvas.scale(double(Picture.Metafile.logicalDpiX()) / d->logicalDpiX(),
                         double(Picture.Metafile.logicalDpiY()) / d->logicalDpiY());
        Canvas.drawPicture(0, 0, Picture.Metafile);
    }
    Canvas.restore();
}

// ---- the picture holder ------------------------------------------------------------

TfrxCadPictureView::TfrxCadPictureView()
{
    // Every picture holder starts as a 5 mm square.
    Width = CadSide5;
    Height = CadSide5;
}

void TfrxCadPictureView::DrawGraphic(QPainter& Canvas, const QRect& Place)
{
    DrawPictureInto(Canvas, QRectF(Place), Picture, IsPrinting);
}

void TfrxCadPictureView::Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    const QRect r = DeviceRectOf(*this, ScaleX, ScaleY, OffsetX, OffsetY);
    // The background comes first and the frame last, so the frame lies over the picture.
    DrawBackground(Canvas, QRectF(r.left(), r.top(), r.width(), r.height()));
    const frx::TfrxPicture& placed = PlacedPicture();
    // Without AlwaysPlaceholderInDesign, the placeholder appears only for an empty picture in the
    // designer. Printing never draws it, and an empty picture outside the designer leaves only the
    // background and the frame.
    if (IsDesigning && !IsPrinting && AlwaysPlaceholderInDesign()) {
        DrawDesignPlaceholder(Canvas, r, DesignCaption());
    } else if (!placed.IsEmpty()) {
        QRect place = r;
        if (PlacesPicture()) {
            // Placement uses the natural size of PlacedPicture, which a subclass may choose apart
            // from Picture.
            const QSizeF s = placed.NaturalSize();
            place = PlacePicture(r, s.width(), s.height(), Stretched, KeepAspectRatio, Center, ScaleX, ScaleY);
        }
        DrawGraphic(Canvas, place);
    } else if (IsDesigning && !IsPrinting) {
        DrawDesignPlaceholder(Canvas, r, DesignCaption());
    }
    DrawFrame(Canvas, QRectF(r.left(), r.top(), r.width(), r.height()), ScaleX, ScaleY);
}

// ---- properties ---------------------------------------------------------------------

frx::TfrxPropInfo CadProp(const QString& Name, frx::TfrxPropType Type, const QString& Default,
                          std::function<QString(const frx::TfrxComponent&)> Get,
                          std::function<bool(frx::TfrxComponent&, const QString&)> Set, const QStringList& Names)
{
    frx::TfrxPropInfo p;
    p.Name = Name;
    p.Type = Type;
    p.Default = Default;
    p.Get = std::move(Get);
    p.Set = std::move(Set);
    // EnumNames lists the allowed words for enum and set properties and stays empty for the
    // others.
    p.EnumNames = Names;
    return p;
}

frx::TfrxPropInfo CadCenterProp()
{
    // The stored defaults match the member initialisers of TfrxCadPictureView; the flags belong to
    // the base, so any picture holder can list these properties.
    return frx::frxBoolProp<TfrxCadPictureView>(QStringLiteral("Center"), &TfrxCadPictureView::Center, false);
}
frx::TfrxPropInfo CadKeepAspectRatioProp()
{
    return frx::frxBoolProp<TfrxCadPictureView>(QStringLiteral("KeepAspectRatio"), &TfrxCadPictureView::KeepAspectRatio,
                                                true);
}
frx::TfrxPropInfo CadStretchedProp()
{
    return frx::frxBoolProp<TfrxCadPictureView>(QStringLiteral("Stretched"), &TfrxCadPictureView::Stretched, true);
}

QString CadFontStyleText(const QFont& f)
{
    // Bold, italic and underline become bits 1, 2 and 4, e.g. a bold underlined font is 5, written
    // with the three fs names.
    return frx::SetToText((f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0),
                          {QStringLiteral("fsBold"), QStringLiteral("fsItalic"), QStringLiteral("fsUnderline")});
}

bool CadFontStyleFromText(const QString& s, QFont& f)
{
    int bits = 0;
    // Text that does not parse is refused and leaves the font untouched.
    if (!frx::TextToSet(s, {QStringLiteral("fsBold"), QStringLiteral("fsItalic"), QStringLiteral("fsUnderline")}, bits))
        return false;
    // All three flags are set from the bits, so a style missing from the text is switched off.
    f.setBold(bits & 1);
    f.setItalic(bits & 2);
    f.setUnderline(bits & 4);
    return true;
}

} // namespace reports
