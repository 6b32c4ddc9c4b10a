#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <cstdint>
#include <memory>

namespace Effect {

// "凸エッジ": a raised look from the alpha shape alone, lightening the
// inside of its edge on the side the light comes from and darkening the
// opposite side. Hues and size are kept.
class BevelFilter : public SharedResourceEffectOf<BevelFilter> {
public:
    static constexpr const wchar_t* Name = L"凸エッジ";

    struct CommonResource : Resource::ShaderStateResource, Resource::ShaderResource {
        CommonResource();

        Media::PixelShader shader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float step[2];
            float depth;
            int32_t sampleNum;
        } constants{};
    };

    BevelFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber width{items, L"幅", 4, 0, 100, 1};
    EffectItemNumber height{items, L"高さ", 1, 0, 3, 0.01};
    EffectItemNumber angle{items, L"角度", 45, -3600, 3600, 0.01};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
