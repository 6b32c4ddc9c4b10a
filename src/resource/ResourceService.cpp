/*
 * Sets up the shared registry and connects it to the rest of the program. The constructor installs
 * the registry's own shader and state lists and gives the noise resources their generators; the
 * destructor undoes this in time for the members to be destroyed. Get finds the live registry
 * through the singleton, and the mix-in constructors use it to fetch their list pointers.
 */
#include "resource/ResourceService.h"

#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "resource/NoiseImage.h"
#include "shader/ShaderResource.h"
#include "system/Exception.h"
#include "system/Singleton.h"

#include <cstring>

namespace Resource {
namespace {

// A field of floats as a GPU image of one 32-bit float channel.
std::shared_ptr<Media::ResourceBuffer> uploadNoise(const std::vector<float>& values)
{
    Media::ImageBuffer image(41); // DXGI_FORMAT_R32_FLOAT
    // Rows are packed: 256 floats of 4 bytes make a pitch of 1024 bytes.
    image.allocate(NoiseImage::side, NoiseImage::side, NoiseImage::side * 4);
    for (uint32_t y = 0; y < NoiseImage::side; ++y)
        std::memcpy(image.row(y), values.data() + static_cast<size_t>(y) * NoiseImage::side, NoiseImage::side * 4);
    auto buffer = std::make_shared<Media::ResourceBuffer>(0, 0);
    buffer->uploadImage(image);
    return buffer;
}

} // namespace

ResourceService::ResourceService()
{
    // The probes pick up the lists installed at this moment. They must be read before the installs
    // below, or the destructor would put back this registry's own lists.
    const ShaderResource shaderProbe;
    const ShaderStateResource stateProbe;
    previousShaders_ = shaderProbe.shaderList;
    previousSamplers_ = stateProbe.samplerStateList;
    previousBlends_ = stateProbe.blendStateList;
    previousRasterizers_ = stateProbe.rasterizerStateList;
    ShaderResource::install(&shaders);
    ShaderStateResource::install(&samplerStates, &blendStates, &rasterizerStates);

    permutationNoise.generator = [](std::shared_ptr<Media::ResourceBuffer>* out) {
        *out = uploadNoise(NoiseImage::permutation());
    };
    smoothNoise.generator = [](std::shared_ptr<Media::ResourceBuffer>* out) {
        *out = uploadNoise(NoiseImage::smooth());
    };
}

ResourceService::~ResourceService()
{
    // The noise images are released while this registry's lists are still installed.
    permutationNoise.reset();
    smoothNoise.reset();
    // The installed pointers refer to members of this object, so they are replaced here, before
    // the members are destroyed.
    ShaderResource::install(previousShaders_);
    ShaderStateResource::install(previousSamplers_, previousBlends_, previousRasterizers_);
}

ResourceService& ResourceService::Get()
{
    auto* service = System::Singleton<ResourceService>::instance();
    if (service == nullptr)
        throw System::Exception::message("Resource::ResourceService::Get", "resource service not created.");
    return *service;
}

// Like the three constructors below, this throws when no registry exists. The pointer it takes is
// not owned and is valid only as long as the registry.
FontResource::FontResource() : textFormats(&ResourceService::Get().textFormats)
{
}

StrokeStyleResource::StrokeStyleResource() : strokeStyles(&ResourceService::Get().strokeStyles)
{
}

FigureResource::FigureResource() : figures(&ResourceService::Get().figures)
{
}

TransitionResource::TransitionResource() : transitions(&ResourceService::Get().transitions)
{
}

} // namespace Resource
