#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"

#include <memory>

namespace Effect {

// "ドロップシャドウ": a soft shadow in one colour cast by the object's
// alpha, composed with the object into one larger image (the object keeps
// its place on screen) or drawn as an object of its own underneath. The
// passes are the registry's shared ones.
class DropShadowFilter : public EffectOf<DropShadowFilter> {
public:
    static constexpr const wchar_t* Name = L"ドロップシャドウ";

    DropShadowFilter();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemNumber x{items, L"X", -40, -1000, 1000, 1};
    EffectItemNumber y{items, L"Y", 24, -1000, 1000, 1};
    EffectItemNumber density{items, L"濃さ", 40, 0, 100, 0.1};
    EffectItemNumber spread{items, L"拡散", 10, 0, 500, 1};
    EffectItemColor color{items, L"影色", 0x000000};
    EffectItemCheck separate{items, L"影を別オブジェクトで描画", false};
};

} // namespace Effect
