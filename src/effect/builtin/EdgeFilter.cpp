/*
 * Draws the edges of an image in one colour with one of three pixel shaders, chosen by two checks.
 * The shaders and the constant buffer sit in a common resource, so each call fills the constants
 * anew before it draws. The event handler keeps the two checks from being on together, which is
 * what makes the choice of shader plain to the user.
 */
#include "effect/builtin/EdgeFilter.h"

#include "edit/UpdateSection.h"
#include "effect/EffectEvent.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "system/Exception.h"

namespace Effect {

// Direct3D takes constant buffers in multiples of 16 bytes; the two reserved floats fill the
// second 16.
static_assert(sizeof(EdgeFilter::CommonResource::Constants) == 32);

EdgeFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(shaders[ColorEdges], "ps_edge_color");
    ShaderFilter::load(shaders[LumaEdges], "ps_edge_luma");
    ShaderFilter::load(shaders[AlphaEdges], "ps_edge_alpha");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

EdgeFilter::EdgeFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"抽出")
{
    filterObject = 1;
    // The two checks exclude each other: a change is reported.
    lumaEdges.notify = alphaEdges.notify = 1;
}

bool EdgeFilter::notifyEvent(const EffectEvent& event)
{
    if (event.code != EffectEvent::ItemChanged)
        return false;
    // With at most one check on there is no conflict. Both may be off, which selects the colour
    // edges.
    if (!lumaEdges.value || !alphaEdges.value)
        return true;
    // The check that was just switched on wins, so the event's item decides which one is cleared.
    const EffectItem* changed = event.getItem();
    if (changed == &lumaEdges)
        alphaEdges.value = 0;
    else if (changed == &alphaEdges)
        lumaEdges.value = 0;
    else
        return true;
    // The other check's row shows its new state.
    if (event.edit)
        event.edit->refreshSetting = event.edit->refreshColorSetting = true;
    return true;
}

ImagePointer EdgeFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    if (!resource)
        throw System::Exception::message("Effect::EdgeFilter::filterVideo", "common resource not created.");
    // Should both checks be on here all the same, luma takes precedence.
    const Mode mode = lumaEdges.value ? LumaEdges : alphaEdges.value ? AlphaEdges : ColorEdges;
    const auto rgb = color.getColor(&context);
    auto& c = resource->constants;
    // Percentages become factors: strength 100 gives 1.0 and 1000 gives 10.0, while the threshold
    // runs from -1.0 to 1.0.
    c = {{rgb[0], rgb[1], rgb[2], 1.0f},
         float(ShaderFilter::clampedValue(threshold, context) * 0.01),
         float(ShaderFilter::clampedValue(strength, context) * 0.01),
         {0, 0}};
    ShaderFilter::upload(resource->constantBuffer, &c);
    ImagePointer output = ShaderFilter::newImage(image->width, image->height);
    resource->shaders[size_t(mode)].drawTextureWithConstants(*output, *image, resource->constantBuffer);
    return output;
}

} // namespace Effect
