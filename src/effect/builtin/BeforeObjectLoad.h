#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectNames.h"

namespace Effect {

// "直前オブジェクト": the filtered image of the nearest earlier object of
// the frame that produced one, taken at most once. The render walk keeps
// that image only when an object of this kind comes next.
class BeforeObjectLoad : public EffectBase {
public:
    static constexpr const wchar_t* Name = EffectName::PreviousObject;

    BeforeObjectLoad();
    std::shared_ptr<EffectBase> createInstance() const override;
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;
};

} // namespace Effect
