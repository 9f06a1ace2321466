// The unit spin edit and the Unicode float spin edit.
#include "imageview/TntFloatSpinEdit.h"
#include "yarn/UnitSpin.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace yarn;

namespace {

// Presses and releases a key as the keyboard would.
void Key(QWidget* w, int key, const QString& text = QString())
{
    // The key is pressed and released on the widget directly, carrying its character as text so
    // filters that read the text see it.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void Type(QWidget* w, const std::string& s)
{
    for (char c : s) {
        // Digits, point, sign and letters get their key codes; any other character is sent as
        // Key_unknown with its text.
        int key = Qt::Key_unknown;
        if (c >= '0' && c <= '9')
            key = Qt::Key_0 + (c - '0');
        else if (c == '.')
            key = Qt::Key_Period;
        else if (c == 'e' || c == 'E')
            key = Qt::Key_E;
        else if (c == '-')
            key = Qt::Key_Minus;
        else if (c == '+')
            key = Qt::Key_Plus;
        else if (c >= 'a' && c <= 'z')
            key = Qt::Key_A + (c - 'a');
        Key(w, key, QString(QChar(c)));
    }
}

void FocusOut(QWidget* w)
{
    // Focus leaves by Tab, which the edits below treat as the end of typing.
    QFocusEvent e(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &e);
}

class SpinFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Beeps are counted through the SpinEditBeep hook; UnitSpinKeepText is reset because one
        // test sets it.
        beeps = 0;
        SpinEditBeep = [this] { ++beeps; };
        UnitSpinKeepText = false;
    }
    // The hook captures this fixture, so it is cleared before the fixture goes.
    void TearDown() override { SpinEditBeep = nullptr; }
    int beeps = 0;
};

} // namespace

TEST(SpinFormat, FixedWithFifteenDigitsAndTheDecimals)
{
    const struct {
        long double x;
        int decimals;
        const char* text;
    } cases[] = {
        {71.12L, 2, "71.12"}, {0.125L, 2, "0.12"}, {0.375L, 2, "0.38"}, {-3.0L, 0, "-3"},
        {1.0L / 3, 4, "0.3333"}, {-0.001L, 2, "0.00"}, {123456789012345.6L, 1, "123456789012346.0"},
    };
    // The expectations show ties going to the even digit (0.125 to 0.12, 0.375 to 0.38), a
    // negative that rounds to zero losing its sign, and only 15 significant digits kept before the
    // decimals are padded.
    for (const auto& c : cases)
        EXPECT_EQ(FormatFixed15(c.x, c.decimals), c.text) << static_cast<double>(c.x);
    EXPECT_EQ(FormatGeneral(1.5), "1.5");
    // 0.1 + 0.2 is not exactly 0.3 in binary, yet the general format shows "0.3".
    EXPECT_EQ(FormatGeneral(0.1 + 0.2), "0.3");
    EXPECT_EQ(FormatGeneral(-0.0), "0");
}

TEST_F(SpinFixture, UnitFactorShowsTheValueInTheDisplayUnit)
{
    TUnitSpinEdit e;
    e.SetFactorUnit(1.0L / 2.54L);
    e.SetValue(28);
    // The display is the value divided by the factor: 28 / (1 / 2.54) = 71.12.
    EXPECT_EQ(e.text().toStdString(), "71.12");
    EXPECT_DOUBLE_EQ(static_cast<double>(e.Value()), 28.0);
    // A new display value goes back to the base unit.
    e.SetDisplayValue(254);
    // 254 shown becomes 254 × (1 / 2.54) = 100 in the base unit.
    EXPECT_NEAR(static_cast<double>(e.Value()), 100.0, 1e-12);
    // While a caller switches units, the text stays.
    UnitSpinKeepText = true;
    e.SetFactorUnit(1);
    EXPECT_EQ(e.text().toStdString(), "254.00");
    UnitSpinKeepText = false;
    e.SetFactorUnit(1);
    EXPECT_EQ(e.text().toStdString(), "100.00");
    e.SetDecimal(0);
    EXPECT_EQ(e.text().toStdString(), "100");
}

TEST_F(SpinFixture, LimitsClampAndEqualLimitsLeaveValuesFree)
{
    TUnitSpinEdit e;
    int changes = 0;
    e.OnChange = [&] { ++changes; };
    // With no limits set, -1e6 and 5e9 pass unclamped.
    e.SetValue(-1e6L);
    EXPECT_EQ(e.text().toStdString(), "-1000000.00");
    e.SetDisplayValue(5e9L);
    EXPECT_EQ(e.text().toStdString(), "5000000000.00");
    e.MinValue = 0;
    e.MaxValue = 10;
    // Once limits are set, the display value 20 is clamped to 10; the change handler has fired
    // twice by then.
    e.SetDisplayValue(20);
    EXPECT_EQ(e.text().toStdString(), "10.00");
    EXPECT_DOUBLE_EQ(static_cast<double>(e.Value()), 10.0);
    EXPECT_EQ(changes, 2);
    e.setText("abc");
    EXPECT_DOUBLE_EQ(static_cast<double>(e.DisplayValue()), 0.0); // MinValue

    TTNTFloatSpinEdit t;
    EXPECT_EQ(t.text().toStdString(), "0.0");
    // The float edit shows its values in general format: "-12345.5", and a clamped 300 as "127".
    t.SetValue(-12345.5);
    EXPECT_EQ(t.text().toStdString(), "-12345.5");
    t.MinValue = -128;
    t.MaxValue = 127;
    t.SetValue(300);
    EXPECT_EQ(t.text().toStdString(), "127");
    t.setText("x1");
    EXPECT_DOUBLE_EQ(t.Value(), -128.0);
}

