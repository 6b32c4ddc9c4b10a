#include "effect/builtin/AudioBufferLoad.h"

#include "media/AudioBuffer.h"
#include "render/RenderObjectContext.h"

namespace Effect {

AudioBufferLoad::AudioBufferLoad() : EffectBase(Name, RoleInput, MediaAudio, MediaAudio) {}

std::shared_ptr<EffectBase> AudioBufferLoad::createInstance() const { return std::make_shared<AudioBufferLoad>(); }

AudioPointer AudioBufferLoad::inputAudio(Render::RenderObjectContext& context)
{
    if (!context.mixBuffer)
        return nullptr;
    AudioPointer copy = context.mixBuffer->clone();
    if (clearBuffer.value)
        context.mixBuffer->clear();
    return copy;
}

} // namespace Effect
