// The layer walk of one picture section and the tasks it queues.
#include "render/RenderVideoWorker.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <limits>

#include "edit/Layer.h"
#include "edit/LayerObjectList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "effect/ViewMatrix.h"
#include "media/Direct3DService.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "render/ControlReach.h"
#include "render/GroupParentLayer.h"
#include "render/ViewMatrices.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "shader/StateList.h"
#include "system/BlendMode.h"
#include "system/Exception.h"

namespace Render {

namespace {

// Camera objects drawn last: those with transparency or a blend mode go
// after every opaque one, whatever their depth.
constexpr float UnsortedDepth = 1000000000.0f;
constexpr float TranslucentDepthShift = 10000.0f;

// Indexes into the shared lists.
constexpr size_t BlendOver = 0;
constexpr size_t BlendClipComposite = 5;
constexpr int32_t MaxImageSide = 16384;

Effect::EffectBase* firstEffect(const Edit::Object& object)
{
    return object.effects.empty() ? nullptr : object.effects.front().get();
}

// Fixes the end of a pending clipping run at the first object after its
// clipping objects.
void fixClippingEnd(RenderVideoWorker::ClippingState& clipping, const Edit::Object& object)
{
    if (clipping.mask && clipping.endLayer == 0)
        clipping.endLayer = getLastGovernedLayer(object, true);
}

// The depth a camera group sorts an object by: the z of its origin as the
// camera sees it; translucent or specially blended objects are pushed
// behind every opaque one.
float cameraDepth(const Effect::OutputView& view)
{
    const Effect::Matrix4 m = Effect::ViewMatrix::multiply(view.getWorldMatrix(), view.getCameraMatrix());
    // (0, 0, 0, 1) times the matrix is its last row.
    float z = m[14];
    const float w = m[15];
    if (z > 0.0f && w != 0.0f)
        z /= w;
    if (!std::isfinite(z))
        z = 0.0f;
    if (view.alpha < 1.0f || !System::isNormalBlend(view.blendMode))
        z -= TranslucentDepthShift;
    return z;
}

bool takesPreviousImage(const Edit::Object& object)
{
    const Effect::EffectBase* first = firstEffect(object);
    return first && first->isNamed(Effect::EffectName::PreviousObject);
}

// Whether the next object the walk meets after `layer` takes the previous
// object's image. Filter objects in between work inside the chain and leave
// the image alone; any other object ends the question. (An object that took
// the image itself passes nothing on: its caller asks that first.)
bool nextTakesPreviousImage(const Edit::Scene& scene, int32_t layer, int32_t frame, int64_t last)
{
    for (int64_t next = int64_t(layer) + 1; next <= last; ++next) {
        const Edit::ObjectPtr object = scene.findEnabledObject(int32_t(next), frame, Effect::MediaVideo);
        const Effect::EffectBase* first = object ? firstEffect(*object) : nullptr;
        if (!first || first->role == Effect::RoleFilter)
            continue;
        return first->isNamed(Effect::EffectName::PreviousObject);
    }
    return false;
}

// Inside a camera group the objects draw in depth order: each keeps its
// image for the one drawn right after it.
void markPreviousImages(std::vector<CameraEntry>& entries, bool keepLast)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool next = i + 1 < entries.size() ? takesPreviousImage(*entries[i + 1].object) : keepLast;
        const bool keep = next && !takesPreviousImage(*entries[i].object);
        entries[i].context.keepImage = keep ? 1 : 0;
    }
}

} // namespace

