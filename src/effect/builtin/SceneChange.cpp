/*
 * Draws a transition over a frame that already holds the after picture. preInputVideo first
 * renders the before picture into the context; controlVideo then copies it, gathers the item
 * values into Params and calls either the built-in function for the chosen kind or wipe. Because
 * the after picture exists only in the frame, transitions that clear or cover the frame take a
 * copy of it first. When something needed is absent, most paths simply return and leave the after
 * picture showing. The chosen kind also decides which items the settings window shows.
 */
#include "effect/builtin/SceneChange.h"

#include "system/ProgramTables.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectDefine.h"
#include "effect/EffectEvent.h"
#include "effect/EffectService.h"
#include "effect/ViewMatrix.h"
#include "effect/builtin/BlurFilter.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/ShaderFilter.h"
#include "effect/script/ScriptEffects.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "render/RenderObjectContext.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/Log.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Effect {

namespace {

using Render::RenderVideoWorker;

constexpr const char* Place = "Effect::SceneChange::controlVideo";
constexpr const char* WipePlace = "Effect::SceneChange::wipe";
// Source x (1 - factor) + target x factor.
constexpr size_t BlendMixByFactor = 21;
// Dual-source mixes by the second output's alpha.
constexpr size_t BlendKeepBySecondAlpha = 5, BlendTakeBySecondAlpha = 6;
constexpr float Black[4] = {0, 0, 0, 1}, White[4] = {1, 1, 1, 1}, Clear[4] = {0, 0, 0, 0};
// Full depth travel of the pictures in swap; shrinkTurn goes ZoomDepth times as far, to 8192.
constexpr float PlaneDepth = 1024;
constexpr float SwapSpread = 0.33f;
constexpr float ZoomDepth = 8;
constexpr float RadialAmount = 80;
constexpr float BlurSize = 400;
constexpr float Degree = ViewMatrix::DegreeToRadian;

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t roundAway(double v) { return int32_t(std::lround(v)); }

Resource::ResourceService* resources() { return System::Singleton<Resource::ResourceService>::instance(); }

// Throws instead of returning nothing, so the drawing helpers use the result unchecked.
Shader::ShaderList& sharedShaders()
{
    Resource::ShaderResource shaders;
    if (!shaders.shaderList)
        throw System::Exception::message(Place, "shader list not available.");
    return *shaders.shaderList;
}

std::shared_ptr<Platform::Gpu::BlendState> blendState(size_t index)
{
    Resource::ShaderStateResource states;
    if (!states.blendStateList)
        throw System::Exception::message(Place, "blend list not available.");
    return (*states.blendStateList)[index].createResource();
}

// Looks an effect up by name and returns its registered prototype, or null when there is no
// registry, no such name or the prototype is of another type. The registry keeps ownership, so
// callers must not delete it.
template <typename Prototype>
Prototype* registeredPrototype(const wchar_t* name)
{
    EffectService* registry = EffectService::getInstance();
    const EffectDefine* define = registry ? registry->findEffectIf(name) : nullptr;
    return define ? dynamic_cast<Prototype*>(define->prototype.get()) : nullptr;
}

} // namespace

// Built once, on the first call, so transitions registered later do not appear. A transition's
// value is its position plus BuiltinCount: position 2 gets 15, and controlVideo subtracts the 13
// again. If the resource service does not exist at that first call, the list holds the built-in
// kinds alone.
const EffectItemSelect::SharedList& SceneChange::kindList()
{
    static const std::unique_ptr<EffectItemSelect::SharedList> list = [] {
        auto made = std::make_unique<EffectItemSelect::SharedList>();
        for (int32_t i = 0; i < SceneChange::BuiltinCount; ++i)
            made->insert(i, System::ProgramTable::sceneChanges[size_t(i)].name);
        if (Resource::ResourceService* r = resources())
            for (size_t i = 0; i < r->transitions.size(); ++i)
                made->addText(SceneChange::BuiltinCount + int32_t(i), r->transitions[i].name);
        return made;
    }();
    return *list;
}

