#include "effect/builtin/BeforeObjectLoad.h"

#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"

namespace Effect {

BeforeObjectLoad::BeforeObjectLoad() : EffectBase(Name, RoleInput, MediaVideo, MediaVideo) {}

std::shared_ptr<EffectBase> BeforeObjectLoad::createInstance() const { return std::make_shared<BeforeObjectLoad>(); }

ImagePointer BeforeObjectLoad::inputVideo(Render::RenderObjectContext& context)
{
    // Only a render section's object task carries the slot (and a cache).
    if (!context.resourceCache || !context.previousObject)
        return nullptr;
    return std::move(*context.previousObject);
}

} // namespace Effect
