#pragma once

#include "effect/AnchorEffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectOf.h"

namespace Effect {

// The filters of "基本効果" that place the object rather than change its
// pixels: each adds to or multiplies the view the render context carries,
// which the output draws with later, and hands the image on unchanged.

// "座標": moves the object by X, Y and Z.
class BasicMove : public EffectOf<BasicMove, MoveXYZAnchorEffect> {
public:
    static constexpr const wchar_t* Name = L"座標";

    BasicMove();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // The handle of the position the object had before this effect moved
    // it, and for a moving focus object its section points and path.
    void addAnchors(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect, int32_t width,
                    int32_t height) override;
    void setCurrentAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect, int32_t id,
                          uint32_t flags) override;
    void setSectionAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                          int32_t point, uint32_t flags) override;
    Vector4 getAnchorPosition(Render::RenderObjectContext& context, double time) override;

    EffectItemNumber x{items, L"X", 0, -100000, 100000, 0.01};
    EffectItemNumber y{items, L"Y", 0, -100000, 100000, 0.01};
    EffectItemNumber z{items, L"Z", 0, -100000, 100000, 0.01};
    EffectItemNumberGroup position{items, {&x, &y, &z}};
};

// "拡大率": scales all axes, then each axis on its own.
class BasicScale : public EffectOf<BasicScale> {
public:
    static constexpr const wchar_t* Name = L"拡大率";

    BasicScale();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber zoom{items, L"拡大率", 100, 0, 10000, 0.001};
    EffectItemNumber x{items, L"X", 100, 0, 10000, 0.001};
    EffectItemNumber y{items, L"Y", 100, 0, 10000, 0.001};
    EffectItemNumber z{items, L"Z", 100, 0, 10000, 0.001};
};

// "透明度": fades the object.
class BasicAlpha : public EffectOf<BasicAlpha> {
public:
    static constexpr const wchar_t* Name = L"透明度";

    BasicAlpha();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber transparency{items, L"透明度", 0, 0, 100, 0.01};
};

// "回転": turns the object about its three axes, in degrees.
class BasicAngle : public EffectOf<BasicAngle> {
public:
    static constexpr const wchar_t* Name = L"回転";

    BasicAngle();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber x{items, L"X", 0, -3600, 3600, 0.01};
    EffectItemNumber y{items, L"Y", 0, -3600, 3600, 0.01};
    EffectItemNumber z{items, L"Z", 0, -3600, 3600, 0.01};
};

// "領域拡張": adds margins to the image, transparent or repeating the edge.
class BasicExpand : public EffectOf<BasicExpand> {
public:
    static constexpr const wchar_t* Name = L"領域拡張";

    BasicExpand();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber top{items, L"上", 0, 0, 4000, 1};
    EffectItemNumber bottom{items, L"下", 0, 0, 4000, 1};
    EffectItemNumber left{items, L"左", 0, 0, 4000, 1};
    EffectItemNumber right{items, L"右", 0, 0, 4000, 1};
    EffectItemCheck fill{items, L"塗りつぶし", false};
};

} // namespace Effect
