/*
 * Runs an object's filters over the frame and the sound mix instead of over an image of its own.
 * Both paths hand a copy to the filter chain and put the result back in place of the original when
 * its dimensions match. They differ on failure: the frame is cleared to the scene's background,
 * while the mix is left as it was.
 */
#include "effect/builtin/FilterObject.h"

#include "edit/Scene.h"
#include "effect/EffectDefine.h"
#include "media/AudioBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "render/RenderObjectContext.h"
#include "system/Log.h"

#include <array>

namespace Effect {

namespace {

constexpr const char* VideoPlace = "Effect::FilterObject::controlVideo";
constexpr const char* AudioPlace = "Effect::FilterObject::controlAudio";

} // namespace

FilterObject::FilterObject() : EffectOf(Name, RoleControl, MediaVideoAudio, MediaVideoAudio)
{
    filterObject = 1;
}

void FilterObject::initializeDefine(EffectDefine* define)
{
    if (define)
        define->hiddenFromMenus = true;
}

void FilterObject::preInputVideo(Render::RenderObjectContext& context)
{
    // The chain of a filter object is the object itself.
    context.collectFilterObjects(MediaVideo);
    context.preInputVideo();
}

void FilterObject::preInputAudio(Render::RenderObjectContext& context)
{
    context.collectFilterObjects(MediaAudio);
    context.preInputAudio();
}

OutputView FilterObject::getOutputView(Render::RenderObjectContext& context)
{
    // Starts from a default view and carries over just the frame, so position and other view
    // settings of the context are dropped.
    OutputView view;
    view.frameSizeSource = context.view.frameSizeSource;
    return view;
}

void FilterObject::outputAnchor(Render::RenderObjectContext& context, int32_t, int32_t)
{
    // The passed size is ignored: the filters work on the whole frame, so their anchors are laid
    // out on the scene's size.
    if (context.scene)
        context.anchorFilterEffects(MediaVideo, context.scene->width, context.scene->height);
}

void FilterObject::controlVideo(Render::RenderObjectContext& context)
{
    context.view.cameraObject.reset();
    context.view.groupObject.reset();
    context.checkExtendedColor();
    if (!context.view.frameSizeSource)
        return;
    // The section owns the frame; this object task is the only one drawing
    // into it while it runs.
    auto& frame = const_cast<Media::RenderBuffer&>(*context.view.frameSizeSource);
    if (!frame.texture)
        return;
    ImagePointer image = context.filterVideo(frame.createResourceBuffer(true));
    Platform::Gpu::Context& gpu = *frame.Direct3D->context;
    // Direct3D copies a whole resource only between textures of equal size and compatible format,
    // so a filter that resizes the image, as a border does, cannot be copied back.
    if (image && image->width == uint32_t(frame.width) && image->height == uint32_t(frame.height) &&
        image->format == frame.format) {
        gpu.copyResource(frame.texture, image->texture);
        return;
    }
    System::Log::warn(VideoPlace, "%s", image ? "different frame buffer size" : "no filter frame buffer");
    std::array<float, 4> background{0, 0, 0, 0};
    if (context.scene) {
        const std::array<float, 4>& bg = context.scene->background;
        // The clear colour is premultiplied: (1, 0.5, 0) at alpha 0.5 becomes (0.5, 0.25, 0, 0.5).
        // Without a scene it is transparent black.
        background = {bg[0] * bg[3], bg[1] * bg[3], bg[2] * bg[3], bg[3]};
    }
    if (!frame.renderTargetView)
        frame.createRenderTargetView();
    gpu.clearRenderTargetView(frame.renderTargetView, background.data());
}

void FilterObject::controlAudio(Render::RenderObjectContext& context)
{
    context.groupAudioObject.reset();
    if (!context.mixBuffer)
        return;
    Media::AudioBuffer& mix = *context.mixBuffer;
    // The filters get a clone, so the early returns below leave the mix unchanged.
    AudioPointer result = context.filterAudio(mix.clone());
    if (!result) {
        System::Log::warn(AudioPlace, "no filter audio buffer");
        return;
    }
    if (result->channels != mix.channels || result->samples != mix.samples) {
        System::Log::warn(AudioPlace, "different audio buffer size");
        return;
    }
    // Cleared first, or the filtered sound would be added to the unfiltered one. The object's
    // gains apply here, to the filtered sound.
    mix.clear();
    mix.mix(*result, context.leftGain, context.rightGain);
}

} // namespace Effect
