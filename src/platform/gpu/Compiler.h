#pragma once

#include "platform/gpu/Types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Gpu {

// The run-time HLSL compiler (the D3DCompile stand-in): HLSL source in,
// SPIR-V words out, with the register numbering of the layer, the HLSL
// semantics and the names kept for reflection.
struct CompileResult {
    bool succeeded = false;
    std::vector<uint32_t> words;
    std::string messages; // errors and warnings, empty on a clean compile
};

// `profile` is a Direct3D target ("ps_5_0", "vs_5_0", "cs_5_0"); `name`
// names the source in messages and is the base of relative includes.
CompileResult compileHlsl(const char* name, const char* source, size_t length, const char* entryPoint,
                          const char* profile, bool warningsAsErrors);

} // namespace Platform::Gpu
