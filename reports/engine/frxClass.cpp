/*
 * Implements the report component tree and how each view kind paints itself. Components own their
 * children through unique_ptr, set the child's parent link when adopting it and clear it when
 * giving it back. They find their report by walking parents up to the page. Every view turns its
 * Left, Top, Width and Height in report units into a device rectangle from scale and offset. It
 * then paints its background, its own content clipped to that rectangle, and its frame. Font
 * families are mapped through a fixed table, and pictures over a pixel cap are refused before
 * decoding.
 */
#include "reports/engine/frxClass.h"

#include "reports/engine/frxReport.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace frx {

// Pictures above this many pixels are not loaded.
constexpr qint64 MaxPicturePixels = qint64(1) << 26;

QString ResolveFontFamily(const QString& name)
{
    static const struct {
        const char* from;
        const char* to;
    } map[] = {
        {"Arial", "Liberation Sans"},         {"Helvetica", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"}, {"Microsoft Sans Serif", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"},
        {"Tahoma", "DejaVu Sans"},            {"Verdana", "DejaVu Sans"},
    };
    // Matching ignores case after trimming. " Arial " becomes Liberation Sans, an unlisted name is
    // returned trimmed, and an empty one becomes Liberation Sans.
    const QString n = name.trimmed();
    for (const auto& m : map)
        if (n.compare(QLatin1String(m.from), Qt::CaseInsensitive) == 0)
            return QLatin1String(m.to);
    return n.isEmpty() ? QStringLiteral("Liberation Sans") : n;
}

QFont MakeFont(const QString& family, double pointSize, bool bold, bool italic, bool underline)
{
    QFont f(ResolveFontFamily(family));
    // A size of zero or less falls back to 10 points.
    f.setPointSizeF(pointSize > 0 ? pointSize : 10);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// ---- TfrxComponent ---------------------------------------------------------

TfrxComponent::~TfrxComponent() = default;

TfrxComponent* TfrxComponent::AddChild(std::unique_ptr<TfrxComponent> Child)
{
    // Takes ownership and returns the raw pointer, which stays valid while the child is owned;
    // moving unique_ptrs inside the vector does not move the child itself.
    Child->FParent = this;
    FObjects.push_back(std::move(Child));
    return FObjects.back().get();
}

std::unique_ptr<TfrxComponent> TfrxComponent::RemoveChild(TfrxComponent* Child)
{
    // Only direct children are searched. The child is handed back with its parent link cleared; a
    // pointer that is not a direct child gives nullptr and changes nothing.
    for (auto it = FObjects.begin(); it != FObjects.end(); ++it)
        if (it->get() == Child) {
            std::unique_ptr<TfrxComponent> c = std::move(*it);
            FObjects.erase(it);
            c->FParent = nullptr;
            return c;
        }
    return nullptr;
}

// Walks up the parents. A page answers with its own report when it has one, and a component with
// no page above it gets nullptr.
TfrxReport* TfrxComponent::Report() const { return FParent ? FParent->Report() : nullptr; }

void TfrxComponent::AllObjects(std::vector<TfrxComponent*>& List)
{
    // Preorder: this first, then each child's subtree in child order.
    List.push_back(this);
    for (auto& o : FObjects)
        o->AllObjects(List);
}

TfrxComponent* TfrxComponent::FindObject(const QString& AName) const
{
    // Searches descendants only, never this itself, depth first and ignoring case. The first match
    // in preorder wins, so a duplicate name deeper or later is never reached.
    for (const auto& o : FObjects) {
        if (o->Name.compare(AName, Qt::CaseInsensitive) == 0)
            return o.get();
        if (TfrxComponent* f = o->FindObject(AName))
            return f;
    }
    return nullptr;
}

// ---- TfrxView --------------------------------------------------------------

TfrxBand* TfrxView::Band() const { return dynamic_cast<TfrxBand*>(Parent()); }

QRectF TfrxView::DeviceRect(double ScaleX, double ScaleY, double OffsetX, double OffsetY) const
{
    // For example, Left 10 with ScaleX 2 and OffsetX 5 gives x = 25, and Width 30 becomes 60
    // device pixels.
    return QRectF(OffsetX + Left * ScaleX, OffsetY + Top * ScaleY, Width * ScaleX, Height * ScaleY);
}

void TfrxView::DrawBackground(QPainter& Canvas, const QRectF& r)
{
    // An invalid or fully transparent colour paints nothing.
    if (Color.isValid() && Color.alpha() > 0)
        Canvas.fillRect(r, Color);
}

static QPen FramePen(const TfrxFrame& f, double scale)
{
    // Frame width is in report units, scaled to the device and clamped at zero. An invalid colour
    // draws black, and any style other than the four dash kinds draws solid.
    QPen pen(f.Color.isValid() ? f.Color : QColor(Qt::black));
    pen.setWidthF(std::max(0.0, f.Width * scale));
    // Square caps extend each line by half its width, so adjoining sides meet at the corners.
    pen.setCapStyle(Qt::SquareCap);
    switch (f.Style) {
    case fsDash: pen.setStyle(Qt::DashLine); break;
    case fsDot: pen.setStyle(Qt::DotLine); break;
    case fsDashDot: pen.setStyle(Qt::DashDotLine); break;
    case fsDashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    default: pen.setStyle(Qt::SolidLine); break;
    }
    return pen;
}

void TfrxView::DrawFrame(QPainter& Canvas, const QRectF& r, double ScaleX, double ScaleY)
{
    // No sides, or a width of zero or less, draws nothing.
    if (Frame.Typ == 0 || Frame.Width <= 0)
        return;
    Canvas.save();
    // One pen serves both directions, so its width uses the mean of the two scales: 2 and 3 give
    // 2.5.
    Canvas.setPen(FramePen(Frame, (ScaleX + ScaleY) / 2));
    if (Frame.Typ & ftLeft)
        Canvas.drawLine(r.topLeft(), r.bottomLeft());
    if (Frame.Typ & ftRight)
        Canvas.drawLine(r.topRight(), r.bottomRight());
    if (Frame.Typ & ftTop)
        Canvas.drawLine(r.topLeft(), r.topRight());
    if (Frame.Typ & ftBottom)
        Canvas.drawLine(r.bottomLeft(), r.bottomRight());
    Canvas.restore();
}

void TfrxView::Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    const QRectF r = DeviceRect(ScaleX, ScaleY, OffsetX, OffsetY);
    DrawBackground(Canvas, r);
    DrawFrame(Canvas, r, ScaleX, ScaleY);
}

