#pragma once
// TLibraryForm: the colours of a yarn range. The designer ticks colours of the
// colour library, types the yarn name that goes with each colour's name and
// chooses whether it comes before or after it; one yarn is made per ticked
// colour.
#include <QDialog>
#include <QStyledItemDelegate>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolBar;
class QAction;

namespace yarn {

// What the last OK chose: the yarn name (as typed, blanks included), its place
// (0 before the colour name, 1 after), one tick per library colour, and the
// number of library colours.
extern std::string RangeYarnName;
extern int32_t RangeNamePosition;
extern std::vector<bool> RangeSelection;
extern int32_t RangeColorCount;

// The name of a range yarn's file in YarnFolder: Prefix and ColorName joined
// by a blank in the order of Position (0: prefix first), blanks at the right
// trimmed, then ".fil". Slashes and control characters become "_"; "" for an
// empty name, "." or "..", or one that would not lie in YarnFolder.
std::string RangeYarnFileName(const std::string& YarnFolder, const std::string& Prefix,
                              const std::string& ColorName, int32_t Position);

// The difference to the printer's reproduction as the list shows it: rounded
// to two decimals, then written with two significant digits (" dE 3.5").
std::string RangeDeltaEText(double DeltaE);
// 0 the list's own colour, 1 purple (above 2 up to 5), 2 red (above 5).
int RangeDeltaEColor(double DeltaE);

// Swatch, gamut mark, name and difference of one library colour.
class TRangeColorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class TLibraryForm : public QDialog {
public:
    explicit TLibraryForm(QWidget* parent = nullptr);
    // The name from RangeYarnName; one unticked item per library colour.
    void FormCreate();
    // The four range variables take the dialog's state, then it closes.
    void OKClick();
    void CheckAll(bool Checked);
    void InvertSelection();

    QLineEdit* yarnname = nullptr;
    QButtonGroup* RG = nullptr;
    QRadioButton* RGBefore = nullptr;
    QRadioButton* RGAfter = nullptr;
    QListWidget* ColorList = nullptr;
    QToolBar* Toolbar = nullptr;
    QAction* ActSelectAll = nullptr;
    QAction* ActDeselectAll = nullptr;
    QAction* ActInvert = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

// Shows the dialog; tests answer it instead.
extern std::function<int(TLibraryForm&)> LibraryFormExec;

} // namespace yarn
