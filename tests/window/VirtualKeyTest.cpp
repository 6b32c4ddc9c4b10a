/*
 * Checks the mapping from Qt keys with their modifiers to stored key codes by running a table of
 * cases through one function, and checks that the state of a held key follows the press and
 * release noted for it. The key state is kept between calls, so a test that notes a press must
 * note its release too.
 */
#include "window/VirtualKey.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
    int qtKey;
    Qt::KeyboardModifiers modifiers;
    int32_t virtualKey;
};

TEST(VirtualKey, QtKeysBecomeTheStoredKeyCodes)
{
    // The modifiers take part in the result: Key_Plus gives 0x6B with the keypad modifier but 0xBB
    // with Shift. A shifted character gives the code of its key, so Key_Less becomes 0xBC just as
    // Key_Comma does, and an unknown key gives 0.
    const KeyCase cases[] = {
        {Qt::Key_A, Qt::NoModifier, 0x41},
        {Qt::Key_Z, Qt::ShiftModifier, 0x5A},
        {Qt::Key_0, Qt::NoModifier, 0x30},
        {Qt::Key_7, Qt::KeypadModifier, 0x67},
        {Qt::Key_F1, Qt::NoModifier, 0x70},
        {Qt::Key_F12, Qt::NoModifier, 0x7B},
        {Qt::Key_Return, Qt::NoModifier, 0x0D},
        {Qt::Key_Enter, Qt::KeypadModifier, 0x0D},
        {Qt::Key_Escape, Qt::NoModifier, 0x1B},
        {Qt::Key_Space, Qt::NoModifier, 0x20},
        {Qt::Key_Left, Qt::NoModifier, 0x25},
        {Qt::Key_Down, Qt::NoModifier, 0x28},
        {Qt::Key_Delete, Qt::NoModifier, 0x2E},
        {Qt::Key_Home, Qt::NoModifier, 0x24},
        {Qt::Key_PageDown, Qt::NoModifier, 0x22},
        {Qt::Key_Control, Qt::ControlModifier, 0x11},
        {Qt::Key_Alt, Qt::AltModifier, 0x12},
        {Qt::Key_Shift, Qt::ShiftModifier, 0x10},
        {Qt::Key_Comma, Qt::NoModifier, 0xBC},
        {Qt::Key_Less, Qt::ShiftModifier, 0xBC},
        {Qt::Key_Plus, Qt::ShiftModifier, 0xBB},
        {Qt::Key_Plus, Qt::KeypadModifier, 0x6B},
        {Qt::Key_Minus, Qt::KeypadModifier, 0x6D},
        {Qt::Key_Exclam, Qt::ShiftModifier, 0x31},
        {Qt::Key_BracketLeft, Qt::NoModifier, 0xDB},
        {Qt::Key_Backtab, Qt::ShiftModifier, 0x09},
        {Qt::Key_unknown, Qt::NoModifier, 0},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(Window::VirtualKey::fromQtKey(c.qtKey, c.modifiers), c.virtualKey) << "Qt key 0x" << std::hex << c.qtKey;
}

TEST(VirtualKey, HeldKeysAreRememberedUntilReleased)
{
    Window::VirtualKey::noteKey('K', true);
    EXPECT_TRUE(Window::VirtualKey::isKeyDown('K'));
    Window::VirtualKey::noteKey('K', false);
    EXPECT_FALSE(Window::VirtualKey::isKeyDown('K'));
}

} // namespace