void TfrxView::GetData(TfrxReport& Report) { (void)Report; }

// ---- TfrxMemoView ----------------------------------------------------------

TfrxMemoView::TfrxMemoView() : Font(MakeFont(QStringLiteral("Arial"), 10)) {}

// The font as drawn on Canvas at ScaleY device pixels per unit.
static QFont ScaledFont(const QFont& f, double ScaleY, const QPainter& Canvas)
{
    // The point size becomes report units (pointSize × UnitsPerInch / 72), then device pixels by
    // ScaleY, then points again at the device's logical dpi, so Qt draws it that many pixels tall.
    // With no device or a dpi of zero or less, 96 is used, and the result is at least 0.1 point.
    QFont s = f;
    const int dpi = Canvas.device() ? Canvas.device()->logicalDpiY() : 96;
    const double px = f.pointSizeF() * UnitsPerInch / 72.0 * ScaleY; // device pixels
    s.setPointSizeF(std::max(0.1, px * 72.0 / (dpi > 0 ? dpi : 96)));
    return s;
}

void TfrxMemoView::Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    const QRectF r = DeviceRect(ScaleX, ScaleY, OffsetX, OffsetY);
    DrawBackground(Canvas, r);
    QString text = Text;
    // A single trailing CRLF is dropped so it does not draw an empty last line.
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    // Empty text or an empty rectangle draws no text, but the background and frame still appear.
    if (!text.isEmpty() && r.width() > 0 && r.height() > 0) {
        Canvas.save();
        Canvas.setFont(ScaledFont(Font, ScaleY, Canvas));
        Canvas.setPen(FontColor.isValid() ? FontColor : QColor(Qt::black));
        // The text is laid out inside the gaps, while the clip below is the full rectangle.
        const QRectF inner = r.adjusted(GapX * ScaleX, GapY * ScaleY, -GapX * ScaleX, -GapY * ScaleY);
        int flags = 0;
        switch (HAlign) {
        case haRight: flags |= Qt::AlignRight; break;
        case haCenter: flags |= Qt::AlignHCenter; break;
        case haBlock: flags |= Qt::AlignJustify; break;
        default: flags |= Qt::AlignLeft; break;
        }
        switch (VAlign) {
        case vaBottom: flags |= Qt::AlignBottom; break;
        case vaCenter: flags |= Qt::AlignVCenter; break;
        default: flags |= Qt::AlignTop; break;
        }
        if (WordWrap)
            flags |= Qt::TextWordWrap;
        Canvas.setClipRect(r, Qt::IntersectClip);
        // The remaining CRLFs become plain line breaks for drawText.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        Canvas.drawText(inner, flags, text);
        Canvas.restore();
    }
    DrawFrame(Canvas, r, ScaleX, ScaleY);
}

