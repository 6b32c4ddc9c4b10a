#include "render/AudioSamples.h"

#include "render/RenderObjectContext.h"

namespace Render {

FrameSamples frameSamples(const Edit::Scene& scene, int32_t frame)
{
    // One rounding rule for the whole program: the context's own.
    RenderObjectContextBase probe;
    probe.scene = &scene;
    probe.frame = frame;
    const AudioSampleRange range = probe.getFrameAudioRange();
    FrameSamples samples;
    samples.start = range.sampleStart;
    samples.count = range.sampleCount < 0 ? 0 : range.sampleCount;
    return samples;
}

} // namespace Render
