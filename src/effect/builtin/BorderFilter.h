#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <array>
#include <memory>

namespace Effect {

// "縁取り": a coloured or patterned outline around the object; the image
// grows by the border size on every side and the object is drawn over it.
class BorderFilter : public SharedResourceEffectOf<BorderFilter> {
public:
    static constexpr const wchar_t* Name = L"縁取り";
    // Borders up to this size sum whole texels; larger ones a reduced copy.
    static constexpr int32_t DirectSize = 40;

    struct CommonResource : Resource::ShaderStateResource, Resource::ShaderResource {
        CommonResource();

        // In colour and with a pattern, each by whole texels and sampled.
        Media::PixelShader colorShader;
        Media::PixelShader colorSampledShader;
        Media::PixelShader patternShader;
        Media::PixelShader patternSampledShader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float color[4];
            float offset[2];
            float step[2];
            float ratio[2];
            int32_t range;
            float inverseRange;
            float limit;
            float reserved[3];
        } constants{};
    };

    BorderFilter();
    void preInputVideo(Render::RenderObjectContext& context) override;
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // The border alone, (W + 2·size) × (H + 2·size); `pattern` may be null.
    ImagePointer makeBorder(Media::ResourceBuffer& image, int32_t size, int32_t blur,
                            const std::array<float, 4>& color, Media::ResourceBuffer* pattern);
    // The image reduced by the whole factor m on both axes (box means).
    ImagePointer reduceImage(Media::ResourceBuffer& image, int32_t m);

    EffectItemNumber size{items, L"サイズ", 5, 0, 500, 1};
    EffectItemNumber blur{items, L"ぼかし", 5, 0, 100, 1};
    EffectItemColor color{items, L"縁色", 0xffffff};
    EffectItemMediaFile pattern;

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
