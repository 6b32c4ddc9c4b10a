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
// Only the real clock ends a call at the limit: a call ends as past the
// limit when the script's time left, read after its last part, is none. A
// prediction only sizes the parts. A part is started whole when, even if
// every invocation of it ran to the budget, it would end within a share of
// the time left at the speed known: the speed measured on the device, or
// the one the call's last part showed when that was slower (a part that
// took long because the device compiled its pipeline then, or because the
// machine was busy for a moment, slows the estimate for the next part
// only). The first part of a call takes a small share, so that a shader
// far slower than the measure still ends its first part within the limit.
// A part past its share is halved; a part that cannot be halved (one pixel,
// one thread group) runs with the budget that fits the whole time left at
// the speed known, so that it still ends within the limit when the
// estimate holds, and is run again if a loop is left at that budget.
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

    // The loop budget of the part being drawn or dispatched (for tests
    // that stand in for the device), and the source of what the device
    // reports of its loops after a part (the context's by default).
    uint32_t partBudget() const { return partBudget_; }
    void setLoopsCutSource(std::function<Platform::Gpu::Context::LoopsCut()> source);

private:
    // The time a part of `invocations` invocations takes at most with
    // `budget`, at the speed known.
    double worstSeconds(uint64_t invocations, uint32_t budget) const;
    // The budget a part of `invocations` that cannot be halved runs with:
    // `budget`, or less, so that it ends within `left` at the speed known.
    uint32_t fittingBudget(uint64_t invocations, uint32_t budget, double left) const;
    // Takes the speed a part of `invocations` invocations with `budget`
    // showed when it took `seconds`: the device's measure, or less when
    // the part was slower; later parts take the later share.
    void learn(uint64_t invocations, uint32_t budget, double seconds);
    Platform::Gpu::Context::LoopsCut takeLoopsCut();
    std::shared_ptr<Platform::Gpu::Texture> snapshot(const std::shared_ptr<Platform::Gpu::Texture>& texture);

    Platform::Gpu::Device& device_;
    Platform::Gpu::Context& context_;
    std::function<double()> secondsLeft_;
    // Loop weight per second: the device's measure, and the estimate for
    // the next part (the measure, or what the last part showed).
    double measuredWeightPerSecond_;
    double weightPerSecond_;
    // The share of the time left the next part may take.
    double share_ = FirstPartShare;
    uint32_t partBudget_ = 0;
    std::function<Platform::Gpu::Context::LoopsCut()> loopsCutSource_;
};

} // namespace Plugin
