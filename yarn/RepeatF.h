#pragma once
// TRepeatForm: the repeat parameters of the fancy-yarn wizard, where the
// copies go ("Gauche" or "Droite") and how many (1 to 10). OK stores them in
// RepeatPosition and RepeatCount.
#include <QDialog>

#include <cstdint>

class QRadioButton;
class QSpinBox;

namespace yarn {

extern int32_t RepeatPosition; // 0 left, 1 right
extern int32_t RepeatCount;    // 1 to 10

class TRepeatForm : public QDialog {
public:
    explicit TRepeatForm(QWidget* Parent = nullptr);

    QRadioButton* Gauche = nullptr;
    QRadioButton* Droite = nullptr;
    QSpinBox* NombreEdit = nullptr;

    // Stores the choice in RepeatPosition and RepeatCount.
    void OkClick();
};

} // namespace yarn
