#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "effect/SharedLists.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <memory>

namespace Effect {

// Single-purpose filters that work pixel by pixel or on small
// neighbourhoods and keep the image's size. All but the monochrome filter
// pass their constants in the registry's shared block.

// "単色化": pulls colours toward one colour, optionally keeping luma.
class MonochromeFilter : public SharedResourceEffectOf<MonochromeFilter> {
public:
    static constexpr const wchar_t* Name = L"単色化";

    struct CommonResource {
        CommonResource();

        Media::PixelShader shader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float level[4];
            float yuv[3];
            float reserved;
        } constants{};
    };

    MonochromeFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemColor color{items, L"色", 0xffffff};
    EffectItemCheck keepLuma{items, L"輝度を保持する", true};

    std::shared_ptr<CommonResource> resource;
};

// The tone filters whose one shader reads the registry's shared block.
struct SharedBlockResource : Resource::ShaderResource, Resource::ShaderStateResource {
    explicit SharedBlockResource(const char* shaderName);

    Media::PixelShader shader;
};

// "ルミナンスキー": makes pixels transparent by their luma.
class LuminanceKeyFilter : public SharedResourceEffectOf<LuminanceKeyFilter> {
public:
    static constexpr const wchar_t* Name = L"ルミナンスキー";
    // The shader its shared resource is made with.
    static constexpr const char* ResourceShader = "ps_luminance_key";

    LuminanceKeyFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber reference{items, L"基準輝度", 2048, -4096, 8192, 1};
    EffectItemNumber range{items, L"輝度範囲", 512, 0, 4096, 1};
    EffectItemSelect mode{items, L"モード", 0, &getLuminanceKeyModeList()};

    std::shared_ptr<SharedBlockResource> resource;
};

// "ノイズ除去": smooths small differences between neighbours.
class NoiseReductionFilter : public SharedResourceEffectOf<NoiseReductionFilter> {
public:
    static constexpr const wchar_t* Name = L"ノイズ除去";
    // The shader its shared resource is made with.
    static constexpr const char* ResourceShader = "ps_noise_reduction";

    NoiseReductionFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemNumber range{items, L"範囲", 2, 1, 8, 1};
    EffectItemNumber threshold{items, L"しきい値", 20, 0, 200, 1};

    std::shared_ptr<SharedBlockResource> resource;
};

// "シャープ": sharpens with an unsharp mask of the registered blur.
class ShapeFilter : public SharedResourceEffectOf<ShapeFilter> {
public:
    static constexpr const wchar_t* Name = L"シャープ";
    // The shader its shared resource is made with.
    static constexpr const char* ResourceShader = "ps_sharpen";

    ShapeFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber strength{items, L"強さ", 50, 0, 800, 0.1};
    EffectItemNumber range{items, L"範囲", 5, 0, 100, 1};

    std::shared_ptr<SharedBlockResource> resource;
};

// "モザイク": averages the image in square blocks, the partial blocks at
// opposite edges equal.
class MosaicFilter : public SharedResourceEffectOf<MosaicFilter> {
public:
    static constexpr const wchar_t* Name = L"モザイク";
    // The shader its shared resource is made with.
    static constexpr const char* ResourceShader = "ps_mosaic_expand";

    MosaicFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber size{items, L"サイズ", 12, 1, 2000, 1};

    std::shared_ptr<SharedBlockResource> resource;
};

} // namespace Effect
