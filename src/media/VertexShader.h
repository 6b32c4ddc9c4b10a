#pragma once

#include "media/ShaderCompile.h"
#include "platform/gpu/Objects.h"

#include <memory>

namespace Media {

// A vertex shader with the input layout its own input signature asks for.
class VertexShader : public ShaderBase, public ShaderCompile {
public:
    ~VertexShader() override;

    void loadFromMemory(const void* bytecode, size_t size);
    void createInputLayout(const void* bytecode, size_t size);

    std::shared_ptr<Platform::Gpu::Shader> shader;
    std::shared_ptr<Platform::Gpu::InputLayout> inputLayout;
};

} // namespace Media
