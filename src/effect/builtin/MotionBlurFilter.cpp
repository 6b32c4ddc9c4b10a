/*
 * Builds motion blur from several renders per frame, folded one by one into a trail kept in the
 * GPU cache. preInputVideo works out the sample times and the weight, then queues a preparation
 * task followed by the samples. A sample of an ordinary object comes back through filterVideo with
 * recursion set and is folded by execute; on a filter object the scene is rendered and folded in a
 * callback. The object's own render comes last and returns a copy of the trail, so the queue order
 * must be kept.
 */
#include "effect/builtin/MotionBlurFilter.h"

#include "cache/CacheService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ConstantBufferCommon.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/CameraList.h"
#include "render/RenderObjectContext.h"
#include "render/RenderService.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/Log.h"
#include "system/Singleton.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace {

constexpr const char* PreInputPlace = "Effect::MotionBlurFilter::preInputVideo";
constexpr const char* FilterPlace = "Effect::MotionBlurFilter::filterVideo";
constexpr const char* ExecutePlace = "Effect::MotionBlurFilter::execute";
constexpr size_t BlendNone = 4;

struct MixConstants {
    float weight;
    float unused[3];
};

Render::RenderVideoWorker* videoWorker()
{
    Render::RenderService* render = System::Singleton<Render::RenderService>::instance();
    return render ? &render->video : nullptr;
}

// Null without the cache service. Callers look it up at each use, also inside queued tasks, and do
// not hold on to the pointer.
Cache::VramCache* vramCache()
{
    Cache::CacheService* caches = Cache::CacheService::instance();
    return caches ? &caches->vramCache() : nullptr;
}

// 1 - 1 / (x / pi + 1): the persistence that makes a trail x samples long.
float persistence(double x) { return float(1.0 - 1.0 / (x / std::numbers::pi + 1.0)); }

} // namespace

MotionBlurFilter::CommonResource::CommonResource()
{
    ShaderFilter::load(mix, "ps_motion_blur_mix");
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(MixConstants));
}

MotionBlurFilter::MotionBlurFilter() : SharedResourceEffectOf(Name, RoleFilter, MediaVideo, MediaVideo, L"ぼかし")
{
    filterObject = 1;
}

// The persistence equals x / (x + pi), with x the trail's length in samples. Length 5 at 10
// samples a frame gives x = 50 and about 0.94; only 2 frames after the start, x is held to 20 and
// the weight drops to about 0.86. The same limit applies towards the end, and at the very start
// the weight is 0.
float MotionBlurFilter::trailWeight(double length, int32_t n, double t, double start, double end)
{
    const double e = length * n;
    float w = persistence(e);
    const double s = (t - start) * n;
    if (e > s)
        w = std::min(w, persistence(s));
    const double u = (end - t) * n;
    if (e > u)
        w = std::min(w, persistence(u));
    return std::clamp(w, 0.0f, 1.0f);
}

std::shared_ptr<Media::ResourceBuffer> MotionBlurFilter::findTrail(const Render::RenderObjectContext& context) const
{
    Cache::VramCache* cache = vramCache();
    if (!cache || !context.scene)
        return nullptr;
    return cache->findResource(*this, uint32_t(context.scene->width), uint32_t(context.scene->height));
}

