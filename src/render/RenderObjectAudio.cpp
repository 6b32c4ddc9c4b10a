/*
 * Takes the bound object's samples from input through filters to output, handing the buffer on,
 * and ends silently once a step leaves null or an empty buffer.
 */
#include "render/RenderObjectContext.h"

#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "media/AudioBuffer.h"

namespace Render {

void RenderObjectContext::renderAudio()
{
    if (!object || object->effects.empty() || !object->effects.front())
        return;
    const std::shared_ptr<Effect::EffectBase> first = object->effects.front();
    Effect::AudioPointer audio = first->inputAudio(*this);
    if (!audio || audio->empty())
        return;
    audio = filterAudio(std::move(audio));
    if (audio && !audio->empty())
        outputAudio(std::move(audio));
}

} // namespace Render
