/*
 * Translates between Qt's input and colour types and the classic ones the rest of the program
 * uses. Modifier and button flags become a TShiftState bit set. Qt key codes and virtual keys
 * convert both ways, through contiguous ranges plus one shared lookup table, and a virtual key
 * with shift bits becomes a QKeySequence. TColor bridges to QColor through ColorToRGB and
 * RGBToColor, and an integer Tag rides on any QObject as a dynamic property.
 */
#include "platform/ClassicTypes.h"

#include <QObject>
#include <QVariant>

namespace platform {

// Each Qt flag sets one bit on its own; e.g. Shift+Ctrl with the left button held gives 1|4|8 =
// 13.
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons, bool Double)
{
    TShiftState s = 0;
    if (Modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (Modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (Modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (Buttons & Qt::LeftButton)
        s |= ssLeft;
    if (Buttons & Qt::RightButton)
        s |= ssRight;
    if (Buttons & Qt::MiddleButton)
        s |= ssMiddle;
    if (Double)
        s |= ssDouble;
    return s;
}

// Any other button, including NoButton, reports mbLeft.
TMouseButton MouseButtonOf(Qt::MouseButton Button)
{
    switch (Button) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
    }
}

namespace {

struct TKeyPair {
    int qt;
    uint16_t vk;
};

// Some Qt keys share a virtual key (Return and Enter, Plus and Equal); QtKeyOf takes the first row
// with a given vk, so VK_RETURN gives Key_Return and VK_OEM_PLUS gives Key_Plus.
constexpr TKeyPair kKeys[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB},         {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Shift, VK_SHIFT},     {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},       {Qt::Key_Pause, VK_PAUSE},     {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},    {Qt::Key_PageUp, VK_PRIOR},    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},        {Qt::Key_Home, VK_HOME},       {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},          {Qt::Key_Right, VK_RIGHT},     {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Insert, VK_INSERT},  {Qt::Key_Delete, VK_DELETE},   {Qt::Key_Semicolon, VK_OEM_1},
    {Qt::Key_Plus, VK_OEM_PLUS},  {Qt::Key_Equal, VK_OEM_PLUS},  {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
};

} // namespace

uint16_t VirtualKeyOf(int QtKey, Qt::KeyboardModifiers Modifiers)
{
    const bool pad = Modifiers & Qt::KeypadModifier;
    // Keypad keys without a numeric-pad code here, such as Enter, fall through to the ordinary
    // mapping below.
    if (pad) {
        // e.g. keypad 7 gives VK_NUMPAD0 + 7 = 0x67.
        if (QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9)
            return uint16_t(VK_NUMPAD0 + (QtKey - Qt::Key_0));
        switch (QtKey) {
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Period:
        case Qt::Key_Comma: return VK_DECIMAL;
        case Qt::Key_Slash: return VK_DIVIDE;
        default: break;
        }
    }
    if ((QtKey >= Qt::Key_0 && QtKey <= Qt::Key_9) || (QtKey >= Qt::Key_A && QtKey <= Qt::Key_Z))
        return uint16_t(QtKey); // the same ASCII codes
    // F1..F24 are contiguous in both codings; e.g. Key_F5 gives 0x70 + 4 = 0x74.
    if (QtKey >= Qt::Key_F1 && QtKey <= Qt::Key_F24)
        return uint16_t(VK_F1 + (QtKey - Qt::Key_F1));
    for (const TKeyPair& k : kKeys)
        if (k.qt == QtKey)
            return k.vk;
    // 0 means no mapping; ShortCutSequence treats it as no key.
    return 0;
}

// The keypad flag cannot come back, so VK_NUMPAD5 returns plain Key_5 and VK_DECIMAL returns
// Key_Period.
int QtKeyOf(uint16_t Key)
{
    if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z'))
        return Key;
    if (Key >= VK_F1 && Key < VK_F1 + 24)
        return Qt::Key_F1 + (Key - VK_F1);
    if (Key >= VK_NUMPAD0 && Key <= VK_NUMPAD0 + 9)
        return Qt::Key_0 + (Key - VK_NUMPAD0);
    switch (Key) {
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DECIMAL: return Qt::Key_Period;
    case VK_DIVIDE: return Qt::Key_Slash;
    default: break;
    }
    for (const TKeyPair& k : kKeys)
        if (k.vk == Key)
            return k.qt;
    return 0;
}

// Only the shift, ctrl and alt bits count; mouse and double-click bits in Shift are ignored.
QKeySequence ShortCutSequence(uint16_t Key, TShiftState Shift)
{
    const int qt = QtKeyOf(Key);
    if (!qt)
        return {};
    Qt::KeyboardModifiers m;
    if (Shift & ssShift)
        m |= Qt::ShiftModifier;
    if (Shift & ssCtrl)
        m |= Qt::ControlModifier;
    if (Shift & ssAlt)
        m |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(m, Qt::Key(qt)));
}

QColor ToQColor(TColor Color) { return QColor::fromRgb(ColorToRGB(Color)); }

TColor FromQColor(const QColor& Color) { return RGBToColor(Color.rgb()); }

void SetTag(QObject* Object, int32_t Tag)
{
    // A name the class does not declare becomes a dynamic property, so any QObject can carry a
    // Tag; a null object is ignored.
    if (Object)
        Object->setProperty("Tag", Tag);
}

int32_t TagOf(const QObject* Object)
{
    if (!Object)
        return 0;
    const QVariant v = Object->property("Tag");
    // An unset property reads as an invalid QVariant, so 0 also stands for no tag.
    return v.isValid() ? v.toInt() : 0;
}

} // namespace platform
