#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectEvent.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <memory>

namespace Effect {

// "ディスプレイスメントマップ": warps the image by a map (a figure, an image
// file or a scene) whose red and green give a displacement per pixel: a
// move, a scaling about the map centre or a rotation about it.
class DisplacementFilter : public SharedResourceEffectOf<DisplacementFilter, MoveXYAnchorEffect> {
public:
    static constexpr const wchar_t* Name = L"ディスプレイスメントマップ";

    enum Method : int32_t { Move = 0, Scale = 1, Rotate = 2 };

    struct CommonResource : Resource::ShaderStateResource {
        CommonResource();

        // Methods 0 and 1, and method 2.
        Media::PixelShader moveShader;
        Media::PixelShader rotateShader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float offset[2];
            float len[2];
            float inverseMaskSize[2];
            float angleS;
            float angleC;
            int32_t type;
            int32_t reserved[3];
        } constants{};
    };

    DisplacementFilter();
    void preInputVideo(Render::RenderObjectContext& context) override;
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;
    // Shows only the gains of the chosen method.
    void updateItems() override;
    // A changed method rebuilds the settings window with its gains.
    bool notifyEvent(const EffectEvent& event) override;
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber x{items, L"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup position{items, {&x, &y}};
    EffectItemNumber angle{items, L"回転", 0, -3600, 3600, 0.01};
    EffectItemNumber size{items, L"サイズ", 200, 0, 4000, 1};
    EffectItemNumber aspect{items, L"縦横比", 0, -100, 100, 0.001};
    EffectItemNumber blur{items, L"ぼかし", 5, 0, 1000, 1};
    EffectItemNumber moveX{items, L"変形X", 0, -5000, 5000, 0.01};
    EffectItemNumber moveY{items, L"変形Y", 0, -5000, 5000, 0.01};
    EffectItemNumber scale{items, L"拡大変形", 0, -5000, 5000, 0.01};
    EffectItemNumber scaleAspect{items, L"拡大縦横", 0, -100, 100, 0.001};
    EffectItemNumber rotation{items, L"回転変形", 0, -5000, 5000, 0.01};
    EffectItemSelect method;
    EffectItemMaskSelect map;
    EffectItemCheck fitScene{items, L"シーンの長さを合わせる", false};
    EffectItemCheck fitImage{items, L"元のサイズに合わせる", false};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
