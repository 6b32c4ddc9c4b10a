#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"

#include <memory>

namespace Effect {

// "部分フィルタ": the filters that follow it in its object run over the
// frame drawn so far, and the result is written back only inside a mask
// (a figure, an image file or a scene) placed, turned, sized and blurred
// by its items; without a mask the whole filtered frame is written back.
// Runs on the video object thread after the layers above it are drawn.
class PartEffect : public SharedResourceEffectOf<PartEffect, MoveXYAnchorEffect> {
public:
    static constexpr const wchar_t* Name = EffectName::PartialFilter;

    struct Constants {
        int32_t offset[2];
        float offsetMask[2];
        float inverseMaskSize[2];
        float angleS;
        float angleC;
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        CommonResource();
        Media::PixelShader merge;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
    };

    PartEffect();
    void preInputVideo(Render::RenderObjectContext& context) override;
    OutputView getOutputView(Render::RenderObjectContext& context) override;
    void controlVideo(Render::RenderObjectContext& context) override;
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;
    void addAnchors(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect, int32_t width,
                    int32_t height) override;

    EffectItemNumber x{items, L"X", 0, -5000, 5000, 1};
    EffectItemNumber y{items, L"Y", 0, -5000, 5000, 1};
    EffectItemNumberGroup position{items, {&x, &y}};
    EffectItemNumber angle{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{items, L"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect mask;
    EffectItemCheck fitScene{items, L"シーンの長さを合わせる", false};
    EffectItemCheck invert{items, L"マスクの反転", false};

    std::shared_ptr<CommonResource> resource;

private:
    bool hasMask() const { return mask.figure != 0; }
};

} // namespace Effect
