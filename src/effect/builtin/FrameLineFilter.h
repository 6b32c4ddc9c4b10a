#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"

namespace Effect {

// "枠線": a border of a colour, or of a tiled pattern image or scene,
// around the image, with rounded corners; the image grows by the border
// and the space kept between them.
class FrameLineFilter : public SharedResourceEffectOf<FrameLineFilter> {
public:
    static constexpr const wchar_t* Name = L"枠線";

    struct CommonResource {
        CommonResource();
        Media::PixelShader plain;
        Media::PixelShader pattern;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
    };
    struct Constants {
        float color[4];
        float center[2];
        float offset[2];
        float dist[2];
        float radius;
        float len;
    };
    static_assert(sizeof(Constants) == 48);

    FrameLineFilter();
    void preInputVideo(Render::RenderObjectContext& context) override;
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;

    EffectItemNumber spaceX{items, L"X", 0, -1000, 1000, 1};
    EffectItemNumber spaceY{items, L"Y", 0, -1000, 1000, 1};
    EffectItemNumber size{items, L"サイズ", 10, 0, 1000, 1};
    EffectItemNumber roundness{items, L"丸み", 0, 0, 1000, 1};
    EffectItemColor color{items, L"枠色", 0xffffff};
    EffectItemMediaFile pattern;

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
