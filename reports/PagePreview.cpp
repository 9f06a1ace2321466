/*
 * Draws a scaled picture of a page in millimetres and turns mouse positions on it back into
 * millimetres. SetPage stores the page size and both sets of margins but does not refit.
 * FitWholePage computes scale_ and pageRect_, which paintEvent, PageCoordinates and WidgetPosition
 * all share, so it has to run after the page size changes. Presses and moves inside pageRect_
 * reach the page callbacks in millimetres, and every release calls OnPageMouseUp. The orientation
 * picker is a pair of exclusive checkable buttons with drawn sheet icons, whose clicks go to
 * optional callbacks.
 */
#include "reports/PagePreview.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace reports {

TPagePreview::TPagePreview(QWidget* parent) : QWidget(parent)
{
    setObjectName("GmPreview1");
    setFixedSize(PreviewSize, PreviewSize);
    // Tracking lets moves without a pressed button reach mouseMoveEvent, which OnPageMouseMove and
    // OnMouseMove rely on.
    setMouseTracking(true);
    // paintEvent fills the whole widget first, so Qt may skip erasing the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Fits the default 210 × 297 page at construction.
    FitWholePage();
}

void TPagePreview::SetPage(const QSizeF& PageSize, const QMarginsF& Margins, const QMarginsF& Unprintable)
{
    page_ = PageSize;
    margins_ = Margins;
    unprintable_ = Unprintable;
    update();
}

void TPagePreview::FitWholePage()
{
    // 297 − 16 leaves 281 pixels of room. A 210 × 297 page gets a scale of 281/297 ≈ 0.946 px/mm
    // and is drawn 198.7 × 281 pixels at x ≈ 49.1, y = 8.
    const double room = PreviewSize - 2.0 * PageGap;
    // A zero or negative size leaves pageRect_ empty. paintEvent then draws only the grey
    // background, and no mouse position hits the page.
    if (page_.width() <= 0 || page_.height() <= 0) {
        scale_ = 1;
        pageRect_ = QRectF();
    } else {
        scale_ = std::min(room / page_.width(), room / page_.height());
        const double w = page_.width() * scale_, h = page_.height() * scale_;
        pageRect_ = QRectF((PreviewSize - w) / 2, (PreviewSize - h) / 2, w, h);
    }
    update();
}

void TPagePreview::ClearPage()
{
    hasRect_ = false;
    update();
}

void TPagePreview::DrawRectangle(long double X1, long double Y1, long double X2, long double Y2)
{
    // The corners are sorted, so rect_ always has a non-negative width and height.
    rect_ = QRectF(QPointF(double(std::min(X1, X2)), double(std::min(Y1, Y2))),
                   QPointF(double(std::max(X1, X2)), double(std::max(Y1, Y2))));
    hasRect_ = true;
    update();
}

void TPagePreview::PageCoordinates(const QPointF& Pos, long double& X, long double& Y) const
{
    // Pixels are divided by the scale and rounded to hundredths: at 0.946 px/mm, 100 pixels give
    // 105.69 mm.
    auto hundredths = [this](double pixels) { return static_cast<long double>(std::lrint(pixels / scale_ * 100)) / 100; };
    X = hundredths(Pos.x() - pageRect_.left());
    Y = hundredths(Pos.y() - pageRect_.top());
}

QPointF TPagePreview::WidgetPosition(double X, double Y) const
{
    return {pageRect_.left() + X * scale_, pageRect_.top() + Y * scale_};
}

void TPagePreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Covers the whole widget, as the opaque-paint attribute requires.
    p.fillRect(rect(), QColor(128, 128, 128));
    if (pageRect_.isEmpty())
        return;
    // A dark shadow offset 3 pixels down and right.
    p.fillRect(pageRect_.translated(3, 3), QColor(64, 64, 64));
    p.fillRect(pageRect_, Qt::white);

    // Lines across the whole page at the given distances from its edges.
    auto marginLines = [&](const QMarginsF& m, const QColor& colour) {
        QPen pen(colour, 1, Qt::DotLine);
        p.setPen(pen);
        const double left = pageRect_.left() + m.left() * scale_;
        const double right = pageRect_.right() - m.right() * scale_;
        const double top = pageRect_.top() + m.top() * scale_;
        const double bottom = pageRect_.bottom() - m.bottom() * scale_;
        p.drawLine(QPointF(left, pageRect_.top()), QPointF(left, pageRect_.bottom()));
        p.drawLine(QPointF(right, pageRect_.top()), QPointF(right, pageRect_.bottom()));
        p.drawLine(QPointF(pageRect_.left(), top), QPointF(pageRect_.right(), top));
        p.drawLine(QPointF(pageRect_.left(), bottom), QPointF(pageRect_.right(), bottom));
    };
    // The unprintable lines are skipped when all four margins are zero. The layout margins are
    // always drawn, so zero margins put their lines on the page edges.
    if (!unprintable_.isNull())
        marginLines(unprintable_, QColor(192, 192, 192)); // silver
    marginLines(margins_, QColor(0, 0, 128));               // navy

    if (hasRect_) {
        const QRectF r(WidgetPosition(rect_.left(), rect_.top()), WidgetPosition(rect_.right(), rect_.bottom()));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::red);
        // At least one pixel, so that a thin area still shows.
        p.drawRect(r.width() < 1 || r.height() < 1 ? r.adjusted(0, 0, std::max(0.0, 1 - r.width()),
                                                                 std::max(0.0, 1 - r.height()))
                                                   : r);
    }
}

