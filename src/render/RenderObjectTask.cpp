#include "render/RenderObjectContext.h"

#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "effect/MediaImageSource.h"
#include "media/ResourceBuffer.h"

namespace Render {

void RenderObjectContext::renderVideo(std::unique_ptr<Media::ResourceBuffer>& previousObject)
{
    if (!object || object->effects.empty() || !object->effects.front())
        return;
    // A clipping object shapes the mask as the frame shows it, not as a
    // camera would see it.
    if (object->clipping)
        view.cameraObject.reset();
    checkExtendedColor();
    const std::shared_ptr<Effect::EffectBase> first = object->effects.front();
    // An object whose input and filters give the same image as on an
    // earlier frame is drawn from that frame's image (a blurred still).
    Effect::MediaImageSource* const results = Effect::MediaImageSource::current();
    std::wstring resultKey;
    const bool pure = results && filteredResultKey(*first, resultKey);
    Effect::ImagePointer image;
    if (pure)
        image = results->findFilteredResult(first->instanceId, resultKey);
    if (image) {
        previousObject.reset();
    } else {
        this->previousObject = &previousObject;
        try {
            image = first->inputVideo(*this);
        } catch (...) {
            this->previousObject = nullptr;
            throw;
        }
        this->previousObject = nullptr;
        if (!image)
            return;
        previousObject.reset();
        image = filterVideo(std::move(image));
        if (!image)
            return;
        if (pure)
            results->storeFilteredResult(first->instanceId, resultKey, *image);
    }
    const int32_t width = int32_t(image->width), height = int32_t(image->height);
    // The output takes the image over and it is gone once drawn; a copy
    // stays in the slot only for a following object that takes it.
    if (keepImage)
        previousObject = image->clone();
    outputVideo(std::move(image));
    if (!offscreen)
        collectFilterAnchors(width, height);
    outputAnchor(width, height);
}

} // namespace Render
