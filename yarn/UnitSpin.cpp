/*
 * A line edit with its own up and down buttons that keeps value_ in a base unit and shows value_ /
 * factor_, clamped to MinValue .. MaxValue unless the two are equal. SetValue takes base-unit
 * values; SetDisplayValue, the buttons, the arrow keys, typing (on key release) and focus loss
 * work in the shown unit and store Clamp(x) × factor_ back. lastText_ holds the last text the
 * control wrote itself, so key release and focus loss act only on text the user changed.
 * FormatFixed15 writes every number the control shows.
 */
#include "yarn/UnitSpin.h"

#include "imageview/SpinButtons.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace yarn {

bool UnitSpinKeepText = false;

namespace {
// The whole text as a number (decimal point, optional exponent); false when it
// is not one.
bool ParseNumber(const QString& text, long double& x)
{
    const std::string s = text.trimmed().toStdString();
    if (s.empty())
        return false;
    char* end = nullptr;
    x = std::strtold(s.c_str(), &end);
    // A number too large for a double becomes infinite in the cast and is refused like inf or nan.
    return end && *end == '\0' && std::isfinite(static_cast<double>(x));
}
} // namespace

std::string FormatFixed15(long double x, int Decimal)
{
    if (!std::isfinite(static_cast<double>(x)))
        return "0";
    char buf[64];
    // Example: 2.5e15 is written "2.50000000000000E+15" whatever Decimal is.
    if (std::fabs(static_cast<double>(x)) >= 1e15) {
        std::snprintf(buf, sizeof buf, "%.14LE", x);
        return buf;
    }
    // Round to 15 significant digits first, as a 15-digit fixed format does.
    std::snprintf(buf, sizeof buf, "%.14Le", x);
    const long double r = std::strtold(buf, nullptr);
    std::snprintf(buf, sizeof buf, "%.*Lf", Decimal < 0 ? 0 : (Decimal > 18 ? 18 : Decimal), r);
    std::string s = buf;
    // A value that rounds to zero loses its sign: -0.001 with 2 decimals prints "-0.00" and
    // becomes "0.00", while "-0.01" keeps it.
    if (s == "-0" || s.rfind("-0.", 0) == 0) {
        bool allZero = true;
        for (char c : s.substr(1))
            if (c != '0' && c != '.')
                allZero = false;
        if (allZero)
            s.erase(0, 1);
    }
    return s;
}

int TUnitSpinEdit::ButtonWidth()
{
    const int w = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The button width is the style's scroll-bar width, capped at 15 pixels.
    return w > 15 ? 15 : w;
}

TUnitSpinEdit::TUnitSpinEdit(QWidget* parent) : QLineEdit(parent)
{
    CreateSpinButtons(this, up_, down_);
    QObject::connect(up_, &QToolButton::clicked, this, [this] { UpDownChanged(1); });
    QObject::connect(down_, &QToolButton::clicked, this, [this] { UpDownChanged(-1); });
    // The right text margin keeps the typed text clear of the buttons.
    setTextMargins(0, 0, ButtonWidth() + 2, 0);
    WriteText(0);
}

// isHidden answers from the widget's own state, so the result is right before the edit is shown.
bool TUnitSpinEdit::VisibleButton() const { return !up_->isHidden(); }

void TUnitSpinEdit::SetVisibleButton(bool visible)
{
    up_->setVisible(visible);
    down_->setVisible(visible);
}

long double TUnitSpinEdit::Clamp(long double x) const
{
    // Equal bounds, including the default 0 and 0, mean no clamping at all.
    if (MinValue == MaxValue)
        return x;
    if (x < MinValue)
        return MinValue;
    if (x > MaxValue)
        return MaxValue;
    return x;
}

void TUnitSpinEdit::WriteText(long double shown)
{
    lastText_ = QString::fromStdString(FormatFixed15(shown, decimal_));
    setText(lastText_);
}

void TUnitSpinEdit::Changed()
{
    if (OnChange)
        OnChange();
}

void TUnitSpinEdit::SetValue(long double x)
{
    // value_ keeps x unclamped; only the text is clamped. Example: factor 1000, x = 2500, Decimal
    // 2 gives the text "2.50".
    value_ = x;
    WriteText(Clamp(factor_ != 0 ? x / factor_ : x));
}

long double TUnitSpinEdit::DisplayValue() const
{
    long double x;
    return ParseNumber(text(), x) ? x : MinValue;
}

void TUnitSpinEdit::SetDisplayValue(long double x)
{
    const long double c = Clamp(x);
    // value_ is derived from the clamped number, and OnChange fires even when nothing changed.
    value_ = c * factor_;
    if (!typing_)
        WriteText(c);
    Changed();
}

