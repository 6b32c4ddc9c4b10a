#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <memory>

namespace Effect {

// "境界ぼかし": softens the object's edges at its size, either toward the
// sides of its rectangle (rounded corners) or, with "透明度の境界をぼかす",
// inward from the edges of its own alpha shape.
class BorderBlurFilter : public SharedResourceEffectOf<BorderBlurFilter> {
public:
    static constexpr const wchar_t* Name = L"境界ぼかし";

    // The passes read the registry's shared constant block.
    struct CommonResource : Resource::ShaderResource {
        CommonResource();

        Media::PixelShader fadeShader;
        Media::PixelShader combineShader;
        Media::PixelShader alphaHorizontalShader;
        Media::PixelShader alphaVerticalShader;
    };

    BorderBlurFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber range{items, L"範囲", 5, 0, 1000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemCheck alphaBorder{items, L"透明度の境界をぼかす", false};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
