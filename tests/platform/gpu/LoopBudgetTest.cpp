// Shaders compiled at run time come from scripts: a loop of theirs that
// never ends, or that runs billions of rounds, must still end within a
// bounded time at the largest call a script may make (16,777,216
// invocations), and leave the device usable; a loop of ordinary length
// must give exactly what it gives without the bound.
#include "GpuFixture.h"

#include "platform/gpu/Spirv.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace Platform::Gpu;

class LoopBudget : public GpuTest::GpuFixture {
protected:
    // Runs the compute shader once per texel of a width x height R32_UINT
    // image (8 x 8 threads a group) and returns the texels.
    std::vector<uint32_t> dispatchOver(const std::string& source, uint32_t width, uint32_t height)
    {
        auto shader = compile(source, "cs_5_0");
        if (!shader)
            return {};
        auto target = texture(width, height, Format::R32_UINT);
        auto uav = view(target, ViewKind::UnorderedAccess);
        context().csSetShader(shader);
        context().csSetUnorderedAccessView(0, uav);
        context().dispatch(width / GroupSide, height / GroupSide, 1);
        context().csSetUnorderedAccessView(0, nullptr);
        context().finish();
        uint32_t pitch = 0;
        const std::vector<uint8_t> rows = readBack(target, &pitch);
        std::vector<uint32_t> texels(size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(&texels[size_t(y) * width], &rows[size_t(y) * pitch], size_t(width) * 4);
        return texels;
    }

    static constexpr uint32_t GroupSide = 8;
};

// The head of each shader: the image and the thread's texel.
const std::string head = R"(
    RWTexture2D<uint> result : register(u0);
    [numthreads(8, 8, 1)]
    void main(uint3 id : SV_DispatchThreadID) {
)";

// The largest call: 4096 x 4096 invocations.
constexpr uint32_t LargestSide = 4096;

TEST_F(LoopBudget, EndlessAndHugeLoopsEndAtTheLargestCall)
{
    const struct {
        const char* what;
        std::string body;
        bool writes; // whether the texel is written after the loop
    } cases[] = {
        {"a loop without end", "result[id.xy] = 1; while (true) {}", false},
        {"a loop without a way out", "result[id.xy] = 1; for (uint i = 0; ; i++) { result[id.xy] = i; }", false},
        {"a loop of four billion rounds",
         "uint sum = 1; for (uint i = 0; i < 0xffffffff; i++) { sum = sum * 3 + (i ^ id.x); } result[id.xy] = sum | 1;",
         true},
        {"nested loops", "uint sum = 1; for (uint i = 0; i < 100000; i++) for (uint j = 0; j < 100000; j++) "
                         "sum = sum * 5 + (i ^ j ^ id.y); result[id.xy] = sum | 1;",
         true},
        {"a do-while loop", "uint n = id.x + 1; do { n = n * 1664525 + 1013904223; } while (n != id.x + 2); "
                            "result[id.xy] = n | 1;",
         true},
        {"a loop in a function called in a loop",
         "uint sum = 1; for (uint i = 0; i < 0xffffffff; i++) sum += spin(sum + i); result[id.xy] = sum | 1;", true},
    };
    for (const auto& c : cases) {
        const std::string source = "uint spin(uint n) { for (uint k = 0; k < n; k++) n = n * 7 + k; return n; }\n" +
                                   head + c.body + "}";
        const std::vector<uint32_t> texels = dispatchOver(source, LargestSide, LargestSide);
        ASSERT_EQ(texels.size(), size_t(LargestSide) * LargestSide) << c.what;
        // The loop left early; the shader went on to write its texel.
        size_t written = 0;
        for (uint32_t texel : texels)
            written += texel != 0;
        if (c.writes) {
            EXPECT_EQ(written, texels.size()) << c.what;
        }
    }
    // The device still runs what comes after.
    const std::vector<uint32_t> after = dispatchOver(head + "result[id.xy] = id.x + id.y; }", 16, 16);
    ASSERT_EQ(after.size(), 256u);
    EXPECT_EQ(after[17], 2u);
}

// A blur's loops at 1920 x 1088: 21 x 21 rounds a texel, each as long as a
// blur's, give exactly their full result; so does a pass of a pixel shader.
TEST_F(LoopBudget, OrdinaryLoopsRunToTheirEnd)
{
    constexpr uint32_t width = 1920, height = 1088;
    const std::vector<uint32_t> texels = dispatchOver(head + R"(
        uint sum = 0;
        for (int y = -10; y <= 10; y++)
            for (int x = -10; x <= 10; x++) {
                uint2 at = uint2(int2(id.xy) + int2(x, y));
                sum += (at.x * 7 + at.y * 13) & 0xff;
            }
        result[id.xy] = sum; })",
                                                      width, height);
    ASSERT_EQ(texels.size(), size_t(width) * height);
    size_t wrong = 0;
    for (uint32_t py = 0; py < height; ++py)
        for (uint32_t px = 0; px < width; ++px) {
            uint32_t sum = 0;
            for (int y = -10; y <= 10; y++)
                for (int x = -10; x <= 10; x++)
                    sum += (uint32_t(int(px) + x) * 7 + uint32_t(int(py) + y) * 13) & 0xff;
            wrong += texels[size_t(py) * width + px] != sum;
        }
    EXPECT_EQ(wrong, 0u);

    auto target = texture(width, height, Format::R32_FLOAT);
    auto rtv = view(target, ViewKind::RenderTarget);
    context().omSetRenderTargets(1, &rtv);
    fullScreen(compile(R"(
        float4 main(float4 p : SV_Position) : SV_Target {
            float sum = 0;
            for (int i = 0; i < 400; i++)
                sum += float((uint(p.x) + i) & 3);
            return float4(sum, 0, 0, 1);
        })",
                       "ps_5_0"),
               width, height);
    uint32_t pitch = 0;
    const std::vector<uint8_t> rows = readBack(target, &pitch);
    float first = 0;
    std::memcpy(&first, rows.data(), sizeof first);
    EXPECT_EQ(first, 600.0f); // 100 rounds each of 0, 1, 2 and 3
}

