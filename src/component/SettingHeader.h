#pragma once

#include "control/ButtonControl.h"
#include "control/SettingHeaderGaugeControl.h"
#include "control/TextControl.h"
#include "window/WindowControl.h"

#include <memory>

namespace Component {

class SettingComponent;

// The strip across the top of the object settings window: the section
// gauge of the followed object and the buttons that apply a preset to it
// and add a filter effect. Wheel turns step the current frame inside the
// object; a right click opens the gauge's menu.
class SettingHeader : public Window::WindowControlRenderTarget {
public:
    SettingHeader(Window::WindowControlContainer* container, SettingComponent& panel, int32_t width, int32_t height);
    ~SettingHeader() override;

    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procContextMenu(int32_t x, int32_t y) override;
    void procPaint() override;
    void procMove() override;

    // After the panel's object changed or was announced.
    void updateTarget();

    SettingComponent& panel;
    Window::WindowControlContainer children;
    std::unique_ptr<Control::LayoutControl> area;
    std::unique_ptr<Control::SettingHeaderGaugeControl> gauge;
    std::unique_ptr<Control::LayoutControl> buttonRow;
    std::unique_ptr<Control::IconButtonControl> presetButton;
    std::unique_ptr<Control::IconButtonControl> addFilterButton;

private:
    void setButtonEnabled(Control::IconButtonControl& button, bool on);
};

} // namespace Component
