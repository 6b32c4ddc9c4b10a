#pragma once

#include "component/EffectItemBaseControl.h"
#include "control/ButtonControl.h"
#include "control/SliderInputControl.h"
#include "effect/EffectItemNumber.h"

namespace Effect {
class MovementDefine;
}

namespace Component {

// A number that moves over time: its name as a button that opens the
// movement menu, and one or two sliders for the values at the current
// section's points. Every slider gesture is one undo step and reaches the
// same item of the other selected objects.
class EffectItemNumberControl : public EffectItemControl<Effect::EffectItemNumber>, public Undo::UndoInstance {
public:
    EffectItemNumberControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                            Effect::EffectItemNumber& item);

    void procMove() override;
    void showValue() override;
    void updateCurrentSection() override;

    // Conversions between item values and shown values (flag: the slider
    // shows the object's last value), and the shown step.
    void setValueConverter(std::function<double(double, bool)> toDisplay, std::function<double(double, bool)> fromDisplay,
                           double step);
    void updateMovementFlag(uint32_t bit);
    void updateMovement(Effect::MovementDefine& define);
    void showMovementMenu();
    bool twoSliders() const;

    Control::TextIconButtonControl* label = nullptr;
    Control::LayoutControl* valueArea = nullptr;
    Control::SliderInputControl* startSlider = nullptr;
    Control::SliderInputControl* endSlider = nullptr;
    int32_t valueCount;
    int32_t currentIndex = 0;

protected:
    int32_t reservedWidth() const override;

private:
    int32_t computeIndex() const;
    int32_t clampIndex(int32_t index) const;
    void applyAt(double x, int32_t index);
    void beginChange();
    void editMovement();
    template <typename Change>
    void runMovementCommand(Change change);
};

} // namespace Component
