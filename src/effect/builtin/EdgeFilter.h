#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"

#include <array>
#include <memory>

namespace Effect {

// "エッジ抽出": replaces the image by the edges of its colours, its luma or
// its alpha, drawn in one colour.
class EdgeFilter : public SharedResourceEffectOf<EdgeFilter> {
public:
    static constexpr const wchar_t* Name = L"エッジ抽出";

    enum Mode : int32_t { ColorEdges = 0, LumaEdges = 1, AlphaEdges = 2, ModeCount = 3 };

    struct CommonResource {
        CommonResource();

        std::array<Media::PixelShader, ModeCount> shaders;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float color[4];
            float limit;
            float ratio;
            float reserved[2];
        } constants{};
    };

    EdgeFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;
    // The luma and alpha checks exclude each other: switching one on
    // switches the other off.
    bool notifyEvent(const EffectEvent& event) override;

    EffectItemNumber strength{items, L"強さ", 100, 0, 1000, 0.1};
    EffectItemNumber threshold{items, L"しきい値", 0, -100, 100, 0.01};
    EffectItemColor color{items, L"色", 0xffffff};
    EffectItemCheck lumaEdges{items, L"輝度エッジを抽出", true};
    EffectItemCheck alphaEdges{items, L"透明度エッジを抽出", false};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
