#pragma once

#include <cstdint>

namespace Render {

// The mix-in of the group control effects (video and audio): the layer of
// the group control that governs this one, or -1 for an outermost group.
// The render section sets it while it walks the layers; the object chains
// follow it outwards so that every enclosing group's filters apply.
class GroupParentLayer {
public:
    virtual ~GroupParentLayer() = default;
    int32_t parentGroupLayer = -1;
};

} // namespace Render
