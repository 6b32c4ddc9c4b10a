#pragma once

#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectOf.h"
#include "effect/OutputShaderEffect.h"
#include "media/PixelShader.h"
#include "media/ResourceBuffer.h"

#include <climits>
#include <memory>

namespace Render {
class RenderVideoWorker;
}

namespace Effect {

// "モーションブラー": smears the object (on a filter object, the picture
// above it) along its movement. Each frame renders the object again at
// several moments since the previously rendered time and folds them into a
// trail image that persists between frames and fades exponentially; the
// object then shows the trail.
//
// Threads: preInputVideo runs on the section thread and only queues work;
// the trail, the sample target and the sample weight are touched on the
// video object thread alone, in queue order (preparation, the samples,
// the object's own render).
class MotionBlurFilter : public SharedResourceEffectOf<MotionBlurFilter>, public OutputShaderEffect {
public:
    static constexpr const wchar_t* Name = L"モーションブラー";

    struct CommonResource {
        CommonResource();
        Media::PixelShader mix;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
    };

    MotionBlurFilter();
    void preInputVideo(Render::RenderObjectContext& context) override;
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    // The trail's persistence for a trail of `interval` frames sampled `n`
    // times a frame, at time t of an object from `start` to `end`: shorter
    // near the object's ends.
    static float trailWeight(double interval, int32_t n, double t, double start, double end);

    EffectItemNumber interval{items, L"間隔", 1, 0, 100, 0.01};
    EffectItemNumber resolution{items, L"分解能", 10, 1, 100, 1};
    EffectItemCheck afterimage{items, L"残像", false};

    std::shared_ptr<CommonResource> resource;

    // Section thread.
    double lastTime = 0;
    int32_t lastFrame = INT_MAX;
    float weight = 0;
    uint8_t skip = 0;

private:
    // One sample render's image folded into the trail.
    void execute(Render::RenderObjectContext& context, Media::ResourceBuffer* image, Media::ResourceBuffer& trail);
    void fold(Media::ResourceBuffer& sample, Media::ResourceBuffer& trail, float w);
    std::shared_ptr<Media::ResourceBuffer> findTrail(const Render::RenderObjectContext& context) const;

    // Object thread: the sample target and the weight of this frame's
    // samples.
    std::unique_ptr<Media::ResourceBuffer> sampleTarget;
    float sampleWeight = 0;
};

} // namespace Effect
