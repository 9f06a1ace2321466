/*
 * Dialog that edits two globals shared with the fancy-yarn code: RepeatPosition and RepeatCount.
 * The constructor presets the radio buttons and spin box from them. The OK button runs OkClick
 * before accept, so the globals already hold the new choice when exec returns. Cancel leaves them
 * untouched.
 */
#include "yarn/RepeatF.h"

#include "resources/Messages.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace yarn {

// Starts on the right (1).
int32_t RepeatPosition = 1;
// Starts at one copy.
int32_t RepeatCount = 1;

namespace {
QString QText(const char* id) { return QString::fromStdString(resources::MessageText("fancyf", id)); }
} // namespace

TRepeatForm::TRepeatForm(QWidget* Parent) : QDialog(Parent)
{
    setObjectName("RepeatForm");
    setWindowTitle(QText("IDS_40"));
    auto* main = new QVBoxLayout(this);
    auto* group = new QGroupBox(QText("IDS_41"), this);
    auto* gl = new QHBoxLayout(group);
    Gauche = new QRadioButton(QText("IDS_42"), group);
    Gauche->setObjectName("Gauche");
    Droite = new QRadioButton(QText("IDS_43"), group);
    Droite->setObjectName("Droite");
    gl->addWidget(Gauche);
    gl->addWidget(Droite);
    main->addWidget(group);
    auto* form = new QFormLayout;
    NombreEdit = new QSpinBox(this);
    NombreEdit->setObjectName("NombreEdit");
    NombreEdit->setRange(1, 10);
    form->addRow(QText("IDS_44"), NombreEdit);
    main->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    main->addWidget(buttons);
    (RepeatPosition == 0 ? Gauche : Droite)->setChecked(true);
    // A stored count outside 1 to 10 is shown at the nearest bound; for example, 15 shows 10.
    NombreEdit->setValue(std::clamp(RepeatCount, 1, 10));
    // The order matters: the globals are written before accept() ends the modal loop.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        OkClick();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TRepeatForm::OkClick()
{
    RepeatPosition = Gauche->isChecked() ? 0 : 1;
    // The clamp repeats the spin box range, so the global stays within 1 to 10.
    RepeatCount = std::clamp(NombreEdit->value(), 1, 10);
}

} // namespace yarn