void RenderVideoWorker::buildSection(const Edit::Scene& scene, int32_t frame, Media::RenderBuffer& target,
                                     Anchor::AnchorList* anchors, int32_t layerLimit, bool timeMode, double time,
                                     ResourceCache* cache)
{
    const int32_t width = scene.width, height = scene.height;
    const std::array<float, 4> bg = scene.background;
    const std::array<float, 4> clear{bg[0] * bg[3], bg[1] * bg[3], bg[2] * bg[3], bg[3]};
    Media::Direct3DService* d3d = direct3d_;
    objectThread_->addTask(0, [&target, width, height, clear, d3d] {
        target.createTexture2D(width, height);
        target.createRenderTargetView();
        d3d->context->clearRenderTargetView(target.renderTargetView, clear.data());
    });

    ActiveScene active(*this, scene.id, timeMode);
    if (!active.entered())
        return;

    // A sub-frame time that is no number evaluates at the frame itself.
    if (timeMode && !std::isfinite(time))
        time = double(frame);

    CameraList cameras;
    std::vector<GroupEntry> groups;
    ClippingState clipping;
    int64_t timeControlEnd = 0;

    RenderObjectContext context;
    context.scene = &scene;
    context.layer = 0;
    context.frame = frame;
    context.time = double(frame);
    context.view.frameSizeSource = &target;
    context.anchors = anchors;
    context.resourceCache = cache;
    context.sectionFrame = frame;
    context.cameraList = &cameras;
    context.firstCamera = 1;
    context.firstDraw = 1;
    context.clipStart = 1;

    const int64_t last = std::min<int64_t>(layerLimit, scene.highestLayer);
    for (int32_t layer = 0; layer <= last; ++layer) {
        if (context.timeControl && timeControlEnd < layer) {
            context.timeControl.reset();
            context.frame = context.sectionFrame;
            context.time = double(context.sectionFrame);
        }
        if (timeMode) {
            context.frame = context.sectionFrame;
            context.time = double(context.sectionFrame);
        }
        // Hidden layers, disabled objects and sound-only objects do not take
        // part: open camera groups and clipping runs go on past them.
        const Edit::ObjectPtr object = scene.findEnabledObject(layer, context.frame, Effect::MediaVideo);
        Effect::EffectBase* first = object ? firstEffect(*object) : nullptr;
        if (!first)
            continue;

        if (timeMode) {
            const double t = std::min(double(object->end), time);
            context.frame = int32_t(t);
            context.time = t;
            const double overrun = std::round(time - t);
            context.overrun = overrun < double(std::numeric_limits<int32_t>::max()) ? int32_t(overrun)
                                                                                      : std::numeric_limits<int32_t>::max();
        }
        context.layer = layer;
        context.view.extraViewMatrix.reset();

        while (!groups.empty() && groups.back().lastLayer < layer)
            groups.pop_back();
        context.view.groupObject = groups.empty() ? nullptr : groups.back().object;

        if (context.view.cameraObject && getLastGovernedLayer(*context.view.cameraObject, false) < layer)
            flushCameraObjects(context, cameras);
        if (clipping.mask && clipping.endLayer != 0 && clipping.endLayer < layer)
            flushClipping(context, clipping);

        if (first->role == Effect::RoleControl) {
            fixClippingEnd(clipping, *object);
            if (first->isNamed(Effect::EffectName::GroupControl)) {
                if (auto* link = dynamic_cast<GroupParentLayer*>(first))
                    link->parentGroupLayer = groups.empty() ? -1 : groups.back().object->layer;
                renderControlObject(context, object);
                context.view.groupObject = object;
                groups.push_back({object, getLastGovernedLayer(*object, false)});
            } else if (first->isNamed(Effect::EffectName::CameraControl)) {
                flushCameraObjects(context, cameras);
                renderControlObject(context, object);
                context.view.cameraObject = object;
            } else if (first->isNamed(Effect::EffectName::TimeControl)) {
                if (timeMode)
                    continue;
                if (context.timeControl) {
                    context.timeControl.reset();
                    context.frame = context.sectionFrame;
                    context.time = double(context.sectionFrame);
                }
                context.bindObject(object);
                first->preInputVideo(context);
                context.timeControl = object;
                timeControlEnd = getLastGovernedLayer(*object, true);
            } else {
                renderControlObject(context, object);
            }
        } else if (first->role == Effect::RoleInput && first->carriesVideo()) {
            if (object->clipping) {
                renderClippingObject(context, clipping, object);
                continue;
            }
            fixClippingEnd(clipping, *object);
            context.keepImage =
                !takesPreviousImage(*object) && nextTakesPreviousImage(scene, layer, context.frame, last) ? 1 : 0;
            if (context.view.cameraObject) {
                CameraEntry entry{context, object, UnsortedDepth};
                // Bound now so that its output view can be asked for its
                // depth when the group closes.
                entry.context.bindObject(object);
                cameras.entries.push_back(std::move(entry));
            } else {
                const Edit::Layer& settings = *scene.getLayer(layer).layer;
                context.view.extraViewMatrix = makeLayerMatrix(settings.x, settings.y, width, height);
                renderObject(context, object);
            }
            context.keepImage = 0;
        }
        // A first filter draws nothing by itself: it works inside the chain
        // of the drawn object above it.
    }

    flushCameraObjects(context, cameras);
    flushClipping(context, clipping);
    objectThread_->addTask(0, [this, d3d] {
        previousObject.reset();
        d3d->context->flush();
    });
}

