#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"

namespace Effect {

// "反転": mirrors the image and inverts its luminance, hue or
// transparency, one pass per kind that is on.
class BasicInvert : public SharedResourceEffectOf<BasicInvert> {
public:
    static constexpr const wchar_t* Name = L"反転";

    struct CommonResource {
        CommonResource();
        Media::PixelShader flip;
        Media::PixelShader lumaHue;
        Media::PixelShader alpha;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
    };

    BasicInvert();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemCheck flipVertical{items, L"上下反転", false};
    EffectItemCheck flipHorizontal{items, L"左右反転", false};
    EffectItemCheck invertLuminance{items, L"輝度反転", false};
    EffectItemCheck invertHue{items, L"色相反転", false};
    EffectItemCheck invertAlpha{items, L"透明度反転", false};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
