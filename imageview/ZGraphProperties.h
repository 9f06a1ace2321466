#pragma once
// The properties window of a marker layer: a modeless tool window that stays
// on top and deletes itself when closed. It lists the layer's objects (kind,
// nodes, smoothness, angle) with the nodes of the selected one, recolours an
// object, and edits ten drawing settings of the layer, each change applied at
// once. OK keeps the changes; Cancel gives the layer back the state it had
// when the window last became active.

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "imageview/ZMarkerLayer.h"

class QTableWidget;
class QPushButton;

namespace imageview {

class TfrmGraphProperties : public QWidget {
public:
    explicit TfrmGraphProperties(QWidget* Parent = nullptr);
    ~TfrmGraphProperties() override;

    TCustomMarkerLayer* Layer() const { return FLayer; }
    void SetLayer(TCustomMarkerLayer* Value) { FLayer = Value; }

    // The window became active: a new backup, the caption, the lists and the
    // ten values from the layer.
    void FormActivate();
    void RefreshObjects();
    // Object row Row (1 = the first object) becomes the selected row.
    void SelectRow(int32_t Row);
    // The value of row Row (1 .. 10) as the user typed or picked it; the
    // change applies at once.
    void SetValue(int32_t Row, const QString& Text);
    QString Value(int32_t Row) const;
    // The colour of the selected object (the "Color" button) or of value row
    // 2 or 4 (their edit buttons), through the colour dialog.
    void ColorClick();
    void EditButtonClick(int32_t Row);
    void OkClick();
    void CancelClick();

    QTableWidget* ValueList() const { return FValues; }
    QTableWidget* ObjectGrid() const { return FObjects; }
    QTableWidget* NodeGrid() const { return FNodes; }
    QPushButton* ColorButton() const { return FColorButton; }
    const TZMarkerLayer* Backup() const { return FBackup.get(); }
    // "$" and eight upper-case hexadecimal digits.
    static QString ColorText(TColor Color);

protected:
    bool event(QEvent* Event) override;

private:
    void StringsChange(int32_t Row);
    void FillValues();
    void SetRowText(int32_t Row, const QString& Text);
    bool WholeNumber(int32_t Row, const QString& Text, int64_t Lo, int64_t Hi, int32_t& Out);

    std::unique_ptr<TZMarkerLayer> FBackup;
    // The settings the value list edits, as they were at the last activation.
    struct TSettings {
        platform::TPen Pen;
        TColor ActiveColor = 0;
        TMLStateSet MLState = 0;
        int32_t ZOrder = 0;
    } FBackupSettings;
    bool FUpdating = false;
    QPointer<TCustomMarkerLayer> FLayer;
    QTableWidget* FValues;
    QTableWidget* FObjects;
    QTableWidget* FNodes;
    QPushButton* FColorButton;
    QStringList FLineStyles, FBooleans, FMarkerStyles;
};

} // namespace imageview
