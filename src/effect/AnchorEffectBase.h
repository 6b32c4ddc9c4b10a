#pragma once

#include "effect/EffectBase.h"

#include <cstdint>

namespace Effect {

class EffectItemNumber;
class EffectItemNumberGroup;

// The common part of effects that place an object in space and offer
// handles for it on the preview: the number group that holds the position
// (X, Y and, for the three-axis forms, Z; all reads and writes go through
// its members).
class AnchorEffectBase : public EffectBase {
public:
    using EffectBase::EffectBase;

    EffectItemNumberGroup* positionGroup = nullptr;
};

// Effects positioned by X, Y and Z plus a size and drawn as an image box
// (the outputs, the group and camera controls).
class MoveEffect : public AnchorEffectBase {
public:
    using AnchorEffectBase::AnchorEffectBase;

    // The effect's own number that scales the object; none for the camera.
    EffectItemNumber* sizeItem = nullptr;
    // Copied from the edit setting every time the anchors are built: the
    // path and points follow the rotation centre, not the image's centre.
    uint8_t centerAnchor = 0;
};

// Effects positioned by an X and a Y only (the centre of a clip, a mask).
class MoveXYAnchorEffect : public AnchorEffectBase {
public:
    using AnchorEffectBase::AnchorEffectBase;
};

// The coordinate transform's X, Y and Z.
class MoveXYZAnchorEffect : public AnchorEffectBase {
public:
    using AnchorEffectBase::AnchorEffectBase;
};

} // namespace Effect
