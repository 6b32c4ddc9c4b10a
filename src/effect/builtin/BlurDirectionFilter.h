#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/Direct3DService.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Effect {

// "方向ブラー": smears the image forward and backward along one direction,
// the weights falling with the square of the distance. Unless the size is
// kept, the image grows by the blur's reach on each axis and stays
// centred.
class BlurDirectionFilter : public SharedResourceEffectOf<BlurDirectionFilter>, public Media::Direct3DInstance {
public:
    static constexpr const wchar_t* Name = L"方向ブラー";

    // Fewest samples per side, so that short blurs still look smooth.
    static constexpr int32_t MinSamples = 5;

    struct CommonResource {
        CommonResource();

        Media::PixelShader shader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float offset[2];
            float step[2];
            float stepRatio;
            int32_t sampleNum;
            float reserved[2];
        } constants{};
    };

    BlurDirectionFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // A new image blurred `range` pixels along `angle` degrees (0 blurs
    // vertically, 90 horizontally); the backward reach is `ratio` times the
    // forward one. A range of 0 or less gives a copy.
    ImagePointer directionalBlur(Media::ResourceBuffer& image, float range, float angle, float ratio, bool keepSize);

    EffectItemNumber range{items, L"範囲", 20, 0, 1000, 1};
    EffectItemNumber angle{items, L"角度", 50, -3600, 3600, 0.01};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
