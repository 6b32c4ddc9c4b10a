/*
 * Declares a filter whose items hold the gradient's settings, while the shader, its constant
 * buffer and the constants sit together in one CommonResource reached through a shared pointer.
 * filterVideo is the drawing entry point and works from both. Member order matters: the items take
 * `items` as they are constructed, and the centre group takes the addresses of the two numbers
 * declared before it.
 */
#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <memory>

namespace Effect {

// "グラデーション": lays a two-colour gradient of four shapes over the
// object where it has alpha, through one of the blend modes; the object's
// alpha stays.
class GradationFilter : public SharedResourceEffectOf<GradationFilter, MoveXYAnchorEffect> {
public:
    static constexpr const wchar_t* Name = L"グラデーション";

    struct CommonResource : Resource::ShaderStateResource, Resource::ShaderResource {
        CommonResource();

        Media::PixelShader shader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        // 64 bytes: two colours of 16, two pairs of 8, range and type of 4 each, and 8 reserved.
        // The reserved pair keeps the size a multiple of 16, which Direct3D requires of a constant
        // buffer.
        struct Constants {
            float col0[4];
            float col1[4];
            float offset[2];
            float direction[2];
            float range;
            int32_t type;
            float reserved[2];
        } constants{};
    };

    GradationFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 100, 0.1};
    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup center{items, {&centerX, &centerY}};
    EffectItemNumber angle{items, L"角度", 0, -3600, 3600, 0.01};
    EffectItemNumber width{items, L"幅", 100, 0, 2000, 1};
    EffectItemSelect blendMode;
    EffectItemSelect shape;
    EffectItemColor startColor{items, L"開始色", 0xffffff, EffectItem::KindColorUnset};
    EffectItemColor endColor{items, L"終了色", 0, EffectItem::KindColorUnset};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
