#include "effect/builtin/FrameLoad.h"

#include "media/RenderBuffer.h"
#include "platform/gpu/Context.h"
#include "render/RenderObjectContext.h"

namespace Effect {

FrameLoad::FrameLoad() : EffectOf(Name, RoleInput, MediaVideo, MediaVideo) {}

ImagePointer FrameLoad::inputVideo(Render::RenderObjectContext& context)
{
    if (!context.view.frameSizeSource)
        return nullptr;
    // The section owns the frame; the object task is the only one drawing
    // into it while this runs.
    auto& target = const_cast<Media::RenderBuffer&>(*context.view.frameSizeSource);
    if (!target.texture)
        return nullptr;
    // A multisampled frame is always resolved through the copy pass.
    const bool directCopy = keepAlpha.value != 0 && target.sampleDesc.count <= 1;
    ImagePointer image = target.createResourceBuffer(directCopy);
    if (clearFrame.value) {
        if (!target.renderTargetView)
            target.createRenderTargetView();
        const float transparent[4] = {0, 0, 0, 0};
        target.Direct3D->context->clearRenderTargetView(target.renderTargetView, transparent);
    }
    return image;
}

} // namespace Effect
