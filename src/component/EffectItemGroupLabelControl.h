#pragma once

#include "component/EffectItemBaseControl.h"
#include "control/ButtonControl.h"
#include "control/TextControl.h"

namespace Component {

class EffectSetting;

// The heading of a group of items (or of a whole effect) with a triangle:
// a press folds or unfolds the group by flipping the hide flag of its item
// (of the effect's first item for a whole effect).
class EffectItemGroupLabelControl : public EffectItemBaseControl {
public:
    // `item` null: the label of the whole effect.
    EffectItemGroupLabelControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                                Effect::EffectItem* item, std::wstring text, EffectSetting* block);

    void procPaint() override;
    void toggle();
    bool collapsed() const;

    Effect::EffectItem* labelItem;
    EffectSetting* block;
    Control::IconButtonControl* icon;
    Control::TextControl* label;
};

} // namespace Component
