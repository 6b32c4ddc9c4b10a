#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
class VertexList;
} // namespace Media

namespace Render {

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
    std::shared_ptr<std::vector<std::shared_ptr<Edit::Object>>> chain;

    // Binds the context to an object at its current frame and time.
    void bindObject(const std::shared_ptr<Edit::Object>& target)
    {
        object = target;
        if (object)
            getObjectSectionTime(sectionTime, *object, frame, time);
    }
};

// The video form.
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
    uint8_t localBox = 0;
    // Cleared once the context's first object is drawn.
    uint8_t firstDraw = 0;
    // Set in the sample renders of a motion blur.
    uint8_t recursion = 0;

    // Drawn instead of the image's own quad when set.
    std::shared_ptr<Media::VertexList> vertexList;
    // Present only while a preview render collects anchors.
    Anchor::AnchorList* anchors = nullptr;

    // The sound form: where the frame's samples lie, the object's gains,
    // an optional further gain pair (left, right), the group-audio control
    // governing the object and the sound mixed so far in the frame.
    int64_t samplePosition = 0;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    const float* extraGain = nullptr;
    std::shared_ptr<Edit::Object> groupAudioObject;
    Media::AudioBuffer* mixBuffer = nullptr;

    // The view the bound object is drawn with: slot 5 of its output effect
    // (or of its control effect) at the context's frame; the context's own
    // view when no object or no such effect is bound.
    Effect::OutputView getOutputView();
};

} // namespace Render
