/*
 * Draws images and mixes sound for the output effects. The base class hands both kinds of image
 * call, with itself as the source of settings, to the same BasicOutputDrawing function; the video
 * output adds nothing but its name and media, and the movie output adds the sound.
 */
#include "effect/builtin/BasicOutput.h"

#include "effect/BasicOutputDrawing.h"
#include "effect/builtin/AudioOutput.h"
#include "render/RenderObjectContext.h"

namespace Effect {

BasicOutput::BasicOutput(const wchar_t* name, uint8_t media) : MoveEffect(name, RoleOutput, media, media)
{
    positionGroup = &position;
    sizeItem = &zoom;
    centerAnchor = 0;
}

void BasicOutput::outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target, ImagePointer image)
{
    // The parameter keeps its hold on the image for the whole call, so the raw pointer stays valid
    // during drawing.
    BasicOutputDrawing::outputVideo(*this, context, target, image.get());
}

void BasicOutput::outputKeptVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                                  Media::ResourceBuffer* image)
{
    BasicOutputDrawing::outputVideo(*this, context, target, image);
}

OutputView BasicOutput::getOutputView(Render::RenderObjectContext& context)
{
    return BasicOutputDrawing::getOutputView(*this, context);
}

VideoOutput::VideoOutput() : EffectOf(Name, MediaVideo) {}

MovieOutput::MovieOutput() : EffectOf(Name, MediaVideoAudio) {}

void MovieOutput::outputAudio(Render::RenderObjectContext& context, Media::AudioBuffer& target, AudioPointer audio)
{
    applyVolumeAndPan(context, volume.getValue(context), pan.getValue(context));
    if (audio)
        mixAudio(context, target, *audio);
}

} // namespace Effect
