/*
 * Turns the settings of the camera-control effects into state the frame is rendered with. The two
 * light effects build a light record at the context's time and append it to the target frame's
 * light list before the governed objects are drawn, keeping the list of shadow maps as long as the
 * list of lights. Bloom runs on the lit picture afterwards: it blurs a working buffer in growing
 * steps and adds the result to the same target after each step. The material effect just leaves a
 * gloss factor in the view. Lights and bloom reach the frame through the view's frame pointer and
 * do nothing when it is null.
 */
#include "effect/builtin/CameraLights.h"

#include "edit/UpdateSection.h"
#include "effect/EffectEvent.h"
#include "effect/ViewMatrix.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

constexpr const wchar_t* Category = L"カメラ制御";
constexpr float PercentToFactor = 0.01f;
constexpr uint8_t LightAmbient = 0, LightDirectional = 1, LightShadowed = 2;
// Source x blend factor added to the target's colour.
constexpr size_t BlendAddByFactor = 14;
// Each bloom layer adds spread x strength / this of the blurred image.
constexpr float BloomDivisor = 800;

float valueAt(const EffectItemNumber& item, const Render::RenderObjectContext& context)
{
    return float(ShaderFilter::clampedValue(item, context));
}

// The frame the camera draws into: the section owns it, and the object
// task running the camera's passes is the only one touching it.
Media::RenderBuffer* cameraTarget(const Render::RenderObjectContext& context)
{
    // The view holds the frame as const, but the callers add lights to it and draw into it. The
    // result can be null, so each caller tests it first.
    return const_cast<Media::RenderBuffer*>(context.view.frameSizeSource);
}

// Without a target the light is dropped silently. The shadow list is only ever grown here: with
// two entries and a third light it becomes three, and entries already present keep their index.
void addLight(Render::RenderObjectContext& context, const Media::LightRecord& light)
{
    Media::RenderBuffer* target = cameraTarget(context);
    if (!target)
        return;
    target->lights.push_back(light);
    // The shadow maps run parallel to the lights; an entry stays empty
    // until a shadow is drawn into it.
    if (target->shadowBuffers.size() < target->lights.size())
        target->shadowBuffers.resize(target->lights.size());
}

} // namespace

// ---------------------------------------------------------------- directional

CameraLight::CameraLight() : EffectOf(Name, RoleFilter, MediaCamera, MediaCamera, Category)
{
    // Goes with notifyEvent and updateItems below: this checkbox decides whether the shadow range
    // is shown.
    castShadow.notify = 1;
}

// Latitude and longitude give a point on the unit sphere, and roll then turns its x and y about
// the z axis. All zero gives (0, 0, -1), longitude 90 gives (1, 0, 0), and latitude 90 gives (0,
// -1, 0). Longitude 90 with roll 90 gives (0, 1, 0).
std::array<float, 3> CameraLight::direction(float latitude, float longitude, float roll)
{
    const float f = latitude * ViewMatrix::DegreeToRadian, l = longitude * ViewMatrix::DegreeToRadian,
                t = roll * ViewMatrix::DegreeToRadian;
    std::array<float, 3> d{std::cos(f) * std::sin(l) * std::cos(t) + std::sin(f) * std::sin(t),
                           std::cos(f) * std::sin(l) * std::sin(t) - std::sin(f) * std::cos(t),
                           -std::cos(f) * std::cos(l)};
    // The formula already has length 1 apart from rounding, so the division only removes the
    // rounding error. The test keeps it from dividing by zero.
    const float n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (n > 0)
        for (float& v : d)
            v /= n;
    return d;
}

Media::LightRecord CameraLight::makeRecord(const Render::RenderObjectContext& context) const
{
    // Brightness 50 gives b = 0.5, which halves the colour and leaves 0.5 in the fourth component.
    // Brightness 150 scales the colour by 1.5, and the fourth component stops at 0 instead of
    // going negative.
    Media::LightRecord light;
    const float b = valueAt(brightness, context) * PercentToFactor;
    const std::array<float, 4> rgb = color.getColor(&context);
    const std::array<float, 3> d =
        direction(valueAt(latitude, context), valueAt(longitude, context), valueAt(roll, context));
    // The range is a plain integer read without the context, so it does not change over time. It
    // is held to the item's own limits here: a stored 500 counts as 1000.
    const float range = float(std::clamp(shadowRange.value, shadowRange.minimum, shadowRange.maximum));
    light.type = castShadow.value ? LightShadowed : LightDirectional;
    for (int i = 0; i < 3; ++i) {
        // For this kind of light the position field carries the unit direction from direction(),
        // not a point in the scene.
        light.position[i] = d[size_t(i)];
        light.color[i] = rgb[size_t(i)] * b;
    }
    light.color[3] = std::max(0.0f, 1.0f - b);
    light.range = range;
    light.depth = range;
    return light;
}

void CameraLight::preInputVideo(Render::RenderObjectContext& context) { addLight(context, makeRecord(context)); }

