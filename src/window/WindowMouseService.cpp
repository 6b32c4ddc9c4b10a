#include "window/WindowMouseService.h"

#include "edit/EditService.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"
#include "window/DropRecord.h"
#include "window/Shortcut.h"
#include "window/VirtualKey.h"
#include "window/WindowCanvas.h"
#include "window/WindowLinks.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace Window {

namespace {

WindowMouseService* current = nullptr;

int doubleClickTime()
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? settings->doubleClickTime : 500;
}

int dragWidth()
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? settings->dragWidth : 4;
}

int dragHeight()
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? settings->dragHeight : 4;
}

bool isPointerMessage(uint32_t message)
{
    return message >= Message::MouseMove && message <= Message::MouseLast;
}

// The colour of one screen pixel, or nothing when no screen shows that point
// or its picture cannot be read.
std::optional<PickedColor> screenColorAt(const QPoint& at)
{
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        return std::nullopt;
    const QPoint local = at - screen->geometry().topLeft();
    const QImage pixel = screen->grabWindow(0, local.x(), local.y(), 1, 1).toImage();
    if (pixel.isNull() || pixel.width() < 1 || pixel.height() < 1)
        return std::nullopt;
    const QRgb rgb = pixel.pixel(0, 0);
    return PickedColor{static_cast<uint8_t>(qRed(rgb)), static_cast<uint8_t>(qGreen(rgb)), static_cast<uint8_t>(qBlue(rgb))};
}

} // namespace

bool WindowMouseService::serving = false;

WindowMouseService::WindowMouseService()
{
    current = this;
}

WindowMouseService::~WindowMouseService()
{
    // Receivers that outlive the service no longer reach it.
    for (WindowMouse* object : receivers)
        object->mouseService = nullptr;
    if (current == this)
        current = nullptr;
}

WindowMouseService* WindowMouseService::instance()
{
    return current;
}

uint64_t WindowMouseService::tickCount()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void WindowMouseService::addMouse(WindowMouse* object)
{
    receivers.push_back(object);
}

void WindowMouseService::removeMouse(WindowMouse* object)
{
    auto found = std::find(receivers.begin(), receivers.end(), object);
    if (found != receivers.end()) {
        *found = receivers.back();
        receivers.pop_back();
    }
    if (focusReceiver == object)
        focusReceiver = nullptr;
    for (KeptFocus& kept : keptFocus)
        if (kept.receiver == object)
            kept.receiver = nullptr;
    if (pressedReceiver == object) {
        pressedReceiver = nullptr;
        dragMode = false;
    }
    if (hoverReceiver == object)
        hoverReceiver = nullptr;
    if (dropReceiver == object)
        dropReceiver = nullptr;
    if (keyUpWaiter == object)
        keyUpWaiter = nullptr;
    if (colorPicker == object)
        colorPicker = nullptr;
}

WindowMouse* WindowMouseService::findReceiver(WindowHandle target, int32_t x, int32_t y)
{
    return findReceiverIf(target, x, y, nullptr);
}

WindowMouse* WindowMouseService::findReceiverIf(WindowHandle target, int32_t x, int32_t y,
                                                const std::function<bool(WindowMouse*)>& predicate)
{
    if (serving)
        return nullptr;
    WindowMouse* result = pressedReceiver;
    if (!result) {
        WindowMouse* best = nullptr;
        int32_t bestDistance = 0;
        for (WindowMouse* object : receivers) {
            if (object->hostWindow != target || !object->shown)
                continue;
            const Rect& r = *object->mouseRect;
            if (x < r.x || x >= r.x + r.width || y < r.y || y >= r.y + r.height)
                continue;
            if (predicate && !predicate(object))
                continue;
            const int32_t distance = std::abs(x - (r.x + r.width / 2)) + std::abs(y - (r.y + r.height / 2));
            if (!best || object->depth > best->depth || (object->depth == best->depth && distance < bestDistance)) {
                best = object;
                bestDistance = distance;
            }
        }
        // A disabled object on top blocks the ones below it.
        result = best && best->enabled ? best : nullptr;
    }
    if (result)
        serving = true;
    return result;
}

bool WindowMouse::procImeText(const std::wstring& text)
{
    bool result = false;
    for (wchar_t c : text)
        result = procChar(c);
    return result;
}

void WindowMouseService::updateWindowCursor()
{
    if (currentCursor == appliedCursor)
        return;
    appliedCursor = currentCursor;
    // One cursor for all windows of the program, as a class cursor would be.
    for (WindowCanvas* canvas : WindowCanvas::all())
        canvas->setCursor(QCursor(appliedCursor->shape));
}

