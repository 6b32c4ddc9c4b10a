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

} // namespace Render
