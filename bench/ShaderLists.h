#pragma once

// The shader and state lists the GPU images draw with, installed as the
// drawing resources for as long as the record lives (made after the GPU
// service, dropped before it).
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"

namespace Bench {

struct ShaderLists {
    ShaderLists()
    {
        Resource::ShaderResource::install(&shaders);
        Resource::ShaderStateResource::install(&samplers, &blends, &rasterizers);
    }
    ~ShaderLists()
    {
        Resource::ShaderResource::install(nullptr);
        Resource::ShaderStateResource::install(nullptr, nullptr, nullptr);
    }
    ShaderLists(const ShaderLists&) = delete;
    ShaderLists& operator=(const ShaderLists&) = delete;

    Shader::SamplerStateList samplers;
    Shader::BlendStateList blends;
    Shader::RasterizerStateList rasterizers;
    Shader::ShaderList shaders;
};

} // namespace Bench