// The budget of an invocation shrinks with the invocations of a call, to a
// floor that ordinary loops stay within, so that a call's loops together
// stay bounded.
TEST_F(LoopBudget, TheBudgetSharesOneCallsWeight)
{
    const uint32_t largest = Spirv::loopBudgetFor(uint64_t{LargestSide} * LargestSide);
    const uint32_t fullHd = Spirv::loopBudgetFor(1920 * 1080);
    EXPECT_GE(fullHd, 16384u);
    EXPECT_LE(uint64_t{largest} * LargestSide * LargestSide, uint64_t{1} << 35);
    EXPECT_LE(Spirv::loopBudgetFor(1), 1u << 26);
    EXPECT_EQ(Spirv::loopBudgetFor(uint64_t{1} << 40), Spirv::loopBudgetFor(uint64_t{1} << 30));
}

// With a budget of its choice, a caller learns whether a loop was left at
// it, and a part of a dispatch keeps the thread numbers of the whole: a
// part run again with a larger budget gives what the loop asks for.
TEST_F(LoopBudget, ALoopLeftAtTheBudgetIsReported)
{
    auto shader = compile(head + R"(
        uint sum = id.x * 3 + id.y;
        for (uint i = 0; i < 1000 + id.x; i++)
            sum = sum * 5 + i;
        result[id.xy] = sum; })",
                          "cs_5_0");
    ASSERT_TRUE(shader);
    constexpr uint32_t Side = 16;
    auto expected = [](uint32_t x, uint32_t y) {
        uint32_t sum = x * 3 + y;
        for (uint32_t i = 0; i < 1000 + x; i++)
            sum = sum * 5 + i;
        return sum;
    };
    const struct {
        uint32_t budget;
        bool cut;
    } rows[] = {{1u << 10, true}, {1u << 12, true}, {1u << 16, false}, {1u << 20, false}};
    for (const auto& row : rows) {
        auto target = texture(Side, Side, Format::R32_UINT);
        auto uav = view(target, ViewKind::UnorderedAccess);
        context().csSetShader(shader);
        context().csSetUnorderedAccessView(0, uav);
        context().setLoopBudget(row.budget);
        // The second row of groups only.
        const uint32_t first[3] = {0, 1, 0}, count[3] = {2, 1, 1};
        context().dispatchPart(first, count);
        EXPECT_EQ(context().takeLoopsCut(),
                  row.cut ? Context::LoopsCut::AtBudget : Context::LoopsCut::None)
            << row.budget;
        EXPECT_EQ(context().takeLoopsCut(), Context::LoopsCut::None) << "taken once";
        context().setLoopBudget(0);
        context().csSetUnorderedAccessView(0, nullptr);
        uint32_t pitch = 0;
        const std::vector<uint8_t> rows = readBack(target, &pitch);
        if (row.cut)
            continue;
        // The part's texels, written by the threads of the whole's numbers.
        size_t wrong = 0;
        for (uint32_t y = GroupSide; y < Side; ++y)
            for (uint32_t x = 0; x < Side; ++x) {
                uint32_t texel = 0;
                std::memcpy(&texel, &rows[size_t(y) * pitch + x * 4], 4);
                wrong += texel != expected(x, y);
            }
        EXPECT_EQ(wrong, 0u) << row.budget;
    }
}

