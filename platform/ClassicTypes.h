#pragma once
// Small classic types that windows and views share: the shift state of a
// mouse or key event, the mouse button, virtual-key codes and shortcuts, the
// TColor to QColor bridge and the Tag a handler reads from its Sender.

#include <QColor>
#include <QKeySequence>
#include <Qt>

#include <cstdint>

#include "platform/Canvas.h"

class QObject;

namespace platform {

// The shift state as bits.
enum TShiftStateItem : uint16_t {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64,
};
using TShiftState = uint16_t;

enum TMouseButton : uint8_t { mbLeft = 0, mbRight, mbMiddle };

// The shift state of a Qt event; Double marks a double click.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons, bool Double = false);
TMouseButton MouseButtonOf(Qt::MouseButton Button);

// Classic virtual-key codes.
enum TVirtualKey : uint16_t {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    // '0'..'9' and 'A'..'Z' are their ASCII codes.
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70, // VK_F1 + n - 1 is Fn, up to F24
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
};

// The virtual key of a Qt key (Keypad set in Modifiers gives the numeric-pad
// keys); 0 when there is none.
uint16_t VirtualKeyOf(int QtKey, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);
// The Qt key of a virtual key; 0 when there is none.
int QtKeyOf(uint16_t Key);
// A shortcut (virtual key and ssShift/ssCtrl/ssAlt) as a key sequence; empty
// without a key.
QKeySequence ShortCutSequence(uint16_t Key, TShiftState Shift);

// TColor ($00BBGGRR, high byte $FF a system colour of the palette) and QColor.
QColor ToQColor(TColor Color);
TColor FromQColor(const QColor& Color);

// The Tag a handler reads from its Sender (menu actions, tool buttons, the
// temporary sender of a shortcut): the QObject property "Tag", 0 when unset.
void SetTag(QObject* Object, int32_t Tag);
int32_t TagOf(const QObject* Object);

} // namespace platform
