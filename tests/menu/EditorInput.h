#pragma once

// Input to the whole editor's main window as a user gives it: keys to the
// widget that holds the keyboard, clicks on timeline rows and controls.
#include "EditorFixture.h"

#include "component/EditComponent.h"
#include "component/EditLayerObjectControl.h"
#include "edit/Scene.h"
#include "window/WindowCanvas.h"
#include "window/WindowService.h"

#include <QTest>

namespace Test {

inline Component::EditComponent& timeline()
{
    return *Component::EditComponent::instance();
}

inline Window::WindowCanvas* mainCanvas()
{
    return Window::WindowService::instance()->mainWindow;
}

inline QPoint centreOf(const Window::Rect& r)
{
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// The window point of a layer's row at a frame of the timeline.
inline QPoint rowPoint(int layer, int frame)
{
    const Component::EditLayerObjectControl& area = *timeline().objectArea;
    const Edit::Scene& s = scene();
    const int x = Component::framePixel(frame, s.displayFrame, s.zoom.value) + 1;
    const int y = (layer - s.displayLayer) * area.rowHeight + area.rowHeight / 2;
    return QPoint(area.controlRect.x + x, area.controlRect.y + y);
}

// A key as the desktop delivers it to the main window: to the widget that
// holds its keyboard, else to the window itself.
inline void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* frame = mainCanvas()->window();
    QWidget* target = frame->focusWidget() ? frame->focusWidget() : frame;
    QTest::keyClick(target, key, modifiers);
}

// Characters typed as the desktop delivers them to the main window.
inline void typeText(const QString& text)
{
    QWidget* frame = mainCanvas()->window();
    QTest::keyClicks(frame->focusWidget() ? frame->focusWidget() : frame, text);
}

// The main window in front with the keyboard, as after the user clicked it.
inline void activateMainWindow()
{
    QWidget* frame = mainCanvas()->window();
    frame->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return frame->isActiveWindow(); }));
    QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, rowPoint(1, 2));
    ASSERT_TRUE(waitUntil([&] { return mainCanvas()->hasFocus(); }));
}

} // namespace Test