void RenderVideoWorker::renderObject(RenderObjectContext& context, const std::shared_ptr<Edit::Object>& object)
{
    queueObject(context, object, nullptr);
}

void RenderVideoWorker::queueObject(RenderObjectContext& context, const std::shared_ptr<Edit::Object>& object,
                                    std::shared_ptr<const void> keepAlive)
{
    // Whatever happens, the section's context keeps neither this object's
    // chain nor what its pre-input steps left for it.
    struct Drop {
        RenderObjectContext& context;
        ~Drop()
        {
            context.chain.reset();
            context.preInputBuffer.reset();
        }
    } drop{context};

    context.bindObject(object);
    context.collectFilterObjects(Effect::MediaVideo);
    context.collectGroupControls();
    context.preInputVideo();

    RenderObjectContext copy = context;
    // The camera list belongs to the walk, which may be over when the task
    // runs.
    copy.cameraList = nullptr;
    objectThread_->addTask(0, [this, copy = std::move(copy), keepAlive = std::move(keepAlive)]() mutable {
        copy.renderVideo(previousObject);
    });
}

void RenderVideoWorker::renderControlObject(RenderObjectContext& context, const std::shared_ptr<Edit::Object>& object)
{
    struct Drop {
        RenderObjectContext& context;
        ~Drop()
        {
            context.chain.reset();
            context.preInputBuffer.reset();
        }
    } drop{context};

    context.bindObject(object);
    const std::shared_ptr<Effect::EffectBase> first = object->effects.empty() ? nullptr : object->effects.front();
    if (!first)
        return;
    first->preInputVideo(context);

    RenderObjectContext copy = context;
    copy.cameraList = nullptr;
    objectThread_->addTask(0, [this, copy = std::move(copy), first]() mutable {
        previousObject.reset();
        first->controlVideo(copy);
        if (copy.anchors) {
            copy.drawn = 1;
            first->outputAnchor(copy, 0, 0);
        }
    });
}

void RenderVideoWorker::flushCameraObjects(RenderObjectContext& context, CameraList& cameras)
{
    const std::shared_ptr<Edit::Object> camera = context.view.cameraObject;
    if (!camera)
        return;
    // The depths read what the camera's and the groups' control tasks
    // write on the object thread: those run first.
    if (!cameras.entries.empty())
        objectThread_->waitAllTasks();

    std::vector<CameraEntry> sorted, flat;
    for (CameraEntry& entry : cameras.entries) {
        const Edit::Object& object = *entry.object;
        const std::shared_ptr<Effect::EffectBase> output = object.effects.size() > 1 ? object.effects[1] : nullptr;
        if (object.camera && !object.clipping && output && !output->isNamed(Effect::EffectName::SimpleOutput)) {
            entry.depth = cameraDepth(output->getOutputView(entry.context));
            sorted.push_back(std::move(entry));
        } else {
            entry.context.view.cameraObject.reset();
            flat.push_back(std::move(entry));
        }
    }
    cameras.entries.clear();

    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CameraEntry& a, const CameraEntry& b) { return a.depth > b.depth; });
    // The camera's closing pass empties the slot after the sorted objects.
    markPreviousImages(sorted, false);
    markPreviousImages(flat, !flat.empty() && flat.back().context.keepImage != 0);
    for (CameraEntry& entry : sorted)
        renderObject(entry.context, entry.object);

    // The context now names the camera: its closing pass.
    renderControlObject(context, camera);
    context.view.cameraObject.reset();
    context.firstCamera = 0;

    for (CameraEntry& entry : flat)
        renderObject(entry.context, entry.object);
}

