#pragma once

#include "component/PreviewControl.h"
#include "component/PreviewEditComponent.h"
#include "window/WindowCanvas.h"
#include "window/WindowService.h"

#include "support/WidgetDriver.h"

#include <QMainWindow>
#include <QWindow>

namespace Test {

// Whether the started editor is as a user first sees it: the main window
// shown and exposed, its panels laid out for the size it has now (a window
// maximised or resized by the platform reports its size through the event
// queue, and the panels follow when that event is taken), and the preview,
// when it is shown, holding the frame its render thread delivered. What a
// test reads of the layout (sizes, the preview's fitted zoom, pictures)
// holds only from then on.
inline bool editorSettled()
{
    auto* windows = Window::WindowService::instance();
    if (!windows || !windows->mainFrame() || !windows->mainWindow)
        return false;
    QMainWindow* frame = windows->mainFrame();
    if (!frame->isVisible() || !frame->windowHandle() || !frame->windowHandle()->isExposed())
        return false;
    const Window::WindowCanvas& canvas = *windows->mainWindow;
    if (windows->pixelWidth != canvas.width() || windows->pixelHeight != canvas.height())
        return false;
    auto* preview = Component::PreviewEditComponent::instance();
    return !preview || preview->isHidden() || preview->view->bitmap != nullptr;
}

// Turns the event loop until the editor has settled (see editorSettled).
inline bool waitUntilEditorSettled()
{
    return waitUntil(editorSettled);
}

// Gives the main window a size as a drag of its border does, and waits
// until the window has it (a window system answers a resize later, and
// never with less than the minimum size), its canvas fills it below the
// menu bar (the main window lays its parts out from a posted request) and
// the panels are laid out for the canvas.
inline bool resizeMainWindow(int width, int height)
{
    auto* windows = Window::WindowService::instance();
    if (!windows || !windows->mainFrame() || !windows->mainWindow)
        return false;
    QMainWindow* frame = windows->mainFrame();
    const Window::WindowCanvas& canvas = *windows->mainWindow;
    frame->resize(width, height);
    const QSize wanted = QSize(width, height).expandedTo(frame->minimumSize());
    return waitUntil([&] {
        return frame->size() == wanted && canvas.width() == frame->width() &&
               canvas.geometry().bottom() == frame->rect().bottom() && editorSettled();
    });
}

} // namespace Test
