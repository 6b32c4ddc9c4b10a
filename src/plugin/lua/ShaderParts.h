#pragma once

// How one call of a script's own shader runs on the device. Its loops have
// a budget per invocation (the device cannot stop a pass once it runs, so
// a loop without end must end by itself), and a loop left at the budget
// would give a wrong picture. So a call runs in parts, each sized so that
// even if every invocation of it ran to the budget it would take at most
// half the script's time left; a part in which a loop was left at the
// budget is put back as it was and run again with a larger budget. The
// call gives exactly the picture its code asks for, or, once the script's
// time is up or a loop reaches the device's own limit on rounds, puts every
// output back as it was before the call.
#include "platform/gpu/Objects.h"
#include "platform/gpu/Types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Platform::Gpu {
class Context;
class Device;
} // namespace Platform::Gpu

namespace Plugin {

class ShaderParts {
public:
    // `secondsLeft` tells how much of the script's run time is left (0 or
    // less: none).
    ShaderParts(Platform::Gpu::Device& device, Platform::Gpu::Context& context, std::function<double()> secondsLeft);

    // Done: the outputs hold the call's picture. PastLimit: the script's
    // time ran out first; DeviceLimit: an invocation's loops reached the
    // device's own limit (Device::loopRoundLimit), which no budget moves.
    // Either way the outputs are as they were before the call.
    enum class End { Done, PastLimit, DeviceLimit };

    // A full-screen pass into `target` (width x height), drawn by `draw`
    // with the context's draw part set.
    End draw(const std::shared_ptr<Platform::Gpu::Texture>& target, uint32_t width, uint32_t height,
             const std::function<void()>& draw);
    // groups[0] x groups[1] x groups[2] groups of `threadsPerGroup`,
    // writing `outputs`; `dispatch` runs the groups first .. first + count - 1.
    End dispatch(const std::vector<std::shared_ptr<Platform::Gpu::Texture>>& outputs, const uint32_t groups[3],
                 uint64_t threadsPerGroup, const std::function<void(const uint32_t* first, const uint32_t* count)>& dispatch);

    // The budget of each invocation in the first part of a call: loops of
    // a few hundred light rounds run to their end at once.
    static constexpr uint32_t FirstBudget = 1u << 12;
    // What a part's budget is multiplied by when a loop was left at it.
    static constexpr uint32_t BudgetGrowth = 4;
    // The largest budget, below the counter's wrap: an invocation whose
    // loops weigh more (seconds of the software device on its own) counts
    // as past the limit.
    static constexpr uint32_t GreatestBudget = 1u << 31;
    // The loop weight the slowest device runs in a second, at least: a
    // part's invocations times its budget stays below half the time left
    // at this rate, so the last part ends before the limit.
    static constexpr double WeightPerSecond = 4e9;
    // The least weight of a part, whatever the time left (milliseconds).
    static constexpr uint64_t LeastPartWeight = uint64_t{1} << 24;

private:
    static uint64_t partWeight(double secondsLeft);
    std::shared_ptr<Platform::Gpu::Texture> snapshot(const std::shared_ptr<Platform::Gpu::Texture>& texture);

    Platform::Gpu::Device& device_;
    Platform::Gpu::Context& context_;
    std::function<double()> secondsLeft_;
};

} // namespace Plugin