void MotionBlurFilter::preInputVideo(Render::RenderObjectContext& context)
{
    // A sample render never starts samples of its own.
    if (context.recursion)
        return;
    Render::RenderVideoWorker* worker = videoWorker();
    if (context.view.cameraObject && worker && worker->cameraFreeView != 0) {
        skip = 1;
        return;
    }
    skip = 0;
    if (!context.object || !context.scene || !worker)
        return;
    if (!(ShaderFilter::clampedValue(interval, context) > 0))
        return;
    int32_t n = ShaderFilter::clampedInt(resolution, context);
    const double t0 = context.time;
    const double start = context.object->start, end = context.object->end;
    float w = trailWeight(ShaderFilter::clampedValue(interval, context), n, t0, start, end);
    // Spreads the samples over the time since the last render, leaving out the old moment and
    // ending on the new one. From 4 to 5 with 10 samples the step is 0.1 and the loop below visits
    // 4.1, 4.2 and so on up to 5.0. lastTime may be overwritten only after this.
    double step = (t0 - lastTime) / n;
    lastTime = t0;
    // Rendering went backwards or started anew: no trail.
    if (lastFrame > context.sectionFrame) {
        // The first render lands here too, since lastFrame starts at INT_MAX. A weight of 0 makes
        // the queued task clear an existing trail, and one sample with step 0 renders just the
        // current moment.
        w = 0;
        step = 0;
        n = 1;
    }
    lastFrame = context.sectionFrame;
    weight = w;

    const uint32_t width = uint32_t(std::max(context.scene->width, 0));
    const uint32_t height = uint32_t(std::max(context.scene->height, 0));
    // The weight and size are captured by value, because the members of the section thread may
    // already belong to a later frame when the task runs. It must be queued before the samples:
    // they need the trail, the sample target and sampleWeight that it sets up. The captured this
    // means the filter has to live until the queue has run.
    worker->objectThread().addTask(0, [this, width, height, w] {
        Cache::VramCache* cache = vramCache();
        if (!cache)
            return;
        if (std::shared_ptr<Media::ResourceBuffer> trail = cache->findResource(*this, width, height)) {
            if (w <= 0) {
                const float clear[4] = {0, 0, 0, 0};
                trail->clear(clear);
            }
        } else {
            cache->createRenderTarget(*this, width, height);
        }
        if (!sampleTarget || sampleTarget->width != width || sampleTarget->height != height)
            sampleTarget = ShaderFilter::newImage(width, height);
        sampleWeight = w;
    });

    const bool onFilterObject = ShaderFilter::isFilterObject(context);
    for (int32_t k = n - 1; k >= 0; --k) {
        const double t = std::clamp(t0 - k * step, start, end);
        if (onFilterObject) {
            // On a filter object the sample is the scene up to the layer before this one. A render
            // without an image or texture is passed over and leaves the trail as it was.
            worker->renderSceneAtTime(*context.scene, t, context.object->layer - 1,
                                      [this, width, height](Media::RenderBuffer* image) {
                                          Cache::VramCache* cache = vramCache();
                                          auto trail = cache ? cache->findResource(*this, width, height) : nullptr;
                                          if (!trail) {
                                              System::Log::warn(PreInputPlace, "no motion frame buffer");
                                              return;
                                          }
                                          if (!image || !image->texture)
                                              return;
                                          auto sample = image->createResourceBuffer(true);
                                          fold(*sample, *trail, sampleWeight);
                                      });
            continue;
        }
        // The sample gets its own context without the chain, the prepared buffer and the anchors
        // of the real render. With recursion at 1, preInputVideo returns at once and filterVideo
        // folds the result. The frame is the time cut to a whole number: 4.7 renders frame 4 at
        // time 4.7.
        Render::RenderObjectContext sample = context;
        sample.chain.reset();
        sample.preInputBuffer.reset();
        sample.anchors = nullptr;
        sample.frame = int32_t(t);
        sample.time = t;
        sample.recursion = 1;
        worker->renderObject(sample, context.object);
    }
    if (onFilterObject && context.view.cameraObject && !afterimage.value && context.cameraList)
        context.cameraList->entries.clear();
}

void MotionBlurFilter::fold(Media::ResourceBuffer& sample, Media::ResourceBuffer& trail, float w)
{
    if (!resource)
        return;
    Resource::ShaderStateResource states;
    if (!states.blendStateList)
        return;
    const MixConstants constants{w, {0, 0, 0}};
    ShaderFilter::upload(resource->constantBuffer, &constants);
    // The trail is both an input and the target of the mix, and a texture cannot be read while it
    // is drawn to, so the old state is read from a copy.
    std::unique_ptr<Media::ResourceBuffer> before = trail.clone();
    resource->mix.drawTwoTexturesWithConstants(trail, sample, *before, resource->constantBuffer,
                                               (*states.blendStateList)[BlendNone].createResource());
}

void MotionBlurFilter::execute(Render::RenderObjectContext& context, Media::ResourceBuffer* image,
                               Media::ResourceBuffer& trail)
{
    if (!sampleTarget) {
        System::Log::warn(ExecutePlace, "no motion offscreen buffer");
        return;
    }
    const float clear[4] = {0, 0, 0, 0};
    // One target serves all samples, so whatever the previous sample drew has to go before the
    // next one is drawn.
    sampleTarget->clear(clear);
    context.bindObject(context.object);
    drawOffscreen(context, *sampleTarget, image);
    fold(*sampleTarget, trail, sampleWeight);
}

ImagePointer MotionBlurFilter::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    // Matches the cases in which preInputVideo queues no samples, so a leftover trail is not shown
    // in place of the image.
    if (skip || !(ShaderFilter::clampedValue(interval, context) > 0))
        return image;
    std::shared_ptr<Media::ResourceBuffer> trail = findTrail(context);
    if (!trail) {
        System::Log::warn(FilterPlace, "no motion frame buffer");
        return image;
    }
    if (context.recursion) {
        execute(context, image.get(), *trail);
        // The sample now lives in the trail alone; returning an image would make the sample render
        // put it out as well.
        return nullptr;
    }
    if (ShaderFilter::isFilterObject(context))
        return trail->clone();
    if (afterimage.value) {
        const std::shared_ptr<Edit::Object> bound = context.object;
        context.bindObject(context.object);
        // Draws the sharp image into the kept trail, not into the copy returned below, so it also
        // takes part in the folds of later frames and fades with them.
        drawOffscreen(context, *trail, image.get());
        context.bindObject(bound);
    }
    // The trail is already where the object goes in the frame: the output
    // pastes it unmoved.
    context.simpleDraw = 1;
    context.pointAnchor = 1;
    OutputView& view = context.view;
    view.positionX = view.positionY = view.positionZ = 0;
    view.rotationX = view.rotationY = view.rotationZ = 0;
    view.centerX = view.centerY = view.centerZ = 0;
    view.scaleX = view.scaleY = view.scaleZ = 1;
    // A copy goes out because the trail itself carries on into the next frame and must not change
    // with what is done to the returned image.
    return trail->clone();
}

} // namespace Effect
