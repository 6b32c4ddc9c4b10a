#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "effect/SharedLists.h"
#include "effect/builtin/BlurDirectionFilter.h"
#include "media/Direct3DService.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <cstdint>
#include <memory>

namespace Effect {

// The filters of "光効果" that add light made from the object's own image.
// They use the registered "ぼかし" and "放射ブラー" for their blurs and
// the registry's shared passes and constant block.

// "グロー": the bright parts spread as a soft glow or as star streaks.
class GlowFilter : public SharedResourceEffectOf<GlowFilter>, public Media::Direct3DInstance {
public:
    static constexpr const wchar_t* Name = L"グロー";

    enum Shape : int32_t { Soft = 0, Cross4, Cross6, Cross8, Cross10, Cross12, Line };

    struct CommonResource {
        CommonResource();

        Media::PixelShader streakShader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        // A streak is a one-sided directional blur: the same constant block.
        using Constants = BlurDirectionFilter::CommonResource::Constants;
        Constants constants{};
    };

    GlowFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // Adds one line of streaks from the light image onto the target,
    // reaching `length` pixels along `angle` degrees and `ratio` times as
    // far back; nothing for a length of 0 or less.
    void drawStreak(Media::ResourceBuffer& target, Media::ResourceBuffer& light, float length, float ratio,
                    float angle);
    // Adds an image centred onto the target.
    static void addCentred(Media::ResourceBuffer& target, Media::ResourceBuffer& image);

    EffectItemNumber strength{items, L"強さ", 40, 0, 500, 0.01};
    EffectItemNumber spread{items, L"拡散", 50, 0, 500, 1};
    EffectItemNumber angle{items, L"角度", 25, -3600, 3600, 0.01};
    EffectItemNumber threshold{items, L"しきい値", 80, 0, 200, 0.1};
    EffectItemNumber ratio{items, L"比率", 100, 0, 100, 0.1};
    EffectItemNumber blur{items, L"ぼかし", 1, 0, 50, 1};
    EffectItemSelect shape{items, L"形状", Cross4, &getGlowShapeList()};
    EffectItemColor lightColor{items, L"光色", 0, EffectItem::KindColorUnset};
    EffectItemCheck lightOnly{items, L"光成分のみ", false};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

    std::shared_ptr<CommonResource> resource;
};

// "閃光": a radial burst of light made with the radial blur.
class FlashFilter : public EffectOf<FlashFilter>, public Media::Direct3DInstance {
public:
    static constexpr const wchar_t* Name = L"閃光";
    // The radial blur's amount for the burst.
    static constexpr float BurstAmount = 75.0f;

    enum Blend : int32_t { Front = 0, Behind = 1, LightOnly = 2 };

    FlashFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemNumber x{items, L"X", 0, -2000, 2000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -2000, 2000, 0.1};
    EffectItemSelect blend{items, L"合成モード", Front, &getFlashBlendList()};
    EffectItemColor lightColor{items, L"光色", 0, EffectItem::KindColorUnset};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};
};

// "拡散光": a blurred copy of the image laid over itself.
class DiffusionFilter : public SharedResourceEffectOf<DiffusionFilter>, public Media::Direct3DInstance {
public:
    static constexpr const wchar_t* Name = L"拡散光";

    struct CommonResource {
        CommonResource();

        Media::PixelShader shader;
    };

    DiffusionFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber strength{items, L"強さ", 50, 0, 100, 0.1};
    EffectItemNumber spread{items, L"拡散", 12, 0, 500, 1};
    EffectItemCheck fixedSize{items, L"サイズ固定", false};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
