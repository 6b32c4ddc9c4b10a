#include "platform/gpu/Compiler.h"

#include <shaderc/shaderc.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace Platform::Gpu {

namespace {

// #include "file" resolves against the including file's folder, as the
// compiler's standard include handler does.
struct IncludeResult {
    shaderc_include_result result{};
    std::string name;
    std::string content;
};

shaderc_include_result* resolveInclude(void*, const char* requested, int, const char* requesting, size_t)
{
    auto* include = new IncludeResult;
    std::filesystem::path base = std::filesystem::path(requesting ? requesting : "").parent_path();
    std::filesystem::path path = base / requested;
    std::ifstream file(path, std::ios::binary);
    if (file) {
        std::stringstream text;
        text << file.rdbuf();
        include->name = path.string();
        include->content = text.str();
    } else {
        include->content = std::string("cannot open include file: ") + requested;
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
    shaderc_compile_options_set_include_callbacks(o, resolveInclude, releaseInclude, nullptr);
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
    if (shaderc_result_get_compilation_status(result.get()) != shaderc_compilation_status_success) {
        if (out.messages.empty())
            out.messages = "compilation failed";
        return out;
    }
    size_t bytes = shaderc_result_get_length(result.get());
    out.words.resize(bytes / 4);
    std::memcpy(out.words.data(), shaderc_result_get_bytes(result.get()), out.words.size() * 4);
    out.succeeded = true;
    return out;
}

} // namespace Platform::Gpu
