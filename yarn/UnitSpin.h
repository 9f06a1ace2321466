#pragma once
// TUnitSpinEdit: an edit with up and down buttons holding a floating-point
// value kept in a base unit and shown in a display unit (shown = value /
// FactorUnit). Used for the densities of the weave wizard.
#include "imageview/SpinButtons.h"

#include <QLineEdit>

#include <functional>
#include <string>

class QToolButton;

namespace yarn {

// Set by a caller around FactorUnit changes: a new factor then leaves the text
// as it is.
extern bool UnitSpinKeepText;

// x written fixed with Decimal decimals after rounding to 15 significant
// digits; numbers of 1e15 and above are written in exponent form.
std::string FormatFixed15(long double x, int Decimal);

class TUnitSpinEdit : public QLineEdit {
public:
    explicit TUnitSpinEdit(QWidget* parent = nullptr);

    long double Value() const { return value_; }
    void SetValue(long double x);
    // The number in the text; MinValue when the text is not a number.
    long double DisplayValue() const;
    void SetDisplayValue(long double x);
    long double FactorUnit() const { return factor_; }
    void SetFactorUnit(long double f);
    long double Increment = 1.0L;
    long double MinValue = 0.0L;
    long double MaxValue = 0.0L; // no limits when equal to MinValue
    int Decimal() const { return decimal_; }
    void SetDecimal(int d);
    bool EditorEnabled = true;
    bool ArrowKeys = true;
    bool VisibleButton() const;
    void SetVisibleButton(bool visible);

    std::function<void()> OnChange;
    std::function<void()> OnTopClick;
    std::function<void()> OnBottomClick;

    // The up and down steps of the buttons and arrow keys.
    void UpClick();
    void DownClick();
    // The up-down control reports its thumb position: above 0 up, below 0 down.
    void UpDownChanged(int position);

    // The property values a form file keeps (defaults are not stored).
    bool StoresIncrement() const { return Increment != 1.0L; }
    bool StoresMinValue() const { return MinValue != 0.0L; }
    bool StoresMaxValue() const { return MaxValue != 0.0L; }
    bool StoresValue() const { return value_ != 0.0L; }

    static int ButtonWidth();
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    long double Clamp(long double x) const;
    void WriteText(long double shown);
    void Changed();
    void Step(long double delta);

    long double value_ = 0.0L;
    long double factor_ = 1.0L;
    int decimal_ = 2;
    bool typing_ = false;
    QString lastText_;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

} // namespace yarn
