#pragma once

#include "window/WindowClient.h"
#include "window/WindowControl.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

class QWidget;
class QWindow;

namespace Control {
class TitleHeaderControl;
}

namespace Component {

// The settings section's name, made before the panel base that reads it.
struct PluginWindowClientParams {
    explicit PluginWindowClientParams(const std::wstring& name);
    std::string sectionName;
};

// A window a general plug-in handed over, shown as a docked panel: below an
// empty title header, the window becomes a child of the main window and is
// kept at the rest of the panel. It stays hidden until the panel is first
// painted while shown, follows the panel's size, hides with it, and is
// never floated. The host never destroys the plug-in's window: it is let go
// again when the panel goes. Main thread only.
class PluginWindowClient : private PluginWindowClientParams, public Window::WindowClientRenderTarget {
public:
    // Panels of plug-ins start hidden at the bottom of the centre area.
    static constexpr const Window::WindowClientPlacement& DefaultPlacement =
        System::panelPlacement(System::PanelKind::PluginWindow);

    // The control that holds the plug-in's window (a native window id).
    class Control : public Window::WindowControl {
    public:
        Control(Window::WindowControlContainer* container, int32_t top, uintptr_t window, std::wstring name);
        ~Control() override;
        void procPaint() override {}
        void procMove() override;
        // Puts the window at the control's rectangle, shown or hidden.
        void placeWindow(bool show);

        const std::wstring name;
        // Whether the host shows the plug-in's window now.
        bool windowShown = false;

    private:
        // A window of this process is moved as a widget; another one
        // through a foreign window.
        QPointer<QWidget> widget_;
        std::unique_ptr<QWindow> foreign_;
    };

    PluginWindowClient(const std::wstring& name, uintptr_t window);
    ~PluginWindowClient() override;

    void procPaint() override;
    void procMove() override;
    void setVisible(bool visible) override;
    // Raises "not support floating window".
    void recreateClient() override;

    bool isWindowShown() const { return control_->windowShown; }
    const Window::Rect& windowRect() const { return control_->controlRect; }

private:
    Window::WindowControlContainer container_;
    std::unique_ptr<::Control::TitleHeaderControl> header_;
    std::unique_ptr<Control> control_;
};

} // namespace Component
