/*
 * Runs one shader pass piece by piece, as rectangles of a target or boxes of thread groups, so
 * that the time left can be checked between pieces. Both entry points first copy the images to be
 * written, then take parts from the front of a queue. A part whose worst-case time exceeds its
 * share of the time left is halved; otherwise it runs under a loop budget, and its measured
 * duration sets the speed used to size the next one. Loops cut by the budget are undone and
 * repeated with a larger one, and an end other than Done restores the copies.
 */
#include "plugin/lua/ShaderParts.h"

#include "platform/gpu/Context.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Result.h"

#include <algorithm>
#include <deque>
#include <stdexcept>

namespace Plugin {

using Platform::Gpu::Box;
using Platform::Gpu::Rect;
using Platform::Gpu::Texture;
using LoopsCut = Platform::Gpu::Context::LoopsCut;

namespace {

// The next budget after a loop was left at `budget`.
uint32_t grown(uint32_t budget)
{
    // Comparing by division keeps the product from wrapping, and the result lands exactly on
    // GreatestBudget, which the callers test for with ==.
    return budget >= ShaderParts::GreatestBudget / ShaderParts::BudgetGrowth ? ShaderParts::GreatestBudget
                                                                            : budget * ShaderParts::BudgetGrowth;
}

// A box of thread groups.
struct Groups {
    uint32_t first[3];
    uint32_t count[3];

