/*
 * Composites a second picture, chosen by the file item or a scene number, into the object's image.
 * preInputVideo asks for the picture early, filterVideo fetches it, turns the position and zoom
 * items into a scale and offset for the shader, and draws straight into the image it was given.
 * notifyEvent and updateItems keep the settings window in step with the chosen source.
 */
#include "effect/builtin/ImageComposite.h"

#include "effect/SharedLists.h"
#include "edit/UpdateSection.h"
#include "effect/EffectEvent.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "plugin/InputService.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/FileName.h"

#include <cmath>

namespace Effect {

namespace {

// The blend state of each mode in the shared list.
constexpr size_t ModeBlend[ImageComposite::ModeCount] = {0, 1, 15, 10, 8};
constexpr size_t SamplerClip = 0, SamplerLoop = 2;

std::wstring mediaFileFilter()
{
    auto* input = Plugin::InputService::instance();
    return input ? input->imageFilter() : std::wstring();
}

// An index above 0 counts as a match. Without an input service the answer is false, so updateItems
// then treats a chosen file as a moving picture and shows the loop check.
bool isStillImage(const std::wstring& path)
{
    auto* input = Plugin::InputService::instance();
    return input && System::FileName::findFilterIndex(input->imageFilter().c_str(), path) > 0;
}

} // namespace

const EffectItemSelect::SharedList& ImageComposite::modeList()
{
    return listOf(System::NameTable::imageComposite());
}

ImageComposite::CommonResource::CommonResource()
{
    ShaderFilter::load(composite, "ps_image_composite");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

ImageComposite::ImageComposite()
    : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"加工"), image(items, L"画像", mediaFileFilter())
{
    filterObject = 1;
    positionGroup = &position;
    image.notify = 1;
    // Sets the loop check's visibility for the initial state, before an item change can do so.
    updateItems();
}

void ImageComposite::preInputVideo(Render::RenderObjectContext& context) { image.preloadImage(context, loop.value); }

bool ImageComposite::notifyEvent(const EffectEvent& event)
{
    if (event.code != EffectEvent::ItemChanged)
        return false;
    // The event may come without an edit section; it still counts as handled, but no window is
    // rebuilt.
    if (event.edit) {
        event.edit->rebuildSettingWindows();
    }
    return true;
}

bool ImageComposite::canAcceptFile(EffectItem*, const std::wstring& path)
{
    return System::FileName::findFilterIndex(image.fileFilter.c_str(), path) > 0;
}

void ImageComposite::updateItems()
{
    // Looping in time means something only for a scene or a moving
    // picture.
    loop.shown = image.scene >= 0 || (!image.path.empty() && !isStillImage(image.path)) ? 1 : 0;
}

ImagePointer ImageComposite::filterVideo(Render::RenderObjectContext& context, ImagePointer d)
{
    // The negated test also turns away a NaN. It must come before the divisions by s below: a zoom
    // of 0 leaves the image untouched.
    const double s = ShaderFilter::clampedValue(zoom, context) * 0.01;
    if (!(s > 0) || (image.path.empty() && image.scene < 0) || ShaderFilter::isEmpty(d.get()) || !resource)
        return d;
    // mode.value indexes ModeBlend below, so a value outside the table must leave here.
    if (mode.value < 0 || mode.value >= ModeCount)
        return d;
    std::shared_ptr<Media::ResourceBuffer> source = image.getImage(context, loop.value);
    if (ShaderFilter::isEmpty(source.get()))
        return d;
    Resource::ShaderStateResource states;
    if (!states.blendStateList)
        return d;

    const double w = d->width, h = d->height;
    const double px = ShaderFilter::clampedValue(x, context), py = ShaderFilter::clampedValue(y, context);
    // Maps object pixels back to source pixels as pixel * scale + offset, with both centres
    // aligned before the move. For an object 200 wide, a source 100 wide, x = 10 and zoom 200:
    // scale is 0.5 and offset 50 - (100 + 10) / 2 = -5, so pixel 110 reads source pixel 50, the
    // source's centre.
    Constants constants{};
    constants.scale[0] = constants.scale[1] = float(1 / s);
    constants.offset[0] = float(source->width * 0.5 - (w * 0.5 + px) / s);
    constants.offset[1] = float(source->height * 0.5 - (h * 0.5 + py) / s);
    constants.type = mode.value;
    ShaderFilter::upload(resource->constantBuffer, &constants);
    ShaderFilter::bindPixelSampler(tile.value ? SamplerLoop : SamplerClip);
    // The target is d itself, so the caller gets back the same image with changed content. The
    // constants and the sampler have to be set before this draw.
    resource->composite.drawTextureWithConstants(
        *d, *source, resource->constantBuffer, (*states.blendStateList)[ModeBlend[mode.value]].createResource());
    return d;
}

} // namespace Effect
