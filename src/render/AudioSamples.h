#pragma once

#include <cstdint>

namespace Edit {
class Scene;
}

namespace Render {

// The samples of one video frame of a scene at its audio rate: the first
// one counted from the scene's start and how many lie before the next
// frame's first. Both 0 for a scene without a usable rate.
struct FrameSamples {
    int64_t start = 0;
    int32_t count = 0;
};

FrameSamples frameSamples(const Edit::Scene& scene, int32_t frame);
// The same for a scene of those rates (an export keeps them from its start).
FrameSamples frameSamples(int64_t audioRate, int64_t videoRate, int64_t videoScale, int32_t frame);

// llround(audioRate × frame × scale ÷ videoRate) in exact integer
// arithmetic: long projects at high sample rates exceed what a double holds
// exactly. The one rounding rule of the program's sample positions.
int64_t samplesAt(int64_t audioRate, int64_t frame, int64_t scale, int64_t videoRate);

} // namespace Render