// ---- pictures ----------------------------------------------------------------

QSizeF TfrxPicture::NaturalSize() const
{
    if (!Bitmap.isNull())
        return QSizeF(Bitmap.width(), Bitmap.height());
    // MetafileSize is in tenths of a millimetre: 500 becomes 50 mm, times UnitsPerMm.
    if (!MetafileSize.isEmpty())
        return QSizeF(MetafileSize.width() / 10.0 * UnitsPerMm, MetafileSize.height() / 10.0 * UnitsPerMm);
    return {};
}

bool TfrxPictureView::LoadFromBytes(const QByteArray& Bytes)
{
    // Cleared first, so any failure leaves the view with no picture.
    Picture.Clear();
    if (Bytes.isEmpty())
        return false;
    QBuffer buf;
    buf.setData(Bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    const QSize s = reader.size();
    // A header with no usable size is refused here, as is one above the cap; nothing is decoded
    // then.
    if (!s.isValid() || qint64(s.width()) * s.height() > MaxPicturePixels)
        return false;
    QImage img;
    if (!reader.read(&img))
        return false;
    Picture.SetBitmap(img);
    return true;
}

void TfrxPictureView::Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    const QRectF r = DeviceRect(ScaleX, ScaleY, OffsetX, OffsetY);
    DrawBackground(Canvas, r);
    if (!Picture.IsEmpty() && r.width() > 0 && r.height() > 0) {
        const QSizeF nat = Picture.NaturalSize();
        // Unstretched, the picture keeps its natural size in units, scaled like the view.
        QSizeF size(nat.width() * ScaleX, nat.height() * ScaleY);
        if (Stretched) {
            size = r.size();
            if (KeepAspectRatio && nat.width() > 0 && nat.height() > 0) {
                // The largest scale that fits both sides: r 200 × 100 with nat 400 × 100 gives k =
                // min(0.5, 1) = 0.5, so 200 × 50.
                const double k = std::min(r.width() / nat.width(), r.height() / nat.height());
                size = QSizeF(nat.width() * k, nat.height() * k);
            }
        }
        QRectF target(r.topLeft(), size);
        // Otherwise the picture sits at the top-left and is cropped by the clip when it is larger.
        if (Center)
            target.moveCenter(r.center());
        Canvas.save();
        Canvas.setClipRect(r, Qt::IntersectClip);
        if (!Picture.Bitmap.isNull()) {
            // With smoothing off, a scaled bitmap is sampled by nearest pixel.
            Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
            Canvas.drawImage(target, Picture.Bitmap);
        } else {
            const QRect b = Picture.Metafile.boundingRect();
            // The vector picture's own coordinates cover its 0.1 mm size.
            const double sw = Picture.MetafileSize.width() > 0 ? Picture.MetafileSize.width() : std::max(1, b.width());
            const double sh = Picture.MetafileSize.height() > 0 ? Picture.MetafileSize.height() : std::max(1, b.height());
            Canvas.translate(target.topLeft());
            // Maps the picture's coordinate range onto the target size.
            Canvas.scale(target.width() / sw, target.height() / sh);
            Canvas.drawPicture(0, 0, Picture.Metafile);
        }
        Canvas.restore();
    }
    DrawFrame(Canvas, r, ScaleX, ScaleY);
}

// ---- TfrxRichView ------------------------------------------------------------

TfrxRichView::TfrxRichView() : FDoc(std::make_unique<QTextDocument>()) {}
// The copy gets its own clone of the document, so the two views never share one.
TfrxRichView::TfrxRichView(const TfrxRichView& o) : TfrxView(o), DataSetName(o.DataSetName), DataField(o.DataField), GapX(o.GapX), GapY(o.GapY), FDoc(o.FDoc->clone())
{
}
TfrxRichView& TfrxRichView::operator=(const TfrxRichView& o)
{
    if (this != &o) {
        TfrxView::operator=(o);
        DataSetName = o.DataSetName;
        DataField = o.DataField;
        GapX = o.GapX;
        GapY = o.GapY;
        // The old document is freed only after the clone has been taken.
        FDoc.reset(o.FDoc->clone());
    }
    return *this;
}
TfrxRichView::~TfrxRichView() = default;

