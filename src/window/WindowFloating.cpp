#include "window/WindowFloating.h"

#include "window/FrameResizer.h"
#include "window/ProgramIcon.h"
#include "window/ScreenPlacement.h"
#include "window/Translation.h"
#include "window/WindowCanvas.h"
#include "window/WindowClient.h"
#include "window/WindowService.h"

#include <QMainWindow>
#include <QMenu>

#include <algorithm>

namespace Window {

namespace {

constexpr int32_t floatingMinimumSize = 128;
// The frame a setting window draws around its client, and resizes from.
constexpr int32_t settingFrameWidth = 4;
// System commands of the window menu besides docking.
constexpr uintptr_t maximizeCommand = 0xF030;
constexpr uintptr_t restoreCommand = 0xF120;
constexpr uintptr_t closeCommand = 0xF060;

} // namespace

WindowFloating::WindowFloating(WindowClient* owner) : client(owner)
{
    createWindow();
}

WindowFloating::~WindowFloating()
{
    WindowService* service = WindowService::instance();
    if (service && service->mainFrame())
        service->mainFrame()->activateWindow();
    target.reset();
    if (window) {
        window->setHook(nullptr);
        window->destroyWindow();
        delete window;
        window = nullptr;
    }
}

void WindowFloating::createWindow()
{
    WindowService* service = WindowService::instance();
    QWidget* owner = service ? service->mainFrame() : nullptr;
    auto* canvas = new WindowCanvas();
    // No minimise box. A setting window has no caption and no system frame
    // at all: its own title control moves it and its own frame resizes it,
    // so that the window manager adds no second title bar above the
    // program's.
    // A tool window is owned by the main window: it stays above it (X11
    // marks it transient for the owner), so a click on the main window
    // does not hide the floating panels behind it.
    Qt::WindowFlags flags = Qt::Tool;
    if (client->kind == KindSetting)
        flags |= Qt::FramelessWindowHint;
    else
        flags |= Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint;
    canvas->setParent(owner, flags);
    if (client->kind == KindSetting)
        new FrameResizer(canvas, settingFrameWidth);
    canvas->setWindowTitle(QString::fromStdWString(client->getTitle()));
    canvas->setWindowIcon(programIcon());
    canvas->setMinimumTrackingSize(floatingMinimumSize, floatingMinimumSize);
    canvas->resize(std::max(client->floatWidth, floatingMinimumSize), std::max(client->floatHeight, floatingMinimumSize));
    canvas->setHook(this);
    createRenderTarget(canvas);
    // "x" and "y" are where the frame's corner was (what a move reports),
    // so the frame goes back there, whatever frame the desktop draws. A
    // placement kept from a larger screen or main window, or a panel near
    // the bottom of the main window whose window gets a title bar above it,
    // would leave part of the window where it cannot be reached: it is put
    // where it fits before it shows, and kept there each time it shows.
    placeFrameAt(canvas, QPoint(client->floatX, client->floatY));
    // The platform window is made now rather than at the first show, so
    // that the desktop can say before then what frame it will draw around
    // it.
    canvas->winId();
}

void WindowFloating::show()
{
    if (client->floatZoom != 0)
        window->showMaximized();
    else
        window->show();
}

int32_t WindowFloating::frameWidth() const
{
    return frameWidthFor(client->kind);
}

int32_t WindowFloating::frameWidthFor(int32_t kind)
{
    return kind == KindSetting ? settingFrameWidth : 0;
}

void WindowFloating::paintFrame()
{
    const int32_t f = frameWidth();
    if (f == 0 || !target)
        return;
    DrawScope bracket(*this, 0, 0, pixelWidth, pixelHeight, true);
    const auto w = static_cast<float>(pixelWidth), h = static_cast<float>(pixelHeight), ff = static_cast<float>(f);
    const auto& band = styleBrushes[StyleBrush::WindowSeparator];
    fillRectangle(0, 0, w, ff, band);
    fillRectangle(0, h - ff, w, h, band);
    fillRectangle(0, ff, ff, h - ff, band);
    fillRectangle(w - ff, ff, w, h - ff, band);
    drawRectangle(0, 0, pixelWidth, pixelHeight, styleBrushes[StyleBrush::WindowBorder]);
}

void WindowFloating::showSystemMenu(const QPoint& at)
{
    const auto text = [](const wchar_t* source) {
        return QString::fromStdWString(translate(Translate::TranslateMap::Menu, source));
    };
    QMenu menu;
    QAction* dock = menu.addAction(text(L"ウィンドウを統合"));
    menu.addSeparator();
    QAction* zoom = menu.addAction(window->isMaximized() ? text(L"元のサイズに戻す") : text(L"最大化"));
    QAction* close = menu.addAction(text(L"閉じる"));
    QAction* chosen = menu.exec(at);
    uintptr_t command = 0;
    if (chosen == dock)
        command = dockCommandId;
    else if (chosen == zoom)
        command = window->isMaximized() ? restoreCommand : maximizeCommand;
    else if (chosen == close)
        command = closeCommand;
    if (command != 0) {
        // Posted as the system would: the menu's caller may be the panel
        // that docking rebuilds.
        WindowCanvas* target = window;
        QMetaObject::invokeMethod(
            target, [target, command] { target->sendMessage(Message::SysCommand, command); }, Qt::QueuedConnection);
    }
}

intptr_t WindowFloating::windowProc(WindowMessage& message)
{
    switch (message.message) {
    case Message::Size: {
        const int32_t w = pointX(message.lParam) & 0xFFFF, h = pointY(message.lParam) & 0xFFFF;
        if (w != pixelWidth || h != pixelHeight)
            resizeTarget(w, h);
        if (!client->isHidden())
            client->updateClientRect(true);
        return 0;
    }
    case Message::Paint:
        paintFrame();
        if (!client->isHidden())
            client->procPaint();
        window->validate();
        return 0;
    case Message::Close:
        // Closing only hides the panel; the window stays for the next show.
        client->toggleVisible();
        return 0;
    case Message::WindowPosChanged: {
        if (window->isMaximized()) {
            client->floatZoom = 1;
        } else if (!window->isMinimized() && message.lParam) {
            const auto& position = *reinterpret_cast<const WindowPosition*>(message.lParam);
            client->floatZoom = 0;
            if (!(position.flags & WindowPosition::noMove)) {
                client->floatX = position.x;
                client->floatY = position.y;
            }
            if (!(position.flags & WindowPosition::noSize)) {
                client->floatWidth = position.width;
                client->floatHeight = position.height;
            }
        }
        return defaultWindowProc(message);
    }
    case Message::SysCommand:
        if (message.wParam == dockCommandId) {
            client->setFloating(false);
            return 0;
        }
        if (message.wParam == maximizeCommand)
            window->showMaximized();
        else if (message.wParam == restoreCommand)
            window->showNormal();
        else if (message.wParam == closeCommand)
            window->sendMessage(Message::Close);
        return 0;
    default:
        return defaultWindowProc(message);
    }
}

} // namespace Window