namespace {

// The render target view is created on first need, so a frame without one can be cleared too.
void clearFrame(Media::RenderBuffer& frame, const float color[4])
{
    if (!frame.renderTargetView)
        frame.createRenderTargetView();
    frame.Direct3D->context->clearRenderTargetView(frame.renderTargetView, color);
}

// The image over the frame, mixed by `factor`: image x (1 - factor) +
// frame x factor.
void mixOver(Media::RenderBuffer& frame, Media::ResourceBuffer& image, float factor)
{
    // All four channels get the same factor, so alpha mixes like colour: 0.25 leaves three
    // quarters image and one quarter frame.
    const float f[4] = {factor, factor, factor, factor};
    sharedShaders().pixelShaders[Shader::Copy].drawTextureBlendFactorToRenderBuffer(frame, image, f,
                                                                                 blendState(BlendMixByFactor));
}

// Replaces the frame's pixels with the image's.
void copyOver(Media::RenderBuffer& frame, Media::ResourceBuffer& image)
{
    sharedShaders().pixelShaders[Shader::Copy].drawTextureToRenderBuffer(frame, image);
}

// Must be taken before the frame is cleared or drawn over, since the after picture is nowhere
// else.
std::unique_ptr<Media::ResourceBuffer> copyOfFrame(Media::RenderBuffer& frame)
{
    return frame.createResourceBuffer(true);
}

// The image shifted by whole pixels onto the frame, unblended.
void drawShifted(SceneChange::Params& p, Media::ResourceBuffer& image, float dx, float dy)
{
    const int32_t offset[2] = {roundAway(dx), roundAway(dy)};
    Shader::ShaderList& list = sharedShaders();
    list.setConstants(offset, sizeof(offset));
    p.resource.offset.drawTextureWithConstantsToRenderBuffer(p.frame, image, list.constantBuffer);
}

// With invert the value runs from 1 down to 0. Together with leaveOrEnter this makes the after
// picture start fully displaced and come to rest at the end.
float reversed(const SceneChange::Params& p) { return p.invert ? 1 - p.progress : p.progress; }

// The upper limit is half the frame height whichever way the strips run: a frame 1080 high allows
// at most 540.
int32_t stripCount(const SceneChange::Params& p)
{
    const int32_t half = p.frame.height / 2;
    return p.divide > half ? half : std::max(p.divide, 1);
}

// The frame already holds the after picture, so progress 0 shows only the before picture and
// progress 1 leaves the frame as it was.
void crossFade(SceneChange::Params& p) { mixOver(p.frame, p.before, p.progress); }

// The first half fades the before picture into the colour, the second fades the colour into the
// after picture: progress 0.25 and 0.75 both give a factor of 0.5. In the second half the before
// buffer is itself overwritten with the colour, which is allowed because controlVideo made it as a
// private copy for this run.
void fadeThrough(SceneChange::Params& p, const float color[4])
{
    if (2 * p.progress < 1) {
        clearFrame(p.frame, color);
        mixOver(p.frame, p.before, 2 * p.progress);
    } else {
        p.before.clear(color);
        mixOver(p.frame, p.before, 2 * p.progress - 1);
    }
}

void blackOut(SceneChange::Params& p) { fadeThrough(p, Black); }
void whiteOut(SceneChange::Params& p) { fadeThrough(p, White); }

// Without "反転" the before picture leaves over the after picture; with
// it the after picture comes in over the before picture.
template <typename Draw>
void leaveOrEnter(SceneChange::Params& p, Draw&& draw)
{
    if (!p.invert) {
        draw(p.before);
        return;
    }
    // The order matters: the after picture is saved before the before picture replaces it in the
    // frame.
    auto after = copyOfFrame(p.frame);
    copyOver(p.frame, p.before);
    draw(*after);
}

void slice(SceneChange::Params& p)
{
    const int32_t d = int32_t(float(p.frame.width) * reversed(p));
    // These members go to the shader as raw bytes, so their order and types must match the
    // constants it declares. The same holds for the struct in randomLine.
    const struct {
        int32_t offsetX, offsetY, divide;
    } constants{p.vertical ? 0 : d, p.vertical ? d : 0, stripCount(p)};
    leaveOrEnter(p, [&](Media::ResourceBuffer& source) {
        Shader::ShaderList& list = sharedShaders();
        list.setConstants(&constants, sizeof(constants));
        p.resource.slice.drawTextureWithConstantsToRenderBuffer(p.frame, source, list.constantBuffer);
    });
}

void randomLine(SceneChange::Params& p)
{
    Resource::ResourceService* r = resources();
    if (!r)
        return;
    // Just one of the two divide counts is nonzero, and that picks the axis: divideX for vertical,
    // divideY otherwise. Invert plays no part here.
    const int32_t n = stripCount(p);
    const struct {
        float ratio;
        int32_t divideX, divideY;
    } constants{p.progress, p.vertical ? n : 0, p.vertical ? 0 : n};
    Shader::ShaderList& list = sharedShaders();
    list.setConstants(&constants, sizeof(constants));
    Media::ResourceBuffer& random = *r->permutationNoise.createResource();
    // Reads the random field as its second texture.
    auto& device = *p.frame.Direct3D->context;
    // The view is made on first use and stays with the noise buffer for later frames.
    if (!random.shaderResourceView)
        random.createShaderResourceView();
    device.setShaderResource(Platform::Gpu::ShaderStage::Pixel, 1, random.shaderResourceView);
    p.resource.randomLine.drawTextureWithConstantsToRenderBuffer(p.frame, p.before, list.constantBuffer);
    // Frees the slot so the noise texture does not stay bound for later draws.
    device.setShaderResource(Platform::Gpu::ShaderStage::Pixel, 1, nullptr);
}

void slide(SceneChange::Params& p)
{
    const float W = float(p.frame.width), H = float(p.frame.height);
    const float t = float(p.angle) * Degree, c = std::cos(t), s = std::sin(t);
    float dx, dy;
    // Finds the shift along the angle that just takes the picture out of the frame, through
    // whichever side it clears first. At 1920 x 1080, angle 0 gives (1920, 0) and 45 gives (1080,
    // 1080). Each branch divides by a cosine or sine that cannot be zero there, because the
    // comparison has already ruled that case out.
    if (std::fabs(H * c) > std::fabs(W * s)) {
        dx = c <= 0 ? -W : W;
        dy = W * s / std::fabs(c);
    } else {
        dx = H * c / std::fabs(s);
        dy = s <= 0 ? -H : H;
    }
    const float q = reversed(p);
    leaveOrEnter(p, [&](Media::ResourceBuffer& source) { drawShifted(p, source, dx * q, dy * q); });
}

void push(SceneChange::Params& p)
{
    // Both pictures move along this one vector and stay exactly one frame apart, so their edges
    // meet. At width 1920 and progress 0.25 the before picture is at 480 and the after picture at
    // -1440.
    float vx = p.vertical ? 0 : float(p.frame.width), vy = p.vertical ? -float(p.frame.height) : 0;
    if (p.invert) {
        vx = -vx;
        vy = -vy;
    }
    auto after = copyOfFrame(p.frame);
    clearFrame(p.frame, Clear);
    drawShifted(p, p.before, vx * p.progress, vy * p.progress);
    drawShifted(p, *after, vx * (p.progress - 1), vy * (p.progress - 1));
}

void swap(SceneChange::Params& p)
{
    // Over the transition the angle runs from 0 to 180 degrees. The sine moves the pictures apart
    // and back together, while the cosine trades their depths: the before picture goes from 0 to
    // 1024 and the after picture from 1024 to 0. Halfway both are at 512, each a third of a frame
    // off centre.
    const float a = p.progress * 180 * Degree, s = std::sin(a), c = std::cos(a);
    const float L = p.vertical ? float(p.frame.height) : float(p.frame.width);
    float vx = p.invert ? s : -s, vy = 0;
    if (p.vertical) {
        vx = 0;
        vy = p.invert ? -s : s;
    }
    auto after = copyOfFrame(p.frame);
    clearFrame(p.frame, Clear);
    OutputView afterView, beforeView;
    afterView.positionX = -vx * L * SwapSpread;
    afterView.positionY = -vy * L * SwapSpread;
    afterView.positionZ = (c + 1) * PlaneDepth * 0.5f;
    beforeView.positionX = vx * L * SwapSpread;
    beforeView.positionY = vy * L * SwapSpread;
    beforeView.positionZ = (1 - c) * PlaneDepth * 0.5f;
    // The nearer picture is drawn last.
    if (p.progress < 0.5f) {
        p.effect.drawTransitionImage(afterView, p.frame, after.get(), false);
        p.effect.drawTransitionImage(beforeView, p.frame, &p.before, false);
    } else {
        p.effect.drawTransitionImage(beforeView, p.frame, &p.before, false);
        p.effect.drawTransitionImage(afterView, p.frame, after.get(), false);
    }
}

void shrinkTurn(SceneChange::Params& p)
{
    const float q = reversed(p);
    OutputView view;
    // Depth and fading follow the square of q, so they start gently, while the turn is linear: q =
    // 0.5 gives depth 2048, 180 degrees and alpha 0.75.
    view.positionZ = q * q * PlaneDepth * ZoomDepth;
    view.rotationZ = q * 360;
    view.alpha = 1 - q * q;
    leaveOrEnter(p, [&](Media::ResourceBuffer& source) { p.effect.drawTransitionImage(view, p.frame, &source, true); });
}

void turn(SceneChange::Params& p)
{
    auto after = copyOfFrame(p.frame);
    clearFrame(p.frame, Clear);
    const float sign = p.invert ? -1.0f : 1.0f;
    const float angle = p.progress * 180;
    OutputView view;
    // A reference into the view, so setting it below turns the picture about the chosen axis.
    float& rotation = p.vertical ? view.rotationX : view.rotationY;
    if (p.progress < 0.5f) {
        rotation = angle * sign;
        p.effect.drawTransitionImage(view, p.frame, &p.before, true);
    } else {
        // The pictures change places at 90 degrees, when they are edge-on. Adding 180 makes the
        // after picture go on from 270 to 360 and end upright and unmirrored; progress 0.75 gives
        // 135 + 180 = 315.
        rotation = (angle + 180) * sign;
        p.effect.drawTransitionImage(view, p.frame, after.get(), true);
    }
}

void cube(SceneChange::Params& p)
{
    auto after = copyOfFrame(p.frame);
    clearFrame(p.frame, Clear);
    const float L = p.vertical ? float(p.frame.height) : float(p.frame.width);
    // Invert changes only the direction of the turn.
    const float k = p.invert ? -90.0f : 90.0f;
    auto face = [&](Media::ResourceBuffer& image, float angle) {
        OutputView view;
        // The turning centre lies half a side away from the picture, so two faces kept 90 degrees
        // apart meet at a common edge.
        view.positionZ = L / 2;
        view.centerZ = L / 2;
        (p.vertical ? view.rotationX : view.rotationY) = angle;
        p.effect.drawTransitionImage(view, p.frame, &image, true);
    };
    // The two angles differ by 90 degrees throughout: progress 0.25 puts the before face at 22.5
    // and the after face at -67.5. The face turned less is drawn last, so that it covers the
    // other.
    if (p.progress < 0.5f) {
        face(*after, (p.progress - 1) * k);
        face(p.before, p.progress * k);
    } else {
        face(p.before, p.progress * k);
        face(*after, (p.progress - 1) * k);
    }
}

// The picture of the nearer half (before, then after) through `filter`,
// copied over the frame.
template <typename Filter>
void throughFilter(SceneChange::Params& p, Filter&& filter)
{
    // Either way the filter gets a copy it may consume, and neither the before picture nor the
    // frame is used up.
    std::unique_ptr<Media::ResourceBuffer> source =
        p.progress < 0.5f ? p.before.clone() : copyOfFrame(p.frame);
    ImagePointer result = filter(std::move(source));
    // An empty result leaves the frame untouched, showing the after picture.
    if (!ShaderFilter::isEmpty(result.get()))
        copyOver(p.frame, *result);
}

void radialBlur(SceneChange::Params& p)
{
    // Rises from 0 to its peak at half time and falls back to 0: progress 0.25 gives 40 of 80. The
    // switch between pictures in throughFilter therefore falls where the blur is strongest.
    const float amount = (1 - std::fabs(2 * p.progress - 1)) * RadialAmount;
    BlurFilter* radial = registeredPrototype<BlurFilter>(BlurFilter::Name);
    if (!radial)
        return;
    throughFilter(p, [&](ImagePointer image) {
        float cx = 0, cy = 0;
        return radial->radialBlur(*image, cx, cy, amount, 0, 0, true);
    });
}

void blurred(SceneChange::Params& p)
{
    // The same rise and fall as in radialBlur, rounded to whole pixels: progress 0.25 gives 200.
    const int32_t size = roundAway((1 - std::fabs(2 * p.progress - 1)) * BlurSize);
    BokashiFilter* blur = registeredPrototype<BokashiFilter>(BokashiFilter::Name);
    if (!blur)
        return;
    throughFilter(p, [&](ImagePointer image) { return blur->blur(std::move(image), size, 0, BokashiFilter::KeepEdge); });
}

} // namespace

