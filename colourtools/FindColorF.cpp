/*
 * Lists the loaded library's colours nearest to the picker's Lab colour and acts on them.
 * FormCreate copies the target once and runs the first search. FindBtnClick asks the printer
 * profile for the nearest library indices and keeps FoundIndices and FoundColors in step with
 * FindListBox's rows, one checkable row per found colour. TFoundDelegate lets the style draw the
 * check box and selection, clears the item text, and passes the rest of each row to
 * FindListBoxDrawItem. OK can write the selected colour back to the picker. Print moves the
 * checked rows, by library index, onto the picker's library list and runs its print action.
 */
#include "colourtools/FindColorF.h"

#include "colour/CMProfile.h"
#include "colourtools/ColorChart.h"
#include "colourtools/ColorLibEdit.h"
#include "colourtools/ColorReadouts.h"
#include "colourtools/PickerWidgets.h"
#include "colourtools/cpicker.h"
#include "colourtools/cpickerLibrary.h"
#include "data/DataModule.h"
#include "data/LabChart.h"
#include "platform/Dialogs.h"
#include "resources/Messages.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <cmath>

namespace colourtools {

namespace {

// Shared by the delegate's sizeHint and each item's size hint, so every row is 18 px high and
// uniform item sizes hold.
constexpr int ItemHeight = 18;

// Keeps a reference to the form. The delegate's parent is FindListBox, a child of the form, so it
// is deleted along with the form.
class TFoundDelegate : public QStyledItemDelegate {
public:
    TFoundDelegate(const TFindColorForm& Form, QObject* Parent) : QStyledItemDelegate(Parent), form_(Form) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The style draws the check box and the selection; the rest is ours.
        QStyledItemDelegate::paint(p, option, index);
        // r starts as the whole row. If the style reports a valid check-box rectangle, r is moved
        // to start 2 px right of it, so the custom drawing never covers the box. With no style the
        // whole row is used.
        QRect r = option.rect;
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const QStyle* style = option.widget ? option.widget->style() : nullptr;
        if (style) {
            const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &o, option.widget);
            if (box.isValid())
                r.setLeft(box.right() + 2);
        }
        // The style option's text was cleared, so the base paint drew no name. The name is drawn
        // here in its own colour.
        form_.FindListBoxDrawItem(*p, r, index.row());
    }

protected:
    // The base paint calls this virtual, so clearing the text here keeps the default label out of
    // every row.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text.clear();
    }

public:
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Keeps the style's width but forces the height to ItemHeight.
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(ItemHeight);
        return s;
    }

private:
    const TFindColorForm& form_;
};

} // namespace

