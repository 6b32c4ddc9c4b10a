#pragma once

#include "media/ShaderCompile.h"
#include "platform/gpu/Objects.h"

namespace Media {

class ComputeShader : public ShaderBase, public ShaderCompile {
public:
    ~ComputeShader() override;

    void loadFromMemory(const void* bytecode, size_t size);
    void loadFromSource(const char* sourceName, const char* source, const char* entryPoint);
    // Binds the shader unless it is bound already, then runs x * y * z
    // groups; views and constants are bound by the caller.
    void dispatch(uint32_t x, uint32_t y, uint32_t z);
    // The groups first .. first + count - 1 of a dispatch, numbered as in
    // the whole (see Platform::Gpu::Context::dispatchPart).
    void dispatchPart(const uint32_t first[3], const uint32_t count[3]);

    std::shared_ptr<Platform::Gpu::Shader> shader;
};

} // namespace Media
