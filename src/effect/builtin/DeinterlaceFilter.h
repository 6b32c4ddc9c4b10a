#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "effect/SharedLists.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <memory>

namespace Effect {

// "インターレース解除": rebuilds every other row from its neighbours, or
// softens rows vertically. Its pass reads the registry's shared block.
class DeinterlaceFilter : public SharedResourceEffectOf<DeinterlaceFilter> {
public:
    static constexpr const wchar_t* Name = L"インターレース解除";

    struct CommonResource : Resource::ShaderResource {
        CommonResource();

        Media::PixelShader shader;
    };

    DeinterlaceFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemSelect method{items, L"解除方法", 0, &getDeinterlaceList()};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
