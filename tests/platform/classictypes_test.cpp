/*
 * Checks how Qt input and colour values translate to the classic shift-state, virtual-key,
 * shortcut and colour values, and how an integer tag is kept on a QObject. Modifiers and mouse
 * buttons fold into one shift-state bit set, Qt key codes map to virtual keys and back, and
 * colours keep red in the low byte.
 */
#include <QApplication>
#include <QObject>
#include <QPalette>

#include <gtest/gtest.h>

#include "platform/ClassicTypes.h"

using namespace platform;

TEST(ClassicTypes, ShiftStateAndButtons)
{
    EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::ControlModifier, Qt::LeftButton), ssShift | ssCtrl | ssLeft);
    EXPECT_EQ(ShiftStateOf(Qt::AltModifier, Qt::RightButton | Qt::MiddleButton, true),
              ssAlt | ssRight | ssMiddle | ssDouble);
    EXPECT_EQ(ShiftStateOf(Qt::NoModifier, Qt::NoButton), 0);
    EXPECT_EQ(MouseButtonOf(Qt::RightButton), mbRight);
    EXPECT_EQ(MouseButtonOf(Qt::MiddleButton), mbMiddle);
    EXPECT_EQ(MouseButtonOf(Qt::LeftButton), mbLeft);
}

TEST(ClassicTypes, VirtualKeysAndShortcuts)
{
    // Each pair is checked both ways, so QtKeyOf must give a Qt key that maps back to the same
    // virtual key; F12 is expected eleven past F1, so the function keys form one contiguous run.
    const std::pair<int, uint16_t> keys[] = {{Qt::Key_A, 'A'},         {Qt::Key_7, '7'},
                                             {Qt::Key_F1, VK_F1},       {Qt::Key_F12, VK_F1 + 11},
                                             {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Escape, VK_ESCAPE},
                                             {Qt::Key_Left, VK_LEFT},   {Qt::Key_PageDown, VK_NEXT},
                                             {Qt::Key_Return, VK_RETURN}, {Qt::Key_Minus, VK_OEM_MINUS}};
    for (const auto& [qt, vk] : keys) {
        EXPECT_EQ(VirtualKeyOf(qt), vk) << qt;
        EXPECT_EQ(VirtualKeyOf(QtKeyOf(vk)), vk) << vk;
    }
    // With the keypad modifier, digits move to the numeric-pad range (Key_5 gives VK_NUMPAD0 + 5)
    // and Key_Plus gives VK_ADD.
    EXPECT_EQ(VirtualKeyOf(Qt::Key_5, Qt::KeypadModifier), VK_NUMPAD0 + 5);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_Plus, Qt::KeypadModifier), VK_ADD);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_unknown), 0);
    EXPECT_EQ(ShortCutSequence('C', ssCtrl), QKeySequence("Ctrl+C"));
    EXPECT_EQ(ShortCutSequence(VK_DELETE, ssShift | ssAlt), QKeySequence("Shift+Alt+Del"));
    EXPECT_TRUE(ShortCutSequence(0, ssCtrl).isEmpty());
}

TEST(ClassicTypes, ColoursAndTags)
{
    // Blue sits in the high byte and red in the low: 0x804020 has red 0x20, green 0x40, blue 0x80.
    EXPECT_EQ(ToQColor(0x0000FF), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(0x804020), QColor(0x20, 0x40, 0x80));
    EXPECT_EQ(FromQColor(QColor(1, 2, 3)), 0x030201);
    // A system colour constant resolves through the application palette, here its button colour.
    EXPECT_EQ(ToQColor(clBtnFace), QApplication::palette().color(QPalette::Button));
    QObject o;
    // An object never tagged reads as 0, as does a null pointer.
    EXPECT_EQ(TagOf(&o), 0);
    SetTag(&o, 42);
    EXPECT_EQ(TagOf(&o), 42);
    EXPECT_EQ(TagOf(nullptr), 0);
}
