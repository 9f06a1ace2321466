/*
 * Shows the designer document's current page at a zoom and turns mouse, key and drag-and-drop
 * input into calls on TfrxDesignerDoc, which owns the report and the selection. Pixels and
 * page-area units convert through ToPage and ToPixel, whose origin is the printable area's
 * top-left: Border plus the scaled margins. A left press picks a mode (Insert, Resize, Move,
 * Rubber or None) and snapshots the bands and the selected objects. Each drag step restores that
 * snapshot, then applies the whole offset from the press point, so steps never add up. The release
 * then inserts, selects or rehomes.
 */
#include "reports/designer/frxDesignerPage.h"

#include "reports/engine/frxReport.h"
#include "reports/engine/frxRes.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace frx {

namespace {

// Pixels of a handle's half side.
constexpr double HandlePx = 3;
// Below this many pixels a press and release is a click, not a drag.
constexpr double DragPx = 3;

} // namespace

// Mouse tracking makes moves without a button still update the cursor and emit PointerMoved. Drops
// are accepted for palette classes only (see dragEnterEvent).
TfrxDesignerPage::TfrxDesignerPage(TfrxDesignerDoc& Doc, QWidget* Parent) : QWidget(Parent), D(Doc)
{
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAcceptDrops(true);
    setAutoFillBackground(false);
    UpdateSize();
}

// Drag data in this format carries the class name, which dropEvent reads as UTF-8.
QString TfrxDesignerPage::ClassMimeType() { return QStringLiteral("application/x-vexo-report-class"); }

void TfrxDesignerPage::SetZoom(double Zoom)
{
    // Out-of-range zooms are pinned, e.g. 10 becomes 8 and 0.1 becomes 0.25, and the widget is
    // resized to the new paper size.
    FZoom = std::clamp(Zoom, 0.25, 8.0);
    UpdateSize();
    update();
}

void TfrxDesignerPage::SetInsertClass(const QString& ClassName)
{
    // Returning early keeps InsertClassChanged from firing when nothing changed. An empty name
    // leaves insert mode.
    if (ClassName == FInsertClass)
        return;
    FInsertClass = ClassName;
    setCursor(ClassName.isEmpty() ? Qt::ArrowCursor : Qt::CrossCursor);
    emit InsertClassChanged(ClassName);
}

QSize TfrxDesignerPage::sizeHint() const
{
    TfrxReportPage* p = D.Page();
    // The whole sheet, margins included, in pixels rounded up, plus Border on each side.
    return QSize(int(std::ceil(p->PageWidthMm() * UnitsPerMm * FZoom)) + 2 * Border,
                 int(std::ceil(p->PageHeightMm() * UnitsPerMm * FZoom)) + 2 * Border);
}

void TfrxDesignerPage::UpdateSize()
{
    const QSize s = sizeHint();
    // A minimum size as well, so a layout cannot squeeze the widget below the paper.
    setMinimumSize(s);
    resize(s);
}

QPointF TfrxDesignerPage::ToPage(QPointF Pixel) const
{
    TfrxReportPage* p = D.Page();
    const double ox = Border + p->LeftMargin * UnitsPerMm * FZoom;
    const double oy = Border + p->TopMargin * UnitsPerMm * FZoom;
    // Inverse of ToPixel. With zoom 2, a pixel 20 to the right of the printable origin gives x =
    // 10 units.
    return QPointF((Pixel.x() - ox) / FZoom, (Pixel.y() - oy) / FZoom);
}

QPointF TfrxDesignerPage::ToPixel(QPointF Page) const
{
    TfrxReportPage* p = D.Page();
    const double ox = Border + p->LeftMargin * UnitsPerMm * FZoom;
    const double oy = Border + p->TopMargin * UnitsPerMm * FZoom;
    return QPointF(ox + Page.x() * FZoom, oy + Page.y() * FZoom);
}

QString TfrxDesignerPage::BandCaption(const TfrxBand& Band) const
{
    // Built as the band's name, then ": " and the registered description. Data bands add their
    // dataset in parentheses and, when there is more than one column, "×" and the count.
    QString s = Band.Name;
    if (const TfrxClassInfo* i = frxClasses::Find(Band.ClassName()))
        s += QStringLiteral(": ") + frxClasses::Description(*i);
    if (const auto* d = dynamic_cast<const TfrxDataBand*>(&Band)) {
        if (!d->DataSetName.isEmpty())
            s += QStringLiteral(" (") + d->DataSetName + QLatin1Char(')');
        if (d->Columns > 1)
            s += QStringLiteral(" ×%1").arg(d->Columns);
    }
    return s;
}

