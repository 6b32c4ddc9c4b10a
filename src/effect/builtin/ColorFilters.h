/*
 * Declares two video filters that pair their adjustable items with a resource holding the shader,
 * its constant buffer and a CPU copy of the constants. The items are read afresh at each
 * filterVideo call, and the copy is rewritten from them before it is uploaded.
 */
#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "effect/SharedLists.h"
#include "media/Direct3DService.h"
#include "media/PixelShader.h"

#include <cstdint>
#include <memory>

namespace Effect {

// Per-pixel colour filters.

// "色調補正": brightness, contrast, hue rotation and luma and chroma gains,
// optionally clamped.
class ColorFilter : public SharedResourceEffectOf<ColorFilter>, public Media::Direct3DInstance {
public:
    static constexpr const wchar_t* Name = L"色調補正";

    struct CommonResource {
        CommonResource();

        Media::PixelShader shader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        // Field order is the layout sent to the shader, so both must change together. The two
        // integers are 0 or 1 flags, and reserved fills the block up to 32 bytes.
        struct Constants {
            float brightness;
            float contrast;
            float hue;
            float luminance;
            float chroma;
            int32_t processSaturate;
            int32_t processYUV;
            float reserved;
        } constants{};
    };

    ColorFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber brightness{items, L"明るさ", 100, 0, 200, 0.01};
    EffectItemNumber contrast{items, L"コントラスト", 100, 0, 200, 0.01};
    // Degrees, up to ten turns either way; converted to radians before upload.
    EffectItemNumber hue{items, L"色相", 0, -3600, 3600, 0.01};
    EffectItemNumber luminance{items, L"輝度", 100, 0, 200, 0.01};
    EffectItemNumber chroma{items, L"彩度", 100, 0, 200, 0.01};
    EffectItemCheck saturate{items, L"飽和する", true};

    // Must be set before filterVideo gets an image that is not empty, or it throws.
    std::shared_ptr<CommonResource> resource;
};

// "色ずれ": shifts two colour channels apart in opposite directions.
class ColorShiftFilter : public SharedResourceEffectOf<ColorShiftFilter> {
public:
    static constexpr const wchar_t* Name = L"色ずれ";

    struct CommonResource {
        CommonResource();

        Media::PixelShader shader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        // Units differ between fields: offset is the negated margin in pixels, while the three
        // channel offsets are fractions of the image's width and height.
        struct Constants {
            float inverseSize[2];
            float offset[2];
            float offsetR[2];
            float offsetG[2];
            float offsetB[2];
            float alpha;
            int32_t mode;
        } constants{};
    };

    ColorShiftFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber shift{items, L"ずれ幅", 5, 0, 2000, 0.1};
    EffectItemNumber angle{items, L"角度", 90, -3600, 3600, 0.01};
    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 1};
    // Kinds 0 to 2 choose the channel pair with mode 0, and 3 to 5 repeat the pairs with mode 1.
    EffectItemSelect kind{items, L"色ずれの種類", 0, &getColorShiftList()};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
