#include "media/ResourceConvert.h"

#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"

#include <algorithm>

namespace Media {

namespace {

constexpr const char* Place = "Media::ResourceConvert::convert";

[[noreturn]] void unsupported(uint32_t from, uint32_t to)
{
    throw System::Exception::messageFormat(Place, "unsupported convert format.", L"DXGI format %d -> %d", int(from),
                                           int(to));
}

} // namespace

void ResourceConvert::convert(const ImageBuffer& image, ResourceBuffer& target, ColorSpaceChoice)
{
    uint32_t sourceFormat = image.format == 107 ? 69 : image.format;
    if (target.format != 10)
        unsupported(sourceFormat, target.format);
    uint32_t shader;
    switch (sourceFormat) {
    case 10:
    case 11: shader = Shader::Copy; break;
    case 28:
    case 87: shader = Shader::Premultiply; break;
    case 88: shader = Shader::Opaque; break;
    default:
        // The YUV sources need the colour tables of system.conf, which the
        // YUV conversion brings; until then they are refused like any other.
        unsupported(sourceFormat, target.format);
    }
    Resource::ShaderResource shaders;
    if (!shaders.shaderList)
        throw System::Exception::message(Place, "shader list not available.");

    uint32_t width = std::min(image.width, ResourceBuffer::MaxSide);
    uint32_t height = std::min(image.height, ResourceBuffer::MaxSide);
    if (target.width != width || target.height != height || !target.texture) {
        target.releaseResource();
        target.width = width;
        target.height = height;
        target.createTexture2D();
    }
    ResourceBuffer source(0, 0);
    source.uploadImage(image);
    shaders.shaderList->pixelShaders[shader].drawTexture(target, source);
}

std::shared_ptr<ImageBuffer> ResourceConvert::convert(RenderBuffer& source, uint32_t format)
{
    if (source.format != 10 || (format != 107 && format != 13))
        unsupported(source.format, format);
    // The colour tables come with the YUV conversion.
    unsupported(source.format, format);
}

} // namespace Media