// Only item changes are handled. They are reported as handled even when the event brings no edit
// to rebuild the windows with.
bool CameraLight::notifyEvent(const EffectEvent& event)
{
    if (event.code != EffectEvent::ItemChanged)
        return false;
    // The settings window rebuilds the blocks, so the shadow range
    // appears or goes at once.
    if (event.edit) {
        event.edit->rebuildSettingWindows();
    }
    return true;
}

void CameraLight::updateItems() { shadowRange.shown = castShadow.value ? 1 : 0; }

// ---------------------------------------------------------------- ambient

CameraLightAmbient::CameraLightAmbient() : EffectOf(Name, RoleFilter, MediaCamera, MediaCamera, Category) {}

// Only type and colour are filled in, as this light has no direction and no shadow. The other
// fields stay as the record's construction leaves them.
Media::LightRecord CameraLightAmbient::makeRecord(const Render::RenderObjectContext& context) const
{
    Media::LightRecord light;
    const float b = valueAt(brightness, context) * PercentToFactor;
    const std::array<float, 4> rgb = color.getColor(&context);
    light.type = LightAmbient;
    for (int i = 0; i < 3; ++i)
        light.color[i] = rgb[size_t(i)] * b;
    return light;
}

void CameraLightAmbient::preInputVideo(Render::RenderObjectContext& context)
{
    addLight(context, makeRecord(context));
}

// ---------------------------------------------------------------- bloom

CameraLightBloom::CommonResource::CommonResource()
{
    ShaderFilter::load(horizontal, "ps_light_bloom_horizontal");
    ShaderFilter::load(vertical, "ps_light_bloom_vertical");
    // Holds one Constants block. The blur in controlVideo fills it before it draws, so no starting
    // contents are given.
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

CameraLightBloom::CameraLightBloom() : SharedResourceEffectOf(Name, RoleFilter, MediaCamera, MediaCamera, Category) {}

// Integer division rounds down: 400 gives 25, 50, 100 and 200, while 10 gives 0, 1, 2 and 5. The
// caller has to cope with a radius of 0.
std::array<int32_t, 4> CameraLightBloom::radii(int32_t r) { return {r / 16, r / 8, r / 4, r / 2}; }

void CameraLightBloom::controlVideo(Render::RenderObjectContext& context)
{
    const float s = valueAt(strength, context) * PercentToFactor;
    const int32_t r = ShaderFilter::clampedInt(spread, context);
    Media::RenderBuffer* target = cameraTarget(context);
    // Written as a negated comparison so that a strength that is not a number also ends here,
    // along with zero strength or spread and a missing target or resource.
    if (!(s > 0) || r <= 0 || !target || !target->texture || !resource)
        return;
    Resource::ShaderResource shaders;
    Resource::ShaderStateResource states;
    if (!shaders.shaderList || !states.blendStateList)
        throw System::Exception::message("Effect::CameraLightBloom::controlVideo", "shader list not available.");

    // A is read before anything here draws into it, so it has to come with the target's picture. B
    // is scratch space of the same size that takes the horizontal pass.
    std::unique_ptr<Media::ResourceBuffer> a = target->createResourceBuffer(true);
    ImagePointer b = ShaderFilter::newImage(uint32_t(target->width), uint32_t(target->height));
    // Spread 400 at strength 100 gives 400 * 1 / 800 = 0.5, so each of the four additions brings
    // in half of the blurred picture. The factor can exceed 1 at high settings.
    const float v = float(r) * s / BloomDivisor;
    const float factor[4] = {v, v, v, v};
    const auto& blend = (*states.blendStateList)[BlendAddByFactor].createResource();
    // The horizontal pass goes from A to B and the vertical pass from B back to A, so A holds the
    // finished blur and the next call builds on it. A radius of 0 leaves A as it is.
    auto blur = [&](int32_t radius) {
        if (radius <= 0)
            return;
        // The second value is the weight of one sample among the 2 * radius + 1 that reach from
        // -radius to +radius: radius 25 gives 1/51.
        const Constants constants{radius, 1.0f / float(2 * radius + 1), {0, 0}};
        ShaderFilter::upload(resource->constantBuffer, &constants);
        resource->horizontal.drawTextureWithConstants(*b, *a, resource->constantBuffer);
        resource->vertical.drawTextureWithConstants(*a, *b, resource->constantBuffer);
    };
    // The blurs pile up in A, so each addition is wider than the last;
    // the narrowest is blurred twice.
    const std::array<int32_t, 4> steps = radii(r);
    blur(steps[0]);
    // The addition happens even when the radius is 0 and blur did nothing. With a spread of 10,
    // the first layer added is therefore the unblurred picture.
    for (int32_t radius : steps) {
        blur(radius);
        shaders.shaderList->pixelShaders[Shader::Copy].drawTextureBlendFactorToRenderBuffer(*target, *a, factor, blend);
    }
}

// ---------------------------------------------------------------- material

MaterialSetting::MaterialSetting() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, Category) {}

ImagePointer MaterialSetting::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    // Passed on through the view as a factor, so 70 becomes 0.7. The image itself is not looked at
    // and may be null.
    context.view.gloss = valueAt(gloss, context) * PercentToFactor;
    return image;
}

} // namespace Effect
