/*
 * Turns one request's shader source into SPIR-V words, with compiler messages in the same reply.
 * Control enters at the exported function, which sets the options and hands shaderc two callbacks.
 * For each include shaderc calls back into the resolver, which checks the path, reads the file and
 * keeps its result alive until the release callback. One include scope, shared by the calls of a
 * single compile, carries the budgets down and the first refusal back up, so it must outlive the
 * compile call.
 */
#include "platform/gpu/compiler/ShadercCompile.h"

#include "platform/gpu/Types.h"

#include <shaderc/shaderc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::Gpu {

namespace {

using CompilerProtocol::MaxSourceBytes;

// The most includes one compile opens (an include of itself, or a chain).
constexpr int MaxIncludes = 64;

// What the includes of one compile may read: files inside the folder of
// the source (a script's own folder), within the source limit. The
// compiler goes on past an include it is refused, so the first refusal is
// kept and fails the compile.
struct IncludeScope {
    std::filesystem::path folder;
    // Starts as the source limit less the main source, and falls by the size of each include read.
    size_t bytesLeft = 0;
    // Counts requests, refused ones too: with 64 at the start, the 64th include still passes and
    // the 65th is refused.
    int includesLeft = MaxIncludes;
    std::string refusal;
};

// #include "file" resolves against the including file's folder, as the
// compiler's standard include handler does.
struct IncludeResult {
    // Points into the two strings below, so they must stay unchanged and alive as long as the
    // compiler holds the result.
    shaderc_include_result result{};
    std::string name;
    std::string content;
};

// Whether `path` (made absolute, links followed) lies inside `folder`.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    std::error_code error;
    // The weak form accepts a path whose last parts don't exist, so a missing file gets past this
    // check and is reported as missing later.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    // An empty folder would count as the start of every path, so it is refused here.
    if (error || folder.empty())
        return false;
    const auto [end, at] = std::mismatch(folder.begin(), folder.end(), resolved.begin(), resolved.end());
    // Compares whole path components: for folder /a/b, /a/b/c.hlsl passes, /a/bc/c.hlsl stops at
    // "bc", and /a/b itself fails because nothing is left after the folder. The folder must
    // already be canonical, as only the path is resolved here.
    return end == folder.end() && at != resolved.end();
}

// Missing also covers a file that cannot be opened or read. The caller leaves that case to the
// compiler's own error, while the last two become refusals that fail the compile.
enum class IncludeRead { Read, Missing, NotRegularFile, TooLarge };

// Reads the include file at `path` when it is a regular file of at most
// `limit` bytes. Anything else (a FIFO, a device, a socket, a folder) is
// refused without being waited on: it is never opened, and what is opened
// is opened without blocking and checked again before a byte is read.
IncludeRead readIncludeFile(const std::filesystem::path& path, size_t limit, std::string& content)
{
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0)
        return IncludeRead::Missing;
    if (!S_ISREG(named.st_mode))
        return IncludeRead::NotRegularFile;
    if (static_cast<uint64_t>(named.st_size) > limit)
        return IncludeRead::TooLarge;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return IncludeRead::Missing;
    struct stat opened {};
    IncludeRead result = IncludeRead::Read;
    // The path may name another file by the time it is opened; device and inode numbers show
    // whether it is still the one checked above.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != named.st_dev ||
        opened.st_ino != named.st_ino)
        result = IncludeRead::NotRegularFile;
    // One byte past the limit tells a file that grew since.
    char buffer[1 << 16];
    // The limit holds on the running total: with a limit of 100000, chunks of 65536 and 34464
    // bytes fit exactly, and one more byte gives TooLarge.
    while (result == IncludeRead::Read) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            result = IncludeRead::Missing;
        else if (got == 0)
            break;
        else if (content.size() + static_cast<size_t>(got) > limit)
            result = IncludeRead::TooLarge;
        else
            content.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    if (result != IncludeRead::Read)
        content.clear();
    return result;
}