// Names, flags and runs are matched by index alone. This catches a differing count but not a
// differing order, so a new transition must take the same place in each.
static_assert(SceneChange::BuiltinCount == int32_t(System::ProgramTable::sceneChanges.size()));

// In the order of the scene-change table.
const SceneChange::Run SceneChange::runs[BuiltinCount] = {
    &crossFade, &blackOut, &whiteOut, &slice,  &randomLine, &slide,   &push,
    &swap,      &shrinkTurn, &turn,   &cube,   &radialBlur, &blurred,
};

// Slide and push share the offset shader. Transitions not served by these three draw with the
// shared shaders, the registered blur filters or drawTransitionImage.
SceneChange::CommonResource::CommonResource()
{
    ShaderFilter::load(slice, "ps_scene_slice");
    ShaderFilter::load(offset, "ps_scene_offset");
    ShaderFilter::load(randomLine, "ps_scene_random_line");
}

SceneChange::SceneChange() : SharedResourceEffectOf(Name, RoleControl, MediaVideo, MediaSceneChange, L"シーンチェンジ")
{
    filterObject = 1;
    kind.notify = 1;
    // Makes the shown items fit the default kind before any change event arrives.
    updateItems();
}

// Values outside the built-in range, negative ones included, get the wipe items, so the table is
// never read out of bounds.
uint32_t SceneChange::itemFlags(int32_t value)
{
    return value >= 0 && value < BuiltinCount ? System::ProgramTable::sceneChangeFlags(value) : WipeFlags;
}

