/*
 * THSVBox paints a hue-by-saturation field at one fixed value into a cached image and turns
 * pointer positions back into hue and saturation. THueRangeTab joins it to a colour panel, an
 * L*a*b* readout, a distance limit and a result list. Each pick converts the box colour to L*a*b*
 * through the display profile and stores it in HueL/HueA/HueB. Letting go of the box, or of the
 * limit's spin buttons, reruns the search that fills ColorRangeList and the list from
 * data::ColorLibrary. The list delegate reads ColorRangeList by row, so the list is always built
 * in that same order.
 */
#include "colourtools/cpickerHueRange.h"

#include "colour/CMProfile.h"
#include "colourtools/ColorLibEdit.h"
#include "colourtools/PickerWidgets.h"
#include "colourtools/cpicker.h"
#include "colourtools/cpickerLibrary.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace colourtools {

// ---- the hue/saturation box -----------------------------------------------------------------

THSVBox::THSVBox(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(180, 180);
    setCursor(Qt::CrossCursor);
}

void THSVBox::SetValue(int Value)
{
    // The field image bakes the value in, so it has to be rebuilt. Hue and saturation are
    // unchanged, so OnChange is not fired here.
    value_ = std::clamp(Value, 0, 99);
    Rebuild();
    update();
}

void THSVBox::SetHueSaturation(int Hue, int Saturation)
{
    // Wraps any integer into 0..359, negatives included: -30 % 360 is -30, plus 360 is 330, and
    // 330 % 360 stays 330.
    hue_ = ((Hue % 360) + 360) % 360;
    saturation_ = std::clamp(Saturation, 0, 100);
    update();
    // Fires on every call, even when nothing changed, so a drag calls OnChange once per move
    // event.
    if (OnChange)
        OnChange();
}

QColor THSVBox::SelectedColor() const
{
    return QColor::fromHsvF(float(hue_) / 360.0f, float(saturation_) / 100.0f, float(value_) / 100.0f);
}

void THSVBox::Rebuild()
{
    const int w = std::max(1, width()), h = std::max(1, height());
    field_ = QImage(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(field_.scanLine(y));
        // The top row is full saturation and the bottom row is grey. For h = 200, row 0 gives 1.0
        // and row 199 gives 0.0.
        const float s = h > 1 ? 1.0f - float(y) / float(h - 1) : 1.0f;
        for (int x = 0; x < w; ++x) {
            // Hue spans 0..359/360, so the right edge is 359 degrees and does not wrap back to
            // red. For w = 240, column 239 gives 359/360.
            const float hue = w > 1 ? float(x) / float(w - 1) * (359.0f / 360.0f) : 0.0f;
            line[x] = QColor::fromHsvF(hue, s, float(value_) / 100.0f).rgb();
        }
    }
}

void THSVBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Rebuild();
}

void THSVBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Guards a paint that arrives before any resize has built an image of the current size.
    if (field_.size() != size())
        Rebuild();
    p.drawImage(0, 0, field_);
    // This is the inverse of PickAt's mapping. Hue 180 in a 240-wide box lands at 180*239/359 =
    // 119.
    const int x = width() > 1 ? hue_ * (width() - 1) / 359 : 0;
    const int y = height() > 1 ? (100 - saturation_) * (height() - 1) / 100 : 0;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(QPoint(x, y), 5, 5);
    p.setPen(QPen(Qt::white, 1));
    p.drawEllipse(QPoint(x, y), 4, 4);
}

void THSVBox::PickAt(const QPoint& Point)
{
    // A floor of 2 keeps the divisors w-1 and h-1 at 1 or more. For w = 240 and x = 120, hue is
    // 120*359/239 = 180 in integer division. For h = 200 and y = 100, saturation is 100 -
    // 10000/199 = 50.
    const int w = std::max(2, width()), h = std::max(2, height());
    const int x = std::clamp(Point.x(), 0, w - 1), y = std::clamp(Point.y(), 0, h - 1);
    SetHueSaturation(x * 359 / (w - 1), 100 - y * 100 / (h - 1));
}

void THSVBox::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        PickAt(event->position().toPoint());
}

void THSVBox::mouseMoveEvent(QMouseEvent* event)
{
    // Move events carry no triggering button, so the held-buttons state decides whether this is a
    // drag.
    if (event->buttons() & Qt::LeftButton)
        PickAt(event->position().toPoint());
}

void THSVBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnMouseUp)
        OnMouseUp();
}

// ---- the tab ------------------------------------------------------------------------------------

namespace {

class THueRangeDelegate : public QStyledItemDelegate {
public:
    THueRangeDelegate(const QCheckBox* ShowDE, QObject* parent) : QStyledItemDelegate(parent), showDE_(ShowDE) {}
    // Draws the swatch, printer mark and optional dE text over the standard item. It reads
    // ColorRangeList by row and skips rows that are out of range or null.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(p, option, index);
        const int i = index.row();
        if (i < 0 || size_t(i) >= ColorRangeList.size() || !ColorRangeList[size_t(i)])
            return;
        const colour::TColorLib& c = *ColorRangeList[size_t(i)];
        // The display out-of-gamut mark is off here, and the printer mark sits 7 px down. The dE
        // text follows the check box at paint time.
        DrawLibraryItem(*p, option.rect, c.L, c.A, c.B, false, showDE_->isChecked(), 7);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // A height of 16 matches the size hint given to each item in HSVBox1MouseUp.
        s.setHeight(16);
        return s;
    }

private:
    const QCheckBox* showDE_;
};

QString Text(const char* Id) { return QString::fromStdString(resources::MessageText(ColorsMessageTable, Id)); }

} // namespace

