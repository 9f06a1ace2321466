/*
 * Turns library colours into screen swatches and drag data. LibraryLabBytes converts a library
 * colour's L, a and b to clamped bytes, and LabBytesToScreen maps those bytes through the display
 * profile or sRGB to $00BBGGRR. The delegate paints each row's name over that swatch. A drag from
 * the list first fills the shared DragLab, DragColorRGB and PickerColorName through PrepareDrag,
 * then carries the same Lab bytes and name as MIME data that ReadLibraryColorMime unpacks on the
 * drop side. Rows are looked up in data::ColorLibrary by row index, so the list's order must
 * follow the library's order.
 */
#include "yarn/ColorListBox.h"

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "colour/LabSRGB.h"
#include "data/LabChart.h"
#include "data/Utils.h"
#include "data/YarnModel.h"
#include "resources/Cursors.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <stdexcept>

namespace yarn {

// Filled by PrepareDrag at the start of each drag from the list.
std::array<uint8_t, 3> DragLab{};
uint32_t DragColorRGB = 0;

namespace {
// Clamps before narrowing, so out-of-range values such as 300 or -5 become 255 or 0 instead of
// wrapping.
uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

// Returns null for a negative index, such as a currentRow of -1 when no row is current, or for an
// index past the library's end.
const colour::TColorLib* LibraryColor(int Index)
{
    if (Index < 0 || static_cast<size_t>(Index) >= data::ColorLibrary.size())
        return nullptr;
    return data::ColorLibrary[size_t(Index)].get();
}

// Red is the low byte and blue is bits 16 to 23, the same packing LabBytesToScreen uses.
QColor ScreenColor(uint32_t rgb) { return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)); }
} // namespace

std::array<uint8_t, 3> LibraryLabBytes(const colour::TColorLib& Color)
{
    return {ClampByte(data::PercentToByte(Color.L)), ClampByte(data::ABToByte(Color.A)),
            ClampByte(data::ABToByte(Color.B))};
}

uint32_t LabBytesToScreen(const std::array<uint8_t, 3>& Lab, const colour::TCMProfile* Profile)
{
    uint8_t r = 0, g = 0, b = 0;
    if (Profile)
        Profile->LabBytesToRGB(Lab[0], Lab[1], Lab[2], r, g, b);
    else
        colour::LabBytesToSRGB(Lab[0], Lab[1], Lab[2], r, g, b);
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}

QMimeData* MakeLibraryColorMime(const std::array<uint8_t, 3>& Lab, const std::string& Name)
{
    // Exactly three Lab bytes come first, then the name bytes with no length or terminator. The
    // reader takes everything after byte 3 as the name.
    QByteArray bytes(reinterpret_cast<const char*>(Lab.data()), 3);
    bytes.append(Name.data(), static_cast<qsizetype>(Name.size()));
    auto* mime = new QMimeData;
    mime->setData(LibraryColorMimeType, bytes);
    return mime;
}

bool ReadLibraryColorMime(const QMimeData* Data, std::array<uint8_t, 3>& Lab, std::string& Name)
{
    if (!Data || !Data->hasFormat(LibraryColorMimeType))
        return false;
    const QByteArray bytes = Data->data(LibraryColorMimeType);
    // A payload of exactly three bytes is accepted and gives an empty name.
    if (bytes.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i)
        Lab[size_t(i)] = static_cast<uint8_t>(bytes[i]);
    // The name as far as it is valid UTF-8.
    Name = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3).toStdString();
    return true;
}

// ---- drawing ------------------------------------------------------------------------------

void TColorListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, option.palette.window());
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(selected ? Qt::red : Qt::blue);
    const QFontMetrics fm(option.font);
    painter->setFont(option.font);
    painter->drawText(QPoint(r.left() + 2, r.top() + 2 + fm.ascent()), index.data().toString());
    if (const colour::TColorLib* c = LibraryColor(index.row())) {
        // The swatch starts 16 pixels below the row top, lower when the font is taller than 14.
        // For a font height of 16 the row is 42 high and the swatch runs from top+18 to top+39.
        // When the row is too small the swatch rectangle is invalid and nothing is painted.
        const QRect swatch(QPoint(r.left() + 2, r.top() + 16 + std::max(0, fm.height() - 14)),
                           QPoint(r.right() - 4, r.bottom() - 2));
        if (swatch.isValid())
            painter->fillRect(swatch, ScreenColor(LabBytesToScreen(LibraryLabBytes(*c), YarnDisplayProfile)));
    }
    painter->restore();
}

QSize TColorListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // The height is the font height, at least 14, plus 26, leaving room for the name line and the
    // swatch below it.
    s.setHeight(std::max(option.fontMetrics.height(), 14) + 26);
    return s;
}

// ---- the list -----------------------------------------------------------------------------

TColorListBox::TColorListBox(QWidget* parent) : QListWidget(parent)
{
    setObjectName("ColorListBox");
    setItemDelegate(new TColorListDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

void TColorListBox::SetColors(const std::vector<std::string>& Names)
{
    clear();
    for (const auto& n : Names)
        addItem(QString::fromStdString(n));
}

bool TColorListBox::PrepareDrag(int Index)
{
    const colour::TColorLib* c = LibraryColor(Index);
    if (!c)
        return false;
    DragLab = LibraryLabBytes(*c);
    DragColorRGB = LabBytesToScreen(DragLab, YarnDisplayProfile);
    // The name goes both into PickerColorName and, through mouseMoveEvent, into the MIME data.
    PickerColorName = c->Name;
    // A failure to build the cursor is swallowed, so PrepareDrag still returns true and the drag
    // goes ahead.
    try {
        data::MakeColorDragCursor(DragColorRGB);
    } catch (const std::exception&) {
        // Without its picture the drag shows the desktop's own cursor.
    }
    return true;
}

void TColorListBox::mousePressEvent(QMouseEvent* e)
{
    QListWidget::mousePressEvent(e);
    // Only a left press arms a drag. pressPos_ is the start point for the threshold test.
    pressed_ = e->button() == Qt::LeftButton;
    pressPos_ = e->position().toPoint();
}

void TColorListBox::mouseReleaseEvent(QMouseEvent* e)
{
    pressed_ = false;
    QListWidget::mouseReleaseEvent(e);
}

void TColorListBox::mouseMoveEvent(QMouseEvent* e)
{
    // The base class keeps the move until the Manhattan distance reaches DragThreshold. A move of
    // 4 right and 5 down (9) stays a normal move; at 10 the drag starts.
    if (!pressed_ || !(e->buttons() & Qt::LeftButton) ||
        (e->position().toPoint() - pressPos_).manhattanLength() < DragThreshold) {
        QListWidget::mouseMoveEvent(e);
        return;
    }
    // Disarms first, so one press starts at most one drag.
    pressed_ = false;
    const int index = currentRow();
    if (!PrepareDrag(index))
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeLibraryColorMime(DragLab, PickerColorName));
    if (resources::HasScreenCursor(999)) {
        const QCursor cursor = resources::ScreenCursor(999);
        drag->setDragCursor(cursor.pixmap(), Qt::CopyAction);
    }
    // exec runs until the drop or the cancel, and it offers only a copy.
    drag->exec(Qt::CopyAction);
}

} // namespace yarn
