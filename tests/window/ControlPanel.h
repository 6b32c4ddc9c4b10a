/*
 * Lets a test put real controls inside a docked panel. add builds a control on the container and
 * lays it out; the panel's move and paint calls then pass on to the container and its children, so
 * the controls follow the panel.
 */
#pragma once

#include "WindowTestServices.h"

#include "window/WindowControl.h"

#include <memory>
#include <vector>

namespace Test {

// A docked panel whose controls fill it: a container over the client
// rectangle, laid out and painted with the panel.
class ControlPanel : public TestPanel {
public:
    ControlPanel(WindowSystem& system, const std::wstring& title)
        : TestPanel(title, "Test.Controls." + std::to_string(WindowSystem::sections++),
                    {0.0f, 0.0f, 1.0f, 1.0f, Window::AreaCenter, true}, Window::KindFloatable, nullptr)
    {
        container.owner = this;
        container.depth = depth;
        container.clip = &clientRect;
        container.source = &clientRect;
    }
    // The controls were built with the address of container, so they are destroyed while it is
    // still alive.
    ~ControlPanel() override { controls.clear(); }

    void procMove() override { container.updateLayout(); }
    void procPaint() override
    {
        // The panel paints first so that the controls end up on top of it.
        TestPanel::procPaint();
        for (Window::WindowControl* control : container.children)
            control->procPaint();
    }

    template <typename T, typename... Args>
    T* add(Args&&... args)
    {
        auto control = std::make_unique<T>(&container, std::forward<Args>(args)...);
        T* raw = control.get();
        controls.push_back(std::move(control));
        container.updateLayout();
        return raw;
    }

    Window::WindowControlContainer container;
    std::vector<std::unique_ptr<Window::WindowControl>> controls;
};

} // namespace Test
