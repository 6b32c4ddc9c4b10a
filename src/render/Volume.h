#pragma once

#include <array>
#include <memory>

namespace Render {

// The gain pair a layer's volume and balance give the sound of its object.
// Shared by the queued sound task that mixes with it: the context only
// points at `gain` (left, right).
struct Volume {
    std::array<float, 2> gain{1.0f, 1.0f};

    float left() const { return gain[0]; }
    float right() const { return gain[1]; }

    // None at the neutral setting (volume 100, balance 0); otherwise both
    // sides at volume %, then the side the balance (-100 .. 100) leans away
    // from turned down by the balance %.
    static std::shared_ptr<Volume> fromLayer(float volume, float balance)
    {
        if (volume == 100.0f && balance == 0.0f)
            return nullptr;
        auto result = std::make_shared<Volume>();
        const float v = volume * 0.01f;
        const float b = balance * 0.01f;
        result->gain = {v, v};
        if (b > 0.0f)
            result->gain[0] *= 1.0f - b;
        else if (b < 0.0f)
            result->gain[1] *= 1.0f + b;
        return result;
    }
};

} // namespace Render
