// The parts of a script's shader call end within the script's time, and
// only the clock ends a call at the limit. Here a test clock stands for
// the device: each part advances it by the time its invocations take at
// the device's true speed (each running its loops to their weight, or to
// the part's budget when that is less, which cuts them), by a fixed cost
// of its own (a submission and its wait), and by a delay a row puts on
// some parts (the pipeline's compile in the first part, a moment the
// machine is busy). Whatever the true speed against the measured one (up to
// the first part's margin), work that fits in the time gives the whole
// picture, and work that does not ends the call once the clock has reached
// the limit, without a part ending far past it.
#include "media/GpuServices.h"
#include "plugin/lua/ShaderParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using Plugin::ShaderParts;
using LoopsCut = Platform::Gpu::Context::LoopsCut;

constexpr double Limit = 10;
// The speed the device measured (loop weight a second).
constexpr double Measured = 1e8;
constexpr uint64_t ThreadsPerGroup = 64;
// What every part costs besides its invocations' work.
constexpr double PartCost = 0.005;
// Loops of just under the first budget: never cut.
constexpr uint32_t Light = ShaderParts::FirstBudget - 96;

struct Row {
    const char* what;
    double slower;      // the measured speed over the true one
    double workSeconds; // the call's work at the true speed
    ShaderParts::End end;
    uint32_t weight = Light;                     // each invocation's loops
    // Seconds added to a part (its number, its budget, whether its
    // budget is new to the call: a new pipeline).
    std::function<double(int part, bool newBudget)> delay = {};
};

TEST(ShaderParts, OnlyTheClockEndsACallAtTheLimit)
{
    GpuTest::GpuServices::get();
    Media::Direct3DService& d3d = *Media::Direct3DService::Get();
    const auto firstPart = [](double seconds) {
        return [seconds](int part, bool) { return part == 0 ? seconds : 0.0; };
    };
    // Each new budget is a pipeline of its own, compiled by the device in
    // its first part.
    const auto newPipelines = [](double seconds) { return [seconds](int, bool newBudget) { return newBudget ? seconds : 0.0; }; };
    const Row rows[] = {
        {"as measured", 1, 0.5 * Limit, ShaderParts::End::Done},
        {"as measured, nearly all the time", 1, 0.9 * Limit, ShaderParts::End::Done},
        {"4 times slower", 4, 0.5 * Limit, ShaderParts::End::Done},
        {"4 times slower, nearly all the time", 4, 0.9 * Limit, ShaderParts::End::Done},
        {"12 times slower", 12, 0.7 * Limit, ShaderParts::End::Done},
        {"loops four times the first budget", 1, 0.5 * Limit, ShaderParts::End::Done, 4 * ShaderParts::FirstBudget},
        {"a first part a second longer (its pipeline's compile)", 1, 0.5 * Limit, ShaderParts::End::Done, Light,
         firstPart(1)},
        {"a first part three seconds longer, 4 times slower", 4, 0.5 * Limit, ShaderParts::End::Done, Light,
         firstPart(3)},
        {"the machine busy for two seconds at the third part", 1, 0.5 * Limit, ShaderParts::End::Done, Light,
         [](int part, bool) { return part == 2 ? 2.0 : 0.0; }},
        {"loops past the first budget, a second's compile of each budget's pipeline", 1, 0.05 * Limit,
         ShaderParts::End::Done, 3 * ShaderParts::FirstBudget, newPipelines(1)},
        {"one group whose loops pass the first budget, two seconds' compile of each budget's pipeline", 1,
         double(ThreadsPerGroup) * 3 * ShaderParts::FirstBudget / Measured, ShaderParts::End::Done,
         3 * ShaderParts::FirstBudget, newPipelines(2)},
        {"a loaded machine: 50 ms more for each part, two seconds for the first", 1, 0.3 * Limit,
         ShaderParts::End::Done, Light, [](int part, bool) { return part == 0 ? 2.05 : 0.05; }},
        {"a loaded machine, loops past the first budget", 1, 0.2 * Limit, ShaderParts::End::Done,
         3 * ShaderParts::FirstBudget, [](int part, bool) { return part == 0 ? 2.05 : 0.05; }},
        {"a first call after the start: the device measured while busy, the first part slow", 0.25, 0.5 * Limit,
         ShaderParts::End::Done, Light, firstPart(1)},
        {"twice the time", 1, 2 * Limit, ShaderParts::End::PastLimit},
        {"twice the time, 4 times slower", 4, 2 * Limit, ShaderParts::End::PastLimit},
        {"three times the time, 12 times slower", 12, 3 * Limit, ShaderParts::End::PastLimit},
        {"loops past the time of one group", 1, 0.2 * Limit, ShaderParts::End::PastLimit,
         uint32_t(2 * Limit * Measured / ThreadsPerGroup)},
    };
    Platform::Gpu::Texture2DDesc desc;
    desc.width = desc.height = 8;
    desc.format = Platform::Gpu::Format::R16G16B16A16_FLOAT;
    desc.bindFlags = Platform::Gpu::Bind::ShaderResource | Platform::Gpu::Bind::UnorderedAccess;
    std::shared_ptr<Platform::Gpu::Texture> output;
    ASSERT_EQ(d3d.device->createTexture2D(desc, nullptr, &output), Platform::Gpu::Ok);
    for (const Row& row : rows) {
        const double trueSpeed = Measured / row.slower;
        const uint64_t invocations = std::max<uint64_t>(1, uint64_t(row.workSeconds * trueSpeed / row.weight));
        const uint32_t groups[3] = {uint32_t((invocations + ThreadsPerGroup - 1) / ThreadsPerGroup), 1, 1};
        double now = 0;
        double longestPart = 0;
        uint64_t ran = 0;
        int part = 0;
        uint32_t lastBudget = 0;
        LoopsCut cut = LoopsCut::None;
        ShaderParts parts(*d3d.device, *d3d.context, [&] { return Limit - now; }, Measured);
        parts.setLoopsCutSource([&] { return cut; });
        const ShaderParts::End end =
            parts.dispatch({output}, groups, ThreadsPerGroup, [&](const uint32_t*, const uint32_t* count) {
                const uint64_t partInvocations = uint64_t(count[0]) * count[1] * count[2] * ThreadsPerGroup;
                const uint32_t budget = parts.partBudget();
                cut = row.weight > budget ? LoopsCut::AtBudget : LoopsCut::None;
                const double seconds = double(partInvocations) * std::min(row.weight, budget) / trueSpeed + PartCost +
                                       (row.delay ? row.delay(part, budget != lastBudget) : 0.0);
                lastBudget = budget;
                now += seconds;
                longestPart = std::max(longestPart, seconds);
                ++part;
                // A part whose loops were cut puts every output back.
                ran = cut == LoopsCut::None ? ran + partInvocations : 0;
            });
        const std::string what = std::string(row.what) + ": ended at " + std::to_string(now) + " s after " +
                                 std::to_string(part) + " parts";
        EXPECT_EQ(end, row.end) << what;
        if (end == ShaderParts::End::Done) {
            EXPECT_LE(now, Limit) << what;
            EXPECT_EQ(ran, uint64_t(groups[0]) * ThreadsPerGroup) << what;
        } else {
            // The clock, not a prediction, ended it, and no part ran long
            // past the limit.
            EXPECT_GE(now, Limit) << what;
            EXPECT_LE(now, Limit + 2 * PartCost + 0.01 * Limit) << what;
        }
    }
}

} // namespace
