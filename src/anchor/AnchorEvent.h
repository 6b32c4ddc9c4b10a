#pragma once

#include "anchor/AnchorItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Anchor {

class AnchorList;

// A point a dragged object may snap to, in normalised coordinates, with the
// object it belongs to (none: the frame's own corners).
struct SnapPoint {
    const Edit::Object* object = nullptr;
    float x = 0.0f, y = 0.0f;
};

// What the effect handling a handle's event may ask of the control the
// handle was pressed in: the size of the view the frame is shown in, the
// handles of the frame and the points they offer for snapping.
class AnchorEventOwner {
public:
    virtual ~AnchorEventOwner() = default;
    virtual float viewWidth() const = 0;
    virtual float viewHeight() const = 0;
    virtual const AnchorList* shownAnchors() const { return nullptr; }
    virtual const std::vector<SnapPoint>* shownSnapPoints() const { return nullptr; }
};

// A press or drag on one handle, handed to the handle's effect. A drag is a
// run of calls with the same record: the offsets grow from the press, and
// the effect keeps its own progress in `currentPosition`.
struct AnchorEvent {
    enum Mode : int32_t {
        ModeDrag = 1,        // a drag step of the left button
        ModePress = 2,       // a left press
        ModeDoubleClick = 3, // a double click
        ModeRightDrag = 4,   // a drag step of the right button
    };

    AnchorEvent() = default;
    // Copies the item's references, identity and drag data.
    AnchorEvent(AnchorEventOwner* owner, const AnchorItem& item, int32_t mode);

    AnchorEventOwner* owner = nullptr;
    std::shared_ptr<Edit::Object> object;
    std::shared_ptr<Effect::EffectBase> effect;
    int32_t targetId = 0;
    uint32_t flags = 0;
    int32_t mode = 0;
    Matrix4 matrix{};
    Vector4 position{};
    Vector4 currentPosition{};
    Vector4 handleA{};
    Vector4 handleB{};
    Vector4 anchorPosition{};
    std::string name;
    int32_t index = 0;
    // Pixels from the press, and since the previous step.
    int32_t lastX = 0, lastY = 0;
    int32_t deltaX = 0, deltaY = 0;
    // The keys held when the step arrived.
    bool shift = false;
    bool control = false;
    // Set by the effect when this step could not edit anything at the
    // handle's point; the preview then shows the unavailable cursor.
    bool refused = false;
};

} // namespace Anchor
