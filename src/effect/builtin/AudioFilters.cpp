/*
 * Shapes an object's sound one block at a time, either by rewriting the samples or by changing the
 * gains in the context. The fade turns the object's time into a gain ramp and the mono filter sums
 * the two channels, both in place over a count rounded up to whole groups. The volume filter
 * leaves the samples alone and multiplies the context's gains instead. Each hands back the pointer
 * it was given.
 */
#include "effect/builtin/AudioFilters.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/builtin/AudioOutput.h"
#include "media/AudioBuffer.h"
#include "render/RenderObjectContext.h"

#include <algorithm>

namespace Effect {

namespace {

constexpr const wchar_t* Category = L"音声効果";
// The sample loops run over whole groups of this many samples; the
// buffers' channels have room for them.
constexpr uint32_t SampleGroup = 8;

// Rounds up to a multiple of SampleGroup: 1470 samples give 1472, and 1472 stays 1472.
uint32_t roundedSampleCount(const Media::AudioBuffer& audio)
{
    return (audio.samples + SampleGroup - 1) / SampleGroup * SampleGroup;
}

} // namespace

// Both gains start at 1 and the fade-out can only lower them. With a fade-in of 0.5 s, 0.25 s
// elapsed and a frame of 0.1 s, the block runs from 0.5 to 0.7; a fade time of 0 skips its branch
// and so avoids dividing by zero.
FadeGains fadeGains(double fadeIn, double fadeOut, double elapsed, double remaining, double frame)
{
    FadeGains g;
    if (fadeIn > 0 && fadeIn > elapsed) {
        g.start = std::clamp(elapsed / fadeIn, 0.0, 1.0);
        g.next = std::clamp((elapsed + frame) / fadeIn, 0.0, 1.0);
    }
    if (fadeOut > 0 && fadeOut > remaining) {
        g.start = std::min(g.start, std::clamp(remaining / fadeOut, 0.0, 1.0));
        g.next = std::min(g.next, std::clamp((remaining - frame) / fadeOut, 0.0, 1.0));
    }
    return g;
}

AudioFadeFilter::AudioFadeFilter() : EffectOf(Name, RoleFilter, MediaAudio, MediaAudio, Category)
{
    filterObject = 1;
}

AudioPointer AudioFadeFilter::filterAudio(Render::RenderObjectContext& context, AudioPointer audio)
{
    if (!audio || audio->samples == 0 || !context.scene || !context.object)
        return audio;
    const Edit::Scene& scene = *context.scene;
    // A scene without a frame rate has no time to fade over.
    if (scene.videoRate <= 0 || scene.videoScale <= 0)
        return audio;
    const double in = float(fadeIn.getValue(context));
    const double out = float(fadeOut.getValue(context));
    const double frame = double(scene.videoScale) / double(scene.videoRate);
    const Edit::Object& object = *context.object;
    const double elapsed = (context.time - object.start) * frame;
    const double remaining = double(int64_t(object.end) - object.start) * frame - elapsed;
    const FadeGains g = fadeGains(in, out, elapsed, remaining, frame);
    if (g.start == 1.0 && g.next == 1.0)
        return audio;
    const uint32_t count = roundedSampleCount(*audio);
    // The divisor is the true sample count, not the rounded one, so the ramp arrives at g.next
    // where the following block begins.
    const auto step = float((g.next - g.start) / double(audio->samples));
    const auto first = float(g.start);
    const int channels = audio->channels == 2 ? 2 : 1;
    for (int c = 0; c < channels; ++c) {
        float* samples = audio->getChannel(c == 1);
        for (uint32_t i = 0; i < count; ++i)
            samples[i] *= first + float(i) * step;
    }
    return audio;
}

AudioMonoFilter::AudioMonoFilter() : EffectOf(Name, RoleFilter, MediaAudio, MediaAudio, Category)
{
    filterObject = 1;
}

AudioPointer AudioMonoFilter::filterAudio(Render::RenderObjectContext& context, AudioPointer audio)
{
    if (!audio || audio->samples == 0)
        return audio;
    const auto r = float(ratio.getValue(context) * 0.01);
    // Ratio -100 leaves left only, 100 right only; 50 weighs left by 0.5 and right by 1.
    float leftWeight = 1.0f, rightWeight = 1.0f;
    if (r < 0)
        rightWeight = 1.0f + r;
    else if (r > 0)
        leftWeight = 1.0f - r;
    const uint32_t count = roundedSampleCount(*audio);
    // A mono block answers for its second channel with its first.
    float* left = audio->getChannel(false);
    float* right = audio->getChannel(true);
    for (uint32_t i = 0; i < count; ++i) {
        // Computed before either store, since both pointers may name the same channel.
        const float m = leftWeight * left[i] + rightWeight * right[i];
        left[i] = m;
        right[i] = m;
    }
    return audio;
}

AudioVolume::AudioVolume() : EffectOf(Name, RoleFilter, MediaAudio, MediaAudio, Category)
{
    filterObject = 1;
}

AudioPointer AudioVolume::filterAudio(Render::RenderObjectContext& context, AudioPointer audio)
{
    applyVolumeAndPan(context, volume.getValue(context), pan.getValue(context));
    return audio;
}

} // namespace Effect
