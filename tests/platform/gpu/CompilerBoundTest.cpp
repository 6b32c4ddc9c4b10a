// Shader text comes from scripts, so every run-time compile runs in a
// process of its own under a bound of processor time, wall time and
// memory. Ordinary shaders come out exactly as the compiler makes them in
// this process, under any bound they fit in; text that would take minutes
// and gigabytes stops at the bound with a message that names the source
// and the limit, and the next compile works.
#include "CompileBoundScope.h"
#include "platform/gpu/Compiler.h"
#include "platform/gpu/CompilerProcess.h"
#include "platform/gpu/compiler/ShadercCompile.h"
#include "support/Pipe.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Platform::Gpu;

using GpuTest::BoundScope;
using GpuTest::doublingDefines;
using GpuTest::MiB;

// Small enough that each attack ends in about a second.
constexpr CompileBound TestBound{1, 20, 512 * MiB};

// A condition of ten to the ninth ones for the preprocessor alone.
std::string tenfoldCondition(const std::string& entry = "main")
{
    std::string text = "#define F0 1\n";
    // Each macro is ten copies of the one before joined by plus signs, so F1 is F0+F0+... and
    // stands for 10 ones, F2 for 100 and F9 for 1000000000. The source grows by one short line per
    // level while the expansion grows tenfold.
    for (int i = 1; i <= 9; ++i) {
        text += "#define F" + std::to_string(i) + " ";
        for (int j = 0; j < 10; ++j)
            text += (j ? "+F" : "F") + std::to_string(i - 1);
        text += "\n";
    }
    // The sum is not 0, so the #error line is not what ends this compile; the cost lies in
    // expanding and adding up F9 to decide the condition.
    return text + "#if F9 == 0\n#error never\n#endif\nfloat4 " + entry +
           "(float4 position : SV_Position) : SV_Target { return 1; }\n";
}

// A loop the optimiser is told to unroll ten million times.
std::string unrolledLoop(const std::string& entry = "main")
{
    // Each pass needs the result of the one before and constants known only when drawing, so the
    // loop cannot be folded into a fixed number.
    return "cbuffer constant0 : register(b0) { float4 k; };\nfloat4 " + entry +
           "(float4 position : SV_Position) : SV_Target\n{\n    float s = k.x;\n"
           "    [unroll] for (int i = 0; i < 10000000; i++)\n        s = s * k.y + k.z;\n"
           "    return float4(s, 0, 0, 1);\n}\n";
}

// A valid shader without includes. Rows that must fail because of a bad include or profile use it
// as well, so that nothing else in their text can be the reason.
const std::string Plain = "float4 main(float4 position : SV_Position) : SV_Target { return float4(0, 1, 0, 1); }\n";

CompileResult compile(const std::string& name, const std::string& source, const char* profile = "ps_5_0",
                      const char* entry = "main")
{
    // Takes the same path as a script's shader, under the process-wide bound that BoundScope sets.
    // Warnings count as errors here, and compileHere has to pass the same flag for the two results
    // to be comparable.
    return compileHlsl(name.c_str(), source.c_str(), source.size(), entry, profile, true);
}

// What the compiler makes of it in this process, made ready to run as
// every run-time compile is.
CompileResult compileHere(const std::string& name, const std::string& source, const char* profile,
                          const char* entry)
{
    CompilerProtocol::Request request{name, source, entry, profile, true};
    // No bound of time or memory applies to this call, so only text that is cheap to compile may
    // come here; doublingDefines(22) would run to its end inside the test program.
    CompilerProtocol::Reply reply = compileWithShaderc(request);
    CompileResult result{reply.succeeded, std::move(reply.words), std::move(reply.messages)};
    prepareRunTimeShader(result, name);
    return result;
}

