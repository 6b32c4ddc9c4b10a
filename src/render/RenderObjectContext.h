#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "effect/OutputView.h"
#include "render/ObjectSectionTime.h"

namespace Edit {
class Object;
class Scene;
} // namespace Edit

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
};

} // namespace Render
