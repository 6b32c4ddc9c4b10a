#pragma once

#include <stdexcept>
#include <string>

namespace Shader {
class ShaderList;
class BlendStateList;
class SamplerStateList;
class RasterizerStateList;
} // namespace Shader

// The two mix-ins through which drawing classes reach the program-wide
// shader and state lists. Each copies the pointers when its holder is made.
// The lists belong to the drawing-resource registry, which installs them
// once they are built and withdraws them before they go.
namespace Resource {

struct ShaderResource {
    ShaderResource() : shaderList(installed_) {}

    static void install(Shader::ShaderList* list) { installed_ = list; }

    Shader::ShaderList* shaderList;

    // The installed list for a caller that cannot go on without it: throws
    // "<place>: no shader list installed." when none is.
    static Shader::ShaderList& required(const char* place)
    {
        if (!installed_)
            throw std::runtime_error(std::string(place) + ": no shader list installed.");
        return *installed_;
    }

private:
    static inline Shader::ShaderList* installed_ = nullptr;
};

struct ShaderStateResource {
    ShaderStateResource()
        : samplerStateList(installedSamplers_), blendStateList(installedBlends_),
          rasterizerStateList(installedRasterizers_)
    {
    }

    static void install(Shader::SamplerStateList* samplers, Shader::BlendStateList* blends,
                        Shader::RasterizerStateList* rasterizers)
    {
        installedSamplers_ = samplers;
        installedBlends_ = blends;
        installedRasterizers_ = rasterizers;
    }

    Shader::SamplerStateList* samplerStateList;
    Shader::BlendStateList* blendStateList;
    Shader::RasterizerStateList* rasterizerStateList;

private:
    static inline Shader::SamplerStateList* installedSamplers_ = nullptr;
    static inline Shader::BlendStateList* installedBlends_ = nullptr;
    static inline Shader::RasterizerStateList* installedRasterizers_ = nullptr;
};

} // namespace Resource
