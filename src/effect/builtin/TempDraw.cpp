#include "effect/builtin/TempDraw.h"

#include "edit/Object.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"

namespace Effect {

TempDraw::TempDraw() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"") {}

ImagePointer TempDraw::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    // Once drawn off screen (here or by the motion blur), an object stays so.
    if (context.offscreen || !image)
        return image;
    const Media::RenderBuffer* frame = context.view.frameSizeSource;
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return image;
    ImagePointer drawn = ShaderFilter::newImage(uint32_t(frame->width), uint32_t(frame->height));
    const float transparent[4] = {0, 0, 0, 0};
    drawn->clear(transparent);
    {
        // The image is the chain head's: draw it with that object's view,
        // then bind the object this filter belongs to again.
        struct Restore {
            Render::RenderObjectContext& context;
            std::shared_ptr<Edit::Object> object;
            Render::ObjectSectionTime time;
            ~Restore()
            {
                context.object = std::move(object);
                context.sectionTime = time;
            }
        } restore{context, context.object, context.sectionTime};
        if (context.chain && !context.chain->empty() && context.chain->front())
            context.bindObject(context.chain->front());
        drawOffscreen(context, *drawn, image.get());
    }
    context.offscreen = 1;
    context.drawn = 1;
    // The output pastes the drawn frame where it is.
    context.simpleDraw = 1;
    Effect::OutputView& view = context.view;
    view.positionX = view.positionY = view.positionZ = 0;
    view.rotationX = view.rotationY = view.rotationZ = 0;
    view.scaleX = view.scaleY = view.scaleZ = 1;
    view.centerX = view.centerY = view.centerZ = 0;
    return drawn;
}

} // namespace Effect
