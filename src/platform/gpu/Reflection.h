#pragma once

#include "platform/gpu/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform::Gpu {

// What D3DReflect tells of a shader, read from SPIR-V: the input and output
// signatures with their HLSL semantics, the bound resources by register and
// the constant buffers with their members at Direct3D offsets.
enum class ComponentType : uint32_t { Unknown = 0, UInt32 = 1, SInt32 = 2, Float32 = 3 };

struct SignatureParameter {
    std::string semanticName;   // "SV_Position", "TEXCOORD", ...
    uint32_t semanticIndex = 0;
    uint32_t location = 0;      // Vulkan interface location (not meaningful for system values)
    bool systemValue = false;
    ComponentType componentType = ComponentType::Unknown;
    uint8_t mask = 0;           // used components, bit 0 = x
};

enum class ResourceType : uint32_t { ConstantBuffer, Texture, Sampler, UnorderedAccess };

struct BoundResource {
    std::string name;
    ResourceType type = ResourceType::Texture;
    uint32_t bindPoint = 0;     // the HLSL register number
    uint32_t bindCount = 1;
    bool read = false;          // unordered access: the shader reads it
};

enum class VariableClass : uint32_t { Scalar, Vector, MatrixRows, MatrixColumns, Struct };
enum class VariableBase : uint32_t { Float, Int, UInt, Bool, Struct, Other };

struct ShaderVariable {
    std::string name;
    uint32_t startOffset = 0;   // Direct3D packing
    uint32_t size = 0;          // Direct3D size
    uint32_t spirvOffset = 0;   // the offset in the compiled block
    uint32_t spirvSize = 0;
    VariableClass varClass = VariableClass::Scalar;
    VariableBase base = VariableBase::Float;
    uint32_t rows = 1;
    uint32_t columns = 1;
    uint32_t elements = 0;      // 0 when not an array
};

// A byte range copied from the Direct3D layout to the compiled layout.
struct CopyRange {
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t size = 0;
};

struct ConstantBufferInfo {
    std::string name;
    uint32_t bindPoint = 0;
    uint32_t size = 0;          // Direct3D size, a multiple of 16
    uint32_t spirvSize = 0;     // size of the compiled block
    std::vector<ShaderVariable> variables;
    // Empty when both layouts agree; otherwise the ranges that move the
    // Direct3D bytes into the compiled layout.
    std::vector<CopyRange> repack;
};

struct ShaderReflection {
    ShaderStage stage = ShaderStage::Pixel;
    std::vector<SignatureParameter> inputs;
    std::vector<SignatureParameter> outputs;
    std::vector<BoundResource> resources;
    std::vector<ConstantBufferInfo> constantBuffers;
    uint32_t threadGroupSize[3] = {1, 1, 1};

    const ConstantBufferInfo* findConstantBuffer(const std::string& name) const;
    const ConstantBufferInfo* constantBufferAt(uint32_t bindPoint) const;
};

// The full-screen pass a pixel shader is drawn with, chosen by its inputs:
// a position alone, or a position and a texture coordinate (32-bit floats
// both); None for any other inputs, which only their owners' geometry
// draws. The compiler drops inputs a shader never reads, so a missing
// position counts as present.
enum class FullScreenInputs { None, Position, PositionTexcoord };
FullScreenInputs fullScreenInputs(const ShaderReflection& reflection);

// Reads the reflection of a SPIR-V module. Returns false (and leaves an
// error text) when the words are not a module the layer can use.
bool reflectSpirv(const uint32_t* words, size_t count, ShaderReflection& out, std::string& error);

// Moves a constant block written in the Direct3D layout into the compiled
// layout (bytes outside the ranges become 0).
void repackConstants(const ConstantBufferInfo& info, const void* source, size_t sourceSize, void* target);

} // namespace Platform::Gpu
