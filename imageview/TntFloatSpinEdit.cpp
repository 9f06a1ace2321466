/*
 * A line edit that holds one number as text, stepped by Increment from its arrow buttons or the
 * arrow keys. The text is the only state: Value parses it with strtod on each call, and SetValue
 * clamps, formats and writes it, calling OnChange only when the text changes. Typed digits, signs
 * and the point pass while other printable keys beep; Return and losing the focus rewrite the text
 * in its normal form.
 */
#include "imageview/TntFloatSpinEdit.h"

#include "imageview/SpinButtons.h"

#include <QApplication>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace yarn {

namespace {
constexpr int SpinButtonWidth = 15;
constexpr int SpinButtonHeight = 17;
} // namespace

std::string FormatGeneral(double x)
{
    // NaN and the infinities show as "0".
    if (!std::isfinite(x))
        return "0";
    char buf[64];
    // %.15G drops trailing zeros: 0.1 + 0.2 shows as "0.3", and 1e20 shows as "1E+20".
    std::snprintf(buf, sizeof buf, "%.15G", x);
    std::string s = buf;
    // A negative zero would print as "-0".
    if (s == "-0")
        s = "0";
    return s;
}

TTNTFloatSpinEdit::TTNTFloatSpinEdit(QWidget* parent) : QLineEdit(parent)
{
    CreateSpinButtons(this, up_, down_);
    QObject::connect(up_, &QToolButton::clicked, this, [this] { UpClick(); });
    QObject::connect(down_, &QToolButton::clicked, this, [this] { DownClick(); });
    setTextMargins(0, 0, SpinButtonWidth + 2, 0);
    // "0.0" is not the normal form, so the first SetValue(0) rewrites it to "0" and calls
    // OnChange.
    setText("0.0");
}

double TTNTFloatSpinEdit::Clamp(double x) const
{
    // Equal limits mean no limits, as with the defaults 0 and 0.
    if (MinValue == MaxValue)
        return x;
    return std::min(std::max(x, MinValue), MaxValue);
}

double TTNTFloatSpinEdit::Value() const
{
    const std::string s = text().trimmed().toStdString();
    if (s.empty())
        return MinValue;
    char* end = nullptr;
    const double x = std::strtod(s.c_str(), &end);
    // Text that is not wholly a number, such as "1.5x" or "-", reads as MinValue, so a step from
    // it starts at MinValue.
    if (!end || *end != '\0' || !std::isfinite(x))
        return MinValue;
    return x;
}

void TTNTFloatSpinEdit::SetValue(double x)
{
    const QString t = QString::fromStdString(FormatGeneral(Clamp(x)));
    // Unchanged text calls nothing, so normalising text that is already normal is silent.
    if (t != text()) {
        setText(t);
        if (OnChange)
            OnChange();
    }
}

void TTNTFloatSpinEdit::Step(double delta)
{
    // A read-only edit beeps and keeps its value.
    if (isReadOnly()) {
        SpinBeep();
        return;
    }
    SetValue(Value() + delta);
}

void TTNTFloatSpinEdit::UpClick() { Step(Increment); }
void TTNTFloatSpinEdit::DownClick() { Step(-Increment); }

void TTNTFloatSpinEdit::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Up:
        UpClick();
        return;
    case Qt::Key_Down:
        DownClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SetValue(Value());
        return;
    default:
        break;
    }
    // Cut and paste are dropped without a beep when editing is off or the edit is read-only.
    if (e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste)) {
        if (EditorEnabled && !isReadOnly())
            QLineEdit::keyPressEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) {
        if (!EditorEnabled) {
            SpinBeep();
            return;
        }
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QString t = e->text();
    // Only single printable characters are filtered, so "e" cannot be typed, while navigation and
    // other control keys pass through.
    if (t.size() == 1 && t[0].isPrint()) {
        const QChar c = t[0];
        const bool ok = EditorEnabled && (c.isDigit() || c == '+' || c == '-' || c == '.');
        if (!ok) {
            SpinBeep();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

void TTNTFloatSpinEdit::focusOutEvent(QFocusEvent* e)
{
    SetValue(Value());
    QLineEdit::focusOutEvent(e);
}

void TTNTFloatSpinEdit::resizeEvent(QResizeEvent* e)
{
    QLineEdit::resizeEvent(e);
    // Each button is half of min(17, height - 2), centred: a height of 24 gives h = 8 and top = 4.
    const int h = std::min(SpinButtonHeight, height() - 2) / 2;
    const int top = (height() - 2 * h) / 2;
    up_->setGeometry(width() - SpinButtonWidth - 1, top, SpinButtonWidth, h);
    down_->setGeometry(width() - SpinButtonWidth - 1, top + h, SpinButtonWidth, h);
}

QSize TTNTFloatSpinEdit::minimumSizeHint() const
{
    QSize s = QLineEdit::minimumSizeHint();
    const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int fh = fontMetrics().height();
    const int sys = QFontMetrics(QApplication::font()).height();
    // At least four frame widths, plus the font height, plus a quarter of the smaller of the font
    // and application font heights, plus 2.
    s.setHeight(std::max(s.height(), 4 * border + fh + std::min(fh, sys) / 4 + 2));
    return s;
}

} // namespace yarn
