#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "media/Direct3DService.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <cstdint>
#include <memory>

namespace Edit {
class Scene;
}
namespace Resource {
class FigureList;
}

namespace Effect {

// "レンズブラー": the out-of-focus blur of a lens. Every pixel becomes the
// average of its neighbours under a figure, in an exponential colour space
// so that bright points spread into visible shapes; large radii work on a
// downscaled copy with filtered samples.
class BokehFilter : public SharedResourceEffectOf<BokehFilter>, public Media::Direct3DInstance {
public:
    static constexpr const wchar_t* Name = L"レンズブラー";
    // Window diameters up to this many pixels are summed texel by texel.
    static constexpr int32_t DirectDiameter = 80;

    struct CommonResource : Resource::ShaderStateResource, Resource::ShaderResource {
        CommonResource();

        // Transparent beyond the image, edge repeated, sampled.
        Media::PixelShader directShader;
        Media::PixelShader directClampShader;
        Media::PixelShader sampledShader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float offset[2];
            float step[2];
            float ratio[2];
            int32_t sampleNum;
            // The sampled pass: 1 when the sampler repeats the edge, 0
            // when it is transparent beyond.
            int32_t clampEdge;
        } constants{};
    };

    BokehFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // The figure-weighted blur of radius `size`; the image grows by `size`
    // on every side unless `keep`. Takes the image over. Without a figure
    // mask the image is handed back unchanged.
    ImagePointer bokehBlur(ImagePointer image, const Edit::Scene* scene, int32_t shape, int32_t size, bool keep);
    // The image reduced by the whole factor t on both axes (box means).
    ImagePointer downscale(ImagePointer image, int32_t t);

    // The registry's figure list; null without the registry.
    const Resource::FigureList* figures;

    EffectItemNumber range{items, L"範囲", 5, 0, 1000, 1};
    EffectItemNumber lightStrength{items, L"光の強さ", 32, 0, 60, 0.1};
    EffectItemSelect shape;
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