void TPagePreview::mousePressEvent(QMouseEvent* e)
{
    // Presses off the page are dropped without any callback.
    if (!pageRect_.contains(e->position()))
        return;
    long double x, y;
    PageCoordinates(e->position(), x, y);
    if (OnPageMouseDown)
        OnPageMouseDown(e->buttons(), x, y);
}

void TPagePreview::mouseMoveEvent(QMouseEvent* e)
{
    if (pageRect_.contains(e->position())) {
        long double x, y;
        PageCoordinates(e->position(), x, y);
        if (OnPageMouseMove)
            OnPageMouseMove(e->buttons(), x, y);
    } else if (OnMouseMove) {
        OnMouseMove();
    }
}

void TPagePreview::mouseReleaseEvent(QMouseEvent*)
{
    // Every release ends a drag, also one released off the page.
    if (OnPageMouseUp)
        OnPageMouseUp();
}

// ---- the orientation picker ------------------------------------------------------------

namespace {

// A sheet with a few lines of text, upright or lying.
QIcon SheetIcon(bool landscape)
{
    // A 32-pixel transparent square holding a sheet with a folded corner of 6 units.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet = landscape ? QRectF(2.5, 7.5, 27, 19) : QRectF(7.5, 2.5, 19, 27);
    QPainterPath path;
    const double fold = 6;
    path.moveTo(sheet.topLeft());
    path.lineTo(sheet.right() - fold, sheet.top());
    path.lineTo(sheet.right(), sheet.top() + fold);
    path.lineTo(sheet.bottomRight());
    path.lineTo(sheet.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.drawLine(QPointF(sheet.right() - fold, sheet.top()), QPointF(sheet.right() - fold, sheet.top() + fold));
    p.drawLine(QPointF(sheet.right() - fold, sheet.top() + fold), QPointF(sheet.right(), sheet.top() + fold));
    p.setPen(QPen(QColor(0, 0, 128), 1.5));
    // Text lines every 4 units, starting 3 below the fold and stopping 2 above the bottom.
    for (double y = sheet.top() + fold + 3; y < sheet.bottom() - 2; y += 4)
        p.drawLine(QPointF(sheet.left() + 3, y), QPointF(sheet.right() - 3, y));
    return QIcon(pm);
}

} // namespace

TOrientationPicker::TOrientationPicker(QWidget* parent) : QWidget(parent)
{
    setObjectName("GmOrientationImage1");
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    // Exclusive, so exactly one button stays checked; portrait is checked at the start.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    auto make = [&](bool landscape, const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setIcon(SheetIcon(landscape));
        b->setIconSize(QSize(32, 32));
        b->setCheckable(true);
        b->setAutoRaise(true);
        group->addButton(b);
        h->addWidget(b);
        return b;
    };
    PortraitButton = make(false, "PortraitButton");
    LandscapeButton = make(true, "LandscapeButton");
    h->addStretch();
    PortraitButton->setChecked(true);
    // clicked comes only from the user, not from setChecked, so SetLandscape never triggers these
    // callbacks.
    QObject::connect(PortraitButton, &QToolButton::clicked, this, [this] {
        if (OnClickPortrait)
            OnClickPortrait();
    });
    QObject::connect(LandscapeButton, &QToolButton::clicked, this, [this] {
        if (OnClickLandscape)
            OnClickLandscape();
    });
}

void TOrientationPicker::SetLandscape(bool Landscape) { (Landscape ? LandscapeButton : PortraitButton)->setChecked(true); }

// Reads the button state, so it follows the user's clicks as well as SetLandscape.
bool TOrientationPicker::Landscape() const { return LandscapeButton->isChecked(); }

} // namespace reports
