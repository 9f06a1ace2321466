/*
 * Builds widgets shared by the small colour dialogs: a float spin edit set up with a name, range,
 * step and value, and a right-aligned OK / Cancel row.
 */
#include "colourtools/FormParts.h"

#include "imageview/TntFloatSpinEdit.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace colourtools {

yarn::TTNTFloatSpinEdit* NewFloatEdit(QWidget* Parent, const char* Name, double Min, double Max, double Step,
                                      double Value)
{
    auto* e = new yarn::TTNTFloatSpinEdit(Parent);
    e->setObjectName(Name);
    e->MinValue = Min;
    e->MaxValue = Max;
    e->Increment = Step;
    // The value is set after the limits, so the new range applies to it.
    e->SetValue(Value);
    // The width measures the sample "-888.888" in the edit's own font and adds 40 px.
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("-888.888") + 40);
    return e;
}

void AddOkCancelRow(QDialog* Dialog, QBoxLayout* Layout, QPushButton*& Ok, QPushButton*& Cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    Ok = new QPushButton(Dialog);
    Ok->setObjectName("okbtn");
    Ok->setDefault(true);
    Cancel = new QPushButton(Dialog);
    Cancel->setObjectName("CancelButton");
    row->addWidget(Ok);
    row->addWidget(Cancel);
    Layout->addLayout(row);
    // Ok is left unconnected and without text; Cancel rejects the dialog directly.
    QObject::connect(Cancel, &QPushButton::clicked, Dialog, &QDialog::reject);
}

} // namespace colourtools