void WindowMouseService::setCapture(WindowHandle target)
{
    shortcutRefusedInPress = false;
    if (capture_ && capture_ != target) {
        WindowHandle old = capture_;
        capture_ = nullptr;
        WindowMessage lost{old, Message::CaptureChanged, 0, 0, {}};
        old->sendMessage(lost);
    }
    capture_ = target;
}

void WindowMouseService::releaseCapture()
{
    shortcutRefusedInPress = false;
    if (!capture_)
        return;
    WindowHandle old = capture_;
    capture_ = nullptr;
    WindowMessage lost{old, Message::CaptureChanged, 0, 0, {}};
    old->sendMessage(lost);
}

void WindowMouseService::cancelMode()
{
    releaseCapture();
}

void WindowMouseService::endLostPress(const WindowMessage& message)
{
    // The capture lasts while a button is down. A press that finds it
    // still held with no other button down follows a press whose release
    // went elsewhere (to a menu or a dialog opened by that press): that
    // press ends first, so this one reaches what lies under the pointer.
    const uintptr_t otherButtons =
        message.wParam & (MouseKey::LeftButton | MouseKey::RightButton | MouseKey::MiddleButton) &
        ~(message.message == Message::LButtonDown ? MouseKey::LeftButton : MouseKey::RightButton);
    if (capture_ && otherButtons == 0) {
        releaseCapture();
        // The moves since then went to the pressed receiver: the one under
        // the pointer gets its move before this press.
        lastMoveParam = noMoveParam;
    }
}

bool WindowMouseService::killFocus(WindowMouse* except)
{
    if (!focusReceiver || focusReceiver == except)
        return false;
    WindowMouse* old = focusReceiver;
    if (old->focused) {
        old->focused = false;
        old->procFocusLost(except);
    }
    if (imeState.associated) {
        imeState.associated = false;
        if (imeState.window)
            imeState.window->setInputMethodEnabled(false);
    }
    focusReceiver = nullptr;
    if (keyUpWaiter && awaitedKey == untilFocusGone) {
        WindowMouse* waiter = keyUpWaiter;
        keyUpWaiter = nullptr;
        waiter->procKeyRelease();
    }
    currentCursor = defaultCursor;
    updateWindowCursor();
    return true;
}

void WindowMouseService::cancelPress()
{
    // A drag is cancelled (the receiver ends it and closes its step, but
    // takes no click from it); a press without drag mode (a button, a
    // held repeat arrow with its step open and its timer running) has
    // nothing to cancel and ends as at its release, which will never come.
    WindowMouse* held = pressedReceiver;
    const bool dragging = dragMode;
    dragMode = false;
    if (held && held->pressed) {
        held->pressed = false;
        if (dragging)
            held->procPressCancel();
        else
            held->procPressEnd();
    }
}

void WindowMouseService::cancelHover()
{
    if (!hoverReceiver)
        return;
    WindowMouse* old = hoverReceiver;
    hoverReceiver = nullptr;
    old->hovered = false;
    old->procMouseLeave();
    if (old->hostWindow)
        old->hostWindow->trackMouse(false);
}

void WindowMouseService::setHover(WindowMouse* receiver)
{
    hoverReceiver = receiver;
    receiver->hovered = true;
    receiver->procMouseEnter();
    if (receiver->hostWindow)
        receiver->hostWindow->trackMouse(true);
}

void WindowMouseService::changePressed(WindowMouse* target)
{
    if (target == pressedReceiver)
        return;
    WindowMouse* old = pressedReceiver;
    if (old && old->pressed) {
        old->pressed = false;
        old->procPressEnd();
    }
    dragMode = false;
    pressedReceiver = target;
}

void WindowMouseService::cancelColorPick()
{
    if (!colorPicker)
        return;
    WindowMouse* picker = colorPicker;
    colorPicker = nullptr;
    picker->procPickColor(nullptr);
    currentCursor = defaultCursor;
    updateWindowCursor();
}

