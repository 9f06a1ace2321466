/*
 * Shows the yarn model's technical texts and its yarn-dyed flag in a grid and writes them back
 * only when OK is clicked. The constructor builds the grid and buttons and then calls
 * TntFormCreate, which fills both columns from YarnTechnicalData and YarnDyed. Grid rows and model
 * indices differ, so TechnicalIndex maps one to the other each time a row is read or written. The
 * yarn-dyed row is a check box whose text follows its state through ShowDyedText. Cancel rejects
 * the dialog without touching the model.
 */
#include "yarn/DataF.h"

#include "data/YarnModel.h"
#include "resources/Messages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace yarn {

namespace {
QString Text(const std::string& id) { return QString::fromStdString(resources::MessageText("DataF", id)); }
} // namespace

// Rows 3 to 11 keep their number as the index, and rows after DyedRow move down by one. For
// example, row 13 gives 12 and row 19 gives 18, so the twenty rows cover indices 0 to 18.
int TDataForm::TechnicalIndex(int Row)
{
    // The model keeps material code, colour code and description first, then
    // the sixteen texts in file order; the grid shows the description first.
    switch (Row) {
    case 0: return 2;
    case 1: return 0;
    case 2: return 1;
    case DyedRow: return -1;
    default: return Row < DyedRow ? Row : Row - 1;
    }
}

TDataForm::TDataForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("DataForm");
    setWindowTitle(Text("CAPTION"));
    Grid1 = new QTableWidget(RowCount, 2, this);
    Grid1->setObjectName("Grid1");
    Grid1->horizontalHeader()->hide();
    Grid1->verticalHeader()->hide();
    Grid1->setColumnWidth(0, 200);
    Grid1->horizontalHeader()->setStretchLastSection(true);
    Grid1->verticalHeader()->setDefaultSectionSize(22);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(Text("CANCEL"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Grid1);
    v->addLayout(buttons);
    // Sized so every row shows: 20 rows of 22 pixels plus 80 for the buttons and margins gives a
    // height of 520.
    resize(560, RowCount * 22 + 80);
    QObject::connect(OKBtn, &QPushButton::clicked, this, [this] { OKClick(); });
    QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
    // Only a change to the check box cell relabels it. ShowDyedText blocks the grid's signals
    // while it sets the text, so this handler does not fire again.
    QObject::connect(Grid1, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        if (it->row() == DyedRow && it->column() == 1)
            ShowDyedText();
    });
    TntFormCreate();
}

void TDataForm::TntFormCreate()
{
    // Blocked so that filling the cells does not trigger the itemChanged handler for each new
    // item.
    const QSignalBlocker block(Grid1);
    for (int r = 0; r < RowCount; ++r) {
        // Row r takes the label IDS_(r+2), so the labels run from IDS_2 to IDS_21. IDS_0 and IDS_1
        // are kept for the checked and unchecked texts of the yarn-dyed row.
        auto* label = new QTableWidgetItem(Text("IDS_" + std::to_string(r + 2)));
        // Enabled only, so a label can be neither edited nor selected.
        label->setFlags(Qt::ItemIsEnabled);
        label->setBackground(palette().button());
        Grid1->setItem(r, 0, label);
        auto* value = new QTableWidgetItem;
        const int i = TechnicalIndex(r);
        if (i < 0) {
            // Checkable but not editable, so only its check state changes. Its text comes from
            // ShowDyedText.
            value->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            value->setCheckState(YarnDyed ? Qt::Checked : Qt::Unchecked);
        } else {
            value->setText(QString::fromStdString(YarnTechnicalData[size_t(i)]));
        }
        Grid1->setItem(r, 1, value);
    }
    ShowDyedText();
    // The labels read whole, in every language.
    Grid1->resizeColumnToContents(0);
    Grid1->setColumnWidth(0, std::max(200, Grid1->columnWidth(0) + 8));
}

void TDataForm::ShowDyedText()
{
    QTableWidgetItem* it = Grid1->item(DyedRow, 1);
    if (!it)
        return;
    const QSignalBlocker block(Grid1);
    it->setText(Text(it->checkState() == Qt::Checked ? "IDS_0" : "IDS_1"));
}

void TDataForm::OKClick()
{
    // A cell still being edited counts.
    if (QWidget* editor = Grid1->focusWidget(); editor && editor != Grid1)
        Grid1->setFocus();
    for (int r = 0; r < RowCount; ++r) {
        const int i = TechnicalIndex(r);
        QTableWidgetItem* it = Grid1->item(r, 1);
        if (!it)
            continue;
        // The yarn-dyed row stores its check state. Every other row stores its text at the index
        // TechnicalIndex gives.
        if (i < 0)
            YarnDyed = it->checkState() == Qt::Checked;
        else
            YarnTechnicalData[size_t(i)] = it->text().toStdString();
    }
    accept();
}

} // namespace yarn
