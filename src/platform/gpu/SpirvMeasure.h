#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How much work a module gives the device's own compiler (pipeline
// creation), and the memory it asks of the device for each invocation.
// Whether the device compiles a script's shader in time is not estimated
// here but tried on the device itself, in the shader compiler's process
// (see compiler/DeviceTrial.h); what is refused here is only what no device is let
// hold: more memory per invocation than Direct3D allows a shader, and a
// function that calls itself, which no device inlines.
namespace Platform::Gpu::Spirv {

struct Measure {
    // The instructions of the code the device compiles, every call counted
    // as the called function's body (devices inline every call), each
    // weighted by the values it makes (a float4 operation is four) and by
    // what its kind costs a software device (see SpirvMeasure.cpp).
    uint64_t code = 0;
    // Bytes of Function and Private variables: arrays and values a shader
    // keeps per invocation, each inlined call's variables again.
    uint64_t privateBytes = 0;
    // Bytes of Workgroup (groupshared) variables.
    uint64_t workgroupBytes = 0;
    // Elements written to a shader's own memory (Function, Private and
    // Workgroup variables) by each store in the code, a whole array or
    // structure counting its elements (a table's initial values among them):
    // a software device's time grows with the square of these.
    uint64_t storedElements = 0;
    // A function that calls itself, directly or not: no device inlines it.
    bool recursive = false;
    // False when the words are not a module that can be measured.
    bool readable = false;
};

// Bounds of a run-time shader's memory: Direct3D's own for shader model 5,
// so a shader written for it stays within them.
// Direct3D's indexable temporaries: 4096 registers of 16 bytes.
inline constexpr uint64_t MaxPrivateBytes = uint64_t{64} << 10;
// Direct3D's groupshared memory of a compute shader.
inline constexpr uint64_t MaxWorkgroupBytes = uint64_t{32} << 10;

Measure measure(const std::vector<uint32_t>& words);

// Empty when `words` is within every bound; else which bound it passes,
// with its measure and the bound. The code and the elements stored are
// measured, not bounded: a shader that the device compiles in time runs
// however much of either it has.
std::string deviceCompileRefusal(const std::vector<uint32_t>& words);

} // namespace Platform::Gpu::Spirv