// Hiding an item does not reset it: controlVideo still reads the values of hidden items into
// Params.
void SceneChange::updateItems()
{
    const uint32_t flags = itemFlags(kind.value);
    invert.shown = (flags & ShowInvert) ? 1 : 0;
    angle.shown = (flags & ShowAngle) ? 1 : 0;
    divide.shown = (flags & ShowDivide) ? 1 : 0;
    blur.shown = (flags & ShowBlur) ? 1 : 0;
    keepAspect.shown = (flags & ShowKeepAspect) ? 1 : 0;
    vertical.shown = (flags & ShowVertical) ? 1 : 0;
}

bool SceneChange::notifyEvent(const EffectEvent& event)
{
    if (event.code != EffectEvent::ItemChanged)
        return false;
    // The set of shown items depends on the kind, so open settings windows are rebuilt. Without an
    // edit section the event still counts as handled.
    if (event.edit) {
        event.edit->rebuildSettingWindows();
    }
    return true;
}

void SceneChange::preInputVideo(Render::RenderObjectContext& context)
{
    auto* render = System::Singleton<Render::RenderService>::instance();
    if (!render || !context.scene || !context.object)
        return;
    // The frame before the object's start, with layers only up to the one before this object's, so
    // the transition is not part of its own before picture. If an early return skips this,
    // controlVideo finds no buffer and warns.
    context.preInputBuffer =
        render->video.renderSceneFrame(*context.scene, context.object->start - 1, context.time, context.layer - 1);
}