    // Widening the first factor makes the whole product 64-bit.
    uint64_t size() const { return uint64_t{count[0]} * count[1] * count[2]; }
};

// Puts the context's draw part and loop budget back to the whole target
// and the call's share however the call ends.
class PartScope {
public:
    explicit PartScope(Platform::Gpu::Context& context) : context_(context) {}
    ~PartScope()
    {
        context_.setDrawPart(nullptr);
        context_.setLoopBudget(0);
    }
    PartScope(const PartScope&) = delete;
    PartScope& operator=(const PartScope&) = delete;

private:
    Platform::Gpu::Context& context_;
};

} // namespace

ShaderParts::ShaderParts(Platform::Gpu::Device& device, Platform::Gpu::Context& context,
                         std::function<double()> secondsLeft, double weightPerSecond)
    : device_(device), context_(context), secondsLeft_(std::move(secondsLeft)),
      measuredWeightPerSecond_(weightPerSecond), weightPerSecond_(weightPerSecond)
{
}

void ShaderParts::setLoopsCutSource(std::function<LoopsCut()> source)
{
    loopsCutSource_ = std::move(source);
}

// A source that was set replaces the context's own answer entirely.
LoopsCut ShaderParts::takeLoopsCut()
{
    return loopsCutSource_ ? loopsCutSource_() : context_.takeLoopsCut();
}

// Assumes each invocation spends its full budget: 1000 invocations with a budget of 100 at a speed
// of 1000000 give 0.1 seconds.
double ShaderParts::worstSeconds(uint64_t invocations, uint32_t budget) const
{
    return double(invocations) * double(budget) / weightPerSecond_;
}

uint32_t ShaderParts::fittingBudget(uint64_t invocations, uint32_t budget, double left) const
{
    // With 0.5 seconds left at a speed of 1000, one invocation fits 500, so a budget of 800
    // becomes 500. The result is at least 1, and the cast stays in range because only values below
    // `budget` reach it.
    const double fits = left * weightPerSecond_ / double(std::max<uint64_t>(invocations, 1));
    return fits >= double(budget) ? budget : uint32_t(std::max(1.0, fits));
}

void ShaderParts::learn(uint64_t invocations, uint32_t budget, double seconds)
{
    // A part that took longer than it could at the device's measure shows
    // a slower device (or a shader whose weight costs more, or a moment the
    // machine was busy, or the pipeline's compile): the next part is sized
    // at the speed it showed. One that ran faster gives the measure back.
    const double worstWeight = double(invocations) * double(budget);
    // The estimate rests on the latest part alone and never rises above the device's measure. A
    // worst weight of 1000 that took 0.01 seconds gives 100000 if the measure is higher; a
    // duration of zero gives the measure itself.
    weightPerSecond_ = seconds > 0 ? std::min(measuredWeightPerSecond_, worstWeight / seconds) : measuredWeightPerSecond_;
    share_ = PartShare;
}

std::shared_ptr<Texture> ShaderParts::snapshot(const std::shared_ptr<Texture>& texture)
{
    std::shared_ptr<Texture> copy;
    if (Platform::Gpu::failed(device_.createTexture2D(texture->desc(), nullptr, &copy)) || !copy)
        throw std::runtime_error("Plugin::ShaderParts: no memory for the image as it was before the shader");
    context_.copyResource(copy, texture);
    return copy;
}

ShaderParts::End ShaderParts::draw(const std::shared_ptr<Texture>& target, uint32_t width, uint32_t height,
                                   const std::function<void()>& draw)
{
    const std::shared_ptr<Texture> before = snapshot(target);
    // A draw is confined to its part, so restoring that rectangle is enough and finished parts
    // keep their pixels.
    auto putBack = [&](const Rect& part) {
        const Box box{uint32_t(part.left), uint32_t(part.top), 0, uint32_t(part.right), uint32_t(part.bottom), 1};
        context_.copySubresourceRegion(target, uint32_t(part.left), uint32_t(part.top), before, &box);
    };
    const PartScope scope(context_);
    auto done = [&](End end) {
        // The draw part is cleared first, then the restoring copy is recorded before finish(), so
        // that finish() covers it too.
        context_.setDrawPart(nullptr);
        if (end != End::Done)
            context_.copyResource(target, before);
        context_.finish();
        return end;
    };
    uint32_t budget = FirstBudget;
    std::deque<Rect> parts = {Rect{0, 0, int32_t(width), int32_t(height)}};
    while (!parts.empty()) {
        const double left = secondsLeft_();
        if (left <= 0)
            return done(End::PastLimit);
        const Rect part = parts.front();
        const uint64_t w = uint64_t(part.right - part.left), h = uint64_t(part.bottom - part.top);
        parts.pop_front();
        uint32_t run = budget;
        if (worstSeconds(w * h, budget) > share_ * left) {
            if (w * h > 1) {
                // Halves of the longer side, the first drawn first.
                Rect first = part, second = part;
                // The second half takes the odd pixel: a width of 5 splits into 2 and 3.
                if (w >= h)
                    first.right = second.left = part.left + int32_t(w / 2);
                else
                    first.bottom = second.top = part.top + int32_t(h / 2);
                parts.push_front(second);
                parts.push_front(first);
                continue;
            }
            // A single pixel cannot be halved, so its budget shrinks to what fits in all the time
            // left, not just the share.
            run = fittingBudget(1, budget, left);
        }
        partBudget_ = run;
        context_.setLoopBudget(run);
        context_.setDrawPart(&part);
        draw();
        const LoopsCut cut = takeLoopsCut();
        // The clock is read again after takeLoopsCut(), so the measured time includes that call as
        // well as the draw.
        learn(w * h, run, left - secondsLeft_());
        if (cut == LoopsCut::None)
            continue;
        if (cut == LoopsCut::AtDeviceLimit)
            return done(End::DeviceLimit);
        putBack(part);
        if (run == GreatestBudget)
            return done(End::PastLimit);
        // A budget cut down to the time left is not a reason to grow it.
        if (run == budget)
            budget = grown(budget);
        // Only this part is repeated. Under a grown budget its worst time is larger, so it may now
        // be halved before it runs.
        parts.push_front(part);
    }
    return done(End::Done);
}

ShaderParts::End ShaderParts::dispatch(const std::vector<std::shared_ptr<Texture>>& outputs, const uint32_t groups[3],
                                       uint64_t threadsPerGroup,
                                       const std::function<void(const uint32_t*, const uint32_t*)>& dispatch)
{
    // An invocation may write anywhere in its outputs: a part whose loops
    // were cut puts every output back, and the call starts again.
    std::vector<std::shared_ptr<Texture>> before;
    for (const auto& output : outputs)
        before.push_back(snapshot(output));
    auto putBack = [&] {
        for (size_t i = 0; i < outputs.size(); ++i)
            context_.copyResource(outputs[i], before[i]);
    };
    const PartScope scope(context_);
    auto done = [&](End end) {
        if (end != End::Done)
            putBack();
        context_.finish();
        return end;
    };
    const Groups whole{{0, 0, 0}, {groups[0], groups[1], groups[2]}};
    // Counting at least one thread keeps the worst-case time of a part from coming out as zero.
    threadsPerGroup = std::max<uint64_t>(threadsPerGroup, 1);
    uint32_t budget = FirstBudget;
    std::deque<Groups> parts = {whole};
    while (!parts.empty()) {
        const double left = secondsLeft_();
        if (left <= 0)
            return done(End::PastLimit);
        const Groups part = parts.front();
        parts.pop_front();
        const uint64_t invocations = part.size() * threadsPerGroup;
        uint32_t run = budget;
        if (worstSeconds(invocations, budget) > share_ * left) {
            if (part.size() > 1) {
                // Halves of the longest axis, the first run first.
                const int axis = int(std::max_element(part.count, part.count + 3) - part.count);
                Groups first = part, second = part;
                first.count[axis] = part.count[axis] / 2;
                second.first[axis] = part.first[axis] + first.count[axis];
                second.count[axis] = part.count[axis] - first.count[axis];
                parts.push_front(second);
                parts.push_front(first);
                continue;
            }
            // One group is the smallest part here, so the budget is fitted to all its threads
            // together.
            run = fittingBudget(invocations, budget, left);
        }
        partBudget_ = run;
        context_.setLoopBudget(run);
        dispatch(part.first, part.count);
        const LoopsCut cut = takeLoopsCut();
        learn(invocations, run, left - secondsLeft_());
        if (cut == LoopsCut::None)
            continue;
        if (cut == LoopsCut::AtDeviceLimit)
            return done(End::DeviceLimit);
        putBack();
        if (run == GreatestBudget)
            return done(End::PastLimit);
        if (run == budget)
            budget = grown(budget);
        // The outputs are back to their starting state, so parts that had already finished must
        // run again too; the grown budget and the learned speed carry over.
        parts = {whole};
    }
    return done(End::Done);
}

} // namespace Plugin
