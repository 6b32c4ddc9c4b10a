// The device at the program's close: a wait of the closing thread for the
// device's submitted work lasts only until the close's deadline, which ends
// the close, named; the work runs on to its end, and the device serves the
// waits after the close exactly as before. A pass as short as usual is
// waited for at the close as ever.
#include "GpuFixture.h"

#include "platform/sync/ShutdownDeadline.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace Platform::Gpu;
using namespace std::chrono_literals;
using Platform::Sync::ShutdownDeadline;

// Each pixel of the long pass spins this many rounds: on the software device
// the pass lasts far longer than the close's limit below.
constexpr uint32_t longRounds = 20000;
constexpr uint32_t side = 256;
constexpr std::chrono::milliseconds closeLimit = 50ms;
// Far past a short pass.
constexpr std::chrono::milliseconds generous = 60s;

// What the close's handler throws here instead of ending the process.
struct Expired {
    std::string what;
};

// The value the pass leaves in the red channel at pixel (x, y).
float spun(uint32_t x, uint32_t y, uint32_t rounds)
{
    uint32_t n = x * 7 + y;
    for (uint32_t i = 0; i < rounds; ++i)
        n = n * 1664525u + 1013904223u;
    return float(n & 255) / 255.0f;
}

class DeviceAtClose : public GpuTest::GpuFixture {
protected:
    // Records the pass of `rounds` a pixel into the target.
    void recordPass(uint32_t rounds)
    {
        if (!shader_) {
            shader_ = compile(R"(
                cbuffer spin : register(b0) { uint rounds; };
                float4 main(float4 p : SV_Position) : SV_Target {
                    uint n = uint(p.x) * 7 + uint(p.y);
                    for (uint i = 0; i < rounds; i++)
                        n = n * 1664525u + 1013904223u;
                    return float4(float(n & 255) / 255.0, 1, 0, 1);
                })",
                              "ps_5_0");
            ASSERT_TRUE(shader_);
            target_ = texture(side, side, Format::R32G32B32A32_FLOAT);
            rtv_ = view(target_, ViewKind::RenderTarget);
        }
        const ConstantBufferInfo* cb = shader_->reflection().findConstantBuffer("spin");
        ASSERT_NE(cb, nullptr);
        std::vector<uint8_t> data(cb->size, 0);
        std::memcpy(data.data(), &rounds, sizeof rounds);
        std::shared_ptr<Buffer> constants;
        ASSERT_EQ(Ok, device()->createBuffer({cb->size, Bind::ConstantBuffer}, data.data(), &constants));
        context().omSetRenderTargets(1, &rtv_);
        context().setConstantBuffer(ShaderStage::Pixel, 0, constants);
        fullScreen(shader_, side, side);
    }

    // Records the pass and waits for it as the closing thread with the
    // limit; what ran out (none: nothing).
    std::optional<std::string> passAtClose(uint32_t rounds, std::chrono::milliseconds limit)
    {
        std::optional<std::string> expired;
        std::thread closing([&] {
            ShutdownDeadline::begin(limit, [](const char* what) { throw Expired{what}; });
            try {
                recordPass(rounds);
                context().finish();
            } catch (const Expired& e) {
                expired = e.what;
            }
            ShutdownDeadline::end();
        });
        closing.join();
        return expired;
    }

    // The pass's result at a few pixels, read after every wait; the long
    // pass's loop ends at the budget of shaders compiled at run time, so only
    // its last write is known (`rounds` 0).
    void expectResult(uint32_t rounds)
    {
        uint32_t pitch = 0;
        const std::vector<uint8_t> rows = readBack(target_, &pitch);
        const std::pair<uint32_t, uint32_t> pixels[] = {{0, 0}, {17, 3}, {side - 1, side - 1}};
        for (const auto& [x, y] : pixels) {
            const float* texel = reinterpret_cast<const float*>(rows.data() + size_t(y) * pitch + size_t(x) * 16);
            if (rounds != 0) {
                EXPECT_FLOAT_EQ(texel[0], spun(x, y, rounds)) << x << "," << y;
            }
            EXPECT_FLOAT_EQ(texel[1], 1.0f);
        }
    }

    std::shared_ptr<Shader> shader_;
    std::shared_ptr<Texture> target_;
    std::shared_ptr<View> rtv_;
};

TEST_F(DeviceAtClose, AWaitForItsWorkEndsTheCloseAtTheDeadlineAndTheWorkRunsOn)
{
    EXPECT_EQ(passAtClose(longRounds, closeLimit), std::optional<std::string>("the device's submitted work"));
    // After the close the device is waited for as ever, and the pass ran to
    // its end.
    context().finish();
    expectResult(0);
}

TEST_F(DeviceAtClose, AShortPassIsWaitedForAsEver)
{
    constexpr uint32_t shortRounds = 3;
    EXPECT_FALSE(passAtClose(shortRounds, generous));
    expectResult(shortRounds);
}

// A device that goes at the close drops the work recorded and never
// submitted: nothing reads it any more, and running it could hold the close
// past its deadline. In a process of its own, since the device goes.
TEST_F(DeviceAtClose, ADeviceThatGoesAtTheCloseDropsTheWorkNeverSubmitted)
{
    // The child's status when the close waited for the work.
    constexpr int waitedForTheWork = 7;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            recordPass(longRounds);
            ShutdownDeadline::begin(closeLimit, [](const char*) { std::_Exit(waitedForTheWork); });
            // Every holder of the device's core goes, the device last.
            shader_.reset();
            rtv_.reset();
            target_.reset();
            quadShader_.reset();
            quadLayout_.reset();
            quad_.reset();
            noCull_.reset();
            device().reset();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
