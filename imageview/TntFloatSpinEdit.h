#pragma once
// TTNTFloatSpinEdit: a Unicode edit with a spin button holding a floating-point
// value (the Lab entry of the colour tools).
#include <QLineEdit>

#include <functional>
#include <string>

class QToolButton;

namespace yarn {

// x in the shortest general format (up to 15 significant digits).
std::string FormatGeneral(double x);

class TTNTFloatSpinEdit : public QLineEdit {
public:
    explicit TTNTFloatSpinEdit(QWidget* parent = nullptr);

    // The number in the text; MinValue when the text is not a number.
    double Value() const;
    void SetValue(double x);
    double MinValue = 0.0;
    double MaxValue = 0.0; // no limits when equal to MinValue
    double Increment = 1.0;
    bool EditorEnabled = true;

    std::function<void()> OnChange;

    void UpClick();
    void DownClick();

    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    double Clamp(double x) const;
    void Step(double delta);
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

} // namespace yarn
