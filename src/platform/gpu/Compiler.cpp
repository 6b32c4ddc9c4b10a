#include "platform/gpu/Compiler.h"

#include "platform/gpu/CompilerProcess.h"
#include "platform/gpu/CompilerProtocol.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/Spirv.h"
#include "platform/gpu/SpirvMeasure.h"

#include <spirv-tools/libspirv.h>

#include <atomic>
#include <chrono>
#include <mutex>

namespace Platform::Gpu {

namespace {

std::mutex boundMutex;
CompileBound currentBound;
// Guarded by boundMutex.
std::weak_ptr<Device> trialDevice;
uint32_t trialImageFormat = Format::R16G16B16A16_FLOAT;
// Null: the steady clock.
std::atomic<CompileClock> currentClock{nullptr};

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

void setTrialDevice(const std::shared_ptr<Device>& device)
{
    std::lock_guard lock(boundMutex);
    if (trialDevice.expired())
        trialDevice = device;
}

void setTrialImageFormat(uint32_t dxgiFormat)
{
    std::lock_guard lock(boundMutex);
    trialImageFormat = dxgiFormat;
}

CompileClock setCompileClock(CompileClock clock)
{
    return currentClock.exchange(clock);
}

double compileClockSeconds()
{
    if (const CompileClock clock = currentClock.load())
        return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void prepareRunTimeShader(CompileResult& compiled, const std::string& name)
{
    if (!compiled.succeeded)
        return;
    compiled.succeeded = false;
    const auto refuse = [&](const std::string& why) {
        compiled.words.clear();
        compiled.messages = name.empty() ? why : name + ": error: " + why;
    };
    // Tables of constants are read from a buffer: the front end copies a
    // table before each read, and the device would compile each copy.
    {
        Spirv::Module tables(std::move(compiled.words));
        if (tables.valid())
            tables.moveConstantTables(Spirv::ConstantTableBinding);
        compiled.words = tables.words();
    }
    // Memory past Direct3D's own limits is not given to the device.
    if (const std::string refusal = Spirv::deviceCompileRefusal(compiled.words); !refusal.empty()) {
        refuse(refusal);
        return;
    }
    // A shader compiled at run time comes from a script, and a loop of it
    // that never ends would hold the device's threads for good: every
    // loop gets a budget (see Spirv::Module::boundLoops). A shader whose
    // loops cannot be bounded is not run.
    Spirv::Module module(std::move(compiled.words));
    compiled.words.clear();
    if (!module.valid() ||
        !module.boundLoops(Spirv::LoopBudgetSpecId, Spirv::DefaultLoopBudget, Spirv::LoopRoundLimitSpecId)) {
        refuse("the shader's loops cannot be bounded");
        return;
    }
    compiled.words = module.words();
    if (const std::string error = validationError(compiled.words); !error.empty()) {
        refuse("the shader's loops cannot be bounded: " + error);
        return;
    }
    compiled.succeeded = true;
}

namespace {

CompileResult resultOf(CompilerProtocol::Reply&& reply)
{
    CompileResult out;
    out.succeeded = reply.succeeded;
    out.words = std::move(reply.words);
    out.messages = std::move(reply.messages);
    return out;
}

// What the compiler process tries shaders on: the program's device, none
// in a program without one.
CompilerProtocol::Trial currentTrial()
{
    std::shared_ptr<Device> device;
    CompilerProtocol::Trial trial;
    {
        std::lock_guard lock(boundMutex);
        device = trialDevice.lock();
        trial.imageFormat = trialImageFormat;
    }
    if (!device)
        return {};
    trial.device = device->name();
    trial.loopRoundLimit = device->loopRoundLimit().value_or(Spirv::NoLoopRoundLimit);
    return trial;
}

} // namespace

CompileResult compileHlsl(const char* name, const char* source, size_t length, const char* entryPoint,
                          const char* profile, bool warningsAsErrors)
{
    if (length > CompilerProtocol::MaxSourceBytes) {
        CompileResult out;
        out.messages = CompilerProtocol::sourceTooLarge();
        return out;
    }
    CompilerProtocol::Request request;
    request.name = name ? name : "shader";
    request.source.assign(source ? source : "", source ? length : 0);
    request.entryPoint = entryPoint ? entryPoint : "main";
    request.profile = profile ? profile : "(null)";
    request.warningsAsErrors = warningsAsErrors;
    request.trial = currentTrial();
    return resultOf(runCompilerProcess(request, compileBound()));
}

std::vector<CompileResult> compileHlslAll(const std::vector<HlslSource>& sources)
{
    std::vector<CompileResult> out(sources.size());
    // Sources over the limit fail here; the others go to the compiler.
    std::vector<CompilerProtocol::Request> requests;
    std::vector<size_t> sent;
    const CompilerProtocol::Trial trial = currentTrial();
    for (size_t i = 0; i < sources.size(); ++i) {
        const HlslSource& source = sources[i];
        if (source.source.size() > CompilerProtocol::MaxSourceBytes) {
            out[i].messages = CompilerProtocol::sourceTooLarge();
            continue;
        }
        requests.push_back(
            {source.name, source.source, source.entryPoint, source.profile, source.warningsAsErrors, trial});
        sent.push_back(i);
    }
    const CompileBound bound = compileBound();
    std::vector<CompilerProtocol::Reply> replies = runCompilerProcesses(requests, bound, bound.scriptSeconds);
    for (size_t i = 0; i < sent.size(); ++i)
        out[sent[i]] = resultOf(std::move(replies[i]));
    return out;
}

} // namespace Platform::Gpu
