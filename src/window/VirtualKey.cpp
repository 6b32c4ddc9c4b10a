/*
 * Turns Qt keys into virtual-key codes and answers whether a key is down. A window's key handler
 * converts the key with fromQtKey, records it through noteKey, and opens an EventModifiers scope
 * before sending its message, so that isKeyDown calls made meanwhile see that event's modifiers.
 * Two pieces of unlocked state carry this: the set of held keys and a pointer to the innermost
 * open scope.
 */
#include "window/VirtualKey.h"

#include <QGuiApplication>

#include <unordered_map>
#include <unordered_set>

namespace Window::VirtualKey {

namespace {

// Several Qt keys share one code (Return and Enter, or ";" and ":"), so the table cannot be
// inverted to recover the Qt key.
const std::unordered_map<int, int32_t>& namedKeys()
{
    static const std::unordered_map<int, int32_t> keys{
        {Qt::Key_Backspace, Back},   {Qt::Key_Tab, Tab},          {Qt::Key_Backtab, Tab},
        {Qt::Key_Return, Return},    {Qt::Key_Enter, Return},     {Qt::Key_Shift, Shift},
        {Qt::Key_Control, Control},  {Qt::Key_Alt, Menu},         {Qt::Key_AltGr, Menu},
        {Qt::Key_Pause, 0x13},       {Qt::Key_CapsLock, 0x14},    {Qt::Key_Escape, Escape},
        {Qt::Key_Space, Space},      {Qt::Key_PageUp, Prior},     {Qt::Key_PageDown, Next},
        {Qt::Key_End, End},          {Qt::Key_Home, Home},        {Qt::Key_Left, Left},
        {Qt::Key_Up, Up},            {Qt::Key_Right, Right},      {Qt::Key_Down, Down},
        {Qt::Key_Print, 0x2C},       {Qt::Key_Insert, Insert},    {Qt::Key_Delete, Delete},
        {Qt::Key_Help, 0x2F},        {Qt::Key_Meta, 0x5B},        {Qt::Key_Menu, Apps},
        {Qt::Key_NumLock, 0x90},     {Qt::Key_ScrollLock, 0x91},
        // The punctuation keys of the US layout, shifted or not.
        {Qt::Key_Semicolon, 0xBA},   {Qt::Key_Colon, 0xBA},       {Qt::Key_Equal, 0xBB},
        {Qt::Key_Plus, 0xBB},        {Qt::Key_Comma, 0xBC},       {Qt::Key_Less, 0xBC},
        {Qt::Key_Minus, 0xBD},       {Qt::Key_Underscore, 0xBD},  {Qt::Key_Period, 0xBE},
        {Qt::Key_Greater, 0xBE},     {Qt::Key_Slash, 0xBF},       {Qt::Key_Question, 0xBF},
        {Qt::Key_QuoteLeft, 0xC0},   {Qt::Key_AsciiTilde, 0xC0},  {Qt::Key_BracketLeft, 0xDB},
        {Qt::Key_BraceLeft, 0xDB},   {Qt::Key_Backslash, 0xDC},   {Qt::Key_Bar, 0xDC},
        {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
        {Qt::Key_QuoteDbl, 0xDE},
        // Shifted digits.
        {Qt::Key_Exclam, '1'},       {Qt::Key_At, '2'},           {Qt::Key_NumberSign, '3'},
        {Qt::Key_Dollar, '4'},       {Qt::Key_Percent, '5'},      {Qt::Key_AsciiCircum, '6'},
        {Qt::Key_Ampersand, '7'},    {Qt::Key_Asterisk, '8'},     {Qt::Key_ParenLeft, '9'},
        {Qt::Key_ParenRight, '0'},
    };
    return keys;
}

// The numeric pad's operator keys.
int32_t keypadKey(int qtKey)
{
    // A result of 0 sends fromQtKey on to the named table, which is how the keypad's Enter still
    // becomes Return.
    switch (qtKey) {
    case Qt::Key_Asterisk: return 0x6A;
    case Qt::Key_Plus: return 0x6B;
    case Qt::Key_Minus: return 0x6D;
    case Qt::Key_Period: return 0x6E;
    case Qt::Key_Comma: return 0x6E;
    case Qt::Key_Slash: return 0x6F;
    default: return 0;
    }
}

// Keys held down now, by virtual key; main thread only.
std::unordered_set<int32_t>& heldKeys()
{
    // Being a set, it holds a repeating key once, and a single release removes it.
    static std::unordered_set<int32_t> keys;
    return keys;
}

// The innermost input event being handled; main thread only.
const EventModifiers* currentEvent = nullptr;

// The modifier flag a modifier key sets; none for other keys.
Qt::KeyboardModifier modifierOfKey(int qtKey)
{
    // AltGr counts as Alt here, matching the named table, where both give Menu.
    switch (qtKey) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return Qt::AltModifier;
    default: return Qt::NoModifier;
    }
}

} // namespace

// The initialiser saves the enclosing scope before the body replaces it, so the open scopes form a
// linked stack through outer_.
EventModifiers::EventModifiers(Qt::KeyboardModifiers modifiers) : outer_(currentEvent), modifiers_(modifiers)
{
    currentEvent = this;
}

EventModifiers::~EventModifiers()
{
    // Scopes must end in reverse order of opening, as local variables do; otherwise the pointer
    // could be left on a destroyed object.
    currentEvent = outer_;
}

Qt::KeyboardModifiers modifiersAfterKey(int qtKey, Qt::KeyboardModifiers modifiers, bool down)
{
    const Qt::KeyboardModifier own = modifierOfKey(qtKey);
    // Other keys leave the state alone: pressing A with Shift held still yields just Shift.
    if (own != Qt::NoModifier)
        modifiers.setFlag(own, down);
    return modifiers;
}

int32_t fromQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // Digit codes equal their ASCII values, so 5 gives 0x35, while the keypad's 5 gives 0x60 + 5 =
    // 0x65.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return keypad ? Numpad0 + (qtKey - Qt::Key_0) : qtKey;
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey; // the same codes as upper-case ASCII
    // Both ranges run without gaps, so an offset is enough: F10 gives 0x70 + 9 = 0x79.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return F1 + (qtKey - Qt::Key_F1);
    // Must precede the named table, which would turn the keypad's "*" into the "8" key.
    if (keypad) {
        if (int32_t key = keypadKey(qtKey))
            return key;
    }
    const auto& keys = namedKeys();
    auto found = keys.find(qtKey);
    return found == keys.end() ? 0 : found->second;
}

