// The yarn-range dialog: ticks over the colour library, the yarn name and its
// place beside each colour's name.

#include "yarn/libF.h"

#include "colour/CMProfile.h"
#include "colour/ColorLib.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "data/YarnUnit.h"
#include "platform/ClassicTypes.h"
#include "resources/Messages.h"
#include "yarn/ColorListBox.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

namespace yarn {

std::string RangeYarnName;
int32_t RangeNamePosition = 0;
std::vector<bool> RangeSelection;
int32_t RangeColorCount = 0;

// The default runs the dialog modally and returns QDialog::exec's result: Accepted after OKClick
// has stored the range variables, Rejected on Cancel, which leaves them as they were.
std::function<int(TLibraryForm&)> LibraryFormExec = [](TLibraryForm& f) { return f.exec(); };

namespace {

QString Text(const char* id) { return QString::fromStdString(resources::MessageText("libF", id)); }

// Each list item stores its library index under this role, and the delegate paints the colour at
// that index rather than at the item's row.
constexpr int IndexRole = Qt::UserRole + 1;

} // namespace

std::string RangeYarnFileName(const std::string& YarnFolder, const std::string& Prefix,
                              const std::string& ColorName, int32_t Position)
{
    // Any Position other than 0 puts the prefix after the colour name; e.g. "Merino" and "Red"
    // give "Merino Red" for 0 and "Red Merino" for 1.
    std::string name = Position == 0 ? Prefix + " " + ColorName : ColorName + " " + Prefix;
    // Blanks and control characters at the right go, as a right trim does.
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ')
        name.pop_back();
    // One name in the folder: no separator, no control character.
    for (char& c : name)
        if (c == '/' || static_cast<unsigned char>(c) < ' ' || c == '\x7F')
            c = '_';
    if (name.empty() || name == "." || name == "..")
        return {};
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(YarnFolder).lexically_normal();
    // The name has no '/' left, so normally the file lies directly in the folder; any file whose
    // normalised parent is not the folder gives "".
    const fs::path file = (folder / (name + ".fil")).lexically_normal();
    if (file.parent_path() != folder && file.parent_path() != folder.parent_path() / folder.filename())
        return {};
    return file.string();
}

std::string RangeDeltaEText(double DeltaE)
{
    if (!std::isfinite(DeltaE))
        return " dE ?";
    // Two decimals first, then two significant digits, the last one rounded
    // half away from zero on the decimal digits.
    const long double cents = std::nearbyint(static_cast<long double>(DeltaE) * 100.0L);
    // The sign is kept apart and the digit work below runs on the magnitude, so -3.456 prints as "
    // dE -3.5".
    const bool negative = cents < 0;
    // Clamping at 10^18 hundredths keeps the cast within uint64_t; any larger difference prints as
    // "1E16".
    uint64_t n = static_cast<uint64_t>(std::fabs(cents) > 1e18L ? 1e18L : std::fabs(cents));
    // Differences below 0.005 round to 0 hundredths and print as " dE 0".
    if (n == 0)
        return " dE 0";
    // n = digits x 10^-2; keep the two leading digits.
    int digits = 0;
    for (uint64_t v = n; v; v /= 10)
        ++digits;
    int drop = digits - 2;
    uint64_t lead = n;
    if (drop > 0) {
        uint64_t p = 1;
        for (int i = 0; i < drop; ++i)
            p *= 10;
        // Rounds half up on the dropped digits, e.g. 346 with drop 1 gives (346 + 5) / 10 = 35.
        lead = (n + p / 2) / p;
        // E.g. 99.6 gives 9960 and (9960 + 50) / 100 = 100, so lead becomes 10 with drop 3,
        // printed "1E2".
        if (lead >= 100) { // 99.5 rounds to 100
            lead /= 10;
            ++drop;
        }
    } else {
        drop = 0;
    }
    // The value is lead x 10^(drop - 2); its decimal exponent.
    const int leadDigits = lead >= 10 ? 2 : 1;
    // Decimal exponent of the leading digit: for 3.456, lead 35 and drop 1 give 2 - 1 + 1 - 2 = 0.
    const int exponent = leadDigits - 1 + drop - 2;
    std::string mant = std::to_string(lead);
    std::string out;
    // E.g. 123.4 gives lead 12, exponent 2, and prints "1.2E2"; a second digit of 0 is left out.
    if (exponent >= 2) {
        // More digits left of the point than the precision: scientific.
        std::string m = mant.substr(0, 1);
        if (mant.size() > 1 && mant[1] != '0')
            m += "." + mant.substr(1);
        out = m + "E" + std::to_string(exponent);
    } else {
        // Fixed: lead x 10^(drop - 2), trailing zeros dropped.
        const int scale = 2 - drop; // decimals in lead
        std::string s = mant;
        if (scale > 0) {
            // Pads small values so a digit stands before the point: 0.04 gives "4", then "004",
            // then "0.04".
            if (static_cast<int>(s.size()) <= scale)
                s = std::string(size_t(scale - int(s.size()) + 1), '0') + s;
            s.insert(s.size() - size_t(scale), ".");
            while (s.back() == '0')
                s.pop_back();
            if (s.back() == '.')
                s.pop_back();
        } else {
            s += std::string(size_t(-scale), '0');
        }
        out = s;
    }
    return std::string(" dE ") + (negative ? "-" : "") + out;
}

int RangeDeltaEColor(double DeltaE)
{
    // A NaN fails both tests and gets 0; exactly 5 gives 1 and exactly 2 gives 0.
    if (DeltaE > 5)
        return 2;
    if (DeltaE > 2)
        return 1;
    return 0;
}

// ---- the list's items -------------------------------------------------------------

void TRangeColorDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem o(option);
    // The copy is filled from the index so the style sees the item's check state and selection.
    initStyleOption(&o, index);
    // The check box and the selection as the style draws them, without text.
    o.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &o, p, widget);
    const QRect r = option.rect;
    const int i = index.data(IndexRole).toInt();
    // Rows whose stored index is out of range or points to an empty library entry keep only the
    // style's background and check box.
    if (i < 0 || size_t(i) >= data::ColorLibrary.size() || !data::ColorLibrary[size_t(i)])
        return;
    const colour::TColorLib& c = *data::ColorLibrary[size_t(i)];
    const std::array<uint8_t, 3> lab = LibraryLabBytes(c);
    const uint32_t screen = LabBytesToScreen(lab, YarnDisplayProfile);
    // Right and bottom as edges (one past the last pixel).
    const int right = r.left() + r.width(), bottom = r.top() + r.height();
    p->save();
    // The swatch is 42 px wide and ends 4 px before the right edge; its height is clamped at 0 for
    // rows shorter than 4 px. The packed screen value holds red in its low byte, then green, then
    // blue.
    p->fillRect(QRect(right - 46, r.top() + 2, 42, std::max(0, bottom - 2 - (r.top() + 2))),
                QColor(int(screen & 0xFF), int((screen >> 8) & 0xFF), int((screen >> 16) & 0xFF)));
    const QColor textColour = option.state & QStyle::State_Selected ? option.palette.highlightedText().color()
                                                                     : option.palette.text().color();
    const colour::TCMProfile* printer = data::PrinterProfile;
    const float L = float(c.L), a = float(c.A), b = float(c.B);
    // The red 2x2 mark sits just left of the swatch and appears only when a printer profile exists
    // and cannot reproduce the colour.
    if (printer && !printer->IsReproducible(L, a, b))
        p->fillRect(QRect(right - 50, r.top() + 7, 2, 2), Qt::red);
    // The name after the check box, which the style has placed.
    const QRect check = option.widget && option.widget->style()
                            ? option.widget->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o,
                                                                     option.widget)
                            : QRect(r.topLeft(), QSize(0, 0));
    p->setPen(textColour);
    const int nameLeft = std::max(r.left() + 2, check.right() + 4);
    // The name ends 100 px before the right edge, leaving 54 px for the difference text and the
    // rest for the swatch.
    p->drawText(QRect(nameLeft, r.top(), std::max(0, right - 100 - nameLeft), r.height()),
                Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(c.Name));
    if (printer) {
        const double dE = printer->DeltaE2000ToReproduced(L, a, b);
        const int kind = RangeDeltaEColor(dE);
        // Kind 1 is drawn in purple, kind 2 in red, and kind 0 in the ordinary or highlighted text
        // colour.
        p->setPen(kind == 2 ? QColor(Qt::red) : kind == 1 ? QColor(128, 0, 128) : textColour);
        p->drawText(QRect(right - 100, r.top(), 54, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    QString::fromStdString(RangeDeltaEText(dE)));
    }
    // Restores the pen and other painter state saved before the custom drawing.
    p->restore();
}

