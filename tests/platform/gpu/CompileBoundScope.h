#pragma once

#include "platform/gpu/Compiler.h"

#include <cstdint>
#include <string>

namespace GpuTest {

constexpr uint64_t MiB = uint64_t{1} << 20;

// Sets the bound of every compile for a scope; the bound is process-wide, so
// the one before comes back at the scope's end for the next test.
class BoundScope {
public:
    explicit BoundScope(const Platform::Gpu::CompileBound& bound) : before_(Platform::Gpu::setCompileBound(bound)) {}
    ~BoundScope() { Platform::Gpu::setCompileBound(before_); }
    BoundScope(const BoundScope&) = delete;
    BoundScope& operator=(const BoundScope&) = delete;

private:
    Platform::Gpu::CompileBound before_;
};

// `levels` macros, each twice the one before: 2^levels copies of k.x.
inline std::string doublingDefines(int levels, const std::string& entry = "main")
{
    std::string text = "cbuffer constant0 : register(b0) { float4 k; };\n#define M0 k.x\n";
    for (int i = 1; i <= levels; ++i)
        text += "#define M" + std::to_string(i) + " (M" + std::to_string(i - 1) + " + M" + std::to_string(i - 1) +
                ")\n";
    return text + "float4 " + entry + "(float4 position : SV_Position) : SV_Target { return float4(M" +
           std::to_string(levels) + ", 0, 0, 1); }\n";
}

} // namespace GpuTest
