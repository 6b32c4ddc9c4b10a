#pragma once

#include <cstdint>
#include <string>

namespace Window {

class WindowCanvas;

// The handle of one top-level window of the program: its drawing canvas.
using WindowHandle = WindowCanvas*;

// Window message ids. Qt events are turned into these records so that the
// dispatch rules, written against them, stay as they are and tests can feed
// records directly.
namespace Message {
inline constexpr uint32_t Create = 0x0001;
inline constexpr uint32_t Destroy = 0x0002;
inline constexpr uint32_t Size = 0x0005;
inline constexpr uint32_t Activate = 0x0006;
inline constexpr uint32_t SetFocus = 0x0007;
inline constexpr uint32_t KillFocus = 0x0008;
inline constexpr uint32_t Paint = 0x000F;
inline constexpr uint32_t Close = 0x0010;
inline constexpr uint32_t GetMinMaxInfo = 0x0024;
inline constexpr uint32_t WindowPosChanged = 0x0047;
inline constexpr uint32_t ContextMenu = 0x007B;
inline constexpr uint32_t NcMouseMove = 0x00A0;
inline constexpr uint32_t KeyDown = 0x0100;
inline constexpr uint32_t KeyUp = 0x0101;
inline constexpr uint32_t Char = 0x0102;
inline constexpr uint32_t SysKeyDown = 0x0104;
inline constexpr uint32_t SysKeyUp = 0x0105;
inline constexpr uint32_t SysChar = 0x0106;
inline constexpr uint32_t KeyLast = 0x0109;
inline constexpr uint32_t ImeStartComposition = 0x010D;
inline constexpr uint32_t ImeComposition = 0x010F;
inline constexpr uint32_t Command = 0x0111;
inline constexpr uint32_t SysCommand = 0x0112;
inline constexpr uint32_t InitMenuPopup = 0x0117;
inline constexpr uint32_t MouseMove = 0x0200;
inline constexpr uint32_t LButtonDown = 0x0201;
inline constexpr uint32_t LButtonUp = 0x0202;
inline constexpr uint32_t RButtonDown = 0x0204;
inline constexpr uint32_t RButtonUp = 0x0205;
inline constexpr uint32_t MouseWheel = 0x020A;
inline constexpr uint32_t MouseLast = 0x020E;
inline constexpr uint32_t CaptureChanged = 0x0215;
inline constexpr uint32_t ImeChar = 0x0286;
inline constexpr uint32_t MouseHover = 0x02A1;
inline constexpr uint32_t MouseLeave = 0x02A3;
inline constexpr uint32_t User = 0x0400;
// Files dragged from the desktop (lParam: the DropRecord, valid during the
// message only).
inline constexpr uint32_t DragOver = 0x0401;
inline constexpr uint32_t Drop = 0x0402;
inline constexpr uint32_t DragLeave = 0x0403;
} // namespace Message

// Button and modifier flags of a pointer message's wParam.
namespace MouseKey {
inline constexpr uintptr_t LeftButton = 0x0001;
inline constexpr uintptr_t RightButton = 0x0002;
inline constexpr uintptr_t Shift = 0x0004;
inline constexpr uintptr_t Control = 0x0008;
inline constexpr uintptr_t MiddleButton = 0x0010;
} // namespace MouseKey

// The system-menu command that docks a floating window again.
inline constexpr uintptr_t dockCommandId = 50000;

// One message to a top-level window.
struct WindowMessage {
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
    // The committed text of an input-method composition.
    std::wstring text;
};

// Points travel packed in lParam as two signed 16-bit halves.
constexpr intptr_t makePointParam(int32_t x, int32_t y)
{
    return static_cast<intptr_t>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                                 (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
constexpr int32_t pointX(intptr_t lParam)
{
    return static_cast<int16_t>(static_cast<uint16_t>(lParam & 0xFFFF));
}
constexpr int32_t pointY(intptr_t lParam)
{
    return static_cast<int16_t>(static_cast<uint16_t>((lParam >> 16) & 0xFFFF));
}
constexpr uintptr_t makeWheelParam(int32_t delta, uintptr_t keys)
{
    return (static_cast<uintptr_t>(static_cast<uint16_t>(delta)) << 16) | (keys & 0xFFFF);
}
constexpr int32_t wheelDelta(uintptr_t wParam)
{
    return static_cast<int16_t>(static_cast<uint16_t>((wParam >> 16) & 0xFFFF));
}

// What a moved or resized top-level window reports (lParam of
// WindowPosChanged): its position and size and which of them did not change.
struct WindowPosition {
    static constexpr uint32_t noSize = 0x0001;
    static constexpr uint32_t noMove = 0x0002;
    int32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t flags = 0;
};

} // namespace Window
