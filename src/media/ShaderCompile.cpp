/*
 * Turns HLSL text into SPIR-V words and reads reflection data back from such words. The single and
 * the batch compile both pass their results through takeBlob, so a failure becomes the same kind
 * of exception either way: the single call throws it, while the batch stores it beside the source
 * it belongs to. Reflection works separately, from finished bytecode.
 */
#include "media/ShaderCompile.h"

#include "platform/gpu/Compiler.h"
#include "platform/gpu/Result.h"
#include "system/Exception.h"

#include <cstring>

namespace Media {

namespace {

// The bytecode of a compile; its failure thrown as D3DCompile's.
ShaderBlob takeBlob(Platform::Gpu::CompileResult& result)
{
    constexpr const char* place = "Media::ShaderCompile::compileFromMemory";
    if (!result.succeeded) {
        // The compiler's own text is preferred; without it the error carries the general
        // invalid-shader result.
        if (!result.messages.empty())
            throw System::Exception::message(place, "D3DCompile() failed", result.messages.c_str());
        throw System::Exception::hresultError("D3DCompile", place, Platform::Gpu::InvalidShader,
                                              Platform::Gpu::resultText(Platform::Gpu::InvalidShader));
    }
    return std::move(result.words);
}

} // namespace

ShaderBlob ShaderCompile::compileFromMemory(const char* sourceName, const char* source, const char* entryPoint,
                                            const char* target)
{
    auto result = Platform::Gpu::compileHlsl(sourceName, source, source ? std::strlen(source) : 0, entryPoint, target,
                                             true);
    return takeBlob(result);
}

std::vector<ShaderCompile::Compiled> ShaderCompile::compileAllFromMemory(const std::vector<Source>& sources)
{
    std::vector<Platform::Gpu::HlslSource> hlsl;
    hlsl.reserve(sources.size());
    for (const Source& source : sources)
        // As compileFromMemory reads it: up to the first NUL.
        hlsl.push_back({source.sourceName, source.source.c_str(), source.entryPoint, source.target, true});
    std::vector<Platform::Gpu::CompileResult> results = Platform::Gpu::compileHlslAll(hlsl);
    std::vector<Compiled> out(results.size());
    // Caught one by one, so that a failed source leaves its own blob empty and the others still
    // deliver theirs.
    for (size_t i = 0; i < results.size(); ++i) {
        try {
            out[i].blob = takeBlob(results[i]);
        } catch (...) {
            out[i].error = std::current_exception();
        }
    }
    return out;
}

std::shared_ptr<Platform::Gpu::ShaderReflection> ShaderCompile::getShaderReflection(const void* bytecode, size_t size)
{
    auto reflection = std::make_shared<Platform::Gpu::ShaderReflection>();
    std::string error;
    // SPIR-V consists of 32-bit words: a size of 10 bytes is refused here, since the division
    // would silently drop the last two.
    if (!bytecode || size % 4 != 0 ||
        !Platform::Gpu::reflectSpirv(static_cast<const uint32_t*>(bytecode), size / 4, *reflection, error))
        throw System::Exception::hresultError("D3DReflect", "Media::ShaderCompile::getShaderReflection",
                                              Platform::Gpu::InvalidShader, error.c_str());
    return reflection;
}

} // namespace Media
