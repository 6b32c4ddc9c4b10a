#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <memory>

namespace Resource {
class TransitionList;
}

namespace Effect {

// "マスク": keeps the part of the image under a figure, an image file or a
// scene, placed, turned and scaled; the mask's luma is the coverage.
class MaskFilter : public SharedResourceEffectOf<MaskFilter, MoveXYAnchorEffect> {
public:
    static constexpr const wchar_t* Name = L"マスク";

    struct CommonResource : Resource::ShaderStateResource {
        CommonResource();

        Media::PixelShader shader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float offset[2];
            float inverseMaskSize[2];
            float angleS;
            float angleC;
            float reserved[2];
        } constants{};
    };

    MaskFilter();
    void preInputVideo(Render::RenderObjectContext& context) override;
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber x{items, L"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup position{items, {&x, &y}};
    EffectItemNumber angle{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{items, L"サイズ", 100, 0, 4000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 0, 0, 1000, 1};
    EffectItemMaskSelect mask;
    EffectItemCheck fitScene{items, L"シーンの長さを合わせる", false};
    EffectItemCheck invert{items, L"マスクの反転", false};
    EffectItemCheck fitImage{items, L"元のサイズに合わせる", false};

    std::shared_ptr<CommonResource> resource;
};

// "ワイプ": wipes the object in at its start and out at its end with a mask
// of the transition list.
class WipeFilter : public EffectOf<WipeFilter> {
public:
    static constexpr const wchar_t* Name = L"ワイプ";

    WipeFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // The progress of the wipe at the context's time (1: nothing wiped) and
    // which inversion check applies.
    struct Progress {
        double value = 1.0;
        bool invert = false;
    };
    Progress progress(const Render::RenderObjectContext& context) const;

    // The registry's transition list; null without the registry (the wipe
    // then changes nothing).
    const Resource::TransitionList* transitions;

    EffectItemNumber wipeIn{items, L"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber wipeOut{items, L"アウト", 0.5, 0, 10, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 2, 0, 100, 1};
    EffectItemSelect kind;
    EffectItemCheck keepAspect{items, L"縦横比固定", true};
    EffectItemCheck invertIn{items, L"反転(イン)", false};
    EffectItemCheck invertOut{items, L"反転(アウト)", false};
};

} // namespace Effect
