#pragma once

#include "media/ComResource.h"
#include "resource/FigureList.h"
#include "resource/GdiFontList.h"
#include "resource/PathData.h"
#include "resource/StrokeStyleList.h"
#include "resource/TextFormat.h"
#include "resource/TransitionList.h"
#include "shader/ShaderList.h"
#include "shader/StateList.h"

namespace Media {
class ResourceBuffer;
}

namespace Resource {

// The registry of drawing resources that every window, panel, control and
// effect shares. Made once at start-up after the Direct2D and Direct3D
// services (System::Singleton); its lists never change afterwards, and the
// objects in them are made on first use. The shader and state lists are
// installed for the GPU images while the registry lives.
class ResourceService {
public:
    ResourceService();
    ~ResourceService();
    ResourceService(const ResourceService&) = delete;
    ResourceService& operator=(const ResourceService&) = delete;

    // Throws "resource service not created." outside its scope.
    static ResourceService& Get();

    StrokeStyleList strokeStyles;
    TextFormatList textFormats;
    PathDataList figurePaths;
    Shader::SamplerStateList samplerStates;
    Shader::BlendStateList blendStates;
    Shader::RasterizerStateList rasterizerStates;
    Shader::ShaderList shaders;
    GdiFontList gdiFonts;
    // Built-in figures and "%Figure%/*.svg"; built-in wipes and
    // "%Transition%/*.png". Read once at start-up.
    FigureList figures{figurePaths, strokeStyles};
    TransitionList transitions{figurePaths};
    // 256 × 256 single-float noise fields for effects, made on first use.
    Media::ComResource<Media::ResourceBuffer> permutationNoise;
    Media::ComResource<Media::ResourceBuffer> smoothNoise;

private:
    // What was installed before, put back when the registry goes.
    Shader::ShaderList* previousShaders_;
    Shader::SamplerStateList* previousSamplers_;
    Shader::BlendStateList* previousBlends_;
    Shader::RasterizerStateList* previousRasterizers_;
};

// Mix-ins that give a class one list of the registry, taken when the
// holder is made.
class FontResource {
public:
    FontResource();
    TextFormatList* textFormats;
};

class StrokeStyleResource {
public:
    StrokeStyleResource();
    StrokeStyleList* strokeStyles;
};

class FigureResource {
public:
    FigureResource();
    FigureList* figures;
};

class TransitionResource {
public:
    TransitionResource();
    TransitionList* transitions;
};

} // namespace Resource