bool isKeyDown(int32_t virtualKey)
{
    // Shift, Ctrl or Alt from the handled event's state, else from the keyboard.
    const auto modifierDown = [](Qt::KeyboardModifier modifier) {
        // Without an open scope, as in a timer callback, the keyboard is queried live.
        return currentEvent ? currentEvent->modifiers().testFlag(modifier)
                            : QGuiApplication::queryKeyboardModifiers().testFlag(modifier);
    };
    switch (virtualKey) {
    case Shift: return modifierDown(Qt::ShiftModifier);
    case Control: return modifierDown(Qt::ControlModifier);
    case Menu: return modifierDown(Qt::AltModifier);
    case LeftButton: return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    case RightButton: return QGuiApplication::mouseButtons().testFlag(Qt::RightButton);
    case MiddleButton: return QGuiApplication::mouseButtons().testFlag(Qt::MiddleButton);
    // Answers only from what noteKey recorded; modifiers are recorded there too, but the cases
    // above never consult the set for them.
    default: return heldKeys().count(virtualKey) != 0;
    }
}

void noteKey(int32_t virtualKey, bool down)
{
    // 0 is fromQtKey's answer for a key without a code; storing it would make all such keys share
    // one entry.
    if (virtualKey == 0)
        return;
    if (down)
        heldKeys().insert(virtualKey);
    else
        heldKeys().erase(virtualKey);
}

} // namespace Window::VirtualKey
