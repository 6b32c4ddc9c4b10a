/*
 * Turns video frame numbers into positions in the sound; a frame's count is the difference of two
 * rounded starts, so consecutive frames join without gap or overlap.
 */
#include "render/AudioSamples.h"

#include "edit/Scene.h"

namespace Render {

int64_t samplesAt(int64_t audioRate, int64_t frame, int64_t scale, int64_t videoRate)
{
    const __int128 numerator = static_cast<__int128>(audioRate) * frame * scale;
    const __int128 magnitude = numerator < 0 ? -numerator : numerator;
    // Adding half the divisor before the division rounds halves away from zero: at 44100 Hz and
    // 30000/1001 frames a second, frame 1 falls at 1471.47 and gives 1471.
    const __int128 rounded = (2 * magnitude + videoRate) / (2 * static_cast<__int128>(videoRate));
    return static_cast<int64_t>(numerator < 0 ? -rounded : rounded);
}

FrameSamples frameSamples(int64_t audioRate, int64_t videoRate, int64_t videoScale, int32_t frame)
{
    FrameSamples samples;
    if (videoRate <= 0 || videoScale <= 0 || audioRate <= 0)
        return samples;
    samples.start = samplesAt(audioRate, frame, videoScale, videoRate);
    const int64_t count = samplesAt(audioRate, int64_t(frame) + 1, videoScale, videoRate) - samples.start;
    samples.count = count < 0 ? 0 : static_cast<int32_t>(count);
    return samples;
}

FrameSamples frameSamples(const Edit::Scene& scene, int32_t frame)
{
    return frameSamples(scene.audioRate, scene.videoRate, scene.videoScale, frame);
}

} // namespace Render
