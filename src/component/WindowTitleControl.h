#pragma once

#include "control/ButtonControl.h"
#include "control/TextControl.h"
#include "resource/ResourceService.h"
#include "window/WindowControl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace Window {
class WindowClient;
}

namespace Component {

// The title bar at the top of a setting panel: the panel's icon as a button
// (detach a docked panel, or open a floating panel's window menu), the title,
// and a row of small buttons the panel adds at the right end. Dragging the
// title of a floating panel moves its window; a click on it (a press on a
// docked panel's title) calls the press callback.
class WindowTitleControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    WindowTitleControl(Window::WindowControlContainer* container, int32_t height, std::wstring title,
                       const Platform::Draw2D::Bitmap* icon);
    ~WindowTitleControl() override;

    // The panel's own title, greyed: the panel has no target.
    void updateTitle();
    // The label of the panel's target in the title, or the panel's own
    // title when `target` is empty; repainted.
    void showTarget(const std::wstring& target);
    Control::BitmapButtonControl* addBitmapButton(const Platform::Draw2D::Bitmap* bitmap);
    Control::IconButtonControl* addIconButton(const Media::Icon& icon);
    // A two-state button showing `on` while checked and `off` otherwise.
    Control::CheckBitmapButtonControl* addCheckBitmapButton(const Platform::Draw2D::Bitmap* on,
                                                            const Platform::Draw2D::Bitmap* off);
    // A cross that hides the panel.
    Control::IconButtonControl* addCloseButton(Window::WindowClient* panel);

    void procLButtonDown(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procLButtonUp(int32_t x, int32_t y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procPickColor(const Window::PickedColor* color) override;
    void procPaint() override;
    void procMove() override;

    std::wstring title;
    const Platform::Draw2D::Bitmap* icon;
    std::function<void(WindowTitleControl*)> pressCallback;
    std::function<void(const Window::PickedColor*)> colorPickCallback;

    Window::WindowControlContainer children;
    std::unique_ptr<Control::BitmapButtonControl> iconButton;
    std::unique_ptr<Control::TextControl> label;
    std::unique_ptr<Control::LayoutControl> buttonRow;
    std::vector<std::unique_ptr<Control::ButtonControl>> buttons;

private:
    void placeRow();
    // The top-level window of a floating panel, null while docked.
    QWidget* floatingWindow() const;
    int32_t height_;
    bool floatingAtStart_;
    // The current press on a floating panel's title has moved the window
    // (it is then no click).
    bool windowMoved_ = false;
};

} // namespace Component
