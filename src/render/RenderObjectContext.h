#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effect/EffectBase.h"
#include "effect/OutputView.h"
#include "render/ObjectSectionTime.h"

namespace Anchor {
class AnchorList;
}
namespace Edit {
class Object;
class Scene;
} // namespace Edit
namespace Media {
class AudioBuffer;
class ResourceBuffer;
class VertexList;
} // namespace Media

namespace Render {

class CameraList;
class PreInputBuffer;
class ResourceCache;

using ObjectChain = std::vector<std::shared_ptr<Edit::Object>>;

// Where the samples of a frame lie: counted from the object's start and
// from the scene's start, at the scene's audio rate.
struct AudioSampleRange {
    int64_t sampleOffset = 0;
    uint32_t audioRate = 0;
    int64_t sampleStart = 0;
    int32_t sampleCount = 0;
};

// What every effect call of a render is told: which scene, layer, frame and
// time are rendered and which object the call works for. Copies share the
// objects their shared fields point to.
class RenderObjectContextBase {
public:
    const Edit::Scene* scene = nullptr;
    int32_t layer = 0;
    int32_t frame = 0;
    double time = 0.0;
    int32_t overrun = 0;
    // The piece being drawn when an effect draws an object as several pieces.
    int32_t index = 0;
    int32_t count = 1;
    int32_t frameOffset = 0;
    std::shared_ptr<Edit::Object> object;
    ObjectSectionTime sectionTime;
    // The bound object followed by the filter objects and group controls
    // whose filters act on it; null until built.
    std::shared_ptr<ObjectChain> chain;

    // Binds the context to an object at its current frame and time.
    void bindObject(const std::shared_ptr<Edit::Object>& target)
    {
        object = target;
        if (object)
            getObjectSectionTime(sectionTime, *object, frame, time);
    }

    // The samples of the context's frame in its scene (none without a scene
    // or with a broken frame rate).
    AudioSampleRange getFrameAudioRange() const;
};

// The render context of both media: the picture fields and the sound
// fields live in one record because every effect call takes this type.
class RenderObjectContext : public RenderObjectContextBase {
public:
    Effect::OutputView view;
    int32_t sectionFrame = 0;
    uint8_t offscreen = 0;
    uint8_t drawn = 0;
    uint8_t divided = 0;
    uint8_t skipPosition = 0;
    uint8_t firstCamera = 0;
    uint8_t clipStart = 0;
    // Colour items take their colour from the object's extended colour
    // setting while this is set.
    uint8_t extendedColor = 0;
    uint8_t reserved = 0;
    // A filter already drew the object's transform into the image: the
    // output pastes it at whole pixels.
    uint8_t simpleDraw = 0;
    // The image is not offered as a plain rectangle but as a point.
    uint8_t pointAnchor = 0;
    // The image is laid out in pieces around the object (image loop, object
    // divide): its handle is the unturned, unscaled box around them.
    uint8_t localBox = 0;
    // Set in the frame's own walk over its layers until its first clipping
    // object is drawn, which alone offers the clipping view's switch.
    uint8_t firstDraw = 0;
    // Set in the sample renders of a motion blur.
    uint8_t recursion = 0;
    // The next object drawn takes this object's filtered image ("直前
    // オブジェクト"): only then is a copy kept, so other frames pay nothing.
    uint8_t keepImage = 0;

    // Drawn instead of the image's own quad when set.
    std::shared_ptr<Media::VertexList> vertexList;
    // Present only while a preview render collects anchors.
    Anchor::AnchorList* anchors = nullptr;
    // The per-render cache of named images; none outside a render section.
    ResourceCache* resourceCache = nullptr;
    // Left by a pre-input step for the same effect's later steps.
    std::shared_ptr<PreInputBuffer> preInputBuffer;
    // The context on whose behalf a sub-image is being filtered.
    RenderObjectContext* parent = nullptr;
    // The section's active time control.
    std::shared_ptr<Edit::Object> timeControl;
    // The section's open camera group.
    CameraList* cameraList = nullptr;
    // The video worker's previous-object slot while the object task runs
    // the input (object thread only); null elsewhere.
    std::unique_ptr<Media::ResourceBuffer>* previousObject = nullptr;

    // The sound form: where the frame's samples lie, the object's gains,
    // an optional further gain pair (left, right; the layer's volume), the
    // group-audio control governing the object and the sound mixed so far
    // in the frame.
    int64_t samplePosition = 0; // from the object's start
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    const float* extraGain = nullptr;
    std::shared_ptr<Edit::Object> groupAudioObject;
    Media::AudioBuffer* mixBuffer = nullptr;
    int32_t audioRate = 0;
    int64_t sampleStart = 0; // from the scene's start
    int32_t sampleCount = 0;

    // --- the object chain ---
    // A new chain: the bound object, then the objects on the following
    // layers whose first effect is a filter (stopping at the first object
    // that is not; empty, hidden and non-matching layers are passed over).
    void collectFilterObjects(uint8_t media);
    // Appends the governing group controls that carry filters, innermost
    // first.
    void collectGroupControls();
    void collectGroupAudioControls();

    // --- the object task, on the object thread ---
    // The object's image from its first effect through the chain's filters
    // and output into the view's target; `previousObject` is the worker's
    // last drawn object's image.
    void renderVideo(std::unique_ptr<Media::ResourceBuffer>& previousObject);

    // --- the chain's effects, in chain and list order ---
    // The key of the object's filtered image: its first effect's and every
    // enabled video filter's values (EffectBase::appendResultKey) and the
    // colour depth. False when one of them does not name its values or the
    // chain holds more than the object itself: such an image is never
    // served from an earlier frame.
    bool filteredResultKey(Effect::EffectBase& first, std::wstring& key);
    void preInputVideo();
    // Runs the enabled video filters over the image; with `startAfter`
    // only those after that effect. The image that is left, or none.
    Effect::ImagePointer filterVideo(Effect::ImagePointer image, const Effect::EffectBase* startAfter = nullptr);
    // filterVideo for a sub-image of the object (image loop, object divide,
    // scripts): only piece 0 publishes anchors, and the drawn flag reaches
    // the parent.
    Effect::ImagePointer applyFilterEffects(Effect::ImagePointer image, const Effect::EffectBase* startAfter,
                                            RenderObjectContext* parentContext);
    void collectFilterAnchors(int32_t width, int32_t height, const Effect::EffectBase* startAfter = nullptr);
    void anchorFilterEffects(uint8_t media, int32_t width, int32_t height);
    void controlVideo();
    // Draws the image (or the vertex list) through the chain's output
    // effect into the view's target.
    void outputVideo(Effect::ImagePointer image);
    // The same for an image the caller keeps (scripts drawing their
    // object image).
    void outputKeptVideo(Media::ResourceBuffer* image);
    void outputAnchor(int32_t width, int32_t height);
    // The view the bound object is drawn with; the context's own view when
    // no object, no chain output and no control effect give one.
    Effect::OutputView getOutputView();
    void checkExtendedColor();

    void preInputAudio();
    Effect::AudioPointer filterAudio(Effect::AudioPointer audio);
    void outputAudio(Effect::AudioPointer audio);
    // The object task of the sound: the first effect's sound through the
    // chain's filters into the section's buffer.
    void renderAudio();

private:
    // Runs `draw` with the chain head's output and the frame target when
    // there is something to draw and somewhere to draw it.
    template <typename Draw>
    void drawThroughOutput(bool hasImage, Draw&& draw);
};

// The sound form shares the record (see above).
using AudioRenderContext = RenderObjectContext;

} // namespace Render
