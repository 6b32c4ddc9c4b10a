#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <memory>

namespace Effect {

// The filters of "変形" that move pixels rather than change their colour:
// each reads its items, writes a constant block and runs one pass.

// "極座標変換": bends the image into a disc, the angle running once around
// across the width.
class PolarFilter : public SharedResourceEffectOf<PolarFilter> {
public:
    static constexpr const wchar_t* Name = L"極座標変換";

    struct CommonResource : Resource::ShaderStateResource {
        CommonResource();

        Media::PixelShader shader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float rsize;
            float offset;
            float pix;
            float pia;
            float pio;
            float kx;
            float ky;
            float reserved;
        } constants{};
    };

    PolarFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber centerWidth{items, L"中心幅", 0, 0, 2000, 1};
    EffectItemNumber zoom{items, L"拡大率", 100, 100, 800, 0.01};
    EffectItemNumber angle{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber twist{items, L"渦巻", 0, -8, 8, 0.001};

    std::shared_ptr<CommonResource> resource;
};

// "波紋": circular waves running out from a centre over time.
class RippleFilter : public SharedResourceEffectOf<RippleFilter, MoveXYAnchorEffect> {
public:
    static constexpr const wchar_t* Name = L"波紋";

    struct CommonResource : Resource::ShaderStateResource {
        CommonResource();

        Media::PixelShader shader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float center[2];
            float multiply[2];
            float offset;
            int32_t rippleNum;
            int32_t interval;
            int32_t amplifier;
        } constants{};
    };

    RippleFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup center{items, {&centerX, &centerY}};
    EffectItemNumber width{items, L"幅", 30, 1, 400, 0.1};
    EffectItemNumber height{items, L"高さ", 15, -400, 400, 0.1};
    EffectItemNumber speed{items, L"速度", 150, -2000, 2000, 0.1};
    EffectItemInteger count{items, L"波紋数", 0, 0, 100};
    EffectItemInteger interval{items, L"波紋間隔", 0, 0, 100};
    EffectItemInteger amplifier{items, L"増幅減衰回数", 0, -100, 100};

    std::shared_ptr<CommonResource> resource;
};

// "ラスター": shifts lines (or columns) along a sine wave running with time;
// the random form gives each wave its own height.
class RasterFilter : public SharedResourceEffectOf<RasterFilter> {
public:
    static constexpr const wchar_t* Name = L"ラスター";

    struct CommonResource : Resource::ShaderStateResource {
        CommonResource();

        // Horizontal, vertical, and both with random heights.
        Media::PixelShader shaders[4];
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            int32_t type;
            int32_t offset;
            float length;
            float cycle;
            float PI2divideRange;
            float divideRange;
            float reserved[2];
        } constants{};
    };

    RasterFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber amplitude{items, L"横幅", 100, 0, 2000, 1};
    EffectItemNumber range{items, L"高さ", 100, 0, 2000, 1};
    EffectItemNumber period{items, L"周期", 1, -40, 40, 0.01};
    EffectItemCheck vertical{items, L"縦ラスター", false};
    EffectItemCheck random{items, L"ランダム振幅", false};

    std::shared_ptr<CommonResource> resource;
};

// "リサイズ": changes the pixel size of the image, by ratios or to sizes in
// pixels, smoothly or by nearest pixels.
class ResizeFilter : public EffectOf<ResizeFilter>, public Resource::ShaderResource, public Resource::ShaderStateResource {
public:
    static constexpr const wchar_t* Name = L"リサイズ";

    ResizeFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber x{items, L"X", 100, 0, 10000, 0.001};
    EffectItemNumber y{items, L"Y", 100, 0, 10000, 0.001};
    EffectItemCheck nearest{items, L"補間なし", false};
    EffectItemCheck pixels{items, L"ピクセル数でサイズ指定", false};
};

} // namespace Effect
