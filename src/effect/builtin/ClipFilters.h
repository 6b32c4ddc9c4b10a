#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectOf.h"
#include "media/Direct3DService.h"
#include "media/PixelShader.h"
#include "shader/ShaderResource.h"

#include <cstdint>
#include <memory>

namespace Effect {

// The filters of "クリッピング" that cut parts of the image away by a
// rectangle, a fan or a straight line. The fan and line clips multiply the
// image in place by a soft mask drawn by a shader; the wipe masks use the
// same two passes through the registered prototypes.

// "クリッピング": crops the image by an amount on each side. On a filter
// object it paints the cut strips of the frame in the scene's background
// colour instead.
class ClipFilter : public EffectOf<ClipFilter> {
public:
    static constexpr const wchar_t* Name = L"クリッピング";

    ClipFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;
    // One handle per side on the focus object's preview: on the cut lines
    // of a filter object's frame, else at the middle of each image edge.
    void outputAnchor(Render::RenderObjectContext& context, int32_t width, int32_t height) override;
    // A drag step moves the side its handle stands for with the pointer.
    bool anchorEvent(Anchor::AnchorEvent& event) override;

    // The side a handle moves.
    enum : uint32_t {
        FlagLeft = 0x20,
        FlagRight = 0x40,
        FlagTop = 0x80,
        FlagBottom = 0x100,
    };

    EffectItemNumber top{items, L"上", 0, 0, 4000, 1};
    EffectItemNumber bottom{items, L"下", 0, 0, 4000, 1};
    EffectItemNumber left{items, L"左", 0, 0, 4000, 1};
    EffectItemNumber right{items, L"右", 0, 0, 4000, 1};
    // Off: the view centre moves so that what remains stays in place.
    EffectItemCheck moveCenter{items, L"中心の位置を変更", false};
};

// "扇クリッピング": makes a fan-shaped sector transparent with a soft edge.
class AngleClipFilter : public SharedResourceEffectOf<AngleClipFilter, MoveXYAnchorEffect> {
public:
    static constexpr const wchar_t* Name = L"扇クリッピング";

    struct CommonResource : Resource::ShaderStateResource {
        CommonResource();

        // Sectors below 180 degrees, and the others.
        Media::PixelShader narrowShader;
        Media::PixelShader wideShader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float offset[2];
            float directionS[2];
            float directionE[2];
            float directionL[2];
            float range;
            float limit;
            float reserved[2];
        } constants{};
    };

    AngleClipFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // Cuts the sector from `start` over `range` degrees around the point
    // (centerX, centerY) from the image centre out of the image, in place;
    // `blur` widens the soft edge. With `centerOnStart` the sector is
    // centred on the start angle. A negative range turns the other way; 360
    // degrees or more clears the image.
    void clip(Media::ResourceBuffer& image, float start, float range, float centerX, float centerY, int32_t blur,
              bool centerOnStart);

    // Gives the wipe masks the fan clip of the registry's prototype.
    static void installTransitionClip();

    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup center{items, {&centerX, &centerY}};
    EffectItemNumber startAngle{items, L"基準角", 0, -3600, 3600, 0.01};
    EffectItemNumber rangeAngle{items, L"範囲角", 90, -360, 360, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 1, 0, 2000, 1};
    EffectItemCheck centerOnStart{items, L"基準角を中央にする", false};

    std::shared_ptr<CommonResource> resource;
};

// "斜めクリッピング": keeps one side of a straight line, or a band along
// it, with a soft edge.
class LineClipFilter : public SharedResourceEffectOf<LineClipFilter, MoveXYAnchorEffect> {
public:
    static constexpr const wchar_t* Name = L"斜めクリッピング";

    struct CommonResource : Resource::ShaderStateResource {
        CommonResource();

        // The half-plane and the band.
        Media::PixelShader sideShader;
        Media::PixelShader bandShader;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
        struct Constants {
            float offset[2];
            float direction[2];
            float length;
            float range;
            float reserved[2];
        } constants{};
    };

    LineClipFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // Multiplies the image in place by the mask of the line through
    // (centerX, centerY) from the image centre at `angle` degrees (0 keeps
    // the part above): the side when `bandWidth` is 0, else a band of that
    // width kept (positive) or cut (negative). The soft edge is blur + 1
    // pixels wide.
    void clip(Media::ResourceBuffer& image, float angle, int32_t bandWidth, float centerX, float centerY,
              int32_t blur);

    // Gives the wipe masks the line clip of the registry's prototype.
    static void installTransitionClip();

    EffectItemNumber centerX{items, L"中心X", 0, -5000, 5000, 0.1};
    EffectItemNumber centerY{items, L"中心Y", 0, -5000, 5000, 0.1};
    EffectItemNumberGroup center{items, {&centerX, &centerY}};
    EffectItemNumber angle{items, L"角度", 0, -3600, 3600, 0.01};
    EffectItemNumber blur{items, L"ぼかし", 1, 0, 2000, 1};
    EffectItemNumber width{items, L"幅", 0, -2000, 2000, 1};

    std::shared_ptr<CommonResource> resource;
};

} // namespace Effect
