#pragma once

#include "window/WindowClient.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

class QWidget;
class QWindow;

namespace Component {

// The settings section's name, made before the panel base that reads it.
struct PluginWindowClientParams {
    explicit PluginWindowClientParams(const std::wstring& name);
    std::string sectionName;
};

// A window a general plug-in handed over, shown as a docked panel: the
// window becomes a child of the main window and is kept at the panel's
// rectangle. It stays hidden until the panel is first painted while shown,
// follows the panel's size, hides with it, and is never floated. The host
// never destroys the plug-in's window: it is let go again when the panel
// goes. Main thread only.
class PluginWindowClient : private PluginWindowClientParams, public Window::WindowClientRenderTarget {
public:
    // Panels of plug-ins start hidden at the bottom of the centre area.
    static constexpr Window::WindowClientPlacement DefaultPlacement{0.0f, 0.7f, 1.0f, 1.0f, Window::AreaCenter,
                                                                    false};

    // `window` is a native window id.
    PluginWindowClient(const std::wstring& name, uintptr_t window);
    ~PluginWindowClient() override;

    void procPaint() override;
    void procMove() override;
    void setVisible(bool visible) override;
    // Raises "not support floating window".
    void recreateClient() override;

    // Whether the host shows the plug-in's window now.
    bool isWindowShown() const { return shown_; }

private:
    // Puts the plug-in's window at the panel's rectangle, shown or hidden.
    void placeWindow(bool show);

    // A window of this process is moved as a widget; another one through a
    // foreign window.
    QPointer<QWidget> widget_;
    std::unique_ptr<QWindow> foreign_;
    bool shown_ = false;
};

} // namespace Component
