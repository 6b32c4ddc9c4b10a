#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"

namespace Effect {

// The filters of "音声効果". The audio worker calls each once per block of
// samples (one video frame of the scene); a filter changes the block in
// place or the gains the context carries for the object.

// "音量フェード": a linear fade in from the object's start and out to its
// end, in seconds; where both overlap the smaller gain wins.
class AudioFadeFilter : public EffectOf<AudioFadeFilter> {
public:
    static constexpr const wchar_t* Name = L"音量フェード";

    AudioFadeFilter();
    AudioPointer filterAudio(Render::RenderObjectContext& context, AudioPointer audio) override;

    EffectItemNumber fadeIn{items, L"イン", 0.5, 0, 10, 0.01};
    EffectItemNumber fadeOut{items, L"アウト", 0.5, 0, 10, 0.01};
};

// "モノラル化": both channels become the weighted sum of left and right.
class AudioMonoFilter : public EffectOf<AudioMonoFilter> {
public:
    static constexpr const wchar_t* Name = L"モノラル化";

    AudioMonoFilter();
    AudioPointer filterAudio(Render::RenderObjectContext& context, AudioPointer audio) override;

    EffectItemNumber ratio{items, L"比率", 0, -100, 100, 0.01};
};

// "音量調整": volume and pan through the object's gains.
class AudioVolume : public EffectOf<AudioVolume> {
public:
    static constexpr const wchar_t* Name = L"音量調整";

    AudioVolume();
    AudioPointer filterAudio(Render::RenderObjectContext& context, AudioPointer audio) override;

    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
    EffectItemNumber pan{items, L"左右", 0, -100, 100, 0.01};
};

// The fade gains at a block's start and one frame later: `elapsed` and
// `remaining` are the seconds since the object's start and to its end,
// `frame` the length of one frame in seconds.
struct FadeGains {
    double start = 1.0;
    double next = 1.0;
};
FadeGains fadeGains(double fadeIn, double fadeOut, double elapsed, double remaining, double frame);

} // namespace Effect
