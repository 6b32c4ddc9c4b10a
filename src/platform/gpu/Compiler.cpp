#include "platform/gpu/Compiler.h"

#include "platform/gpu/Spirv.h"

#include <shaderc/shaderc.h>
#include <spirv-tools/libspirv.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace Platform::Gpu {

namespace {

// The most source text one compile reads, the shader's own and its
// includes' together: far more than any shader needs, and little enough
// that the compiler's time and memory stay small.
constexpr size_t MaxSourceBytes = size_t{1} << 20;
// The most includes one compile opens (an include of itself, or a chain).
constexpr int MaxIncludes = 64;

// What the includes of one compile may read: files inside the folder of
// the source (a script's own folder), within the limits above. The
// compiler goes on past an include it is refused, so the first refusal is
// kept and fails the compile.
struct IncludeScope {
    std::filesystem::path folder;
    size_t bytesLeft = 0;
    int includesLeft = MaxIncludes;
    std::string refusal;
};

// #include "file" resolves against the including file's folder, as the
// compiler's standard include handler does.
struct IncludeResult {
    shaderc_include_result result{};
    std::string name;
    std::string content;
};

// Whether `path` (made absolute, links followed) lies inside `folder`.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error || folder.empty())
        return false;
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
    return end == folder.end() && at != resolved.end();
}

shaderc_include_result* resolveInclude(void* data, const char* requested, int, const char* requesting, size_t)
{
    auto& scope = *static_cast<IncludeScope*>(data);
    auto* include = new IncludeResult;
    std::filesystem::path base = std::filesystem::path(requesting ? requesting : "").parent_path();
    std::filesystem::path path = base / requested;
    std::string refusal;
    std::ifstream file;
    if (scope.includesLeft-- <= 0)
        refusal = std::string("too many include files (at most ") + std::to_string(MaxIncludes) + "): " + requested;
    else if (!inside(scope.folder, path))
        refusal = std::string("include file outside the shader's folder: ") + requested;
    else
        file.open(path, std::ios::binary);
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        include->content = text.str();
        if (include->content.size() > scope.bytesLeft) {
            refusal = std::string("shader source too large (at most ") + std::to_string(MaxSourceBytes) +
                      " bytes with its includes): " + requested;
        } else {
            scope.bytesLeft -= include->content.size();
            include->name = path.string();
        }
    } else if (refusal.empty()) {
        include->content = std::string("cannot open include file: ") + requested;
    }
    if (!refusal.empty()) {
        include->content = refusal;
        if (scope.refusal.empty())
            scope.refusal = refusal;
    }
    include->result.source_name = include->name.c_str();
    include->result.source_name_length = include->name.size();
    include->result.content = include->content.c_str();
    include->result.content_length = include->content.size();
    include->result.user_data = include;
    return &include->result;
}

void releaseInclude(void*, shaderc_include_result* result)
{
    delete static_cast<IncludeResult*>(result->user_data);
}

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

bool kindOf(const char* profile, shaderc_shader_kind& kind)
{
    if (!profile || std::strlen(profile) < 2)
        return false;
    if (std::strncmp(profile, "ps", 2) == 0)
        kind = shaderc_fragment_shader;
    else if (std::strncmp(profile, "vs", 2) == 0)
        kind = shaderc_vertex_shader;
    else if (std::strncmp(profile, "cs", 2) == 0)
        kind = shaderc_compute_shader;
    else
        return false;
    return true;
}

} // namespace

CompileResult compileHlsl(const char* name, const char* source, size_t length, const char* entryPoint,
                          const char* profile, bool warningsAsErrors)
{
    CompileResult out;
    if (length > MaxSourceBytes) {
        out.messages = "shader source too large (at most " + std::to_string(MaxSourceBytes) + " bytes)";
        return out;
    }
    shaderc_shader_kind kind;
    if (!kindOf(profile, kind)) {
        out.messages = std::string("unsupported target profile: ") + (profile ? profile : "(null)");
        return out;
    }
    std::unique_ptr<shaderc_compiler, decltype(&shaderc_compiler_release)> compiler(shaderc_compiler_initialize(),
                                                                                    &shaderc_compiler_release);
    std::unique_ptr<shaderc_compile_options, decltype(&shaderc_compile_options_release)> options(
        shaderc_compile_options_initialize(), &shaderc_compile_options_release);
    if (!compiler || !options) {
        out.messages = "shader compiler unavailable";
        return out;
    }
    shaderc_compile_options_t o = options.get();
    shaderc_compile_options_set_source_language(o, shaderc_source_language_hlsl);
    shaderc_compile_options_set_target_env(o, shaderc_target_env_vulkan, shaderc_env_version_vulkan_1_3);
    shaderc_compile_options_set_hlsl_io_mapping(o, true);
    shaderc_compile_options_set_hlsl_offsets(o, true);
    shaderc_compile_options_set_hlsl_functionality1(o, true);
    shaderc_compile_options_set_generate_debug_info(o);
    shaderc_compile_options_set_optimization_level(o, shaderc_optimization_level_performance);
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_buffer, Binding::ConstantBufferBase);
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_texture, Binding::TextureBase);
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_sampler, Binding::SamplerBase);
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_image, Binding::UnorderedAccessBase);
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_unordered_access_view,
                                             Binding::UnorderedAccessBase);
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_storage_buffer, Binding::UnorderedAccessBase);
    IncludeScope scope;
    std::error_code error;
    scope.folder = std::filesystem::weakly_canonical(std::filesystem::path(name ? name : "").parent_path(), error);
    scope.bytesLeft = MaxSourceBytes - length;
    shaderc_compile_options_set_include_callbacks(o, resolveInclude, releaseInclude, &scope);
    if (warningsAsErrors)
        shaderc_compile_options_set_warnings_as_errors(o);

    std::unique_ptr<shaderc_compilation_result, decltype(&shaderc_result_release)> result(
        shaderc_compile_into_spv(compiler.get(), source, length, kind, name ? name : "shader",
                                 entryPoint ? entryPoint : "main", o),
        &shaderc_result_release);
    if (!result) {
        out.messages = "shader compiler failed";
        return out;
    }
    const char* messages = shaderc_result_get_error_message(result.get());
    out.messages = messages ? messages : "";
    if (!scope.refusal.empty()) {
        out.messages = scope.refusal + (out.messages.empty() ? "" : "\n" + out.messages);
        return out;
    }
    if (shaderc_result_get_compilation_status(result.get()) != shaderc_compilation_status_success) {
        if (out.messages.empty())
            out.messages = "compilation failed";
        return out;
    }
    size_t bytes = shaderc_result_get_length(result.get());
    std::vector<uint32_t> words(bytes / 4);
    std::memcpy(words.data(), shaderc_result_get_bytes(result.get()), words.size() * 4);
    // A shader compiled at run time comes from a script, and a loop of it
    // that never ends would hold the device's threads for good: every
    // loop gets a budget (see Spirv::Module::boundLoops). A shader whose
    // loops cannot be bounded is not run.
    Spirv::Module module(std::move(words));
    if (!module.valid() || !module.boundLoops(Spirv::LoopBudgetSpecId, Spirv::DefaultLoopBudget)) {
        out.messages = "the shader's loops cannot be bounded";
        return out;
    }
    out.words = module.words();
    if (const std::string error = validationError(out.words); !error.empty()) {
        out.words.clear();
        out.messages = "the shader's loops cannot be bounded: " + error;
        return out;
    }
    out.succeeded = true;
    return out;
}

} // namespace Platform::Gpu
