#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectOf.h"
#include "effect/OutputShaderEffect.h"

#include <memory>

namespace Effect {

// "オフスクリーン描画": draws the object with its position, rotation, scale
// and centre into a transparent image of the frame's size at this point of
// its filter chain. The filters after it work on the object as it will
// appear in the frame, and the object is finally pasted without a further
// transform.
class TempDraw : public EffectOf<TempDraw>, public OutputShaderEffect {
public:
    static constexpr const wchar_t* Name = L"オフスクリーン描画";

    TempDraw();
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;
};

} // namespace Effect
