// The shaders of one script compile together in one compiler process:
// each comes out as it does alone; one that ends its process (over a limit)
// fails alone and a new process goes on after it; and all of them share
// one bound of time, past which the rest are left out with a message that
// names each and the bound. The time is an injected clock that moves ten
// seconds at each look, so the rows decide the same on any machine.
#include "CompileBoundScope.h"
#include "platform/gpu/Compiler.h"
#include "platform/gpu/CompilerProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

using namespace Platform::Gpu;

using GpuTest::BoundScope;
using GpuTest::MiB;

// 2^22 copies of k.x: over a second of processor time and 64 MiB.
constexpr int BombLevels = 22;

constexpr double SecondsPerLook = 10;
std::atomic<int> clockLooks{0};
double steppingClock()
{
    return SecondsPerLook * ++clockLooks;
}

class ClockScope {
public:
    ClockScope() : before_(setCompileClock(steppingClock)) { clockLooks = 0; }
    ~ClockScope() { setCompileClock(before_); }

private:
    CompileClock before_;
};

std::string plain(const std::string& entry, float green)
{
    return "float4 " + entry + "(float4 position : SV_Position) : SV_Target { return float4(0, " +
           std::to_string(green) + ", 0, 1); }\n";
}

HlslSource source(const std::string& entry, const std::string& text, const char* profile = "ps_5_0")
{
    return {"/scripts/test.anm2." + entry, text, entry, profile, true};
}

void expectAsAlone(const std::vector<HlslSource>& sources, const std::vector<CompileResult>& got, size_t count,
                   const char* what)
{
    for (size_t i = 0; i < count; ++i) {
        const HlslSource& s = sources[i];
        const CompileResult alone = compileHlsl(s.name.c_str(), s.source.c_str(), s.source.size(),
                                                s.entryPoint.c_str(), s.profile.c_str(), s.warningsAsErrors);
        EXPECT_EQ(got[i].succeeded, alone.succeeded) << what << ": " << s.entryPoint << ": " << got[i].messages;
        EXPECT_EQ(got[i].words, alone.words) << what << ": " << s.entryPoint;
        EXPECT_EQ(got[i].messages, alone.messages) << what << ": " << s.entryPoint;
    }
}

// Ordinary blocks of a script: some compile, some do not.
std::vector<HlslSource> ordinaryBlocks()
{
    return {
        source("fill", plain("fill", 1)),
        source("broken", "float4 broken() : SV_Target { return undefinedThing; }\n"),
        source("grid",
               "RWTexture2D<float4> target : register(u0);\n[numthreads(8, 8, 1)] void grid(uint3 id : "
               "SV_DispatchThreadID) { target[id.xy] = float4(id.xy & 1, 0, 1); }\n",
               "cs_5_0"),
        source("unknown", plain("unknown", 0), "gs_5_0"),
        source("loop",
               "cbuffer constant0 : register(b0) { float4 k; };\nfloat4 loop(float4 position : SV_Position) : "
               "SV_Target { float s = 0; for (int i = 0; i < int(k.w); i++) s += k.x; return s; }\n"),
        source("missing", plain("other", 0.5f)),
    };
}

TEST(CompilerBatch, AScriptsShadersCompileInOneProcessAsEachDoesAlone)
{
    const std::vector<HlslSource> sources = ordinaryBlocks();
    const uint64_t before = compilerProcessesStarted();
    const std::vector<CompileResult> got = compileHlslAll(sources);
    EXPECT_EQ(compilerProcessesStarted() - before, 1u);
    ASSERT_EQ(got.size(), sources.size());
    expectAsAlone(sources, got, sources.size(), "together");
    EXPECT_TRUE(compileHlslAll({}).empty());
}

TEST(CompilerBatch, AShaderThatEndsItsProcessFailsAloneAndANewProcessGoesOn)
{
    const struct {
        const char* what;
        CompileBound bound;
        const char* limit;
    } cases[] = {
        {"processor time", {1, 20, 512 * MiB}, "the limit of 1 s of processor time"},
        {"memory", {60, 60, 64 * MiB}, "the limit of 64 MiB of memory"},
    };
    for (const auto& c : cases) {
        const BoundScope scope(c.bound);
        const std::vector<HlslSource> sources = {
            source("before", plain("before", 1)),
            source("bomb", GpuTest::doublingDefines(BombLevels, "bomb")),
            source("after", plain("after", 1)),
            source("broken", "float4 broken() : SV_Target { return undefinedThing; }\n"),
            source("last", plain("last", 0.25f)),
        };
        const uint64_t before = compilerProcessesStarted();
        const std::vector<CompileResult> got = compileHlslAll(sources);
        EXPECT_EQ(compilerProcessesStarted() - before, 2u) << c.what;
        ASSERT_EQ(got.size(), sources.size());
        EXPECT_FALSE(got[1].succeeded) << c.what;
        EXPECT_EQ(got[1].messages.rfind("/scripts/test.anm2.bomb: error: shader compilation stopped: ", 0), 0u)
            << c.what << ": " << got[1].messages;
        EXPECT_NE(got[1].messages.find(c.limit), std::string::npos) << c.what << ": " << got[1].messages;
        std::vector<HlslSource> rest = {sources[0], sources[2], sources[3], sources[4]};
        expectAsAlone(rest, {got[0], got[2], got[3], got[4]}, rest.size(), c.what);
    }
}

TEST(CompilerBatch, ShadersPastTheScriptsTotalTimeAreLeftOutWithTheBoundNamed)
{
    const std::vector<HlslSource> sources = ordinaryBlocks();
    const struct {
        double seconds;
        size_t compiled; // the first ones, as alone; the rest left out
        uint64_t processes;
    } cases[] = {
        // Looks at 10 (the start) and at each reply, 20, 30, ...: the reply
        // that comes at the end of the time is kept. (A process also has
        // the time left as real seconds, far more than these compiles take.)
        {1000, sources.size(), 1},
        {60, sources.size(), 1},
        {50, 5, 1},
        {20, 2, 1},
        {10, 1, 1},
        {0, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<CompileResult> got;
        uint64_t processes = 0;
        {
            CompileBound bound;
            bound.scriptSeconds = c.seconds;
            const BoundScope scope(bound);
            const ClockScope clock;
            const uint64_t before = compilerProcessesStarted();
            got = compileHlslAll(sources);
            processes = compilerProcessesStarted() - before;
        }
        const std::string row = "total " + std::to_string(c.seconds);
        ASSERT_EQ(got.size(), sources.size()) << row;
        EXPECT_EQ(processes, c.processes) << row;
        expectAsAlone(sources, got, c.compiled, row.c_str());
        for (size_t i = c.compiled; i < sources.size(); ++i) {
            EXPECT_FALSE(got[i].succeeded) << row << ": " << sources[i].entryPoint;
            char limit[64];
            std::snprintf(limit, sizeof limit, "%g", c.seconds);
            EXPECT_EQ(got[i].messages, sources[i].name +
                                           ": error: shader compilation stopped: the script's shaders took more than "
                                           "the limit of " +
                                           limit + " s together")
                << row;
        }
    }
}

} // namespace