void SceneChange::controlVideo(Render::RenderObjectContext& context)
{
    if (!context.preInputBuffer) {
        System::Log::warn(Place, "no before frame buffer");
        return;
    }
    auto* rendered = dynamic_cast<RenderVideoWorker::RenderingBuffer*>(context.preInputBuffer.get());
    if (!rendered) {
        System::Log::warn(Place, "invalid before frame buffer");
        return;
    }
    if (!context.view.frameSizeSource || !resource)
        return;
    // The section owns the frame; this object task is the only one drawing
    // into it while it runs.
    auto& frame = const_cast<Media::RenderBuffer&>(*context.view.frameSizeSource);
    if (!frame.texture || !rendered->buffer.texture)
        return;
    // A separate copy, so a transition may overwrite the before picture without touching the
    // rendered buffer.
    std::unique_ptr<Media::ResourceBuffer> before = rendered->buffer.createResourceBuffer(true);
    // The values must follow the member order of Params. The three integers and the three flags
    // each share a type, so a swap would compile unnoticed. Params holds references to locals and
    // is valid only during this call.
    Params params{*this,
                  *resource,
                  *before,
                  frame,
                  SceneChangeScript::progress(context),
                  roundAway(ShaderFilter::clampedValue(angle, context)),
                  roundAway(ShaderFilter::clampedValue(divide, context)),
                  roundAway(ShaderFilter::clampedValue(blur, context)),
                  vertical.value != 0,
                  invert.value != 0,
                  keepAspect.value != 0};
    // Kind 13 becomes wipe entry 0, kind 15 entry 2. A negative kind also goes to wipe, which
    // rejects the entry with a warning.
    if (kind.value >= 0 && kind.value < BuiltinCount)
        runs[kind.value](params);
    else
        wipe(params, kind.value - BuiltinCount);
}

void SceneChange::wipe(Params& p, int32_t entry)
{
    Resource::ResourceService* r = resources();
    std::unique_ptr<Media::ResourceBuffer> mask;
    // The mask is made at the frame's size for the current moment, so a new one is built for each
    // rendered frame.
    if (r && entry >= 0 && size_t(entry) < r->transitions.size())
        mask = r->transitions[size_t(entry)].createMaskImage(uint32_t(p.frame.width), uint32_t(p.frame.height),
                                                              reversed(p), p.blur, p.keepAspect);
    if (!mask) {
        System::Log::warn(WipePlace, "no scene change mask");
        return;
    }
    // Invert acts twice: reversed() runs the mask from its end to its start, and the blend swaps
    // the role of the mask's alpha. Both must change together, or the transition would begin with
    // the after picture.
    const size_t blend = p.invert ? BlendTakeBySecondAlpha : BlendKeepBySecondAlpha;
    sharedShaders().pixelShaders[Shader::CopyTwo].drawTwoTexturesToRenderBuffer(p.frame, p.before, *mask,
                                                                            blendState(blend));
}

} // namespace Effect