TEST(CompilerBound, OrdinaryShadersComeOutAsTheCompilerMakesThemUnderAnyBoundTheyFit)
{
    ::Test::TempDir dir("compiler-bound");
    fs::create_directories(dir / "scripts");
    ::Test::writeFile(dir / "scripts" / "common.hlsli",
                    "#define SCALE 0.5\nfloat4 tint(float4 colour) { return colour * SCALE; }\n");
    ::Test::writeFile(dir / "outside.hlsli", "#define SCALE 2\n");
    // Nothing is written at this path. It names the source in messages, and its folder is the one
    // where "common.hlsli" is found; "../outside.hlsli" does exist, one folder up, so that row
    // fails for leaving the folder and not for a missing file.
    const std::string name = (dir / "scripts" / "effect.anm2.shader").string();
    const struct {
        const char* what;
        std::string source;
        const char* profile;
        // States the outcome on its own, because comparing the two compiles alone would also pass
        // if both failed in the same way.
        bool compiles;
    } cases[] = {
        {"constants, a texture and an include",
         "#include \"common.hlsli\"\ncbuffer constant0 : register(b0) { float4 colour; float4 extra; };\n"
         "Texture2D source : register(t0);\n"
         "float4 main(float4 position : SV_Position) : SV_Target\n"
         "{ return tint(source.Load(int3(position.xy, 0)) * colour + extra); }\n",
         "ps_5_0", true},
        {"nested defines", doublingDefines(6), "ps_5_0", true},
        {"texture coordinates and a sampler",
         "Texture2D source : register(t0);\nSamplerState linear0 : register(s0);\n"
         "float4 main(float4 position : SV_Position, float2 uv : TEXCOORD0) : SV_Target\n"
         "{ return source.Sample(linear0, uv); }\n",
         "ps_5_0", true},
        {"a loop and a small unrolled loop",
         "cbuffer constant0 : register(b0) { float4 k; };\n"
         "float4 main(float4 position : SV_Position) : SV_Target\n{\n    float s = 0;\n"
         "    for (int i = 0; i < int(k.w); i++) s += k.x;\n"
         "    [unroll] for (int j = 0; j < 8; j++) s = s * k.y;\n    return float4(s, 0, 0, 1);\n}\n",
         "ps_5_0", true},
        {"a compute shader with an include",
         "#include \"common.hlsli\"\nRWTexture2D<float4> target : register(u0);\n"
         "Texture2D<float4> source : register(t0);\n"
         "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID)\n"
         "{ target[id.xy] = tint(source.Load(int3(id.xy, 0))); }\n",
         "cs_5_0", true},
        {"a vertex shader",
         "float4 main(float4 position : POSITION) : SV_Position { return position * 0.5; }\n", "vs_5_0", true},
        {"an error", "float4 main() : SV_Target { return undefinedThing; }\n", "ps_5_0", false},
        {"no entry point", "float4 other() : SV_Target { return 1; }\n", "ps_5_0", false},
        {"an include outside the folder", "#include \"../outside.hlsli\"\n" + Plain, "ps_5_0", false},
        {"an unknown target", Plain, "gs_5_0", false},
    };
    // The default bound comes first, then the tight one of 1 s of processor time, 20 s of wall
    // time and 512 MiB. The nested defines fit in both: 6 levels make 64 copies, where the 22
    // levels used further down make 4194304.
    for (const CompileBound& bound : {CompileBound{}, TestBound}) {
        const BoundScope scope(bound);
        for (const auto& c : cases) {
            const CompileResult expected = compileHere(name, c.source, c.profile, "main");
            const CompileResult got = compile(name, c.source, c.profile);
            EXPECT_EQ(expected.succeeded, c.compiles) << c.what << ": " << expected.messages;
            EXPECT_EQ(got.succeeded, expected.succeeded) << c.what << ": " << got.messages;
            EXPECT_EQ(got.words, expected.words) << c.what;
            EXPECT_EQ(got.messages, expected.messages) << c.what;
        }
    }
}

