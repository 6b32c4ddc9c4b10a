#pragma once

#include <Qt>

#include <cstdint>

namespace Window::VirtualKey {

// Windows virtual-key codes: the settings files store keys this way.
inline constexpr int32_t Back = 0x08;
inline constexpr int32_t Tab = 0x09;
inline constexpr int32_t Return = 0x0D;
inline constexpr int32_t Shift = 0x10;
inline constexpr int32_t Control = 0x11;
inline constexpr int32_t Menu = 0x12; // Alt
inline constexpr int32_t Escape = 0x1B;
inline constexpr int32_t Space = 0x20;
inline constexpr int32_t Prior = 0x21;
inline constexpr int32_t Next = 0x22;
inline constexpr int32_t End = 0x23;
inline constexpr int32_t Home = 0x24;
inline constexpr int32_t Left = 0x25;
inline constexpr int32_t Up = 0x26;
inline constexpr int32_t Right = 0x27;
inline constexpr int32_t Down = 0x28;
inline constexpr int32_t Insert = 0x2D;
inline constexpr int32_t Delete = 0x2E;
inline constexpr int32_t Apps = 0x5D;
inline constexpr int32_t Numpad0 = 0x60;
inline constexpr int32_t F1 = 0x70;
inline constexpr int32_t F10 = 0x79;
inline constexpr int32_t F24 = 0x87;
inline constexpr int32_t LeftButton = 0x01;
inline constexpr int32_t RightButton = 0x02;
inline constexpr int32_t MiddleButton = 0x04;

// The virtual key of a Qt key (Qt::Key), 0 when it has none. Keypad keys
// (the keypad modifier) become the numeric-pad codes; shifted symbols of the
// US layout become the key that carries them ("!" is the "1" key).
int32_t fromQtKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Whether the key is held: Shift, Ctrl and Alt as the input event being
// handled saw them (see EventModifiers), else from the keyboard state now;
// the mouse buttons from the pointer state; other keys from the presses and
// releases the windows have seen.
bool isKeyDown(int32_t virtualKey);
// Records a key going down or up (the windows call it for every key event).
void noteKey(int32_t virtualKey, bool down);

// The modifier keys of the input event a window is handling, for the time
// it handles it. A handler asks for Shift or Ctrl while it runs; the answer
// must be the state that came with its event (the system's key state of the
// message), not a query of the keyboard now: the event may have waited in
// the queue while the keys changed, and input a program or a test sends
// carries its modifiers only in the event. Scopes nest (a modal loop inside
// a handler handles events of its own). Main thread only.
class EventModifiers {
public:
    explicit EventModifiers(Qt::KeyboardModifiers modifiers);
    ~EventModifiers();
    EventModifiers(const EventModifiers&) = delete;
    EventModifiers& operator=(const EventModifiers&) = delete;

    Qt::KeyboardModifiers modifiers() const { return modifiers_; }

private:
    const EventModifiers* outer_;
    Qt::KeyboardModifiers modifiers_;
};

// The modifiers held once a key event has happened: the event reports the
// state before its own key, so a modifier key's press adds it and its
// release removes it.
Qt::KeyboardModifiers modifiersAfterKey(int qtKey, Qt::KeyboardModifiers modifiers, bool down);

} // namespace Window::VirtualKey
