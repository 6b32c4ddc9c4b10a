#pragma once

// Mask and map items that take a known image: the temporary image "*m" of
// the render's cache, so that no figure or file is drawn.
#include "FilterFixture.h"

#include "effect/EffectItemFile.h"
#include "render/ResourceCache.h"

namespace FilterTest {

class CachedMask {
public:
    // Points the item at the image and runs the effect as the only filter
    // of a fresh object; the context stays for its view to be looked at.
    ImagePointer run(const std::shared_ptr<Effect::EffectBase>& effect, Effect::EffectItemMaskSelect& item,
                     const Image& mask, ImagePointer image)
    {
        cache.add("m", std::shared_ptr<Media::ResourceBuffer>(upload(mask)), 0);
        item.figure = -1;
        item.scene = -1;
        item.path = L"*m";
        auto object = std::make_shared<Edit::Object>(0, 0, 10);
        object->effects = {effect};
        context = std::make_unique<Render::RenderObjectContext>();
        context->bindObject(object);
        context->resourceCache = &cache;
        return effect->filterVideo(*context, std::move(image));
    }

    Render::ResourceCache cache{1 << 24};
    std::unique_ptr<Render::RenderObjectContext> context;
};

} // namespace FilterTest