// With no Parent the picker becomes the parent. picker_ is a reference, so the picker must outlive
// the dialog.
TFindColorForm::TFindColorForm(TCPickerForm& Picker, QWidget* Parent)
    : QDialog(Parent ? Parent : &Picker), picker_(Picker)
{
    setObjectName("FindColorForm");
    setWindowTitle(Text("CAPTION"));

    PanelColor = new TColorPanel(this);
    PanelColor->setObjectName("PanelColor");
    PanelColor->setMinimumSize(120, 60);

    auto* nbLabel = new QLabel(Text("NB_COLOR"), this);
    NBColorEdit = new QSpinBox(this);
    NBColorEdit->setObjectName("NBColorEdit");
    // At least one colour is always requested, at most the library maximum, 20 by default.
    NBColorEdit->setRange(1, colour::MaxColorLibColors);
    NBColorEdit->setValue(20);
    nbLabel->setBuddy(NBColorEdit);

    auto* group = new QGroupBox(Text("THRESHOLD_GROUP"), this);
    DEmaxEdit = new QDoubleSpinBox(group);
    DEmaxEdit->setObjectName("DEmaxEdit");
    DEmaxEdit->setRange(0, 100);
    DEmaxEdit->setDecimals(2);
    DEmaxEdit->setSingleStep(0.5);
    DEmaxEdit->setValue(5.0);
    UseDeltaEThresholdCB = new QCheckBox(Text("USE_THRESHOLD"), group);
    UseDeltaEThresholdCB->setObjectName("UseDeltaEThresholdCB");
    GamutCB = new QCheckBox(Text("GAMUT"), group);
    GamutCB->setObjectName("GamutCB");
    auto* gv = new QVBoxLayout(group);
    gv->addWidget(UseDeltaEThresholdCB);
    gv->addWidget(DEmaxEdit);
    gv->addWidget(GamutCB);

    ShowDECB = new QCheckBox(Text("SHOW_DE"), this);
    ShowDECB->setObjectName("ShowDECB");
    dELabel = new QLabel(Text("DE_LABEL"), this);
    dELabel->setObjectName("dELabel");
    dELabel->setVisible(false);

    FindListBox = new QListWidget(this);
    FindListBox->setObjectName("FindListBox");
    FindListBox->setToolTip(Text("LIST_HINT"));
    FindListBox->setUniformItemSizes(true);
    FindListBox->setItemDelegate(new TFoundDelegate(*this, FindListBox));
    FindListBox->setMinimumSize(420, 320);
    FindListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    FindListMenu = new QMenu(FindListBox);
    ActCheckAll = FindListMenu->addAction(Text("CHECK_ALL"));
    ActCheckAll->setObjectName("ActCheckAll");
    // These data tags are what ActCheckAllExecute receives.
    ActCheckAll->setData(0);
    ActUncheckAll = FindListMenu->addAction(Text("UNCHECK_ALL"));
    ActUncheckAll->setObjectName("ActUncheckAll");
    ActUncheckAll->setData(1);
    for (QAction* a : {ActCheckAll, ActUncheckAll})
        QObject::connect(a, &QAction::triggered, this, [this, a] { ActCheckAllExecute(a->data().toInt()); });
    // For a scroll area the requested position is in viewport coordinates, so it is mapped from
    // the viewport, not the list widget.
    QObject::connect(FindListBox, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& at) { FindListMenu->popup(FindListBox->viewport()->mapToGlobal(at)); });

    FindBtn = new QPushButton(Text("FIND"), this);
    FindBtn->setObjectName("FindBtn");
    PrintBtn = new QPushButton(Text("PRINT"), this);
    PrintBtn->setObjectName("PrintBtn");
    OkBtn = new QPushButton(Text("OK"), this);
    OkBtn->setObjectName("OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(Text("CANCEL"), this);
    CancelBtn->setObjectName("CancelBtn");

    auto* left = new QVBoxLayout;
    left->addWidget(PanelColor);
    left->addWidget(nbLabel);
    left->addWidget(NBColorEdit);
    left->addWidget(group);
    left->addWidget(ShowDECB);
    left->addStretch();
    left->addWidget(FindBtn);
    left->addWidget(PrintBtn);
    auto* right = new QVBoxLayout;
    auto* head = new QHBoxLayout;
    head->addStretch();
    head->addWidget(dELabel);
    right->addLayout(head);
    right->addWidget(FindListBox, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    right->addLayout(buttons);
    auto* h = new QHBoxLayout(this);
    h->addLayout(left);
    h->addLayout(right, 1);

    QObject::connect(FindBtn, &QPushButton::clicked, this, [this] { FindBtnClick(); });
    // Each change here reruns the search, which rebuilds the list and so drops every check mark
    // and the selection.
    QObject::connect(DEmaxEdit, &QDoubleSpinBox::valueChanged, this, [this] { FindBtnClick(); });
    QObject::connect(UseDeltaEThresholdCB, &QCheckBox::clicked, this, [this] { FindBtnClick(); });
    QObject::connect(GamutCB, &QCheckBox::clicked, this, [this] { FindBtnClick(); });
    QObject::connect(ShowDECB, &QCheckBox::clicked, this, [this] { ShowDECBClick(); });
    QObject::connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintBtnClick(); });
    QObject::connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // Runs last, because FindBtnClick reads spin boxes and check boxes that must already exist.
    FormCreate();
}

TFindColorForm::~TFindColorForm() { FormClose(); }

QString TFindColorForm::Text(const char* Id) const
{
    return QString::fromStdString(resources::MessageText(FindColorMessageTable, Id));
}

