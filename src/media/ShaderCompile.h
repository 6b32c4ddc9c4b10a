#pragma once

#include "media/Direct3DService.h"
#include "platform/gpu/Reflection.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace Media {

// Polymorphic root of the shader classes.
class ShaderBase {
public:
    virtual ~ShaderBase() = default;
};

// Compiled bytecode: SPIR-V words with the HLSL reflection data kept.
using ShaderBlob = std::vector<uint32_t>;

// Run-time compilation and reflection for the shader classes.
class ShaderCompile {
public:
    ShaderCompile() : Direct3D(Direct3DService::Get()) {}

    // Compiles HLSL with warnings as errors; a failure throws "D3DCompile()
    // failed" with the compiler's text as the note.
    static ShaderBlob compileFromMemory(const char* sourceName, const char* source, const char* entryPoint,
                                        const char* target);

    // One source of compileAllFromMemory and what came of it: the bytecode,
    // or the error compileFromMemory would have thrown.
    struct Source {
        std::string sourceName;
        std::string source;
        std::string entryPoint;
        std::string target;
    };
    struct Compiled {
        ShaderBlob blob;
        std::exception_ptr error;
    };
    // Compiles the sources in order as compileFromMemory would each, all
    // together under one bound of time (see Platform::Gpu::compileHlslAll):
    // the sources past it fail with that bound's message.
    static std::vector<Compiled> compileAllFromMemory(const std::vector<Source>& sources);
    static std::shared_ptr<Platform::Gpu::ShaderReflection> getShaderReflection(const void* bytecode, size_t size);

    Direct3DService* Direct3D;
};

} // namespace Media