void WindowMouseService::finishColorPick()
{
    if (!colorPicker)
        return;
    WindowMouse* picker = colorPicker;
    colorPicker = nullptr;
    const Rect& r = *picker->mouseRect;
    const int32_t x = pointX(lastMoveParam), y = pointY(lastMoveParam);
    const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    // A pick that read no pixel (the pointer on no screen, or a screen that
    // cannot be grabbed) hands no colour, like a cancelled one: the colour
    // being edited stays as it was rather than turning black.
    std::optional<PickedColor> color;
    if (!inside)
        color = screenColorAt(QCursor::pos());
    picker->procPickColor(color ? &*color : nullptr);
    currentCursor = defaultCursor;
    updateWindowCursor();
}

void WindowMouseService::releaseStalePress()
{
    if (!keyUpWaiter)
        return;
    if (awaitedKey == untilFocusGone) {
        if (focusReceiver)
            return;
    } else if (VirtualKey::isKeyDown(awaitedKey)) {
        return;
    }
    WindowMouse* waiter = keyUpWaiter;
    keyUpWaiter = nullptr;
    waiter->procKeyRelease();
}

bool WindowMouseService::notePress(WindowMessage& message)
{
    if (windowLinks().hideTooltipOnMove)
        windowLinks().hideTooltipOnMove();
    if (!message.window->hasKeyboardFocus())
        message.window->takeKeyboardFocus();
    // The receiver under the press has seen the pointer arrive, also when
    // the press repeats the last one (a double click, or a click again
    // where a menu closed).
    if (message.lParam != lastMoveParam) {
        WindowMessage move{message.window, Message::MouseMove, message.wParam, message.lParam, {}};
        dispatch(move);
    }
    const uint64_t now = tickCount();
    if (message.message == lastButtonMessage && now - lastButtonTime < static_cast<uint64_t>(doubleClickTime()) &&
        message.lParam == lastButtonParam) {
        doubleClick = true;
        return true;
    }
    lastButtonMessage = message.message;
    lastButtonTime = now;
    lastButtonParam = message.lParam;
    doubleClick = false;
    return true;
}

bool WindowMouseService::dispatchMove(WindowMessage& message)
{
    if (message.lParam != lastMoveParam && windowLinks().hideTooltipOnMove)
        windowLinks().hideTooltipOnMove();
    if (!dragMode || currentCursor != &MouseCursor::hidden) {
        if (message.lParam == lastMoveParam)
            return true;
        lastMoveParam = message.lParam;
    } else if (dragStarted) {
        // The pointer stays where the drag began; only its horizontal
        // movement accumulates.
        const QPoint at = QCursor::pos();
        if (at.x() != savedScreenX || at.y() != savedScreenY) {
            pressX += savedScreenX - at.x();
            QCursor::setPos(savedScreenX, savedScreenY);
            return true;
        }
    }
    if (colorPicker)
        return true;
    const int32_t x = pointX(message.lParam), y = pointY(message.lParam);
    if (dragMode) {
        if (!dragStarted) {
            const int32_t dx = std::abs(x - pointX(lastButtonParam));
            const int32_t dy = std::abs(y - pointY(lastButtonParam));
            if (dx == 0 && dy == 0)
                return true;
            if (dx < dragWidth() && dy < dragHeight() &&
                tickCount() - lastButtonTime < static_cast<uint64_t>(doubleClickTime()))
                return true;
            dragStarted = true;
        }
        WindowMouse* target = findReceiver(message.window, x, y);
        if (target && target->pressed)
            target->procMouseDrag(x - pressX, y - pressY);
        updateWindowCursor();
        return true;
    }
    currentCursor = defaultCursor;
    WindowMouse* target = findReceiver(message.window, x, y);
    if (target != hoverReceiver)
        cancelHover();
    if (!target) {
        updateWindowCursor();
        return true;
    }
    if (hoverReceiver != target)
        setHover(target);
    const Rect& r = *target->mouseRect;
    target->procMouseMove(x - r.x, y - r.y);
    updateWindowCursor();
    return true;
}

bool WindowMouseService::rightPress(WindowMessage& message)
{
    const int32_t x = pointX(message.lParam), y = pointY(message.lParam);
    WindowMouse* target = findReceiverIf(message.window, x, y, [](WindowMouse* o) { return o->rightButton; });
    // Taking the focus from an editor does not use up the press: like a left
    // press, it goes on to the receiver, and its release to the menu.
    rightPressTookFocus = killFocus(target);
    changePressed(target);
    if (target && !target->pressed) {
        const Rect& r = *target->mouseRect;
        target->procRButtonDown(x - r.x, y - r.y);
    }
    updateWindowCursor();
    return target && target->pressed;
}

bool WindowMouseService::isRepeatQueued(const WindowMessage& message)
{
    return message.window && message.window->isKeyDownQueued(static_cast<int32_t>(message.wParam));
}

