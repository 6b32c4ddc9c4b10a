#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"

namespace Effect {

// "直前オブジェクト": the filtered image of the nearest earlier object of
// the frame that produced one, taken at most once. The render walk keeps
// that image only when an object of this kind comes next.
class BeforeObjectLoad : public EffectOf<BeforeObjectLoad> {
public:
    static constexpr const wchar_t* Name = EffectName::PreviousObject;

    BeforeObjectLoad();
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;
};

} // namespace Effect
