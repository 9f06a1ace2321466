/*
 * Small Qt widgets for the colour picker, plus the conversion between packed colours and QColor.
 * The panel, ramp, gamut indicator and chart box each store what they show and repaint it when it
 * changes. The chart box passes mouse positions out through its callbacks, and the thumbnail
 * delegate hands each row's drawing to a supplied function.
 */
#include "colourtools/PickerWidgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace colourtools {

// Packed colours keep red in the lowest byte, green in the next and blue in the third, so 0x0000FF
// is pure red. Any bits above those 24 are ignored.
QColor ToQColor(uint32_t Color) { return QColor(int(Color & 0xFF), int((Color >> 8) & 0xFF), int((Color >> 16) & 0xFF)); }

uint32_t FromQColor(const QColor& Color)
{
    // Alpha is dropped, so a round trip keeps only the three 8-bit channels.
    return uint32_t(Color.red()) | (uint32_t(Color.green()) << 8) | (uint32_t(Color.blue()) << 16);
}

// ---- colour panel -----------------------------------------------------------------------

TColorPanel::TColorPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setMinimumSize(40, 24);
}

void TColorPanel::SetColor(uint32_t Color)
{
    // An unchanged colour skips the repaint.
    if (color_ == Color)
        return;
    color_ = Color;
    update();
}

void TColorPanel::SetCaption(const QString& Caption)
{
    caption_ = Caption;
    update();
}

void TColorPanel::SetFontColor(uint32_t Color)
{
    fontColor_ = Color;
    // Once set, the caption uses this pen colour instead of the automatic black or white choice.
    hasFontColor_ = true;
    update();
}

void TColorPanel::paintEvent(QPaintEvent* event)
{
    {
        // The painter lives in its own scope so that it is destroyed before QFrame::paintEvent
        // opens another painter on the same widget and draws the sunken frame over the fill.
        QPainter p(this);
        const QColor c = ToQColor(color_);
        p.fillRect(contentsRect(), c);
        if (!caption_.isEmpty()) {
            // The caption stays legible on light and dark colours.
            if (hasFontColor_)
                p.setPen(ToQColor(fontColor_));
            else
                p.setPen(c.lightness() > 140 ? Qt::black : Qt::white);
            p.drawText(contentsRect(), Qt::AlignCenter, caption_);
        }
    }
    QFrame::paintEvent(event);
}

// ---- ramp -------------------------------------------------------------------------------------

TRampBox::TRampBox(QWidget* parent) : QWidget(parent) { setFixedSize(256, 24); }

void TRampBox::SetColors(const std::array<uint32_t, 256>& Colors)
{
    colors_ = Colors;
    update();
}

void TRampBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // One column one pixel wide per entry, so the fixed 256-pixel width shows all 256 colours.
    for (int x = 0; x < 256; ++x)
        p.fillRect(x, 0, 1, 24, ToQColor(colors_[size_t(x)]));
}

// ---- gamut indicator --------------------------------------------------------------------

QPixmap GamutImage(int Index)
{
    // Index 0 draws a screen and any other value draws a printer. The half-pixel coordinates put
    // the 1-pixel pen on whole pixels.
    QPixmap pm(22, 21);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor outline(60, 60, 60);
    if (Index == 0) {
        // A screen: bezel, glass with a warning stripe, foot.
        p.setPen(QPen(outline, 1));
        p.setBrush(QColor(200, 205, 215));
        p.drawRoundedRect(QRectF(1.5, 1.5, 19, 13), 1.5, 1.5);
        p.setBrush(QColor(70, 110, 190));
        p.drawRect(QRectF(3.5, 3.5, 15, 9));
        p.setBrush(outline);
        p.drawRect(QRectF(9.5, 15.5, 3, 2));
        p.drawRect(QRectF(6.5, 17.5, 9, 1.5));
    } else {
        // A printer: paper in, body, paper out.
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 1.5, 11, 6));
        p.setBrush(QColor(190, 190, 195));
        p.drawRoundedRect(QRectF(1.5, 6.5, 19, 8), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 12.5, 11, 7));
        p.setBrush(QColor(0, 170, 0));
        p.drawEllipse(QRectF(16, 8.5, 2.5, 2.5));
    }
    // Out of gamut: a red warning corner.
    QPainterPath mark;
    // The red corner is drawn on both icons, in the bottom right triangle.
    mark.moveTo(14, 20.5);
    mark.lineTo(21.5, 20.5);
    mark.lineTo(21.5, 13);
    mark.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 0, 0));
    p.drawPath(mark);
    return pm;
}

TGamutPanel::TGamutPanel(QWidget* parent) : QWidget(parent) { setFixedSize(46, 21); }

void TGamutPanel::SetOutOfGamut(bool Printer, bool Display)
{
    // Repainting only when a flag changes avoids redrawing both pixmaps on every update.
    if (printer_ == Printer && display_ == Display)
        return;
    printer_ = Printer;
    display_ = Display;
    update();
}

void TGamutPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The window colour is filled first, so an icon whose flag was cleared disappears.
    p.fillRect(rect(), palette().color(QPalette::Window));
    // The printer icon sits at x 0 and the screen icon at x 24, two 22-pixel images with a 2-pixel
    // gap in the 46-pixel width.
    if (printer_)
        p.drawPixmap(0, 0, GamutImage(1));
    if (display_)
        p.drawPixmap(24, 0, GamutImage(0));
}

// ---- chart paint box ----------------------------------------------------------------------

TPaintBook::TPaintBook(QWidget* parent) : QWidget(parent)
{
    setFixedSize(240, 240);
    // Tracking reports movement even with no button held, so OnMouseMove follows the hovering
    // pointer.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

void TPaintBook::SetPicture(const QImage& Picture)
{
    picture_ = Picture;
    update();
}

void TPaintBook::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (picture_.isNull())
        p.fillRect(rect(), palette().color(QPalette::Window));
    else
        p.drawImage(0, 0, picture_);
}

void TPaintBook::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        OnMouseMove(int(event->position().x()), int(event->position().y()));
}

void TPaintBook::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left-button release reaches OnMouseUp.
    if (event->button() == Qt::LeftButton && OnMouseUp)
        OnMouseUp(int(event->position().x()), int(event->position().y()));
}

// ---- page list thumbnails ------------------------------------------------------------------

TChartThumbnailDelegate::TChartThumbnailDelegate(std::function<void(QPainter&, const QRect&, int)> Draw,
                                                 QObject* parent)
    : QStyledItemDelegate(parent), draw_(std::move(Draw))
{
}

void TChartThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    // Save and restore keep the pen and fill from leaking into the view's painting of other rows.
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
    painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    // The callback gets the row, so it must map rows to pages itself. Without one, only the
    // background is drawn.
    if (draw_)
        draw_(*painter, option.rect, index.row());
    painter->restore();
}

// Every row gets the same 70 x 62 cell, whatever the option or index.
QSize TChartThumbnailDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return {70, 62}; }

} // namespace colourtools
