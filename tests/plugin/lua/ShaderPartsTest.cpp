// The parts of a script's shader call end within the script's time. Here a
// test clock stands for the device: each part advances it by the time its
// invocations take at the device's true speed, each running loops of just
// under the first budget (never cut). Whatever the true speed against the
// measured one (up to the first part's margin), no part ends past the
// limit; work that fits in the time runs to its end, work that does not
// ends the call at the limit.
#include "media/GpuServices.h"
#include "plugin/lua/ShaderParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using Plugin::ShaderParts;

TEST(ShaderParts, NoPartEndsPastTheLimit)
{
    GpuTest::GpuServices::get();
    Media::Direct3DService& d3d = *Media::Direct3DService::Get();
    constexpr double Limit = 10;
    // The speed the device measured (loop weight a second).
    constexpr double Measured = 1e8;
    // Each invocation's loops weigh just under the first budget.
    constexpr uint32_t Weight = ShaderParts::FirstBudget - 96;
    constexpr uint64_t ThreadsPerGroup = 64;
    const struct {
        double slower;      // the measured speed over the true one
        double workSeconds; // the call's work at the true speed
        ShaderParts::End end;
    } rows[] = {
        {1, 0.5 * Limit, ShaderParts::End::Done},
        {1, 0.9 * Limit, ShaderParts::End::Done},
        {4, 0.5 * Limit, ShaderParts::End::Done},
        {4, 0.9 * Limit, ShaderParts::End::Done},
        {12, 0.7 * Limit, ShaderParts::End::Done},
        {1, 2 * Limit, ShaderParts::End::PastLimit},
        {4, 2 * Limit, ShaderParts::End::PastLimit},
        {12, 3 * Limit, ShaderParts::End::PastLimit},
    };
    Platform::Gpu::Texture2DDesc desc;
    desc.width = desc.height = 8;
    desc.format = Platform::Gpu::Format::R16G16B16A16_FLOAT;
    desc.bindFlags = Platform::Gpu::Bind::ShaderResource | Platform::Gpu::Bind::UnorderedAccess;
    std::shared_ptr<Platform::Gpu::Texture> output;
    ASSERT_EQ(d3d.device->createTexture2D(desc, nullptr, &output), Platform::Gpu::Ok);
    for (const auto& row : rows) {
        const double trueSpeed = Measured / row.slower;
        const uint64_t invocations = uint64_t(row.workSeconds * trueSpeed / Weight);
        const uint32_t groups[3] = {uint32_t((invocations + ThreadsPerGroup - 1) / ThreadsPerGroup), 1, 1};
        double now = 0;
        uint64_t ran = 0;
        ShaderParts parts(*d3d.device, *d3d.context, [&] { return Limit - now; }, Measured);
        const ShaderParts::End end =
            parts.dispatch({output}, groups, ThreadsPerGroup, [&](const uint32_t*, const uint32_t* count) {
                const uint64_t partInvocations = uint64_t(count[0]) * count[1] * count[2] * ThreadsPerGroup;
                ran += partInvocations;
                now += double(partInvocations) * Weight / trueSpeed;
            });
        const std::string what = std::to_string(row.slower) + " times slower, " + std::to_string(row.workSeconds) +
                                 " s of work: ended at " + std::to_string(now) + " s";
        EXPECT_LE(now, Limit) << what;
        EXPECT_EQ(end, row.end) << what;
        if (end == ShaderParts::End::Done) {
            EXPECT_EQ(ran, uint64_t(groups[0]) * ThreadsPerGroup) << what;
        }
    }
}

} // namespace
