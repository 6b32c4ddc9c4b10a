/*
 * Cuts parts out of an image by a rectangle, a sector or a straight line. The rectangle clip
 * copies what remains into a smaller image, or paints over the cut strips on a filter object, and
 * also offers draggable handles for its four sides. The sector and line clips work in place: they
 * turn their settings into shader constants, upload them, and draw a mask that is multiplied into
 * the image. Those constants live in the effect's common resource and are overwritten by each
 * call, so filling, uploading and drawing must stay together in that order. Transitions reach the
 * same two clips through function pointers that lead to the registered prototypes.
 */
#include "effect/builtin/ClipFilters.h"

#include "anchor/AnchorEvent.h"
#include "anchor/AnchorList.h"
#include "edit/Layer.h"
#include "edit/LayerObjectList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectService.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "resource/ResourceService.h"
#include "shader/StateList.h"
#include "system/Exception.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>

namespace Effect {

// Direct3D constant buffers are sized in multiples of 16 bytes. The reserved floats pad 40 bytes
// to 48 here and 24 to 32 below; a field added to either struct must keep such a multiple and
// match the shader's layout.
static_assert(sizeof(AngleClipFilter::CommonResource::Constants) == 48);
static_assert(sizeof(LineClipFilter::CommonResource::Constants) == 32);

namespace {

constexpr float DegreesToRadians = 0.017453292f;
// The registry's blend that multiplies colour and alpha of the image by the
// mask's alpha.
constexpr size_t BlendMask = 8;
// Soft edges wider than the largest image cannot show more.
constexpr int32_t MaxBlur = 2000;

// Replaces infinities and NaN, which would otherwise spread through the sine, cosine and offset
// arithmetic into the shader constants.
float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// The type text serves only the error message; the template argument selects the effect. A missing
// registry throws, so callers can use the reference without a test.
template <typename T>
T& registeredPrototype(const char* type)
{
    EffectService* registry = EffectService::getInstance();
    if (!registry)
        throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found", type);
    return registry->getDefaultEffect<T>();
}

// Plain function in the form the transition filters' pointer takes. It looks up the prototype at
// each call rather than keeping a reference, and rounds the blur because clip works with whole
// pixels.
void angleClipMask(Media::ResourceBuffer& mask, float start, float range, float centerX, float centerY, float blur,
                   bool centerOnStart)
{
    registeredPrototype<AngleClipFilter>("Effect::AngleClipFilter")
        .clip(mask, start, range, centerX, centerY, roundToInt(blur), centerOnStart);
}

// The width is rounded before clip chooses its shader, so a width that rounds to 0 selects the
// half-plane instead of a very thin band.
void lineClipMask(Media::ResourceBuffer& mask, float angle, float width, float centerX, float centerY, float blur)
{
    registeredPrototype<LineClipFilter>("Effect::LineClipFilter")
        .clip(mask, angle, roundToInt(width), centerX, centerY, roundToInt(blur));
}

// Null while there is no resource service. The install methods then leave the pointers untouched,
// so they have to run after the service exists to have an effect.
Resource::TransitionFilters* transitionFilters()
{
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    return resources ? &resources->transitions.filters : nullptr;
}

} // namespace

// ---- "クリッピング"

ClipFilter::ClipFilter() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"クリッピング")
{
    filterObject = 1;
}

ImagePointer ClipFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    const int32_t t = ShaderFilter::clampedInt(top, context), b = ShaderFilter::clampedInt(bottom, context);
    const int32_t l = ShaderFilter::clampedInt(left, context), r = ShaderFilter::clampedInt(right, context);
    // With nothing to cut, the same image is handed back without a copy, and the view centre stays
    // put.
    if (t == 0 && b == 0 && l == 0 && r == 0)
        return image;
    const int32_t W = int32_t(image->width), H = int32_t(image->height);
    // Either size can be zero or negative when opposite cuts meet: a width of 100 with left 60 and
    // right 50 gives -10. Both paths below test for this before using the sizes.
    const int32_t w = W - l - r, h = H - t - b;

    if (ShaderFilter::isFilterObject(context)) {
        // The frame keeps its size; the cut strips show the background.
        std::array<float, 4> color{};
        if (context.scene)
            color = context.scene->background;
        // The colour is multiplied by its alpha, so the fill is premultiplied: (1, 0.5, 0, 0.5)
        // becomes (0.5, 0.25, 0, 0.5). Without a scene the fill is all zero, which is transparent.
        const float fill[4] = {color[0] * color[3], color[1] * color[3], color[2] * color[3], color[3]};
        // The strips cover the whole frame, so it is cleared at once. This also keeps edges such
        // as W - r from becoming negative further down.
        if (w < 1 || h < 1) {
            image->clear(fill);
            return image;
        }
        // The four strips overlap in the corners, which does not show because they are cleared to
        // the same value rather than blended.
        image->clearRect(fill, 0, 0, l, H);
        image->clearRect(fill, 0, 0, W, t);
        image->clearRect(fill, W - r, 0, W, H);
        image->clearRect(fill, 0, H - b, W, H);
        return image;
    }

    // Nothing remains, and a null image says so; whatever runs after this filter has to accept
    // null.
    if (w < 1 || h < 1)
        return nullptr;
    ImagePointer output = ShaderFilter::newImage(uint32_t(w), uint32_t(h));
    output->copyRegion(*image, uint32_t(l), uint32_t(t), uint32_t(w), uint32_t(h));
    // The middle of the remainder differs from the old middle by half the difference of the cuts.
    // With left 100 and right 0 it lies 50 pixels further right, so centerX drops by 50 and the
    // visible part keeps its place.
    if (!moveCenter.value) {
        context.view.centerX -= float(l - r) * 0.5f;
        context.view.centerY -= float(t - b) * 0.5f;
    }
    return output;
}