void TfrxRichView::Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    const QRectF r = DeviceRect(ScaleX, ScaleY, OffsetX, OffsetY);
    DrawBackground(Canvas, r);
    if (!FDoc->isEmpty() && r.width() > 0 && r.height() > 0) {
        // The document is laid out in report units (point sizes at 96 per
        // inch), then scaled.
        std::unique_ptr<QTextDocument> doc(FDoc->clone());
        doc->setDocumentMargin(0);
        doc->setTextWidth(std::max(1.0, Width - 2 * GapX));
        Canvas.save();
        Canvas.setClipRect(r, Qt::IntersectClip);
        Canvas.translate(r.left() + GapX * ScaleX, r.top() + GapY * ScaleY);
        const int dpi = Canvas.device() ? Canvas.device()->logicalDpiY() : 96;
        // Qt sizes point fonts by the device's resolution: undo that.
        const double k = 96.0 / (dpi > 0 ? dpi : 96);
        Canvas.scale(ScaleX, ScaleY);
        Canvas.scale(k, k);
        // The width is divided by k because the layout is drawn at scale k: at 192 dpi k = 0.5, so
        // a 100-unit inner width is laid out as 200.
        doc->setTextWidth(std::max(1.0, (Width - 2 * GapX) / k));
        QAbstractTextDocumentLayout::PaintContext ctx;
        // Only the inner area, without the gaps, is painted, in the same layout units.
        ctx.clip = QRectF(0, 0, (Width - 2 * GapX) / k, (Height - 2 * GapY) / k);
        doc->documentLayout()->draw(&Canvas, ctx);
        Canvas.restore();
    }
    DrawFrame(Canvas, r, ScaleX, ScaleY);
}

// ---- lines and shapes --------------------------------------------------------

void TfrxLineView::Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    const QRectF r = DeviceRect(ScaleX, ScaleY, OffsetX, OffsetY);
    Canvas.save();
    Canvas.setPen(FramePen(Frame, (ScaleX + ScaleY) / 2));
    // Runs from the top-left corner across the Width × Height box to the opposite corner, so
    // Height 0 draws a horizontal line.
    Canvas.drawLine(r.topLeft(), r.topLeft() + QPointF(r.width(), r.height()));
    Canvas.restore();
}

void TfrxShapeView::Draw(QPainter& Canvas, double ScaleX, double ScaleY, double OffsetX, double OffsetY)
{
    const QRectF r = DeviceRect(ScaleX, ScaleY, OffsetX, OffsetY);
    Canvas.save();
    Canvas.setPen(FramePen(Frame, (ScaleX + ScaleY) / 2));
    // The fill uses Color only when it is valid and not fully transparent; the outline uses the
    // frame's pen.
    Canvas.setBrush(Color.isValid() && Color.alpha() > 0 ? QBrush(Color) : QBrush(Qt::NoBrush));
    switch (Shape) {
    case skRectangle: Canvas.drawRect(r); break;
    // Curve is scaled per axis and doubled for the two radii.
    case skRoundRectangle: Canvas.drawRoundedRect(r, Curve * ScaleX * 2, Curve * ScaleY * 2); break;
    case skEllipse: Canvas.drawEllipse(r); break;
    case skTriangle: {
        // The apex is at the top centre and the base runs along the bottom.
        const QPointF pts[3] = {QPointF(r.center().x(), r.top()), r.bottomRight(), r.bottomLeft()};
        Canvas.drawPolygon(pts, 3);
        break;
    }
    case skDiamond: {
        const QPointF pts[4] = {QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()),
                                QPointF(r.center().x(), r.bottom()), QPointF(r.left(), r.center().y())};
        Canvas.drawPolygon(pts, 4);
        break;
    }
    // The diagonals draw only a line, so the brush does not show; a Shape value not listed draws
    // nothing.
    case skDiagonal1: Canvas.drawLine(r.bottomLeft(), r.topRight()); break;
    case skDiagonal2: Canvas.drawLine(r.topLeft(), r.bottomRight()); break;
    }
    Canvas.restore();
}

// ---- bands and pages ---------------------------------------------------------

TfrxReportPage* TfrxBand::Page() const { return dynamic_cast<TfrxReportPage*>(Parent()); }

void TfrxReportPage::SetSizeFromPaperSize(double WidthMm, double HeightMm)
{
    // Stores the paper size in millimetres; no other field is touched here.
    PaperWidth = WidthMm;
    PaperHeight = HeightMm;
}

std::vector<TfrxBand*> TfrxReportPage::Bands() const
{
    // Only direct children that are bands, in their order among the page's objects.
    std::vector<TfrxBand*> out;
    for (const auto& o : Objects())
        if (auto* b = dynamic_cast<TfrxBand*>(o.get()))
            out.push_back(b);
    return out;
}

TfrxReport* TfrxReportPage::Report() const
{
    // A page with its own report answers directly; otherwise it asks up its parent chain.
    if (FReport)
        return FReport;
    return TfrxComponent::Report();
}

} // namespace frx
