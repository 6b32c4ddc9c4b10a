#pragma once

// Sounding test effects shared by the render and export tests: an audio
// input of a known sine and the output that mixes it into the scene.
#include "effect/EffectBase.h"
#include "effect/OutputAudioEffect.h"
#include "media/AudioBuffer.h"
#include "render/RenderObjectContext.h"

#include <cmath>
#include <memory>

namespace RenderTest {

inline constexpr double pi = 3.14159265358979323846;

// A sine of 1200 Hz: at 48 kHz and 30 frames a second every frame holds 40
// whole periods, one sample of each at the crest. Left full scale, right half.
class SineInput : public Effect::EffectBase {
public:
    SineInput() : EffectBase(L"sine", Effect::RoleInput, Effect::MediaAudio, Effect::MediaAudio) {}
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    void preInputAudio(Render::RenderObjectContext&) override {}
    Effect::AudioPointer inputAudio(Render::RenderObjectContext& context) override
    {
        auto audio = std::make_unique<Media::AudioBuffer>();
        audio->allocate(static_cast<uint32_t>(context.sampleCount), 2);
        for (int32_t i = 0; i < context.sampleCount; ++i) {
            const float v = float(std::sin(2.0 * pi * double((context.samplePosition + i) % 40) / 40.0));
            audio->getChannel(false)[i] = v;
            audio->getChannel(true)[i] = 0.5f * v;
        }
        return audio;
    }
};

class SoundOutput : public Effect::EffectBase, public Effect::OutputAudioEffect {
public:
    SoundOutput() : EffectBase(L"sound", Effect::RoleOutput, Effect::MediaAudio, Effect::MediaAudio) {}
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    void outputAudio(Render::RenderObjectContext& context, Media::AudioBuffer& target,
                     Effect::AudioPointer audio) override
    {
        mixAudio(context, target, *audio);
    }
};

} // namespace RenderTest