namespace {

// Whether a context shows the handles of an effect: the scene's focus
// object, neither the effect nor its layer locked, and the effect one of the
// object's own. Gives the effect's shared reference.
std::shared_ptr<EffectBase> anchorOwner(const Render::RenderObjectContext& context, const EffectBase& effect)
{
    // The test of the anchor list also covers outputAnchor, which dereferences it once an owner
    // has been returned.
    if (!context.anchors || !context.object || !context.scene || effect.locked)
        return nullptr;
    if (context.scene->focusObject != context.object)
        return nullptr;
    const auto& slot = context.scene->getLayer(context.object->layer);
    if (slot.layer && slot.layer->lock)
        return nullptr;
    // The effect is known only by address here, so the object's list is searched for the shared
    // pointer that goes with it. An effect that is not in that list gets no handles.
    for (const auto& own : context.object->effects)
        if (own.get() == &effect)
            return own;
    return nullptr;
}

// The value point a handle of an item edits at the context's time, or false
// when the handle is not offered: a moving item offers its handles only on
// its value points. The end frame edits the last point; a time inside a
// section edits every point (the item does not move there).
bool anchorTarget(const Render::RenderObjectContext& context, const EffectItemNumber& item, int32_t& target)
{
    if (!item.isAtEditablePoint(context))
        return false;
    // The end frame is tested first, so it picks the last point whatever the section time says.
    // After that, a time other than exactly 0 means the frame lies inside a section.
    if (context.object && context.frame == context.object->end)
        target = context.sectionTime.count;
    else if (context.sectionTime.time != 0.0)
        target = EffectItemNumber::AllPoints;
    else
        target = context.sectionTime.index;
    return true;
}

} // namespace

void ClipFilter::outputAnchor(Render::RenderObjectContext& context, int32_t width, int32_t height)
{
    const std::shared_ptr<EffectBase> self = anchorOwner(context, *this);
    if (!self)
        return;
    const Matrix4 matrix = AnchorEffectBase::getObjectMatrix(context.getOutputView());
    // Handle positions are measured from the image centre with y pointing down. A 200 by 100 image
    // has its left handle at (-100, 0) and its top handle at (0, -50).
    const float w = float(width) * 0.5f, h = float(height) * 0.5f;
    struct Side {
        EffectItemNumber& item;
        uint32_t flag;
        float x, y;
    };
    std::array<Side, 4> sides{{{left, FlagLeft, -w, 0}, {top, FlagTop, 0, -h}, {right, FlagRight, w, 0},
                               {bottom, FlagBottom, 0, h}}};
    // The frame keeps its full size on a filter object, so the handles move inward by the cuts:
    // with a width of 200 and left 30, the left handle sits at -70. A cropped image needs no such
    // shift, as its edges already are the cut lines.
    if (ShaderFilter::isFilterObject(context)) {
        // The cut lines of the frame, where the strips end.
        sides[0].x += float(ShaderFilter::clampedInt(left, context));
        sides[1].y += float(ShaderFilter::clampedInt(top, context));
        sides[2].x -= float(ShaderFilter::clampedInt(right, context));
        sides[3].y -= float(ShaderFilter::clampedInt(bottom, context));
    }
    for (const Side& side : sides) {
        int32_t target = 0;
        if (!anchorTarget(context, side.item, target))
            continue;
        Anchor::AnchorItem& item =
            Anchor::pushPointAnchor7(*context.anchors, context.object, self, target, side.x, side.y, 0, matrix,
                                     side.flag);
        // Position and current position start out equal, so no movement is recorded yet. The
        // matrix is the one that placed the handle, and a drag needs it to turn pointer movement
        // back into image coordinates.
        item.matrix = matrix;
        item.position = {side.x, side.y, 0, 1};
        item.currentPosition = item.position;
    }
}

