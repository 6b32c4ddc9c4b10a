#include "platform/gpu/Compiler.h"

#include "platform/gpu/CompilerProcess.h"
#include "platform/gpu/CompilerProtocol.h"
#include "platform/gpu/Spirv.h"

#include <spirv-tools/libspirv.h>

#include <mutex>

namespace Platform::Gpu {

namespace {

std::mutex boundMutex;
CompileBound currentBound;

// The validator's verdict on words for Vulkan 1.3: empty when valid.
std::string validationError(const std::vector<uint32_t>& words)
{
    spv_context context = spvContextCreate(SPV_ENV_VULKAN_1_3);
    if (!context)
        return "validator unavailable";
    spv_diagnostic diagnostic = nullptr;
    const spv_result_t result = spvValidateBinary(context, words.data(), words.size(), &diagnostic);
    std::string error;
    if (result != SPV_SUCCESS)
        error = diagnostic && diagnostic->error ? diagnostic->error : "invalid";
    spvDiagnosticDestroy(diagnostic);
    spvContextDestroy(context);
    return error;
}

} // namespace

CompileBound compileBound()
{
    std::lock_guard lock(boundMutex);
    return currentBound;
}

CompileBound setCompileBound(const CompileBound& bound)
{
    std::lock_guard lock(boundMutex);
    const CompileBound before = currentBound;
    currentBound = bound;
    return before;
}

void prepareRunTimeShader(CompileResult& compiled)
{
    if (!compiled.succeeded)
        return;
    compiled.succeeded = false;
    // A shader compiled at run time comes from a script, and a loop of it
    // that never ends would hold the device's threads for good: every
    // loop gets a budget (see Spirv::Module::boundLoops). A shader whose
    // loops cannot be bounded is not run.
    Spirv::Module module(std::move(compiled.words));
    compiled.words.clear();
    if (!module.valid() ||
        !module.boundLoops(Spirv::LoopBudgetSpecId, Spirv::DefaultLoopBudget, Spirv::LoopRoundLimitSpecId)) {
        compiled.messages = "the shader's loops cannot be bounded";
        return;
    }
    compiled.words = module.words();
    if (const std::string error = validationError(compiled.words); !error.empty()) {
        compiled.words.clear();
        compiled.messages = "the shader's loops cannot be bounded: " + error;
        return;
    }
    compiled.succeeded = true;
}

CompileResult compileHlsl(const char* name, const char* source, size_t length, const char* entryPoint,
                          const char* profile, bool warningsAsErrors)
{
    CompileResult out;
    if (length > CompilerProtocol::MaxSourceBytes) {
        out.messages = CompilerProtocol::sourceTooLarge();
        return out;
    }
    CompilerProtocol::Request request;
    request.name = name ? name : "shader";
    request.source.assign(source ? source : "", source ? length : 0);
    request.entryPoint = entryPoint ? entryPoint : "main";
    request.profile = profile ? profile : "(null)";
    request.warningsAsErrors = warningsAsErrors;
    CompilerProtocol::Reply reply = runCompilerProcess(request, compileBound());
    out.succeeded = reply.succeeded;
    out.words = std::move(reply.words);
    out.messages = std::move(reply.messages);
    prepareRunTimeShader(out);
    return out;
}

} // namespace Platform::Gpu