// The form owns the tab as a QObject child, while every widget is parented to Page.
THueRangeTab::THueRangeTab(TCPickerForm& Form, QWidget* Page) : QObject(&Form), form_(Form)
{
    HSVBox1 = new THSVBox(Page);
    HSVBox1->setObjectName("HSVBox1");
    HSVBox1->setFixedSize(240, 200);
    HSVBox1->SetValue(99);
    HSVBox1->OnChange = [this] { HSVBox1Change(); };
    HSVBox1->OnMouseUp = [this] { HSVBox1MouseUp(); };
    PanelHSV = new TColorPanel(Page);
    PanelHSV->setObjectName("PanelHSV");
    PanelHSV->setMinimumSize(240, 40);
    HSVLab = new QLabel(Page);
    HSVLab->setObjectName("HSVLab");
    auto* deLabel = new QLabel(Text("DEMAX"), Page);
    DEmaxEdit = new QSpinBox(Page);
    DEmaxEdit->setObjectName("DEmaxEdit");
    DEmaxEdit->setRange(0, 999);
    DEmaxEdit->setValue(10);
    // The filter lets a release on the limit's spin buttons rerun the search (see eventFilter).
    DEmaxEdit->installEventFilter(this);
    deLabel->setBuddy(DEmaxEdit);
    ShowDECB = new QCheckBox(Text("SHOW_DE"), Page);
    ShowDECB->setObjectName("ShowDECB");
    HSVListBox = new QListWidget(Page);
    HSVListBox->setObjectName("HSVListBox");
    HSVListBox->setUniformItemSizes(true);
    // The delegate keeps ShowDECB and reads its state each time it paints.
    HSVListBox->setItemDelegate(new THueRangeDelegate(ShowDECB, HSVListBox));
    QObject::connect(HSVListBox, &QListWidget::itemDoubleClicked, this, [this] { HSVListBoxDblClick(); });
    QObject::connect(ShowDECB, &QCheckBox::clicked, this, [this] { ShowDECBClick(); });

    auto* left = new QVBoxLayout;
    left->addWidget(HSVBox1);
    left->addWidget(PanelHSV);
    left->addWidget(HSVLab);
    auto* de = new QHBoxLayout;
    de->addWidget(deLabel);
    de->addWidget(DEmaxEdit);
    de->addStretch();
    left->addLayout(de);
    left->addWidget(ShowDECB);
    left->addStretch();
    auto* h = new QHBoxLayout(Page);
    h->addLayout(left);
    h->addWidget(HSVListBox, 1);
}

bool THueRangeTab::eventFilter(QObject* watched, QEvent* event)
{
    // The spin buttons of the limit search again when let go.
    if (watched == DEmaxEdit && event->type() == QEvent::MouseButtonRelease)
        HSVBox1MouseUp();
    // The event always continues to the spin box; the filter only adds the search.
    return QObject::eventFilter(watched, event);
}

void THueRangeTab::HSVBox1Change()
{
    const QColor c = HSVBox1->SelectedColor();
    PanelHSV->SetColor(FromQColor(c));
    float L = 0, a = 0, b = 0;
    // Without a display profile, L, a and b stay 0.
    if (data::DisplayProfile)
        data::DisplayProfile->RGBToLab(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()), L, a, b);
    HueL = L;
    HueA = a;
    HueB = b;
    HSVLab->setText(QString::fromStdString(HueRangeLabText(L, a, b)));
}

void THueRangeTab::HSVBox1MouseUp()
{
    // Refreshes HueL/HueA/HueB first, so a search started from the spin box uses the box's current
    // colour.
    HSVBox1Change();
    const double limit = DEmaxEdit->value();
    HSVListBox->clear();
    // ColorRangeList is filled as the output. The items below are built in its order, which keeps
    // row i matched to entry i for the delegate and the double-click.
    FindColorsInRange(data::ColorLibrary, HueL, HueA, HueB, limit, ColorRangeList);
    for (const auto& c : ColorRangeList) {
        auto* item = new QListWidgetItem(QString::fromStdString(c->Name), HSVListBox);
        item->setSizeHint(QSize(0, 16));
        if (data::PrinterProfile) {
            const double d = data::PrinterProfile->DeltaE2000ToReproduced(float(c->L), float(c->A), float(c->B));
            // Only entries above 2 get a colour, taken from DeltaEColor. For example, 3.5 is
            // purple and 6 is red; the rest keep the default text colour.
            if (d > 2)
                item->setForeground(DeltaEColor(d, QColor()));
        }
    }
}

void THueRangeTab::HSVListBoxDblClick()
{
    if (HSVListBox->count() == 0)
        return;
    const int i = HSVListBox->currentRow();
    // A row needs both a current index and a selection, and it must map to a non-null entry.
    // Otherwise a warning is shown and the form is left unchanged.
    if (i < 0 || HSVListBox->selectedItems().isEmpty() || size_t(i) >= ColorRangeList.size() ||
        !ColorRangeList[size_t(i)]) {
        platform::Dialogs().MessageBox(Text("IDS_47").toStdString(), form_.windowTitle().toStdString(),
                                       platform::mkWarning, platform::mbOK);
        return;
    }
    const colour::TColorLib& c = *ColorRangeList[size_t(i)];
    form_.Edit1->setText(QString::fromStdString(c.Name));
    form_.SetCurrentColor(c.L, c.A, c.B);
}

// The delegate reads the check box only when painting, so a repaint is enough to show or hide the
// dE text.
void THueRangeTab::ShowDECBClick() { HSVListBox->viewport()->update(); }

} // namespace colourtools
