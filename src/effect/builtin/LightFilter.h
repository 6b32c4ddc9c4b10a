#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"

#include <memory>

namespace Effect {

// "ライト": coloured light on the object: a soft light inside its edges
// (or, as backlight, from its transparent outside in) and a glow around
// it that grows the image by the spread on every side.
class LightFilter : public SharedResourceEffectOf<LightFilter> {
public:
    static constexpr const wchar_t* Name = L"ライト";

    struct Constants {
        float color[4];
        int32_t range;
        float divive;
        float unused[2];
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        CommonResource();
        Media::PixelShader glowHorizontal;
        Media::PixelShader glowVertical;
        Media::PixelShader softHorizontal;
        Media::PixelShader softVertical;
        Media::PixelShader backVertical;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
    };

    LightFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 300, 0.1};
    EffectItemNumber spread{items, L"拡散", 25, 0, 500, 1};
    EffectItemNumber ratio{items, L"比率", 0, -100, 100, 0.1};
    EffectItemCheck backlight{items, L"逆光", false};
    EffectItemColor color{items, L"色", 0xffffff};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