bool WindowMouseService::dispatchKeyDown(WindowMessage& message)
{
    // Of a burst of repeats of one key only the last is handled, so that a
    // held key never runs ahead of what the program can follow.
    if (isRepeatQueued(message))
        return false;
    cancelColorPick();
    const auto key = static_cast<int32_t>(message.wParam);
    if (dragMode && pressedReceiver) {
        if (key >= VirtualKey::Left && key <= VirtualKey::Down)
            dragStarted = true;
        if (pressedReceiver->procPressKey(key))
            return true;
    }
    WindowMouse* focused = focusReceiver;
    if (focused) {
        if (focused->procKeyDown(key))
            return true;
        // The key may have moved the focus (and the receiver may be gone).
        if (focusReceiver != focused || !focused->passesKeyToShortcuts(key))
            return false;
    }
    const bool ran = windowLinks().dispatchShortcut ? windowLinks().dispatchShortcut(message.window, key) : false;
    // The key's control character must not reach the field afterwards.
    if (ran && focused)
        ShortcutManager::discardCharMessages();
    return ran;
}

bool WindowMouseService::dispatchDrag(WindowMessage& message, bool dropping)
{
    auto* record = reinterpret_cast<DropRecord*>(message.lParam);
    if (!record || record->files.empty())
        return true;
    if (dropping && windowLinks().hideTooltip)
        windowLinks().hideTooltip();
    const QPoint local = message.window->mapFromGlobal(QPoint(record->x, record->y));
    WindowMouse* target =
        findReceiverIf(message.window, local.x(), local.y(), [](WindowMouse* o) { return o->drop; });
    if (target != dropReceiver) {
        if (dropReceiver) {
            if (windowLinks().hideTrackingTooltip)
                windowLinks().hideTrackingTooltip();
            dropReceiver->procDragLeave();
        }
        dropReceiver = target;
    }
    if (!target)
        return true;
    const Rect& r = *target->mouseRect;
    const bool accepted = dropping ? target->procDrop(local.x() - r.x, local.y() - r.y, record)
                                   : target->procDragOver(local.x() - r.x, local.y() - r.y, record);
    if (accepted) {
        record->accepted = true;
        if (!dropping)
            message.window->raiseToForeground();
    }
    return true;
}

void WindowMouseService::dropLeave()
{
    if (!dropReceiver)
        return;
    if (windowLinks().hideTrackingTooltip)
        windowLinks().hideTrackingTooltip();
    WindowMouse* old = dropReceiver;
    dropReceiver = nullptr;
    old->procDragLeave();
}

