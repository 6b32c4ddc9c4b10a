// The run-time compiler takes shader text from scripts: text of any size,
// includes of any path. One compile reads at most a bounded amount of text,
// and only files inside the folder of the shader's source (a script's own
// folder); anything else fails with a message that says why.
#include "platform/gpu/Compiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Platform::Gpu::compileHlsl;

class Compiler : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/compiler-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "scripts" / "nested");
    }
    void TearDown() override { fs::remove_all(root_); }

    void write(const fs::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    // Compiles `source` as a shader block of a script in root/scripts.
    Platform::Gpu::CompileResult compile(const std::string& source)
    {
        const std::string name = (root_ / "scripts" / "effect.shader").string();
        return compileHlsl(name.c_str(), source.c_str(), source.size(), "main", "ps_5_0", true);
    }

    fs::path root_;
};

const std::string Body = "\nfloat4 main() : SV_Target { return float4(VALUE, 0, 0, 1); }\n";

TEST_F(Compiler, IncludesStayInsideTheScriptsFolderAndTheTextIsBounded)
{
    constexpr size_t MaxSourceBytes = size_t{1} << 20;
    write(root_ / "scripts" / "inside.hlsli", "#define VALUE 1");
    write(root_ / "scripts" / "nested" / "deeper.hlsli", "#include \"../inside.hlsli\"");
    write(root_ / "outside.hlsli", "#define VALUE 2");
    fs::create_symlink(root_ / "outside.hlsli", root_ / "scripts" / "link.hlsli");
    write(root_ / "scripts" / "self.hlsli", "#include \"self.hlsli\"\n#define VALUE 3");
    write(root_ / "scripts" / "big.hlsli", "#define VALUE 1\n//" + std::string(MaxSourceBytes, 'x') + "\n");
    const struct {
        std::string source;
        const char* error; // null: compiles
    } cases[] = {
        {"#include \"inside.hlsli\"" + Body, nullptr},
        {"#include \"nested/deeper.hlsli\"" + Body, nullptr},
        {"#include \"../outside.hlsli\"" + Body, "outside the shader's folder"},
        {"#include \"" + (root_ / "outside.hlsli").string() + "\"" + Body, "outside the shader's folder"},
        {"#include \"/etc/hostname\"" + Body, "outside the shader's folder"},
        {"#include \"link.hlsli\"" + Body, "outside the shader's folder"},
        {"#include \"self.hlsli\"" + Body, "too many include files"},
        {"#include \"big.hlsli\"" + Body, "shader source too large"},
        {"#define VALUE 1\n//" + std::string(MaxSourceBytes, 'x') + Body, "shader source too large"},
    };
    for (const auto& c : cases) {
        const Platform::Gpu::CompileResult result = compile(c.source);
        const std::string what = c.source.substr(0, 60);
        if (!c.error) {
            EXPECT_TRUE(result.succeeded) << what << ": " << result.messages;
            continue;
        }
        EXPECT_FALSE(result.succeeded) << what;
        EXPECT_NE(result.messages.find(c.error), std::string::npos) << what << ": " << result.messages.substr(0, 300);
    }
}

} // namespace
