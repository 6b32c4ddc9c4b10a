#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"

namespace Effect {

// "時間制御(オブジェクト)": the layers below it are rendered at another
// frame of the control object's own span: slow, fast, reversed, held,
// repeated or with frames dropped. Picture and sound are remapped alike
// (the sound drops no frames). It keeps no state between calls.
class TimeControl : public EffectOf<TimeControl> {
public:
    static constexpr const wchar_t* Name = EffectName::TimeControl;

    TimeControl();
    void preInputVideo(Render::RenderObjectContext& context) override;
    void preInputAudio(Render::RenderObjectContext& context) override;
    EffectItemLayerRange& getLayerRange() override { return layerRange; }
    // A new time control maps every frame to itself: the position runs
    // from 0 to 100 over the object with the time-control movement.
    void initializeDefine(EffectDefine* define) override;

    // The frame of the timeline (inside the control object's span) that
    // frame `frame` shows, holding `drop` frames at a time.
    double remap(const Render::RenderObjectContext& context, int32_t frame, int32_t drop) const;

    EffectItemNumber position{items, L"位置", 0, 0, 100, 0.001};
    EffectItemInteger repeat{items, L"繰り返し", 1, 1, 100};
    EffectItemInteger frameDrop{items, L"コマ落ち", 1, 1, 100};
    EffectItemLayerRange layerRange{items, L"対象レイヤー数", 0, 0, 1000};
};

} // namespace Effect