shaderc_include_result* resolveInclude(void* data, const char* requested, int, const char* requesting, size_t)
{
    auto& scope = *static_cast<IncludeScope*>(data);
    auto* include = new IncludeResult;
    std::filesystem::path base = std::filesystem::path(requesting ? requesting : "").parent_path();
    // An absolute request replaces the base when joined, so the folder check below has to run on
    // the joined path.
    std::filesystem::path path = base / requested;
    std::string refusal;
    if (scope.includesLeft-- <= 0) {
        refusal = std::string("too many include files (at most ") + std::to_string(MaxIncludes) + "): " + requested;
    } else if (!inside(scope.folder, path)) {
        refusal = std::string("include file outside the shader's folder: ") + requested;
    } else {
        switch (readIncludeFile(path, scope.bytesLeft, include->content)) {
        case IncludeRead::Read:
            // Cannot wrap below zero, since the read returned at most bytesLeft bytes.
            scope.bytesLeft -= include->content.size();
            // The compiler passes this name back as the requesting file of nested includes, which
            // makes them resolve against this file's own folder.
            include->name = path.string();
            break;
        case IncludeRead::Missing:
            // An empty source name tells shaderc that the include failed, and the content is then
            // taken as the error text. The refusals rely on the same convention.
            include->content = std::string("cannot open include file: ") + requested;
            break;
        case IncludeRead::NotRegularFile:
            refusal = std::string("include file is not a regular file: ") + requested;
            break;
        case IncludeRead::TooLarge:
            refusal = std::string("shader source too large (at most ") + std::to_string(MaxSourceBytes) +
                      " bytes with its includes): " + requested;
            break;
        }
    }
    if (!refusal.empty()) {
        include->content = refusal;
        if (scope.refusal.empty())
            scope.refusal = refusal;
    }
    // Taken only after the strings have their final values, as a later assignment could move their
    // storage.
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

// Looks at the first two characters only: "ps_5_0" gives a fragment shader, while "gs_5_0" or a
// single letter returns false and leaves `kind` unset.
bool kindOf(const std::string& profile, shaderc_shader_kind& kind)
{
    if (profile.size() < 2)
        return false;
    if (profile.compare(0, 2, "ps") == 0)
        kind = shaderc_fragment_shader;
    else if (profile.compare(0, 2, "vs") == 0)
        kind = shaderc_vertex_shader;
    else if (profile.compare(0, 2, "cs") == 0)
        kind = shaderc_compute_shader;
    else
        return false;
    return true;
}

} // namespace

CompilerProtocol::Reply compileWithShaderc(const CompilerProtocol::Request& request)
{
    CompilerProtocol::Reply out;
    // Also keeps the subtraction for the include budget below from wrapping.
    if (request.source.size() > MaxSourceBytes) {
        out.messages = CompilerProtocol::sourceTooLarge();
        return out;
    }
    shaderc_shader_kind kind;
    if (!kindOf(request.profile, kind)) {
        out.messages = "unsupported target profile: " + request.profile;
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
    // Lays out constant buffer members by HLSL packing rules instead of GLSL's.
    shaderc_compile_options_set_hlsl_offsets(o, true);
    shaderc_compile_options_set_hlsl_functionality1(o, true);
    // Without this, optimizing for performance would strip the names from the module.
    shaderc_compile_options_set_generate_debug_info(o);
    shaderc_compile_options_set_optimization_level(o, shaderc_optimization_level_performance);
    // For HLSL the register number is added to the base of its kind: register(b2) becomes
    // ConstantBufferBase + 2. Separate bases keep b0, t0 and s0 from landing on one binding.
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_buffer, Binding::ConstantBufferBase);
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_texture, Binding::TextureBase);
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_sampler, Binding::SamplerBase);
    // The three writable kinds share one base because HLSL numbers them all in the same u
    // registers.
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_image, Binding::UnorderedAccessBase);
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_unordered_access_view,
                                             Binding::UnorderedAccessBase);
    shaderc_compile_options_set_binding_base(o, shaderc_uniform_kind_storage_buffer, Binding::UnorderedAccessBase);
    IncludeScope scope;
    std::error_code error;
    // On an error the folder comes back empty, and then every include is refused.
    scope.folder = std::filesystem::weakly_canonical(std::filesystem::path(request.name).parent_path(), error);
    scope.bytesLeft = MaxSourceBytes - request.source.size();
    shaderc_compile_options_set_include_callbacks(o, resolveInclude, releaseInclude, &scope);
    if (request.warningsAsErrors)
        shaderc_compile_options_set_warnings_as_errors(o);

    std::unique_ptr<shaderc_compilation_result, decltype(&shaderc_result_release)> result(
        shaderc_compile_into_spv(compiler.get(), request.source.data(), request.source.size(), kind,
                                 request.name.c_str(), request.entryPoint.c_str(), o),
        &shaderc_result_release);
    if (!result) {
        out.messages = "shader compiler failed";
        return out;
    }
    const char* messages = shaderc_result_get_error_message(result.get());
    out.messages = messages ? messages : "";
    // Checked before the status, and put ahead of the compiler's messages, so that the cause is
    // read before the errors that follow from it.
    if (!scope.refusal.empty()) {
        out.messages = scope.refusal + (out.messages.empty() ? "" : "\n" + out.messages);
        return out;
    }
    if (shaderc_result_get_compilation_status(result.get()) != shaderc_compilation_status_success) {
        if (out.messages.empty())
            out.messages = "compilation failed";
        return out;
    }
    // The length is in bytes and SPIR-V words have four: 1000 bytes make 250 words. They are
    // copied because the result frees its own at return. Messages may still hold warnings on
    // success.
    const size_t bytes = shaderc_result_get_length(result.get());
    out.words.resize(bytes / 4);
    std::memcpy(out.words.data(), shaderc_result_get_bytes(result.get()), out.words.size() * 4);
    out.succeeded = true;
    return out;
}

} // namespace Platform::Gpu