TEST(CompilerBound, AttacksStopAtTheBoundWithTheSourceAndTheLimitNamed)
{
    ::Test::TempDir dir("compiler-bound");
    const std::string name = (dir / "bomb.anm2.shader").string();
    // Each of these bounds leaves a single limit within reach. With 60 s of processor time
    // allowed, the 1 s of wall time ends the compile first; with 60 s for both times, the 64 MiB
    // of memory do.
    const CompileBound wallOnly{60, 1, 512 * MiB};
    const CompileBound smallMemory{60, 60, 64 * MiB};
    const struct {
        const char* what;
        std::string source;
        CompileBound bound;
        const char* limit;
    } cases[] = {
        {"doubling defines", doublingDefines(22), TestBound, "the limit of 1 s of processor time"},
        {"a tenfold condition", tenfoldCondition(), TestBound, "the limit of 1 s of processor time"},
        {"a huge unrolled loop", unrolledLoop(), TestBound, "the limit of 1 s of processor time"},
        {"doubling defines, wall time", doublingDefines(22), wallOnly, "the limit of 1 s\n"},
        {"doubling defines, memory", doublingDefines(22), smallMemory, "the limit of 64 MiB of memory"},
    };
    // The rows run side by side: each compile is a process of its own.
    std::vector<std::future<CompileResult>> results;
    for (const auto& c : cases) {
        // The bound goes straight to runCompilerProcess, because the one set by BoundScope is
        // shared by the whole process and these rows need different bounds at the same time. The
        // captured row and name outlive the tasks: both are declared before `results`, whose
        // futures wait for their tasks when destroyed.
        results.push_back(std::async(std::launch::async, [&] {
            CompilerProtocol::Request request{name, c.source, "main", "ps_5_0", true};
            CompilerProtocol::Reply reply = runCompilerProcess(request, c.bound);
            return CompileResult{reply.succeeded, std::move(reply.words), std::move(reply.messages)};
        }));
    }
    // Results were added in row order, so index i joins each one to its row whichever compile ends
    // first.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const CompileResult result = results[i].get();
        EXPECT_FALSE(result.succeeded) << cases[i].what;
        // A search with rfind from position 0 can match only at the start, so the message has to
        // open with the source's name.
        EXPECT_EQ(result.messages.rfind(name + ": error: shader compilation stopped: ", 0), 0u)
            << cases[i].what << ": " << result.messages;
        // The added line break marks the end of the message. It lets the wall time row look for
        // "the limit of 1 s" with nothing after it, which the message "the limit of 1 s of
        // processor time" would otherwise match too.
        EXPECT_NE((result.messages + "\n").find(cases[i].limit), std::string::npos)
            << cases[i].what << ": " << result.messages;
    }
    // The bound every compile has stops them too, and the next one works.
    const BoundScope scope(TestBound);
    const CompileResult stopped = compile(name, doublingDefines(22));
    EXPECT_FALSE(stopped.succeeded);
    EXPECT_NE(stopped.messages.find("the limit of 1 s of processor time"), std::string::npos) << stopped.messages;
    // Uses the same name and bound as the stopped compile, so a success shows that nothing of the
    // stopped one is carried over.
    const CompileResult next = compile(name, Plain);
    EXPECT_TRUE(next.succeeded) << next.messages;
}