void TFindColorForm::FormCreate()
{
    // The target is copied once, so later changes in the picker do not move it while the dialog is
    // open.
    TargetL = picker_.LabL;
    TargetA = picker_.LabA;
    TargetB = picker_.LabB;
    if (data::DisplayProfile)
        PanelColor->SetColor(LabBytesToColor(*data::DisplayProfile, LabToBytes(TargetL, TargetA, TargetB)));
    // The nearest colours show at once; the settings below rerun the search.
    FindBtnClick();
}

void TFindColorForm::FindBtnClick()
{
    // Everything is cleared before the printer-profile check, so without a profile the list simply
    // stays empty.
    FindListBox->clear();
    FoundColors.clear();
    FoundIndices.clear();
    FoundCount = 0;
    if (!data::PrinterProfile)
        return;
    int32_t n = NBColorEdit->value();
    colour::TTabInteger indices;
    data::PrinterProfile->FindNearestColors(data::ColorLibrary, UseDeltaEThresholdCB->isChecked(), float(TargetL),
                                            float(TargetA), float(TargetB), float(DEmaxEdit->value()), n, indices,
                                            GamutCB->isChecked());
    // Reads the first n entries of indices. A null library slot is skipped, so FoundCount can end
    // below n.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = indices[size_t(i)];
        const colour::TColorLib* c = data::ColorLibrary[size_t(k)].get();
        if (!c)
            continue;
        auto copy = std::make_unique<colour::TColorLib>();
        copy->Name = c->Name;
        copy->SetL(c->L);
        copy->SetA(c->A);
        copy->SetB(c->B);
        // The index and its copy are pushed together, so row i always matches library index
        // FoundIndices[i].
        FoundIndices.push_back(k);
        FoundColors.push_back(std::move(copy));
    }
    FoundCount = int32_t(FoundIndices.size());
    for (const auto& c : FoundColors) {
        auto* item = new QListWidgetItem(QString::fromStdString(c->Name), FindListBox);
        // Each row starts unchecked. The check boxes feed CheckedRows and Print, not the OK
        // choice.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setSizeHint(QSize(0, ItemHeight));
    }
}