QSize TRangeColorDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // A height of at least 20 px leaves the swatch at least 16 px tall.
    s.setHeight(std::max(s.height(), 20));
    return s;
}

// ---- the dialog -------------------------------------------------------------------

TLibraryForm::TLibraryForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("LibraryForm");
    setWindowTitle(Text("CAPTION"));
    auto* v = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(Text("YARN_NAME"), this));
    yarnname = new QLineEdit(this);
    yarnname->setObjectName("yarnname");
    nameRow->addWidget(yarnname, 1);
    v->addLayout(nameRow);

    auto* box = new QGroupBox(Text("POSITION"), this);
    auto* bl = new QHBoxLayout(box);
    RG = new QButtonGroup(this);
    RGBefore = new QRadioButton(Text("BEFORE"), box);
    RGAfter = new QRadioButton(Text("AFTER"), box);
    RG->addButton(RGBefore, 0);
    // The ids 0 and 1 are the values OKClick turns into RangeNamePosition.
    RG->addButton(RGAfter, 1);
    RGBefore->setChecked(true);
    bl->addWidget(RGBefore);
    bl->addWidget(RGAfter);
    v->addWidget(box);

    Toolbar = new QToolBar(this);
    ActSelectAll = Toolbar->addAction(Text("SELECT_ALL"));
    ActDeselectAll = Toolbar->addAction(Text("DESELECT_ALL"));
    ActInvert = Toolbar->addAction(Text("INVERT"));
    v->addWidget(Toolbar);
    QObject::connect(ActSelectAll, &QAction::triggered, this, [this] { CheckAll(true); });
    QObject::connect(ActDeselectAll, &QAction::triggered, this, [this] { CheckAll(false); });
    QObject::connect(ActInvert, &QAction::triggered, this, [this] { InvertSelection(); });

    ColorList = new QListWidget(this);
    ColorList->setObjectName("ColorList");
    ColorList->setItemDelegate(new TRangeColorDelegate(ColorList));
    ColorList->setMinimumSize(420, 320);
    v->addWidget(ColorList, 1);

    auto* buttons = new QDialogButtonBox(this);
    // The OK label is a fixed string, unlike the other texts, which come from the messages.
    OkBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton(Text("CANCEL"), QDialogButtonBox::RejectRole);
    v->addWidget(buttons);
    // OK goes through OKClick, which stores the range variables before it accepts; Cancel only
    // rejects.
    QObject::connect(OkBtn, &QPushButton::clicked, this, [this] { OKClick(); });
    QObject::connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TLibraryForm::FormCreate()
{
    // The constructor leaves the list empty, so this must run before the dialog is shown. Earlier
    // ticks in RangeSelection are not restored: every item starts unticked.
    yarnname->setText(QString::fromStdString(RangeYarnName));
    ColorList->clear();
    for (size_t i = 0; i < data::ColorLibrary.size(); ++i) {
        const colour::TColorLib* c = data::ColorLibrary[i].get();
        // A null library entry still gets a blank item, so row i always stands for library index
        // i.
        auto* item = new QListWidgetItem(c ? QString::fromStdString(c->Name) : QString(), ColorList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setData(IndexRole, int(i));
    }
}

void TLibraryForm::CheckAll(bool Checked)
{
    for (int i = 0; i < ColorList->count(); ++i)
        ColorList->item(i)->setCheckState(Checked ? Qt::Checked : Qt::Unchecked);
}

void TLibraryForm::InvertSelection()
{
    for (int i = 0; i < ColorList->count(); ++i) {
        QListWidgetItem* it = ColorList->item(i);
        it->setCheckState(it->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
}

void TLibraryForm::OKClick()
{
    RangeYarnName = yarnname->text().toStdString();
    // Any id other than 1, including -1 when no button is checked, is stored as 0 (before).
    RangeNamePosition = RG->checkedId() == 1 ? 1 : 0;
    RangeColorCount = int32_t(data::ColorLibrary.size());
    // The size comes from the library at OK time: extra rows are ignored, and colours without a
    // row stay unticked.
    RangeSelection.assign(data::ColorLibrary.size(), false);
    for (int i = 0; i < ColorList->count() && size_t(i) < RangeSelection.size(); ++i)
        RangeSelection[size_t(i)] = ColorList->item(i)->checkState() == Qt::Checked;
    accept();
}

} // namespace yarn