bool WindowMouseService::dispatch(WindowMessage& message)
{
    const bool wasServing = serving;
    struct ServingScope {
        bool wasServing;
        ~ServingScope()
        {
            if (!wasServing)
                serving = false;
        }
    } scope{wasServing};

    const int32_t x = pointX(message.lParam), y = pointY(message.lParam);
    switch (message.message) {
    case Message::MouseMove:
        return dispatchMove(message);
    case Message::LButtonDown: {
        if (colorPicker) {
            finishColorPick();
            return false;
        }
        endLostPress(message);
        notePress(message);
        setCapture(message.window);
        auto* edit = Edit::EditService::instance();
        if (edit && edit->settings.altLeftClickToRightClick && VirtualKey::isKeyDown(VirtualKey::Menu))
            return rightPress(message);
        WindowMouse* target = findReceiver(message.window, x, y);
        lastLeftPressReceiver = target;
        killFocus(target);
        changePressed(target);
        if (target && !target->pressed) {
            const Rect& r = *target->mouseRect;
            target->procLButtonDown(x - r.x, y - r.y);
        }
        updateWindowCursor();
        return target && target->pressed;
    }
    case Message::LButtonUp: {
        WindowMouse* target = findReceiver(message.window, x, y);
        bool result = false;
        if (target && target->pressed) {
            const Rect& r = *target->mouseRect;
            target->procLButtonUp(x - r.x, y - r.y);
            result = target->pressed && dragStarted;
        }
        updateWindowCursor();
        serving = wasServing;
        releaseCapture();
        return result;
    }
    case Message::RButtonDown:
        cancelColorPick();
        endLostPress(message);
        notePress(message);
        setCapture(message.window);
        return rightPress(message);
    case Message::RButtonUp: {
        WindowMouse* target =
            findReceiverIf(message.window, x, y, [](WindowMouse* o) { return o->rightButton; });
        bool held = false;
        if (target && target->pressed) {
            const Rect& r = *target->mouseRect;
            target->procRButtonUp(x - r.x, y - r.y);
            held = target->pressed && dragStarted;
        }
        updateWindowCursor();
        serving = wasServing;
        releaseCapture();
        return held;
    }
    case Message::CaptureChanged:
        if (pressedReceiver) {
            WindowMouse* old = pressedReceiver;
            pressedReceiver = nullptr;
            if (old->pressed) {
                old->pressed = false;
                old->procPressEnd();
            }
        }
        dragMode = false;
        currentCursor = defaultCursor;
        updateWindowCursor();
        return true;
    case Message::ContextMenu: {
        cancelColorPick();
        const QPoint local = message.window->mapFromGlobal(QPoint(x, y));
        WindowMouse* target = findReceiverIf(message.window, local.x(), local.y(),
                                             [](WindowMouse* o) { return o->contextMenu; });
        if (target) {
            const Rect& r = *target->mouseRect;
            target->procContextMenu(local.x() - r.x, local.y() - r.y);
        }
        return true;
    }
    case Message::MouseWheel: {
        const uint64_t now = tickCount();
        const QPoint local = message.window->mapFromGlobal(QPoint(x, y));
        WindowMouse* target = findReceiverIf(message.window, local.x(), local.y(), [&](WindowMouse* o) {
            if (!o->wheel || !o->procWheelEnable())
                return false;
            // The wheel stays with one receiver while the user keeps turning it.
            return o == lastWheelReceiver || now - lastWheelTime > static_cast<uint64_t>(doubleClickTime());
        });
        killFocus(target);
        if (target) {
            lastWheelReceiver = target;
            lastWheelTime = now;
            const Rect& r = *target->mouseRect;
            target->procMouseWheel(local.x() - r.x, local.y() - r.y, wheelDelta(message.wParam));
            updateWindowCursor();
        }
        return true;
    }
    case Message::MouseHover:
        // A pointer resting while a popup (a menu the control opened) holds
        // it is not hovering the control: its tip would cover the popup.
        if (hoverReceiver && !hoverReceiver->pressed && !QApplication::activePopupWidget())
            hoverReceiver->procHover();
        return true;
    case Message::NcMouseMove:
    case Message::MouseLeave:
        cancelHover();
        // The next move is news wherever it lands: a popup menu that took
        // the pointer and closed with it where it was brings the window a
        // move (or a press) at the very point of the last one, and the
        // control under it has to see the pointer arrive again. A colour
        // pick keeps the point where the pointer went out.
        if (!colorPicker)
            lastMoveParam = noMoveParam;
        return true;
    case Message::Activate:
        if (message.wParam != 0)
            releaseStalePress();
        else
            finishColorPick();
        return false;
    case Message::KillFocus:
        killFocus(nullptr);
        return true;
    case Message::KeyDown:
        return dispatchKeyDown(message);
    case Message::KeyUp:
        if (keyUpWaiter && awaitedKey == static_cast<int32_t>(message.wParam)) {
            WindowMouse* waiter = keyUpWaiter;
            keyUpWaiter = nullptr;
            waiter->procKeyRelease();
        }
        return false;
    case Message::Char:
        return focusReceiver ? focusReceiver->procChar(static_cast<wchar_t>(message.wParam)) : false;
    case Message::SysKeyDown:
        if (isRepeatQueued(message))
            return false;
        cancelColorPick();
        lastSysKeyResult = windowLinks().dispatchShortcut
                               ? windowLinks().dispatchShortcut(message.window, static_cast<int32_t>(message.wParam))
                               : false;
        return lastSysKeyResult;
    case Message::SysChar:
        return lastSysKeyResult;
    case Message::ImeStartComposition:
        if ((!focusReceiver || !focusReceiver->procFocusIme(&imeState)) && imeState.associated) {
            imeState.associated = false;
            message.window->setInputMethodEnabled(false);
        }
        return false;
    case Message::ImeComposition:
        if (focusReceiver && imeState.associated && !message.text.empty())
            focusReceiver->procImeText(message.text);
        return false;
    case Message::ImeChar:
        return true;
    case Message::DragOver:
        return dispatchDrag(message, false);
    case Message::Drop:
        return dispatchDrag(message, true);
    case Message::DragLeave:
        dropLeave();
        return true;
    default:
        (void)isPointerMessage;
        return false;
    }
}

} // namespace Window