// Lays the row out from its right edge. The swatch fills right-46..right-4, a 2 px red dot at
// right-50 marks a colour outside the printer gamut, the blue distance to the target fills
// right-100..right-50, and the optional reproduction ΔE fills right-180..right-102. The name runs
// from left+2 to right-182. For a row from x 0 to 419, the name box is 237 px wide.
void TFindColorForm::FindListBoxDrawItem(QPainter& p, const QRect& r, int Index) const
{
    // Rows past FoundColors are ignored; the list is rebuilt together with it.
    if (Index < 0 || size_t(Index) >= FoundColors.size())
        return;
    const colour::TColorLib& c = *FoundColors[size_t(Index)];
    p.save();
    if (data::DisplayProfile) {
        const QRect swatch(QPoint(r.right() - 46, r.top() + 2), QPoint(r.right() - 4, r.bottom() - 2));
        p.fillRect(swatch, ToQColor(LabBytesToColor(*data::DisplayProfile, LabToBytes(c.L, c.A, c.B))));
    }
    if (data::PrinterProfile && !data::PrinterProfile->IsReproducible(float(c.L), float(c.A), float(c.B)))
        p.fillRect(QRect(r.right() - 50, r.top() + 7, 2, 2), Qt::red);
    // CIEDE2000 from this colour to the target, with the three trailing factors at 1.
    const double toTarget = colour::TCMProfile::DeltaE2000(double(c.L), double(c.A), double(c.B), double(TargetL),
                                                           double(TargetA), double(TargetB), 1, 1, 1);
    const QColor normal = p.pen().color();
    p.setPen(Qt::blue);
    p.drawText(QRect(r.right() - 100, r.top(), 50, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(" |" + DeltaEText(toTarget)));
    // Stays 0 without a printer profile, and the ΔE column is then not drawn.
    double reproduced = 0;
    if (data::PrinterProfile)
        reproduced = data::PrinterProfile->DeltaE2000ToReproduced(float(c.L), float(c.A), float(c.B));
    // The saved pen colour goes to DeltaEColor along with the reproduction ΔE, which decides how
    // the name is coloured.
    p.setPen(DeltaEColor(reproduced, normal));
    p.drawText(QRect(r.left() + 2, r.top(), std::max(0, r.right() - 182 - r.left()), r.height()),
               Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(c.Name));
    if (ShowDECB->isChecked() && data::PrinterProfile)
        p.drawText(QRect(r.right() - 180, r.top(), 78, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(DeltaEText(reproduced)));
    // Restores the pen changed for the blue and ΔE texts, so the style's later drawing is
    // unaffected.
    p.restore();
}

void TFindColorForm::ShowDECBClick()
{
    dELabel->setVisible(ShowDECB->isChecked());
    // Only a repaint is needed: FindListBoxDrawItem reads ShowDECB on every draw.
    FindListBox->viewport()->update();
}

void TFindColorForm::OkBtnClick()
{
    const int row = FindListBox->currentRow();
    // Needs both a current row that lies in range and a non-empty selection. A current row without
    // a selection offers nothing.
    if (row >= 0 && size_t(row) < FoundColors.size() && !FindListBox->selectedItems().isEmpty()) {
        const colour::TColorLib& c = *FoundColors[size_t(row)];
        // The question puts the colour name between two entries of the colour tools' message
        // table.
        const std::string question = resources::MessageText(ColorsMessageTable, "IDS_99") + c.Name +
                                     resources::MessageText(ColorsMessageTable, "IDS_100");
        if (platform::Dialogs().MessageBox(question, windowTitle().toStdString(), platform::mkQuestion,
                                           platform::mbYesNo) == platform::idYes) {
            // On Yes both the name field and the current Lab colour are replaced.
            picker_.Edit1->setText(QString::fromStdString(c.Name));
            picker_.SetCurrentColor(c.L, c.A, c.B);
        }
    }
    // Closes with OK whatever the answer, and whether or not anything was selected.
    accept();
}

// Rows come out in ascending order.
std::vector<int> TFindColorForm::CheckedRows() const
{
    std::vector<int> out;
    for (int i = 0; i < FindListBox->count(); ++i)
        if (FindListBox->item(i)->checkState() == Qt::Checked)
            out.push_back(i);
    return out;
}

void TFindColorForm::PrintBtnClick()
{
    const std::vector<int> rows = CheckedRows();
    if (rows.empty()) {
        platform::Dialogs().MessageBox(Text("NO_CHECKED").toStdString(), windowTitle().toStdString(),
                                       platform::mkWarning, platform::mbOK);
        return;
    }
    // Library rows are addressed by the library index k, so ColorList's row order must match
    // data::ColorLibrary. Any k outside the list is skipped.
    TLibraryTab& lib = *picker_.Library;
    {
        // While blocked, the picker's earlier checks are all cleared and replaced by the found
        // ones without a signal per item. The repaint and UpdateHasCheckedColors after the block
        // stand in for what those signals would have triggered.
        const QSignalBlocker block(lib.ColorList);
        for (int i = 0; i < lib.ColorList->count(); ++i)
            lib.ColorList->item(i)->setCheckState(Qt::Unchecked);
        for (int row : rows) {
            const int k = FoundIndices[size_t(row)];
            if (k >= 0 && k < lib.ColorList->count())
                lib.ColorList->item(k)->setCheckState(Qt::Checked);
        }
    }
    lib.ColorList->viewport()->update();
    lib.UpdateHasCheckedColors();
    // Prints only after the checked flag is brought up to date.
    lib.ActPrintExecute();
}

// Tag 0 checks every row; any other tag unchecks them all.
void TFindColorForm::ActCheckAllExecute(int Tag)
{
    for (int i = 0; i < FindListBox->count(); ++i)
        FindListBox->item(i)->setCheckState(Tag == 0 ? Qt::Checked : Qt::Unchecked);
}

// Called by the destructor; it drops the copies and indices.
void TFindColorForm::FormClose()
{
    FoundColors.clear();
    FoundIndices.clear();
    FoundCount = 0;
}

void ShowFindColorForm(TCPickerForm& Picker)
{
    // With an empty library no dialog opens.
    if (data::ColorLibrary.empty())
        return;
    // Lives on the stack, so it is destroyed, and FormClose runs, as soon as exec returns.
    TFindColorForm form(Picker);
    form.exec();
}

} // namespace colourtools