void TfrxDesignerPage::paintEvent(QPaintEvent*)
{
    // Regrows the widget when the page has become bigger than its current size, e.g. after a page
    // size change.
    if (width() < sizeHint().width() || height() < sizeHint().height())
        UpdateSize();
    QPainter g(this);
    g.fillRect(rect(), palette().color(QPalette::Dark));
    TfrxReportPage* p = D.Page();
    const QRectF paper(Border, Border, p->PageWidthMm() * UnitsPerMm * FZoom, p->PageHeightMm() * UnitsPerMm * FZoom);
    g.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
    g.fillRect(paper, Qt::white);
    // The printable area in pixels, from the origin to the printable width and height.
    const QRectF area(ToPixel(QPointF(0, 0)), ToPixel(QPointF(p->PrintableWidth(), p->PrintableHeight())));

    // The grid: a dot every step, or every fifth step when they would crowd.
    if (D.SnapToGrid) {
        double step = D.GridStep() * FZoom;
        // Dots closer than 6 pixels are spread by fives, e.g. a 1.5 px step becomes 7.5 px. The
        // step > 0 test keeps a zero grid from looping forever.
        while (step > 0 && step < 6)
            step *= 5;
        if (step > 0) {
            g.setPen(QColor(190, 190, 190));
            for (double y = area.top(); y <= area.bottom(); y += step)
                for (double x = area.left(); x <= area.right(); x += step)
                    g.drawPoint(QPointF(x, y));
        }
    }
    g.setPen(QPen(QColor(160, 160, 160), 1, Qt::DashLine));
    g.drawRect(area);

    // Bands, then their objects.
    QFont captionFont = font();
    captionFont.setPointSizeF(7.5);
    for (TfrxBand* b : p->Bands()) {
        const QRectF br(ToPixel(QPointF(b->Left, b->Top)), QSizeF(b->Width * FZoom, b->Height * FZoom));
        const bool data = dynamic_cast<TfrxDataBand*>(b) != nullptr;
        g.fillRect(br, data ? QColor(255, 250, 225) : QColor(240, 245, 255));
        // Columns of a data band: the first column's width is marked.
        if (const auto* d = dynamic_cast<TfrxDataBand*>(b); d && d->Columns > 1) {
            // Without an explicit ColumnWidth, the columns share the band width, e.g. 3 columns on
            // 180 units are 60 each. Each divider sits after a column plus its gap, and dividers
            // past the band's right edge are left out.
            const double cw = d->ColumnWidth > 0 ? d->ColumnWidth : b->Width / d->Columns;
            g.setPen(QPen(QColor(200, 160, 60), 1, Qt::DotLine));
            for (int c = 1; c < d->Columns; ++c) {
                const double x = br.left() + c * (cw + d->ColumnGap) * FZoom;
                if (x < br.right())
                    g.drawLine(QPointF(x, br.top()), QPointF(x, br.bottom()));
            }
        }
        g.setPen(D.IsSelected(b) ? QPen(QColor(0, 90, 200), 2) : QPen(QColor(150, 150, 170)));
        g.drawRect(br);
        g.setFont(captionFont);
        g.setPen(QColor(90, 90, 120));
        g.drawText(br.adjusted(3, 1, -3, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, BandCaption(*b));
        const QPointF o = ToPixel(QPointF(b->Left, b->Top));
        for (const auto& obj : b->Objects()) {
            auto* v = dynamic_cast<TfrxView*>(obj.get());
            if (!v)
                continue;
            g.save();
            // Draw gets the zoom as both scales and the band's pixel origin as offset. IsDesigning
            // is set only for this call and put back afterwards.
            const bool wasDesigning = v->IsDesigning;
            v->IsDesigning = true;
            v->IsPrinting = false;
            v->Draw(g, FZoom, FZoom, o.x(), o.y());
            v->IsDesigning = wasDesigning;
            g.restore();
            // An object without a frame still shows where it is.
            if (v->Frame.Typ == 0 && !dynamic_cast<TfrxLineView*>(v)) {
                g.setPen(QPen(QColor(170, 170, 170), 1, Qt::DotLine));
                g.setBrush(Qt::NoBrush);
                g.drawRect(QRectF(o.x() + v->Left * FZoom, o.y() + v->Top * FZoom, v->Width * FZoom, v->Height * FZoom));
            }
        }
    }

    // The selection.
    g.setPen(Qt::black);
    for (TfrxComponent* c : D.Selection()) {
        // Bands get no handles; a selected band only gets a thicker outline above.
        if (dynamic_cast<TfrxBand*>(c))
            continue;
        const QRectF r(ToPixel(TfrxDesignerDoc::ObjectRect(*c).topLeft()), QSizeF(c->Width * FZoom, c->Height * FZoom));
        g.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
        g.setBrush(Qt::NoBrush);
        g.drawRect(r);
        // Same order as TfrxHandle: clockwise from the top-left corner.
        const QPointF pts[] = {r.topLeft(), QPointF(r.center().x(), r.top()), r.topRight(),
                               QPointF(r.right(), r.center().y()), r.bottomRight(),
                               QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
        g.setPen(Qt::white);
        // Handles are black only for a single selection, the only case in which HandleAt reports a
        // handle.
        g.setBrush(D.Selection().size() == 1 ? QColor(0, 0, 0) : QColor(120, 120, 120));
        for (const QPointF& pt : pts)
            g.drawRect(QRectF(pt.x() - HandlePx, pt.y() - HandlePx, 2 * HandlePx, 2 * HandlePx));
    }
    // Shown only once the press has passed the drag threshold.
    if ((FMode == TMode::Rubber || FMode == TMode::Insert) && FDragged) {
        g.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
        g.setBrush(QColor(0, 90, 200, 30));
        g.drawRect(QRectF(ToPixel(FStart), ToPixel(FCurrent)).normalized());
    }
}

// Bands are saved along with the selection because a moved band drags the bands below it, so
// Restore must put those back too.
void TfrxDesignerPage::Snapshot()
{
    FSnap.clear();
    for (TfrxBand* b : D.Page()->Bands())
        FSnap[b] = QRectF(b->Left, b->Top, b->Width, b->Height);
    for (TfrxComponent* c : D.Selection())
        FSnap[c] = QRectF(c->Left, c->Top, c->Width, c->Height);
}

void TfrxDesignerPage::Restore()
{
    for (auto& [c, r] : FSnap)
        c->SetBounds(r.left(), r.top(), r.width(), r.height());
}

void TfrxDesignerPage::UpdateCursor(QPointF Page)
{
    if (!FInsertClass.isEmpty()) {
        setCursor(Qt::CrossCursor);
        return;
    }
    // The handle tolerance is one pixel more than a handle's half side, converted to units by
    // dividing by the zoom.
    switch (D.HandleAt(Page, (HandlePx + 1) / FZoom)) {
    case TfrxHandle::TopLeft:
    case TfrxHandle::BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case TfrxHandle::TopRight:
    case TfrxHandle::BottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case TfrxHandle::Top:
    case TfrxHandle::Bottom:
        setCursor(Qt::SizeVerCursor);
        break;
    case TfrxHandle::Left:
    case TfrxHandle::Right:
        setCursor(Qt::SizeHorCursor);
        break;
    case TfrxHandle::None:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void TfrxDesignerPage::mousePressEvent(QMouseEvent* e)
{
    setFocus();
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF p = ToPage(e->position());
    FStart = FCurrent = p;
    FDragged = false;
    // Shift is remembered from the press because the release decides on it.
    FShift = e->modifiers() & Qt::ShiftModifier;
    FPressed = nullptr;
    // While a class is armed, a press only starts an insertion, whatever lies under it.
    if (!FInsertClass.isEmpty()) {
        FMode = TMode::Insert;
        return;
    }
    FHandle = D.HandleAt(p, (HandlePx + 1) / FZoom);
    if (FHandle != TfrxHandle::None) {
        FMode = TMode::Resize;
        // A handle is only found when exactly one object is selected, so front() is that object.
        FPressed = D.Selection().front();
        Snapshot();
        return;
    }
    TfrxComponent* hit = D.HitTest(p);
    if (hit && !dynamic_cast<TfrxBand*>(hit)) {
        // With Shift the hit is toggled, and if that removed it, the mode is None, so nothing
        // moves. Without Shift an already selected object keeps the group, so the whole group can
        // be dragged.
        if (FShift)
            D.Select(hit, true);
        else if (!D.IsSelected(hit))
            D.Select(hit, false);
        FPressed = hit;
        FMode = D.IsSelected(hit) ? TMode::Move : TMode::None;
        Snapshot();
        return;
    }
    // On a band or outside: a rubber band; a click alone selects the band.
    FPressed = hit;
    FMode = TMode::Rubber;
}

void TfrxDesignerPage::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF p = ToPage(e->position());
    // Reported in millimetres.
    emit PointerMoved(p / UnitsPerMm);
    // With no mode or no left button held, this is only hovering.
    if (FMode == TMode::None || !(e->buttons() & Qt::LeftButton)) {
        UpdateCursor(p);
        return;
    }
    FCurrent = p;
    // The threshold is measured in pixels from the press point, so it is the same at any zoom.
    if (!FDragged && QLineF(ToPixel(FStart), e->position()).length() < DragPx)
        return;
    FDragged = true;
    const QPointF d = FCurrent - FStart;
    switch (FMode) {
    case TMode::Move:
        // Rehome is off here; RehomeSelection runs once at the drop.
        Restore();
        D.MoveSelection(d.x(), d.y(), false);
        break;
    case TMode::Resize:
        Restore();
        D.ResizeObject(FPressed, FHandle, d.x(), d.y());
        break;
    default:
        break;
    }
    update();
}

void TfrxDesignerPage::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // The mode is read and cleared first, so moves after the release no longer drag.
    const TMode mode = FMode;
    FMode = TMode::None;
    FCurrent = ToPage(e->position());
    switch (mode) {
    case TMode::Insert: {
        const QPointF start = FStart;
        // The band is the one under the press point, even when the drag ends elsewhere.
        TfrxBand* band = D.BandAt(start);
        if (band) {
            const QPointF inBand(start.x() - band->Left, start.y() - band->Top);
            QSizeF size;
            QPointF topLeft = inBand;
            if (FDragged) {
                // Normalising lets the drag go in any direction. The rectangle's top-left is
                // turned into band coordinates, and its size replaces the class's default.
                const QRectF r = QRectF(FStart, FCurrent).normalized();
                topLeft = QPointF(r.left() - band->Left, r.top() - band->Top);
                size = r.size();
            }
            D.InsertObject(FInsertClass, band, topLeft, size);
        }
        // Insert mode ends after one object unless KeepInsertClass is set or Shift is held at the
        // release.
        if (!KeepInsertClass && !(e->modifiers() & Qt::ShiftModifier))
            SetInsertClass(QString());
        break;
    }
    case TMode::Rubber:
        if (FDragged)
            D.SelectRect(QRectF(FStart, FCurrent), FShift);
        else
            D.Select(FPressed, FShift && FPressed);
        break;
    case TMode::Move:
        if (FDragged)
            D.RehomeSelection();
        else if (!FShift && FPressed && D.Selection().size() > 1)
            D.Select(FPressed, false); // a click in a group picks one
        break;
    default:
        break;
    }
    // The snapshot is only valid for one gesture.
    FSnap.clear();
    FDragged = false;
    update();
}

void TfrxDesignerPage::mouseDoubleClickEvent(QMouseEvent* e)
{
    // Ignored while inserting. Otherwise it reports the object or band under the pointer.
    if (e->button() != Qt::LeftButton || !FInsertClass.isEmpty())
        return;
    TfrxComponent* hit = D.HitTest(ToPage(e->position()));
    if (hit)
        emit ObjectDoubleClicked(hit);
}

void TfrxDesignerPage::keyPressEvent(QKeyEvent* e)
{
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
    case Qt::Key_Left:
        // Shift turns the arrow keys from one-step moves into one-step resizes.
        D.Nudge(-1, 0, shift);
        break;
    case Qt::Key_Right:
        D.Nudge(1, 0, shift);
        break;
    case Qt::Key_Up:
        D.Nudge(0, -1, shift);
        break;
    case Qt::Key_Down:
        D.Nudge(0, 1, shift);
        break;
    case Qt::Key_Delete:
        D.DeleteSelection();
        break;
    case Qt::Key_Escape:
        // Escape first leaves insert mode; only a second press clears the selection.
        if (!FInsertClass.isEmpty())
            SetInsertClass(QString());
        else
            D.ClearSelection();
        break;
    default:
        // Keys not handled here go to QWidget without a repaint.
        QWidget::keyPressEvent(e);
        return;
    }
    update();
}

void TfrxDesignerPage::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasFormat(ClassMimeType()))
        e->acceptProposedAction();
}

void TfrxDesignerPage::dragMoveEvent(QDragMoveEvent* e)
{
    // Only the palette's format over a band is accepted, so a drop always lands on a band.
    if (e->mimeData()->hasFormat(ClassMimeType()) && D.BandAt(ToPage(e->position())))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TfrxDesignerPage::dropEvent(QDropEvent* e)
{
    const QString cls = QString::fromUtf8(e->mimeData()->data(ClassMimeType()));
    const QPointF p = ToPage(e->position());
    if (TfrxBand* band = D.BandAt(p)) {
        // No size is given, so the object gets its constructor's size or the default. The drop
        // point becomes its top-left in band coordinates.
        D.InsertObject(cls, band, QPointF(p.x() - band->Left, p.y() - band->Top));
        e->acceptProposedAction();
        setFocus();
        update();
    }
}

} // namespace frx
