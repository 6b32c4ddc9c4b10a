#include "component/EffectSettingControlLink.h"

#include "component/EffectItemBaseControl.h"
#include "component/EffectSetting.h"

namespace Component {

bool EffectSettingControlLink::bindEffectCallback(EffectSetting& block, const Effect::EffectItem& item)
{
    EffectItemBaseControl* control = block.findItemControl(&item);
    if (!control)
        return false;
    control->bindEffectCallback();
    return true;
}

} // namespace Component
