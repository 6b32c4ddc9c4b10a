// The walk of a scene's layers for sound: which objects sound at a frame,
// with which layer volume and under which group-audio and time controls.
#include "render/RenderAudioWorker.h"

#include <cwchar>
#include <exception>
#include <vector>

#include "edit/Layer.h"
#include "edit/LayerObjectList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "render/AudioSamples.h"
#include "render/ControlReach.h"
#include "render/GroupParentLayer.h"
#include "render/Volume.h"
#include "system/Log.h"

namespace Render {

namespace {

// Frame, time and sample start back to the section's own frame once a time
// control no longer governs.
void dropTimeControl(AudioRenderContext& context, const Edit::Scene& scene)
{
    context.timeControl.reset();
    context.frame = context.sectionFrame;
    context.time = context.sectionFrame;
    context.sampleStart = frameSamples(scene, context.sectionFrame).start;
}

// One object's failure costs only that object's sound, not the frame's.
void reportObjectFailure(int32_t layer)
{
    const char* text = "unknown exception";
    std::string what;
    try {
        // Rethrows the exception being handled, so this function may only be called from inside a
        // catch block; elsewhere it would end the program.
        throw;
    } catch (const std::exception& e) {
        // Copied because the text is read after this handler has ended.
        what = e.what();
        text = what.c_str();
    } catch (...) {
    }
    System::Log::error("Render::RenderAudioWorker::RenderSection", "layer %d exception.\n%s", layer, text);
}

// Whether an input object's sound reaches the mix: only through an output
// effect that plays sound. A video and sound input drawn by "標準描画" (a
// movie file whose sound was left out, a scene) contributes nothing, and
// its output is never asked for sound it cannot play.
bool soundsThroughOutput(const Edit::Object& object)
{
    if (object.effects.size() < 2 || !object.effects[1])
        return false;
    const Effect::EffectBase& output = *object.effects[1];
    return output.role == Effect::RoleOutput && output.carriesAudio();
}

} // namespace

// Walks the layers upward on the calling thread and queues the mixing on the object thread. It can
// return before that work has run, so output and scene must stay alive until the queued tasks are
// done.
void RenderAudioWorker::buildSection(const Edit::Scene& scene, int32_t frame, Media::AudioBuffer& output)
{
    const FrameSamples samples = frameSamples(scene, frame);
    Media::AudioBuffer* target = &output;
    const uint32_t count = static_cast<uint32_t>(samples.count);
    // Queued ahead of the objects' tasks, which mix into this buffer. It also leaves a silent
    // frame of the right length when the scene cannot be entered below.
    objectThread_->addTask(0, [target, count] {
        target->allocate(count, 2);
        target->clear();
    });

    ActiveScene active(*this, scene.id, false);
    if (!active.entered())
        return;

    AudioRenderContext context;
    context.scene = &scene;
    context.frame = frame;
    context.time = frame;
    context.mixBuffer = &output;
    context.sectionFrame = frame;
    context.audioRate = scene.audioRate;
    context.sampleStart = samples.start;
    context.sampleCount = samples.count;

    std::vector<GroupEntry> groups;
    int64_t timeControlEnd = 0;
    for (int32_t layer = 0; layer <= scene.highestLayer; ++layer) {
        // Done before the lookup below, which uses context.frame: a time control governing up to
        // layer 5 must no longer shift the frame at layer 6.
        if (context.timeControl && timeControlEnd < layer)
            dropTimeControl(context, scene);
        std::shared_ptr<Edit::Object> object = scene.findEnabledObject(layer, context.frame, Effect::MediaAudio);
        if (!object)
            continue;
        context.layer = layer;
        context.extraGain = nullptr;
        // Groups nest as a stack: with an outer group to layer 9 and an inner one to layer 5,
        // layer 6 drops the inner and falls under the outer again.
        while (!groups.empty() && groups.back().lastLayer < layer)
            groups.pop_back();
        context.groupAudioObject = groups.empty() ? nullptr : groups.back().object;

        Effect::EffectBase& first = *object->effects.front();
        try {
            if (first.role == Effect::RoleControl) {
                if (first.isNamed(Effect::EffectName::GroupAudioControl)) {
                    const int64_t last = getLastGovernedLayer(*object, false);
                    // The link names the group around this one, so it is set before the new group
                    // is pushed; -1 means there is none.
                    if (auto* link = dynamic_cast<GroupParentLayer*>(&first))
                        link->parentGroupLayer = groups.empty() ? -1 : groups.back().object->layer;
                    renderControlObject(context, object);
                    context.groupAudioObject = object;
                    groups.push_back({object, last});
                } else if (first.isNamed(Effect::EffectName::TimeControl)) {
                    // The new control starts from the section's own frame, not from the one the
                    // earlier control left behind: time controls replace each other and do not
                    // nest.
                    if (context.timeControl)
                        dropTimeControl(context, scene);
                    const int64_t end = getLastGovernedLayer(*object, true);
                    context.bindObject(object);
                    first.preInputAudio(context);
                    context.timeControl = object;
                    timeControlEnd = end;
                } else {
                    renderControlObject(context, object);
                }
            } else if (first.role == Effect::RoleInput && first.carriesAudio() && soundsThroughOutput(*object)) {
                const Edit::Layer& settings = *scene.getLayer(layer).layer;
                std::shared_ptr<Volume> volume = Volume::fromLayer(settings.volume, settings.balance);
                // extraGain is a bare pointer into volume, which is why volume travels with the
                // task as keepAlive.
                context.extraGain = volume ? volume->gain.data() : nullptr;
                renderObject(context, object, volume);
            }
        } catch (...) {
            // The next layer must not start with the chain of the object that failed.
            context.chain.reset();
            reportObjectFailure(layer);
        }
    }
}

void RenderAudioWorker::setSampleOffset(AudioRenderContext& context)
{
    // If the object's start frame begins at sample 16000 and the current position is 64000, the
    // result is 48000. Without a bound object the scene's frame 0 is the origin.
    const int32_t start = context.object ? context.object->start : 0;
    context.samplePosition = context.sampleStart - frameSamples(*context.scene, start).start;
}

// Prepares the object on the calling thread and leaves only renderAudio() to the object thread.
// The object is bound first because setSampleOffset() reads it from the context.
void RenderAudioWorker::renderObject(AudioRenderContext& context, const std::shared_ptr<Edit::Object>& object,
                                     std::shared_ptr<const void> keepAlive)
{
    context.bindObject(object);
    setSampleOffset(context);
    context.collectFilterObjects(Effect::MediaAudio);
    context.collectGroupAudioControls();
    context.preInputAudio();
    // The task works on its own copy, as the walk goes on changing context for the next layers.
    objectThread_->addTask(0, [copy = context, keepAlive = std::move(keepAlive)]() mutable { copy.renderAudio(); });
    context.chain.reset();
}

void RenderAudioWorker::renderControlObject(AudioRenderContext& context, const std::shared_ptr<Edit::Object>& object)
{
    context.bindObject(object);
    setSampleOffset(context);
    const std::shared_ptr<Effect::EffectBase> first = object->effects.front();
    first->preInputAudio(context);
    // Only the pre-input step runs at once; the control itself takes its place in the queue
    // between the objects of lower and higher layers.
    objectThread_->addTask(0, [copy = context, first]() mutable { first->controlAudio(copy); });
    context.chain.reset();
}

} // namespace Render
