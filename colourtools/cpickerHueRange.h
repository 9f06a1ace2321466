#pragma once
// The colour picker's "Gamme de couleurs" tab: a hue/saturation box picks a
// screen colour, and the list shows the library colours within a CIEDE2000
// distance of it (ColorRangeList).

#include <QObject>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QSpinBox;

namespace colourtools {

class TCPickerForm;
class TColorPanel;

// A hue (across) by saturation (down, full at the top) box at a fixed value
// (0..99). The pointer picks while pressed; OnChange at every pick, OnMouseUp
// when the button is let go.
class THSVBox : public QWidget {
public:
    explicit THSVBox(QWidget* parent = nullptr);
    void SetValue(int Value);
    int Value() const { return value_; }
    // Hue 0..359, saturation 0..100.
    void SetHueSaturation(int Hue, int Saturation);
    int Hue() const { return hue_; }
    int Saturation() const { return saturation_; }
    // The colour under the marker.
    QColor SelectedColor() const;
    // Picks the colour at a point of the box, as a press there does.
    void PickAt(const QPoint& Point);
    std::function<void()> OnChange;
    std::function<void()> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Rebuild();
    int value_ = 99, hue_ = 0, saturation_ = 0;
    QImage field_;
};

class THueRangeTab : public QObject {
public:
    THueRangeTab(TCPickerForm& Form, QWidget* Page);

    THSVBox* HSVBox1 = nullptr;
    TColorPanel* PanelHSV = nullptr;
    QLabel* HSVLab = nullptr;
    QSpinBox* DEmaxEdit = nullptr;
    QListWidget* HSVListBox = nullptr;
    QCheckBox* ShowDECB = nullptr;

    // The box's colour in L*a*b* through the display profile.
    double HueL = 0, HueA = 0, HueB = 0;

    void HSVBox1Change();
    void HSVBox1MouseUp();
    void HSVListBoxDblClick();
    void ShowDECBClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TCPickerForm& form_;
};

} // namespace colourtools
