#pragma once
// ColorListBox: the colours of the open colour library, each drawn as its name
// over a swatch of its screen colour. A library colour is dragged from here
// onto a colour slot of the main window's colour grid (and onto the slub and
// space-dye wizards' sections); the drag carries the colour's Lab bytes and
// name in a MIME type of our own, so that only this list feeds those drops.
#include <QListWidget>
#include <QStyledItemDelegate>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QMimeData;

namespace colour {
class TColorLib;
class TCMProfile;
} // namespace colour

namespace yarn {

// The colour of the drag in progress: its Lab bytes (L8, a8, b8) and its
// screen colour ($00BBGGRR). The name goes into PickerColorName.
extern std::array<uint8_t, 3> DragLab;
extern uint32_t DragColorRGB;

// A library colour's Lab bytes: L8 = round(L x 2.55), a8 = round(a + 128),
// b8 = round(b + 128), each clamped to a byte.
std::array<uint8_t, 3> LibraryLabBytes(const colour::TColorLib& Color);
// Lab bytes on the screen ($00BBGGRR), through Profile when there is one and
// through sRGB otherwise.
uint32_t LabBytesToScreen(const std::array<uint8_t, 3>& Lab, const colour::TCMProfile* Profile);

// The drag's data: the three Lab bytes, then the name in UTF-8.
inline constexpr const char* LibraryColorMimeType = "application/x-vexo-library-colour";
QMimeData* MakeLibraryColorMime(const std::array<uint8_t, 3>& Lab, const std::string& Name);
// False for any other data (another MIME type, fewer than three bytes).
bool ReadLibraryColorMime(const QMimeData* Data, std::array<uint8_t, 3>& Lab, std::string& Name);

// Name in red when selected, blue otherwise; below it the colour's swatch.
class TColorListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TColorListBox : public QListWidget {
public:
    explicit TColorListBox(QWidget* parent);
    // Empties the list and adds one item per name.
    void SetColors(const std::vector<std::string>& Names);
    // The drag state for library colour Index (DragLab, DragColorRGB,
    // PickerColorName, drag cursor 999); false when Index is no library index.
    static bool PrepareDrag(int Index);
    // Pixels the mouse moves with the button down before a drag starts.
    static constexpr int DragThreshold = 10;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QPoint pressPos_;
    bool pressed_ = false;
};

} // namespace yarn
