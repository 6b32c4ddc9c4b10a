#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/EffectOf.h"
#include "effect/OutputAudioEffect.h"

namespace Render {
class RenderObjectContext;
}

namespace Effect {

// "音声再生": mixes the object's sound into the scene with a volume and a
// pan.
class AudioOutput : public EffectOf<AudioOutput>, public OutputAudioEffect {
public:
    static constexpr const wchar_t* Name = EffectName::AudioOutput;

    AudioOutput();
    void outputAudio(Render::RenderObjectContext& context, Media::AudioBuffer& target, AudioPointer audio) override;

    EffectItemGroupLabel soundLabel{items, L"音声"};
    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{items, L"左右", 0, -100, 100, 0.01};
};

// The gains of a volume in percent and a pan from -100 (left only) to 100
// (right only) applied to the context's gains: only the far side is
// attenuated, linearly.
void applyVolumeAndPan(Render::RenderObjectContext& context, double volume, double pan);

} // namespace Effect
