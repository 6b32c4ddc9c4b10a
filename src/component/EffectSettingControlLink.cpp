#include "component/EffectSettingControlLink.h"

#include "component/EffectItemBaseControl.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"

namespace Component {

bool EffectSettingControlLink::bindEffectCallback(EffectSetting& block, const Effect::EffectItem& item)
{
    EffectItemBaseControl* control = block.findItemControl(&item);
    if (!control)
        return false;
    control->bindEffectCallback();
    return true;
}

bool EffectSettingControlLink::setValueConverter(EffectSetting& block, const Effect::EffectItem& item,
                                                 std::function<double(double, bool)> toDisplay,
                                                 std::function<double(double, bool)> fromDisplay, double step)
{
    auto* control = dynamic_cast<EffectItemNumberControl*>(block.findItemControl(&item));
    if (!control)
        return false;
    control->setValueConverter(std::move(toDisplay), std::move(fromDisplay), step);
    return true;
}

bool EffectSettingControlLink::displayPositionByFrame(const EffectSetting& block) const
{
    return block.panel.options.displayPositionByFrame != 0;
}

} // namespace Component