void TUnitSpinEdit::SetFactorUnit(long double f)
{
    factor_ = f;
    // With UnitSpinKeepText set, value_ and the text both stay as they were, so the text is still
    // in the old unit.
    if (!UnitSpinKeepText)
        SetValue(value_);
}

void TUnitSpinEdit::SetDecimal(int d)
{
    decimal_ = d;
    SetValue(value_);
}

void TUnitSpinEdit::Step(long double delta)
{
    if (isReadOnly()) {
        SpinBeep();
        return;
    }
    const QString before = text();
    // The step starts from the number in the text, not from value_. Example: text "2.50",
    // Increment 1, MaxValue 3: 3.5 is clamped to 3 and "3.00" is written.
    SetDisplayValue(DisplayValue() + delta);
    // At a limit the text does not move, so the edit is not marked modified and no second OnChange
    // follows.
    if (text() != before) {
        setModified(true);
        Changed();
    }
}

void TUnitSpinEdit::UpClick()
{
    Step(Increment);
    if (OnTopClick)
        OnTopClick();
}

void TUnitSpinEdit::DownClick()
{
    Step(-Increment);
    if (OnBottomClick)
        OnBottomClick();
}

void TUnitSpinEdit::UpDownChanged(int position)
{
    if (position > 0)
        UpClick();
    else if (position < 0)
        DownClick();
}

void TUnitSpinEdit::keyPressEvent(QKeyEvent* e)
{
    // With ArrowKeys the up and down keys step like the buttons and never move the cursor.
    if (ArrowKeys && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
        e->key() == Qt::Key_Up ? UpClick() : DownClick();
        return;
    }
    if (e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste)) {
        if (EditorEnabled && !isReadOnly())
            QLineEdit::keyPressEvent(e);
        return;
    }
    // Escape keeps whatever the line edit decided, while Return and Enter are marked accepted
    // afterwards, so they stop at this control.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        // Dialog keys: the window's default or cancel button takes them.
        QLineEdit::keyPressEvent(e);
        if (e->key() != Qt::Key_Escape)
            e->accept();
        return;
    }
    const QString t = e->text();
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) {
        if (!EditorEnabled) {
            SpinBeep();
            return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    // Only printable single characters are filtered: digits and signs, a '.' when the text has
    // none, an 'e' or 'E' when it has no exponent yet. Example: "1.5" refuses a second '.'. Cursor
    // and control keys pass on unfiltered.
    if (t.size() == 1 && t[0].isPrint()) {
        const QChar c = t[0];
        bool ok = c.isDigit() || c == '+' || c == '-';
        if (c == '.')
            ok = !text().contains('.');
        if (c == 'e' || c == 'E')
            ok = !text().contains('e', Qt::CaseInsensitive);
        if (!EditorEnabled)
            ok = false;
        if (!ok) {
            SpinBeep();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TUnitSpinEdit::keyReleaseEvent(QKeyEvent* e)
{
    QLineEdit::keyReleaseEvent(e);
    // The decimal-point keys: the number is still being typed.
    const int k = e->key();
    if (k == Qt::Key_Period || k == Qt::Key_Comma)
        return;
    // Keys that left the text as the control wrote it (Shift, cursor moves) change nothing and
    // fire no OnChange.
    if (text() == lastText_)
        return;
    long double x;
    if (!ParseNumber(text(), x))
        x = MinValue;
    // The text is not rewritten while typing; only value_ takes the clamped number, and focus loss
    // then rewrites the text.
    value_ = Clamp(x) * factor_;
    Changed();
}

void TUnitSpinEdit::focusOutEvent(QFocusEvent* e)
{
    // Focus loss rewrites edited text in the control's own form, e.g. "7" becomes "7.00" and an
    // out-of-range number its bound.
    if (text() != lastText_)
        SetDisplayValue(DisplayValue());
    QLineEdit::focusOutEvent(e);
}

void TUnitSpinEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    const int w = ButtonWidth();
    const int h = height() / 2;
    // Example: height 21 gives h = 10; the up button covers rows 1 to 9 and the down button rows
    // 10 to 19.
    up_->setGeometry(width() - w - 1, 1, w, h - 1);
    down_->setGeometry(width() - w - 1, h, w, height() - h - 1);
}

QSize TUnitSpinEdit::minimumSizeHint() const
{
    QSize s = QLineEdit::minimumSizeHint();
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    s.setHeight(std::max(s.height(), fontMetrics().height() + 4 * border + 1));
    return s;
}

QSize TUnitSpinEdit::sizeHint() const
{
    QSize s = QLineEdit::sizeHint();
    s.setHeight(std::max(s.height(), minimumSizeHint().height()));
    return s;
}

} // namespace yarn
