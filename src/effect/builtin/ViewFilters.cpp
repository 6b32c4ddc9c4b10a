/*
 * Changes how an object is placed and shown without touching its pixels: the filters write to the
 * context's view and hand back the image they were given. Fading scales the alpha and shaking adds
 * to the position, so both build on what is already in the view, while the camera options replace
 * it. Fade and shake are worked out afresh from the context's time and the object's span, so
 * frames can be rendered in any order.
 */
#include "effect/builtin/ViewFilters.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "system/HashRandom.h"

#include <algorithm>
#include <cmath>

namespace Effect {

// ---- "フェード"

FadeFilter::FadeFilter() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"切り替え効果") {}

float FadeFilter::fadeFactor(const Render::RenderObjectContext& context, float fadeIn, float fadeOut)
{
    if (!context.object || !context.scene || context.scene->videoRate <= 0)
        return 1.0f;
    // Seconds per frame.
    const double q = double(context.scene->videoScale) / double(context.scene->videoRate);
    const double start = context.object->start, end = context.object->end;
    // The frame offset delays the fade-in only; the fade-out is measured from the object's end
    // without it. At 30 frames a second, 6 frames after the start is 0.2 seconds, which gives 0.4
    // in a fade-in of 0.5 seconds.
    const double elapsed = (context.time - start - context.frameOffset) * q;
    const double remaining = (end - start) * q - (context.time - start) * q;
    double a = 1.0;
    if (fadeIn > 0 && elapsed < fadeIn)
        a = std::clamp(elapsed / fadeIn, 0.0, 1.0);
    // Where both fades overlap, the smaller factor wins; they are not multiplied.
    if (fadeOut > 0 && remaining < fadeOut)
        a = std::min(a, std::clamp(remaining / fadeOut, 0.0, 1.0));
    return float(a);
}

ImagePointer FadeFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    context.view.alpha *= fadeFactor(context, float(ShaderFilter::clampedValue(fadeIn, context)),
                                     float(ShaderFilter::clampedValue(fadeOut, context)));
    return image;
}

// ---- "カメラ制御オプション"

CameraOption::CameraOption() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"カメラ制御") {}

ImagePointer CameraOption::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    // Assigned, not combined, so a later filter of this kind overrides an earlier one.
    context.view.hideBackFaces = hideBackFaces.value ? 1 : 0;
    context.view.orientation = orientation.value;
    return image;
}

// ---- "振動"

QuakeFilter::QuakeFilter() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"アニメーション効果") {}

std::array<double, 3> QuakeFilter::swing(const Render::RenderObjectContext& context, int32_t r, int32_t salt,
                                         const std::array<double, 3>& amplitude) const
{
    if (!context.object)
        return {0, 0, 0};
    constexpr double Pi = 3.141592653589793;
    const double q = context.scene && context.scene->videoRate > 0
                         ? double(context.scene->videoScale) / double(context.scene->videoRate)
                         : 1.0;
    const double start = context.object->start;
    // The period r is in frames, since q cancels out, and it must not be 0. For r = 10, frame 15
    // gives t = 1.5: swing 1 at half way, where the odd number turns the sine to -1. Frame 25
    // gives 2.5 and +1.
    const double t = ((context.time - start) * q) / (double(r) * q);
    const double whole = std::trunc(t);
    // Once from 0 up and back per swing, the sign changing every swing.
    double phase = Pi * (t - whole);
    const auto n = int64_t(whole);
    if (n % 2 != 0)
        phase += Pi;
    if (!randomStrength.value) {
        const double w = std::sin(phase);
        return {w * amplitude[0], w * amplitude[1], w * amplitude[2]};
    }
    // With a period of 1, whole frames fall on phase 0 or Pi, where the sine would give no
    // movement; the cosine gives 1 or -1 there.
    const double w = r == 1 ? std::cos(phase) : std::sin(phase);
    const auto end = uint32_t(context.object->end), first = uint32_t(context.object->start);
    // The object's span, layer and index tell shakes apart, and the salt does so for octaves. The
    // swing number n goes into the hash too, so the random strength changes between swings, where
    // the sine passes through 0, and holds within one. Moving the object in time changes its
    // pattern.
    const auto seed = int32_t(((((end << 4) ^ uint32_t(context.index)) << 4 ^ first) << 8) ^ uint32_t(salt) ^
                              uint32_t(context.layer));
    const uint64_t h = System::HashRandom::seeding(seed, n);
    const uint64_t x1 = System::HashRandom::step(h), x2 = System::HashRandom::step(x1),
                   x3 = System::HashRandom::step(x2);
    return {System::HashRandom::value(x1) * w * amplitude[0], System::HashRandom::value(x2) * w * amplitude[1],
            System::HashRandom::value(x3) * w * amplitude[2]};
}

ImagePointer QuakeFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    const std::array<double, 3> amplitude{ShaderFilter::clampedValue(x, context),
                                          ShaderFilter::clampedValue(y, context),
                                          ShaderFilter::clampedValue(z, context)};
    int32_t r = ShaderFilter::clampedInt(period, context);
    std::array<double, 3> offset{0, 0, 0};
    if (!complex.value) {
        // Keeps the divisor in swing from becoming 0.
        offset = swing(context, std::max(r, 1), 0, amplitude);
    } else {
        // A period of 10 adds swings of 10, 5, 2 and 1 frames with weights 1, 0.5, 0.25 and 0.125.
        // The weights always sum to less than 2.
        double weight = 1.0;
        int32_t salt = 0;
        // Octaves r, r/2, r/4, ... down to 1, each at half the weight.
        for (; r >= 1; r /= 2, weight *= 0.5, salt += OctaveSalt) {
            const auto term = swing(context, r, salt, amplitude);
            for (size_t i = 0; i < 3; ++i)
                offset[i] += term[i] * weight;
        }
    }
    context.view.positionX += float(offset[0]);
    context.view.positionY += float(offset[1]);
    context.view.positionZ += float(offset[2]);
    return image;
}

} // namespace Effect