void RenderVideoWorker::renderClippingObject(RenderObjectContext& context, ClippingState& clipping,
                                             const std::shared_ptr<Edit::Object>& object)
{
    const Media::RenderBuffer* frame = context.view.frameSizeSource;
    if (!frame)
        return;
    if (!clipping.mask) {
        clipping.savedFrame = std::make_shared<RenderingResourceBuffer>();
        clipping.mask = std::make_shared<Media::RenderBuffer>(direct3d_->maskFormat, Media::SampleDesc{1, 0});
        clipping.endLayer = 0;
        auto& target = const_cast<Media::RenderBuffer&>(*frame);
        Media::Direct3DService* d3d = direct3d_;
        objectThread_->addTask(0, [&target, saved = clipping.savedFrame, mask = clipping.mask, d3d] {
            const int32_t w = std::min(target.width, MaxImageSide), h = std::min(target.height, MaxImageSide);
            saved->buffer = std::make_unique<Media::ResourceBuffer>(uint32_t(w), uint32_t(h), target.format);
            saved->buffer->createTexture2D();
            // Frames are single-sample; the whole texture copies as it is.
            d3d->context->copyResource(saved->buffer->texture, target.texture);
            mask->createTexture2D(w, h);
            mask->createRenderTargetView();
            const float none[4] = {0, 0, 0, 0};
            d3d->context->clearRenderTargetView(mask->renderTargetView, none);
        });
    }

    RenderObjectContext into = context;
    into.view.frameSizeSource = clipping.mask.get();
    queueObject(into, object, clipping.mask);
    context.clipStart = 0;
    // Only the frame's first clipping object offers the clipping view's
    // switch.
    context.firstDraw = 0;
}

void RenderVideoWorker::flushClipping(RenderObjectContext& context, ClippingState& clipping)
{
    if (!clipping.mask)
        return;
    RenderObjectContext copy = context;
    copy.cameraList = nullptr;
    copy.chain.reset();
    objectThread_->addTask(0, [this, copy = std::move(copy), mask = clipping.mask,
                                saved = clipping.savedFrame]() mutable {
        if (saved->buffer)
            compositeClipping(copy, *mask, *saved->buffer);
    });
    clipping.mask.reset();
    clipping.savedFrame.reset();
    clipping.endLayer = 0;
}

void RenderVideoWorker::compositeClipping(RenderObjectContext& context, Media::RenderBuffer& mask,
                                          Media::ResourceBuffer& savedFrame)
{
    constexpr const char* place = "Render::RenderVideoWorker::flushClipping";
    if (!context.view.frameSizeSource)
        return;
    auto& target = const_cast<Media::RenderBuffer&>(*context.view.frameSizeSource);
    Resource::ShaderResource shaders;
    Resource::ShaderStateResource states;
    if (!shaders.shaderList || !states.blendStateList)
        throw System::Exception::message(place, "shader list not available.");
    Shader::ShaderList& list = *shaders.shaderList;
    Platform::Gpu::Context& gpu = *direct3d_->context;

    // Texture 0 the saved frame, texture 1 the mask: the frame keeps what
    // was drawn where the mask is opaque and gets the saved frame back
    // where it is clear.
    const std::shared_ptr<Platform::Gpu::View>& maskView = mask.createShaderResourceView();
    gpu.setShaderResource(Platform::Gpu::ShaderStage::Pixel, 1, maskView);
    const float ones[4] = {1, 1, 1, 1};
    try {
        list.pixelShaders[Shader::CopyTwo].drawTextureBlendFactorToRenderBuffer(
            target, savedFrame, ones, (*states.blendStateList)[BlendClipComposite].createResource());
    } catch (...) {
        gpu.setShaderResource(Platform::Gpu::ShaderStage::Pixel, 1, nullptr);
        throw;
    }
    gpu.setShaderResource(Platform::Gpu::ShaderStage::Pixel, 1, nullptr);

    if (context.anchors && visibleClippingObject != 0) {
        list.setConstants(clippingMaskTint.data(), sizeof(float) * 4);
        gpu.setConstantBuffer(Platform::Gpu::ShaderStage::Pixel, 0, list.constantBuffer);
        list.pixelShaders[Shader::AlphaColor].drawViewToRenderBuffer(
            target, maskView, (*states.blendStateList)[BlendOver].createResource());
    }
}

} // namespace Render
