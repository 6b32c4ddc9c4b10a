/*
 * Runs one same-size shader pass whose only parameter is the chosen method, sent through the
 * shader list's constant buffer instead of a block of its own.
 */
#include "effect/builtin/DeinterlaceFilter.h"

#include "effect/builtin/ShaderFilter.h"
#include "media/ResourceBuffer.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"

#include <cstdint>

namespace Effect {

DeinterlaceFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(shader, "ps_deinterlace");
}

DeinterlaceFilter::DeinterlaceFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"加工")
{
    filterObject = 1;
}

ImagePointer DeinterlaceFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    // Both the resource and the shader list it inherits are needed, and either may be null.
    if (!resource || !resource->shaderList)
        throw System::Exception::message("Effect::DeinterlaceFilter::filterVideo", "common resource not created.");
    Shader::ShaderList& shaders = *resource->shaderList;
    const int32_t type = method.value;
    // The block belongs to the shader list, not to this filter, so it must be written before each
    // draw.
    shaders.setConstants(&type, sizeof(type));
    ImagePointer output = ShaderFilter::newImage(image->width, image->height);
    resource->shader.drawTextureWithConstants(*output, *image, shaders.constantBuffer);
    return output;
}

} // namespace Effect
