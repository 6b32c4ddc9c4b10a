/*
 * Mixes a sound into the output at left and right gains multiplied together from up to three
 * sources. A source that is absent leaves both gains unchanged, and a zero in one mutes that side.
 */
#include "effect/OutputAudioEffect.h"

#include "effect/ViewControlSource.h"
#include "media/AudioBuffer.h"
#include "render/RenderObjectContext.h"

namespace Effect {

void OutputAudioEffect::mixAudio(Render::RenderObjectContext& context, Media::AudioBuffer& output,
                                 const Media::AudioBuffer& input)
{
    float left = context.leftGain;
    float right = context.rightGain;
    if (const GroupAudioSource* group = findGroupAudioSource(context.groupAudioObject)) {
        left *= group->getLeftGain();
        right *= group->getRightGain();
    }
    if (context.extraGain) {
        left *= context.extraGain[0];
        right *= context.extraGain[1];
    }
    output.mix(input, left, right);
}

} // namespace Effect
