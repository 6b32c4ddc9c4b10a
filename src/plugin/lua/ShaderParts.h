#pragma once

// How one call of a script's own shader runs on the device. Its loops have
// a budget per invocation (the device cannot stop a pass once it runs, so
// a loop without end must end by itself), and a loop left at the budget
// would give a wrong picture. So a call runs in parts; a part in which a
// loop was left at the budget is put back as it was and run again with a
// larger budget. The call gives exactly the picture its code asks for, or,
// once the script's time is up or a loop reaches the device's own limit on
// rounds, puts every output back as it was before the call.
//
// A part is started only when, even if every invocation of it ran to the
// budget, it would end within a share of the script's time left at the
// device's speed: the speed measured on the device, lowered to what the
// call's own parts show. The first part of a call takes a small share, so
// that a shader far slower than the measure still ends its first part
// within the limit, and what it shows sizes the parts after it. A part of
// one invocation that could not end in time is not started: the call ends
// at the limit then.
#include "platform/gpu/Context.h"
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
    // less: none); `weightPerSecond` is the loop weight the device runs in
    // a second (Device::loopWeightPerSecond).
    ShaderParts(Platform::Gpu::Device& device, Platform::Gpu::Context& context, std::function<double()> secondsLeft,
                double weightPerSecond);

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
    static constexpr uint32_t FirstBudget = Platform::Gpu::Context::FirstPartLoopBudget;
    // What a part's budget is multiplied by when a loop was left at it.
    static constexpr uint32_t BudgetGrowth = 4;
    // The largest budget, below the counter's wrap: an invocation whose
    // loops weigh more (seconds of the software device on its own) counts
    // as past the limit.
    static constexpr uint32_t GreatestBudget = 1u << 31;
    // The share of the time left that the first part of a call may take
    // at the measured speed, and that each later part may take at the
    // speed the call's parts showed.
    static constexpr double FirstPartShare = 1.0 / 16;
    static constexpr double PartShare = 1.0 / 2;

private:
    // The time a part of `invocations` invocations takes at most with
    // `budget`, at the speed known.
    double worstSeconds(uint64_t invocations, uint32_t budget) const;
    // Lowers the speed to what a part that would take `worstSeconds` at
    // most, at the speed known, showed when it took `seconds`; later parts
    // take the later share.
    void learn(double worstSeconds, double seconds);
    std::shared_ptr<Platform::Gpu::Texture> snapshot(const std::shared_ptr<Platform::Gpu::Texture>& texture);

    Platform::Gpu::Device& device_;
    Platform::Gpu::Context& context_;
    std::function<double()> secondsLeft_;
    // Loop weight per second: the device's measure, lowered by what this
    // call's parts show.
    double weightPerSecond_;
    // The share of the time left the next part may take.
    double share_ = FirstPartShare;
};

} // namespace Plugin