TEST_F(SpinFixture, UnitSpinKeyFilter)
{
    TUnitSpinEdit e;
    e.setText("");
    // One exponent letter is taken; a second one beeps and is dropped.
    Type(&e, "1e");
    EXPECT_EQ(e.text().toStdString(), "1e");
    EXPECT_EQ(beeps, 0);
    Type(&e, "e");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(e.text().toStdString(), "1e");
    // After the exponent a digit and one point are taken; the second point and the letter beep, 1
    // + 2 = 3.
    Type(&e, "2.5.x");
    EXPECT_EQ(e.text().toStdString(), "1e2.5");
    EXPECT_EQ(beeps, 3); // the second point and the letter

    // With the editor disabled both a digit and Backspace beep and the text stays, 3 + 2 = 5
    // beeps.
    e.EditorEnabled = false;
    Type(&e, "7");
    Key(&e, Qt::Key_Backspace, "\b");
    EXPECT_EQ(e.text().toStdString(), "1e2.5");
    EXPECT_EQ(beeps, 5);
}

TEST_F(SpinFixture, UnitSpinTypingFollowsTheValueAndLeavingReformats)
{
    TUnitSpinEdit e;
    e.MinValue = 0;
    e.MaxValue = 50;
    // With factor 2 the value 10 shows as 5.00, and typing 12 makes the value 24.
    e.SetFactorUnit(2);
    e.SetValue(10);
    ASSERT_EQ(e.text().toStdString(), "5.00");
    e.selectAll();
    Type(&e, "12");
    EXPECT_EQ(e.text().toStdString(), "12");
    EXPECT_DOUBLE_EQ(static_cast<double>(e.Value()), 24.0);
    // Beyond the limit: the value is the limit, the text stays as typed.
    Type(&e, "0");
    EXPECT_EQ(e.text().toStdString(), "120");
    EXPECT_DOUBLE_EQ(static_cast<double>(e.Value()), 100.0);
    // Leaving the field rewrites the text from the clamped value.
    FocusOut(&e);
    EXPECT_EQ(e.text().toStdString(), "50.00");
}

TEST_F(SpinFixture, StepsByIncrementAndBeepsWhenReadOnly)
{
    TUnitSpinEdit e;
    int top = 0, bottom = 0;
    e.OnTopClick = [&] { ++top; };
    e.OnBottomClick = [&] { ++bottom; };
    e.Increment = 0.5L;
    e.SetValue(1);
    // Up adds Increment, 1 + 0.5 = 1.5, and marks the text as modified.
    Key(&e, Qt::Key_Up);
    EXPECT_EQ(e.text().toStdString(), "1.50");
    EXPECT_TRUE(e.isModified());
    // Two steps down take 1.5 to 0.5; OnTopClick counted the key press and OnBottomClick the two
    // steps.
    e.UpDownChanged(-1);
    e.UpDownChanged(-1);
    EXPECT_EQ(e.text().toStdString(), "0.50");
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 2);
    // With ArrowKeys off the Up key leaves the value alone.
    e.ArrowKeys = false;
    Key(&e, Qt::Key_Up);
    EXPECT_EQ(e.text().toStdString(), "0.50");
    // A step on a read-only edit beeps and changes nothing.
    e.setReadOnly(true);
    e.UpClick();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(e.text().toStdString(), "0.50");
    // Defaults are not stored with the control.
    TUnitSpinEdit d;
    EXPECT_FALSE(d.StoresIncrement() || d.StoresMinValue() || d.StoresMaxValue() || d.StoresValue());
    EXPECT_LE(TUnitSpinEdit::ButtonWidth(), 15);
}

TEST_F(SpinFixture, FloatSpinKeysAndSteps)
{
    TTNTFloatSpinEdit t;
    t.setText("");
    // Unlike the unit edit, this one takes no exponent, so the 'e' beeps.
    Type(&t, "-1.5e");
    EXPECT_EQ(t.text().toStdString(), "-1.5");
    EXPECT_EQ(beeps, 1);
    // The step is 1 here: -1.5 goes up to -0.5 and two steps down to -2.5.
    Key(&t, Qt::Key_Up);
    EXPECT_EQ(t.text().toStdString(), "-0.5");
    Key(&t, Qt::Key_Down);
    Key(&t, Qt::Key_Down);
    EXPECT_EQ(t.text().toStdString(), "-2.5");
    // Return and leaving the field both reformat the text: leading zeros and a trailing point go.
    t.setText("007.50");
    Key(&t, Qt::Key_Return, "\r");
    EXPECT_EQ(t.text().toStdString(), "7.5");
    t.setText("3.");
    FocusOut(&t);
    EXPECT_EQ(t.text().toStdString(), "3");
    t.setReadOnly(true);
    t.UpClick();
    EXPECT_EQ(beeps, 2);
    t.setReadOnly(false);
    // With the editor disabled a typed digit beeps and the text stays "3".
    t.EditorEnabled = false;
    Type(&t, "4");
    EXPECT_EQ(t.text().toStdString(), "3");
    EXPECT_EQ(beeps, 3);
}
