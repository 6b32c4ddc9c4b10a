#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectOf.h"
#include "effect/SharedLists.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Effect {

// Filters that change only how the object is drawn, through its output
// view, and hand the image on untouched.

// "フェード": fades the object in at its start and out at its end.
class FadeFilter : public EffectOf<FadeFilter> {
public:
    static constexpr const wchar_t* Name = L"フェード";

    FadeFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // The factor the view's alpha takes at the context's frame.
    static float fadeFactor(const Render::RenderObjectContext& context, float fadeIn, float fadeOut);

    EffectItemNumber fadeIn{items, L"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{items, L"アウト", 0.5, 0, 10, 0.01};
};

// "カメラ制御オプション": under camera control, whether the object faces the
// camera and whether its back faces are hidden.
class CameraOption : public EffectOf<CameraOption> {
public:
    static constexpr const wchar_t* Name = L"カメラ制御オプション";

    CameraOption();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemSelect orientation{items, L"オブジェクトの向き", 0, &getCameraOrientationList()};
    EffectItemCheck hideBackFaces{items, L"裏面を表示しない", false};
};

// "振動": shakes the object by an oscillating offset of its position: a
// plain swing, one of a random strength per swing (the same for every
// frame of the swing), or a sum of ever faster swings.
class QuakeFilter : public EffectOf<QuakeFilter> {
public:
    static constexpr const wchar_t* Name = L"振動";
    // Each faster swing of the complex shake takes another stream of
    // random strengths.
    static constexpr int32_t OctaveSalt = 3571;

    QuakeFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // The offset of one swing of `period` frames at the context's time.
    std::array<double, 3> swing(const Render::RenderObjectContext& context, int32_t period, int32_t salt,
                                const std::array<double, 3>& amplitude) const;

    EffectItemNumber x{items, L"X", 10, -500, 500, 1};
    EffectItemNumber y{items, L"Y", 10, -500, 500, 1};
    EffectItemNumber z{items, L"Z", 0, -500, 500, 1};
    EffectItemNumber period{items, L"周期", 1, 1, 100, 1};
    EffectItemCheck randomStrength{items, L"ランダムに強さを変える", true};
    EffectItemCheck complex{items, L"複雑に振動", false};
};

} // namespace Effect
