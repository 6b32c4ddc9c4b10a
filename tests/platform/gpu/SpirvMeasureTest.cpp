// What no HLSL source gives but a module may hold: a call counts as the
// called function's whole body at each place it is made, as the device
// inlines it; a function that calls itself, and words that are no whole
// module, are refused.
#include "platform/gpu/SpirvMeasure.h"

#include <gtest/gtest.h>

#include <spirv-tools/libspirv.h>

#include <string>
#include <vector>

namespace {

using namespace Platform::Gpu::Spirv;

std::vector<uint32_t> assemble(const std::string& text)
{
    spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_3);
    spv_binary binary = nullptr;
    spv_diagnostic diagnostic = nullptr;
    std::vector<uint32_t> words;
    if (spvTextToBinary(context, text.c_str(), text.size(), &binary, &diagnostic) == SPV_SUCCESS)
        words.assign(binary->code, binary->code + binary->wordCount);
    else
        ADD_FAILURE() << (diagnostic ? diagnostic->error : "cannot assemble");
    spvBinaryDestroy(binary);
    spvDiagnosticDestroy(diagnostic);
    spvContextDestroy(context);
    return words;
}

// A compute module whose entry calls %f `calls` times; %f adds float4s
// `adds` times, or calls %g, which calls %f again, when `recursive`.
std::string module(int calls, int adds, bool recursive = false)
{
    std::string text = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
       %void = OpTypeVoid
     %fnvoid = OpTypeFunction %void
      %float = OpTypeFloat 32
         %v4 = OpTypeVector %float 4
    %float_1 = OpConstant %float 1
        %one = OpConstantComposite %v4 %float_1 %float_1 %float_1 %float_1
          %f = OpFunction %void None %fnvoid
    %f_entry = OpLabel
)";
    std::string previous = "%one";
    for (int i = 0; i < adds; ++i) {
        text += "        %a" + std::to_string(i) + " = OpFAdd %v4 " + previous + " %one\n";
        previous = "%a" + std::to_string(i);
    }
    if (recursive)
        text += "        %back = OpFunctionCall %void %g\n";
    text += R"(               OpReturn
               OpFunctionEnd
          %g = OpFunction %void None %fnvoid
    %g_entry = OpLabel
      %again = OpFunctionCall %void %f
               OpReturn
               OpFunctionEnd
       %main = OpFunction %void None %fnvoid
 %main_entry = OpLabel
)";
    for (int i = 0; i < calls; ++i)
        text += "        %c" + std::to_string(i) + " = OpFunctionCall %void %f\n";
    return text + "               OpReturn\n               OpFunctionEnd\n";
}

TEST(SpirvMeasure, CallsCountAtEachPlaceAndModulesTheDeviceCannotInlineOrReadAreRefused)
{
    // A float4 add weighs four.
    constexpr int Adds = 2100;
    const struct {
        const char* what;
        std::vector<uint32_t> words;
        uint64_t code;       // the code measured, calls inlined
        const char* refusal; // empty: within the bounds
    } cases[] = {
        {"one call", assemble(module(1, Adds)), Adds * 4, ""},
        {"no call", assemble(module(0, Adds)), Adds * 4, ""},
        {"two calls", assemble(module(2, Adds)), 2 * Adds * 4, ""},
        {"a function that calls itself", assemble(module(1, 1, true)), 0, "a function calls itself"},
        {"a cut module",
         [] {
             std::vector<uint32_t> words = assemble(module(1, 4));
             words.resize(words.size() - 3);
             return words;
         }(),
         0, "the shader cannot be measured"},
        {"no module", {}, 0, "the shader cannot be measured"},
    };
    for (const auto& c : cases) {
        const std::string refusal = deviceCompileRefusal(c.words);
        if (*c.refusal == 0) {
            EXPECT_EQ(refusal, "") << c.what;
            // The adds, besides a few instructions of the functions around them.
            const uint64_t code = measure(c.words).code;
            EXPECT_GE(code, c.code) << c.what;
            EXPECT_LT(code, c.code + 16) << c.what;
        } else {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.what << ": " << refusal;
        }
    }
}

} // namespace