// A device may stop an invocation's loops after a number of rounds of its
// own, all loops together (the software device does, without a word). Each
// shape of loops around that limit either runs to its end, exactly as the
// CPU runs it, or is reported as cut at the device's limit, never cut
// silently; loops well within the limit run to their end. The budget is
// the largest, so that only the device's limit can cut them. The rounds are
// the limit's give or take a few (id.z is 0, unknown to the compiler).
TEST_F(LoopBudget, LoopsTheDeviceWouldStopAreReported)
{
    const std::optional<uint32_t> measured = device()->loopRoundLimit();
    if (device()->software()) {
        ASSERT_TRUE(measured) << "the software device stops loops after a number of rounds";
        EXPECT_GE(*measured, 1u << 12);
    }
    // Without a limit every row runs to its end.
    const uint64_t limit = measured ? *measured : uint64_t{1} << 40;
    // Loops well within the limit run to their end; loops past it are
    // cut; loops at it may be either.
    enum class Expect { End, EndOrCut, Cut };
    auto expectation = [&](uint64_t rounds) {
        return rounds + 64 <= limit ? Expect::End : rounds > limit ? Expect::Cut : Expect::EndOrCut;
    };
    const uint32_t l = measured ? *measured : 1u << 20;
    const char* divergent =
        "if ((id.x & 1u) == 0u) { for (uint i = 0; i < n; ++i) c += 1; } else { for (uint j = 0; j < m; ++j) c += 1; }";
    const char* discarded = "if ((id.x & 2u) == 0u) { for (uint i = 0; i < n; ++i) c += 1; } else { for (uint j = 0; "
                            "j < m; ++j) c += 1; } if ((id.x & 1u) == 0u) discard;";
    const char* oneLong =
        "if ((id.x & 7u) == 0u) { for (uint i = 0; i < n; ++i) c += 1; } else { for (uint j = 0; j < m; ++j) c += 1; }";
    const struct {
        std::string what;
        uint32_t n, m;
        const char* body; // computes `c` from n and m
        uint64_t deviceRounds; // the rounds the device counts
        uint32_t expected;     // c when the loops run to their end
        // Run by a pixel shader over the texels instead of a compute one.
        bool pixel = false;
        // The lanes whose x has any of these bits expect `otherExpected`.
        uint32_t otherLanes = 0;
        uint32_t otherExpected = 0;
    } rows[] = {
        {"a counter, far within", 1000, 0, "for (uint i = 0; i < n; ++i) c += 1;", 1001, 1000},
        {"a counter, within", l - 100, 0, "for (uint i = 0; i < n; ++i) c += 1;", l - 99, l - 100},
        {"a counter, exactly the limit", l, 0, "for (uint i = 0; i < n; ++i) c += 1;", l, l},
        {"a counter, one past", l + 1, 0, "for (uint i = 0; i < n; ++i) c += 1;", l + 2, l + 1},
        {"a counter, far past", l + 4465, 0, "for (uint i = 0; i < n; ++i) c += 1;", l + 4466, l + 4465},
        {"a counter of a million", 1000000, 0, "for (uint i = 0; i < n; ++i) c += 1;", 1000001, 1000000},
        {"a float counter, within", 20000, 0,
         "float f = 0; for (float x = 0; x < float(n); x += 1) f += 1; c = uint(f);", 20001, 20000},
        {"a float counter, past", l + 10, 0,
         "float f = 0; for (float x = 0; x < float(n); x += 1) f += 1; c = uint(f);", l + 11, l + 10},
        {"nested 200 x 200", 200, 200, "for (uint i = 0; i < n; ++i) for (uint j = 0; j < m; ++j) c += 1;",
         200 * 201 + 201, 40000},
        {"nested 300 x 300", 300, 300, "for (uint i = 0; i < n; ++i) for (uint j = 0; j < m; ++j) c += 1;",
         300 * 301 + 301, 90000},
        {"two loops in sequence, within", 30000, 30000,
         "for (uint i = 0; i < n; ++i) c += 1; for (uint j = 0; j < m; ++j) c += 2;", 60002, 90000},
        {"two loops in sequence, past together", 40000, 40000,
         "for (uint i = 0; i < n; ++i) c += 1; for (uint j = 0; j < m; ++j) c += 2;", 80002, 120000},
        {"continue and break, within", 90000, 20000,
         "for (uint i = 0; i < n; ++i) { if (i % 3 == 0) continue; c += 1; if (c >= m) break; }", 30000, 20000},
        {"continue and break, past", 300000, 100000,
         "for (uint i = 0; i < n; ++i) { if (i % 3 == 0) continue; c += 1; if (c >= m) break; }", 150000, 100000},
        {"a do-while, within", 50000, 0, "uint i = 0; do { c += 3; i += 1; } while (i < n);", 50000, 150000},
        {"a do-while, past", l + 10, 0, "uint i = 0; do { c += 3; i += 1; } while (i < n);", l + 10, 3 * (l + 10)},
        {"a function's loop called in a loop, within", 100, 300, "for (uint i = 0; i < n; ++i) c += spin(m);",
         100 * 302 + 101, 30000},
        {"a function's loop called in a loop, past", 300, 300, "for (uint i = 0; i < n; ++i) c += spin(m);",
         300 * 302 + 301, 90000},
        // Neighbouring invocations run together take both paths' loops,
        // one after the other; the device counts their rounds together.
        {"neighbours in different loops, within", 30000, 30000, divergent, 60002, 30000},
        {"neighbours in different loops, past together", 40000, 40000, divergent, 80002, 40000},
        {"neighbours in different loops, just within", (l - 100) / 2, (l - 100) / 2, divergent,
         uint64_t{(l - 100) / 2} * 2 + 2, (l - 100) / 2},
        {"neighbours of a pixel shader in different loops, within", 30000, 30000, divergent, 60002, 30000, true},
        {"neighbours of a pixel shader in different loops, just within", (l - 100) / 2, (l - 100) / 2, divergent,
         uint64_t{(l - 100) / 2} * 2 + 2, (l - 100) / 2, true},
        {"neighbours of a pixel shader in different loops, past together", 40000, 40000, divergent, 80002, 40000,
         true},
        {"one lane long, its neighbours short, within", 50000, 10000, oneLong, 60002, 50000, false, 7, 10000},
        {"one lane long, its neighbours short, past together", 60000, 10000, oneLong, 70002, 60000, false, 7,
         10000},
        {"one pixel long, its neighbours short, past together", 60000, 10000, oneLong, 70002, 60000, true, 7,
         10000},
        // The pixels that took the loops are discarded; their neighbours
        // keep theirs.
        {"discarded pixels after different loops, within", 30000, 30000, discarded, 60002, 0, true, 1, 30000},
        {"pixels discarded after their loop, their neighbours after another, past together", 40000, 40000,
         "if ((id.x & 1u) == 0u) { for (uint i = 0; i < n; ++i) c += 1; if (c == n) discard; } else { for (uint j = "
         "0; j < m; ++j) c += 1; }",
         80002, 0, true, 1, 40000},
        {"discarded pixels after different loops, past together", 40000, 40000, discarded, 80002, 0, true, 1,
         40000},
    };
    auto shader = [](const char* body, uint32_t n, uint32_t m, bool pixel) {
        const std::string pixelHead = "uint main(float4 p : SV_Position) : SV_Target { uint3 id = uint3(p.xyz);\n";
        return "uint spin(uint k) { uint s = 0; for (uint j = 0; j < k; ++j) s += 1; return s; }\n" +
               (pixel ? pixelHead : head) + "uint n = " + std::to_string(n) + "u + id.z, m = " + std::to_string(m) +
               "u + id.z; uint c = 0;\n" + body + (pixel ? "\nreturn c; }" : "\nresult[id.xy] = c; }");
    };
    constexpr uint32_t Side = 16;
    for (const auto& row : rows) {
        const Expect expect = expectation(row.deviceRounds);
        auto compiled = compile(shader(row.body, row.n, row.m, row.pixel), row.pixel ? "ps_5_0" : "cs_5_0");
        ASSERT_TRUE(compiled) << row.what;
        auto target = texture(Side, Side, Format::R32_UINT);
        context().setLoopBudget(1u << 31);
        if (row.pixel) {
            auto rtv = view(target, ViewKind::RenderTarget);
            const float clear[4] = {0, 0, 0, 0};
            context().clearRenderTargetView(rtv, clear);
            context().omSetRenderTargets(1, &rtv);
            fullScreen(compiled, Side, Side);
            context().omSetRenderTargets(0, nullptr);
        } else {
            auto uav = view(target, ViewKind::UnorderedAccess);
            context().csSetShader(compiled);
            context().csSetUnorderedAccessView(0, uav);
            context().dispatch(Side / GroupSide, Side / GroupSide, 1);
            context().csSetUnorderedAccessView(0, nullptr);
        }
        const Context::LoopsCut cut = context().takeLoopsCut();
        context().setLoopBudget(0);
        uint32_t pitch = 0;
        const std::vector<uint8_t> texels = readBack(target, &pitch);
        size_t wrong = 0;
        for (uint32_t y = 0; y < Side; ++y)
            for (uint32_t x = 0; x < Side; ++x) {
                uint32_t texel = 0;
                std::memcpy(&texel, &texels[size_t(y) * pitch + x * 4], 4);
                wrong += texel != ((x & row.otherLanes) != 0 ? row.otherExpected : row.expected);
            }
        const std::string what = row.what + " (" + std::to_string(row.deviceRounds) + " rounds)";
        switch (expect) {
        case Expect::End:
            EXPECT_EQ(cut, Context::LoopsCut::None) << what;
            EXPECT_EQ(wrong, 0u) << what;
            break;
        case Expect::EndOrCut:
            EXPECT_TRUE(cut == Context::LoopsCut::AtDeviceLimit || (cut == Context::LoopsCut::None && wrong == 0))
                << what << ": " << wrong << " wrong texels";
            break;
        case Expect::Cut: EXPECT_EQ(cut, Context::LoopsCut::AtDeviceLimit) << what; break;
        }
    }
}

// A shader without loops is left as it was.
TEST_F(LoopBudget, ShadersWithoutLoopsAreLeftAlone)
{
    const std::string source = "float4 main() : SV_Target { return float4(1, 0, 0, 1); }";
    auto result = compileHlsl("test.hlsl", source.c_str(), source.size(), "main", "ps_5_0", true);
    ASSERT_TRUE(result.succeeded) << result.messages;
    EXPECT_FALSE(Spirv::Module(result.words).hasSpecConstant(Spirv::LoopBudgetSpecId));
}

} // namespace