// Handles drag steps only. The pointer is projected back into the object's coordinates, and its
// distance from the last accepted position is added to the side named by the handle's flag.
bool ClipFilter::anchorEvent(Anchor::AnchorEvent& event)
{
    if (event.mode != Anchor::AnchorEvent::ModeDrag)
        return false;
    const AnchorEffectBase::Vector4 moved =
        AnchorEffectBase::unprojectMoveDelta(event, event.position, event.matrix, event.lastX, event.lastY);
    const float dx = moved[0] - event.currentPosition[0];
    const float dy = moved[1] - event.currentPosition[1];
    // Value points between the first and the last one: three sections have two. Without an object
    // there are none.
    const int32_t middlePoints = event.object ? event.object->sectionCount() - 1 : 0;
    struct Side {
        uint32_t flag;
        EffectItemNumber& item;
        float amount;
    };
    // Pulling a side inward cuts more of it away.
    const std::array<Side, 4> sides{
        {{FlagLeft, left, dx}, {FlagRight, right, -dx}, {FlagTop, top, dy}, {FlagBottom, bottom, -dy}}};
    bool changed = false;
    // The flags are tested as bits, so an event carrying several of them moves several sides.
    // Dragging the right handle 10 to the left gives dx = -10 and an amount of 10, which cuts 10
    // more. The |= still calls applyAtTarget after an earlier side has changed.
    for (const Side& side : sides)
        if ((event.flags & side.flag) && side.amount != 0.0f)
            changed |= side.item.applyAtTarget(event.targetId, middlePoints, side.amount, true);
    // A step too small to change a value is kept for the next one.
    if (changed)
        event.currentPosition = moved;
    // The drag counts as handled even when no value changed, since the leftover movement is
    // waiting for the next step.
    return true;
}

// ---- "扇クリッピング"

AngleClipFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    ShaderFilter::load(narrowShader, "ps_angle_clip_narrow");
    ShaderFilter::load(wideShader, "ps_angle_clip_wide");
}

AngleClipFilter::AngleClipFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"クリッピング")
{
    filterObject = 1;
    // Gives the anchor base class the X and Y pair that stands for the clip's centre. The pointer
    // leads to a member of this same effect.
    positionGroup = &center;
}

void AngleClipFilter::installTransitionClip()
{
    if (auto* filters = transitionFilters())
        filters->angleClip = &angleClipMask;
}

void AngleClipFilter::clip(Media::ResourceBuffer& image, float start, float range, float centerX, float centerY,
                           int32_t blur, bool centerOnStart)
{
    if (ShaderFilter::isEmpty(&image))
        return;
    start = finiteOr(start, 0.0f);
    range = finiteOr(range, 0.0f);
    // Moves the start back by half the range: start 0 with range 90 covers -45 to 45. A negative
    // range is centred on the opposite side instead: start 0 with range -90 becomes 225 here and
    // covers 135 to 225 after the next step.
    if (centerOnStart) {
        if (range < 0)
            start += 180.0f;
        start -= range * 0.5f;
    }
    // Turns a negative range into a positive one over the same sector: start 0 with range -90
    // becomes start -90 with range 90. The code below relies on a range that is not negative.
    if (range < 0) {
        start += range;
        range = -range;
    }
    if (range <= 0)
        return;
    // A full turn leaves no edge to draw, so the image is simply cleared. This case and the empty
    // range return before the resource is needed.
    if (range >= 360.0f) {
        const float transparent[4] = {0, 0, 0, 0};
        image.clear(transparent);
        return;
    }
    if (!resource)
        throw System::Exception::message("Effect::AngleClipFilter::clip", "common resource not created.");

    CommonResource& shared = *resource;
    // Gives (0, 1) for 0 degrees and (-1, 0) for 90. For start 0 and range 90 the three vectors
    // below are S = (0, 1), E = (1, 0) and L = about (0.71, 0.71), the last taken from the middle
    // of the sector.
    auto direction = [](float degrees, float (&out)[2]) {
        const float a = degrees * DegreesToRadians;
        out[0] = -std::sin(a);
        out[1] = std::cos(a);
    };
    auto& c = shared.constants;
    // Minus the clip centre as measured from the image's top left corner: a width of 200 with
    // centerX 10 gives -110.
    c.offset[0] = -(float(image.width) * 0.5f + finiteOr(centerX, 0.0f));
    c.offset[1] = -(float(image.height) * 0.5f + finiteOr(centerY, 0.0f));
    direction(start, c.directionS);
    direction(start + range + 180.0f, c.directionE);
    direction((2.0f * start + range) * 0.5f - 90.0f, c.directionL);
    // Half the width of the soft edge. The added 1 keeps it above zero: blur 0 gives 0.5 and blur
    // 1 gives 1.
    const float f = float(std::clamp(blur, 0, MaxBlur) + 1) * 0.5f;
    // Peaks at 2 for a half turn and falls to 0 at 90 and 270 degrees and beyond. With blur 1,
    // range 180 gives a limit of (2 + 0.5 + 1) * 1 = 3.5, and range 90 gives about 1.35.
    const float a = std::max(90.0f - std::abs(range - 180.0f), 0.0f) / 45.0f;
    c.range = f;
    c.limit = (a + 0.5f * std::sin(range * 0.5f * DegreesToRadians) + 1.0f) * f;
    ShaderFilter::upload(shared.constantBuffer, &c);
    // Exactly 180 degrees goes to the wide shader. The blend then multiplies the image's colour
    // and alpha by the mask, which is why the image can be drawn onto directly.
    Media::PixelShader& shader = range < 180.0f ? shared.narrowShader : shared.wideShader;
    shader.drawWithConstants(image, shared.constantBuffer, (*shared.blendStateList)[BlendMask].createResource());
}

