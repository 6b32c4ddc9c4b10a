#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"

namespace Effect {

// "フィルタオブジェクト": the filters that follow it in its object run over
// the whole frame drawn so far (and the sound mixed so far), and the result
// takes the frame's place. It is neither moved by a group nor seen through
// a camera.
class FilterObject : public EffectOf<FilterObject> {
public:
    static constexpr const wchar_t* Name = EffectName::FilterObject;

    FilterObject();
    // The container itself is never offered in an effect menu or a
    // menu-definition dialog: a filter object is made from a filter.
    void initializeDefine(EffectDefine* define) override;
    void preInputVideo(Render::RenderObjectContext& context) override;
    void preInputAudio(Render::RenderObjectContext& context) override;
    OutputView getOutputView(Render::RenderObjectContext& context) override;
    void controlVideo(Render::RenderObjectContext& context) override;
    void controlAudio(Render::RenderObjectContext& context) override;
    void outputAnchor(Render::RenderObjectContext& context, int32_t width, int32_t height) override;
};

} // namespace Effect
