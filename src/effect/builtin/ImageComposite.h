#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "media/PixelShader.h"

#include <memory>

namespace Effect {

// "画像合成": draws an image, a video frame or a scene into the object's
// image, scaled and placed by its own items: in front of it, behind it,
// inside its shape, or as a luminance mask.
class ImageComposite : public SharedResourceEffectOf<ImageComposite, MoveXYAnchorEffect> {
public:
    static constexpr const wchar_t* Name = L"画像合成";
    enum Mode : int32_t {
        Front = 0,
        Behind = 1,
        InsideShape = 2,
        LuminanceAlpha = 3,
        LuminanceMultiply = 4,
        ModeCount = 5,
    };

    struct Constants {
        float scale[2];
        float offset[2];
        int32_t type;
        int32_t unused[3];
    };
    static_assert(sizeof(Constants) == 32);

    struct CommonResource {
        CommonResource();
        Media::PixelShader composite;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
    };

    // The options of "合成モード".
    static const EffectItemSelect::SharedList& modeList();

    ImageComposite();
    void preInputVideo(Render::RenderObjectContext& context) override;
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;
    bool notifyEvent(const EffectEvent& event) override;
    bool canAcceptFile(EffectItem* item, const std::wstring& path) override;
    void updateItems() override;

    EffectItemNumber x{items, L"X", 0, -5000, 5000, 0.1};
    EffectItemNumber y{items, L"Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup position{items, {&x, &y}};
    EffectItemNumber zoom{items, L"拡大率", 100, 0, 800, 0.01};
    EffectItemSelect mode{items, L"合成モード", InsideShape, &modeList()};
    EffectItemMediaFile image;
    EffectItemCheck tile{items, L"ループ画像", true};
    EffectItemCheck loop{items, L"ループ再生", true};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
