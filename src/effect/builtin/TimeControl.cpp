/*
 * Moves a render context to another point in time before the layers under the control are
 * rendered. Picture and sound both send the context's frame through the same remap, then overwrite
 * the time with the fractional result and the frame with its whole part. The sound also gets a new
 * first sample. Without an object to measure against, the context stays as it was.
 */
#include "effect/builtin/TimeControl.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/KnownMovements.h"
#include "render/RenderObjectContext.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

constexpr const wchar_t* Category = L"オブジェクト制御";
constexpr double PercentToFactor = 0.01;
constexpr double FullSpan = 100.0;

} // namespace

TimeControl::TimeControl() : EffectOf(Name, RoleControl, MediaVideoAudio, 5, Category) {}

void TimeControl::initializeDefine(EffectDefine*)
{
    MovementBase* linear = KnownMovements::linearSpeed;
    if (!linear)
        return;
    position.setMovement(linear);
    position.adjustValueCount(2);
    position.setValueAt(0.0, 0);
    position.setValueAt(FullSpan, 1);
}

double TimeControl::remap(const Render::RenderObjectContext& context, int32_t frame, int32_t drop) const
{
    const Edit::Object& object = *context.object;
    const int64_t start = object.start;
    const int64_t rel = int64_t(frame) - start;
    const int64_t len = std::max<int64_t>(int64_t(object.end) - start, 0);
    // Items are never below 1 when read from a project; a damaged value
    // must not divide by zero.
    const int64_t held = rel - rel % std::max<int64_t>(drop, 1);
    // The modulus counts both end frames, so a repeat wraps only after the last frame was reached.
    // With start 100, end 199 and repeat 2, frame 160 gives e = 120 % 100 = 20, and the position
    // is read at frame 120.
    const int64_t e = (std::max<int64_t>(repeat.value, 1) * held) % (len + 1);
    const double v = position.getValueAtFrame(context, int32_t(start + e));
    return v * PercentToFactor * double(len) + double(start);
}

void TimeControl::preInputVideo(Render::RenderObjectContext& context)
{
    if (!context.object)
        return;
    const double t = remap(context, context.frame, frameDrop.value);
    context.time = t;
    context.frame = int32_t(t);
}

void TimeControl::preInputAudio(Render::RenderObjectContext& context)
{
    if (!context.object || !context.scene)
        return;
    const double t = remap(context, context.frame, 1);
    context.time = t;
    context.frame = int32_t(t);
    // The first sample of time t.
    const Edit::Scene& scene = *context.scene;
    // Uses the unrounded t, so a fraction of a frame shifts the sound as well: 48000 Hz at 30
    // frames a second and t = 15.5 give sample 24800.
    if (scene.videoRate > 0)
        context.sampleStart =
            std::llround(double(scene.audioRate) * t * double(scene.videoScale) / double(scene.videoRate));
}

} // namespace Effect
