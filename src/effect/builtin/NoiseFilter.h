#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <array>
#include <memory>

namespace Effect {

// "ノイズ": covers the object with a moving noise pattern, multiplied in as
// transparency or as darkness. The pattern drifts with set speeds, changes
// over time and starts from a seed.
class NoiseFilter : public SharedResourceEffectOf<NoiseFilter> {
public:
    static constexpr const wchar_t* Name = L"ノイズ";

    enum BlendMode : int32_t { MultiplyAlpha = 0, MultiplyBrightness = 1 };
    // The type drawn from the shuffled ramp instead of the smoothed noise.
    static constexpr int32_t RampType = 3;

    struct CommonResource : Resource::ShaderStateResource, Resource::ShaderResource {
        CommonResource();

        Media::PixelShader shader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float step[3];
            int32_t type;
            float offset[2];
            float cycle[2];
            float accelerate;
            float level;
            float limit;
            float limitRatio;
        } constants{};
    };

    NoiseFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // The pattern's offset in texels for an image of w × h at t seconds.
    std::array<float, 2> patternOffset(const Render::RenderObjectContext& context, uint32_t w, uint32_t h,
                                       double seconds) const;

    EffectItemNumber strength{items, L"強さ", 100, 0, 200, 0.1};
    EffectItemNumber speedX{items, L"速度X", 0, -800, 800, 0.1};
    EffectItemNumber speedY{items, L"速度Y", 0, -800, 800, 0.1};
    EffectItemNumber changeSpeed{items, L"変化速度", 0, 0, 800, 0.1};
    EffectItemNumber cycleX{items, L"周期X", 1, 0, 100, 0.01};
    EffectItemNumber cycleY{items, L"周期Y", 1, 0, 100, 0.01};
    EffectItemNumber threshold{items, L"しきい値", 0, 0, 100, 0.1};
    EffectItemInteger seed{items, L"シード", 0, 0, 100};
    EffectItemSelect blendMode;
    EffectItemSelect type;

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
