#pragma once

#include <cstdint>

namespace Render {

// The kind of a render request; its value is also the key its task is
// queued under on a worker's section thread.
enum class RenderTaskType : int32_t {
    // The edit preview: a new request replaces the queued one.
    EditPreview = 1,
    // Playback: frames the player's clock has passed are skipped; stopping
    // playback removes the queued ones.
    Playback = 2,
    // Export, frame copies, sound for effects and scripts: never removed.
    OneShot = 3,
};

constexpr int32_t taskKey(RenderTaskType type)
{
    return static_cast<int32_t>(type);
}

} // namespace Render
