/*
 * Clones the context's mix buffer before the optional clear, so the returned sound keeps the
 * samples that the clear then removes from the mix.
 */
#include "effect/builtin/AudioBufferLoad.h"

#include "media/AudioBuffer.h"
#include "render/RenderObjectContext.h"

namespace Effect {

AudioBufferLoad::AudioBufferLoad() : EffectOf(Name, RoleInput, MediaAudio, MediaAudio) {}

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
