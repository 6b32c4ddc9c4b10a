#include "render/RenderObjectContext.h"

#include "edit/Object.h"
#include "effect/EffectBase.h"

namespace Render {

Effect::OutputView RenderObjectContext::getOutputView()
{
    if (object) {
        Effect::EffectBase* control = nullptr;
        for (const auto& effect : object->effects) {
            if (!effect)
                continue;
            if (effect->role == Effect::RoleOutput)
                return effect->getOutputView(*this);
            if (effect->role == Effect::RoleControl && !control)
                control = effect.get();
        }
        if (control)
            return control->getOutputView(*this);
    }
    return view;
}

} // namespace Render
