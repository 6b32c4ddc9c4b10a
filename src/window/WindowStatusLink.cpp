/*
 * Passes status text, progress and pointer changes on to the window's footer and the mouse
 * service, with null text becoming an empty string.
 */
#include "window/WindowStatusLink.h"

#include "window/WindowMouseService.h"
#include "window/WindowService.h"

namespace Window {

void WindowStatusLink::setStatus(const wchar_t* text)
{
    service_.footer().setStatus(text ? text : L"");
}

Sync::WaitObjectList* WindowStatusLink::waitObjects()
{
    return &service_.waitObjectList;
}

void WindowStatusLink::setStatus(const wchar_t* text, const wchar_t* detail, float progress)
{
    // Lives until the footer call returns; a null detail still goes on as nullptr, distinct from
    // an empty one.
    const std::wstring details = detail ? detail : L"";
    service_.footer().setStatus(text ? text : L"", detail ? &details : nullptr, progress);
}

void WindowStatusLink::clearStatus()
{
    service_.footer().setStatus(L"");
}

void WindowStatusLink::setCursor(Cursor cursor)
{
    WindowMouseService* mouse = WindowMouseService::instance();
    // Without a mouse service the request is dropped, not remembered.
    if (!mouse)
        return;
    // Every value but AppStarting gives the arrow.
    mouse->currentCursor = cursor == Cursor::AppStarting ? &MouseCursor::busy : &MouseCursor::arrow;
    mouse->updateWindowCursor();
}

} // namespace Window
