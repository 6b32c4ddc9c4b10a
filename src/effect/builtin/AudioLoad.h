#pragma once

#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "effect/builtin/MediaFileLoad.h"

namespace Effect {

// "音声ファイル": the sound of a file at the play position that the
// object's time maps to.
class AudioLoad : public EffectOf<AudioLoad, MediaFileLoad> {
public:
    static constexpr const wchar_t* Name = EffectName::Audio;

    AudioLoad();
    bool notifyEvent(const EffectEvent& event) override;

    EffectItemNumber position{items, L"再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speed{items, L"再生速度", 100, -2000, 2000, 0.01};
    EffectItemFile file;
    EffectItemInteger track{items, L"トラック", 0, 0, 0};
    EffectItemCheck loop{items, L"ループ再生", false};
};

} // namespace Effect
