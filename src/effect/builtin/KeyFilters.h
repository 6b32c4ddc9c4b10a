#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Effect {

// The filters that pick pixels by their closeness to a colour and remove
// or recolour them. Colours are compared as luma and two colour
// differences of the straight colour.

// "クロマキー": removes pixels by hue and saturation, with optional colour
// and transparency correction of the edge pixels left.
class ChromaKeyFilter : public SharedResourceEffectOf<ChromaKeyFilter> {
public:
    static constexpr const wchar_t* Name = L"クロマキー";

    struct CommonResource {
        CommonResource();

        Media::PixelShader mapShader;
        Media::PixelShader applyShader;
        Media::PixelShader applyBoundaryShader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float keyH;
            float keyS;
            float lenH;
            float lenS;
            float keyU;
            float keyV;
            int32_t range;
            float divide;
            float correct;
            float transparent;
            float reserved[2];
        } constants{};
    };

    ChromaKeyFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // A new image of the input's size holding per pixel the correction
    // ratio, U, V and the key weight (0 on the key, 1 out of range). Leaves
    // its constants bound for the apply passes.
    ImagePointer makeDifferenceMap(Media::ResourceBuffer& image, const std::array<float, 4>& key, float hueRange,
                                   float saturationRange, int32_t boundary, bool colorCorrection,
                                   bool transparencyCorrection);

    EffectItemNumber hueRange{items, L"色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{items, L"彩度範囲", 96, 0, 256, 1};
    EffectItemNumber boundary{items, L"境界補正", 1, 0, 8, 1};
    EffectItemColor keyColor{items, L"基準色", 0, EffectItem::KindColorUnset};
    EffectItemCheck colorCorrection{items, L"色彩補正", false};
    EffectItemCheck transparencyCorrection{items, L"透過補正", false};

    std::shared_ptr<CommonResource> resource;
};

// "カラーキー": removes pixels whose luma and colour differences all lie
// within their ranges of the key colour, in place.
class ColorKeyFilter : public SharedResourceEffectOf<ColorKeyFilter> {
public:
    static constexpr const wchar_t* Name = L"カラーキー";

    struct CommonResource : Resource::ShaderResource, Resource::ShaderStateResource {
        CommonResource();

        Media::PixelShader maskShader;
        Media::PixelShader boundaryShader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float key[3];
            int32_t range;
            float len[3];
            float divide;
        } constants{};
    };

    ColorKeyFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber lumaRange{items, L"輝度範囲", 400, 0, 4096, 1};
    EffectItemNumber chromaRange{items, L"色差範囲", 400, 0, 4096, 1};
    EffectItemNumber boundary{items, L"境界補正", 1, 0, 80, 1};
    EffectItemColor keyColor{items, L"基準色", 0, EffectItem::KindColorUnset};

    std::shared_ptr<CommonResource> resource;
};

// "特定色域変換": recolours the pixels near one colour to another,
// selecting them exactly as the chroma key does.
class ColorChangeFilter : public SharedResourceEffectOf<ColorChangeFilter> {
public:
    static constexpr const wchar_t* Name = L"特定色域変換";

    struct CommonResource {
        CommonResource();

        Media::PixelShader convertShader;
        Media::PixelShader convertBoundaryShader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float afterY;
            float afterU;
            float afterV;
            float beforeY;
            float beforeU;
            float beforeV;
            int32_t range;
            float divide;
            float correct;
            float reserved[3];
        } constants{};
    };

    ColorChangeFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber hueRange{items, L"色相範囲", 16, 0, 256, 1};
    EffectItemNumber saturationRange{items, L"彩度範囲", 96, 0, 256, 1};
    EffectItemNumber boundary{items, L"境界補正", 1, 0, 8, 1};
    EffectItemColor beforeColor{items, L"変換前の色", 0, EffectItem::KindColorUnset};
    EffectItemColor afterColor{items, L"変換後の色", 0xffffff, EffectItem::KindColorUnset};
    EffectItemCheck colorCorrection{items, L"色彩補正", false};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
