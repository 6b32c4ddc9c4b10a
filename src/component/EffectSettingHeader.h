#pragma once

#include "control/ButtonControl.h"
#include "control/TextControl.h"
#include "resource/ResourceService.h"
#include "window/WindowControl.h"

#include <memory>
#include <vector>

namespace Component {

class EffectSetting;

// The first row of an effect block: the collapse button, the effect's name
// and the buttons that switch the effect on and off, lock its handles, swap
// it for a related effect, apply a preset and make the object a clipping or
// camera-controlled object. Pressing the row itself presses the block.
class EffectSettingHeader : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    enum class CollapseIcon { None, Collapsed, Expanded };

    EffectSettingHeader(EffectSetting& block, Control::LayoutControl& area);
    ~EffectSettingHeader() override;

    void procLButtonDown(int32_t x, int32_t y) override;
    void procMouseEnter() override { procPaint(); }
    void procMouseLeave() override { procPaint(); }
    void procPaint() override;
    void procMove() override;

    // Buttons, states, actions, tooltips and the title, once.
    void setup();
    void placeButton(Window::WindowControl& button);
    // The placed buttons from the right edge, and the title left of them.
    void placeButtons();
    void setCollapseIcon(CollapseIcon icon);
    // The enable and lock states read again from the effect.
    void refreshStates();

    EffectSetting& block;
    int32_t buttonSize;
    int32_t buttonCount = 0;
    // The placed buttons, rightmost first.
    std::vector<Window::WindowControl*> placedButtons;
    Window::WindowControlContainer children;
    std::unique_ptr<Control::LayoutControl> row;
    std::unique_ptr<Control::IconButtonControl> collapseButton;
    std::unique_ptr<Control::TextControl> title;
    std::unique_ptr<Control::LayoutControl> strip;
    std::unique_ptr<Control::CheckButtonControl> enableButton;
    std::unique_ptr<Control::CheckBitmapButtonControl> lockButton;
    std::unique_ptr<Control::BitmapButtonControl> switchButton;
    std::unique_ptr<Control::IconButtonControl> presetButton;
    std::unique_ptr<Control::CheckBitmapButtonControl> clippingButton;
    std::unique_ptr<Control::CheckBitmapButtonControl> cameraButton;

    // The vector icons of the header strips.
    static const Media::Icon& presetIcon();
    static const Media::Icon& addIcon();

private:
    // The dot of a block whose effect has no items.
    void drawLeafDot();
};

} // namespace Component
