/*
 * Folds volume and pan into the context's left and right gains, then mixes the sound into the
 * target; without sound only the gains change.
 */
#include "effect/builtin/AudioOutput.h"

#include "render/RenderObjectContext.h"

namespace Effect {

void applyVolumeAndPan(Render::RenderObjectContext& context, double volume, double pan)
{
    // Pan 50 at volume 80 multiplies left by 0.4 and right by 0.8.
    const auto v = float(volume * 0.01);
    context.leftGain *= v;
    context.rightGain *= v;
    const auto p = float(pan * 0.01);
    if (p > 0)
        context.leftGain *= 1.0f - p;
    else if (p < 0)
        context.rightGain *= 1.0f + p;
}

AudioOutput::AudioOutput() : EffectOf(Name, RoleOutput, MediaAudio, MediaAudio) {}

void AudioOutput::outputAudio(Render::RenderObjectContext& context, Media::AudioBuffer& target, AudioPointer audio)
{
    applyVolumeAndPan(context, volume.getValue(context), pan.getValue(context));
    if (audio)
        mixAudio(context, target, *audio);
}

} // namespace Effect
