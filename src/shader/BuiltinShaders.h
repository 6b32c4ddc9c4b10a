#pragma once

#include <cstddef>
#include <cstdint>

namespace Shader {

// A built-in shader compiled at build time from shaders/<name>.hlsl: SPIR-V
// words that keep their HLSL semantics and names for reflection.
struct BuiltinShader {
    const char* name;
    const uint32_t* words;
    size_t count;
};

// The shader of that file name (without extension), or null.
const BuiltinShader* findBuiltinShader(const char* name);
size_t builtinShaderCount();

} // namespace Shader