TEST(CompilerBound, IncludesThatAreNoRegularFilesAreRefusedWithoutWaitingAndFilesCompileAsBefore)
{
    ::Test::TempDir dir("compiler-include");
    const fs::path folder = dir / "scripts";
    fs::create_directories(folder / "parts");
    ::Test::writeFile(folder / "common.hlsli", "#include \"parts/inner.hlsli\"\n"
                                               "float4 tint(float4 colour) { return colour * SCALE; }\n");
    ::Test::writeFile(folder / "parts" / "inner.hlsli", "#define SCALE 0.5\n");
    // This link leads to a regular file and has to compile, while the link to the pipe below has
    // to be refused. What counts is the file at the end of a link, not the link itself.
    fs::create_symlink(folder / "common.hlsli", folder / "linked.hlsli");
    ::Test::makePipe(folder / "pipe.hlsli");
    fs::create_symlink(folder / "pipe.hlsli", folder / "linked-pipe.hlsli");
    fs::create_directories(folder / "folder.hlsli");
    // A socket in the folder; its path must fit a socket address.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (folder / "socket.hlsli").string();
    // The length must be strictly less than the field's size: copy writes no terminating zero, and
    // the one left by the zeroed address needs its place.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    // Binding alone creates the socket's file in the folder, so the test never has to listen or
    // accept.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string name = (folder / "effect.anm2.shader").string();
    const std::string body = "float4 main(float4 position : SV_Position) : SV_Target { return tint(1); }\n";

    // A compile that waited at the pipe would end at this wall time instead.
    const BoundScope scope(CompileBound{10, 5, 512 * MiB});
    const struct {
        const char* include;
        const char* refusal; // null: compiles as the compiler makes it in this process
    } cases[] = {
        {"common.hlsli", nullptr},
        {"linked.hlsli", nullptr},
        {"pipe.hlsli", "include file is not a regular file: pipe.hlsli"},
        {"linked-pipe.hlsli", "include file is not a regular file: linked-pipe.hlsli"},
        {"folder.hlsli", "include file is not a regular file: folder.hlsli"},
        {"socket.hlsli", "include file is not a regular file: socket.hlsli"},
    };
    for (const auto& c : cases) {
        const std::string source = std::string("#include \"") + c.include + "\"\n" + body;
        CompileResult got;
        ::Test::expectNoWaitAt(folder / "pipe.hlsli", [&] { got = compile(name, source); }, c.include);
        // Rows that expect a refusal skip this block, which keeps the pipe away from compileHere,
        // where no wall time would end a wait.
        if (!c.refusal) {
            const CompileResult expected = compileHere(name, source, "ps_5_0", "main");
            EXPECT_TRUE(got.succeeded) << c.include << ": " << got.messages;
            EXPECT_EQ(got.words, expected.words) << c.include;
            EXPECT_EQ(got.messages, expected.messages) << c.include;
            continue;
        }
        EXPECT_FALSE(got.succeeded) << c.include;
        // A refusal stands at the very start of the message, unlike the message of a stopped
        // compile, which begins with the source's name.
        EXPECT_EQ(got.messages.rfind(c.refusal, 0), 0u) << c.include << ": " << got.messages;
    }
    ::close(listener);
}

TEST(CompilerBound, TheCompilerProgramIsFoundBesideTheProgramInstalledOrWhereBuilt)
{
    ::Test::TempDir dir("compiler-program");
    // Creates the missing folders and a small script at the path, makes it executable and returns
    // the full path. The test only looks the script up and does not run it.
    const auto place = [&](const std::string& path) {
        fs::create_directories((dir / path).parent_path());
        ::Test::writeFile(dir / path, "#!/bin/sh\n");
        ::chmod((dir / path).c_str(), 0755);
        return (dir / path).string();
    };
    const std::string beside = place("build/bin/plomer2-shader-compiler");
    const std::string installed = place("usr/libexec/plomer2/plomer2-shader-compiler");
    // The installed program is expected through "usr/bin/..", and such a path resolves only if the
    // folder "bin" exists.
    fs::create_directories(dir / "usr" / "bin");
    fs::create_directories(dir / "build" / "tests");
    ::Test::writeFile(dir / "build" / "bin" / "not-executable", "");
    // Stands for a build location that holds a file which is not a program: given as the last
    // resort it must yield an empty path, just like a location that does not exist.
    const std::string nothing = (dir / "build" / "bin" / "not-executable").string();
    const struct {
        std::string programFolder;
        std::string builtAt;
        // The second row has a usable program at builtAt as well, yet expects the installed one,
        // so the installed place comes before the build location. Its path keeps the ".." as
        // joined, which is why it is spelled out here and not compared with `installed`.
        std::string expected;
    } cases[] = {
        {(dir / "build" / "bin").string(), nothing, beside},
        {(dir / "usr" / "bin").string(), beside, (dir / "usr" / "bin" / ".." / "libexec" / "plomer2" /
                                                 "plomer2-shader-compiler").string()},
        {(dir / "build" / "tests").string(), beside, beside},
        {"", beside, beside},
        {(dir / "build" / "tests").string(), nothing, ""},
        {(dir / "build" / "tests").string(), (dir / "build" / "gone").string(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(findCompilerProgram(c.programFolder, c.builtAt), c.expected) << c.programFolder;
    (void)installed;
}

} // namespace
