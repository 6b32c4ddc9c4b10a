#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/Direct3DService.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <cstdint>
#include <memory>

namespace Effect {

// "放射ブラー": the zoom blur, each pixel averaged along its line toward a
// centre. The image grows so that the outward streaks are not cut. The
// flash and the scene change use its blur through the registered
// prototype.
class BlurFilter : public SharedResourceEffectOf<BlurFilter>, public Media::Direct3DInstance {
public:
    static constexpr const wchar_t* Name = L"放射ブラー";

    // Amounts are percentages of the way to the centre; 100 would reach
    // infinitely far, so callers' amounts stop here.
    static constexpr float MaxAmount = 99.0f;
    // Fewest samples per pixel, so that small images still blur smoothly.
    static constexpr int32_t MinSamples = 10;

    struct CommonResource : Resource::ShaderStateResource, Resource::ShaderResource {
        CommonResource();

        Media::PixelShader shader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            int32_t sampleNum;
            float sampleStep;
            float center[2];
            float offset[2];
            float reserved[2];
        } constants{};
    };

    BlurFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // A new image blurred toward the point (x, y) from the image centre by
    // `amount` percent. Unless the size is kept, the image grows (at most
    // to the largest image side) and the view centre (centerX, centerY)
    // moves so that the content stays in place on screen. An amount of 0
    // or less gives a copy.
    ImagePointer radialBlur(Media::ResourceBuffer& image, float& centerX, float& centerY, float amount, float x,
                            float y, bool keepSize);

    EffectItemNumber range{items, L"範囲", 20, 0, 80, 0.01};
    EffectItemNumber x{items, L"X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -2000, 2000, 0.1};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
