/*
 * Converts Lab readings that are typed into a small modal dialog. Values lying exactly on a range
 * end are moved just inside it, then mapped through a control-point interpolation and rounded to
 * hundredths. The dialog has three float edits (L 0..100, a and b -127..128) above an OK / Cancel
 * row. Its texts come from a message table and are set again whenever the language listener fires.
 * Callers run the dialog through the replaceable DataColorFormExec hook.
 */
#include "colourtools/DataColorF.h"

#include "colour/TripletInterp.h"
#include "colourtools/FormParts.h"
#include "imageview/TntFloatSpinEdit.h"
#include "resources/Messages.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace colourtools {

namespace {
QString QText(const char* id) { return QString::fromStdString(resources::MessageText(DataColorMessageTable, id)); }

// Rounds in double through nearbyint, so ties follow the current rounding mode (to even by
// default). For example, 52.678 becomes 5267.8, then 5268, then 52.68.
float Hundredths(float v) { return float(std::nearbyint(double(v) * 100.0) / 100.0); }
} // namespace

// The default hook returns QDialog::exec's result: Accepted after okbtnClick, Rejected after
// Cancel.
std::function<int(TDataColorForm&)> DataColorFormExec = [](TDataColorForm& f) { return f.exec(); };

// Only exact float equality moves a value. 100 becomes 99.9, but 99.95 passes unchanged.
void DataColorBoundaries(float& L, float& A, float& B)
{
    if (L == 100.0f)
        L = 99.9f;
    if (L == 0.0f)
        L = 0.1f;
    // a and b share one rule, applied through pointers to the caller's variables.
    for (float* v : {&A, &B}) {
        if (*v == 128.0f)
            *v = 127.9f;
        if (*v == -127.0f)
            *v = -126.9f;
    }
}

void MapDataColor(const colour::TInterpTriplNonLinearCtrlPts& Mapping, float L, float A, float B, float& ML,
                  float& MA, float& MB)
{
    // L, A and B are by-value copies here, so the caller's typed values are never altered.
    DataColorBoundaries(L, A, B);
    colour::TTriplet q;
    // The result's x, y and z are read back as L*, a* and b*, in that order.
    Mapping.Interpolate({L, A, B}, q);
    ML = Hundredths(q.x);
    MA = Hundredths(q.y);
    MB = Hundredths(q.z);
}

TDataColorForm::TDataColorForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("DataColorForm");
    setModal(true);
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    // Every row starts at 0, steps by 0.1, and has the same limits as the boundary rule uses.
    auto Row = [&](int row, QLabel*& label, yarn::TTNTFloatSpinEdit*& edit, const char* name, double min,
                   double max) {
        label = new QLabel(this);
        edit = NewFloatEdit(this, name, min, max, 0.1, 0);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
    };
    Row(0, LabelL, DataL, "DataL", 0, 100);
    Row(1, LabelA, DataA, "DataA", -127, 128);
    Row(2, LabelB, DataB, "DataB", -127, 128);
    main->addLayout(grid);
    // AddOkCancelRow already wires Cancel to reject, so only OK is connected below.
    AddOkCancelRow(this, main, okbtn, CancelButton);
    main->setSizeConstraint(QLayout::SetFixedSize);
    QObject::connect(okbtn, &QPushButton::clicked, this, [this] { okbtnClick(); });
    SetTexts();
    // The lambda captures this, so the destructor removes the listener by this id before the form
    // is gone.
    languageListener_ = resources::AddLanguageListener([this](int) { SetTexts(); });
}

TDataColorForm::~TDataColorForm() { resources::RemoveLanguageListener(languageListener_); }

void TDataColorForm::SetTexts()
{
    setWindowTitle(QText("IDS_1"));
    LabelL->setText(QText("IDS_2"));
    LabelA->setText(QText("IDS_3"));
    LabelB->setText(QText("IDS_4"));
    okbtn->setText(QText("IDS_5"));
    CancelButton->setText(QText("IDS_6"));
}

void TDataColorForm::okbtnClick()
{
    // A value typed and not yet confirmed counts as shown, kept to its range.
    for (yarn::TTNTFloatSpinEdit* e : {DataL, DataA, DataB})
        e->SetValue(e->Value());
    // accept comes after the edits are committed, so whoever reads the values after exec sees the
    // confirmed numbers.
    accept();
}

} // namespace colourtools
