#include "effect/builtin/BeforeObjectLoad.h"

#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"

namespace Effect {

BeforeObjectLoad::BeforeObjectLoad() : EffectOf(Name, RoleInput, MediaVideo, MediaVideo) {}

ImagePointer BeforeObjectLoad::inputVideo(Render::RenderObjectContext& context)
{
    // Only a render section's object task carries the slot (and a cache).
    if (!context.resourceCache || !context.previousObject)
        return nullptr;
    return std::move(*context.previousObject);
}

} // namespace Effect