ImagePointer AngleClipFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    // The settings are read at the context's time and handed to clip, which edits the image in
    // place, so the pointer that came in is also the one returned.
    clip(*image, float(ShaderFilter::clampedValue(startAngle, context)),
         float(ShaderFilter::clampedValue(rangeAngle, context)), float(ShaderFilter::clampedValue(centerX, context)),
         float(ShaderFilter::clampedValue(centerY, context)), ShaderFilter::clampedInt(blur, context),
         centerOnStart.value != 0);
    return image;
}

// ---- "斜めクリッピング"

LineClipFilter::CommonResource::CommonResource()
{
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
    ShaderFilter::load(sideShader, "ps_line_clip_side");
    ShaderFilter::load(bandShader, "ps_line_clip_band");
}

LineClipFilter::LineClipFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"クリッピング")
{
    filterObject = 1;
    positionGroup = &center;
}

void LineClipFilter::installTransitionClip()
{
    // Stores a plain function pointer, so nothing of an individual effect has to stay alive for
    // it; the prototype is looked up when the mask is drawn.
    if (auto* filters = transitionFilters())
        filters->lineClip = &lineClipMask;
}

void LineClipFilter::clip(Media::ResourceBuffer& image, float angle, int32_t bandWidth, float centerX, float centerY,
                          int32_t blur)
{
    if (ShaderFilter::isEmpty(&image))
        return;
    // Every image that is not empty gets a drawing pass here, so the resource is required whatever
    // the settings are, unlike in the sector clip with its early returns.
    if (!resource)
        throw System::Exception::message("Effect::LineClipFilter::clip", "common resource not created.");
    CommonResource& shared = *resource;
    const float theta = finiteOr(angle, 0.0f) * DegreesToRadians;
    auto& c = shared.constants;
    c.offset[0] = -(float(image.width) * 0.5f + finiteOr(centerX, 0.0f));
    c.offset[1] = -(float(image.height) * 0.5f + finiteOr(centerY, 0.0f));
    // Unit vector across the line, with y pointing down: 0 degrees gives (0, -1), which is up, and
    // 90 degrees gives (1, 0), which is right.
    c.direction[0] = std::sin(theta);
    c.direction[1] = -std::cos(theta);
    // Width of the soft edge, from 1 for blur 0 up to 2001. The added 1 keeps it from becoming
    // zero.
    c.length = float(std::clamp(blur, 0, MaxBlur) + 1);
    // Half the band width with its sign kept, because the sign separates a kept band from a cut
    // one: 100 gives 50 and -100 gives -50.
    c.range = float(bandWidth) * 0.5f;
    ShaderFilter::upload(shared.constantBuffer, &c);
    // Only a width of exactly 0 selects the half-plane; negative widths go to the band shader too.
    Media::PixelShader& shader = bandWidth == 0 ? shared.sideShader : shared.bandShader;
    shader.drawWithConstants(image, shared.constantBuffer, (*shared.blendStateList)[BlendMask].createResource());
}

ImagePointer LineClipFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (ShaderFilter::isEmpty(image.get()))
        return image;
    // As in the sector filter, clip changes the image itself and the same pointer goes back. A
    // width that animates through 0 switches to the half-plane at that moment.
    clip(*image, float(ShaderFilter::clampedValue(angle, context)), ShaderFilter::clampedInt(width, context),
         float(ShaderFilter::clampedValue(centerX, context)), float(ShaderFilter::clampedValue(centerY, context)),
         ShaderFilter::clampedInt(blur, context));
    return image;
}

} // namespace Effect
