#pragma once
// TDataForm: the yarn's technical and commercial data in a two-column grid,
// labels on the left, values on the right; the yarn-dyed row is a check box.
// OK writes the values back into the yarn model; "Annuler" changes nothing.
#include <QDialog>

class QTableWidget;
class QPushButton;

namespace yarn {

class TDataForm : public QDialog {
public:
    static constexpr int RowCount = 20;
    static constexpr int DyedRow = 12;

    explicit TDataForm(QWidget* parent = nullptr);
    // The labels, the texts and the check box from the yarn model.
    void TntFormCreate();
    // The texts and the check box into the yarn model, then the dialog closes.
    void OKClick();
    // The YarnTechnicalData index a grid row shows; -1 for the yarn-dyed row.
    static int TechnicalIndex(int Row);

    QTableWidget* Grid1 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void ShowDyedText();
};

} // namespace yarn
