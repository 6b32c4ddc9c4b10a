#include "media/ShaderCompile.h"

#include "platform/gpu/Compiler.h"
#include "platform/gpu/Result.h"
#include "system/Exception.h"

#include <cstring>

namespace Media {

ShaderBlob ShaderCompile::compileFromMemory(const char* sourceName, const char* source, const char* entryPoint,
                                            const char* target)
{
    constexpr const char* place = "Media::ShaderCompile::compileFromMemory";
    auto result = Platform::Gpu::compileHlsl(sourceName, source, source ? std::strlen(source) : 0, entryPoint, target,
                                             true);
    if (!result.succeeded) {
        if (!result.messages.empty())
            throw System::Exception::message(place, "D3DCompile() failed", result.messages.c_str());
        throw System::Exception::hresultError("D3DCompile", place, Platform::Gpu::InvalidShader,
                                              Platform::Gpu::resultText(Platform::Gpu::InvalidShader));
    }
    return std::move(result.words);
}

std::shared_ptr<Platform::Gpu::ShaderReflection> ShaderCompile::getShaderReflection(const void* bytecode, size_t size)
{
    auto reflection = std::make_shared<Platform::Gpu::ShaderReflection>();
    std::string error;
    if (!bytecode || size % 4 != 0 ||
        !Platform::Gpu::reflectSpirv(static_cast<const uint32_t*>(bytecode), size / 4, *reflection, error))
        throw System::Exception::hresultError("D3DReflect", "Media::ShaderCompile::getShaderReflection",
                                              Platform::Gpu::InvalidShader, error.c_str());
    return reflection;
}

} // namespace Media
